// Turning, mirroring, inverting, transparency, locks and alignments of the
// selection through the undo engine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessel/model/TransformOperations.h"
#include "tessel/model/tests/ElementBoard.h"
#include "tessel/model/tests/OperationFixtures.h"

namespace tessel {
namespace {

using test::ElementBoard;
using Ids = std::vector<int>;

// The element's placed box as one DRect {left, top, right, bottom}, so whole boxes compare at
// once.
DRect Placed(const CLayoutElement& e) {
  DRect b = DRect::Empty();
  e.GetBox(kPlacedBox, b);
  return b;
}

// One text row per id, in the given order, so whole element states compare as vectors.
std::vector<std::string> Rows(ElementBoard& b, const Ids& ids) {
  std::vector<std::string> rows;
  for (int id : ids) rows.push_back(test::ElementRow(b.At(id)));
  return rows;
}

TEST(TransformOperations, ARotatedPairTurnsAsAWholeAndBack) {
  ElementBoard b;
  // Elements put with the trailing "0, 1" are selected after UpdateSelection; one put without them
  // stays out, as the unselected checks below show.
  const int left = b.Put(10, 10, 40, 20, 0, 1), right = b.Put(60, 10, 30, 20, 0, 1);
  b.set.UpdateSelection();
  // Execute gives 1 when the operation ran; UndoName(0) is the newest undo entry's name.
  ASSERT_EQ(b.doc.Execute(std::make_unique<COpRotate>(&b.set)), 1);
  EXPECT_EQ(b.UndoName(0), "Rotate");
  // The pair's 80 x 20 frame at (10, 10) turns clockwise about its corner.
  EXPECT_EQ(Placed(b.At(left)), (DRect{10, 10, 30, 50}));
  EXPECT_EQ(Placed(b.At(right)), (DRect{10, 60, 30, 90}));
  EXPECT_EQ(b.At(left).GetTransform().orientation, 1);
  EXPECT_EQ(b.set.GetSelectionBounds(), (DRect{10, 10, 30, 90}));
  // Undo must restore both the boxes and each element's orientation of 0.
  b.doc.OnEditUndo(0);
  EXPECT_EQ(Placed(b.At(left)), (DRect{10, 10, 50, 30}));
  EXPECT_EQ(Placed(b.At(right)), (DRect{60, 10, 90, 30}));
  EXPECT_EQ(b.At(right).GetTransform().orientation, 0);
}

TEST(TransformOperations, SelfInverseOperationsTwiceOrUndoneLeaveTheElementsAsTheyWere) {
  using Make = std::function<std::unique_ptr<CPageLayoutOperation>(CPageLayoutSet*)>;
  struct Case {
    const char* name;
    Make make;
  };
  const Case cases[] = {
      {"XMirror", [](CPageLayoutSet* s) { return std::make_unique<COpXMirror>(s); }},
      {"YMirror", [](CPageLayoutSet* s) { return std::make_unique<COpYMirror>(s); }},
      {"Invert", [](CPageLayoutSet* s) { return std::make_unique<COpInvert>(s); }},
      {"Change transparency", [](CPageLayoutSet* s) { return std::make_unique<COpChangeTransparency>(s); }},
  };
  // Each case builds its own board, so one operation's changes cannot leak into the next case.
  for (const Case& c : cases) {
    ElementBoard b;
    const Ids ids{b.Put(10, 10, 40, 20, 0, 1), b.Put(60, 30, 30, 20, 0, 1), b.Put(100, 10, 30, 30)};
    b.set.UpdateSelection();
    const auto before = Rows(b, ids);
    ASSERT_EQ(b.doc.Execute(c.make(&b.set)), 1) << c.name;
    EXPECT_EQ(b.UndoName(0), c.name);
    const auto once = Rows(b, ids);
    EXPECT_NE(once, before) << c.name;
    // The third element was put without the selecting arguments.
    EXPECT_EQ(once[2], before[2]) << c.name << ": an unselected element changed";
    b.doc.OnEditUndo(0);
    EXPECT_EQ(Rows(b, ids), before) << c.name;
    b.doc.OnEditRedo(0);
    EXPECT_EQ(Rows(b, ids), once) << c.name;
    // Applying again to the redone state must give back the first state, since each operation is
    // its own inverse.
    b.doc.Execute(c.make(&b.set));
    EXPECT_EQ(Rows(b, ids), before) << c.name << " twice";
  }
}

TEST(TransformOperations, MirroringTheSelectionSwapsItsElementsInsideTheFrame) {
  ElementBoard b;
  const int left = b.Put(10, 10, 40, 20, 0, 1), right = b.Put(60, 30, 30, 20, 0, 1);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpXMirror>(&b.set));
  // Mirrored inside the frame x 10..90, x maps to 100 - x: the left element's 10..50 becomes
  // 50..90 and the right one's 60..90 becomes 10..40, while y stays.
  EXPECT_EQ(Placed(b.At(left)), (DRect{50, 10, 90, 30}));
  EXPECT_EQ(Placed(b.At(right)), (DRect{10, 30, 40, 50}));
  EXPECT_EQ(b.At(left).GetTransform().xMirror, 1);
}

TEST(TransformOperations, Alignments) {
  struct Case {
    const char* name;
    int kind;  // 0 left, 1 right, 2 centre (vertically), 3 top, 4 bottom, 5 centre (horizontally)
    int mode;
    std::vector<double> edges;  // the elements' left or top edges afterwards
  };
  // Three elements with left edges 10, 20, 35 and widths 30, 20, 40; top
  // edges 50, 10, 30 and heights 10, 40, 20, on a 500 x 300 layout.
  const Case cases[] = {
      {"left to the selection", 0, 0, {10, 10, 10}},
      {"left to the layout", 0, 1, {0, 10, 25}},
      {"right to the selection", 1, 0, {45, 55, 35}},
      {"right to the layout", 1, 1, {435, 445, 460}},
      {"centres on one vertical line", 2, 0, {27.5, 32.5, 22.5}},
      {"centred on the layout", 2, 1, {217.5, 227.5, 242.5}},
      {"top to the selection", 3, 0, {10, 10, 10}},
      {"top to the layout", 3, 1, {40, 0, 20}},
      {"bottom to the selection", 4, 0, {50, 20, 40}},
      {"bottom to the layout", 4, 1, {290, 250, 270}},
      {"centres on one horizontal line", 5, 0, {30, 15, 25}},
      {"centred on the layout height", 5, 1, {165, 125, 145}},
  };
  using Make = std::function<std::unique_ptr<CPageLayoutOperation>(CPageLayoutSet*, int)>;
  // Indexed by Case::kind, in the same order as names.
  const Make makers[] = {
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpAlignLeft>(s, m); },
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpAlignRight>(s, m); },
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpCenterVertically>(s, m); },
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpAlignTop>(s, m); },
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpAlignBottom>(s, m); },
      [](CPageLayoutSet* s, int m) { return std::make_unique<COpCenterHorizontally>(s, m); },
  };
  const char* names[] = {"Align left", "Align right", "Center vertically", "Align top", "Align bottom",
                         "Center horizontally"};
  for (const Case& c : cases) {
    ElementBoard b;
    const Ids ids{b.Put(10, 50, 30, 10, 0, 1), b.Put(20, 10, 20, 40, 0, 1), b.Put(35, 30, 40, 20, 0, 1),
                  b.Put(300, 200, 10, 10)};
    b.set.UpdateSelection();
    const auto before = Rows(b, ids);
    ASSERT_EQ(b.doc.Execute(makers[c.kind](&b.set, c.mode)), 1) << c.name;
    EXPECT_EQ(b.UndoName(0), names[c.kind]);
    // Kinds 0 to 2 move along x, 3 to 5 along y.
    const bool x = c.kind < 3;
    for (std::size_t k = 0; k < 3; ++k) {
      const CLayoutElement& e = b.At(ids[k]);
      EXPECT_EQ(x ? e.GetLeft(kBoundsBox) : e.GetTop(kBoundsBox), c.edges[k]) << c.name << " element " << k;
      // The other axis stays.
      const double tops[] = {50, 10, 30}, lefts[] = {10, 20, 35};
      EXPECT_EQ(x ? e.GetTop(kBoundsBox) : e.GetLeft(kBoundsBox), x ? tops[k] : lefts[k]) << c.name;
    }
    // The fourth, unselected element keeps its place in every case.
    EXPECT_EQ(b.At(ids[3]).GetX(), 300) << c.name;
    b.doc.OnEditUndo(0);
    EXPECT_EQ(Rows(b, ids), before) << c.name;
  }
}

