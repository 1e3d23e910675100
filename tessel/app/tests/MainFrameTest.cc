// The program's start and its main window: the start's order (observed by
// fake panes), the stored bar layout and its version, the pane bar's width,
// the bars and pane tabs per view kind, the status panes, the model's pane
// refreshes, Escape, the About box and the display change. Each test runs
// the program's start over a settings store in its own XDG folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <optional>
#include <fstream>

#include "common/tests/TestFolder.h"
#include "platform/SettingsStore.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/AboutBox.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/testing/TestProgram.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

constexpr const char* kKey = "Software\\Nordquill\\Tessel";
using Calls = std::vector<std::string>;

// A document window that records the commands sent to it and the keys
// that reach it.
class RecordingChild final : public QMdiSubWindow, public ChildFrameLink {
public:
  RecordingChild() {
    auto* body = new KeyRecorder(keys);
    body->setFocusPolicy(Qt::StrongFocus);
    setWidget(body);
    Commands().On(kEscapeCommand, [this] { commands.push_back(kEscapeCommand); });
  }
  CDocumentTESSEL* GetActiveDocument() override { return document; }
  CommandTarget* DocumentTarget() override { return nullptr; }

  struct KeyRecorder final : QWidget {
    explicit KeyRecorder(std::vector<int>& k) : keys(k) {}
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    std::vector<int>& keys;
  };
  std::vector<int> commands, keys;
  CDocumentTESSEL* document = nullptr;
};

class MainFrameTest : public ::testing::Test {
protected:
  void TearDown() override { program_.Stop(); }

  // Starts the program (a running one ends first, as a restart).
  CMainFrame& Start(std::function<void()> atPanes = {}) {
    Stop();
    StartOptions options;
    options.makePanes = [this, atPanes] {
      if (atPanes) atPanes();
      return std::make_unique<test::RecordingPanes>(calls);
    };
    return program_.Start(std::move(options));
  }
  // Ends the program as closing its window does.
  void Close() {
    program_.Frame().close();
    Stop();
  }
  void Stop() {
    program_.Stop();
    calls.clear();
  }
  platform::SettingsStore& Store() {
    if (!SettingsStoreInUse()) OpenSettingsKey(kKey);
    return *SettingsStoreInUse();
  }
  static bool Visible(QWidget* w, CMainFrame& frame) { return w->isVisibleTo(&frame); }
  static std::vector<bool> Tabs(CMainFrame& frame) {
    std::vector<bool> shown;
    for (int i = 0; i < kPaneCount; ++i) shown.push_back(frame.PaneTabs()->isTabVisible(i));
    return shown;
  }

  test_support::TestFolder folder_;
  Calls calls;
  test::TestProgram program_{folder_.path()};
};

TEST_F(MainFrameTest, APlainStartShowsTheStandardToolbarAndOnlyTheFileBrowser) {
  CMainFrame& frame = Start();
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(Visible(frame.Toolbar(FrameBar::kStandardBar), frame));
  for (FrameBar bar : {FrameBar::kPlacerBar, FrameBar::kTemplateBar, FrameBar::kImpositionBar})
    EXPECT_FALSE(Visible(frame.Toolbar(bar), frame));
  EXPECT_EQ(Tabs(frame), (std::vector<bool>{true, false, false, false, false, false}));
  EXPECT_EQ(frame.PaneTabs()->currentIndex(), 0);
  EXPECT_EQ(frame.dockWidgetArea(frame.PaneBar()), Qt::LeftDockWidgetArea);
  EXPECT_EQ(frame.PaneBar()->width(), kDefaultPaneBarWidth);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kNoView);
  EXPECT_EQ(frame.CurrentMenu(), MenuId::kNoDocument);
  EXPECT_EQ(Store().ReadDword(kKey, "UIversion"), 3u);

  // The captions are the panes' catalog entries, in the fixed order.
  const Calls captions = {"File Browser", "Work Files", "Positioning", "Screens", "Run Pages", "Binding"};
  for (int i = 0; i < kPaneCount; ++i) EXPECT_EQ(frame.PaneTabs()->tabText(i).toStdString(), captions[i]);

  // Status panes: the idle prompt, 100 pixels, as wide as 27 "W".
  EXPECT_EQ(frame.StatusPane(0)->text(), QStringLiteral("For Help, press F1"));
  EXPECT_EQ(frame.StatusPane(1)->width(), 100);
  const int wide = frame.StatusPane(2)->fontMetrics().horizontalAdvance(QString(27, QLatin1Char('W')));
  EXPECT_GE(frame.StatusPane(2)->width(), wide);
  EXPECT_LT(frame.StatusPane(2)->width(), wide + 20);
  EXPECT_TRUE(frame.StatusPane(2)->isEnabled());
}

