// The grid marks refer to: grid points and their free distances on both
// sides, corners, placement lines, and the layout of block marks.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "common/Numbers.h"
#include "tessel/imposition/SheetBlockMark.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/tests/ImpositionFakes.h"

namespace tessel {
namespace {

using testing::TemplateFixture;

std::string GridNum(double v) { return v == kUnlimitedDistance ? "inf" : common::FormatShortest(v); }
std::string DescribeGridRect(const DRect& r) {
  return r.IsEmpty() ? "empty" : GridNum(r.x0) + " " + GridNum(r.y0) + " " + GridNum(r.x1) + " " + GridNum(r.y1);
}

// A block of a fixed size (swapped by odd rotations) that prints nothing.
class TestBlockMark final : public SheetBlockMark {
public:
  TestBlockMark(TemplateSheet* sheet, double w, double h) : SheetBlockMark(sheet, MarkKind::Text), width(w), height(h) {}
  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override {
    common::Ref<TestBlockMark> copy(new TestBlockMark(sheet, width, height));
    copy->CopyValues(*this);
    return copy;
  }
  std::string GetKindName() const override { return "Test block"; }
  void GetBlockSize(double& w, double& h) const override {
    w = rotation % 2 ? height : width;
    h = rotation % 2 ? width : height;
  }
  void GenerateElements(int, const CPageLayout&, double, double, CElementRefList&) const override {}
  void Write(std::string&) const override {}
  void Read(CKeywordReader&) override {}
  double width, height;
};

// "x before after" of a column position, or "none".
std::string ColumnAt(const SheetMark& mark, int side, int column) {
  const auto p = mark.GridPoint(side, kPageBasedPoint, column, 0);
  return p ? GridNum(p->x) + " " + GridNum(p->beforeX) + " " + GridNum(p->afterX) : "none";
}
std::string RowAt(const SheetMark& mark, int side, int row) {
  const auto p = mark.GridPoint(side, kPageBasedPoint, 0, row);
  return p ? GridNum(p->y) + " " + GridNum(p->beforeY) + " " + GridNum(p->afterY) : "none";
}

TEST(MarkGrid, PointsAndFreeDistances) {
  struct Case {
    const char* what;
    int style, rows, columns;
    std::vector<double> columnGutters, rowGutters;
    bool alongColumns;
    int side, position;
    const char* expected;  // "x before after" along the axis
  };
  const Case cases[] = {
      {"one column: left edge", kSheetwiseTurn, 1, 1, {}, {}, true, kFront, 0, "0 inf 105"},
      {"one column: centre", kSheetwiseTurn, 1, 1, {}, {}, true, kFront, 1, "105 105 105"},
      {"one column: right edge", kSheetwiseTurn, 1, 1, {}, {}, true, kFront, 2, "210 105 inf"},
      {"halves 3 and 5: right edge of column 0", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kFront, 2, "210 105 3"},
      {"halves 3 and 5: gutter centre", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kFront, 3, "213 3 5"},
      {"halves 3 and 5: left edge of column 1", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kFront, 4, "218 5 105"},
      {"halves 3 and 5: last edge", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kFront, 6, "428 105 inf"},
      // Three columns with gaps (1, 2) and (3, 4): the back of a turn style
      // reads 4, 3, 2, 1; the back of a tumble style reads the front order.
      {"three columns, Turn back: gap 0", kSheetwiseTurn, 1, 3, {1, 2, 3, 4}, {}, true, kBack, 3, "214 4 3"},
      {"three columns, Turn back: gap 1", kSheetwiseTurn, 1, 3, {1, 2, 3, 4}, {}, true, kBack, 7, "429 2 1"},
      {"three columns, Tumble back: gap 0", kSheetwiseTumble, 1, 3, {1, 2, 3, 4}, {}, true, kBack, 3, "211 1 2"},
      {"three columns, Work & Turn back: gap 0", kWorkAndTurn, 1, 3, {1, 2, 3, 4}, {}, true, kBack, 3, "214 4 3"},
      {"three columns, front: gap 1", kSheetwiseTurn, 1, 3, {1, 2, 3, 4}, {}, true, kFront, 7, "426 3 4"},
      {"three rows, Tumble back: row gap 0", kSheetwiseTumble, 3, 1, {}, {1, 2, 3, 4}, false, kBack, 3, "301 4 3"},
      {"three rows, Turn back: row gap 0", kSheetwiseTurn, 3, 1, {}, {1, 2, 3, 4}, false, kBack, 3, "298 1 2"},
      {"three rows: bottom edge", kSheetwiseTurn, 3, 1, {}, {1, 2, 3, 4}, false, kFront, 10, "901 148.5 inf"},
      // Beyond the grid and negative: no point, nothing read.
      {"one column, position 7", kSheetwiseTurn, 1, 1, {}, {}, true, kFront, 7, "none"},
      {"one column, position 3 (no gutter after the last column)", kSheetwiseTurn, 1, 1, {}, {}, true, kFront, 3,
       "none"},
      {"two columns, position 7", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kBack, 7, "none"},
      {"negative position", kSheetwiseTurn, 1, 2, {3, 5}, {}, true, kFront, -1, "none"},
      {"one row, row position 3", kSheetwiseTurn, 1, 1, {}, {}, false, kFront, 3, "none"},
  };
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& sheet = f.AddSheet(c.style, c.rows, c.columns);
    sheet.SetGutterArrays(c.columnGutters, c.rowGutters);
    sheet.ComputeCells();
    SheetCropMark mark(&sheet);
    EXPECT_EQ(c.alongColumns ? ColumnAt(mark, c.side, c.position) : RowAt(mark, c.side, c.position), c.expected)
        << c.what;
  }
}

TEST(MarkGrid, SheetBasedPointsUseTheContent) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 2, 2, 5);  // content 430 x 604
  SheetCropMark mark(&sheet);
  auto at = [&](int column, int row) {
    const auto p = mark.GridPoint(kFront, kSheetBasedPoint, column, row);
    return p ? GridNum(p->x) + " " + GridNum(p->y) : "none";
  };
  EXPECT_EQ(at(0, 0), "0 0");
  EXPECT_EQ(at(1, 2), "215 604");
  EXPECT_EQ(at(2, 1), "430 302");
  EXPECT_EQ(at(3, 0), "none");
  EXPECT_EQ(at(0, -1), "none");
}

