/*
 * Tests BBOX, where a default box is empty, adding an empty or inverted box changes nothing, and
 * the box's other operations check their exact corner values.
 */
#include "q5/core/language/BBox.h"

#include <gtest/gtest.h>

namespace {

using q5::BBOX;

// Builds a box from its lower-left and upper-right corners in that order, so box(10, 10, 0, 0) is
// inverted.
BBOX box(double llx, double lly, double urx, double ury) { return {llx, lly, urx, ury}; }

TEST(BBox, EmptyBoxIsTheNeutralElement) {
  BBOX b;
  EXPECT_TRUE(b.is_empty());
  b.add_point(3, 4);
  EXPECT_TRUE(b.equals(box(3, 4, 3, 4)));
  EXPECT_FALSE(b.is_empty());

  BBOX c = box(1, 2, 5, 6);
  c.add_box(BBOX{});
  EXPECT_TRUE(c.equals(box(1, 2, 5, 6)));
  // An inverted box counts as empty too.
  c.add_box(box(10, 10, 0, 0));
  EXPECT_TRUE(c.equals(box(1, 2, 5, 6)));

  BBOX d;
  d.add_box(c);
  EXPECT_TRUE(d.equals(c));
  d.set_empty();
  EXPECT_TRUE(d.is_empty());
}

TEST(BBox, Operations) {
  BBOX b = box(0, 0, 10, 20);
  b.add_point(-5, 30);
  EXPECT_TRUE(b.equals(box(-5, 0, 10, 30)));
  b.inflate(1, 2);
  EXPECT_TRUE(b.equals(box(-6, -2, 11, 32)));
  b.clip_to(0, 0, 10, 10);
  EXPECT_TRUE(b.equals(box(0, 0, 10, 10)));

  double x = -3, y = 15;
  b.clamp_point(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);

  BBOX other = box(-1, 5, 20, 8);
  b.clamp_box(other);
  EXPECT_TRUE(other.equals(box(0, 5, 10, 8)));

  BBOX inverted = box(5, 6, 1, 2);
  inverted.normalize();
  EXPECT_TRUE(inverted.equals(box(1, 2, 5, 6)));
  EXPECT_EQ(inverted.center(), (BBOX::Point{3, 4}));

  // to_int truncates toward zero (1.9 gives 1, -1.9 gives -1) and saturates values out of range,
  // so 3e10 becomes INT32_MAX and -3e10 becomes INT32_MIN.
  EXPECT_EQ(box(1.9, -1.9, 3e10, -3e10).to_int(), (BBOX::IntBox{1, -1, INT32_MAX, INT32_MIN}));
}

}  // namespace
