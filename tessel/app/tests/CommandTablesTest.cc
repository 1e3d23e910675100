// The command vocabulary's tables and the route a command takes, without
// Qt: key tables, toolbar lists and images, the routing rules, the prompt
// and tooltip lookup with catalog overrides, and the document's link.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/commands/CommandStrings.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/model/DefaultOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

// Checks both key tables: their sizes, that an id out of range gives an empty table, that no chord
// appears twice in one table, that every bound command is known, and that each panes-table chord
// means the same command in the main window's table.
TEST(CommandTables, KeyTablesBindEachKeyOnceAndThePanesTableIsASubset) {
  EXPECT_EQ(AcceleratorTable(KeyTableId::kMainWindow).size(), 45u);
  EXPECT_EQ(AcceleratorTable(KeyTableId::kPanes).size(), 17u);
  // An id outside the named KeyTableId values yields an empty table, not a failure.
  EXPECT_TRUE(AcceleratorTable(static_cast<KeyTableId>(130)).empty());
  for (KeyTableId table : {KeyTableId::kMainWindow, KeyTableId::kPanes}) {
    std::set<std::string> keys;
    for (const Accelerator& a : AcceleratorTable(table)) {
      // Duplicates are judged by key text: std::set::insert reports false in .second when the text
      // is already in the set, so two chords that print alike count as one key bound twice.
      EXPECT_TRUE(keys.insert(KeyText(a.chord)).second) << KeyText(a.chord) << " twice in " << static_cast<int>(table);
      EXPECT_TRUE(IsKnownCommand(a.command));
    }
  }
  // The panes table is a subset: each of its chords looks up the same command in the main window's
  // table, so a key means one thing whether a pane or the frame takes it.
  for (const Accelerator& a : AcceleratorTable(KeyTableId::kPanes)) EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, a.chord), a.command);
  // The numeric pad's keys are not the main keyboard's.
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'+', kKeypad}), cmd::kZoomIn);
  // The same character with Shift, or with no modifier at all, finds nothing: the lookup matches
  // the modifier bits exactly, so only the keypad flag reaches Zoom In.
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'+', kShift}), 0);
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'+', 0}), 0);
  // Exact modifiers; the menu's Ctrl+Alt+F is not bound, Ctrl+Shift+F is.
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'F', kCtrl | kShift}), cmd::kDrawPageFrame);
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'F', kCtrl | kAlt}), 0);
  // The menu shows Ctrl+Shift+O for Change Origo, yet no table binds it.
  EXPECT_EQ(FindAccelerator(KeyTableId::kMainWindow, {'O', kCtrl | kShift}), 0) << "Change Origo has no key";
  // Ctrl+A is bound in the main window's table (Select All) but not in the panes table.
  EXPECT_EQ(FindAccelerator(KeyTableId::kPanes, {'A', kCtrl}), 0);
  EXPECT_EQ(KeysOf(KeyTableId::kMainWindow, cmd::kEditUndo).size(), 2u);
  // KeyText orders the modifiers Ctrl before Shift and names Delete "Del"; a keypad key gets the
  // prefix "Num " with a space, not a '+'.
  EXPECT_EQ(KeyText({kKeyDelete, kCtrl | kShift}), "Ctrl+Shift+Del");
  EXPECT_EQ(KeyText({'*', kKeypad}), "Num *");
}

// A comparison adds 0 or 1 per command, so `forwarded` counts the commands whose keys a focused
// edit keeps. Redo and Next Layout are not among them; Zoom to Fit is kept as typing '*'.
TEST(CommandTables, EditKeysAreTheTenEditCommands) {
  int forwarded = 0;
  for (int id : KnownCommands()) forwarded += EditForwardOf(id) != EditForward::kNone;
  EXPECT_EQ(forwarded, 10);
  EXPECT_EQ(EditForwardOf(cmd::kEditRedo), EditForward::kNone);
  EXPECT_EQ(EditForwardOf(cmd::kNextLayout), EditForward::kNone);
  EXPECT_EQ(EditForwardOf(cmd::kZoomToFit), EditForward::kTypeAsterisk);
}

