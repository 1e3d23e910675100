// The main window's Window and Help menus as the program runs them: the
// documents cascaded and tiled out of their tabs and back, the minimised
// ones lined up, the window list; the help file opened or looked for; a
// command's prompt in What's This mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTest>
#include <QToolBar>
#include <QWhatsThis>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/commands/FrameCommands.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/HelpWindow.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"

namespace tessel {
namespace {

class FrameCommandsTest : public DocumentWindowsTest {
protected:
  // The program shown with `count` new manual jobs; the last one is active.
  void OpenDocuments(int count) {
    CMainFrame& frame = Start();
    frame.resize(1000, 720);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (int i = 0; i < count; ++i) ASSERT_TRUE(Run(cmd::kNewManualJob));
  }
  // A key pressed where the focus is, as the keyboard gives it.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &Frame(), key, modifiers);
  }
  bool Enabled(int command) { return RouteUpdate(Frame().Registry().CurrentChain(), command).Enabled(); }
  QMdiArea& Area() { return *Frame().DocumentArea(); }
  QList<QMdiSubWindow*> Windows() { return Area().subWindowList(); }
  QRect AreaRect() { return Area().viewport()->rect(); }
  // The Window menu's list as it opens ("* " before the checked entry);
  // its actions in `entries`.
  QStringList WindowList(std::vector<QAction*>* entries = nullptr) {
    QMenu* menu = nullptr;
    for (QAction* a : Frame().menuBar()->actions())
      if (a->menu() && a->text() == QLatin1String("&Window")) menu = a->menu();
    EXPECT_NE(menu, nullptr);
    if (!menu) return {};
    Q_EMIT menu->aboutToShow();
    QStringList list;
    for (const QPointer<QAction>& entry : Frame().GetFrameCommands().ListEntries()) {
      if (!entry || entry->isSeparator()) continue;
      EXPECT_TRUE(menu->actions().contains(entry.data()));
      list << (entry->isChecked() ? QStringLiteral("* ") : QStringLiteral("  ")) + entry->text();
      if (entries) entries->push_back(entry.data());
    }
    return list;
  }
  // The text of the next message box, answered with its first button.
  void ReadMessage(QString& text) {
    dialogs.Push([&text](QDialog& d) {
      auto* box = dynamic_cast<MessageBoxDlg*>(&d);
      ASSERT_NE(box, nullptr);
      text = box->TextField()->toPlainText();
      d.done(1);
    });
  }
};

// With two and with three documents: the list names them all, the active
// one checked; Cascade and Tile take them out of their tabs and arrange
// them; the list activates the one chosen; a minimised one is lined up at
// the bottom by Arrange Icons; maximising one brings the tabs back.
TEST_F(FrameCommandsTest, CascadeTileArrangeAndTheWindowList) {
  for (const int n : {2, 3}) {
    SCOPED_TRACE(n);
    OpenDocuments(n);
    const QList<QMdiSubWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), n);
    EXPECT_EQ(Area().viewMode(), QMdiArea::TabbedView);
    EXPECT_TRUE(Enabled(cmd::kWindowCascade));
    EXPECT_TRUE(Enabled(cmd::kWindowTile));
    EXPECT_FALSE(Enabled(cmd::kWindowArrange)) << "nothing is minimised";
    QStringList expected;
    for (int i = 0; i < n; ++i)
      expected << QStringLiteral("%1&%2 %3").arg(i == n - 1 ? "* " : "  ").arg(i + 1).arg(windows[i]->windowTitle());
    EXPECT_EQ(WindowList(), expected);

    // Cascade: one size, each window a title bar right of and below the one
    // before, all inside the area, the active one last and on top.
    ASSERT_TRUE(Run(cmd::kWindowCascade));
    EXPECT_EQ(Area().viewMode(), QMdiArea::SubWindowView);
    const QRect area = AreaRect();
    const int step = windows[1]->y() - windows[0]->y();
    EXPECT_GT(step, 10);
    for (int i = 0; i < n; ++i) {
      const QRect g = windows[i]->geometry();
      EXPECT_EQ(g.topLeft(), QPoint(i * step, i * step)) << i;
      EXPECT_EQ(g.size(), QSize(area.width() - (n - 1) * step, area.height() - (n - 1) * step)) << i;
      EXPECT_TRUE(windows[i]->isVisible() && !windows[i]->isMaximized()) << i;
    }
    EXPECT_EQ(Area().subWindowList(QMdiArea::StackingOrder).constLast(), windows.back());
    EXPECT_EQ(Area().activeSubWindow(), windows.back());