// The start's order, as the panes see it: their pages are made once the
// settings, the stored layout's version, the catalog file, the units and
// the off-screen picture are there, and before the window shows; each pane
// lays out once, in tab order, after start-up completed.
TEST_F(MainFrameTest, TheStartRunsInItsOrderAndLaysOutEachPaneOnceAtTheEnd) {
  std::ofstream(folder_.path() / "tessel.str") << "[ScreenBar]\r\n   1 = \"Rasters\"\r\n";
  OpenSettingsKey(kKey);
  Store().WriteDword(kKey, "MeasureIndex", 1);
  ResetSettings();
  struct Seen {
    bool settingsOpen = false, versionStored = false, catalogRead = false, inches = false, picture = false,
         complete = true;
  } seen;
  CMainFrame& frame = Start([&] {
    seen.settingsOpen = SettingsStoreInUse() != nullptr;
    seen.versionStored = SettingsStoreInUse() && SettingsStoreInUse()->ReadDword(kKey, "UIversion") == 3u;
    seen.catalogRead = std::string(CatalogText("ScreenBar", 1)) == "Rasters";
    seen.inches = MeasureUnits::Program().Current() == 1;
    seen.picture = CTesselApp::Instance()->Picture().Buffer() != nullptr;
    seen.complete = StartupComplete();
  });
  EXPECT_TRUE(seen.settingsOpen && seen.versionStored && seen.catalogRead && seen.inches && seen.picture);
  EXPECT_FALSE(seen.complete);
  EXPECT_EQ(calls, (Calls{"page 0", "page 1", "page 2", "page 3", "page 4", "page 5", "layout 0 complete",
                          "layout 1 complete", "layout 2 complete", "layout 3 complete", "layout 4 complete",
                          "layout 5 complete"}));
  EXPECT_EQ(frame.PaneTabs()->tabText(3), QStringLiteral("Rasters"));
}

// A stored layout (here: the pane bar floating) is kept only when the
// stored version is this program's.
TEST_F(MainFrameTest, AStoredBarLayoutOfAnotherVersionIsDropped) {
  Start().PaneBar()->setFloating(true);
  Close();
  const std::optional<std::string> state = Store().ReadString(kKey, "Settings");
  ASSERT_TRUE(state && !state->empty());
  struct Case {
    std::optional<std::uint32_t> version;
    bool floating;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "none");
    Store().WriteString(kKey, "Settings", *state);
    if (c.version) Store().WriteDword(kKey, "UIversion", *c.version);
    else Store().DeleteValue(kKey, "UIversion");
    ResetSettings();
    CMainFrame& frame = Start();
    EXPECT_EQ(frame.PaneBar()->isFloating(), c.floating);
    EXPECT_EQ(Store().ReadDword(kKey, "UIversion"), 3u);
    if (!c.floating) {
      EXPECT_EQ(Store().ReadString(kKey, "Settings"), std::string());
    }
    Stop();
  }
}

TEST_F(MainFrameTest, ADamagedStoredLayoutGivesTheBuiltInOne) {
  Start().PaneBar()->setFloating(true);
  Close();
  const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(*Store().ReadString(kKey, "Settings")));
  ASSERT_GT(state.size(), 40);
  for (const std::string& damaged :
       {std::string("not base64 at all!"), QByteArray("\x00\x01garbage", 9).toBase64().toStdString(),
        state.left(state.size() / 2).toBase64().toStdString()}) {
    SCOPED_TRACE(damaged);
    Store().WriteDword(kKey, "UIversion", 3);
    Store().WriteString(kKey, "Settings", damaged);
    ResetSettings();
    CMainFrame& frame = Start();
    EXPECT_FALSE(frame.PaneBar()->isFloating());
    EXPECT_EQ(frame.dockWidgetArea(frame.PaneBar()), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(Visible(frame.Toolbar(FrameBar::kStandardBar), frame));
    EXPECT_EQ(frame.PaneBar()->width(), kDefaultPaneBarWidth);
    Stop();
  }
}

