// The command vocabulary on real widgets (offscreen): every key of both
// key tables, the menus as built, the edit keys of focused edits and
// lists, the toolbars' update pass, labels and tooltips.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>
#include <functional>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandStrings.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

// Records every command it is given; its update handlers follow `enabled`.
struct Recorder : CommandTarget {
  // The ids that reached this target, in order.
  std::vector<int> ran;
  // An id missing from the map counts as enabled.
  std::map<int, bool> enabled;
  Recorder() {
    // One range handler over 1 to 65535, so any command routed here is recorded.
    Commands().OnRange(1, 65535, [this](int id) { ran.push_back(id); });
    Commands().OnUpdateRange(1, 65535, [this](CommandUpdate& u) {
      auto it = enabled.find(u.Id());
      u.Enable(it == enabled.end() || it->second);
    });
  }
};

// Converts the chord to Qt's key form and sends its first combination as a key and its modifiers.
void Click(QWidget* to, const KeyChord& chord) {
  const QKeyCombination key = ToKeySequence(chord)[0];
  QTest::keyClick(to, key.key(), key.keyboardModifiers());
}

// A main window with a pane (a button and a line edit in it), a line edit,
// a list and a button of its own, routed to recorders.
class CommandWindowTest : public ::testing::Test {
protected:
  // Builds the widgets and routes them: the chain holds only `frame`, a focus inside `pane` goes
  // to `paneTarget` first, and the window uses the main window's key table.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    pane = new QWidget(&window);
    auto* paneLayout = new QVBoxLayout(pane);
    paneButton = new QPushButton(QStringLiteral("pane"), pane);
    paneLayout->addWidget(paneButton);
    button = new QPushButton(QStringLiteral("button"), &window);
    edit = new QLineEdit(&window);
    unitEdit = new UnitEdit(&window);
    list = new QListWidget(&window);
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    for (QWidget* w : {static_cast<QWidget*>(pane), static_cast<QWidget*>(button), static_cast<QWidget*>(edit),
                       static_cast<QWidget*>(unitEdit), static_cast<QWidget*>(list)})
      layout->addWidget(w);
    registry.SetChainSource([this] {
      CommandChain chain;
      chain.mainFrame = &frame;
      return chain;
    });
    registry.SetPaneTarget(pane, &paneTarget);
    registry.AddCommandWindow(&window, KeyTableId::kMainWindow);
    window.show();
    window.activateWindow();
    // The key tests need an active window; without one the clicks could reach nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Asserts that focus really moved, so that later keys do not go to another widget unnoticed.
  void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w);
  }

  QWidget window;
  // Parented to `window`, which owns and deletes them.
  QWidget* pane;
  QPushButton* paneButton;
  QPushButton* button;
  QLineEdit* edit;
  UnitEdit* unitEdit;
  QListWidget* list;
  // `frame` is the route's main frame; `paneTarget` takes commands from inside `pane`.
  Recorder frame, paneTarget;
  CommandRegistry registry;
};