    // Tile: full-width windows one above the other over the whole area.
    ASSERT_TRUE(Run(cmd::kWindowTile));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(windows[i]->geometry(),
                QRect(0, area.height() * i / n, area.width(), area.height() * (i + 1) / n - area.height() * i / n))
          << i;
    }
    EXPECT_EQ(Area().activeSubWindow(), windows.back());

    // The list activates the first document.
    std::vector<QAction*> entries;
    WindowList(&entries);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(n));
    entries[0]->trigger();
    EXPECT_EQ(Area().activeSubWindow(), windows[0]);
    EXPECT_EQ(Active(), windows[0]);
    EXPECT_TRUE(WindowList()[0].startsWith(QStringLiteral("* ")));

    // A minimised window moved away is lined up at the bottom left.
    windows[1]->showMinimized();
    windows[1]->move(area.width() / 2, area.height() / 3);
    EXPECT_TRUE(Enabled(cmd::kWindowArrange));
    ASSERT_TRUE(Run(cmd::kWindowArrange));
    EXPECT_EQ(windows[1]->x(), 0);
    EXPECT_EQ(windows[1]->y() + windows[1]->height(), area.height());
    EXPECT_TRUE(windows[1]->isMinimized());

    // Choosing the minimised one in the list restores it; maximising a
    // window shows the documents as tabs again, that one active.
    entries.clear();
    WindowList(&entries);
    entries[1]->trigger();
    EXPECT_FALSE(windows[1]->isMinimized());
    EXPECT_EQ(Area().activeSubWindow(), windows[1]);
    windows[0]->showMaximized();
    EXPECT_EQ(Area().viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(Area().activeSubWindow(), windows[0]);
    EXPECT_FALSE(Enabled(cmd::kWindowArrange));
  }
}

// A document opened among windows comes as a window with its caption
// buttons; as tabs again no window has them; after the last window has
// closed a new document is a tab.
TEST_F(FrameCommandsTest, ANewDocumentAmongWindowsIsAWindow) {
  OpenDocuments(1);
  EXPECT_FALSE(Windows()[0]->windowFlags() & Qt::WindowMaximizeButtonHint);
  ASSERT_TRUE(Run(cmd::kWindowCascade));
  EXPECT_TRUE(Windows()[0]->windowFlags() & Qt::WindowMaximizeButtonHint);
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  QApplication::processEvents();
  ASSERT_EQ(Windows().size(), 2);
  QMdiSubWindow* added = Windows()[1];
  EXPECT_EQ(Area().viewMode(), QMdiArea::SubWindowView);
  EXPECT_TRUE(added->isVisible());
  EXPECT_FALSE(added->isMaximized());
  EXPECT_TRUE(added->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Area().activeSubWindow(), added);
  added->showMaximized();
  EXPECT_EQ(Area().viewMode(), QMdiArea::TabbedView);
  for (QMdiSubWindow* window : Windows())
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint));

  // Once the last window among windows closes, the next document is a tab.
  ASSERT_TRUE(Run(cmd::kWindowTile));
  while (!Windows().isEmpty()) ASSERT_TRUE(Run(cmd::kFileClose));
  QApplication::processEvents();
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  EXPECT_EQ(Area().viewMode(), QMdiArea::TabbedView);
  EXPECT_TRUE(Windows()[0]->isMaximized());
}

// With every window minimised there is nothing to cascade or tile.
TEST_F(FrameCommandsTest, OnlyIconsLeaveCascadeAndTileDisabled) {
  OpenDocuments(2);
  ASSERT_TRUE(Run(cmd::kWindowTile));
  for (QMdiSubWindow* window : Windows()) window->showMinimized();
  EXPECT_FALSE(Enabled(cmd::kWindowCascade));
  EXPECT_FALSE(Enabled(cmd::kWindowTile));
  EXPECT_TRUE(Enabled(cmd::kWindowArrange));
}

// Help Topics, F1 and the default help open the help file beside the
// program; without one a message says where it was looked for, and one
// that does not open says so.
TEST_F(FrameCommandsTest, HelpOpensTheFileBesideTheProgramOrSaysWhereItLooked) {
  OpenDocuments(0);
  const std::filesystem::path program = folder_.path() / "program";
  std::filesystem::create_directory(program);
  FrameCommands& commands = Frame().GetFrameCommands();
  commands.SetHelpFolder(program);
  std::vector<std::filesystem::path> opened;
  bool opens = true;
  commands.SetHelpOpener([&](const std::filesystem::path& file) {
    opened.push_back(file);
    return opens;
  });
  const std::filesystem::path help = program / "tessel.html";
  const QString helpPath = QString::fromStdString(help.string());

  QString message;
  ReadMessage(message);
  EXPECT_TRUE(Enabled(cmd::kHelpTopics));
  EXPECT_TRUE(Run(cmd::kHelpTopics));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(message.contains(helpPath)) << message.toStdString();
  EXPECT_TRUE(opened.empty());

  std::ofstream(help) << "<html><body>Tessel</body></html>\n";
  Key(Qt::Key_F1);
  EXPECT_TRUE(Run(cmd::kDefaultHelp));
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{help, help}));
  EXPECT_EQ(dialogs.Runs(), 1) << "no message when the file opens";

  opens = false;
  ReadMessage(message);
  EXPECT_TRUE(Run(cmd::kHelpTopics));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(message.contains(helpPath) && message.contains(QStringLiteral("could not be opened")))
      << message.toStdString();
}

