// Size types, size correction, scaling and crops of placed pages, and the
// defaults for pages placed later, through the undo engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tessel/model/DefaultOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/tests/ElementBoard.h"
#include "tessel/model/tests/OperationFixtures.h"
#include "tessel/model/tests/PageElementFixtures.h"

namespace tessel {
namespace {

using test::PageFixtures;

// A 1000 x 700 layout with the fixtures' work files and plain pages placed
// on it by the test.
struct PageBoard : test::ElementBoard {
  // Added to the set in the constructor, so pages can refer to PageFixtures::plainId.
  PageFixtures files;
  PageBoard() : ElementBoard(1000, 700) { files.AddAll(set); }

  // Pages start with x scale 0.75 and y scale 1.25 so the scaling tests can tell which axis
  // changed. They are selected by default so operations on the selection reach them. The returned
  // id is the key for At.
  int Page(double x, double y, int sizeType = 0, int selected = 1, int orientation = 0) {
    PageElementValues v;
    v.x = x;
    v.y = y;
    v.sizeType = sizeType;
    v.transform.orientation = orientation;
    v.transform.xScale = 0.75;
    v.transform.yScale = 1.25;
    const int id = static_cast<int>(NextUniqueId());
    auto* e = new CPageElement(&set, PageFixtures::plainId, 0, id, v);
    e->selected = selected;
    set.AddElementToCurrent(ElementRef(e));
    return id;
  }
  // The reference dynamic_cast throws std::bad_cast if the id names an element that is not a page.
  CPageElement& PageAt(int id) { return dynamic_cast<CPageElement&>(At(id)); }
  // A text snapshot of the element, used to compare its state before a change and after undo.
  std::string Row(int id) { return test::ElementRow(At(id)); }
  // The element's record in the document file.
  std::string Record(int id) {
    std::string out;
    At(id).Write(out, 0);
    return out;
  }
};

// Starts empty, so a GetBox that sets nothing yields an empty box.
DRect Box(const CLayoutElement& e, int kind) {
  DRect b = DRect::Empty();
  e.GetBox(kind, b);
  return b;
}

// One page of size type 0 and one of type 1 both change to the trim box in a single undo entry,
// and one undo restores both snapshots exactly.
TEST(SizeOperations, TrimForTwoPagesThenUndo) {
  PageBoard b;
  const int full = b.Page(10, 10, 0), bounded = b.Page(300, 10, 1);
  const std::string rowFull = b.Row(full), rowBounded = b.Row(bounded);
  const DRect pageFull = Box(b.At(full), kPageBox), pageBounded = Box(b.At(bounded), kPageBox);
  // Execute returns the number of undo entries recorded: 1 here, 0 when an operation is refused or
  // changes nothing.
  ASSERT_EQ(b.doc.Execute(std::make_unique<COpChangeSizeType>(&b.set, kSizeTrimBox)), 1);
  EXPECT_EQ(b.UndoName(0), "Change sizetype");
  EXPECT_EQ(b.At(full).GetSizeType(), kSizeTrimBox);
  EXPECT_EQ(b.At(bounded).GetSizeType(), kSizeTrimBox);
  EXPECT_EQ(b.set.Selection().sizeType, kSizeTrimBox);
  // The content stays where it was; only the shown part changes.
  for (auto [id, page] : {std::pair{full, pageFull}, std::pair{bounded, pageBounded}}) {
    const DRect now = Box(b.At(id), kPageBox);
    EXPECT_NEAR(now.x0, page.x0, 1e-9);
    EXPECT_NEAR(now.y0, page.y0, 1e-9);
  }
  // With the trim size type, the shown part of the source is the work page's trim box.
  EXPECT_EQ(b.At(full).GetShownSourceBox(), b.PageAt(full).GetWorkPage()->trimBox);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.Row(full), rowFull);
  EXPECT_EQ(b.Row(bounded), rowBounded);
}

// Pages of type -1 are left alone and count as neither differing nor matching. So with only -1
// pages, even choosing 2 records nothing; with types 3 and 1, choosing 3 records one entry.
TEST(SizeOperations, ATypeNothingChangesToRecordsNothing) {
  struct Case {
    const char* name;
    std::vector<int> types;  // of selected pages; -1 is passed over
    int chosen;
    int recorded;
  };
  const Case cases[] = {
      {"every page has it", {3, 3}, 3, 0},
      {"a page of type -1 is passed over", {-1, 3}, 3, 0},
      {"only pages of type -1", {-1}, 2, 0},
      {"one differs", {3, 1}, 3, 1},
  };
  for (const Case& c : cases) {
    PageBoard b;
    std::vector<int> ids;
    // Pages go 300 apart, at x 10, 310 and 610, inside the 1000-wide layout.
    for (int t : c.types) ids.push_back(b.Page(10 + 300 * ids.size(), 10, t));
    // A selected element without a size type must neither block the operation nor count as a page
    // that differs.
    b.Put(10, 500, 50, 50, 0, 1);  // a mark-like element without size type
    b.set.UpdateSelection();
    b.sink.calls.clear();
    EXPECT_EQ(b.doc.Execute(std::make_unique<COpChangeSizeType>(&b.set, c.chosen)), c.recorded) << c.name;
    EXPECT_EQ(b.doc.GetOperationCount(), c.recorded) << c.name;
    for (std::size_t k = 0; k < ids.size(); ++k)
      EXPECT_EQ(b.At(ids[k]).GetSizeType(), c.types[k] < 0 ? c.types[k] : c.chosen) << c.name;
  }
}

// Three correction steps in a row merge into one undo entry, and the modified counter rises once.
// One undo therefore goes from 1.0 straight back to 0.0.
TEST(SizeOperations, SpinStepsOfTheCorrectionAreOneEntry) {
  PageBoard b;
  const int page = b.Page(10, 10);
  const std::string before = b.Row(page);
  for (double v : {0.0, 0.5, 1.0}) ASSERT_EQ(b.doc.Execute(std::make_unique<COpSizeCorrection>(&b.set, v)), 1);
  ASSERT_EQ(b.doc.GetOperationCount(), 1);
  EXPECT_EQ(b.UndoName(0), "Size correction");
  EXPECT_EQ(b.At(page).GetSizeCorrection(), 1.0);
  EXPECT_EQ(b.doc.GetModifiedCounter(), 1);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(page).GetSizeCorrection(), 0.0);
  EXPECT_EQ(b.Row(page), before);
  b.doc.OnEditRedo(0);
  EXPECT_EQ(b.At(page).GetSizeCorrection(), 1.0);
}