TEST_F(MainFrameTest, ThePaneBarWidthComesFromItsSettingAndIsKeptWhenDocked) {
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  struct Case {
    int stored, shown;
  };
  for (const Case& c : {Case{-1, 300}, Case{0, 300}, Case{420, 420}}) {
    SCOPED_TRACE(c.stored);
    Store().WriteDword(kKey, "MainFrm_DockedBarWidth", static_cast<std::uint32_t>(c.stored));
    ResetSettings();
    EXPECT_EQ(Start().PaneBar()->width(), c.shown);
    Stop();
  }
  // Far too wide: no wider than the screen.
  Store().WriteDword(kKey, "MainFrm_DockedBarWidth", 9999999);
  ResetSettings();
  EXPECT_LE(Start().PaneBar()->width(), screen);
  Stop();

  // Docked, the width is stored at close; floating, the stored one stays.
  Store().WriteDword(kKey, "MainFrm_DockedBarWidth", 420);
  ResetSettings();
  CMainFrame& frame = Start();
  frame.resizeDocks({frame.PaneBar()}, {350}, Qt::Horizontal);
  QApplication::processEvents();
  Close();
  EXPECT_EQ(Store().ReadDword(kKey, "MainFrm_DockedBarWidth"), 350u);
  Start().PaneBar()->setFloating(true);
  program_.Frame().PaneBar()->resize(500, 400);
  Close();
  EXPECT_EQ(Store().ReadDword(kKey, "MainFrm_DockedBarWidth"), 350u);
}

// The window opens at the size and place it closed at, maximised when it
// was (and then at its own size again when restored); a placement from a
// larger screen is fitted to this one; none stored (or a damaged one)
// gives 960 x 720, no larger than the screen (the offscreen one is 800
// pixels wide).
TEST_F(MainFrameTest, TheWindowsSizePlaceAndMaximisedStateAreKept) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The first start: 960 x 720 where the screen has room for it with a
  // title bar of two lines and a border of half a line around it, else
  // smaller, and centred.
  const auto expectDefault = [&screen](CMainFrame& frame) {
    const int line = frame.fontMetrics().height(), top = 2 * line, side = line / 2;
    EXPECT_TRUE(screen.contains(frame.frameGeometry()));
    EXPECT_EQ(frame.width(), std::min(960, screen.width() - 2 * side));
    EXPECT_EQ(frame.height(), std::min(720, screen.height() - top - side));
    const QRect inside = frame.geometry();
    EXPECT_GE(inside.top() - screen.top(), top);
    EXPECT_GE(screen.bottom() - inside.bottom(), side);
    EXPECT_NEAR(inside.left() - screen.left(), screen.right() - inside.right(), 1);
  };
  CMainFrame& first = Start();
  expectDefault(first);
  const QRect placed(screen.x() + 40, screen.y() + 30, 700, 500);
  first.setGeometry(placed);
  QApplication::processEvents();
  Close();
  EXPECT_EQ(Store().ReadString(kKey, "WindowPlacement"),
            FormatWindowPlacement({placed.x(), placed.y(), placed.width(), placed.height(), false}));
  CMainFrame& second = Start();
  EXPECT_EQ(second.geometry(), placed);
  EXPECT_FALSE(second.isMaximized());

  second.showMaximized();
  QApplication::processEvents();
  Close();
  CMainFrame& third = Start();
  QApplication::processEvents();
  EXPECT_TRUE(third.isMaximized());
  third.showNormal();
  QApplication::processEvents();
  EXPECT_EQ(third.geometry(), placed);
  Stop();

  Store().WriteString(kKey, "WindowPlacement", "-4000 -3000 9000 7000 0");
  ResetSettings();
  EXPECT_TRUE(screen.contains(Start().frameGeometry())) << "fitted to the screen";
  Stop();
  Store().WriteString(kKey, "WindowPlacement", "damaged");
  ResetSettings();
  expectDefault(Start());
}