// Along every axis, side and work style, a grid point never moves left
// (up) as its position grows, whatever the (non-negative) gutters.
TEST(MarkGrid, PointsNeverGoBackAsThePositionGrows) {
  std::mt19937 random(40);
  std::uniform_real_distribution<double> half(0, 20);
  std::uniform_int_distribution<int> count(1, 6);
  for (int trial = 0; trial < 60; ++trial) {
    TemplateFixture f;
    const int style = trial % 5, rows = count(random), columns = count(random);
    TemplateSheet& sheet = f.AddSheet(style, rows, columns);
    std::vector<double> cg(2 * (columns - 1)), rg(2 * (rows - 1));
    for (double& v : cg) v = half(random);
    for (double& v : rg) v = half(random);
    sheet.SetGutterArrays(cg, rg);
    sheet.ComputeCells();
    for (int side : {kFront, kBack}) {
      const MarkGrid grid(sheet, side);
      double lastX = -1, lastY = -1;
      for (int p = 0; p <= 4 * columns - 2; ++p) {
        const auto point = grid.Point(kPageBasedPoint, p, 0);
        ASSERT_TRUE(point) << p;
        EXPECT_GE(point->x, lastX) << "style " << style << " side " << side << " column position " << p;
        lastX = point->x;
      }
      for (int p = 0; p <= 4 * rows - 2; ++p) {
        const auto point = grid.Point(kPageBasedPoint, 0, p);
        ASSERT_TRUE(point) << p;
        EXPECT_GE(point->y, lastY) << "style " << style << " side " << side << " row position " << p;
        lastY = point->y;
      }
      // The last edge is the content's far edge, where the cells end.
      EXPECT_DOUBLE_EQ(lastX, sheet.ContentWidth());
      EXPECT_DOUBLE_EQ(lastY, sheet.ContentHeight());
    }
  }
}