// Scaling follows the axis as it is seen. A quarter turn (orientation 1) swaps the axes, so X
// scaling to 0.5 sets yScale. A half turn (orientation 2) does not swap, so Y scaling sets yScale.
TEST(SizeOperations, ScalingAQuarterTurnedPage) {
  struct Case {
    const char* name;
    int orientation;
    bool horizontal;
    double xScale, yScale;  // the transform's afterwards
  };
  // Pages start with x scale 0.75 and y scale 1.25.
  const Case cases[] = {
      {"x of an upright page", 0, true, 0.5, 1.25},
      {"x of a quarter-turned page", 1, true, 0.75, 0.5},
      {"y of a quarter-turned page", 1, false, 0.5, 1.25},
      {"y of a half-turned page", 2, false, 0.75, 0.5},
  };
  for (const Case& c : cases) {
    PageBoard b;
    const int page = b.Page(10, 10, 0, 1, c.orientation);
    const std::string before = b.Row(page);
    std::unique_ptr<CPageLayoutOperation> op;
    if (c.horizontal)
      op = std::make_unique<COpXScaling>(&b.set, 0.5, 1);
    else
      op = std::make_unique<COpYScaling>(&b.set, 0.5, 1);
    ASSERT_EQ(b.doc.Execute(std::move(op)), 1) << c.name;
    EXPECT_EQ(b.UndoName(0), c.horizontal ? "X scaling" : "Y scaling");
    EXPECT_EQ(b.At(page).GetTransform().xScale, c.xScale) << c.name;
    EXPECT_EQ(b.At(page).GetTransform().yScale, c.yScale) << c.name;
    b.doc.OnEditUndo(0);
    EXPECT_EQ(b.Row(page), before) << c.name;
  }
}