TEST_F(CommandWindowTest, EachKeyOfBothTablesRunsItsCommand) {
  Focus(button);
  // From a plain button, each chord of the main table runs exactly its own command, once.
  for (const Accelerator& a : AcceleratorTable(KeyTableId::kMainWindow)) {
    frame.ran.clear();
    Click(button, a.chord);
    EXPECT_EQ(frame.ran, std::vector<int>{a.command}) << KeyText(a.chord);
  }
  // Inside the pane, the pane comes first.
  frame.ran.clear();
  // Inside the pane every chord goes to `paneTarget`, which handles all ids, so the frame receives
  // none.
  Focus(paneButton);
  for (const Accelerator& a : AcceleratorTable(KeyTableId::kPanes)) {
    paneTarget.ran.clear();
    Click(paneButton, a.chord);
    EXPECT_EQ(paneTarget.ran, std::vector<int>{a.command}) << KeyText(a.chord);
  }
  EXPECT_EQ(frame.ran, std::vector<int>{}) << "nothing reached the frame from the pane";
  // Keys no table binds, and the main keyboard's +, run nothing; neither
  // does a disabled command, although its key is used up.
  frame.ran.clear();
  Focus(button);
  // Shift with the main keyboard's +, Ctrl+Alt+F (the menu's text, unbound) and Ctrl+Shift+O
  // (unbound).
  QTest::keyClick(button, Qt::Key_Plus, Qt::ShiftModifier);
  QTest::keyClick(button, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(button, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  // Save is disabled: Ctrl+S is used up but Save does not run.
  frame.enabled[cmd::kFileSave] = false;
  QTest::keyClick(button, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(frame.ran, std::vector<int>{});
  // The keypad flag on Delete still matches the Del binding and runs Delete Elements.
  QTest::keyClick(button, Qt::Key_Delete, Qt::KeypadModifier);
  EXPECT_EQ(frame.ran, std::vector<int>{cmd::kDeleteElements}) << "the pad's Del is Del";
}

TEST_F(CommandWindowTest, FocusedEditsAndListsKeepTheEditKeys) {
  QApplication::clipboard()->setText(QStringLiteral("xyz"));
  Focus(edit);
  // Ctrl+V pastes "xyz", keypad + types '+' instead of zooming, and Shift+Insert pastes again,
  // giving "xyz+xyz".
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("xyz+xyz"));
  // Alt+Backspace undoes the last paste, leaving "xyz+".
  QTest::keyClick(edit, Qt::Key_Backspace, Qt::AltModifier);  // undo
  EXPECT_EQ(edit->text(), QStringLiteral("xyz+"));
  // Home and Del edit the text, giving "yz+", instead of going to the first layout and deleting
  // elements.
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), QStringLiteral("yz+"));
  edit->selectAll();
  // Ctrl+Insert copies the selection to the clipboard.
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier);  // copy
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("yz+"));
  EXPECT_EQ(frame.ran, std::vector<int>{});
  // Keys outside the ten still run their commands from an edit.
  QTest::keyClick(edit, Qt::Key_PageDown);
  QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(frame.ran, (std::vector<int>{cmd::kNextLayout, cmd::kEditRedo}));
  frame.ran.clear();

  // A unit edit that cannot be changed takes Del and Ctrl+V and ignores them.
  unitEdit->setText(QStringLiteral("12.50"));
  // The unit edit takes Del, Ctrl+V and Ctrl+X but changes nothing, and no command runs.
  unitEdit->SetChangeable(false);
  Focus(unitEdit);
  QTest::keyClick(unitEdit, Qt::Key_Home);
  QTest::keyClick(unitEdit, Qt::Key_Delete);
  QTest::keyClick(unitEdit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(unitEdit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(unitEdit->text(), QStringLiteral("12.50"));
  EXPECT_EQ(frame.ran, std::vector<int>{});

  // Home in a list moves its current item.
  list->setCurrentRow(2);
  Focus(list);
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->currentRow(), 2);
  QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(frame.ran, std::vector<int>{});
  // A list box that keeps only its own keys: Home still moves, but Undo
  // and Copy are the document's.
  KeepOnlyItsOwnEditKeys(list);
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_Backspace, Qt::AltModifier);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(frame.ran, (std::vector<int>{cmd::kEditUndo, cmd::kEditUndo, cmd::kEditCopy}));
  frame.ran.clear();

  // Elsewhere the same keys are commands.
  Focus(button);
  // With a button focused, Del, Ctrl+V and Home run their commands.
  QTest::keyClick(button, Qt::Key_Delete);
  QTest::keyClick(button, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(button, Qt::Key_Home);
  EXPECT_EQ(frame.ran, (std::vector<int>{cmd::kDeleteElements, cmd::kEditPaste, cmd::kFirstLayout}));
}

