#include "tessel/model/PlacementTransform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tessel/model/KeywordReader.h"

namespace tessel {
namespace {

// The placement worked out with plain 2x2 matrices, independent of the
// code table: mirror the page (x, then y), turn it clockwise as the views
// show it (y downwards), and move the turned page back to the origin.
DRect MatrixPlacement(const DRect& box, double w, double h, int orientation, int xm, int ym, double sx, double sy) {
  double m[2][2] = {{xm ? -1.0 : 1.0, 0}, {0, ym ? -1.0 : 1.0}};
  for (int k = 0; k < orientation; ++k) {
    // A quarter turn clockwise on screen: (x, y) -> (-y, x).
    const double r[2][2] = {{0, -1}, {1, 0}};
    double t[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) t[i][j] = r[i][0] * m[0][j] + r[i][1] * m[1][j];
    std::copy(&t[0][0], &t[0][0] + 4, &m[0][0]);
  }
  auto apply = [&](double x, double y, double& ox, double& oy) {
    ox = m[0][0] * x + m[0][1] * y;
    oy = m[1][0] * x + m[1][1] * y;
  };
  // Where the page's own corners go decides the shift back to the origin.
  double minX = 1e300, minY = 1e300;
  for (double x : {0.0, w})
    for (double y : {0.0, h}) {
      double ox, oy;
      apply(x, y, ox, oy);
      minX = std::min(minX, ox);
      minY = std::min(minY, oy);
    }
  DRect out = DRect::Empty();
  for (double x : {box.x0 * sx, box.x1 * sx})
    for (double y : {box.y0 * sy, box.y1 * sy}) {
      double ox, oy;
      apply(x, y, ox, oy);
      out.Union({ox - minX, oy - minY, ox - minX, oy - minY});
    }
  return out;
}

TEST(PlacementTransform, EveryOrientationCodeAgainstMatrices) {
  const DRect box{10, 20, 50, 35};  // asymmetric on purpose
  const double w = 210, h = 297;
  for (int o = 0; o < 4; ++o)
    for (int ym = 0; ym < 2; ++ym)
      for (int xm = 0; xm < 2; ++xm)
        for (double scale : {1.0, 0.5}) {
          CPlacementTransform t;
          t.Set(o, xm, ym, scale, scale * 2, 0);
          SCOPED_TRACE(testing::Message() << "o=" << o << " xm=" << xm << " ym=" << ym << " scale=" << scale
                                          << " code=" << t.GetOrientationCode());
          const DRect got = t.TransformBox(box, w, h);
          // With scales the page edges enter unscaled, as the layout expects;
          // the oracle does the same.
          const DRect want = MatrixPlacement(box, w, h, o, xm, ym, scale, scale * 2);
          EXPECT_DOUBLE_EQ(got.x0, want.x0);
          EXPECT_DOUBLE_EQ(got.y0, want.y0);
          EXPECT_DOUBLE_EQ(got.x1, want.x1);
          EXPECT_DOUBLE_EQ(got.y1, want.y1);
          // Odd codes lie turned.
          EXPECT_EQ(t.GetOrientationCode() & 1, o & 1);
        }
}

TEST(PlacementTransform, CodeTable) {
  const int expected[4][4] = {{0, 4, 6, 2}, {1, 5, 7, 3}, {2, 6, 4, 0}, {3, 7, 5, 1}};
  for (int o = 0; o < 4; ++o)
    for (int m = 0; m < 4; ++m) {
      CPlacementTransform t;
      t.Set(o, m & 1, m >> 1, 1, 1, 0);
      EXPECT_EQ(t.GetOrientationCode(), expected[o][m]) << o << " " << m;
    }
  // Both mirrors are a half turn.
  CPlacementTransform both, half;
  both.Set(0, 1, 1, 1, 1, 0);
  half.Set(2, 0, 0, 1, 1, 0);
  EXPECT_EQ(both.TransformBox({1, 2, 3, 5}, 10, 20), half.TransformBox({1, 2, 3, 5}, 10, 20));
}

TEST(PlacementTransform, CombineAndCommands) {
  CPlacementTransform a, b;
  a.Set(3, 1, 0, 0.5, 1, 1);
  b.Set(2, 1, 1, 4.0, 1, 0);
  const CPlacementTransform c = a.Combine(b);
  EXPECT_EQ(c.orientation, 1);
  EXPECT_EQ(c.xMirror, 0);
  EXPECT_EQ(c.yMirror, 1);
  EXPECT_EQ(c.xScale, 2.0);
  EXPECT_EQ(c.invert, 1);

  CPlacementTransform t;
  t.Set(2, 0, 0, 1, 1, 0);
  t.Rotate(3);
  EXPECT_EQ(t.orientation, 1);
  t.Rotate(6);
  EXPECT_EQ(t.orientation, 2);
  t.Rotate(9);
  EXPECT_EQ(t.orientation, 2);

  t.SetXMirror(1);
  EXPECT_EQ(t.xMirror, 1);
  t.SetXMirror(1);
  EXPECT_EQ(t.xMirror, 0);
  t.SetYMirror(3);
  t.SetYMirror(3);
  EXPECT_EQ(t.yMirror, 1);
  t.SetInvert(3);
  t.SetInvert(2);
  EXPECT_EQ(t.invert, 0);
  t.ScaleX(2, 3.0);
  t.ScaleX(1, 0.5);
  t.ScaleY(7, 9.0);
  EXPECT_EQ(t.xScale, 1.5);
  EXPECT_EQ(t.yScale, 1.0);
  EXPECT_FALSE(t.IsIdentity());
  t.Reset();
  EXPECT_TRUE(t.IsIdentity());
}

TEST(PlacementTransform, TransformSizeTurnsAndScales) {
  CPlacementTransform t;
  t.Set(1, 0, 0, 2.0, 0.5, 0);
  double w = 100, h = 40;
  t.TransformSize(w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 200);
}

TEST(PlacementTransform, ReadAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    const char* formatted;
  };
  const Case cases[] = {
      {"0 1 0 1 0.5 2 1", true, "0 1 0 1 0.500 2.000 1"},
      {"0 3.9 1 0 1.2345 1 0", true, "0 3 1 0 1.235 1.000 0"},  // truncated; three decimals, ties away
      {"1 1 0 1 0.5 2 1", false, nullptr},                       // leading number not 0
      {"0 1 0 1 0.5 2", false, nullptr},                         // too short
      {"0 1 0 x 0.5 2 1", false, nullptr},
      {"0 7 0 0 1 1 0", false, nullptr},   // no such orientation
      {"0 1 0 0 1e999 1 0", false, nullptr},  // a scale that is not finite
      {"0 1 0 0 1 1 99999999999", false, nullptr},  // no int
  };
  for (const Case& c : cases) {
    CKeywordReader reader;
    reader.OpenString(c.text);
    CPlacementTransform t;
    t.Set(2, 1, 1, 3, 3, 1);
    const CPlacementTransform before = t;
    EXPECT_EQ(t.Read(reader), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(t.Format(), c.formatted) << c.text;
    else
      EXPECT_TRUE(t.Equals(before)) << c.text;
  }
  // What is written reads back.
  CPlacementTransform t;
  t.Set(3, 1, 0, 0.25, 1.5, 1);
  CKeywordReader reader;
  reader.OpenString(t.Format());
  CPlacementTransform back;
  ASSERT_TRUE(back.Read(reader));
  EXPECT_TRUE(back.Equals(t));
}

}  // namespace
}  // namespace tessel
