// The layout view's gesture rules without a window: handles, guidelines,
// snapping, crop clamping, press and band selection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessel/app/layoutview/PlacerGestures.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {
namespace {

// Two pixels a millimetre; a layout of 100 x 50 mm (200 x 100 pixels).
ViewMapper Mapper(double originX = 0, double originY = 0) {
  ViewMapper m;
  // Scale 2 turns the 100 x 50 mm layout into the 200 x 100 pixels set below, so the two pairs
  // must change together; the origin offsets move where document millimetre 0 lands, e.g. an
  // origin of 5 puts a vertical guide g at pixel 2 * (g + 5).
  m.SetScale(2.0);
  m.layoutPixelsW = 200, m.layoutPixelsH = 100;
  m.docOriginX = originX, m.docOriginY = originY;
  return m;
}

// The right and bottom of an IRect are exclusive, so the edges sit on the last pixels. Each edge
// reaches 2 pixels outward: the left edge at 100 answers at 98 but not at 97, and the right edge
// at 199 answers at 201 but not at 202. A corner needs both of its edges near, so (98, 48) is
// still the top-left corner.
TEST(PlacerGestures, HitTestHandles) {
  const IRect box{100, 50, 200, 150};  // last pixels 199 and 149
  const struct {
    int x, y, cursor;
    bool l, t, r, b;
  } cases[] = {
      {150, 100, kHandleNone, false, false, false, false},  // inside
      {100, 100, kHandleWE, true, false, false, false},
      {98, 100, kHandleWE, true, false, false, false},      // 2 before the edge
      {97, 100, kHandleNone, false, false, false, false},   // 3 before: no longer
      {199, 100, kHandleWE, false, false, true, false},
      {201, 100, kHandleWE, false, false, true, false},
      {202, 100, kHandleNone, false, false, false, false},
      {150, 50, kHandleNS, false, true, false, false},
      {150, 149, kHandleNS, false, false, false, true},
      {100, 50, kHandleNWSE, true, true, false, false},
      {199, 149, kHandleNWSE, false, false, true, true},
      {199, 50, kHandleNESW, false, true, true, false},
      {100, 149, kHandleNESW, true, false, false, true},
      {98, 48, kHandleNWSE, true, true, false, false},      // the corner reaches 2 beyond
      {100, 47, kHandleNone, false, false, false, false},   // along the edge: up to top - 3 exclusive
      {100, 151, kHandleNESW, true, false, false, true},    // ... and bottom + 2 exclusive
      {100, 152, kHandleNone, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Tags a failure with the point being tested, since every case runs through the same checks.
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    const HandleHit h = HitTestHandles(box, c.x, c.y);
    EXPECT_EQ(h.cursor, c.cursor);
    EXPECT_EQ(h.left, c.l);
    EXPECT_EQ(h.top, c.t);
    EXPECT_EQ(h.right, c.r);
    EXPECT_EQ(h.bottom, c.b);
  }
  // A box of 3 pixels: both edges are near; the nearer stays, the left
  // (top) one on a tie.
  const IRect small{10, 10, 13, 13};  // last pixel 12
  // At x 11 the box's edges at 10 and 12 are each 1 pixel away, so the tie goes to the left; at x
  // 12 the right edge is 0 away and the left 2, so only the right is kept.
  EXPECT_TRUE(HitTestHandles(small, 11, 11).left);
  EXPECT_FALSE(HitTestHandles(small, 11, 11).right);
  EXPECT_TRUE(HitTestHandles(small, 12, 11).right);
  EXPECT_FALSE(HitTestHandles(small, 12, 11).left);
  EXPECT_TRUE(HitTestHandles(small, 11, 11).top);
  EXPECT_FALSE(HitTestHandles(small, 11, 11).bottom);
  // Saturated (damaged) boxes answer without overflowing.
  const IRect huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(HitTestHandles(huge, 0, 0).cursor, kHandleNone);
  // INT_MAX - 1 is the last pixel of a box that ends at INT_MAX, so it falls on the right edge.
  // The centre (0, 0) is far from every edge.
  EXPECT_EQ(HitTestHandles(huge, INT_MAX - 1, 0).cursor, kHandleWE);
}

TEST(PlacerGestures, GuidelinesUnderAPointAndTheNearest) {
  // In pixels the vertical guides are 40 -> 90, 10 -> 30 and 20.5 -> 51, and the NaN guide is
  // skipped. GuideAt returns the guide's index within 2 pixels and -1 past that: 30 and 32 find
  // guide 1, and 33 finds none.
  const ViewMapper m = Mapper(5, 0);  // the document origin 5 mm in: guide g at pixel 2 * (g + 5)
  const std::vector<double> guides{40, 10, 20.5, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(GuideAt(guides, m, true, 30), 1);
  EXPECT_EQ(GuideAt(guides, m, true, 32), 1);
  EXPECT_EQ(GuideAt(guides, m, true, 33), -1);
  EXPECT_EQ(GuideAt(guides, m, true, 90), 0);
  // The horizontal guides have a zero origin, so guide 10 lies at pixel 20 and 20.5 at 41; pixel
  // 30 is too far from both.
  EXPECT_EQ(GuideAt(guides, m, false, 30), -1) << "the horizontal ones lack the origin";
  EXPECT_EQ(GuideAt(guides, m, false, 20), 1);
  double at = 0;
  // NearestGuide returns the pixel distance and writes the chosen guide's millimetre value into
  // at. From pixel 60 the guides are 30, 30 and 9 pixels away, so 20.5 wins.
  EXPECT_EQ(NearestGuide(guides, m, true, 60, at), 9);
  EXPECT_EQ(at, 20.5);
  EXPECT_EQ(NearestGuide(guides, m, true, 95, at), 5);
  EXPECT_EQ(at, 40);
  // LLONG_MAX means there is no usable guide. That holds for an empty list and for one with only a
  // non-finite value.
  EXPECT_EQ(NearestGuide({}, m, true, 95, at), LLONG_MAX);
  EXPECT_EQ(NearestGuide({std::numeric_limits<double>::infinity()}, m, true, 95, at), LLONG_MAX);
}

TEST(PlacerGestures, SnapToGuidesAndKeepInside) {
  const ViewMapper m = Mapper();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SnapRules rules;
  // A grab point inside the layout lets the cases that cross an edge be pushed back inside.
  rules.grab = {20, 4};
  const std::vector<double> none;
  const struct {
    const char* what;
    DRect in;
    std::vector<double> vertical, horizontal;
    bool snap, inside;
    DRect out;
  } cases[] = {
      {"the left edge 4 pixels off", {12, 10, 32, 20}, {10}, {}, true, true, {10, 10, 30, 20}},
      {"the right edge 6 pixels off", {12, 10, 32, 20}, {35}, {}, true, true, {15, 10, 35, 20}},
      {"beyond 10 pixels: no snap", {12, 10, 32, 20}, {6}, {}, true, true, {12, 10, 32, 20}},
      {"the nearer edge wins", {12, 10, 32, 20}, {10, 33}, {}, true, true, {13, 10, 33, 20}},
      {"equal distances: the right edge", {12, 10, 32, 20}, {10, 34}, {}, true, true, {14, 10, 34, 20}},
      {"top and bottom the same", {12, 10, 32, 20}, {}, {7, 22}, true, true, {12, 12, 32, 22}},
      {"snapping off", {12, 10, 32, 20}, {10}, {}, false, true, {12, 10, 32, 20}},
      {"across the left edge: inside", {-5, 10, 15, 20}, {}, {}, true, true, {0, 10, 20, 20}},
      {"across the right edge: inside", {90, 10, 110, 20}, {}, {}, true, true, {80, 10, 100, 20}},
      {"across the bottom edge: inside", {10, 45, 20, 55}, {}, {}, true, true, {10, 40, 20, 50}},
      {"Alt: stays across", {-5, 10, 15, 20}, {}, {}, true, false, {-5, 10, 15, 20}},
      {"wholly off the layout: stays", {-30, 10, -10, 20}, {}, {}, true, true, {-30, 10, -10, 20}},
      {"not finite: as it was", {nan, 10, 15, 20}, {10}, {}, true, true, {nan, 10, 15, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rules.snap = c.snap;
    rules.keepInside = c.inside;
    // The 100 and 50 are the layout's size in millimetres, while snap distances are counted in
    // pixels. The 10-pixel reach is therefore 5 mm: guide 6 is 6 mm from the left edge at 12 and
    // is ignored, whereas guide 10, 2 mm (4 pixels) away, moves the whole rect by -2 mm and keeps
    // its width of 20.
    const DRect r = SnapToGuides(c.in, m, c.vertical, c.horizontal, 100, 50, rules);
    for (auto [got, want] : {std::pair{r.x0, c.out.x0}, std::pair{r.y0, c.out.y0}, std::pair{r.x1, c.out.x1},
                             std::pair{r.y1, c.out.y1}}) {
      // NaN never equals itself, so the NaN expectation is checked with isnan.
      if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
      else EXPECT_DOUBLE_EQ(got, want);
    }
  }
  // Across the left edge with the pointer off the layout: it stays.
  rules = SnapRules{};
  // With the grab at (0, 0), the same rect that was pushed to x0 = 0 above now stays at -5.
  rules.grab = {0, 0};
  const DRect off = SnapToGuides({-5, 10, 15, 20}, m, none, none, 100, 50, rules);
  EXPECT_EQ(off.x0, -5);
}

TEST(PlacerGestures, CropFollowsTheGrabbedEdgesWithinTheLimit) {
  const ViewMapper m = Mapper();
  CropRecord record;
  record.limit = {10, 10, 60, 40};       // the page box
  record.box = {20, 15, 50, 35};         // the crop box
  // At scale 2 the millimetre boxes double into these pixels: the limit 10..60 becomes 20..120 and
  // the crop box 20..50 becomes 40..100.
  record.limitPixels = {20, 20, 120, 80};
  record.boxPixels = {40, 30, 100, 70};
  // Pixel 99 is the box's last column, so this press takes only the right edge.
  record.handle = HitTestHandles(record.boxPixels, 99, 50);  // the right edge
  ASSERT_TRUE(record.handle.right);
  CropStep s = CropFeedback(record, 89, 50, m);  // 5 mm in
  // The pixel rect ends one past the pointer, at 90, while the millimetre edge is 89 / 2 = 44.5.
  // The untouched left edge keeps 20.
  EXPECT_EQ(s.pixels, (IRect{40, 30, 90, 70}));
  EXPECT_DOUBLE_EQ(s.box.x1, 44.5);
  EXPECT_EQ(s.box.x0, 20);
  // Dragged beyond the page box: the limit; onto the left edge: 2 pixels.
  s = CropFeedback(record, 300, 50, m);
  EXPECT_EQ(s.pixels.right, 120);
  EXPECT_EQ(s.box.x1, 60);
  s = CropFeedback(record, 0, 50, m);
  // Dragging past the left edge leaves 2 pixels of width (40 + 2), yet the millimetre right edge
  // comes to rest on the left edge at 20.
  EXPECT_EQ(s.pixels.right, 42);
  EXPECT_EQ(s.box.x1, 20);
  // The left-top corner, beyond the limit.
  record.handle = HitTestHandles(record.boxPixels, 40, 30);
  ASSERT_EQ(record.handle.cursor, kHandleNWSE);
  s = CropFeedback(record, 0, 0, m);
  // Both grabbed edges stop at the limit, 20 pixels and 10 mm. The right and bottom stay where
  // they were.
  EXPECT_EQ(s.pixels, (IRect{20, 20, 100, 70}));
  EXPECT_EQ(s.box, (DRect{10, 10, 50, 35}));
}

TEST(PlacerGestures, PressAndBandSelection) {
  // Drawing order: a (bottom) and b overlap at (15, 15); c lies apart; d
  // is not selectable and lies over a.
  auto elements = [](bool aSel, bool bSel, bool cSel) {
    // Each element is an id, its pixel rect, whether it is selectable and whether it is selected.
    // Vector order is drawing order, so the last listed is on top.
    return std::vector<GestureElement>{{1, {0, 0, 20, 20}, true, aSel},
                                       {2, {10, 10, 30, 30}, true, bSel},
                                       {3, {50, 0, 60, 10}, true, cSel},
                                       {4, {0, 0, 5, 5}, false, false}};
  };
  const struct {
    const char* what;
    std::vector<GestureElement> elements;
    int x, y;
    bool ctrl, shift;
    std::vector<int> pairs;
    bool hit, move;
  } cases[] = {
      {"empty place", elements(true, false, false), 40, 40, false, false, {}, false, false},
      {"the top-most under the point", elements(false, false, false), 15, 15, false, false, {0, 0, 2, 1}, true, true},
      {"Shift adds", elements(false, false, true), 15, 15, false, true, {2, 1}, true, true},
      {"a selected one moves", elements(false, true, false), 15, 15, false, false, {}, true, true},
      {"Shift takes a selected one away", elements(false, true, true), 15, 15, false, true, {2, 0}, true, false},
      {"not selectable: the one below", elements(false, false, false), 2, 2, false, false, {0, 0, 1, 1}, true, true},
      {"Ctrl: the next one down", elements(false, true, false), 15, 15, true, false, {0, 0, 1, 1}, true, true},
      {"Ctrl wraps to the top", elements(true, false, false), 15, 15, true, false, {0, 0, 2, 1}, true, true},
      {"Ctrl+Shift adds the next", elements(true, false, false), 15, 15, true, true, {2, 1}, true, true},
      {"Ctrl with one under the point", elements(false, false, true), 55, 5, true, false, {}, true, false},
      {"Ctrl with none selected there", elements(false, false, true), 15, 15, true, false, {0, 0, 2, 1}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pairs read as id then state. A choice that replaces the selection starts with 0, 0
    // before the new id, while Shift adds or removes just one id. Ctrl steps from the selected
    // element under the point to the one below it and wraps to the top; with one element under the
    // point it reports a hit that neither moves nor changes anything.
    const PressOutcome o = PressOnElements(c.elements, c.x, c.y, c.ctrl, c.shift);
    EXPECT_EQ(o.pairs, c.pairs);
    EXPECT_EQ(o.hit, c.hit);
    EXPECT_EQ(o.move, c.move);
  }

  const std::vector<GestureElement> all = elements(false, false, false);
  // Band corners may be given in any order. b, ending at 30, counts as inside a band dragged to
  // 30, while c at 50..60 lies out of it and d is not selectable.
  EXPECT_EQ(BandSelection(all, BandRect({-1, -1}, {30, 30}), false, false), (std::vector<int>{0, 0, 1, 1, 2, 1}))
      << "wholly inside only, and only selectable ones";
  EXPECT_EQ(BandSelection(all, BandRect({30, 30}, {-1, -1}), false, true), (std::vector<int>{1, 1, 2, 1}));
  // With Ctrl the band adds without the leading 0, 0. Only a fits within 25, because b reaches 30.
  EXPECT_EQ(BandSelection(all, BandRect({-1, -1}, {25, 25}), true, false), (std::vector<int>{1, 1}));
  EXPECT_EQ(BandSelection(all, BandRect({35, 35}, {45, 45}), false, false), (std::vector<int>{0, 0}));
  // A band that misses everything still clears with 0, 0, but a one-pixel drag yields nothing at
  // all.
  EXPECT_TRUE(BandSelection(all, BandRect({5, 5}, {6, 6}), false, false).empty()) << "one pixel: nothing";
}

}  // namespace
}  // namespace tessel