// Steps on the same axis merge, and a step on the other axis starts a new entry. The first undo
// puts y back to 1.25 and leaves x at the merged 0.25; the second puts x back to 0.75.
TEST(SizeOperations, ScalingStepsMergeButXAndYStayApart) {
  PageBoard b;
  const int page = b.Page(10, 10);
  b.doc.Execute(std::make_unique<COpXScaling>(&b.set, 0.5, 1));
  b.doc.Execute(std::make_unique<COpXScaling>(&b.set, 0.25, 1));
  b.doc.Execute(std::make_unique<COpYScaling>(&b.set, 2.0, 1));
  b.doc.Execute(std::make_unique<COpYScaling>(&b.set, 1.5, 1));
  ASSERT_EQ(b.doc.GetOperationCount(), 2);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(page).GetTransform().yScale, 1.25);
  EXPECT_EQ(b.At(page).GetTransform().xScale, 0.25);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.At(page).GetTransform().xScale, 0.75);
}

// A scale of zero (either sign) or not a number would leave a page that
// cannot be seen or picked again: refused, the page and the undo list kept.
TEST(SizeOperations, ScalingRefusesZeroAndNonFiniteScales) {
  // HUGE_VAL is positive infinity; with its negative and NaN, these cover both zeros and every
  // value that is not finite.
  const double scales[] = {0.0, -0.0, std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (const bool horizontal : {true, false}) {
    for (const double scale : scales) {
      SCOPED_TRACE(testing::Message() << (horizontal ? "x " : "y ") << scale);
      PageBoard b;
      const int page = b.Page(10, 10);
      // Doing and undoing a valid scaling leaves a step to redo. The refused operation must not
      // clear it, which GetRedoPosition 0 confirms.
      ASSERT_EQ(b.doc.Execute(std::make_unique<COpXScaling>(&b.set, 0.5, 0)), 1);
      b.doc.OnEditUndo(0);
      const std::string row = b.Row(page);
      std::unique_ptr<CPageLayoutOperation> op;
      if (horizontal) op = std::make_unique<COpXScaling>(&b.set, scale, 1);
      else op = std::make_unique<COpYScaling>(&b.set, scale, 1);
      EXPECT_EQ(b.doc.Execute(std::move(op)), 0);
      EXPECT_EQ(b.Row(page), row);
      EXPECT_EQ(b.doc.GetOperationCount(), 1);
      EXPECT_EQ(b.doc.GetRedoPosition(), 0) << "the undone step is still there to redo";
    }
  }
}

// A crop sets the own-crop size type and places the page edges at the given layout coordinates.
// Undo must restore the snapshot, the crop rectangle and the file record, whatever the size type
// or crop was before.
TEST(SizeOperations, CropsAreUndoneToTheStateBefore) {
  struct Case {
    const char* name;
    int sizeType;       // before the crop
    bool croppedFirst;  // a custom crop before the crop
  };
  const Case cases[] = {
      {"a crop after trim", kSizeTrimBox, false},
      {"a crop after the whole page", kSizeWhole, false},
      {"a crop after a crop", kSizeTrimBox, true},
  };
  for (const Case& c : cases) {
    PageBoard b;
    const int page = b.Page(100, 50, c.sizeType);
    if (c.croppedFirst) {
      b.doc.Execute(std::make_unique<COpCrop>(&b.set, 110, 60, 200, 250, 0));
      ASSERT_EQ(b.At(page).GetSizeType(), kSizeOwnCrop);
    }
    const std::string row = b.Row(page), record = b.Record(page);
    const DRect crop = b.PageAt(page).GetCropRect();
    ASSERT_EQ(b.doc.Execute(std::make_unique<COpCrop>(&b.set, 120, 70, 180, 200, 0)), 1) << c.name;
    // The crop is the newest entry: index 0 is the oldest, and a case with an earlier crop has two
    // entries.
    EXPECT_EQ(b.UndoName(b.doc.GetOperationCount() - 1), "Crop");
    EXPECT_EQ(b.At(page).GetSizeType(), kSizeOwnCrop) << c.name;
    // The crop's x0, x1 and y1 show up in the placed box; y0 is not checked.
    const DRect placed = Box(b.At(page), kPlacedBox);
    EXPECT_NEAR(placed.x0, 120, 1e-9);
    EXPECT_NEAR(placed.x1, 180, 1e-9);
    EXPECT_NEAR(placed.y1, 200, 1e-9);
    b.doc.OnEditUndo(0);
    EXPECT_EQ(b.Row(page), row) << c.name;
    EXPECT_EQ(b.PageAt(page).GetCropRect(), crop) << c.name;
    // The document file sees the page as before: no crop left behind.
    EXPECT_EQ(b.Record(page), record) << c.name;
  }
}

// Crops passed 1 as the last argument merge. The second crop moves x0 to 125, and one undo returns
// to the state before the first crop.
TEST(SizeOperations, CropStepsMergeIntoOneEntry) {
  PageBoard b;
  const int page = b.Page(100, 50, kSizeTrimBox);
  const std::string row = b.Row(page);
  b.doc.Execute(std::make_unique<COpCrop>(&b.set, 120, 70, 180, 200, 1));
  b.doc.Execute(std::make_unique<COpCrop>(&b.set, 125, 70, 180, 190, 1));
  ASSERT_EQ(b.doc.GetOperationCount(), 1);
  EXPECT_NEAR(Box(b.At(page), kPlacedBox).x0, 125, 1e-9);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.Row(page), row);
}

