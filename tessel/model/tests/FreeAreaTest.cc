// Where a dropped box can go on a layout: the free rectangles and the
// search over them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tessel/model/FreeAreaList.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/LayoutTestElement.h"

namespace tessel {
namespace {

// Checks the search for a free place for a dropped box on a layout, and the list of free
// rectangles behind that search. FindFreePlace runs on a layout built through CPageLayoutSet with
// placed test elements; it returns whether a place was found and writes the move into dx and dy.
// FreeAreaList is tested directly. SplitAround must give the maximal pieces of a free rectangle
// around a box in a fixed order. Occupy must keep the list maximal and clear of every occupied
// box, and equal in order to a plain reference walk.
struct Placed {
  double x, y, w, h;
  int selected = 0;
};

// Unlike Placed, which gives a position and a size, box holds two corners: {100, 100, 310, 397} is
// 210 wide and 297 high. found, dx and dy are the expected return value and move.
struct Drop {
  const char* name;
  double width, height, gutter;
  std::vector<Placed> elements;
  DRect box;
  int skipSelected;
  int mode;
  int found;
  double dx, dy;
};

TEST(FreeArea, Examples) {
  // In the page case the 210-wide box at x 50 is moved right past the page edge at 210 plus the 5
  // gutter, to x 215, so dx is 165. In the unskipped case the element ends at 310, so the box goes
  // to 315 and dx is 195.
  const Drop drops[] = {
      {"an empty layout", 1000, 700, 5, {}, {100, 100, 310, 397}, 0, 0, 1, 0, 0},
      {"2 mm beyond the right edge", 1000, 700, 5, {}, {792, 100, 1002, 397}, 0, 0, 1, -2, 0},
      {"over a page: right beats down", 1000, 700, 5, {{0, 0, 210, 297}}, {50, 50, 260, 347}, 0, 0, 1, 165, 0},
      {"a covered layout", 400, 200, 5, {{0, 0, 400, 200}}, {10, 10, 110, 110}, 0, 0, 0, 0, 0},
      // Both sizes are 99 whole millimetres: the gap is taken.
      {"a 99.6 gap for 99.9", 300, 100, 0, {{0, 0, 100, 100}, {199.6, 0, 100.4, 100}}, {100, 10, 199.9, 60}, 0, 0, 1,
       99.7 - 100, 0},
      {"a 98.9 gap for 99.9", 300, 100, 0, {{0, 0, 100, 100}, {198.9, 0, 101.1, 100}}, {100, 10, 199.9, 60}, 0, 0, 0,
       0, 0},
      {"on the pasteboard", 1000, 700, 5, {{0, 0, 1000, 700}}, {-300, -300, -90, -3}, 0, 0, 1, 0, 0},
      {"the moved element's old place does not block it", 1000, 700, 5, {{100, 100, 210, 297, 1}},
       {120, 100, 330, 397}, 1, 0, 1, 0, 0},
      {"its old place blocks it when not skipped", 1000, 700, 5, {{100, 100, 210, 297, 1}}, {120, 100, 330, 397}, 0,
       0, 1, 195, 0},
      {"top-most first in mode 1", 1000, 700, 0, {{0, 0, 500, 100}}, {0, 0, 100, 100}, 0, 1, 1, 500, 0},
  };
  // Each case gets a fresh set with a single layout made current, and its elements are numbered
  // from 1.
  for (const Drop& d : drops) {
    CPageLayoutSet set;
    set.InsertLayout(0, d.width, d.height, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    int id = 1;
    for (const Placed& p : d.elements) {
      auto* e = new LayoutTestElement(id++, p.x, p.y, p.w, p.h);
      // The selected flag marks the element that skipSelected leaves out of the search.
      e->selected = p.selected;
      set.AddElementToCurrent(ElementRef(e));
    }
    // Both outputs are seeded with 99, so every case shows that FindFreePlace writes them, as zero
    // when nothing is found.
    double dx = 99, dy = 99;
    EXPECT_EQ(set.GetCurrentLayout()->FindFreePlace(d.box, d.skipSelected, d.gutter, dx, dy, d.mode), d.found)
        << d.name;
    EXPECT_NEAR(dx, d.dx, 1e-9) << d.name;
    EXPECT_NEAR(dy, d.dy, 1e-9) << d.name;
  }
}

// In mode 1 each 100 square takes the top-most, then left-most, free place. Once added it blocks
// the next one, so the 400 by 200 layout fills its first row of four before the second row.
TEST(FreeArea, PagesPlacedOneAfterAnotherFromTheTopLeft) {
  CPageLayoutSet set;
  set.InsertLayout(0, 400, 200, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  const double expected[][2] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {0, 100}, {100, 100}};
  int id = 1;
  for (const auto& place : expected) {
    double dx = 0, dy = 0;
    ASSERT_EQ(set.GetCurrentLayout()->FindFreePlace({0, 0, 100, 100}, 0, 0, dx, dy, 1), 1);
    EXPECT_EQ(dx, place[0]);
    EXPECT_EQ(dy, place[1]);
    set.AddElementToCurrent(ElementRef(new LayoutTestElement(id++, dx, dy, 100, 100)));
  }
}

TEST(FreeArea, SplittingGivesTheMaximalPiecesInOrder) {
  std::vector<DRect> pieces;
  // Cutting the box 40..60 by 10..20 out of 100 by 50 gives, in order, the part right of the box,
  // the part left of it, the part from y 20 on and the part before y 10. Each piece spans the
  // whole of the other axis, so the pieces overlap.
  FreeAreaList::SplitAround({0, 0, 100, 50}, {40, 10, 60, 20}, pieces);
  EXPECT_EQ(pieces, (std::vector<DRect>{{60, 0, 100, 50}, {0, 0, 40, 50}, {0, 20, 100, 50}, {0, 0, 100, 10}}));
  pieces.clear();
  // A box over the whole height and the right edge leaves the left part only.
  FreeAreaList::SplitAround({0, 0, 100, 50}, {40, -5, 120, 60}, pieces);
  // Pieces with no extent (right of the box, before it and after it) are left out.
  EXPECT_EQ(pieces, (std::vector<DRect>{{0, 0, 40, 50}}));
}

// Open test: rectangles that only touch along an edge do not overlap.
bool Overlaps(const DRect& a, const DRect& b) { return b.x1 > a.x0 && b.x0 < a.x1 && b.y1 > a.y0 && b.y0 < a.y1; }

// Closed test: a point on the edge counts as inside.
bool Contains(const DRect& outer, double x, double y) {
  return outer.x0 <= x && x <= outer.x1 && outer.y0 <= y && y <= outer.y1;
}

TEST(FreeArea, RandomOccupiedBoxesKeepTheListMaximalAndFree) {
  // A fixed seed makes every failure repeat.
  std::mt19937 random(124);
  std::uniform_real_distribution<double> along(-20, 520), size(1, 120);
  for (int trial = 0; trial < 40; ++trial) {
    FreeAreaList list;
    list.Reset(0, 0, 500, 300);
    std::vector<DRect> occupied;
    for (int n = 0; n < 25; ++n) {
      // Whole and half millimetres, so that edges meet exactly now and then.
      const double x = std::round(along(random) * 2) / 2, y = std::round(along(random) * 1.2) / 2;
      const DRect box{x, y, x + std::round(size(random)), y + std::round(size(random))};
      list.Occupy(box);
      occupied.push_back(box);
      const std::vector<DRect>& free = list.Rects();
      for (std::size_t i = 0; i < free.size(); ++i) {
        ASSERT_LT(free[i].x0, free[i].x1);
        ASSERT_LT(free[i].y0, free[i].y1);
        for (std::size_t j = 0; j < free.size(); ++j) {
          if (i == j) continue;
          // Both corners of one rectangle inside another means the first is not maximal.
          ASSERT_FALSE(Contains(free[j], free[i].x0, free[i].y0) && Contains(free[j], free[i].x1, free[i].y1))
              << "trial " << trial << " box " << n << ": free rectangle " << i << " lies inside " << j;
        }
        for (const DRect& o : occupied) ASSERT_FALSE(Overlaps(free[i], o)) << "trial " << trial << " box " << n;
      }
      // Every free point of the layout still lies in some free rectangle.
      for (int k = 0; k < 50; ++k) {
        const double px = std::uniform_real_distribution<double>(0, 500)(random);
        const double py = std::uniform_real_distribution<double>(0, 300)(random);
        bool taken = false, covered = false;
        // Occupied boxes use open interiors, so a point on an occupied edge still counts as free
        // and must be covered.
        for (const DRect& o : occupied) taken = taken || (o.x0 < px && px < o.x1 && o.y0 < py && py < o.y1);
        for (const DRect& f : free) covered = covered || Contains(f, px, py);
        ASSERT_TRUE(taken || covered) << "trial " << trial << ": free point " << px << " " << py << " lost";
      }
    }
  }
}

// The list kept as the plain walk over all rectangles does it, in order.
std::vector<DRect> ReferenceOccupy(std::vector<DRect> list, const DRect& box) {
  // Rectangles clear of the box are kept in their order. Overlapping ones are split, and their
  // pieces are gathered in the order the walk meets them.
  std::vector<DRect> kept, pieces;
  for (const DRect& f : list) {
    if (Overlaps(f, box))
      FreeAreaList::SplitAround(f, box, pieces);
    else
      kept.push_back(f);
  }
  auto inside = [](const DRect& a, const DRect& b) {
    return b.x0 <= a.x0 && a.x1 <= b.x1 && b.y0 <= a.y0 && a.y1 <= b.y1;
  };
  // Each piece removes every kept rectangle inside it. If the piece itself lies inside a kept
  // rectangle, it is dropped and the rest of the list is copied as it is. Otherwise the piece is
  // appended at the end.
  for (const DRect& p : pieces) {
    std::vector<DRect> next;
    bool dropped = false;
    std::size_t i = 0;
    for (; i < kept.size(); ++i) {
      // An equal kept rectangle passes this test first, so it is removed and the piece takes its
      // place at the end.
      if (inside(kept[i], p)) continue;
      if (inside(p, kept[i])) {
        dropped = true;
        break;
      }
      next.push_back(kept[i]);
    }
    for (; i < kept.size(); ++i) next.push_back(kept[i]);
    if (!dropped) next.push_back(p);
    kept.swap(next);
  }
  return kept;
}

TEST(FreeArea, TheBucketedListEqualsThePlainWalkInOrder) {
  std::mt19937 random(36);
  for (int trial = 0; trial < 30; ++trial) {
    // Each trial occupies between 1 and 50 boxes.
    const int boxes = 1 + static_cast<int>(random() % 50);
    FreeAreaList list;
    // A hint far off the real count must not change the result.
    list.Reset(0, 0, 400, 250, trial % 3 == 0 ? 1 : trial % 3 == 1 ? boxes : 10000);
    std::vector<DRect> reference{{0, 0, 400, 250}};
    for (int n = 0; n < boxes; ++n) {
      const double x = static_cast<double>(random() % 440) - 20, y = static_cast<double>(random() % 290) - 20;
      const DRect box{x, y, x + 1 + random() % 90, y + 1 + random() % 70};
      list.Occupy(box);
      reference = ReferenceOccupy(reference, box);
      // The comparison covers order as well as content, after every single box.
      ASSERT_EQ(list.Rects(), reference) << "trial " << trial << " box " << n;
    }
  }
}

TEST(FreeArea, BadBoxesFindNothingAndMoveNothing) {
  CPageLayoutSet set;
  set.InsertLayout(0, 400, 200, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  const double nan = std::nan("");
  // NaN corners and a width too large to handle sensibly must all fail.
  for (const DRect& box : {DRect{nan, 0, nan, 10}, DRect{0, 0, 1e308, 10}, DRect{0, 0, 10, nan}}) {
    double dx = 5, dy = 5;
    EXPECT_EQ(set.GetCurrentLayout()->FindFreePlace(box, 0, 0, dx, dy, 0), 0);
    // Even on failure the move is written as zero, over the seeded 5.
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
  }
  double dx = 5, dy = 5;
  // A NaN gutter fails the search the same way.
  EXPECT_EQ(set.GetCurrentLayout()->FindFreePlace({0, 0, 10, 10}, 0, nan, dx, dy, 0), 0);
  EXPECT_EQ(dx, 0);
}

}  // namespace
}  // namespace tessel