// The bars and pane tabs shown for each kind of active view; File Browser
// is left as the user set it, and a tab shown again is back in its place.
TEST_F(MainFrameTest, EachViewKindShowsItsBarsAndPanes) {
  CMainFrame& frame = Start();
  QWidget view;
  struct Row {
    ViewKind kind;
    MenuId menu;
    std::array<bool, 9> shown;  // standard, placer, template, imposition; then the five switched panes
  };
  const Row rows[] = {
      {ViewKind::kLayout, MenuId::kLayout, {false, true, false, false, true, true, true, false, false}},
      {ViewKind::kTemplate, MenuId::kTemplate, {false, false, true, false, true, false, false, true, true}},
      {ViewKind::kImposition, MenuId::kImposition, {false, false, false, true, true, false, false, true, true}},
      {ViewKind::kNoView, MenuId::kImposition, {true, false, false, false, false, false, false, false, false}},
  };
  frame.PaneTabs()->setTabVisible(0, false);  // the user closed File Browser
  auto* child = new RecordingChild;
  frame.DocumentArea()->addSubWindow(child);
  child->show();
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    frame.SetActiveView(row.kind == ViewKind::kNoView ? nullptr : &view, row.kind);
    EXPECT_EQ(frame.ActiveViewKind(), row.kind);
    EXPECT_EQ(frame.ActiveView(), row.kind == ViewKind::kNoView ? nullptr : &view);
    EXPECT_EQ(frame.CurrentMenu(), row.menu) << "no view keeps the current menu";
    for (int bar = 0; bar < 4; ++bar)
      EXPECT_EQ(Visible(frame.Toolbar(static_cast<FrameBar>(bar)), frame), row.shown[bar]) << "toolbar " << bar;
    EXPECT_FALSE(frame.PaneTabs()->isTabVisible(0));
    for (int pane = 1; pane < kPaneCount; ++pane)
      EXPECT_EQ(frame.PaneTabs()->isTabVisible(pane), row.shown[3 + pane]) << "pane " << pane;
  }
  delete child;
  EXPECT_EQ(frame.CurrentMenu(), MenuId::kNoDocument) << "without documents";

  // Screens hidden by the template view comes back between Positioning and
  // Run Pages.
  frame.SetActiveView(&view, ViewKind::kTemplate);
  frame.SetActiveView(&view, ViewKind::kLayout);
  QTabBar* tabs = frame.PaneTabs()->tabBar();
  EXPECT_EQ(frame.PaneTabs()->tabText(3), QStringLiteral("Screens"));
  EXPECT_LT(tabs->tabRect(2).right(), tabs->tabRect(3).left());
  EXPECT_EQ(frame.PaneTabs()->widget(3)->objectName(), QStringLiteral("ScreenBar"));
}

// A drag that hovers the "Run Pages" tab makes that pane current, so a page
// dragged out of Work Files can be dropped on the run list.
TEST_F(MainFrameTest, ADragHoveringAPaneTabMakesItCurrent) {
  CMainFrame& frame = Start();
  QWidget view;
  frame.SetActiveView(&view, ViewKind::kTemplate);
  frame.PaneTabs()->setCurrentIndex(1);
  QTabBar* tabs = frame.PaneTabs()->tabBar();
  const QPoint at = tabs->tabRect(static_cast<int>(Pane::kRunPages)).center();
  QMimeData data;
  data.setData(QStringLiteral("application/x-tessel-test"), "page");
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tabs, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tabs, &move);
  // The tab turns current after the style's delay, half a second; the
  // bound only guards against a hang.
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.PaneTabs()->currentIndex() == static_cast<int>(Pane::kRunPages); },
                              10000));
  QDragLeaveEvent leave;
  QApplication::sendEvent(tabs, &leave);
}

// The model's refreshes reach the panes in the flush's order; the last
// document's close leaves no active view.
TEST_F(MainFrameTest, TheModelsPaneRefreshesReachThePanes) {
  CMainFrame& frame = Start();
  calls.clear();
  {
    CDocumentTESSEL doc(program_.App().Sink());
    ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
    calls.clear();
    doc.RequestBindingUpdate();
    doc.RequestRunPageParamsUpdate();
    doc.RequestRunListUpdate(0, {1, 3}, 2);
    doc.RequestScreenListUpdate(0);
    doc.RequestWorkFileListUpdate(1);
    doc.RequestPlacerBarUpdate();
    doc.FlushViewUpdates();
    EXPECT_EQ(calls, (Calls{"file list 1", "screen list 0", "run list 0 [1 3] 2", "param controls", "binding"}));
    QWidget view;
    frame.SetActiveView(&view, ViewKind::kLayout);
    doc.OnCloseDocument();
  }
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kNoView);
  EXPECT_TRUE(Visible(frame.Toolbar(FrameBar::kStandardBar), frame));
  EXPECT_EQ(Tabs(frame), (std::vector<bool>{true, false, false, false, false, false}));
}