// Button counts include the separators, which are 0 entries; an unknown bar id gives nullptr
// rather than an empty bar.
TEST(CommandTables, ToolbarsAndTheirImages) {
  ASSERT_NE(FindToolbarResource(ToolBarId::kPlacer), nullptr);
  EXPECT_EQ(FindToolbarResource(ToolBarId::kStandard)->buttons.size(), 4u);
  EXPECT_EQ(FindToolbarResource(ToolBarId::kPlacer)->buttons.size(), 35u);
  EXPECT_EQ(FindToolbarResource(ToolBarId::kTemplate)->buttons.size(), 17u);
  EXPECT_EQ(FindToolbarResource(ToolBarId::kImposition)->buttons.size(), 11u);
  EXPECT_EQ(FindToolbarResource(ToolBarId::kPositioning)->buttons.size(), 9u);
  EXPECT_EQ(FindToolbarResource(static_cast<ToolBarId>(129)), nullptr);
  EXPECT_EQ(CommandImageName(cmd::kFileOpen), "cmd-57601");
  EXPECT_EQ(CommandImageName(cmd::kLastLayout), "cmd-32922");
  // RotateImageName gives a name for 7 and an empty text for 8 and for -1.
  EXPECT_EQ(RotateImageName(7), "rotate-7");
  EXPECT_EQ(std::string(kInvertOnImage), "invert-on");
  EXPECT_EQ(std::string(kLockOnImage), "lock-on");
  EXPECT_EQ(RotateImageName(8), "");
  EXPECT_EQ(RotateImageName(-1), "");
  // Every button that is not a control has an image.
  const std::set<int> controls{cmd::kSizeType,    cmd::kPlusLabel, cmd::kSizeCorrection,
                                cmd::kGutterLabel, cmd::kGutter,    cmd::kLayoutIndex};
  // Each button that is neither a separator nor a control takes its image name from its id:
  // kFileOpen gives "cmd-57601".
  for (ToolBarId bar : {ToolBarId::kStandard, ToolBarId::kPlacer, ToolBarId::kTemplate, ToolBarId::kImposition,
                        ToolBarId::kPositioning}) {
    for (int id : FindToolbarResource(bar)->buttons) {
      if (id && !controls.count(id)) {
        EXPECT_EQ(CommandImageName(id), "cmd-" + std::to_string(id));
      }
    }
  }
  // A control, and a command that appears only in a menu, have no image name.
  EXPECT_EQ(CommandImageName(cmd::kGutter), "");
  EXPECT_EQ(CommandImageName(cmd::kZoomIn), "") << "menu only";
}

// MenuText returns the resource text as written, with the '&' mnemonic and a tab before the key
// text; it returns null for a command that no menu has.
TEST(CommandTables, EveryMenuCommandHasOneText) {
  EXPECT_STREQ(MenuText(cmd::kFileOpen), "&Open...\tCtrl+O");
  EXPECT_STREQ(MenuText(cmd::kCreateImposition), "Create Imposition");
  EXPECT_EQ(MenuText(cmd::kZoomMode), nullptr);
  EXPECT_TRUE(MenuResource(static_cast<MenuId>(131)).empty());
  // IsKnownCommand is false for an id that is in no menu and in no key table.
  EXPECT_FALSE(IsKnownCommand(cmd::kWindowList)) << "in no menu and bound to no key";
  EXPECT_FALSE(IsKnownCommand(12345));
}

// A target that records what ran, with switchable handlers.
struct Recorder : CommandTarget {
  // Not owned: several recorders share one log, so its order shows which link ran.
  std::vector<std::string>* log;
  std::string name;
  Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  // Registers a handler for `id` that appends "name:id" to the shared log.
  void Handle(int id) {
    Commands().On(id, [this, id] { log->push_back(name + ":" + std::to_string(id)); });
  }
};

