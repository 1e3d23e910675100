#include "tessel/model/ViewMapper.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/LayoutTestElement.h"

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

// A ruler with fixed spacings that counts how often it was asked.
class FixedRuler final : public MapperRuler {
public:
  explicit FixedRuler(std::array<double, 3> mm = {}) : mm_(mm) {}
  void RecomputeForScale() override { ++recomputed; }
  std::array<double, 3> SpacingsMm() const override { return mm_; }
  int recomputed = 0;

private:
  std::array<double, 3> mm_;
};

struct ComputeCase {
  const char* name;
  double width, height;        // the layout, mm
  bool window;
  ISize client;
  int mode;
  double factor, centreX, centreY;
  double startScale;           // pixels per mm before
  std::array<double, 3> ruler; // both rulers' spacings (mm); all 0: no rulers
  double scale;                // pixels per mm after
  int layoutW, layoutH, originX, originY, scrollX, scrollY, canvasW, canvasH;
};

TEST(ViewMapperCompute, FitsZoomsAndSnaps) {
  const ComputeCase cases[] = {
      // Twice as wide as high in a square window: the width fits within
      // 10-pixel margins, both scales equal.
      {"fit 2:1", 200, 100, true, {420, 420}, 1, 1, 0, 0, 1, {}, 2, 400, 200, 10, 110, 0, 0, 420, 420},
      // Without a window there is no margin.
      {"fit no window", 200, 100, false, {400, 400}, 1, 1, 0, 0, 1, {}, 2, 400, 200, 0, 100, 0, 0, 400, 400},
      // Zooming stops at 200 pixels per millimetre, only in a window.
      // Without the pasteboard the canvas is the client area or the layout,
      // whichever is larger: a larger layout starts at the canvas's edge
      // and is scrolled to.
      {"zoom limit", 10, 10, true, {100, 100}, 3, 2, 5, 5, 150, {}, 200, 2000, 2000, 0, 0, 950, 950, 2000, 2000},
      {"zoom no limit", 10, 10, false, {100, 100}, 3, 2, 5, 5, 150, {}, 300, 3000, 3000, 0, 0, 1450, 1450, 3000, 3000},
      // A centre near the top-left corner scrolls to 0, not below.
      {"centre top left", 100, 100, true, {200, 200}, 3, 4, 1, 1, 1, {}, 4, 400, 400, 0, 0, 0, 0, 400, 400},
      // An empty layout in mode 2 fits the layout box (margins also
      // without a window).
      {"fit all empty", 200, 100, false, {420, 420}, 2, 1, 0, 0, 1, {}, 2, 400, 200, 10, 110, 0, 0, 420, 420},
      // Snapping: 13 mm is 13.65 pixels at the fitted scale; 14 pixels
      // would not fit, 13 do.
      {"snap", 100, 100, false, {105, 105}, 1, 1, 0, 0, 1, {13, 0, 6.5}, 1, 100, 100, 2, 2, 0, 0, 105, 105},
      // Only spacings longer than 10 pixels count: 5 mm (5.25 px) does not.
      {"snap longer", 100, 100, false, {105, 105}, 1, 1, 0, 0, 1, {5, 13, 0}, 1, 100, 100, 2, 2, 0, 0, 105, 105},
      // Zooming snaps in one pass, whether it fits or not.
      {"snap zoom", 100, 100, false, {105, 105}, 3, 2, 50, 50, 1, {13, 0, 0}, 2, 200, 200, 0, 0, 48, 48, 200, 200},
      // Nothing fits a 10-pixel client at any count: the loop stops at one
      // pixel per spacing instead of reaching a zero scale.
      {"snap to nothing", 100, 100, false, {10, 10}, 0, 1, 50, 50, 10, {2, 0, 0}, 0.5, 50, 50, 0, 0, 20, 20, 50, 50},
      // Guarded: a client of 20 pixels or less, an empty or non-finite
      // layout, a factor that is no scale: the last scale stays.
      {"tiny client", 100, 100, true, {20, 20}, 1, 1, 0, 0, 3, {}, 3, 300, 300, 0, 0, 140, 140, 300, 300},
      {"empty layout", 0, 0, true, {200, 200}, 1, 1, 0, 0, 3, {}, 3, 0, 0, 100, 100, 0, 0, 200, 200},
      {"nan layout", NAN, 5, true, {200, 200}, 1, 1, 0, 0, 3, {}, 3, kMin + 1, 15, 1073741923, 92, 0, 0, 200, 200},
      {"zero factor", 10, 10, true, {200, 200}, 3, 0, 5, 5, 3, {}, 3, 30, 30, 85, 85, 0, 0, 200, 200},
      {"nan factor", 10, 10, true, {200, 200}, 3, NAN, 5, 5, 3, {}, 3, 30, 30, 85, 85, 0, 0, 200, 200},
      // A sliver of a layout fits by its long side instead of dividing by
      // zero pixels for the short one.
      {"sliver", 0.01, 100000, true, {800, 600}, 1, 1, 0, 0, 1, {}, 580.0 / 100000, 0, 580, 400, 10, 0, 0, 800, 600},
  };
  for (const ComputeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPageLayoutSet set;
    CPageLayout& layout = *set.InsertLayout(0, c.width, c.height, nullptr);
    ViewMapper m;
    m.SetScale(c.startScale);
    FixedRuler horz(c.ruler), vert(c.ruler);
    const bool rulers = c.ruler != std::array<double, 3>{};
    m.Compute(layout, c.window, c.client, false, c.mode, c.factor, c.centreX, c.centreY, rulers ? &horz : nullptr,
              rulers ? &vert : nullptr);
    EXPECT_NEAR(m.pixelsPerMmX, c.scale, 1e-9);
    EXPECT_EQ(m.pixelsPerMmX, m.pixelsPerMmY);
    EXPECT_DOUBLE_EQ(m.mmPerPixelX * m.pixelsPerMmX, 1.0);
    EXPECT_GT(m.pixelsPerMmX, 0);
    EXPECT_EQ(horz.recomputed, rulers ? 1 : 0);
    EXPECT_EQ((std::array{m.layoutPixelsW, m.layoutPixelsH, m.originX, m.originY, m.scrollX, m.scrollY, m.canvasW,
                          m.canvasH}),
              (std::array{c.layoutW, c.layoutH, c.originX, c.originY, c.scrollX, c.scrollY, c.canvasW, c.canvasH}));
    if (rulers && c.mode != ViewMapper::kZoom && c.name != std::string("snap to nothing")) {
      // A fitted layout never grows past the client area.
      EXPECT_LE(m.layoutPixelsW, c.client.cx);
      EXPECT_LE(m.layoutPixelsH, c.client.cy);
    }
  }
}