TEST_F(MainFrameTest, EscapeReachesTheDocumentWindowUnlessADialogIsUp) {
  CMainFrame& frame = Start();
  EXPECT_EQ(program_.App().GetActiveLayoutSet(), nullptr);
  auto* child = new RecordingChild;
  CDocumentTESSEL doc(program_.App().Sink());
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
  child->document = &doc;
  frame.DocumentArea()->addSubWindow(child);
  child->showMaximized();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  child->widget()->setFocus();
  EXPECT_EQ(program_.App().GetActiveLayoutSet(), &doc.GetLayoutSet());
  EXPECT_EQ(GetActiveLayoutSet(), &doc.GetLayoutSet());

  QTest::keyClick(child->widget(), Qt::Key_Escape);
  EXPECT_EQ(child->commands, (std::vector<int>{kEscapeCommand}));
  EXPECT_EQ(child->keys, (std::vector<int>{Qt::Key_Escape})) << "Escape goes on to its receiver";
  QTest::keyClick(child->widget(), Qt::Key_A);
  EXPECT_EQ(child->commands.size(), 1u);

  QDialog dialog(&frame);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
  QTest::keyClick(child->widget(), Qt::Key_Escape);
  EXPECT_EQ(child->commands.size(), 1u) << "nothing with a modal dialog up";
  dialog.close();
  doc.OnCloseDocument();
}

TEST_F(MainFrameTest, PageFramesAndNamesToggleAndAreStored) {
  CMainFrame& frame = Start();
  const int frames = settings::FilmView_DrawPageFrame.Get(), names = settings::FilmView_DrawPageName.Get();
  frame.ToggleDrawPageFrame();
  EXPECT_EQ(Store().ReadDword(kKey, "FilmView_DrawPageFrame"), static_cast<std::uint32_t>(!frames));
  frame.ToggleDrawPageName();
  frame.ToggleDrawPageName();
  EXPECT_EQ(Store().ReadDword(kKey, "FilmView_DrawPageName"), static_cast<std::uint32_t>(names));
}

TEST_F(MainFrameTest, ADisplayChangeGrowsTheOffScreenPicture) {
  CMainFrame& frame = Start();
  frame.OnDisplayChange(3001, 2003);
  ASSERT_NE(program_.App().Picture().Buffer(), nullptr);
  EXPECT_GE(program_.App().Picture().Buffer()->Width(), 3001);
  EXPECT_GE(program_.App().Picture().Buffer()->Height(), 2003);
}