// Every kind of text field keeps the standard editing keys, whatever the
// window's table binds them to (Ctrl+A is Select All of the layout, Del
// deletes elements, Home and End go to the first and last layout): each
// field gets "123", Ctrl+A selects all of it, Ctrl+C copies, End, Del at
// the end changes nothing, Home and Del take the "1", Ctrl+A and Ctrl+X
// cut the rest, Ctrl+V twice pastes it twice and Ctrl+Z undoes the second
// paste. No command runs.
TEST_F(CommandWindowTest, TextFieldsKeepTheStandardEditingKeys) {
  // The widgets are added to the layout and shown, since the window is already visible.
  auto* spin = new QSpinBox(&window);
  auto* combo = new QComboBox(&window);
  combo->setEditable(true);
  auto* text = new QTextEdit(&window);
  auto* plain = new QPlainTextEdit(&window);
  for (QWidget* w : std::initializer_list<QWidget*>{spin, combo, text, plain}) {
    window.layout()->addWidget(w);
    w->show();
  }
  // The range lets the spin box take "123".
  spin->setRange(0, 99999);
  unitEdit->Setup(0, 99999, 0, nullptr);
  // Ways to set, read and read the selection of each widget, which hold their text differently.
  struct Field {
    const char* name;
    QWidget* widget;
    std::function<void(const QString&)> set;
    std::function<QString()> text, selected;
  };
  // A spin box's text and selection live in its inner QLineEdit.
  QLineEdit* spinEdit = spin->findChild<QLineEdit*>();
  // Builds a Field for a widget whose text lives in a QLineEdit; for the combo, the focused widget
  // and the line edit read differ.
  const auto lineEdit = [](const char* name, QWidget* w, QLineEdit* e) {
    return Field{name, w, [e](const QString& t) { e->setText(t); }, [e] { return e->text(); },
                 [e] { return e->selectedText(); }};
  };
  const Field fields[] = {
      lineEdit("line edit", edit, edit),
      lineEdit("unit edit", unitEdit, unitEdit),
      {"spin box", spin, [spin](const QString& t) { spin->setValue(t.toInt()); }, [spinEdit] { return spinEdit->text(); },
       [spinEdit] { return spinEdit->selectedText(); }},
      lineEdit("editable combo box", combo, combo->lineEdit()),
      {"text edit", text, [text](const QString& t) { text->setPlainText(t); }, [text] { return text->toPlainText(); },
       [text] { return text->textCursor().selectedText(); }},
      {"plain text edit", plain, [plain](const QString& t) { plain->setPlainText(t); },
       [plain] { return plain->toPlainText(); }, [plain] { return plain->textCursor().selectedText(); }},
  };
  // Trace: "123" → Ctrl+A selects "123" → Ctrl+C copies it → End, Del: "123" → Home, Del: "23" →
  // Ctrl+A, Ctrl+X: "" with "23" on the clipboard → Ctrl+V twice: "2323" → Ctrl+Z: "23".
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    // Digits, which the number fields take too.
    const QString abc = QStringLiteral("123"), bc = QStringLiteral("23");
    f.set(abc);
    Focus(f.widget);
    QTest::keyClick(f.widget, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.selected(), abc);
    // Cleared so that text left from the previous field cannot make the copy check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(f.widget, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), abc);
    QTest::keyClick(f.widget, Qt::Key_End);
    QTest::keyClick(f.widget, Qt::Key_Delete);
    EXPECT_EQ(f.text(), abc);
    QTest::keyClick(f.widget, Qt::Key_Home);
    QTest::keyClick(f.widget, Qt::Key_Delete);
    EXPECT_EQ(f.text(), bc);
    QTest::keyClick(f.widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.widget, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.text(), QString());
    QTest::keyClick(f.widget, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f.widget, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.text(), bc + bc);
    QTest::keyClick(f.widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.text(), bc);
    // Checked per field, so the trace names the field that let a key through as a command.
    EXPECT_EQ(frame.ran, std::vector<int>{});
    frame.ran.clear();
  }
  // Outside a text field Ctrl+A is Select All, from a list too.
  for (QWidget* w : std::initializer_list<QWidget*>{button, list}) {
    // Ctrl+A from a button and from a list both reach the frame as Select All.
    Focus(w);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  }
  EXPECT_EQ(frame.ran, (std::vector<int>{cmd::kSelectAll, cmd::kSelectAll}));
}