TEST(CommandRouting, TheFirstLinkThatKnowsTheCommandDecides) {
  std::vector<std::string> log;
  Recorder pane(&log, "pane"), view(&log, "view"), frame(&log, "frame"), app(&log, "app");
  CommandChain chain;
  chain.view = &view;
  chain.mainFrame = &frame;
  chain.application = &app;
  view.Handle(1);
  frame.Handle(1);
  frame.Handle(2);
  app.Handle(3);
  bool enabled = true;
  app.Commands().OnUpdate(3, [&](CommandUpdate& u) { u.Enable(enabled); });
  frame.Commands().OnUpdate(4, [](CommandUpdate& u) {
    u.SetCheck(1);
    u.SetText("Four");
    u.SetImage(kLockOnImage);
  });

  // Both view and frame handle 1, and the view comes first in the route, so only "view:1" is
  // logged; 5 has no handler anywhere, so routing returns false and logs nothing.
  EXPECT_TRUE(RouteCommand(chain, 1));
  EXPECT_TRUE(RouteCommand(chain, 2));
  EXPECT_FALSE(RouteCommand(chain, 5));
  EXPECT_EQ(log, (std::vector<std::string>{"view:1", "frame:2"}));

  // Known by a command handler only: enabled; unknown: disabled.
  EXPECT_TRUE(RouteUpdate(chain, 2).Enabled());
  // A command handler alone, without an update handler, makes the command both enabled and
  // handled.
  EXPECT_TRUE(RouteUpdate(chain, 2).Handled());
  // A command that no link knows is disabled and not handled.
  EXPECT_FALSE(RouteUpdate(chain, 5).Enabled());
  EXPECT_FALSE(RouteUpdate(chain, 5).Handled());
  // Command 4 has only an update handler on the frame; what that handler sets (check, text, image)
  // comes back in the result.
  const CommandUpdate four = RouteUpdate(chain, 4);
  EXPECT_TRUE(four.Enabled()) << "an update handler that sets no state leaves it enabled";
  EXPECT_EQ(four.Check(), 1);
  EXPECT_EQ(four.Text(), "Four");
  EXPECT_EQ(four.Image(), kLockOnImage);

  // A disabled command does not run; enabled again, it does.
  enabled = false;
  // With app's update handler disabling 3, ExecuteCommand runs nothing and returns false; no log
  // entry is added.
  EXPECT_FALSE(ExecuteCommand(chain, 3));
  enabled = true;
  EXPECT_TRUE(ExecuteCommand(chain, 3));
  EXPECT_EQ(log.back(), "app:3");

  // The focused pane comes first.
  pane.Handle(1);
  // Setting chain.pane puts the pane ahead of the view, so "pane:1" is logged although the view
  // still handles 1.
  chain.pane = &pane;
  EXPECT_TRUE(ExecuteCommand(chain, 1));
  EXPECT_EQ(log.back(), "pane:1");

  // Ranges, and a handler that removes itself while it runs.
  frame.Commands().OnRange(10, 12, [&](int id) { log.push_back("range:" + std::to_string(id)); });
  // One range handler covers 10 to 12 and receives the actual id, 11 here.
  EXPECT_TRUE(ExecuteCommand(chain, 11));
  EXPECT_EQ(log.back(), "range:11");
  // The handler removes its own registration while it runs: the first execution succeeds, the
  // second finds no handler and returns false.
  frame.Commands().On(20, [&] { frame.Commands().Remove(20); });
  EXPECT_TRUE(ExecuteCommand(chain, 20));
  EXPECT_FALSE(ExecuteCommand(chain, 20));
  // A default CommandChain has no links at all.
  EXPECT_FALSE(ExecuteCommand(CommandChain{}, 1)) << "an empty route runs nothing";
}