TEST_F(MainFrameTest, TheAboutBoxShowsTheProgramAndCloses) {
  CMainFrame& frame = Start();
  platform::ScriptedDialogRunner runner;
  platform::ScopedDialogRunner scope(runner);
  QString title, product;
  runner.Push([&](QDialog& d) {
    title = d.windowTitle();
    product = static_cast<AboutBox&>(d).ProductLabel()->text();
    QTest::keyClick(&d, Qt::Key_Return);
  });
  ShowAboutBox(&frame);
  EXPECT_TRUE(runner.Done());
  EXPECT_EQ(title, QStringLiteral("About Tessel"));
  EXPECT_TRUE(product.startsWith(QStringLiteral("Tessel")));
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A catalog file that is missing, a folder or unreadable leaves the
// built-in texts; a store that cannot be written keeps the settings in
// memory for the run.
TEST_F(MainFrameTest, BadCatalogFilesAndAnUnwritableStoreStillStart) {
  platform::ScriptedDialogRunner runner;
  platform::ScopedDialogRunner scope(runner);
  const auto catalog = folder_.path() / "tessel.str";
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::filesystem::remove_all(catalog);
    if (kind == 1) std::filesystem::create_directory(catalog);
    if (kind == 2) {
      std::ofstream(catalog) << "[ScreenBar]\r\n   1 = \"Rasters\"\r\n";
      std::filesystem::permissions(catalog, std::filesystem::perms::none);
      if (std::ifstream(catalog).good()) continue;  // root reads it anyway
    }
    for (int i = 0; i < 3; ++i) runner.Push([](QDialog& d) { d.accept(); });
    CMainFrame& frame = Start();
    EXPECT_EQ(frame.PaneTabs()->tabText(3), QStringLiteral("Screens"));
    Stop();
    TextCatalog::Instance().Reset();
  }

  const auto blocked = folder_.path() / "not-a-folder";
  std::ofstream(blocked) << "x";
  setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  CMainFrame& frame = Start();
  EXPECT_TRUE(frame.isVisible());
  frame.resizeDocks({frame.PaneBar()}, {333}, Qt::Horizontal);
  QApplication::processEvents();
  frame.SaveDockedBarWidth();
  EXPECT_EQ(settings::MainFrm_DockedBarWidth.Get(), 333);
  EXPECT_EQ(settings::UIversion.Get(), 3);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The bar widened to 420 pixels, the program ended by File Exit: the next
// start shows it 420 pixels wide; the menus follow the view kind.
TEST_F(MainFrameTest, FileExitKeepsThePaneBarWidthForTheNextStart) {
  CMainFrame& frame = Start();
  frame.resizeDocks({frame.PaneBar()}, {420}, Qt::Horizontal);
  QApplication::processEvents();
  ASSERT_EQ(frame.PaneBar()->width(), 420);
  EXPECT_TRUE(frame.Registry().Execute(cmd::kAppExit));
  EXPECT_FALSE(frame.isVisible());
  Stop();
  EXPECT_EQ(Start().PaneBar()->width(), 420);
}

QStringList MenuTitles(CMainFrame& frame) {
  QStringList titles;
  for (QAction* action : frame.menuBar()->actions()) titles << action->text();
  return titles;
}

TEST_F(MainFrameTest, TheMenuFollowsTheViewKind) {
  CMainFrame& frame = Start();
  EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&Help"}));
  auto* child = new RecordingChild;
  frame.DocumentArea()->addSubWindow(child);
  child->show();
  QWidget view;
  frame.SetActiveView(&view, ViewKind::kTemplate);
  EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&Edit", "&Template", "&Window", "&Help"}));
  frame.SetActiveView(&view, ViewKind::kImposition);
  EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
  frame.SetActiveView(&view, ViewKind::kLayout);
  EXPECT_EQ(MenuTitles(frame).size(), 7);
  delete child;
  frame.SetActiveView(nullptr, ViewKind::kNoView);
  EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&Help"}));
}

// Ctrl+Shift+F and Ctrl+Shift+P toggle page frames and names (the menu
// shows Ctrl+Alt) and store them; the menu entries' check marks follow.
TEST_F(MainFrameTest, CtrlShiftFTogglesPageFramesAndStoresTheSetting) {
  CMainFrame& frame = Start();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  // Keys arrive at the focus widget first.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &frame;
  const int frames = settings::FilmView_DrawPageFrame.Get();
  QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Store().ReadDword(kKey, "FilmView_DrawPageFrame"), static_cast<std::uint32_t>(!frames));
  QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(settings::FilmView_DrawPageFrame.Get(), !frames) << "Ctrl+Alt+F is bound to nothing";
  const int names = settings::FilmView_DrawPageName.Get();
  QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Store().ReadDword(kKey, "FilmView_DrawPageName"), static_cast<std::uint32_t>(!names));
  QAction* action = frame.Registry().Action(cmd::kDrawPageFrame);
  frame.Registry().UpdateAction(action, frame.RouteChain());
  EXPECT_EQ(action->isChecked(), !frames);
}

// About runs from the application's end of the route.
TEST_F(MainFrameTest, AboutIsTheApplicationsCommand) {
  CMainFrame& frame = Start();
  platform::ScriptedDialogRunner runner;
  platform::ScopedDialogRunner scope(runner);
  QString title;
  runner.Push([&](QDialog& d) {
    title = d.windowTitle();
    d.accept();
  });
  EXPECT_TRUE(frame.Registry().Execute(cmd::kAppAbout));
  EXPECT_EQ(title, QStringLiteral("About Tessel"));
}

}  // namespace
}  // namespace tessel