TEST_F(CommandWindowTest, KeysRunFromAFloatingPaneButNotFromADialogOrAnOpenMenu) {
  QMenu menu(&window);
  menu.addAction(QStringLiteral("item"));
  // Ctrl+O while a popup menu is open must not run Open.
  menu.popup(window.mapToGlobal(QPoint(5, 5)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::keyClick(&menu, Qt::Key_O, Qt::ControlModifier);
  menu.close();
  // A top-level window with the Dialog flag: PageDown in its field must not reach the key table.
  QWidget dialog(&window, Qt::Dialog);
  auto* field = new QLineEdit(&dialog);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_PageDown);
  // Both the menu and the dialog left the frame untouched.
  EXPECT_EQ(frame.ran, std::vector<int>{});
  dialog.close();

  // A floating dock is its own top-level window, yet PageDown from it still runs Next Layout.
  QDockWidget dock(&window);
  auto* inDock = new QPushButton(QStringLiteral("in a pane"), &dock);
  dock.setWidget(inDock);
  dock.setFloating(true);
  dock.show();
  dock.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dock));
  Focus(inDock);
  QTest::keyClick(inDock, Qt::Key_PageDown);
  EXPECT_EQ(frame.ran, std::vector<int>{cmd::kNextLayout});
}

// The expected menus, as "text{items}" with "-" for a separator.
std::string Dump(const QMenu* menu) {
  std::string out = menu->title().toStdString() + "{";
  bool first = true;
  for (const QAction* a : menu->actions()) {
    if (!first) out += "|";
    first = false;
    if (a->isSeparator()) out += "-";
    else if (a->menu()) out += Dump(a->menu());
    else out += a->text().toStdString();
  }
  return out + "}";
}

// Joins each top-level menu's dump with no separator, matching the expected strings below.
std::string Dump(const QMenuBar& bar) {
  std::string out;
  for (const QAction* a : bar.actions()) out += Dump(a->menu());
  return out;
}

// The texts are the resource's as written, "Shift+Ctrl+N" and "Gray +" included.
TEST(CommandMenus, EachMenuHasItsEntriesInOrder) {
  const std::string file128 =
      "&File{&New imposition job\tCtrl+N|&New manual job\tShift+Ctrl+N|&Open...\tCtrl+O|-|Recent File|-|E&xit}";
  const std::string file =
      "&File{&New imposition job\tCtrl+N|&New manual job\tShift+Ctrl+N|&Open...\tCtrl+O|-|&Close|&Save\tCtrl+S|"
      "Save &As...|-|&Print...\tCtrl+P|-|Recent File|-|E&xit}";
  const std::string edit = "&Edit{&Undo\tCtrl+Z|Redo\tCtrl+Y}";
  const std::string pages =
      "&Pages{Rotate\tCtrl+R|Invert\tCtrl+I|X-mirror\tCtrl+Shift+X|Y-mirror\tCtrl+Shift+Y|Transparent\tCtrl+T|"
      "Press marks\tCtrl+M|Lock\tCtrl+L|-|Group\tCtrl+G|Ungroup\tCtrl+U|-|Delete selected elements\tDel|-|"
      "Select All\tCtrl+A}";
  const std::string layout =
      "&Layout{Change Origo...\tCtrl+Shift+O|Guidelines...\tCtrl+Shift+G|-|Change Size...\tCtrl+Alt+S|"
      "Minimalize Current Layout\tCtrl+Shift+M|Minimalize All Layouts\tCtrl+Alt+Shift+M|-|"
      "Rotate Current Layout by 90\xc2\xb0\tCtrl+Shift+R|Rotate All Layouts by 90\xc2\xb0\tCtrl+Alt+Shift+R|-|"
      "Zoom In\tGray +|Zoom Out\tGray -|Zoom to Fit\tGray *|-|"
      "Go to{Next Layout\tPgDn|Previous Layout\tPgUp|First Layout\tHome|Last Layout\tEnd}|-|"
      "Delete Current Layout\tCtrl+Shift+Del}";
  const std::string view = "&View{Draw Page Frame\tCtrl+Alt+F|Show Page Name\tCtrl+Alt+P}";
  const std::string templ =
      "&Template{Add Signature...|Edit Signature...|Delete Signature|-|Page Numbering|-|Import Template|"
      "Export Template|-|Create Imposition}";
  const std::string window = "&Window{&Cascade|&Tile|&Arrange Icons}";
  const std::string help = "&Help{&Help Topics|-|&About Tessel...}";
  // 131 is no menu id, so the bar ends up empty.
  const std::pair<MenuId, std::string> cases[] = {
      {MenuId::kNoDocument, file128 + help},
      {MenuId::kLayout, file + edit + pages + layout + view + window + help},
      {MenuId::kTemplate, file + edit + templ + window + help},
      {MenuId::kImposition, file + edit + view + window + help},
      {static_cast<MenuId>(131), ""},
  };
  // One bar is refilled for every id, so each dump shows that FillMenuBar replaced the previous
  // menus rather than adding to them.
  CommandRegistry registry;
  QMenuBar bar;
  for (const auto& [id, expected] : cases) {
    registry.FillMenuBar(&bar, id);
    EXPECT_EQ(Dump(bar), expected) << "menu " << static_cast<int>(id);
  }
}

