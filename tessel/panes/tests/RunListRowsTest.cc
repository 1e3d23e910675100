// The Run Pages list's rules apart from the widgets: insertion index,
// where a dragged selection lands, odd and even rows, the Insert Blank
// Pages offer and answer, and the refresh's selection merge.
#include "tessel/panes/bars/RunListRows.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

using Rows = std::vector<int>;

TEST(RunListRows, InsertionIndexFromTheHalfOfTheRow) {
  // Row 6 from y 120 to 140.
  EXPECT_EQ(InsertionIndexAt(6, 120, 20, 125), 6);
  EXPECT_EQ(InsertionIndexAt(6, 120, 20, 129), 6);
  EXPECT_EQ(InsertionIndexAt(6, 120, 20, 130), 7);
  EXPECT_EQ(InsertionIndexAt(6, 120, 20, 139), 7);
  EXPECT_EQ(InsertionIndexAt(0, 0, 20, 0), 0);
  EXPECT_EQ(InsertionIndexAt(-1, 0, 20, 5), -1);
}

TEST(RunListRows, WhereADraggedSelectionLands) {
  struct Case {
    Rows selection;
    int target;
    bool stays;
    Rows after;
  };
  const Case cases[] = {
      {{2, 3, 4}, 3, true, {}},
      {{2, 3, 4}, 5, true, {}},
      {{2, 3, 4}, 2, true, {}},
      {{2, 3, 4}, 7, false, {4, 5, 6}},
      {{2, 3, 4}, 0, false, {0, 1, 2}},
      {{2, 3, 4}, 1, false, {1, 2, 3}},
      {{1, 5}, 3, false, {2, 3}},
      {{1, 5}, 5, false, {4, 5}},  // a broken block always moves
      {{1, 5}, 0, false, {0, 1}},
      {{1, 5}, 6, false, {4, 5}},
      {{4}, 4, true, {}},
      {{4}, 5, true, {}},
      {{4}, 6, false, {5}},
      {{}, 3, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReorderKeepsPlace(c.selection, c.target), c.stays) << c.target;
    if (!c.stays) {
      EXPECT_EQ(ReorderedIndices(c.selection, c.target), c.after) << c.target;
    }
  }
}

TEST(RunListRows, OddAndEvenPositions) {
  EXPECT_EQ(OddOrEvenRows(5, true), (Rows{0, 2, 4}));
  EXPECT_EQ(OddOrEvenRows(5, false), (Rows{1, 3}));
  EXPECT_EQ(OddOrEvenRows(1, false), Rows{});
  EXPECT_EQ(OddOrEvenRows(0, true), Rows{});
}

TEST(RunListRows, InsertBlankOfferAndAnswer) {
  // Index 3 of ten: the dialog shows page 4 of at most 10.
  InsertBlankOffer offer = OfferInsertBlank({3, 5}, 10);
  EXPECT_EQ(offer.index, 3);
  EXPECT_EQ(offer.largest, 9);
  EXPECT_EQ(InsertBlankIndex(offer.index + 1, false), 3);
  EXPECT_EQ(InsertBlankIndex(offer.index + 1, true), 4);
  EXPECT_EQ(InsertBlankTarget(4, 10), 4);
  EXPECT_EQ(InsertBlankTarget(10, 10), 10);
  // Nothing selected: the first page.
  EXPECT_EQ(OfferInsertBlank({}, 10).index, 0);
  // An empty list: page 1 only, and index 0 whatever the answer.
  offer = OfferInsertBlank({}, 0);
  EXPECT_EQ(offer.index, 0);
  EXPECT_EQ(offer.largest, 0);
  EXPECT_EQ(InsertBlankTarget(InsertBlankIndex(1, true), 0), 0);
  // One item: page 1 only, "after" gives index 1.
  EXPECT_EQ(OfferInsertBlank({0}, 1).largest, 0);
  EXPECT_EQ(InsertBlankTarget(InsertBlankIndex(1, true), 1), 1);
}

TEST(RunListRows, SelectionMergeLeavesCommonRowsAndDropsMissingOnes) {
  SelectionChange change = MergeSelection({1, 3, 5}, {3, 4, 5, 8}, 10);
  EXPECT_EQ(change.deselect, Rows{1});
  EXPECT_EQ(change.select, (Rows{4, 8}));
  // Rows beyond the list (or negative) are not selected.
  change = MergeSelection({}, {-1, 2, 9, 10, 12}, 10);
  EXPECT_EQ(change.select, (Rows{2, 9}));
  change = MergeSelection({0, 2}, {}, 3);
  EXPECT_EQ(change.deselect, (Rows{0, 2}));
  EXPECT_TRUE(change.select.empty());
}

TEST(RunListRows, AutoScrollOnlyAboveOrBelowTheRows) {
  EXPECT_EQ(AutoScrollDirection(-3, 200), -1);
  EXPECT_EQ(AutoScrollDirection(0, 200), 0);
  EXPECT_EQ(AutoScrollDirection(199, 200), 0);
  EXPECT_EQ(AutoScrollDirection(200, 200), 1);
  EXPECT_EQ(FirstColumnWidth(300), 30);
}

}  // namespace
}  // namespace tessel
