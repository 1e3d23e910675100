// The sheet position picker's picture and hit tests without a widget: the
// pixel positions of sheets laid out into a control, the shrinking until
// everything fits, the order in which each placement type is hit, the
// remembered positions, and sheets and controls that leave nothing to show.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <set>

#include "tessel/imposition/MarkGrid.h"
#include "tessel/panes/marks/SheetPickerLayout.h"
#include "tessel/panes/tests/SheetPickerSamples.h"

namespace tessel {
namespace {

using testing::PickerSample;

PickerSheetNumbers Numbers(int columns, int rows, double trimW, double trimH, double sheetW, double sheetH,
                           std::vector<std::array<double, 2>> xg = {}, std::vector<std::array<double, 2>> yg = {}) {
  PickerSheetNumbers n;
  n.columns = columns;
  n.rows = rows;
  n.trimWidth = trimW;
  n.trimHeight = trimH;
  n.sheetWidth = sheetW;
  n.sheetHeight = sheetH;
  n.xGutters = xg.empty() ? std::vector<std::array<double, 2>>(static_cast<std::size_t>(columns - 1)) : xg;
  n.yGutters = yg.empty() ? std::vector<std::array<double, 2>>(static_cast<std::size_t>(rows - 1)) : yg;
  return n;
}

void PositionTables() {
  PickerSample sample;
  struct Case {
    const char* what;
    PickerSheetNumbers sheet;
    int width, height;
    double scale;
    int cellW, cellH;
    std::vector<int> x, y;
    std::array<int, 3> sheetX, sheetY;
  };
  const Case cases[] = {
      {"1 x 1, the sheet the size of the page", Numbers(1, 1, 100, 60, 100, 60), 217, 137, 2, 199, 119,
       {9, 108, 207}, {9, 68, 127}, {8, 107, 207}, {8, 67, 127}},
      {"2 x 2, halves (3, 7) and (2, 4)", Numbers(2, 2, 40, 30, 90, 66, {{3, 7}}, {{2, 4}}), 197, 149, 2, 79, 59,
       {10, 49, 88, 94, 108, 147, 186}, {10, 39, 68, 72, 80, 109, 138}, {8, 97, 187}, {8, 73, 139}},
      // Halves of 2.5, 6.4, 0 and 5.5 pixels round to 3, 6, 0 and 6; the
      // zero half puts the gutter centre on the edge of the page before it.
      {"3 x 2, halves rounded", Numbers(3, 2, 40, 30, 127.2, 62, {{1.25, 3.2}, {0, 2.75}}, {{1.5, 0.5}}), 317, 141,
       2, 79, 59, {33, 72, 111, 114, 120, 159, 198, 198, 204, 243, 282}, {10, 39, 68, 71, 72, 101, 130},
       {31, 157, 284}, {8, 69, 131}},
      // The sheet twice as wide as the page: the room shrinks from 200 to
      // 100 pixels before the sheet fits.
      {"1 x 1, the sheet forces the shrink", Numbers(1, 1, 100, 100, 200, 100), 217, 217, 1, 99, 99, {59, 108, 157},
       {59, 108, 157}, {8, 107, 207}, {58, 107, 157}},
      // At 2 pixels per mm the pages are 21 pixels and the four quarter
      // millimetre halves round up to a pixel each: 44 pixels in a room of
      // 43. One pixel less gives pages of 19 and halves of 0.
      {"2 x 1, rounded halves force the shrink", Numbers(2, 1, 10.5, 10, 21.5, 10, {{0.25, 0.25}}), 60, 117,
       42 / 21.5, 19, 19, {11, 20, 29, 29, 29, 38, 47}, {49, 58, 67}, {9, 29, 50}, {48, 57, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SheetPickerLayout layout(c.sheet, c.width, c.height);
    ASSERT_FALSE(layout.Empty());
    EXPECT_DOUBLE_EQ(layout.Scale(), c.scale);
    EXPECT_EQ(layout.CellWidth(), c.cellW);
    EXPECT_EQ(layout.CellHeight(), c.cellH);
    EXPECT_EQ(layout.X(), c.x);
    EXPECT_EQ(layout.Y(), c.y);
    EXPECT_EQ(layout.SheetX(), c.sheetX);
    EXPECT_EQ(layout.SheetY(), c.sheetY);
    EXPECT_EQ(layout.Block(), (PixelRect{c.x.front(), c.y.front(), c.x.back() + 1, c.y.back() + 1}));
    EXPECT_EQ(layout.CellRect(0, 0), (PixelRect{c.x[0], c.y[0], c.x[2] + 1, c.y[2] + 1}));
  }

  // The shared sample, read from a real sheet: halves in the front's order
  // and the sheet's own size; shrunk from 2.29 to 2 pixels per mm.
  const PickerSheetNumbers numbers = PickerSheetNumbers::Of(*sample.sheet);
  EXPECT_EQ(numbers.xGutters, (std::vector<std::array<double, 2>>{{5, 5}, {4, 6}}));
  EXPECT_DOUBLE_EQ(numbers.ContentWidth(), sample.sheet->ContentWidth());
  EXPECT_DOUBLE_EQ(numbers.ContentHeight(), sample.sheet->ContentHeight());
  const SheetPickerLayout layout(numbers, PickerSample::kWidth, PickerSample::kHeight);
  EXPECT_DOUBLE_EQ(layout.Scale(), 2);
  EXPECT_EQ(layout.X(), PickerSample::kX);
  EXPECT_EQ(layout.Y(), PickerSample::kY);
  EXPECT_EQ(layout.SheetX(), PickerSample::kSheetX);
  EXPECT_EQ(layout.SheetY(), PickerSample::kSheetY);
  EXPECT_EQ(layout.Sheet(), (PixelRect{8, 8, 328, 188}));

  // A sheet whose cells were never computed (empty rectangles) is drawn
  // from its grid, gutters and sizes all the same.
  auto uncomputed = std::make_unique<TemplateSheet>(sample.fixture.signature.get());
  uncomputed->SetPendingDimensions(kSingleSided, 2, 3);
  uncomputed->SetInitialGutters(true, 10, true, 10);
  uncomputed->ApplyDimensions(false);
  uncomputed->SetStoredSize(160, 90);
  ASSERT_TRUE(uncomputed->Cell(5).Rect(kFront).IsEmpty());
  const SheetPickerLayout fromUncomputed(PickerSheetNumbers::Of(*uncomputed), PickerSample::kWidth,
                                         PickerSample::kHeight);
  EXPECT_EQ(fromUncomputed.X(), (std::vector<int>{31, 70, 109, 119, 129, 168, 207, 217, 227, 266, 305}));
  EXPECT_EQ(fromUncomputed.Y(), PickerSample::kY);
}

void CellsAreTheLargestOddWidthThatFits() {
  // One page the size of the sheet: the page gets the whole room, made odd.
  const std::pair<int, int> cases[] = {{80, 79}, {81, 81}, {82, 81}, {2, 1}, {1, 1}};
  for (const auto& [room, cell] : cases) {
    SCOPED_TRACE(room);
    const SheetPickerLayout layout(Numbers(1, 1, 50, 50, 50, 50), room + SheetPickerLayout::kMargin, 300);
    EXPECT_EQ(layout.CellWidth(), cell);
    EXPECT_EQ(layout.X().back() - layout.X().front(), cell - 1);
  }
}

// The room shrunk one pixel at a time, as the picture was first made.
int ShrunkRoom(const PickerSheetNumbers& n, int width, int height) {
  auto round = [](double v) { return std::trunc(v + 0.5); };
  for (int w = width - 17, h = height - 17; w > 0 && h > 0; --w, --h) {
    const double s = std::min(w / n.ContentWidth(), h / n.ContentHeight());
    const double cw = 2 * std::floor((s * n.trimWidth + 1) / 2) - 1, ch = 2 * std::floor((s * n.trimHeight + 1) / 2) - 1;
    double bw = n.columns * cw, bh = n.rows * ch;
    for (const auto& g : n.xGutters) bw += round(s * g[0]) + round(s * g[1]);
    for (const auto& g : n.yGutters) bh += round(s * g[0]) + round(s * g[1]);
    if (bw <= width - 17 && round(s * n.sheetWidth) <= width - 17 && bh <= height - 17 &&
        round(s * n.sheetHeight) <= height - 17)
      return cw >= 1 && ch >= 1 ? w : -1;
  }
  return -1;
}

void HalvingFindsTheRoomThatShrinkingFinds() {
  std::mt19937 random(7);
  auto pick = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  for (int i = 0; i < 300; ++i) {
    const int columns = 1 + static_cast<int>(random() % 5), rows = 1 + static_cast<int>(random() % 4);
    std::vector<std::array<double, 2>> xg, yg;
    for (int g = 1; g < columns; ++g) xg.push_back({pick(0, 8), pick(0, 8)});
    for (int g = 1; g < rows; ++g) yg.push_back({pick(0, 8), pick(0, 8)});
    PickerSheetNumbers n = Numbers(columns, rows, pick(5, 300), pick(5, 300), 0, 0, xg, yg);
    n.xGutters = xg;
    n.yGutters = yg;
    n.sheetWidth = n.ContentWidth() * pick(0.5, 3);
    n.sheetHeight = n.ContentHeight() * pick(0.5, 3);
    const int width = 17 + static_cast<int>(random() % 400), height = 17 + static_cast<int>(random() % 400);
    SCOPED_TRACE(::testing::Message() << "sheet " << i << " in " << width << " x " << height);
    const int room = ShrunkRoom(n, width, height);
    const SheetPickerLayout layout(n, width, height);
    ASSERT_EQ(layout.Empty(), room < 0);
    if (room > 0) {
      EXPECT_DOUBLE_EQ(layout.Scale(), std::min(room / n.ContentWidth(), (room + height - width) / n.ContentHeight()));
    }
  }
}

// Each part of the picture's geometry in one program run.
TEST(SheetPickerLayout, Geometry) {
  for (const auto& [what, part] : {std::pair{"position tables", &PositionTables},
                                   {"odd cell widths", &CellsAreTheLargestOddWidthThatFits},
                                   {"halving against shrinking", &HalvingFindsTheRoomThatShrinkingFinds}}) {
    SCOPED_TRACE(what);
    part();
  }
}

TEST(SheetPickerLayout, NothingToShowForDegenerateSheetsAndControls) {
  TemplateSheet never(nullptr);  // no dimensions applied: no cells, no gutters
  PickerSample sample;
  const PickerSheetNumbers sampleNumbers = PickerSheetNumbers::Of(*sample.sheet);
  PickerSheetNumbers folded = Numbers(2, 1, 10, 10, 10, 10, {{-30, 0}});
  struct Case {
    const char* what;
    PickerSheetNumbers sheet;
    int width, height;
  } const cases[] = {
      {"a sheet without cells", PickerSheetNumbers::Of(never), 300, 300},
      {"the sample in a 1 x 1 control", sampleNumbers, 1, 1},
      {"the sample in a control no wider than its margin", sampleNumbers, 17, 300},
      {"the sample in a control one pixel wider than its margin", sampleNumbers, 18, 300},
      {"the sample in a control of negative size", sampleNumbers, -5, -40},
      {"the largest grid: pages under a pixel", Numbers(1000, 100, 210, 297, 210000, 29700), 1000, 900},
      {"pages of no width", Numbers(2, 2, 0, 10, 10, 10), 300, 300},
      {"gutters that leave no content", folded, 300, 300},
      {"gutters not matching the grid", Numbers(3, 1, 10, 10, 30, 10, {{1, 1}, {1, 1}, {1, 1}}), 300, 300},
      {"a sheet a billion times the page", Numbers(1, 1, 10, 10, 1e10, 10), 16777215, 16777215},
      {"an unbounded sheet", Numbers(1, 1, 10, 10, HUGE_VAL, 10), 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const SheetPickerLayout layout(c.sheet, c.width, c.height);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(layout.Empty());
    EXPECT_EQ(layout.CellAt(5, 5), (std::pair{-1, -1}));
    for (int type : {1, 2, 4, 8, 16, 32}) {
      for (int p = -20; p < 400; p += 3) EXPECT_FALSE(layout.Hit(type, {0, 0}, p, p / 2)) << type;
    }
  }

  // Zero gutters: neighbouring pages share their edge pixel and every
  // position stays inside the control.
  const SheetPickerLayout touching(Numbers(4, 3, 30, 20, 120, 60), 257, 137);
  ASSERT_FALSE(touching.Empty());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(touching.X()[4 * k + 2], touching.X()[4 * k + 4]);
    EXPECT_EQ(touching.X()[4 * k + 3], touching.X()[4 * k + 2]);
  }
  // The engine's largest grid in a large control still lays out.
  const SheetPickerLayout largest(Numbers(1000, 100, 2, 2, 2000, 200), 3017, 317);
  ASSERT_FALSE(largest.Empty());
  EXPECT_EQ(largest.X().size(), 3999u);
  EXPECT_LT(largest.Block().right, 3017);
}

// ---- hit tests on the shared sample (x and y positions in PickerSample) ----

struct HitCase {
  int x, y;
  std::optional<PickerPosition> hit;
};

void ExpectHits(const SheetPickerLayout& layout, int type, std::pair<int, int> hovered, const std::vector<HitCase>& cases) {
  for (const HitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << type << " at " << c.x << ", " << c.y);
    const auto hit = layout.Hit(type, hovered, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.hit.has_value());
    if (hit) {
      EXPECT_EQ(*hit, *c.hit) << hit->first << " " << hit->second;
    }
  }
}


void PointsWithinFourPixels(const SheetPickerLayout& layout) {
  // Page points only in the hovered cell (column 1, row 1: x 129..207,
  // y 108..166); the square is inclusive at four pixels.
  ExpectHits(layout, kPageBasedPoint, {1, 1},
             {{129, 108, PickerPosition{4, 4}}, {133, 112, PickerPosition{4, 4}}, {134, 108, std::nullopt},
              {125, 104, PickerPosition{4, 4}}, {168, 137, PickerPosition{5, 5}}, {207, 166, PickerPosition{6, 6}},
              {70, 59, std::nullopt}, {150, 137, std::nullopt}});
  ExpectHits(layout, kPageBasedPoint, {0, 0}, {{70, 59, PickerPosition{1, 1}}, {129, 108, std::nullopt}});
  ExpectHits(layout, kPageBasedPoint, {-1, -1}, {{70, 59, std::nullopt}});
  // Sheet points, the right and bottom ones on the sheet's last pixel.
  ExpectHits(layout, kSheetBasedPoint, {-1, -1},
             {{8, 8, PickerPosition{0, 0}}, {167, 97, PickerPosition{1, 1}}, {327, 187, PickerPosition{2, 2}},
              {331, 191, PickerPosition{2, 2}}, {332, 187, std::nullopt}, {167, 8, PickerPosition{1, 0}},
              {100, 97, std::nullopt}});
}

void PagePointsPreferTheHighestIndexes(const SheetPickerLayout&) {
  // Pages one pixel apart: every point of the one-pixel pages lies within
  // four pixels of the others, and the right and bottom edge wins.
  const SheetPickerLayout tiny(
      Numbers(1, 1, 1, 1, 1, 1), 18, 18);  // a one-pixel page in a one-pixel room
  ASSERT_FALSE(tiny.Empty());
  ExpectHits(tiny, kPageBasedPoint, {0, 0}, {{tiny.X()[0], tiny.Y()[0], PickerPosition{2, 2}}});
  // Sheet points go the other way: the first column and row win.
  ASSERT_EQ(tiny.SheetX(), (std::array<int, 3>{8, 8, 8}));
  ExpectHits(tiny, kSheetBasedPoint, {-1, -1}, {{8, 8, PickerPosition{0, 0}}});
  // A page three pixels wide: its three points a pixel apart.
  const SheetPickerLayout narrow(Numbers(1, 1, 3, 3, 3, 3), 20, 20);
  ASSERT_EQ(narrow.CellWidth(), 3);
  const int x0 = narrow.X()[0], y0 = narrow.Y()[0];
  ExpectHits(narrow, kPageBasedPoint, {0, 0}, {{x0 - 3, y0 - 3, PickerPosition{1, 1}}, {x0 - 4, y0 - 4, PickerPosition{0, 0}}});
}

void GutterPointsVerticalGuttersFirst(const SheetPickerLayout& layout) {
  ExpectHits(layout, kGutterBasedPoint, {-1, -1},
             {// on a vertical gutter: the highest y position within 4 pixels
              {119, 30, PickerPosition{3, 0}}, {123, 98, PickerPosition{3, 3}}, {215, 166, PickerPosition{7, 6}},
              {119, 75, std::nullopt},  // on the gutter's x but near no y position
              {119, 98, PickerPosition{3, 3}},
              // on a horizontal gutter only: the highest x within 4 pixels
              {70, 98, PickerPosition{1, 3}}, {305, 101, PickerPosition{10, 3}}, {90, 98, std::nullopt},
              // near neither
              {70, 59, std::nullopt}});
  // Pages of three pixels with gutters of one: the gutter centres are
  // three pixels apart, and the last one is tried first; along the
  // single row, the highest position within four pixels wins.
  const SheetPickerLayout close(Numbers(3, 1, 3, 3, 11, 3, {{1, 0}, {1, 0}}), 28, 60);
  ASSERT_EQ(close.X(), (std::vector<int>{9, 10, 11, 12, 12, 13, 14, 15, 15, 16, 17}));
  ExpectHits(close, kGutterBasedPoint, {-1, -1},
             {{13, close.Y()[0], PickerPosition{7, 2}}, {8, close.Y()[0], PickerPosition{3, 2}}});
}

void LinesAndCollationPlaces(const SheetPickerLayout& layout) {
  // Gutter lines: bands x - 2 .. x + 2 widened by four, from the block top
  // + 4 to its bottom - 4 (y 34 .. 162); outer edges as -1 and 4n - 1.
  ExpectHits(layout, kGutterBasedLine, {-1, -1},
             {{215, 60, PickerPosition{7, 1}}, {209, 60, PickerPosition{7, 1}}, {208, 60, std::nullopt},
              {221, 60, PickerPosition{7, 1}}, {222, 60, std::nullopt}, {305, 60, PickerPosition{11, 1}},
              {31, 60, PickerPosition{-1, 1}}, {119, 34, PickerPosition{3, 1}}, {119, 162, PickerPosition{3, 1}},
              // beyond the vertical band's ends, the horizontal bands there
              {119, 33, PickerPosition{-1, 0}}, {119, 163, PickerPosition{7, 0}}, {119, 23, std::nullopt}, {150, 98, PickerPosition{3, 0}},
              {150, 30, PickerPosition{-1, 0}}, {150, 166, PickerPosition{7, 0}}, {150, 172, PickerPosition{7, 0}},
              {150, 173, std::nullopt},
              // where a vertical and a horizontal band cross, the vertical one
              {119, 98, PickerPosition{3, 1}}});
  // Sheet lines from the sheet's top + 4 to its bottom - 4 (y 12 .. 183).
  ExpectHits(layout, kSheetBasedLine, {-1, -1},
             {{8, 100, PickerPosition{0, 1}}, {167, 50, PickerPosition{1, 1}}, {327, 100, PickerPosition{2, 1}},
              {100, 97, PickerPosition{1, 0}}, {100, 187, PickerPosition{2, 0}}, {100, 8, PickerPosition{0, 0}},
              {167, 97, PickerPosition{1, 1}}, {100, 50, std::nullopt}, {167, 10, PickerPosition{0, 0}}});
  // Collation places: beside row 0 the vertical segments run y 37 .. 81
  // (59 pixels shortened by 7 at each end), beside column 1 the horizontal
  // one x 138 .. 198 (79 pixels less 9); inflated by four pixels.
  ExpectHits(layout, kCollationPlace, {-1, -1},
             {{119, 59, PickerPosition{3, 1}}, {119, 33, PickerPosition{3, 1}}, {119, 32, std::nullopt},
              {119, 85, PickerPosition{3, 1}}, {126, 85, std::nullopt}, {215, 137, PickerPosition{7, 5}},
              {168, 98, PickerPosition{5, 3}}, {134, 98, PickerPosition{5, 3}}, {133, 98, std::nullopt},
              {70, 98, PickerPosition{1, 3}}, {104, 98, PickerPosition{1, 3}}, {105, 98, std::nullopt},
              // where the gutters cross, no segment
              {119, 98, std::nullopt}});
  // Without gutters the inflated segments overlap at the corners: the
  // vertical ones first, the last row first.
  const SheetPickerLayout touching(Numbers(2, 2, 30, 30, 60, 60), 77, 77);
  ASSERT_EQ(touching.X(), (std::vector<int>{10, 24, 38, 38, 38, 52, 66}));
  ExpectHits(touching, kCollationPlace, {-1, -1},
             {{38, 36, PickerPosition{3, 1}}, {38, 38, PickerPosition{3, 5}}, {36, 38, PickerPosition{3, 5}},
              {30, 38, PickerPosition{1, 3}}, {45, 38, PickerPosition{5, 3}}});
}

void OneByOneSheetOffersOnlyItsOuterEdges(PickerSample& sample) {
  const TemplateSheet& single = sample.Add(1, 1, 0);
  const SheetPickerLayout layout(PickerSheetNumbers::Of(single), 200, 200);
  ASSERT_FALSE(layout.Empty());
  EXPECT_TRUE(layout.GutterPoints().empty());
  EXPECT_TRUE(layout.CollationPlaces().empty());
  EXPECT_EQ(layout.GutterLines(true), (std::vector<int>{-1, 3}));
  std::set<std::pair<int, int>> lines;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      EXPECT_FALSE(layout.Hit(kGutterBasedPoint, {0, 0}, x, y));
      EXPECT_FALSE(layout.Hit(kCollationPlace, {0, 0}, x, y));
      if (const auto hit = layout.Hit(kGutterBasedLine, {0, 0}, x, y)) lines.insert({hit->first, hit->second});
    }
  }
  EXPECT_EQ(lines, (std::set<std::pair<int, int>>{{-1, 0}, {-1, 1}, {3, 0}, {3, 1}}));
}

// The hit tests of every type in one program run.
TEST(SheetPickerLayout, HitTests) {
  PickerSample sample;
  const SheetPickerLayout layout(PickerSheetNumbers::Of(*sample.sheet), PickerSample::kWidth, PickerSample::kHeight);
  ASSERT_FALSE(layout.Empty());
  for (const auto& [what, part] : {std::pair{"points", &PointsWithinFourPixels},
                                   {"page points' order", &PagePointsPreferTheHighestIndexes},
                                   {"gutter points", &GutterPointsVerticalGuttersFirst},
                                   {"lines and collation places", &LinesAndCollationPlaces}}) {
    SCOPED_TRACE(what);
    part(layout);
  }
  SCOPED_TRACE("1 x 1 sheet");
  OneByOneSheetOffersOnlyItsOuterEdges(sample);
}

// ---- the remembered positions ----

void RemembersAPositionPerType(const MarkGrid& grid) {
  SheetPickerState state(grid);
  // After Reset: page and sheet points at 0, 0, no gutter point or
  // collation place, no gutter line, the first sheet line.
  const std::vector<std::pair<int, PickerPosition>> reset = {
      {1, {0, 0}}, {2, {0, 0}}, {4, {-1, -1}}, {32, {-1, -1}}, {8, {-1, 0}}, {16, {0, 0}}};
  for (const auto& [type, p] : reset) EXPECT_EQ(state.Remembered(type), p) << type;

  state.SetPoint(kPageBasedPoint, 5, 6);
  EXPECT_EQ(state.Hovered(), (std::pair{1, 1}));
  state.SetPoint(kGutterBasedPoint, 3, 2);
  state.SetPoint(kCollationPlace, 7, 1);
  state.SetLine(kSheetBasedLine, 2, 1);
  EXPECT_EQ(state.GetLineIndex(), 2);
  EXPECT_EQ(state.GetFirstIndex(), -1);
  state.SetType(kGutterBasedPoint);
  EXPECT_EQ(state.GetFirstIndex(), 3);
  EXPECT_EQ(state.GetSecondIndex(), 2);
  EXPECT_EQ(state.GetLineIndex(), -1);
  state.SetType(kPageBasedPoint);
  EXPECT_EQ(state.GetFirstIndex(), 5);
  EXPECT_EQ(state.GetSecondIndex(), 6);
  state.SetType(kCollationPlace);
  EXPECT_EQ(state.GetFirstIndex(), 7);
  // SetPoint of a line type stores nothing, but takes the type.
  state.SetPoint(kGutterBasedLine, 3, 0);
  EXPECT_EQ(state.Type(), kGutterBasedLine);
  EXPECT_EQ(state.Remembered(kGutterBasedLine), (PickerPosition{-1, 0}));

  state.Reset();
  for (const auto& [type, p] : reset) EXPECT_EQ(state.Remembered(type), p) << type;
  EXPECT_EQ(state.Hovered(), (std::pair{-1, -1}));
}

// The sample: 3 columns (last position 10), 2 rows (last 6).
void OuterGutterLinesAreHeldOutsideTheGrid(const MarkGrid& grid, const PickerSample& sample) {
  SheetPickerState state(grid);
  const SheetPickerLayout layout(PickerSheetNumbers::Of(*sample.sheet), PickerSample::kWidth, PickerSample::kHeight);
  struct Case {
    int index, vertical, held, read;
    int drawnAt;  // the band's centre pixel
  } const cases[] = {
      {0, 1, -1, 0, 31},   {-3, 1, -1, 0, 31},  {3, 1, 3, 3, 119},  {7, 1, 7, 7, 215},    {10, 1, 11, 10, 305},
      {11, 1, 11, 10, 305}, {40, 1, 11, 10, 305}, {0, 0, -1, 0, 30}, {6, 0, 7, 6, 166}, {3, 0, 3, 3, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.vertical);
    state.SetLine(kGutterBasedLine, c.index, c.vertical);
    EXPECT_EQ(state.Remembered(kGutterBasedLine), (PickerPosition{c.held, c.vertical}));
    EXPECT_EQ(state.GetLineIndex(), c.read);
    EXPECT_EQ(state.GetLineOrientation(), c.vertical);
    const PixelRect band = layout.GutterLine(c.held, c.vertical != 0);
    EXPECT_EQ(c.vertical ? band.left + 2 : band.top + 2, c.drawnAt);
    ASSERT_TRUE(state.Chosen());
    // What the picker reads back is a line the mark grid places.
    EXPECT_TRUE(grid.Line(kGutterBasedLine, c.vertical, state.GetLineIndex(), 0, 0, 1));
  }
}

void PicksNotifyAsThePageExpects(const MarkGrid& grid) {
  SheetPickerState state(grid);
  state.SetPoint(kSheetBasedPoint, 1, 1);
  EXPECT_FALSE(state.Pick({1, 1}));  // the chosen point: nothing to tell
  EXPECT_TRUE(state.Pick({2, 0}));
  EXPECT_EQ(state.Remembered(kSheetBasedPoint), (PickerPosition{2, 0}));
  state.SetLine(kGutterBasedLine, 7, 1);
  EXPECT_TRUE(state.Pick({7, 1}));  // the chosen line: told again
  EXPECT_TRUE(state.Pick({11, 1}));
  EXPECT_EQ(state.GetLineIndex(), 10);
  state.SetType(-1);
  EXPECT_FALSE(state.Pick({1, 1}));

  // Leaving the control puts the hovered cell back on the chosen page
  // point's cell; a point from another grid has none.
  state.SetPoint(kPageBasedPoint, 9, 5);
  state.SetHovered({0, 0});
  state.Leave();
  EXPECT_EQ(state.Hovered(), (std::pair{2, 1}));
  state.SetPoint(kPageBasedPoint, 13, 1);
  EXPECT_FALSE(state.Chosen());
  EXPECT_EQ(state.Hovered(), (std::pair{-1, -1}));
  state.SetHovered({1, 0});
  state.Leave();
  EXPECT_EQ(state.Hovered(), (std::pair{-1, -1}));
}

TEST(SheetPickerState, RememberedPositionsAndPicks) {
  PickerSample sample;
  const MarkGrid grid(*sample.sheet, kFront);
  {
    SCOPED_TRACE("a position per type");
    RemembersAPositionPerType(grid);
  }
  {
    SCOPED_TRACE("outer gutter lines");
    OuterGutterLinesAreHeldOutsideTheGrid(grid, sample);
  }
  SCOPED_TRACE("picks");
  PicksNotifyAsThePageExpects(grid);
}

// Every position the picture can be clicked to, on sheets of several
// grids, is one the mark grid places, read back as the mark page reads it.
TEST(SheetPickerState, EveryPickablePositionIsOnTheMarkGrid) {
  PickerSample sample;
  std::vector<const TemplateSheet*> sheets = {sample.sheet, &sample.Add(1, 1, 0), &sample.Add(2, 2, 3),
                                              &sample.Add(1, 4, 0)};
  for (const TemplateSheet* sheet : sheets) {
    SCOPED_TRACE(::testing::Message() << sheet->Columns() << " x " << sheet->Rows());
    const MarkGrid grid(*sheet, kFront);
    const SheetPickerLayout layout(PickerSheetNumbers::Of(*sheet), 240, 160);
    ASSERT_FALSE(layout.Empty());
    for (int type : {1, 2, 4, 8, 16, 32}) {
      std::set<std::pair<int, int>> seen;
      for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 240; ++x) {
          const auto hit = layout.Hit(type, layout.CellAt(x, y), x, y);
          if (!hit || !seen.insert({hit->first, hit->second}).second) continue;
          SheetPickerState state(grid);
          state.SetType(type);
          state.Pick(*hit);
          SCOPED_TRACE(::testing::Message() << "type " << type << ": " << hit->first << ", " << hit->second);
          ASSERT_TRUE(state.Chosen());
          if (IsPointPlacement(type)) {
            EXPECT_TRUE(grid.Point(type, state.GetFirstIndex(), state.GetSecondIndex()));
            const int fx = state.GetFirstIndex() % 4, fy = state.GetSecondIndex() % 4;
            const bool kindOk = type == kPageBasedPoint    ? fx != 3 && fy != 3
                                : type == kGutterBasedPoint ? fx == 3 || fy == 3
                                : type == kCollationPlace   ? (fx == 3 && fy == 1) || (fx == 1 && fy == 3)
                                                            : true;
            EXPECT_TRUE(kindOk);
          } else {
            EXPECT_TRUE(grid.Line(type, state.GetLineOrientation(), state.GetLineIndex(), 0, 0, 1));
          }
        }
      }
      // Every kind of position the type offers can be reached.
      const std::size_t expected = type == kPageBasedPoint     ? 9u * sheet->Columns() * sheet->Rows()
                                   : type == kSheetBasedPoint  ? 9u
                                   : type == kSheetBasedLine   ? 6u
                                   : type == kGutterBasedLine  ? sheet->Columns() + sheet->Rows() + 2u
                                   : type == kGutterBasedPoint ? layout.GutterPoints().size()
                                                               : layout.CollationPlaces().size();
      EXPECT_EQ(seen.size(), expected) << "type " << type;
    }
  }
}

}  // namespace
}  // namespace tessel
