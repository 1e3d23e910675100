// The rulers' numbers: spacings by label width and zoom, the minor ticks
// by the major spacing's length, labels without sign, inches, change
// detection, and damaged mappings that must neither loop nor overflow.
#include "tessel/app/layoutview/RulerScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessel/model/MeasureUnits.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {
namespace {

struct Ruler {
  explicit Ruler(double scale, int digitWidth = 6, int length = 400) {
    mapper.SetScale(scale);
    view.mapper = &mapper;
    view.length = length;
    view.digitWidth = digitWidth;
    view.layoutSize = 100;
    view.units = &units;
  }
  std::vector<RulerTick> Ticks() {
    scale.Update(1, view);
    return scale.Ticks(view);
  }
  MeasureUnits units;
  ViewMapper mapper;
  RulerView view;
  RulerScale scale;
};

TEST(RulerScale, ThreeDigitLabelsAtFourPixelsPerMillimetre) {
  Ruler r(4);
  r.mapper.scrollX = 400;  // the ruler shows 100 .. 200 mm
  const std::vector<RulerTick> ticks = r.Ticks();
  EXPECT_EQ(r.scale.majorSpacing, 10);
  EXPECT_EQ(r.scale.minorTicks, 9);
  EXPECT_DOUBLE_EQ(r.scale.minorSpacing, 1);
  EXPECT_EQ(r.scale.start, 100);
  EXPECT_EQ(r.scale.end, 210);
  ASSERT_GE(ticks.size(), 10u);
  // 100 mm at pixel 0, then nine minors a millimetre (4 px) apart, the
  // fifth longer.
  EXPECT_EQ(ticks[0], (RulerTick{0, 11, "100"}));
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(ticks[k], (RulerTick{4 * k, k == 5 ? 13 : 15, {}})) << k;
  EXPECT_EQ(ticks[10], (RulerTick{40, 11, "110"}));
  EXPECT_EQ(r.scale.SpacingsMm(r.view), (std::array<double, 3>{10, 1, 5}));
}

TEST(RulerScale, MinorTicksByTheMajorSpacingsLength) {
  const struct {
    double scale;
    int count;
    int middleFrom;
  } cases[] = {{31, 9, 13}, {30, 3, 13}, {13, 3, 13}, {12, 1, 13}, {9, 1, 13}, {8, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Ruler r(c.scale, 1, 100);  // labels of 1 digit: 6 pixels
    const std::vector<RulerTick> ticks = r.Ticks();
    EXPECT_EQ(r.scale.majorSpacing, 1);
    EXPECT_EQ(r.scale.minorTicks, c.count);
    ASSERT_GE(ticks.size(), 2u);
    if (c.count == 0) {
      EXPECT_FALSE(ticks[1].label.empty()) << "no minor ticks";
    } else if (c.count == 1) {
      EXPECT_EQ(ticks[1], (RulerTick{static_cast<int>(c.scale * 0.5 + 0.5), 13, {}}));
    } else if (c.count == 3) {
      EXPECT_EQ(ticks[1].from, 15);
      EXPECT_EQ(ticks[2].from, 13) << "the second of three is the middle";
      EXPECT_EQ(ticks[3].from, 15);
      EXPECT_EQ(ticks[2].at, static_cast<int>(c.scale * 0.5 + 0.5));
    } else {
      EXPECT_EQ(ticks[5].from, 13);
      EXPECT_EQ(ticks[4].from, 15);
    }
  }
}

TEST(RulerScale, NegativeValuesShowNoSignAndInchesCountInches) {
  Ruler r(4);
  r.mapper.scrollX = -200;  // from -50 mm
  std::vector<RulerTick> ticks = r.Ticks();
  EXPECT_EQ(r.scale.start, -60) << "one multiple further down";
  EXPECT_EQ(ticks[0].label, "60");
  // -60 mm is 240 pixels left of the layout's pixel 0, then 200 pixels of
  // scroll: 40 left of the ruler's start, where a guideline there is drawn.
  EXPECT_EQ(ticks[0].at, -40);
  EXPECT_EQ(RulerLabel(-0.5), "0");
  // At a scale of fractions of a pixel every tick, left of the origin as
  // right of it, lies on the nearest pixel.
  Ruler fraction(4.3);
  fraction.mapper.scrollX = -300;
  ticks = fraction.Ticks();
  int major = 0, left = 0;
  for (const RulerTick& t : ticks) {
    if (t.label.empty()) continue;
    const double v = fraction.scale.start + major++ * fraction.scale.majorSpacing;
    left += v < 0;
    EXPECT_EQ(t.at, std::lround(v * 4.3) + 300) << v;
  }
  EXPECT_GE(left, 5);

  Ruler inches(4);
  inches.units = MeasureUnits(MeasureUnits::kDefaultText, 1);
  ticks = inches.Ticks();
  EXPECT_EQ(inches.scale.majorSpacing, 1);
  std::vector<std::pair<int, std::string>> labelled;
  for (const RulerTick& t : ticks)
    if (!t.label.empty()) labelled.push_back({t.at, t.label});
  ASSERT_GE(labelled.size(), 3u);
  // Whole inches: 25.4 mm at 4 pixels per millimetre.
  EXPECT_EQ(labelled[0], (std::pair<int, std::string>{0, "0"}));
  EXPECT_EQ(labelled[1], (std::pair<int, std::string>{102, "1"}));
  EXPECT_EQ(labelled[2], (std::pair<int, std::string>{203, "2"}));
  EXPECT_NEAR(inches.scale.SpacingsMm(inches.view)[0], 25.4, 1e-12);
}

TEST(RulerScale, OnlyAChangeRecomputesUnlessForced) {
  Ruler r(4);
  EXPECT_TRUE(r.scale.Update(0, r.view));
  EXPECT_FALSE(r.scale.Update(0, r.view)) << "nothing changed";
  r.scale.majorSpacing = 99;
  EXPECT_FALSE(r.scale.Update(1, r.view)) << "forced: recomputed, no repaint asked";
  EXPECT_EQ(r.scale.majorSpacing, 10);
  for (auto change : {+[](Ruler& x) { x.mapper.scrollX += 1; }, +[](Ruler& x) { x.view.length += 1; },
                      +[](Ruler& x) { x.view.layoutSize += 1; }, +[](Ruler& x) { x.mapper.docOriginX += 1; }}) {
    change(r);
    EXPECT_TRUE(r.scale.Update(0, r.view));
    EXPECT_FALSE(r.scale.Update(0, r.view));
  }
  // Without a layout there is nothing to compute, and the ruler repaints.
  r.view.mapper = nullptr;
  EXPECT_TRUE(r.scale.Update(0, r.view));
  EXPECT_TRUE(r.scale.Ticks(r.view).empty());
}

// A damaged mapping: tiny, huge or NaN scales and far scrolls give a
// bounded number of ticks and saturated labels.
TEST(RulerScale, DamagedMappingsStayBounded) {
  for (double scale : {1e-300, 1e-9, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(scale);
    Ruler r(scale);
    r.mapper.scrollX = std::numeric_limits<int>::max();
    const std::vector<RulerTick> ticks = r.Ticks();
    EXPECT_LE(ticks.size(), size_t{RulerScale::kMaxLabels} * 10);
  }
  EXPECT_EQ(RulerLabel(1e300), std::to_string(std::numeric_limits<long>::max()));
  EXPECT_EQ(RulerLabel(-1e300), std::to_string(std::numeric_limits<long>::max()));
  EXPECT_EQ(RulerLabel(std::numeric_limits<double>::quiet_NaN()), "0");
}

}  // namespace
}  // namespace tessel