TEST(CommandMenus, OpeningAMenuUpdatesItsEntries) {
  Recorder frame;
  CommandRegistry registry;
  registry.SetChainSource([&] {
    CommandChain chain;
    chain.mainFrame = &frame;
    return chain;
  });
  QMenuBar bar;
  registry.FillMenuBar(&bar, MenuId::kLayout);
  // The first top-level action is the File menu.
  QMenu* fileMenu = bar.actions().front()->menu();
  frame.enabled[cmd::kFileSave] = false;
  // aboutToShow runs the update pass for the menu's entries, which reads `frame.enabled`.
  Q_EMIT fileMenu->aboutToShow();
  EXPECT_FALSE(registry.Action(cmd::kFileSave)->isEnabled());
  EXPECT_TRUE(registry.Action(cmd::kFileOpen)->isEnabled());
  frame.enabled[cmd::kFileSave] = true;
  Q_EMIT fileMenu->aboutToShow();
  EXPECT_TRUE(registry.Action(cmd::kFileSave)->isEnabled());
  // Toggles show their check mark; a command nobody handles is greyed.
  frame.Commands().OnUpdate(cmd::kDrawPageFrame, [](CommandUpdate& u) { u.SetCheck(1); });
  // Updates one action directly with the current route; the update handler's check mark shows.
  registry.UpdateAction(registry.Action(cmd::kDrawPageFrame), registry.CurrentChain());
  EXPECT_TRUE(registry.Action(cmd::kDrawPageFrame)->isChecked());
  // With an empty route, nothing handles Change Origo, so it is greyed.
  registry.UpdateAction(registry.Action(cmd::kChangeOrigin), CommandChain{});
  EXPECT_FALSE(registry.Action(cmd::kChangeOrigin)->isEnabled());
  // A text an update handler set stays while other actions are made.
  frame.Commands().OnUpdate(cmd::kFileClose, [](CommandUpdate& u) { u.SetText("&Close job"); });
  Q_EMIT fileMenu->aboutToShow();
  EXPECT_EQ(registry.Action(cmd::kFileClose)->text(), QStringLiteral("&Close job"));
  // Page Numbering belongs to the Template menu, which this bar does not show; asking for its
  // action must not reset File > Close's text.
  ASSERT_NE(registry.Action(cmd::kPageNumbering), nullptr);
  EXPECT_EQ(registry.Action(cmd::kFileClose)->text(), QStringLiteral("&Close job"));
}

