// Layout operations: going to, inserting, deleting, turning, resizing and
// minimalizing layouts; origin, gutter and guidelines.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tessel/model/LayoutOperations.h"
#include "tessel/model/tests/OperationFixtures.h"

namespace tessel {
namespace {

using test::OperationDocument;
using test::Snapshot;

// Reads the placed box of the k-th element a layout owns, starting from an empty rectangle.
DRect Placed(const CPageLayoutSet& set, int layout, std::size_t k) {
  DRect b = DRect::Empty();
  set.GetLayout(layout)->OwnElements()[k]->GetBox(kPlacedBox, b);
  return b;
}

TEST(LayoutOperations, GoingToALayoutAndBackIsNoModification) {
  OperationDocument d;
  d.doc.SetTitle("a.tsl");
  // Execute returns 1 when the operation is recorded. Going to layout 2 sends the sink exactly
  // these three calls in this order.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpGotoLayout>(&d.set, 2)), 1);
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"hint 3 0", "placer bar", "hint 2 0"}));
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpGotoLayout>(&d.set, 0)), 1);
  EXPECT_EQ(d.set.GetCurrentLayoutIndex(), 0);
  EXPECT_EQ(d.doc.GetOperationCount(), 2);
  // Going between layouts records operations but does not mark the document modified or change its
  // title.
  EXPECT_FALSE(d.doc.IsModified());
  EXPECT_EQ(d.doc.GetTitle(), "a.tsl");
  // Undo comes back with the selection as it was.
  d.doc.OnEditUndo(2);
  EXPECT_EQ(d.set.FindElement(1)->selected, 1);
  EXPECT_EQ(d.set.Selection().count, 1);
  // No layout 7: nothing is recorded.
  EXPECT_EQ(d.doc.Execute(std::make_unique<COpGotoLayout>(&d.set, 7)), 0);
  EXPECT_EQ(d.doc.GetOperationCount(), 2);
}

TEST(LayoutOperations, DeletingTheLastLayoutMakesThePreviousCurrentAndUndoBringsItBack) {
  OperationDocument d;
  d.set.SetCurrentLayout(1, nullptr, 1);
  d.doc.Execute(std::make_unique<COpGotoLayout>(&d.set, 2));
  // Layout 2 gets elements of its own first.
  d.Put(d.set.GetLayout(2), 7, 5, 5, 10, 10);
  d.Put(d.set.GetLayout(2), 8, 50, 20, 10, 10);
  // The name is saved with the layout, so undo must bring it back too.
  d.set.GetLayout(2)->name = "Cover (spare)";
  const auto before = Snapshot(d.set);
  // COpDeleteLayout deletes the current layout, here layout 2.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpDeleteLayout>(&d.set)), 1);
  EXPECT_EQ(d.set.GetLayoutCount(), 2);
  // With the last layout gone, the one before it becomes current; it is the 300-wide layout 1.
  EXPECT_EQ(d.set.GetCurrentLayoutIndex(), 1);
  EXPECT_EQ(d.set.GetCurrentLayout()->GetWidth(), 300);
  d.doc.OnEditUndo(0);
  EXPECT_EQ(Snapshot(d.set), before);
  EXPECT_EQ(d.set.GetCurrentLayoutIndex(), 2);
  EXPECT_EQ(d.set.GetLayout(2)->name, "Cover (spare)");
  EXPECT_EQ(d.set.GetLayout(2)->OwnElements()[0]->id, 7);
  EXPECT_EQ(d.set.GetLayout(2)->OwnElements()[1]->id, 8);
  // Undo reattaches each element to the restored layout, not only to the list.
  EXPECT_EQ(d.set.GetLayout(2)->OwnElements()[1]->GetLayout(), d.set.GetLayout(2));
}

TEST(LayoutOperations, TheOnlyLayoutIsNotDeleted) {
  test::RecordingUiSink sink;
  CDocumentTESSEL doc(sink);
  ASSERT_TRUE(doc.OnNewDocument(CDocumentTESSEL::kManualJob));
  // A new manual job has one layout, and deleting it is refused without recording a step.
  EXPECT_EQ(doc.Execute(std::make_unique<COpDeleteLayout>(&doc.GetLayoutSet())), 0);
  EXPECT_EQ(doc.GetLayoutSet().GetLayoutCount(), 1);
  EXPECT_EQ(doc.GetOperationCount(), 0);
}