TEST(TransformOperations, AligningRightOnA500WideLayoutMovesTheBlockBy50) {
  ElementBoard b(500, 300);
  // The block spans 100..450, so aligning right to the layout shifts both elements by 50.
  const int a = b.Put(100, 10, 50, 20, 0, 1), c = b.Put(300, 60, 150, 20, 0, 1);
  b.set.UpdateSelection();
  b.doc.Execute(std::make_unique<COpAlignRight>(&b.set, 1));
  EXPECT_EQ(b.At(a).GetX(), 150);
  EXPECT_EQ(b.At(c).GetX(), 350);
  EXPECT_EQ(b.set.GetSelectionBounds().x1, 500);
}

TEST(TransformOperations, LockingAMixedSelectionAndUndoing) {
  // Runs once locking and once unlocking the same mixed selection.
  for (int lock : {1, 0}) {
    ElementBoard b;
    const Ids ids{b.Put(10, 10, 20, 20, 0, 1), b.Put(40, 10, 20, 20, 0, 1), b.Put(70, 10, 20, 20, 0, 1),
                  b.Put(100, 10, 20, 20)};
    b.At(ids[0]).locked = 1;
    b.At(ids[2]).locked = 1;
    b.At(ids[3]).locked = 1;
    b.set.UpdateSelection();
    // The selected three are locked, unlocked and locked, so the state is 2; the locked fourth
    // element is not selected and does not count.
    EXPECT_EQ(b.set.Selection().lockState, 2);
    ASSERT_EQ(b.doc.Execute(std::make_unique<COpLock>(&b.set, lock)), 1);
    EXPECT_EQ(b.UndoName(0), lock ? "Lock" : "Unlock");
    // The operation sends exactly one "placer bar" call to the sink.
    EXPECT_EQ(b.sink.calls, std::vector<std::string>{"placer bar"});
    EXPECT_EQ(b.set.Selection().lockState, lock ? 1 : 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.At(ids[k]).locked, lock);
    // Undo gives each element its own earlier lock, not one shared value.
    b.doc.OnEditUndo(0);
    EXPECT_EQ(b.At(ids[0]).locked, 1);
    EXPECT_EQ(b.At(ids[1]).locked, 0);
    EXPECT_EQ(b.At(ids[2]).locked, 1);
    EXPECT_EQ(b.At(ids[3]).locked, 1);
    EXPECT_EQ(b.set.Selection().lockState, 2);
  }
}

}  // namespace
}  // namespace tessel