// The help as installed beside the program: F1 and Help Topics show it in
// the program's help window (no outside browser needed), one window
// however often they are used, and no message.
TEST_F(FrameCommandsTest, F1ShowsTheInstalledHelpInTheHelpWindow) {
  OpenDocuments(1);
  FrameCommands& commands = Frame().GetFrameCommands();
  commands.SetHelpFolder(TESSEL_PROGRAM_FOLDER);
  const std::filesystem::path file = std::filesystem::path(TESSEL_PROGRAM_FOLDER) / "tessel.html";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(commands.GetHelpWindow(), nullptr);
  Key(Qt::Key_F1);
  HelpWindow* window = commands.GetHelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Tessel Help");
  EXPECT_EQ(window->Browser()->source().toLocalFile().toStdString(), file.string());
  const QString text = window->Browser()->document()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("The path of a job"))) << text.left(200).toStdString();
  // Wide enough for its lines, from the font.
  EXPECT_GE(window->width(), window->Browser()->fontMetrics().averageCharWidth() * 60);
  window->close();
  EXPECT_TRUE(Run(cmd::kHelpTopics));
  EXPECT_EQ(commands.GetHelpWindow(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(dialogs.Runs(), 0);
}

// The help's command tables keep step with the menus: every command of
// every menu bar has its row, named as the menu names it (without the
// mnemonic and the key text), with every key the key table gives it.
TEST(HelpFile, NamesEveryMenuCommandWithItsKeys) {
  std::ifstream in(std::filesystem::path(TESSEL_PROGRAM_FOLDER) / "tessel.html", std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(html.empty());
  std::vector<std::string> missing;
  std::function<void(const std::vector<MenuItem>&)> visit = [&](const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (item.kind == MenuItem::kPopup) visit(item.items);
      if (item.kind != MenuItem::kCommand) continue;
      std::string name;
      const std::string_view text(item.text);
      for (std::size_t i = 0; i < text.size() && text[i] != '\t'; ++i)
        if (text[i] != '&' || (i + 1 < text.size() && text[i + 1] == '&' && ++i)) name += text[i];
      const std::string row = "<tr><td>" + name + "</td><td>";
      const std::size_t at = html.find(row);
      if (at == std::string::npos) {
        missing.push_back(name);
        continue;
      }
      const std::size_t keysAt = at + row.size();
      const std::string keys = html.substr(keysAt, html.find("</td>", keysAt) - keysAt);
      for (const KeyChord& chord : KeysOf(KeyTableId::kMainWindow, item.command))
        if (keys.find(KeyText(chord)) == std::string::npos) missing.push_back(name + " " + KeyText(chord));
    }
  };
  for (MenuId menu : {MenuId::kNoDocument, MenuId::kLayout, MenuId::kTemplate, MenuId::kImposition})
    visit(MenuResource(menu));
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Shift+F1 enters What's This mode; a click on a toolbar button then shows
// the command's prompt instead of running it, and the mode ends. The
// placer bar's controls carry their commands' prompts too.
TEST_F(FrameCommandsTest, WhatsThisShowsTheCommandsPrompt) {
  OpenDocuments(0);
  QToolBar* bar = Frame().Toolbar(FrameBar::kStandardBar);
  QWidget* open = bar->widgetForAction(Frame().Registry().Action(cmd::kFileOpen));
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible());
  EXPECT_TRUE(Enabled(cmd::kContextHelp));
  Key(Qt::Key_F1, Qt::ShiftModifier);
  QApplication::processEvents();
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  EXPECT_FALSE(Enabled(cmd::kContextHelp)) << "already in the mode";

  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_EQ(open->whatsThis(), QStringLiteral("Open an existing document"));
  QWidget* popup = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("QWhatsThat")) popup = w;
  EXPECT_NE(popup, nullptr) << "the prompt is shown";
  EXPECT_EQ(dialogs.Runs(), 0) << "Open did not run";
  QWhatsThis::hideText();

  // A control's own widget, reached from the edit inside it.
  QString prompt;
  for (QWidget* w = Frame().Placer().GetGutterEdit(); w && prompt.isEmpty(); w = w->parentWidget())
    prompt = w->whatsThis();
  EXPECT_EQ(prompt, QStringLiteral("Minimal distance between the pages"));
}

}  // namespace
}  // namespace tessel