std::string Corners(const TemplateSheet& sheet, int column, int row) {
  std::vector<GridCorner> out;
  MarkGrid(sheet, kFront).Classify(column, row, out);
  std::string s;
  for (const GridCorner& c : out) s += (s.empty() ? "" : " ") + std::to_string(c.kind);
  return s.empty() ? "-" : s;
}

TEST(MarkGrid, CornersOfGridPoints) {
  TemplateFixture f;
  // Two touching columns over two rows with a row gutter of 4 + 4.
  TemplateSheet& touching = f.AddSheet(kSheetwiseTurn, 2, 2);
  touching.SetGutterArrays({0, 0}, {4, 4});
  touching.ComputeCells();
  struct Case {
    int column, row;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, "1"},    {1, 0, "7"},  {2, 0, "-"},  // the right corner faces the touching page
      {3, 0, "9"},    {4, 0, "-"},  {6, 0, "2"},  {0, 1, "5"}, {2, 1, "-"}, {4, 1, "-"}, {6, 1, "6"},
      {1, 1, "-"},  // a page centre is no corner
      {0, 2, "3"},    {1, 2, "8"},  {6, 2, "4"},  {0, 3, "10"}, {3, 3, "9 10"}, {0, 4, "1"}, {6, 6, "4"},
      {7, 0, "-"},    {0, 7, "-"},  {-4, 0, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Corners(touching, c.column, c.row), c.expected) << c.column << ", " << c.row;
  std::vector<GridCorner> out;
  MarkGrid(touching, kFront).Classify(3, 3, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(GridNum(out[0].x) + " " + GridNum(out[0].y) + " " + GridNum(out[0].beforeY) + " " + GridNum(out[0].afterY), "210 301 4 4");
}

TEST(MarkGrid, PlacementLines) {
  TemplateFixture f;
  TemplateSheet& sheet = f.AddSheet(kSheetwiseTurn, 1, 2, 5);  // content 430 x 297
  sheet.SetStoredSize(530, 400);                                // margins 50 left and right, 51.5 top and bottom
  sheet.ComputeCells();
  SheetCropMark mark(&sheet);
  auto line = [&](int type, int vertical, int position, double offset, double inset, double size) {
    const auto e = mark.GridLine(kFront, type, vertical, position, offset, inset, size);
    return e ? GridNum(e->x1) + " " + GridNum(e->y1) + " " + GridNum(e->x2) + " " + GridNum(e->y2) : "none";
  };
  // A horizontal gutter based line at row position 0, offset 2, block 4 high:
  // the block's centre 4 mm above the content.
  EXPECT_EQ(line(kGutterBasedLine, 0, 0, 2, 0, 4), "0 -4 430 -4");
  EXPECT_EQ(line(kGutterBasedLine, 0, 0, 2, 3, 4), "3 -4 427 -4");
  EXPECT_EQ(line(kGutterBasedLine, 0, 2, 2, 0, 4), "0 301 430 301");  // bottom edge: outside, below
  EXPECT_EQ(line(kGutterBasedLine, 1, 3, 1, 10, 6), "216 10 216 287");  // inner: centre offset right of the gutter
  EXPECT_EQ(line(kGutterBasedLine, 1, 0, 2, 0, 6), "-5 0 -5 297");
  EXPECT_EQ(line(kGutterBasedLine, 1, 6, 2, 0, 6), "435 0 435 297");
  EXPECT_EQ(line(kGutterBasedLine, 1, 7, 2, 0, 6), "none");
  EXPECT_EQ(line(kGutterBasedLine, 0, -1, 2, 0, 6), "none");
  // Sheet based lines, against the paper's edges.
  EXPECT_EQ(line(kSheetBasedLine, 1, 0, 2, 5, 4), "-46 -46.5 -46 343.5");
  EXPECT_EQ(line(kSheetBasedLine, 1, 1, 2, 5, 4), "217 -46.5 217 343.5");
  EXPECT_EQ(line(kSheetBasedLine, 1, 2, 2, 5, 4), "476 -46.5 476 343.5");
  EXPECT_EQ(line(kSheetBasedLine, 0, 0, 2, 5, 4), "-45 -47.5 475 -47.5");
  EXPECT_EQ(line(kSheetBasedLine, 0, 2, 2, 5, 4), "-45 344.5 475 344.5");
  EXPECT_EQ(line(kSheetBasedLine, 0, 3, 2, 5, 4), "none");
}

// A block of 20 x 5 on a 2 x 1 sheet of 200 x 100 pages, no gutters.
struct BlockSheet {
  BlockSheet(int style = kSheetwiseTurn) : sheet(f.AddSheet(style, 1, 2)) {
    f.tpl->SetTrimWidth(200);
    f.tpl->SetTrimHeight(100);
    block = common::Ref<TestBlockMark>(new TestBlockMark(&sheet, 20, 5));
    sheet.AddMark(block);
    sheet.ComputeCells();
  }
  TemplateFixture f;
  TemplateSheet& sheet;
  common::Ref<TestBlockMark> block;
};

TEST(BlockMark, PointPlacementAlignsTheBlock) {
  struct Case {
    int h, v, rotation;
    const char* expected;
  };
  const Case cases[] = {
      {1, 2, 0, "90 45 110 50"}, {0, 0, 0, "100 50 120 55"}, {2, 1, 0, "80 47.5 100 52.5"},
      {0, 2, 1, "100 30 105 50"},  // an odd rotation swaps the size
      {7, -1, 0, "100 50 120 55"},  // unknown alignments keep the left (top) edge
  };
  for (const Case& c : cases) {
    BlockSheet s;
    s.block->anchor.InitPoint(kPageBasedPoint, 0, 0, 100, 50);
    s.block->hAlign = {c.h, c.h};
    s.block->vAlign = {c.v, c.v};
    s.block->rotation = c.rotation;
    s.sheet.ComputeCells();
    EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), c.expected) << c.h << " " << c.v << " " << c.rotation;
  }
}

