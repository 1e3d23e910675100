// What the Positioning pane's values change: fix-point offsets, the crop of
// a typed cut size or margin (the shift back inside the page box
// included), and the states of the order and alignment buttons.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tessel/app/layoutview/PlacerReadouts.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/TestElement.h"
#include "tessel/panes/bars/PositioningEdits.h"

namespace tessel {
namespace {

TEST(PositioningEdits, OffsetToTheFixPoint) {
  // A box from 10 to 30: 50 at the left, centre and right edge.
  EXPECT_DOUBLE_EQ(OffsetToFixPoint(10, 30, 0, 50), 40);
  // The offset is the target minus the box's fix point: choice 1 is the centre (10 + 30) / 2 = 20,
  // so 50 - 20 = 30; choice 0 uses the left edge 10 and choice 2 the right edge 30.
  EXPECT_DOUBLE_EQ(OffsetToFixPoint(10, 30, 1, 50), 30);
  EXPECT_DOUBLE_EQ(OffsetToFixPoint(10, 30, 2, 50), 20);
}

// SetCutLength keeps the chosen end or centre of the range, sets the new length, then shifts the
// range back inside the page box without changing its length. For example, right kept at 80 with
// length 100 gives -20..80, shifted to 0..100; a centre of 22 with length 96 gives -26..70,
// shifted to 0..96.
TEST(PositioningEdits, CutSizeShiftsBackInsideThePageBox) {
  struct Case {
    const char* name;
    double low, high, length;
    int choice;
    double wantLow, wantHigh;
  } cases[] = {
      {"right, 100: shifted right", 20, 80, 100, 2, 0, 100},
      {"left, 90: shifted left", 20, 80, 90, 0, 10, 100},
      {"left, 40: stays", 20, 80, 40, 0, 20, 60},
      {"centre, 40", 20, 80, 40, 1, 30, 70},
      {"right, 40", 20, 80, 40, 2, 40, 80},
      {"centre, 96 from near the left: shifted right", 2, 42, 96, 1, 0, 96},
      {"longer than the page box: the whole box", 20, 80, 150, 1, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double low = c.low, high = c.high;
    // The range is updated in place; 0 and 100 are the page box's ends.
    SetCutLength(low, high, 0, 100, c.length, c.choice);
    EXPECT_DOUBLE_EQ(low, c.wantLow);
    EXPECT_DOUBLE_EQ(high, c.wantHigh);
  }
}

// Width and height keep the fix point's column or row. A height of 100 around the centre 100 of
// 30..170 gives 50..150. Margins count from the page box's edges, so a right margin of 21 gives x1
// = 100 - 21 = 79.
TEST(PositioningEdits, CropOfEachCutField) {
  const DRect full{0, 0, 100, 200};
  const DRect crop{20, 30, 80, 170};
  struct Case {
    CutField field;
    double value;
    int column, row;
    DRect want;
  } cases[] = {
      {kCutWidth, 100, 2, 0, {0, 30, 100, 170}},
      {kCutWidth, 90, 0, 0, {10, 30, 100, 170}},
      {kCutHeight, 100, 0, 1, {20, 50, 80, 150}},
      {kCutHeight, 180, 0, 2, {20, 0, 80, 180}},
      {kCutLeft, 21, 0, 0, {21, 30, 80, 170}},
      {kCutRight, 21, 0, 0, {20, 30, 79, 170}},
      {kCutTop, 31, 0, 0, {20, 31, 80, 170}},
      {kCutBottom, 31, 0, 0, {20, 30, 80, 169}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.field));
    const auto got = CropForCutField(c.field, c.value, crop, full, c.column, c.row);
    ASSERT_TRUE(got.has_value());
    // The expected crops are whole numbers, so an exact comparison is used.
    EXPECT_EQ(*got, c.want);
  }
  // The values the read-outs show, typed back, change nothing.
  const CutReadout shown = CutFieldsReadout(full, crop, true);
  for (int f = 0; f < kCutFieldCount; ++f)
    EXPECT_FALSE(CropForCutField(CutField(f), shown.fields[f].value, crop, full, 1, 1)) << f;
  // Boxes or values a damaged document or an empty selection gives.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Each of these inputs yields no crop rather than a crop built from empty, infinite or NaN
  // numbers.
  EXPECT_FALSE(CropForCutField(kCutLeft, 5, DRect::Empty(), full, 0, 0));
  EXPECT_FALSE(CropForCutField(kCutLeft, 5, crop, DRect{0, 0, inf, 200}, 0, 0));
  EXPECT_FALSE(CropForCutField(kCutLeft, 5, DRect{nan, 30, 80, 170}, full, 0, 0));
  EXPECT_FALSE(CropForCutField(kCutWidth, nan, crop, full, 0, 0));
  EXPECT_FALSE(CropForCutField(kCutWidth, DBL_MAX, crop, full, 0, 0)) << "an empty field";
  EXPECT_FALSE(IsUsableBox(DRect{nan, 0, 1, 1}));
  EXPECT_FALSE(IsUsableBox(DRect{-inf, 0, 1, 1}));
  // Negative but finite coordinates still count as usable.
  EXPECT_TRUE(IsUsableBox(DRect{-5, -5, 1, 1}));
  EXPECT_FALSE(GeometryReadout(DRect{0, nan, 10, 10}, true, 0, 0).x.enabled);
}

// In these cases the first flag is off at the top-most element or with all selected, and the
// second is off at the bottom-most. The third is on for any unlocked selection, and all three are
// off once a locked element is selected.
TEST(PositioningEdits, OrderAndAlignmentStates) {
  CPageLayoutSet set;
  set.InsertLayout(0, 300, 200, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  CPageLayout* layout = set.GetCurrentLayout();
  // Each insert goes on top, so id 1 is bottom-most and id 3 is top-most.
  for (int id = 1; id <= 3; ++id) layout->InsertElement(ElementRef(new TestElement(id, 10 * id, 10, 20, 20)), false, -1);
  struct Case {
    const char* name;
    std::vector<int> selected;
    int locked;
    OrderCommandStates want;
  } cases[] = {
      {"nothing selected", {}, 0, {false, false, false}},
      {"the bottom-most", {1}, 0, {true, false, true}},
      {"the middle one", {2}, 0, {true, true, true}},
      {"the top-most", {3}, 0, {false, true, true}},
      {"all", {1, 2, 3}, 0, {false, false, true}},
      {"a locked one among them", {2, 3}, 2, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case clears all selections and locks only its own id, where 0 locks none, so no state
    // carries over from the previous case.
    for (int id = 1; id <= 3; ++id) {
      set.SetElementSelected(id, 0);
      set.FindElement(id)->locked = id == c.locked;
    }
    for (int id : c.selected) set.SetElementSelected(id, 1);
    set.UpdateSelection();
    EXPECT_EQ(OrderCommandsOf(&set), c.want);
  }
  // A null set gives the default-constructed states.
  EXPECT_EQ(OrderCommandsOf(nullptr), OrderCommandStates{});
}

}  // namespace
}  // namespace tessel
