// Every work-file, screen, layout, element and default operation through
// the engine: its constructor changes nothing, Execute records it under its
// name, undo gives back exactly the state before (element boxes,
// transforms, sizes, crops, flags, groups and stacking order, layout
// sizes, guides, origin, gutter, defaults, screens, work files), and redo
// exactly the state after, twice over, each time with the step's refresh
// requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessel/model/DefaultOperations.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/TransformOperations.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/OperationFixtures.h"

namespace tessel {
namespace {

using test::OperationDocument;
using test::PageFixtures;
using test::Snapshot;

using Calls = std::vector<std::string>;

// What the flush after each step performs.
const Calls kGoto{"hint 3 0", "placer bar", "hint 2 0"};
// These lists are compared whole and in order with what the sink recorded, so a missing, extra or
// reordered request fails the case; inserting a layout asks for "hint 0 0" where going to one asks
// for "hint 3 0".
const Calls kInsert{"hint 0 0", "placer bar", "hint 2 0"};
// All three layout deletions expect this list, whichever layout was current before the step.
const Calls kDelete{"hint 0 0", "hint 3 0", "placer bar", "hint 2 0", "file list 0"};
// Shared by rotating, resizing and minimalizing layouts; rotating layout 1 while layout 0 is
// current expects kNone instead.
const Calls kTurn{"hint 3 0", "placer bar"};
// Only the origin change expects this list.
const Calls kGeometry{"hint 1 0"};
const Calls kRedraw{"hint 0 0"};
// Adding and removing work files refresh both lists with argument 1, while changing screen values
// alone asks for the screen list with 0.
const Calls kFiles{"file list 1", "screen list 1"};
const Calls kScreens{"screen list 1"};
const Calls kScreenValues{"screen list 0"};
// Expected from the gutter change, grouping, ungrouping, the default flags and rotating a layout
// that is not current.
const Calls kNone{};
const Calls kSelection{"hint 0 0", "placer bar"};
// Copy, delete and a rotation that sends an element to the pasteboard also refresh the file list.
const Calls kElements{"hint 0 0", "placer bar", "file list 0"};
// Locking, unlocking and the default size, correction and scaling steps.
const Calls kPlacerBar{"placer bar"};

// One row of the table: the step is built on a fresh document, and the same request list is
// expected after it, after each undo and after each redo.
struct Case {
  const char* name;       // the undo list's text
  const Calls& requests;  // flushed after the step, its undo and its redo
  // Runs before the "before" snapshot, so whatever it sets up is part of the state that undo must
  // restore.
  std::function<void(OperationDocument&)> prepare;
  // Builds the step from the prepared document; the test checks that building it leaves the model
  // as it was.
  std::function<std::unique_ptr<CPageLayoutOperation>(OperationDocument&)> make;
  // False for the steps whose target is already in the requested state, such as adding a vertical
  // guide at 50 where one already lies; they must still land on the undo list.
  bool changes = true;  // false: recorded although nothing changed
};

// Leaves the fixture as built: layout 0 current and element 1 alone selected.
void Nothing(OperationDocument&) {}

// Changes the current layout directly rather than through an operation, so nothing lands on the
// undo list and the modified counter stays 0.
void GoTo(OperationDocument& d, int n) { d.set.SetCurrentLayout(n, nullptr, 1); }

// Exactly these elements of the current layout and the pasteboard selected.
void Select(OperationDocument& d, std::vector<int> ids, int layout = 0) {
  // Switched first, since the selection covers the current layout and the pasteboard.
  GoTo(d, layout);
  CElementRefList all;
  TakeElementSnapshot(d.set, all);
  // Every flag is cleared before the requested ids are set, so elements selected by the fixture,
  // such as element 1, do not stay selected.
  for (const ElementRef& e : all) e->selected = 0;
  for (int id : ids) d.set.SetElementSelected(id, 1);
  // Recomputed after the flags change, as the fixture's constructor also does.
  d.set.UpdateSelection();
}

// The page element 4 on layout 1 alone selected.
void SelectPage(OperationDocument& d) { Select(d, {4}, 1); }

// Deduces the argument types from the literals at the call, so MakeOp<COpMove>(5.5, -2.25, 1)
// passes two doubles and an int after the layout set pointer.
template <class Op, class... Args>
std::function<std::unique_ptr<CPageLayoutOperation>(OperationDocument&)> MakeOp(Args... args) {
  // Captures the arguments by value, so every call builds a new step for the document it is given.
  return [=](OperationDocument& d) { return std::make_unique<Op>(&d.set, args...); };
}

// A copy of the file's first screen with new replacement values, ready to pass to a screen change;
// at(0) throws if the file has no screen.
CScreen ScreenOf(const OperationDocument& d, std::uint32_t id, double rf, double ra) {
  CScreen s = d.set.FindDocWorkFile(id)->screens.at(0);
  s.replacementFrequency = rf;
  s.replacementAngle = ra;
  return s;
}

TEST(OperationsRoundTrip, UndoAndRedoRestoreEveryValueExactly) {
  // Each guideline pair gives an old and a new position, with kNoGuide on the side that does not
  // exist: a move, an addition, a removal, and an addition at a position already taken.
  const double no = COpModifyGuidelines::kNoGuide;
  // The lambdas below capture these by reference and pass their addresses to the steps, so they
  // must live as long as the loop.
  const std::vector<double> move{50, 62.25}, add{no, 75.5}, drop{120.5, no}, again{no, 50};
  // Names repeat where the same step runs with different arguments or from a different current
  // layout.
  const Case cases[] = {
      {"Goto layout", kGoto, Nothing, [](auto& d) { return std::make_unique<COpGotoLayout>(&d.set, 1); }},
      {"Goto layout", kGoto, Nothing, [](auto& d) { return std::make_unique<COpGotoLayout>(&d.set, 2); }},
      {"Insert layout", kInsert, Nothing, [](auto& d) { return std::make_unique<COpInsertLayout>(&d.set, 1); }},
      {"Insert layout", kInsert, [](auto& d) { GoTo(d, 2); },
       [](auto& d) { return std::make_unique<COpInsertLayout>(&d.set, 3); }},
      {"Delete layout", kDelete, Nothing, [](auto& d) { return std::make_unique<COpDeleteLayout>(&d.set); }},
      {"Delete layout", kDelete, [](auto& d) { GoTo(d, 1); },
       [](auto& d) { return std::make_unique<COpDeleteLayout>(&d.set); }},
      {"Delete layout", kDelete, [](auto& d) { GoTo(d, 2); },
       [](auto& d) { return std::make_unique<COpDeleteLayout>(&d.set); }},
      {"Rotate layout", kTurn, Nothing, [](auto& d) { return std::make_unique<COpRotateLayout>(&d.set, 0); }},
      {"Rotate layout", kNone, Nothing, [](auto& d) { return std::make_unique<COpRotateLayout>(&d.set, 1); }},
      {"Rotate all layouts", kTurn, Nothing, [](auto& d) { return std::make_unique<COpRotateLayout>(&d.set, -1); }},
      {"Resize layout", kTurn, Nothing, [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, 0, 250, 125); }},
      {"Resize all layouts", kTurn, Nothing,
       [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, -1, 400, 300); }},
      {"Minimalize layout", kTurn, Nothing, [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, 0, 0, 0); }},
      {"Minimalize layout", kTurn, Nothing, [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, 1, 0, 9); }},
      {"Minimalize layout", kTurn, Nothing, [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, 2, 0, 0); },
       false},
      {"Minimalize all layouts", kTurn, Nothing,
       [](auto& d) { return std::make_unique<COpResizeLayout>(&d.set, -1, 0, 0); }},
      {"Change origo", kGeometry, Nothing,
       [](auto& d) { return std::make_unique<COpChangeOrigin>(&d.set, 12.5, -7.25); }},
      {"Change gutter", kNone, Nothing, [](auto& d) { return std::make_unique<COpChangeGutter>(&d.set, 7.5, 5, 1); }},
      {"Move guideline", kRedraw, Nothing,
       [&](auto& d) { return std::make_unique<COpModifyGuidelines>(&d.set, &move, nullptr); }},
      {"New guideline", kRedraw, Nothing,
       [&](auto& d) { return std::make_unique<COpModifyGuidelines>(&d.set, nullptr, &add); }},
      {"Delete guideline", kRedraw, Nothing,
       [&](auto& d) { return std::make_unique<COpModifyGuidelines>(&d.set, &drop, nullptr); }},
      {"New guideline", kRedraw, Nothing,
       [&](auto& d) { return std::make_unique<COpModifyGuidelines>(&d.set, &again, nullptr); }, false},
      {"Modify guidelines", kRedraw, Nothing,
       [&](auto& d) { return std::make_unique<COpModifyGuidelines>(&d.set, &move, &add); }},
      {"Add workfile(s)", kFiles, [](auto& d) { d.set.RemoveWorkFile(PageFixtures::tinyGrayId); },
       [](auto& d) {
         // The prepare step removed this file, so adding it back is a real change for undo to take
         // away.
         return std::make_unique<COpAddWorkFiles>(&d.set, std::vector<std::string>{d.files.tinyGray}, 0);
       }},
      {"Remove workfile(s)", kFiles, Nothing,
       [](auto& d) {
         // The id list names the plain file twice; the step must still round-trip exactly.
         return std::make_unique<COpRemoveWorkFiles>(
             &d.set, std::vector<std::uint32_t>{PageFixtures::plainId, PageFixtures::type5Id, PageFixtures::plainId});
       }},
      {"Remove workfile(s)", kFiles, [](auto& d) { GoTo(d, 1); },
       [](auto& d) {
         // With layout 1 current, the removed file is the one behind page element 4 on that
         // layout.
         return std::make_unique<COpRemoveWorkFiles>(&d.set, std::vector<std::uint32_t>{PageFixtures::plainId});
       }},
      {"Change screen mode", kScreens, Nothing,
       [](auto& d) { return std::make_unique<COpChangeScreenMode>(&d.set, 1); }},
      {"Change screen mode", kScreens,
       [](auto& d) {
         // Switches to screen mode 1 with one global replacement frequency changed to 85, so
         // returning to mode 0 discards a value that undo has to bring back.
         ScreenList global;
         d.set.CollectScreens(global, true);
         global.at(0).replacementFrequency = 85;
         d.set.SetScreenMode(1, global, {});
       },
       [](auto& d) { return std::make_unique<COpChangeScreenMode>(&d.set, 0); }},
      {"Modify screen", kScreenValues, Nothing,
       [](auto& d) {
         return std::make_unique<COpModifyScreen>(&d.set, std::vector<std::uint32_t>{PageFixtures::plainId},
                                                  ScreenList{ScreenOf(d, PageFixtures::plainId, 133, 45)});
       }},
      // Selection, placement and stacking.
      {"Change selection", kSelection, Nothing, MakeOp<COpChangeSelection>(std::vector<int>{2, 1})},
      {"Change selection", kSelection, Nothing, MakeOp<COpChangeSelection>(std::vector<int>{0, 0})},
      {"Move", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpMove>(5.5, -2.25, 1)},
      {"Copy", kElements,
       [](auto& d) {
         // Element 6 lies on the pasteboard, so the copy takes elements from both lists.
         Select(d, {1, 2, 6});
         // Keeps drawing ids until NextUniqueId returns 100 or more, so the copies take ids that
         // no fixture element uses; the call itself is the loop's work.
         while (NextUniqueId() < 100) {  // past the fixture's own ids
         }
       },
       MakeOp<COpCopy>(4.0, 8.0)},
      {"Delete", kElements, [](auto& d) { Select(d, {1, 5, 2}); }, MakeOp<COpDelete>()},
      {"Group", kNone, [](auto& d) { Select(d, {1, 5}); }, MakeOp<COpGroup>()},
      {"Ungroup", kNone, [](auto& d) { Select(d, {2, 6}); }, MakeOp<COpUngroup>()},
      {"Forward", kRedraw, Nothing, MakeOp<COpBringForward>(0)},
      {"Bring to front", kRedraw, Nothing, MakeOp<COpBringForward>(1)},
      {"Backward", kRedraw, [](auto& d) { Select(d, {2}); }, MakeOp<COpSendBackward>(0)},
      {"Send to back", kRedraw, [](auto& d) { Select(d, {2}); }, MakeOp<COpSendBackward>(1)},
      // Transforms, locks and alignments.
      // The turned pair reaches below the layout: element 2 goes to the
      // pasteboard and back.
      {"Rotate", kElements, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpRotate>()},
      {"XMirror", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpXMirror>()},
      {"YMirror", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpYMirror>()},
      {"Invert", kRedraw, [](auto& d) { Select(d, {1, 4}, 1); }, MakeOp<COpInvert>()},
      {"Change transparency", kRedraw, [](auto& d) { Select(d, {1, 4}, 1); }, MakeOp<COpChangeTransparency>()},
      {"Lock", kPlacerBar, [](auto& d) { Select(d, {1, 2}); d.set.FindElement(2)->locked = 1; }, MakeOp<COpLock>(1)},
      {"Unlock", kPlacerBar, [](auto& d) { Select(d, {1, 2}); d.set.FindElement(2)->locked = 1; }, MakeOp<COpLock>(0)},
      {"Align left", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignLeft>(0)},
      {"Align left", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignLeft>(1)},
      {"Align right", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignRight>(0)},
      {"Align right", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignRight>(1)},
      {"Align top", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignTop>(0)},
      {"Align top", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignTop>(1)},
      {"Align bottom", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignBottom>(0)},
      {"Align bottom", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpAlignBottom>(1)},
      {"Center vertically", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpCenterVertically>(0)},
      {"Center vertically", kSelection, Nothing, MakeOp<COpCenterVertically>(1)},
      {"Center horizontally", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpCenterHorizontally>(0)},
      {"Center horizontally", kSelection, [](auto& d) { Select(d, {1, 2}); }, MakeOp<COpCenterHorizontally>(1)},
      // Sizes of the page element.
      {"Change sizetype", kSelection, SelectPage, MakeOp<COpChangeSizeType>(1)},
      {"Size correction", kSelection, SelectPage, MakeOp<COpSizeCorrection>(2.5)},
      {"X scaling", kSelection, SelectPage, MakeOp<COpXScaling>(0.5, 1)},
      {"Y scaling", kSelection, SelectPage, MakeOp<COpYScaling>(0.75, 0)},
      {"Crop", kSelection, SelectPage, MakeOp<COpCrop>(120.0, 30.0, 200.0, 140.0, 1)},
      // Defaults for pages placed later.
      {"Default rotation", kNone, Nothing, MakeOp<COpDefaultRotation>(3)},
      {"Default x-mirroring", kNone, Nothing, MakeOp<COpDefaultXMirroring>(1)},
      {"Default y-mirroring", kNone, Nothing, MakeOp<COpDefaultYMirroring>(1)},
      {"Default inverting", kNone, Nothing, MakeOp<COpDefaultInverting>(1)},
      {"Default transparency", kNone, Nothing, MakeOp<COpDefaultTransparency>(1)},
      {"Default sizetype", kPlacerBar, Nothing, MakeOp<COpDefaultSizeType>(3)},
      {"Default sizecorrection", kPlacerBar, Nothing, MakeOp<COpDefaultSizeCorrection>(1.5, 0.0, 1)},
      {"Default x-scaling", kPlacerBar, Nothing, MakeOp<COpDefaultXScaling>(0.25, 1.0, 1)},
      {"Default y-scaling", kPlacerBar, Nothing, MakeOp<COpDefaultYScaling>(2.0, 1.0, 0)},
  };
  // Each case gets its own document, so no case sees another's edits.
  for (const Case& c : cases) {
    OperationDocument d;
    c.prepare(d);
    const test::ModelSnapshot before = Snapshot(d.set);
    std::unique_ptr<CPageLayoutOperation> op = c.make(d);
    // An ASSERT failure ends the whole test, so the cases after a failing one are not run.
    ASSERT_EQ(Snapshot(d.set), before) << c.name << ": the constructor changed the model";
    // Read before Execute, which takes ownership of the step.
    const int modifies = op->modifies;
    ASSERT_EQ(d.doc.Execute(std::move(op)), 1) << c.name;
    // A single entry shows that the step was recorded on its own and not merged into an earlier
    // one.
    ASSERT_EQ(d.doc.GetOperationCount(), 1) << c.name;
    EXPECT_EQ(d.doc.GetOperation(0)->GetName(), c.name);
    EXPECT_EQ(d.doc.GetModifiedCounter(), modifies) << c.name;
    const test::ModelSnapshot after = Snapshot(d.set);
    // For cases built with changes false this expects the snapshots to be equal.
    EXPECT_EQ(after != before, c.changes) << c.name;
    // std::exchange hands over the recorded requests and empties the sink, so each comparison sees
    // only the requests of the step just taken.
    EXPECT_EQ(std::exchange(d.sink.calls, {}), c.requests) << c.name;
    // Two rounds show that undo and redo can each be repeated without drifting from the recorded
    // states.
    for (int round = 0; round < 2; ++round) {
      d.doc.OnEditUndo(0);
      EXPECT_EQ(Snapshot(d.set), before) << c.name << " undo " << round;
      // Undo brings the modified counter back to 0; the counter is not checked after redo.
      EXPECT_EQ(d.doc.GetModifiedCounter(), 0) << c.name;
      EXPECT_EQ(std::exchange(d.sink.calls, {}), c.requests) << c.name << " undo";
      d.doc.OnEditRedo(0);
      EXPECT_EQ(Snapshot(d.set), after) << c.name << " redo " << round;
      EXPECT_EQ(std::exchange(d.sink.calls, {}), c.requests) << c.name << " redo";
    }
  }
}