class ToolbarTest : public ::testing::Test {
protected:
  // The catalog is reset before and after each test, since it is one instance that another test
  // may change.
  void SetUp() override {
    TextCatalog::Instance().Reset();
    registry.SetChainSource([this] {
      CommandChain chain;
      chain.mainFrame = &frame;
      return chain;
    });
  }
  void TearDown() override { TextCatalog::Instance().Reset(); }

  Recorder frame, pane;
  CommandRegistry registry;
};

TEST_F(ToolbarTest, APaneBarFollowsItsPaneAndTheFrameBarsTheRoute) {
  QWidget window;
  auto* frameBar = new CMyToolBar(registry, &window);
  ASSERT_TRUE(frameBar->LoadToolBar(ToolBarId::kPlacer));
  EXPECT_EQ(frameBar->objectName(), QStringLiteral("toolbar-190"));
  EXPECT_EQ(frameBar->windowTitle(), QStringLiteral("Standard"));
  auto* paneBar = new CMyToolBar(registry, &window);
  // Forwarding makes this bar's buttons update from and send to `pane`, not the route.
  paneBar->EnableCommandForwarding(&pane);
  // A pane's bar may show the pane's own commands.
  paneBar->SetButtons({cmd::kFileOpen, 0, cmd::kShowFilePreview, 12345});
  EXPECT_EQ(paneBar->actions().size(), 4);
  // The pane bar has its own action for Open, separate from the frame bar's.
  EXPECT_NE(paneBar->ButtonAction(cmd::kFileOpen), frameBar->ButtonAction(cmd::kFileOpen));

  // The pane's state and the route's are read separately, so the two Open buttons can differ
  // either way.
  pane.enabled[cmd::kFileOpen] = false;
  frame.enabled[cmd::kFileOpen] = true;
  registry.RunIdleUpdate();
  EXPECT_FALSE(paneBar->ButtonWidget(cmd::kFileOpen)->isEnabled());
  EXPECT_TRUE(frameBar->ButtonWidget(cmd::kFileOpen)->isEnabled());
  pane.enabled[cmd::kFileOpen] = true;
  frame.enabled[cmd::kFileOpen] = false;
  registry.RunIdleUpdate();
  EXPECT_TRUE(paneBar->ButtonWidget(cmd::kFileOpen)->isEnabled());
  EXPECT_FALSE(frameBar->ButtonWidget(cmd::kFileOpen)->isEnabled());

  // A click goes to the pane alone.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A click on a pane button runs the command on the pane alone.
  QTest::mouseClick(paneBar->ButtonWidget(cmd::kShowFilePreview), Qt::LeftButton);
  EXPECT_EQ(pane.ran, std::vector<int>{cmd::kShowFilePreview});
  EXPECT_EQ(frame.ran, std::vector<int>{});

  // An update handler disables a frame button within one idle pass, which
  // input (or a command) asks for.
  frame.enabled[cmd::kFileSave] = false;
  // The count of idle passes before the key: a Shift press is input, which asks for one more pass.
  const int passes = registry.IdlePasses();
  QTest::keyClick(&window, Qt::Key_Shift);
  QCoreApplication::processEvents();
  EXPECT_GT(registry.IdlePasses(), passes);
  EXPECT_FALSE(frameBar->ButtonWidget(cmd::kFileSave)->isEnabled());

  // Unknown ids are ignored: no action, no frame button, nothing runs.
  registry.SetChainSource({});
  auto* other = new CMyToolBar(registry, &window);
  other->SetButtons({cmd::kFileOpen, 12345, 0});
  // Without forwarding, the unknown 12345 is dropped: Open and the separator remain, two actions.
  EXPECT_EQ(other->actions().size(), 2);
  EXPECT_EQ(registry.Action(12345), nullptr);
  EXPECT_FALSE(registry.Execute(12345));
  EXPECT_FALSE(registry.Execute(12345));
  // Replacing an id that the bar does not have fails and returns false.
  EXPECT_FALSE(frameBar->ReplaceButton(12345, new CMyToolbarLabel(12345, QStringLiteral("x"), true, &window)));
}