TEST(LayoutOperations, MinimalizingShrinksToTheElementsAndMovesGuidesOnlyOnTheCurrentLayout) {
  for (bool current : {true, false}) {
    OperationDocument d;
    // Elements spanning (10, 20) to (110, 170) on a 200 x 200 layout.
    d.doc.Execute(std::make_unique<COpResizeLayout>(&d.set, 2, 200, 200));
    d.Put(d.set.GetLayout(2), 7, 10, 20, 30, 40);
    d.Put(d.set.GetLayout(2), 8, 80, 150, 30, 20);
    if (current) d.set.SetCurrentLayout(2, nullptr, 1);
    const auto before = Snapshot(d.set);
    // A size of 0 x 0 means minimalize. The elements span (10, 20) to (110, 170), so the layout
    // becomes 100 x 150 and everything shifts by (-10, -20).
    ASSERT_EQ(d.doc.Execute(std::make_unique<COpResizeLayout>(&d.set, 2, 0, 0)), 1);
    // Operation 0 is the earlier resize to 200 x 200.
    EXPECT_EQ(d.doc.GetOperation(1)->GetName(), "Minimalize layout");
    EXPECT_EQ(d.set.GetLayout(2)->GetWidth(), 100);
    EXPECT_EQ(d.set.GetLayout(2)->GetHeight(), 150);
    EXPECT_EQ(Placed(d.set, 2, 0), (DRect{0, 0, 30, 40}));
    EXPECT_EQ(Placed(d.set, 2, 1), (DRect{70, 130, 100, 150}));
    // Only on the current layout do the guides shift by the same (-10, -20): 50 becomes 40, 120.5
    // becomes 110.5 and 25 becomes 5.
    const std::vector<double> v = current ? std::vector<double>{40, 110.5} : std::vector<double>{50, 120.5};
    const std::vector<double> h = current ? std::vector<double>{5} : std::vector<double>{25};
    EXPECT_EQ(d.set.VerticalGuides(), v) << current;
    EXPECT_EQ(d.set.HorizontalGuides(), h) << current;
    d.doc.OnEditUndo(0);
    EXPECT_EQ(Snapshot(d.set), before) << current;
  }
}

// The pasteboard lies around the current layout: changing another layout
// must not move it, not even by a rounding error.
TEST(LayoutOperations, ChangingALayoutNotShownLeavesThePasteboardAlone) {
  OperationDocument d;
  // Anchors whose edge fractions are not short binary fractions.
  d.Put(nullptr, 7, -69.9, 77, 7.1, 3);
  d.Put(nullptr, 8, -73, 7.4, 7.7, 4.5);
  const auto pasteboard = [&] {
    std::vector<std::string> rows;
    // Elements are compared as their printed rows, so any change of position shows, however small.
    for (const ElementRef& e : d.set.Pasteboard()) rows.push_back(test::ElementRow(*e));
    return rows;
  };
  const auto before = pasteboard();
  // None of these three steps touches the current layout: two change layout 1 and one turns layout
  // 2.
  d.doc.Execute(std::make_unique<COpResizeLayout>(&d.set, 1, 333.3, 77.7));
  d.doc.Execute(std::make_unique<COpRotateLayout>(&d.set, 2));
  d.doc.Execute(std::make_unique<COpResizeLayout>(&d.set, 1, 0, 0));
  EXPECT_EQ(pasteboard(), before);
  d.doc.OnEditUndo(3);
  EXPECT_EQ(pasteboard(), before);
}