// TextCatalog is one instance for the whole process; it is reset first so that texts applied by
// another test cannot leak in.
TEST(CommandStrings, PromptsAndTooltipsFollowTheCatalog) {
  TextCatalog& catalog = TextCatalog::Instance();
  catalog.Reset();
  EXPECT_EQ(GetMessageString(cmd::kFileOpen), "Open an existing document");
  EXPECT_EQ(CommandTooltip(cmd::kFileOpen), "Open");
  // The idle message has a prompt but no tooltip.
  EXPECT_EQ(GetMessageString(cmd::kIdleMessage), "For Help, press F1");
  EXPECT_EQ(CommandTooltip(cmd::kIdleMessage), "");
  EXPECT_EQ(CommandTooltip(cmd::kRotate), "Rotate 90\xc2\xb0");
  // The tooltip keeps a single '&'; CommandsTest shows the action's icon text doubling it.
  EXPECT_EQ(CommandTooltip(cmd::kEditScreens), "Set frequency & angle") << "shown as the text means it";
  EXPECT_EQ(GetMessageString(cmd::kZoomIn), "") << "a menu-only command has no string";
  EXPECT_FALSE(HasCommandString(cmd::kZoomIn));

  // An override changes 57601's texts and no other; a prompt without a line
  // feed has no tooltip; an id no command has changes nothing.
  const std::string before = catalog.Serialize();
  test::RecordingUiSink sink;
  // Each [Command] entry is id = "prompt\ntooltip": text before the escaped \n becomes the prompt,
  // text after it the tooltip. 57637 has no \n, so Paste gets a prompt and an empty tooltip; 12345
  // names no command.
  catalog.Apply("[Command]\r\n57601 = \"Open a job\\nOpen job\"\r\n57637 = \"Paste it\"\r\n"
                "12345 = \"Nothing\\nNobody\"\r\n",
                &sink);
  // The sink stays empty: an id that no command has is ignored without any report.
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(GetMessageString(cmd::kFileOpen), "Open a job");
  EXPECT_EQ(CommandTooltip(cmd::kFileOpen), "Open job");
  EXPECT_EQ(GetMessageString(cmd::kEditPaste), "Paste it");
  EXPECT_EQ(CommandTooltip(cmd::kEditPaste), "");
  EXPECT_EQ(GetMessageString(12345), "");
  // A command the override does not name keeps its default tooltip.
  EXPECT_EQ(CommandTooltip(cmd::kFileSave), "Save");
  std::string after = catalog.Serialize();
  EXPECT_NE(after, before);
  // Reset brings back the exact default serialization.
  catalog.Reset();
  EXPECT_EQ(catalog.Serialize(), before);
}

TEST(DocumentCommands, UndoRedoAndCreateImpositionReachTheDocument) {
  test::RecordingUiSink sink;
  CDocumentTESSEL document(sink);
  ASSERT_TRUE(document.OnNewDocument(CDocumentTESSEL::kManualJob));
  DocumentCommands link(document);
  CommandChain chain;
  chain.document = &link;
  // A new document has nothing to undo or redo.
  EXPECT_FALSE(RouteUpdate(chain, cmd::kEditUndo).Enabled());
  EXPECT_FALSE(RouteUpdate(chain, cmd::kEditRedo).Enabled());
  // Create Imposition is disabled yet handled: the document link knows the command, unlike an
  // unknown one, which is disabled and not handled.
  EXPECT_FALSE(RouteUpdate(chain, cmd::kCreateImposition).Enabled()) << "a manual job has no job";
  EXPECT_TRUE(RouteUpdate(chain, cmd::kCreateImposition).Handled());

  // Three operations give undo position 2 (0, 1, 2); one undo leaves 1.
  for (int rotation : {1, 2, 3})
    ASSERT_EQ(document.Execute(std::make_unique<COpDefaultRotation>(&document.GetLayoutSet(), rotation)), 1);
  EXPECT_TRUE(ExecuteCommand(chain, cmd::kEditUndo));
  EXPECT_EQ(document.GetUndoPosition(), 1);
  // A repeat count of 2 makes the next undo step twice, from 1 to -1; the count then applies no
  // further.
  link.SetRepeatCount(2);  // the drop-down's choice, once
  EXPECT_TRUE(ExecuteCommand(chain, cmd::kEditUndo));
  EXPECT_EQ(document.GetUndoPosition(), -1);
  // At -1 nothing is left to undo, so the command does not run and returns false.
  EXPECT_FALSE(ExecuteCommand(chain, cmd::kEditUndo));
  // Redo steps once, from -1 to 0, re-applying the first operation, whose rotation was 1.
  EXPECT_TRUE(ExecuteCommand(chain, cmd::kEditRedo));
  EXPECT_EQ(document.GetUndoPosition(), 0);
  EXPECT_EQ(document.GetLayoutSet().defaultRotation, 1);
  document.OnCloseDocument();
}

}  // namespace
}  // namespace tessel