TEST(ViewMapperCompute, FitAllAndThePasteboard) {
  CPageLayoutSet set;
  CPageLayout& layout = *set.InsertLayout(0, 100, 50, nullptr);
  ViewMapper m;
  // Fit all: the elements' bounds box, the pasteboard's too.
  layout.InsertElement(ElementRef(new LayoutTestElement(1, 10, 10, 20, 20)), false, -1);
  set.InsertPasteboardElement(ElementRef(new LayoutTestElement(2, 250, 30, 10, 20)), -1);
  m.Compute(layout, false, {520, 120}, false, ViewMapper::kFitAll, 1, 0, 0, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(m.pixelsPerMmX, 2);  // 250 mm across 500 pixels, 40 mm down 100
  EXPECT_EQ(m.scrollX, 270 + 160 - 260) << "the content's centre (135 mm) in the middle";

  // The canvas takes the box of three layouts each way, grown to the
  // pasteboard element on the right and made as wide on the left.
  m.SetScale(1);
  m.Compute(layout, false, {100, 100}, true, 0, 1, 50, 25, nullptr, nullptr);
  EXPECT_EQ(m.canvasW, 161 + 259);  // -160 .. 260 mm
  EXPECT_EQ(m.canvasH, 150);        // -50 .. 100 mm
  EXPECT_EQ(m.layoutPixelsW, 100);
  EXPECT_EQ(m.originX, 160);
  EXPECT_EQ(m.originY, 50);
  EXPECT_EQ(m.scrollX, 160);  // 50 + 160 - 50
  // Zoomed to the limit, the canvas is three layouts each way, and the
  // scroll brings the centre to the middle.
  m.Compute(layout, true, {100, 100}, true, ViewMapper::kZoom, 1000, 50, 25, nullptr, nullptr);
  EXPECT_EQ(m.pixelsPerMmX, 200);
  EXPECT_EQ(m.canvasW, 1 + 32000 + 51999);  // -160 .. 260 mm
  EXPECT_EQ(m.originX, (m.canvasW - 20000) / 2);
  EXPECT_EQ(m.scrollX, 10000 + m.originX - 50);
  // The pasteboard never makes the canvas smaller than the client.
  m.SetScale(1);
  m.Compute(layout, false, {1000, 1000}, true, 0, 1, 50, 25, nullptr, nullptr);
  EXPECT_EQ(m.canvasW, 1000);
  EXPECT_EQ(m.originX, 450);

  // An element far out at a high zoom saturates instead of overflowing.
  set.InsertPasteboardElement(ElementRef(new LayoutTestElement(3, 1e300, 1e300, 10, 10)), -1);
  m.SetScale(200);
  m.Compute(layout, true, {100, 100}, true, 0, 1, 50, 25, nullptr, nullptr);
  EXPECT_EQ(m.canvasW, kMax);
  EXPECT_GE(m.originX, 0);
}

// After Compute, every space converts to every other and back, and a
// document value comes back within one pixel's millimetres.
TEST(ViewMapperCompute, RoundTripsBetweenSpaces) {
  CPageLayoutSet set;
  CPageLayout& layout = *set.InsertLayout(0, 297, 210, nullptr);
  set.SetOrigin(12.5, -3);
  ViewMapper m;
  m.docOriginX = 12.5, m.docOriginY = -3;
  m.Compute(layout, true, {640, 480}, true, ViewMapper::kFitLayout, 1, 0, 0, nullptr, nullptr);
  m.Compute(layout, true, {640, 480}, true, ViewMapper::kZoom, 3, 40, 70, nullptr, nullptr);
  ASSERT_GT(m.scrollX, 0);
  const int spaces[] = {ViewMapper::kClient, ViewMapper::kCanvas, ViewMapper::kLayout};
  for (int from : spaces)
    for (int to : spaces)
      for (IPoint p : {IPoint{0, 0}, IPoint{-17, 33}, IPoint{639, 479}, IPoint{5000, -5000}}) {
        const IPoint there = m.ConvertPoint(p.x, p.y, from, to);
        EXPECT_EQ(m.ConvertPoint(there.x, there.y, to, from), p) << from << " -> " << to;
      }
  for (int space : spaces)
    for (int origin : {1, 2})
      for (double mm : {0.0, 40.0, -12.25, 296.9}) {
        const int x = m.DocToDeviceX(mm, origin, space, ViewMapper::kRoundX);
        const int y = m.DocToDeviceY(mm, origin, space, ViewMapper::kRoundY);
        EXPECT_NEAR(m.DeviceToDocX(x, space, origin), mm, m.mmPerPixelX * 0.5 + 1e-9);
        EXPECT_NEAR(m.DeviceToDocY(y, space, origin), mm, m.mmPerPixelY * 0.5 + 1e-9);
      }
}

}  // namespace
}  // namespace tessel