TEST(LayoutOperations, ResizingToNoUsableSizeOrAMissingLayoutIsRejected) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int n;
    double width, height;
  };
  // Rejected: widths or heights that are negative, zero, NaN or infinite; layout 3 when only 0 to
  // 2 exist, even for minimalize; and -1 with an unusable size.
  const Case cases[] = {{0, -10, 50}, {0, 10, 0}, {0, 10, -1}, {0, nan, 5}, {0, 5, inf}, {-1, inf, inf}, {3, 10, 10},
                        {3, 0, 0}};
  for (const Case& c : cases) {
    OperationDocument d;
    const auto before = Snapshot(d.set);
    EXPECT_EQ(d.doc.Execute(std::make_unique<COpResizeLayout>(&d.set, c.n, c.width, c.height)), 0)
        << c.n << " " << c.width << " " << c.height;
    EXPECT_EQ(Snapshot(d.set), before);
    EXPECT_EQ(d.doc.GetOperationCount(), 0);
  }
}

TEST(LayoutOperations, RotatingAllLayoutsTurnsTheOnesNotShownToo) {
  OperationDocument d;
  const auto before = Snapshot(d.set);
  // Layout -1 turns every layout.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpRotateLayout>(&d.set, -1)), 1);
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"hint 3 0", "placer bar"}));
  // Every layout's width and height swap; layout 1 goes from 300 x 150 to 150 x 300.
  const double sizes[3][2] = {{100, 200}, {150, 300}, {50, 100}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.set.GetLayout(i)->GetWidth(), sizes[i][0]) << i;
    EXPECT_EQ(d.set.GetLayout(i)->GetHeight(), sizes[i][1]) << i;
  }
  // Element 3 in the top-left corner of layout 1 (300 x 150), 50 x 25:
  // a clockwise quarter turn puts it at the top-right corner of 150 x 300.
  EXPECT_EQ(Placed(d.set, 1, 0), (DRect{125, 0, 150, 50}));
  EXPECT_EQ(d.set.GetLayout(1)->OwnElements()[0]->GetTransform().orientation, 1);
  d.doc.OnEditUndo(0);
  EXPECT_EQ(Snapshot(d.set), before);
  // Turning a layout not shown leaves the views alone.
  d.sink.calls.clear();
  d.doc.Execute(std::make_unique<COpRotateLayout>(&d.set, 2));
  // Turning a layout that is not current sends the sink nothing.
  EXPECT_TRUE(d.sink.calls.empty());
}

TEST(LayoutOperations, InsertingALayoutCopiesTheCurrentSizeAfterIt) {
  OperationDocument d;
  d.set.SetCurrentLayout(1, nullptr, 1);
  const auto before = Snapshot(d.set);
  // An index at or before the current layout is taken as the next one.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpInsertLayout>(&d.set, 0)), 1);
  EXPECT_EQ(d.set.GetLayoutCount(), 4);
  EXPECT_EQ(d.set.GetCurrentLayoutIndex(), 2);
  EXPECT_EQ(d.set.GetCurrentLayout()->GetWidth(), 300);
  EXPECT_EQ(d.set.GetCurrentLayout()->GetHeight(), 150);
  // The new layout takes the current layout's 300 x 150 size but none of its elements.
  EXPECT_TRUE(d.set.GetCurrentLayout()->OwnElements().IsEmpty());
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"hint 0 0", "placer bar", "hint 2 0"}));
  d.doc.OnEditUndo(0);
  EXPECT_EQ(Snapshot(d.set), before);
}