// Elements that an edit sends to the pasteboard, or brings from it onto
// the layout, join the end of the other list; undo must give both lists
// their former order back, since the order is the stacking order and is
// saved with the document. Each case checks that something did cross.
TEST(OperationsRoundTrip, UndoGivesBackTheOrderOfElementsThatCrossedToOrFromThePasteboard) {
  struct Crossing {
    const char* name;
    std::function<void(OperationDocument&)> prepare;
    std::function<std::unique_ptr<CPageLayoutOperation>(OperationDocument&)> make;
    // A second step merged into the first, or null.
    std::function<std::unique_ptr<CPageLayoutOperation>(OperationDocument&)> merged = nullptr;
  };
  // Page 4 in the middle of layout 1's list, alone selected.
  auto pageInTheMiddle = [](OperationDocument& d) {
    // Element 7 joins layout 1's list after page 4, which therefore sits between elements 3 and 7.
    GoTo(d, 1);
    d.Put(d.set.GetLayout(1), 7, 0, 100, 20, 20);
    Select(d, {4}, 1);
  };
  // Worked example for the first two moves: element 1 spans x 10 to 40, and a shift of -100 puts
  // it at -90 to -60, wholly left of the 200-wide layout 0; element 5 spans -30 to -10 on the
  // pasteboard, and a shift of 40 puts it at 10 to 30, inside the layout.
  const Crossing cases[] = {
      {"Move", [](auto& d) { Select(d, {1}); }, MakeOp<COpMove>(-100.0, 0.0, 0)},
      {"Move", [](auto& d) { Select(d, {5}); }, MakeOp<COpMove>(40.0, 0.0, 0)},
      // Merged steps of which the first or only the second crossed.
      {"Move", [](auto& d) { Select(d, {1}); }, MakeOp<COpMove>(-50.0, 0.0, 1), MakeOp<COpMove>(-50.0, 5.0, 1)},
      {"Move", [](auto& d) { Select(d, {1}); }, MakeOp<COpMove>(5.0, 0.0, 1), MakeOp<COpMove>(-100.0, 5.0, 1)},
      {"XMirror", [](auto& d) { Select(d, {5, 2}); }, MakeOp<COpXMirror>()},
      {"Rotate", [](auto& d) { Select(d, {1, 6}); }, MakeOp<COpRotate>()},
      {"Align left", [](auto& d) { Select(d, {5}); }, MakeOp<COpAlignLeft>(1)},
      {"Align top", [](auto& d) { Select(d, {1, 6}); }, MakeOp<COpAlignTop>(0)},
      {"Crop", pageInTheMiddle, MakeOp<COpCrop>(100.0, 200.0, 150.0, 250.0, 0)},
      {"Crop", pageInTheMiddle, MakeOp<COpCrop>(100.0, 200.0, 150.0, 250.0, 1),
       MakeOp<COpCrop>(110.0, 210.0, 150.0, 250.0, 1)},
      {"Crop", pageInTheMiddle, MakeOp<COpCrop>(100.0, 20.0, 150.0, 60.0, 1),
       MakeOp<COpCrop>(100.0, 200.0, 150.0, 250.0, 1)},
  };
  // Sorted so that only a change in which elements are on the pasteboard counts as a crossing, not
  // a change in their order.
  auto boardIds = [](const OperationDocument& d) {
    std::vector<int> ids;
    for (const ElementRef& e : d.set.Pasteboard()) ids.push_back(e->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  for (const Crossing& c : cases) {
    SCOPED_TRACE(c.name);
    OperationDocument d;
    c.prepare(d);
    const test::ModelSnapshot before = Snapshot(d.set);
    const std::vector<int> board = boardIds(d);
    // Execute takes the step straight from make, so no constructor check is done here.
    ASSERT_EQ(d.doc.Execute(c.make(d)), 1);
    if (c.merged) {
      ASSERT_EQ(d.doc.Execute(c.merged(d)), 1);
    }
    ASSERT_EQ(d.doc.GetOperationCount(), 1);
    // Guards the test's premise: had nothing moved between the lists, undo would have no order to
    // give back.
    ASSERT_NE(boardIds(d), board) << "nothing crossed";
    const test::ModelSnapshot after = Snapshot(d.set);
    for (int round = 0; round < 2; ++round) {
      // UndoStep and RedoStep return 1 when a step was taken; the whole merged step is undone at
      // once.
      ASSERT_EQ(d.doc.UndoStep(), 1);
      EXPECT_EQ(Snapshot(d.set), before) << "undo " << round;
      ASSERT_EQ(d.doc.RedoStep(), 1);
      EXPECT_EQ(Snapshot(d.set), after) << "redo " << round;
    }
  }
}

}  // namespace
}  // namespace tessel