TEST(BlockMark, BackIsMirroredAcrossTheContent) {
  struct Case {
    int style, mirror;
    const char* back;
  };
  const Case cases[] = {
      {kSheetwiseTurn, 1, "370 20 390 25"},  {kWorkAndTurn, 1, "370 20 390 25"},
      {kSheetwiseTumble, 1, "10 75 30 80"},  {kSheetwiseTurn, 0, "10 20 30 25"},
      {kSingleSided, 1, "empty"},  // the back of a Single Sided sheet is never laid out
  };
  for (const Case& c : cases) {
    BlockSheet s(c.style);
    s.block->anchor.InitPoint(kPageBasedPoint, 0, 0, 10, 20);
    s.block->mirrorOnBack = c.mirror;
    s.sheet.ComputeCells();
    ASSERT_EQ(s.sheet.ContentWidth(), 400);
    EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "10 20 30 25") << c.style;
    EXPECT_EQ(DescribeGridRect(s.block->Rect(kBack)), c.back) << c.style << " mirror " << c.mirror;
  }
}

TEST(BlockMark, LinePlacementSpansTheLine) {
  BlockSheet s;
  // A horizontal gutter line above the content: the block 4 mm high with
  // its centre 4 mm above the content, shortened by 3 at each end.
  s.block->height = 4;
  s.block->anchor.InitLine(kGutterBasedLine, 0, 0, 2, 3);
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "3 -6 397 -2");
  EXPECT_EQ(s.block->SpaceTop(kFront), 6);
  EXPECT_EQ(s.sheet.TopMargin(kFront), 6);  // the automatic margin makes room for it
  EXPECT_EQ(s.block->SpaceLeft(kFront), 0);
  // A vertical line at the gutter between the columns: centred 1 mm right of it.
  s.block->anchor.InitLine(kGutterBasedLine, 1, 3, 1, 0);
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "191 0 211 100");
  // The back takes the front's line, then is mirrored when asked.
  s.block->mirrorOnBack = 1;
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kBack)), "189 0 209 100");
}