TEST(LayoutOperations, GuidelineStepsAreNamedByTheirPairs) {
  // Each list is made of (old, new) pairs. kNoGuide as the old value adds a guide, kNoGuide as the
  // new value deletes one, and two real values move a guide. The name comes from a single pair;
  // several pairs or both lists give "Modify guidelines".
  const double no = COpModifyGuidelines::kNoGuide;
  struct Case {
    std::vector<double> vertical, horizontal;
    const char* name;
    std::vector<double> v, h;  // afterwards, from v {50, 120.5}, h {25}
  };
  const Case cases[] = {
      {{50, 60}, {}, "Move guideline", {60, 120.5}, {25}},
      {{}, {no, 10}, "New guideline", {50, 120.5}, {10, 25}},
      {{no, 80}, {}, "New guideline", {50, 80, 120.5}, {25}},
      {{no, 50}, {}, "New guideline", {50, 120.5}, {25}},  // already there: unchanged, still recorded
      {{120.5, no}, {}, "Delete guideline", {50}, {25}},
      {{99, no}, {}, "Delete guideline", {50, 120.5}, {25}},  // no such guideline
      {{50, 60}, {25, 30}, "Modify guidelines", {60, 120.5}, {30}},
      {{no, 200, 50, no}, {}, "Modify guidelines", {120.5, 200}, {25}},
      {{no, 130}, {no, 130}, "Modify guidelines", {50, 120.5, 130}, {25, 130}},
  };
  for (const Case& c : cases) {
    OperationDocument d;
    // An empty list is passed as nullptr, meaning that axis is left alone.
    ASSERT_EQ(d.doc.Execute(std::make_unique<COpModifyGuidelines>(&d.set, c.vertical.empty() ? nullptr : &c.vertical,
                                                                  c.horizontal.empty() ? nullptr : &c.horizontal)),
              1)
        << c.name;
    EXPECT_EQ(d.doc.GetOperation(0)->GetName(), c.name);
    EXPECT_EQ(d.set.VerticalGuides(), c.v) << c.name;
    EXPECT_EQ(d.set.HorizontalGuides(), c.h) << c.name;
    d.doc.OnEditUndo(0);
    // Undo returns both axes to the fixture's starting guides whatever the step did, including the
    // steps that changed nothing.
    EXPECT_EQ(d.set.VerticalGuides(), (std::vector<double>{50, 120.5})) << c.name;
    EXPECT_EQ(d.set.HorizontalGuides(), (std::vector<double>{25})) << c.name;
  }
}

TEST(LayoutOperations, GutterStepsMergeIntoOneThatUndoesToTheFirstValue) {
  OperationDocument d;
  double gutter = d.set.gutter;
  for (double next : {5.5, 6.0, 6.5}) {
    // Each step passes the previous value as its old value. With the last argument 1, consecutive
    // steps merge into one operation.
    d.doc.Execute(std::make_unique<COpChangeGutter>(&d.set, next, gutter, 1));
    gutter = next;
  }
  EXPECT_EQ(d.doc.GetOperationCount(), 1);
  // The merged steps count as a single modification.
  EXPECT_EQ(d.doc.GetModifiedCounter(), 1);
  EXPECT_EQ(d.set.gutter, 6.5);
  EXPECT_EQ(d.doc.placerBarRefreshMask & 1, 1);
  d.doc.placerBarRefreshMask = 0;
  d.doc.OnEditUndo(0);
  // Undoing the merged step returns to the value before the first step, 5, and sets bit 1 of the
  // refresh mask again.
  EXPECT_EQ(d.set.gutter, 5);
  EXPECT_EQ(d.doc.placerBarRefreshMask, 1);
  // A typed value is its own step.
  d.doc.OnEditRedo(0);
  // With the last argument 0 the step does not merge, so it is recorded separately.
  d.doc.Execute(std::make_unique<COpChangeGutter>(&d.set, 9, 6.5, 0));
  EXPECT_EQ(d.doc.GetOperationCount(), 2);
}

TEST(LayoutOperations, ChangingTheOriginSwapsItBack) {
  OperationDocument d;
  d.doc.Execute(std::make_unique<COpChangeOrigin>(&d.set, 12.5, -3));
  // Changing the origin sends the sink this single call.
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"hint 1 0"}));
  EXPECT_EQ(d.set.originX, 12.5);
  EXPECT_EQ(d.set.originY, -3);
  d.doc.Execute(std::make_unique<COpChangeOrigin>(&d.set, 1, 2));
  d.doc.OnEditUndo(1);
  EXPECT_EQ(d.set.originX, 12.5);
  d.doc.OnEditUndo(1);
  // The second undo reaches the starting origin (0, 0).
  EXPECT_EQ(d.set.originX, 0);
  EXPECT_EQ(d.set.originY, 0);
  // Redo reapplies both changes, ending at the second origin (1, 2).
  d.doc.OnEditRedo(2);
  EXPECT_EQ(d.set.originX, 1);
  EXPECT_EQ(d.set.originY, 2);
}

}  // namespace
}  // namespace tessel