// These operations need exactly one selected element. With two selected, each returns 0 and leaves
// the undo list empty.
TEST(SizeOperations, WithoutASingleSelectedElementNothingIsRecorded) {
  PageBoard b;
  b.Page(10, 10);
  b.Page(300, 10);
  b.set.UpdateSelection();
  EXPECT_EQ(b.doc.Execute(std::make_unique<COpSizeCorrection>(&b.set, 1)), 0);
  EXPECT_EQ(b.doc.Execute(std::make_unique<COpXScaling>(&b.set, 0.5, 1)), 0);
  EXPECT_EQ(b.doc.Execute(std::make_unique<COpCrop>(&b.set, 0, 0, 10, 10, 1)), 0);
  EXPECT_EQ(b.doc.GetOperationCount(), 0);
}

TEST(SizeOperations, ACropByIdActsOnThatPageWhateverIsSelected) {
  PageBoard b;
  const int under = b.Page(10, 10, kSizeTrimBox), top = b.Page(300, 10, kSizeTrimBox);
  b.set.UpdateSelection();
  ASSERT_EQ(b.set.TopSelectedElement(), &b.At(top));
  const std::string rowUnder = b.Row(under), rowTop = b.Row(top), record = b.Record(top);
  const DRect placed = Box(b.At(top), kPlacedBox);
  // Cropping by id acts on the top page alone: its placed box is trimmed 5 on the left and 7 on
  // the right. The page underneath and the selection of two are left as they were.
  ASSERT_EQ(b.doc.Execute(std::make_unique<COpCrop>(&b.set, top, placed.x0 + 5, placed.y0, placed.x1 - 7, placed.y1, 0)), 1);
  EXPECT_EQ(b.doc.GetOperationCount(), 1);
  EXPECT_EQ(b.At(top).GetSizeType(), kSizeOwnCrop);
  EXPECT_NEAR(Box(b.At(top), kPlacedBox).x0, placed.x0 + 5, 1e-9);
  EXPECT_NEAR(Box(b.At(top), kPlacedBox).x1, placed.x1 - 7, 1e-9);
  EXPECT_EQ(b.Row(under), rowUnder);
  EXPECT_EQ(b.set.Selection().count, 2);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.Row(top), rowTop);
  EXPECT_EQ(b.Record(top), record);
  EXPECT_EQ(b.Row(under), rowUnder);
  // An id that names no element records nothing.
  EXPECT_EQ(b.doc.Execute(std::make_unique<COpCrop>(&b.set, 9999, 0, 0, 10, 10, 0)), 0);
}

// ---- Defaults ----