TEST(BlockMark, SheetPlacedMarksNeedNoMarginAndComeSecond) {
  BlockSheet s;
  s.block->anchor.InitLine(kSheetBasedLine, 0, 0, 1, 0);
  EXPECT_FALSE(s.block->IsOnSide(kFront));
  s.sheet.SetStoredSize(-1000, -1000);
  s.sheet.ComputeCells();
  // With automatic margins of 0 the block lies 1 mm inside the content.
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "0 1 400 6");
  EXPECT_EQ(s.block->SpaceTop(kFront), 0);
  s.block->anchor.InitPoint(kSheetBasedPoint, 2, 2, 0, 0);
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "400 100 420 105");
  EXPECT_EQ(s.block->SpaceRight(kFront), 0);
  EXPECT_EQ(s.block->SpaceBottom(kFront), 0);
  s.block->anchor.InitPoint(kGutterBasedPoint, 6, 2, 0, 0);
  s.sheet.ComputeCells();
  EXPECT_EQ(s.block->SpaceRight(kFront), 20);
  EXPECT_EQ(s.block->SpaceBottom(kFront), 5);
}

TEST(BlockMark, UnselectedSideKeepsItsRectangleAndOffGridSidesAreEmpty) {
  BlockSheet s;
  s.block->anchor.InitPoint(kPageBasedPoint, 0, 0, 10, 20);
  s.sheet.ComputeCells();
  s.block->sides = 1;
  s.block->anchor.InitPoint(kPageBasedPoint, 2, 0, 10, 20);
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "210 20 230 25");
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kBack)), "10 20 30 25");
  // A column position beyond the two columns, and a sheet point beyond 2:
  // the side has no place on this sheet.
  s.block->anchor.column = {7, 7};
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "empty");
  EXPECT_EQ(s.block->SpaceRight(kFront) + s.block->SpaceLeft(kFront) + s.block->SpaceBottom(kFront), 0);
  s.block->anchor.InitPoint(kSheetBasedPoint, 3, 0, 0, 0);
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "empty");
  // An unknown placement type places nothing either.
  s.block->anchor.type = 3;
  s.sheet.ComputeCells();
  EXPECT_EQ(DescribeGridRect(s.block->Rect(kFront)), "empty");
}

TEST(BlockMark, CloneCopiesPlacementAndGeometry) {
  BlockSheet s;
  s.block->anchor.InitPoint(kPageBasedPoint, 4, 2, 1, 2);
  s.block->hAlign = {1, 2};
  s.block->vAlign = {2, 0};
  s.block->rotation = 3;
  s.block->mirrorOnBack = 1;
  s.block->signatureMode = 1;
  s.block->signatureNumber = 4;
  s.block->SetSpotColors("Gold");
  s.sheet.ComputeCells();
  TemplateFixture other;
  TemplateSheet& target = other.AddSheet(kSheetwiseTurn, 1, 1);
  const auto copy = s.block->Clone(&target);
  auto* block = static_cast<TestBlockMark*>(copy.get());
  EXPECT_EQ(copy->Sheet(), &target);
  EXPECT_EQ(copy->RefCount(), 1);
  EXPECT_EQ(block->anchor, s.block->anchor);
  EXPECT_EQ(block->hAlign, s.block->hAlign);
  EXPECT_EQ(block->vAlign, s.block->vAlign);
  EXPECT_EQ(block->rotation, 3);
  EXPECT_EQ(block->spotColors, "Gold");
  EXPECT_EQ(block->signatureNumber, 4);
  EXPECT_EQ(DescribeGridRect(block->Rect(kFront)), DescribeGridRect(s.block->Rect(kFront)));
  EXPECT_EQ(DescribeGridRect(block->Rect(kBack)), DescribeGridRect(s.block->Rect(kBack)));
}

}  // namespace
}  // namespace tessel
