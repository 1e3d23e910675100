// The preview controls' geometry without a widget: fitting a box into a
// client, the nine points of a mark picture spread apart on narrow
// pictures, the hit test, and boxes or clients that leave nothing to show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessel/panes/marks/PreviewFit.h"

namespace tessel {
namespace {

TEST(PreviewFitTest, FitsTheBoxCentredAndRefusesWhatCannotBeShown) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    double w, h;
    int cw, ch, margin;
    bool shown;
    IRect rect;
  };
  const Case cases[] = {
      // An A4 page in a 200 x 200 mark control: height decides, 185 / 297 gives 131 x 185.
      {210, 297, 200, 200, 15, true, {34, 7, 165, 192}},
      // Turned: width decides.
      {297, 210, 200, 200, 15, true, {7, 34, 192, 165}},
      // A 2 x 100 mm bar: at least one pixel wide.
      {2, 100, 115, 115, 15, true, {56, 7, 58, 107}},
      {0.0001, 100, 115, 115, 15, true, {57, 7, 58, 107}},
      // Client one pixel beyond the margin.
      {50, 50, 16, 16, 15, true, {7, 7, 8, 8}},
      // Nothing to show.
      {0, 100, 200, 200, 15, false, {}},
      {-5, 100, 200, 200, 15, false, {}},
      {nan, 100, 200, 200, 15, false, {}},
      {100, inf, 200, 200, 15, false, {}},
      {100, 100, 15, 200, 15, false, {}},
      {100, 100, 200, 10, 15, false, {}},
      {100, 100, -3, -3, 15, false, {}},
      // Huge boxes and clients stay inside the int range.
      {1e300, 1e-300, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 15, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " in " << c.cw << " x " << c.ch);
    const auto fit = FitPreviewBox(c.w, c.h, c.cw, c.ch, c.margin);
    ASSERT_EQ(fit.has_value(), c.shown);
    if (!fit) continue;
    EXPECT_GE(fit->rect.Width(), 1);
    EXPECT_GE(fit->rect.Height(), 1);
    EXPECT_LE(fit->rect.right, c.cw);
    EXPECT_GE(fit->rect.left, 0);
    if (c.rect != IRect{}) {
      EXPECT_EQ(fit->rect, c.rect);
    }
  }
}

TEST(PreviewFitTest, NinePointsSpreadOnNarrowPicturesAndQuarterTurnsSwap) {
  // A calibration bar 100 x 5 mm, upright and turned by 90 degrees, and
  // pictures of every width up to 40 px: the outer points never come
  // closer than 8 px to the middle.
  const auto bar = FitPreviewBox(100, 5, 200, 120, kMarkPreviewMargin);
  const auto turned = FitPreviewBox(5, 100, 200, 120, kMarkPreviewMargin);
  ASSERT_TRUE(bar && turned);
  EXPECT_EQ(bar->rect.Width(), 185);
  EXPECT_EQ(bar->rect.Height(), 9);
  EXPECT_EQ(turned->rect.Height(), 105);
  EXPECT_EQ(turned->rect.Width(), 5);
  const MarkPoints b = ComputeMarkPoints(bar->rect), t = ComputeMarkPoints(turned->rect);
  EXPECT_EQ(b.x, (std::array<int, 3>{7, 99, 191}));
  EXPECT_EQ(b.y[0], bar->rect.top - 8);
  EXPECT_EQ(b.y[2], bar->rect.bottom - 1 + 8);
  EXPECT_EQ(t.x[0], turned->rect.left - 8);
  EXPECT_EQ(t.x[2], turned->rect.right - 1 + 8);
  EXPECT_EQ(t.y, (std::array<int, 3>{7, 59, 111}));
  for (int w = 1; w <= 40; ++w) {
    const MarkPoints p = ComputeMarkPoints({10, 10, 10 + w, 10 + w});
    EXPECT_GE(p.x[1] - p.x[0], 8) << w;
    EXPECT_GE(p.x[2] - p.x[1], 8) << w;
    EXPECT_EQ(p.x, p.y);
    EXPECT_LE(p.x[0], 10);
    EXPECT_GE(p.x[2], 10 + w - 1);
  }
}

TEST(PreviewFitTest, HitTestTakesTheFirstPointWithinFourPixels) {
  const MarkPoints p = ComputeMarkPoints({20, 30, 120, 80});
  ASSERT_EQ(p.x, (std::array<int, 3>{20, 70, 119}));
  ASSERT_EQ(p.y, (std::array<int, 3>{30, 55, 79}));
  struct Case {
    int x, y;
    std::optional<std::pair<int, int>> hit;
  };
  const Case cases[] = {
      {20, 30, std::pair{0, 0}}, {16, 26, std::pair{0, 0}}, {24, 34, std::pair{0, 0}}, {15, 30, std::nullopt},
      {25, 30, std::nullopt},    {70, 55, std::pair{1, 1}}, {123, 83, std::pair{2, 2}}, {119, 84, std::nullopt},
      {70, 79, std::pair{1, 2}}, {45, 55, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HitMarkPoint(p, c.x, c.y), c.hit) << c.x << "," << c.y;
  // Overlapping squares of a one-pixel picture: x first, then y, first wins.
  const MarkPoints tiny{{0, 2, 4}, {0, 2, 4}};
  EXPECT_EQ(HitMarkPoint(tiny, 2, 2), (std::pair{0, 0}));
  EXPECT_EQ(HitMarkPoint(tiny, 8, 2), (std::pair{2, 0}));
  // Far-away points do not overflow.
  EXPECT_EQ(HitMarkPoint(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), std::nullopt);
}

}  // namespace
}  // namespace tessel