// Each button's own image: CommandInvariantsTest.cc.
TEST_F(ToolbarTest, EveryStateImageIsThereAndTheSettersSwapThem) {
  // Every named state image loads; an empty name, as for rotation 8, gives a null image.
  for (const std::string& name : ToolbarImageNames()) EXPECT_FALSE(ToolbarImage(name).isNull()) << name;
  EXPECT_TRUE(ToolbarImage(RotateImageName(8)).isNull());

  QWidget window;
  auto* bar = new CMyToolBar(registry, &window);
  bar->LoadToolBar(ToolBarId::kPlacer);
  // The button's own image at 16×15, to compare after each swap.
  const QImage own = bar->ButtonAction(cmd::kLock)->icon().pixmap(16, 15).toImage();
  bar->SetButtonImage(cmd::kLock, kLockOnImage);
  EXPECT_NE(bar->ButtonAction(cmd::kLock)->icon().pixmap(16, 15).toImage(), own);
  // An empty image name brings back the button's own image.
  bar->SetButtonImage(cmd::kLock, "");
  EXPECT_EQ(bar->ButtonAction(cmd::kLock)->icon().pixmap(16, 15).toImage(), own);
  // An update handler may set the image too.
  frame.Commands().OnUpdate(cmd::kLock, [](CommandUpdate& u) { u.SetImage(kLockOnImage); });
  // UpdateButtons applies the image the update handler set.
  bar->UpdateButtons();
  EXPECT_NE(bar->ButtonAction(cmd::kLock)->icon().pixmap(16, 15).toImage(), own);
}

