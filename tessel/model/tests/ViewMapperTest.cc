#include "tessel/model/ViewMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessel {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(ViewMapper, RoundingRules) {
  ViewMapper m;
  m.SetScale(10);
  const struct {
    double v;
    int rounding;
    int x, y;  // DocToDeviceX and DocToDeviceY with the same rounding number
  } cases[] = {
      {0.3, 2, 1, 3},     // x edge: 3 - 1.5 -> 1; y plain: 3.5 -> 3
      {0.6, 2, 5, 6},     // x edge: 6 - 0.5 -> 5
      {0.5, 2, 4, 5},     // the edge test is on millimetres: 0.5 takes p - 0.5
      {0.49, 2, 3, 5},    // 4.9 - 1.5 = 3.4
      {-0.3, 2, -4, -2},  // -3 - 1.5 = -4.5 toward zero; plain -2.5
      {-1.0, 1, -10, -9},  // half away from zero: -10.5 -> -10; y plain: -9.5 -> -9
      {0.25, 1, 3, 3},
      {-0.25, 1, -3, -2},
      {-1.0, 3, -9, -10},  // x plain, y half away from zero
      {0.3, 4, 3, 1},      // y edge
      {0.6, 4, 6, 5},
      {-0.25, 0, -2, -2},  // any other number: p + 0.5, truncated
      {-0.25, 9, -2, -2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.DocToDeviceX(c.v, 1, ViewMapper::kLayout, c.rounding), c.x) << c.v << " rounding " << c.rounding;
    EXPECT_EQ(m.DocToDeviceY(c.v, 1, ViewMapper::kLayout, c.rounding), c.y) << c.v << " rounding " << c.rounding;
  }
}

TEST(ViewMapper, SpacesAndDocumentOrigin) {
  ViewMapper m;
  m.SetScale(10);
  m.scrollX = 7, m.scrollY = 11;
  m.originX = 100, m.originY = 200;
  m.docOriginX = 2, m.docOriginY = -1;
  const struct {
    int space, origin, x, y;
  } cases[] = {
      {ViewMapper::kClient, 1, 103, 209},  // layout + origin - scroll
      {ViewMapper::kCanvas, 1, 110, 220},  // layout + origin
      {ViewMapper::kLayout, 1, 10, 20},
      {0, 1, 10, 20},                       // any other space: layout pixels
      {ViewMapper::kClient, 2, 123, 199},  // the document origin first
      {ViewMapper::kLayout, 2, 30, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.space) + " " + std::to_string(c.origin));
    EXPECT_EQ(m.DocToDeviceX(1.0, c.origin, c.space, 1), c.x);
    EXPECT_EQ(m.DocToDeviceY(2.0, c.origin, c.space, 3), c.y);
    // Back to the same millimetres.
    EXPECT_DOUBLE_EQ(m.DeviceToDocX(c.x, c.space, c.origin), 1.0);
    EXPECT_DOUBLE_EQ(m.DeviceToDocY(c.y, c.space, c.origin), 2.0);
  }
  m.ResetScroll();
  EXPECT_EQ(m.docOriginX, 0);
  EXPECT_EQ(m.docOriginY, 0);
  EXPECT_EQ(m.scrollX, 7);
  EXPECT_EQ(m.originY, 200);
}

TEST(ViewMapper, ConvertingBetweenSpaces) {
  ViewMapper m;
  m.scrollX = 7, m.scrollY = 11;
  m.originX = 100, m.originY = 200;
  EXPECT_EQ(m.ConvertPoint(10, 20, ViewMapper::kLayout, ViewMapper::kClient), (IPoint{103, 209}));
  EXPECT_EQ(m.ConvertPoint(10, 20, ViewMapper::kLayout, ViewMapper::kCanvas), (IPoint{110, 220}));
  EXPECT_EQ(m.ConvertPoint(103, 209, ViewMapper::kClient, ViewMapper::kCanvas), (IPoint{110, 220}));
  EXPECT_EQ(m.ConvertRect(1, 2, 3, 4, ViewMapper::kCanvas, ViewMapper::kLayout), (IRect{-99, -198, -97, -196}));
  const int spaces[] = {ViewMapper::kClient, ViewMapper::kCanvas, ViewMapper::kLayout};
  for (int from : spaces)
    for (int to : spaces) {
      const IRect r{-5, 6, 70, 80};
      EXPECT_EQ(m.ConvertRect(m.ConvertRect(r, from, to), to, from), r) << from << " " << to;
    }
}

// Coordinates of a damaged document never convert undefined: every result
// is the nearest int, NaN the most negative.
TEST(ViewMapper, ConversionsSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v, scale;
    int origin;
    int expected;
  } cases[] = {
      {1e300, 1, 0, kMax},  {-1e300, 1, 0, kMin},      {inf, 1, 0, kMax},       {-inf, 1, 0, kMin},
      {std::nan(""), 1, 0, kMin}, {1, std::nan(""), 0, kMin}, {1, 1e300, 0, kMax}, {2147483648.0, 1, 0, kMax},
      {2e9, 1, 2000000000, kMax}, {-2e9, 1, -2000000000, kMin}, {-1e300, 1, 2000000000, kMin + 2000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.scale));
    ViewMapper m;
    m.SetScale(c.scale);
    m.originX = m.originY = c.origin;
    for (int rounding : {0, 1, 2}) EXPECT_EQ(m.DocToDeviceX(c.v, 1, ViewMapper::kCanvas, rounding), c.expected);
    for (int rounding : {0, 3, 4}) EXPECT_EQ(m.DocToDeviceY(c.v, 1, ViewMapper::kCanvas, rounding), c.expected);
  }
  ViewMapper m;
  m.originX = kMax, m.scrollX = kMin;  // an offset beyond the int range
  EXPECT_EQ(m.ConvertPoint(kMax, 0, ViewMapper::kLayout, ViewMapper::kClient).x, kMax);
  EXPECT_EQ(m.ConvertPoint(kMin, 0, ViewMapper::kClient, ViewMapper::kLayout).x, kMin);
  EXPECT_EQ(m.ConvertPoint(5, 0, ViewMapper::kLayout, ViewMapper::kCanvas).x, kMax);
}

}  // namespace
}  // namespace tessel