TEST(DefaultOperations, FourRotationsAreFourEntriesEndingWhereTheyStarted) {
  // Starting at 1, the rotation goes 2, 3, 0 and back to 1. The steps do not merge, so there are
  // four entries, and the document counts as modified even though the value ends where it started.
  PageBoard b;
  b.set.defaultRotation = 1;
  for (int i = 0; i < 4; ++i)
    b.doc.Execute(std::make_unique<COpDefaultRotation>(&b.set, (b.set.defaultRotation + 1) % 4));
  EXPECT_EQ(b.doc.GetOperationCount(), 4);
  EXPECT_EQ(b.set.defaultRotation, 1);
  EXPECT_EQ(b.UndoName(3), "Default rotation");
  EXPECT_TRUE(b.doc.IsModified());
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.set.defaultRotation, 0);
  // After the first undo leaves the rotation at 0, undoing the remaining steps gives back 1 and
  // the unmodified state.
  b.doc.OnEditUndo(3);
  EXPECT_EQ(b.set.defaultRotation, 1);
  EXPECT_FALSE(b.doc.IsModified());
}

// Each of the nine default operations is its own entry and changes only the set's default fields.
// The placed page's snapshot stays the same, because defaults apply only to pages placed later.
TEST(DefaultOperations, NoDefaultChangesAPlacedElement) {
  PageBoard b;
  const int page = b.Page(10, 10, 1);
  const std::string row = b.Row(page);
  std::vector<std::unique_ptr<CPageLayoutOperation>> ops;
  ops.push_back(std::make_unique<COpDefaultRotation>(&b.set, 2));
  ops.push_back(std::make_unique<COpDefaultXMirroring>(&b.set, 1));
  ops.push_back(std::make_unique<COpDefaultYMirroring>(&b.set, 1));
  ops.push_back(std::make_unique<COpDefaultInverting>(&b.set, 1));
  ops.push_back(std::make_unique<COpDefaultTransparency>(&b.set, 1));
  ops.push_back(std::make_unique<COpDefaultSizeType>(&b.set, 3));
  // The scaling and correction defaults take the current value as well as the new one.
  ops.push_back(std::make_unique<COpDefaultSizeCorrection>(&b.set, 2.0, b.set.defaultSizeCorrection, 1));
  ops.push_back(std::make_unique<COpDefaultXScaling>(&b.set, 0.5, b.set.defaultScalingX, 1));
  ops.push_back(std::make_unique<COpDefaultYScaling>(&b.set, 0.25, b.set.defaultScalingY, 1));
  for (auto& op : ops) ASSERT_EQ(b.doc.Execute(std::move(op)), 1);
  EXPECT_EQ(b.doc.GetOperationCount(), 9);
  EXPECT_EQ(b.Row(page), row);
  EXPECT_EQ(b.set.defaultRotation, 2);
  EXPECT_EQ(b.set.defaultSizeType, 3);
  EXPECT_EQ(b.set.defaultScalingY, 0.25);
}

// Three x-scale steps from 0.9 down to 0.7 merge into one "Default x-scaling" entry, so one undo
// restores the starting value. A y-scale step after an x-scale step makes a second entry.
TEST(DefaultOperations, SpinStepsOfTheXScaleAreOneEntry) {
  PageBoard b;
  const double start = b.set.defaultScalingX;
  for (double v : {0.9, 0.8, 0.7})
    b.doc.Execute(std::make_unique<COpDefaultXScaling>(&b.set, v, b.set.defaultScalingX, 1));
  ASSERT_EQ(b.doc.GetOperationCount(), 1);
  EXPECT_EQ(b.UndoName(0), "Default x-scaling");
  EXPECT_EQ(b.set.defaultScalingX, 0.7);
  b.doc.OnEditUndo(0);
  EXPECT_EQ(b.set.defaultScalingX, start);
  // The y scale does not merge into the x scale.
  b.doc.Execute(std::make_unique<COpDefaultXScaling>(&b.set, 0.5, b.set.defaultScalingX, 1));
  b.doc.Execute(std::make_unique<COpDefaultYScaling>(&b.set, 0.5, b.set.defaultScalingY, 1));
  EXPECT_EQ(b.doc.GetOperationCount(), 2);
}

}  // namespace
}  // namespace tessel