TEST_F(ToolbarTest, LabelsStayBlackAndSpinEditsSitInTheirFrame) {
  QWidget window;
  auto* bar = new CMyToolBar(registry, &window);
  bar->LoadToolBar(ToolBarId::kPlacer);
  // A label made with true is drawn black even when disabled; the gutter label, made with false,
  // greys.
  ASSERT_TRUE(bar->ReplaceButton(cmd::kPlusLabel, new CMyToolbarLabel(cmd::kPlusLabel, QStringLiteral("plus"), true)));
  auto* grey = new CMyToolbarLabel(cmd::kGutterLabel, QStringLiteral("Gutter:"), false);
  ASSERT_TRUE(bar->ReplaceButton(cmd::kGutterLabel, grey));
  auto* spin = new CMyToolbarSpinEdit(cmd::kGutter, 80);
  ASSERT_TRUE(bar->ReplaceButton(cmd::kGutter, spin));
  ASSERT_NE(spin->Edit(), nullptr);
  spin->Edit()->Setup(0, 9999999.99, 2, nullptr);
  // The labels' commands have no handler: both are disabled.
  registry.SetChainSource([&] { return CommandChain{}; });
  registry.RunIdleUpdate();
  window.resize(1200, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The lowest grey value over all pixels of the widget's grab: black text gives near 0, greyed
  // text stays above 80.
  auto darkest = [](QWidget* w) {
    const QImage image = w->grab().toImage();
    int dark = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
  };
  QWidget* plus = bar->ButtonWidget(cmd::kPlusLabel);
  ASSERT_NE(plus, nullptr);
  EXPECT_FALSE(plus->isEnabled());
  EXPECT_LT(darkest(plus), 40) << "drawn black although disabled";
  EXPECT_GT(darkest(bar->ButtonWidget(cmd::kGutterLabel)), 80) << "a label that may grey, greys";
  // The spin edit: edit and spin side by side inside a one-pixel frame.
  QWidget* frameWidget = bar->ButtonWidget(cmd::kGutter);
  ASSERT_NE(spin->Edit()->GetSpin(), nullptr);
  EXPECT_EQ(spin->Edit()->width(), 80);
  // QRect::right() is left + width - 1, so +1 places the spin directly against the edit.
  EXPECT_EQ(spin->Edit()->GetSpin()->geometry().left(), spin->Edit()->geometry().right() + 1);
  // Edit 80 plus the spin's width plus 2 for a one-pixel border on each side.
  EXPECT_EQ(frameWidget->width(), 80 + UnitSpin::kSize + 2);
  EXPECT_FALSE(spin->Edit()->isEnabled()) << "the gutter has no handler";
}

TEST_F(ToolbarTest, TooltipsAndPromptsComeFromTheCatalog) {
  QWidget window;
  auto* bar = new CMyToolBar(registry, &window);
  bar->LoadToolBar(ToolBarId::kPlacer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Maps each known command that has an action to "prompt|tooltip".
  auto texts = [&] {
    std::map<int, std::string> all;
    for (int id : KnownCommands())
      if (QAction* a = registry.Action(id))
        all[id] = (a->statusTip() + "|" + CMyToolBar::TooltipOf(id)).toStdString();
    return all;
  };
  // The tooltip a button shows, or an empty text when it shows none.
  auto shownTip = [&](int id) {
    QWidget* button = bar->ButtonWidget(id);
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(button, &help);
    return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const auto before = texts();
  EXPECT_EQ(before.at(cmd::kFileOpen), "Open an existing document|Open");
  EXPECT_EQ(registry.Action(cmd::kFileOpen)->toolTip(), QStringLiteral("Open"));
  EXPECT_EQ(shownTip(cmd::kFileOpen), QStringLiteral("Open"));
  // A Screens pane button: its tooltip shows one ampersand; as a text the
  // ampersand stays doubled, so it underlines nothing.
  CommandTarget screensPane;
  auto* paneBar = new CMyToolBar(registry, &window);
  paneBar->EnableCommandForwarding(&screensPane);
  paneBar->SetButtons({cmd::kEditScreens});
  paneBar->show();
  QAction* screens = paneBar->ButtonAction(cmd::kEditScreens);
  ASSERT_NE(screens, nullptr);
  EXPECT_EQ(screens->toolTip(), QStringLiteral("Set frequency & angle"));
  // The icon text doubles the '&', so the button shows a literal ampersand instead of a mnemonic.
  EXPECT_EQ(screens->iconText(), QStringLiteral("Set frequency && angle"));
  QWidget* screensButton = paneBar->ButtonWidget(cmd::kEditScreens);
  ASSERT_NE(screensButton, nullptr);
  QHelpEvent screensHelp(QEvent::ToolTip, QPoint(4, 4), screensButton->mapToGlobal(QPoint(4, 4)));
  QCoreApplication::sendEvent(screensButton, &screensHelp);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Set frequency & angle"));

  // "tessel.str" rewords 57601; a prompt without a line feed leaves 57603
  // without a tooltip; an id no command has changes nothing.
  TextCatalog::Instance().Apply("[Command]\r\n57601 = \"Open a job\\nOpen job\"\r\n57603 = \"Save it\"\r\n"
                                 "4242 = \"Nothing\\nNobody\"\r\n",
                                 nullptr);
  // Pushes the new catalog texts onto the existing actions; without this they keep the old ones.
  registry.ReloadTexts();
  const auto after = texts();
  // Every other command's texts stay exactly as before.
  for (const auto& [id, text] : before) {
    if (id == cmd::kFileOpen) {
      EXPECT_EQ(after.at(id), "Open a job|Open job");
    } else if (id == cmd::kFileSave) {
      EXPECT_EQ(after.at(id), "Save it|");
    } else {
      EXPECT_EQ(after.at(id), text) << id;
    }
  }
  EXPECT_EQ(shownTip(cmd::kFileOpen), QStringLiteral("Open job"));
  // An empty tooltip shows nothing at all, not an empty box.
  EXPECT_EQ(shownTip(cmd::kFileSave), QString()) << "no tooltip at all";
  EXPECT_EQ(registry.Action(cmd::kFileOpen)->toolTip(), QStringLiteral("Open job"));
  EXPECT_EQ(registry.Action(4242), nullptr);
  // Hides the tooltip so it does not stay visible into the next test.
  QToolTip::hideText();
}

}  // namespace
}  // namespace tessel
