// The template views' layout and drawing, with the fixed font metrics
// (6 x 10 pixels a character, so both label lines are 15 pixels) and the
// recording drawing context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/FontMetrics.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace tessel {
namespace {

using tessel::testing::TemplateFixture;

const FixedFontMetrics kMetrics;

ScreenRect Rect(int l, int t, int r, int b) { return {l, t, r, b}; }

// A sheet of `style`, rows x columns, on paper of the given custom size.
TemplateSheet& AddCustomSheet(TemplateFixture& f, int style, int rows, int columns, double w, double h) {
  TemplateSheet& s = f.AddSheet(style, rows, columns);
  s.SetStoredSize(w, h);
  s.ComputeCells();
  return s;
}

// Whether `wanted` appear in `rows` in this order (other rows between).
::testing::AssertionResult InOrder(const std::vector<std::string>& rows, const std::vector<std::string>& wanted) {
  auto at = rows.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, rows.end(), w);
    if (at == rows.end()) {
      std::string all;
      for (const std::string& r : rows) all += "\n  " + r;
      return ::testing::AssertionFailure() << "missing (in order): " << w << "\nrows:" << all;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

TEST(TemplateViewLayout, LabelLinesAreOneAndAHalfTimesTheHeightOfT) {
  ImpositionTemplateRef tpl(new ImpositionTemplate);  // measures on construction
  EXPECT_EQ(TemplateLabelHeights().signatureLine, 15);
  EXPECT_EQ(TemplateLabelHeights().sheetLine, 15);
}

TEST(TemplateViewLayout, ZeroSizeChangesNothingAndNoSheetsGiveOneByOne) {
  TemplateFixture f;
  EXPECT_EQ(f.tpl->LayoutForView(800, 600, 0, 0, kMetrics), (ISize{1, 1}));  // a signature without sheets
  EXPECT_EQ(f.signature->GetViewBox(), (ViewBox{10, 31, 10, 20}));            // its name line and half a line
  TemplateSheet& s = AddCustomSheet(f, kSheetwiseTurn, 1, 1, 500, 400);
  const ISize size = f.tpl->LayoutForView(800, 600, 0, 0, kMetrics);
  const ScreenRect front = s.Screen(kFront), cell = s.Cell(0).Screen(kBack);
  const ViewBox box = f.signature->GetViewBox();
  EXPECT_GT(size.cx, 1);
  for (auto [w, h] : {std::pair{0, 600}, std::pair{800, 0}, std::pair{0, 0}}) {
    EXPECT_EQ(f.tpl->LayoutForView(w, h, 0, 0, kMetrics), (ISize{0, 0}));
    EXPECT_EQ(s.Screen(kFront), front);
    EXPECT_EQ(s.Cell(0).Screen(kBack), cell);
    EXPECT_EQ(f.signature->GetViewBox(), box);
  }
  ImpositionTemplateRef empty(new ImpositionTemplate);
  EXPECT_EQ(empty->LayoutForView(800, 600, 0, 0, kMetrics), (ISize{1, 1}));
}

TEST(TemplateViewLayout, TallestSignatureIsRefittedIntoTheHeightOnce) {
  // Three Sheetwise sheets of 500 x 400 in a view 2000 x 600: the width
  // alone gives (1980 - 10) / 1000 pixels per mm, far too tall; the height
  // leaves 600 - 15 - 7 - 3 x 30 = 488 pixels, so the scale becomes
  // (488 - 10) / 1200.
  TemplateFixture f;
  for (int i = 0; i < 3; ++i) AddCustomSheet(f, kSheetwiseTurn, 1, 1, 500, 400);
  const ISize size = f.tpl->LayoutForView(2000, 600, 0, 0, kMetrics);
  EXPECT_EQ(size, (ISize{398 + 30, 478 + 122}));  // round(scale x 1000) + 30; round(scale x 1200) + label lines
  const TemplateSheet& first = f.signature->Sheet(0);
  EXPECT_EQ(first.Screen(kFront), Rect(10, 55, 210, 215));
  EXPECT_EQ(first.Screen(kBack), Rect(220, 55, 420, 215));
  EXPECT_EQ(f.signature->Sheet(2).Screen(kBack).bottom, 595);
  EXPECT_EQ(f.signature->GetViewBox(), (ViewBox{10, 601, 10, 430}));
}

TEST(TemplateViewLayout, ScrollBarsAreTakenOffWhenTheDrawingDoesNotFit) {
  // One 1000 x 400 sheet in a view 1000 wide: it fits by width, but a row
  // of sheets 1000 high does not fit 300 pixels, so a vertical scroll bar
  // of 100 is assumed and the width is fitted again into 900.
  TemplateFixture f;
  for (int i = 0; i < 4; ++i) AddCustomSheet(f, kSingleSided, 1, 1, 1000, 400);
  const ISize size = f.tpl->LayoutForView(1000, 3000, 100, 0, kMetrics);
  // Width scale (1000 - 20) / 1000 = 0.98: height 0.98 x 1600 + 10 + 4 x 30 + 22 = 1720 fits 3000.
  EXPECT_EQ(size, (ISize{980 + 20, 1568 + 152}));
  const ISize squeezed = f.tpl->LayoutForView(1000, 1700, 100, 0, kMetrics);
  // 1720 > 1700: the width becomes 900, scale 0.88, height 1408 + 152; the
  // tallest signature then fits and nothing is refitted.
  EXPECT_EQ(squeezed, (ISize{880 + 20, 1408 + 152}));
}

TEST(TemplateViewLayout, EveryCellHoldsThreeDigitsPlusTwoPixels) {
  // "999" is 18 x 10 pixels: a cell of trim 210 x 297 needs 20 pixels across.
  TemplateFixture f;
  TemplateSheet& s = AddCustomSheet(f, kSheetwiseTurn, 2, 8, 2000, 1400);
  f.tpl->LayoutForView(60, 400, 0, 0, kMetrics);
  const ScreenRect c = s.Cell(0).Screen(kFront);
  EXPECT_GE(c.right - c.left - 1, 20);
  EXPECT_GE(c.bottom - c.top - 1, 12);
  EXPECT_EQ(c.right - c.left - 1, 20);  // exactly the minimum: scale = 20 / 210
}

TEST(TemplateViewLayout, GivenListsStartEachSignatureAtTheTop) {
  TemplateFixture f;
  AddCustomSheet(f, kSingleSided, 1, 1, 300, 300);
  SignatureRef other(new Signature(f.tpl.get()));
  auto sheet = std::make_unique<TemplateSheet>(other.get());
  sheet->SetPendingDimensions(kSingleSided, 1, 1);
  sheet->ApplyDimensions(true);
  sheet->SetStoredSize(300, 300);
  other->AddSheet(std::move(sheet));
  f.tpl->InsertSignature(other, -1);
  f.tpl->LayoutForView(400, 2000, 0, 0, kMetrics);
  EXPECT_EQ(f.signature->GetViewBox().top, 10);
  EXPECT_GT(other->GetViewBox().top, f.signature->GetViewBox().bottom);
  const std::vector<SignatureRef> list{f.signature, other};
  f.tpl->LayoutForView(400, 2000, 0, 0, kMetrics, &list);
  EXPECT_EQ(other->GetViewBox().top, 10);
  EXPECT_EQ(other->Sheet(0).Screen(kFront).top, 10 + 15 + 30);
}

TEST(TemplateViewLayout, SheetsThatCannotBeScaledAreClearedAndNotDrawn) {
  // A sheet whose dimensions were never applied has no paper: no scale
  // fits it, so the layout gives (1, 1) and the sheet is not drawn.
  TemplateFixture f;
  TemplateSheet& good = AddCustomSheet(f, kSingleSided, 1, 1, 300, 300);
  f.tpl->LayoutForView(400, 400, 0, 0, kMetrics);
  ASSERT_GT(good.Screen(kFront).right, 0);
  f.signature->DeleteSheet(0);
  f.signature->AddSheet(std::make_unique<TemplateSheet>(f.signature.get()));
  ASSERT_EQ(f.signature->Sheet(0).Width(0), 0);
  EXPECT_EQ(f.tpl->LayoutForView(400, 400, 0, 0, kMetrics), (ISize{1, 1}));
  EXPECT_EQ(f.signature->Sheet(0).Screen(kFront), ScreenRect{});
  RecordingDrawingContext dc;
  DrawTemplateSheet(*f.signature, dc, true, nullptr, nullptr);
  for (const std::string& row : dc.Rows()) EXPECT_EQ(row.find("FillRect"), std::string::npos) << row;
}

TEST(TemplateSheetScreen, EachWorkStyleAtScaleOne) {
  struct Case {
    int style;
    ScreenRect front, back;
  };
  // Paper 400 x 300 (halved per side across the fold of Work & Turn and
  // Work & Tumble), front at (10, 50).
  const Case cases[] = {
      {kSheetwiseTurn, Rect(10, 50, 411, 351), Rect(421, 50, 822, 351)},    // 10 pixels apart
      {kSheetwiseTumble, Rect(10, 50, 411, 351), Rect(421, 50, 822, 351)},
      {kWorkAndTurn, Rect(10, 50, 211, 351), Rect(210, 50, 411, 351)},      // one shared border column
      {kWorkAndTumble, Rect(10, 50, 411, 201), Rect(10, 200, 411, 351)},    // stacked, one shared row
      {kSingleSided, Rect(10, 50, 411, 351), Rect(10, 50, 411, 351)},
  };
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = AddCustomSheet(f, c.style, 1, 1, 400, 300);
    s.LayoutOnScreen(1.0, 10, 50);
    EXPECT_EQ(s.Screen(kFront), c.front) << c.style;
    EXPECT_EQ(s.Screen(kBack), c.back) << c.style;
  }
}

TEST(TemplateSheetScreen, CellsSitAtTheirMarginsOnEachSide) {
  // Trim 210 x 297 centred on paper 400 x 300: margins 95 and 1.5.
  TemplateFixture f;
  TemplateSheet& s = AddCustomSheet(f, kSheetwiseTurn, 1, 1, 400, 300);
  s.LayoutOnScreen(1.0, 10, 50);
  EXPECT_EQ(s.Cell(0).Screen(kFront), Rect(105, 52, 316, 350));
  EXPECT_EQ(s.Cell(0).Screen(kBack), Rect(516, 52, 727, 350));
  s.LayoutOnScreen(0.5, 0, 0);
  // 0.5 x 95 = 47.5 rounds up; 0.5 x 305 = 152.5 to 153.
  EXPECT_EQ(s.Cell(0).Screen(kFront), Rect(48, 1, 154, 150));
}

// ---- page cells ----

struct CellCase {
  int number, rotation;
  const char* polygon;
  const char* headFrom;
  const char* headTo;
};

TEST(PageCellDraw, DogEarAndHeadLineForOddAndEvenAtEachRotation) {
  // A cell of 20 x 30 pixels at (0, 0): the dog-ear is 4 pixels.
  const CellCase cases[] = {
      {1, 0, "Polygon 15 0 0 0 0 29 19 29 19 4 15 0 15 4 19 4", "MoveTo 3 3", "LineTo 13 3"},
      {2, 0, "Polygon 4 0 19 0 19 29 0 29 0 4 4 0 4 4 0 4", "MoveTo 7 3", "LineTo 17 3"},
      {1, 1, "Polygon 19 25 19 0 0 0 0 29 15 29 19 25 15 25 15 29", "MoveTo 16 3", "LineTo 16 23"},
      {2, 1, "Polygon 19 4 19 29 0 29 0 0 15 0 19 4 15 4 15 0", "MoveTo 16 7", "LineTo 16 27"},
      {1, 2, "Polygon 4 29 19 29 19 0 0 0 0 25 4 29 4 25 0 25", "MoveTo 16 26", "LineTo 6 26"},
      {2, 2, "Polygon 15 29 0 29 0 0 19 0 19 25 15 29 15 25 19 25", "MoveTo 12 26", "LineTo 2 26"},
      {1, 3, "Polygon 0 4 0 29 19 29 19 0 4 0 0 4 4 4 4 0", "MoveTo 3 26", "LineTo 3 6"},
      {2, 3, "Polygon 0 25 0 0 19 0 19 29 4 29 0 25 4 25 4 29", "MoveTo 3 22", "LineTo 3 2"},
  };
  for (const CellCase& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
    s.SetPageNumber(0, kFront, c.number);
    s.Cell(0).SetRotation(kFront, c.rotation);
    s.Cell(0).SetScreen(kFront, Rect(0, 0, 20, 30));
    RecordingDrawingContext dc;
    s.Cell(0).Draw(dc, kFront);
    const std::vector<std::string> want{c.polygon, c.headFrom, c.headTo, "SetTextColor 000000",
                                        "TextOut 10 22 " + std::to_string(c.number)};
    EXPECT_EQ(dc.Rows(), want) << c.number << " at " << c.rotation;
  }
}

TEST(PageCellDraw, PendingIsHatchedFromTheViewportOriginAndNegativeIsGrey) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  s.SetPageNumber(0, kFront, -3);
  s.Cell(0).SetPending(kFront, true);
  s.Cell(0).SetScreen(kFront, Rect(0, 0, 20, 30));
  RecordingDrawingContext dc;
  dc.SetViewportOrigin({-21, 13});
  s.Cell(0).Draw(dc, kFront);
  EXPECT_TRUE(InOrder(dc.Rows(), {"SelectBrush diagcross ffffff origin -5 5", "Polygon 15 0 0 0 0 29 19 29 19 4 15 0 15 4 19 4",
                                  "SelectBrush solid ffffff", "SetTextColor c0c0c0", "TextOut 10 22 3"}));
}

TEST(PageCellDraw, RasterShowsTheDogEarOutsideTheFilledPage) {
  // Pixels: the folded-off corner keeps the background, the page inside
  // is filled with the brush, the flap's edges are drawn.
  ScreenBuffer window(40, 40);
  RasterDrawingContext raster(window);
  raster.FillRect({0, 0, 40, 40}, kBlackRgb);
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 1);
  s.Cell(0).SetScreen(kFront, Rect(0, 0, 20, 30));
  raster.SelectBrush(Brush::Solid({0, 0, 255}));
  raster.SetPolygonFillMode(PolygonFillMode::kWinding);
  s.Cell(0).Draw(raster, kFront);
  EXPECT_EQ(window.Pixel(18, 1), kBlackRgb);          // cut off (odd: top-right)
  EXPECT_EQ(window.Pixel(10, 15), (Rgb{0, 0, 255}));  // page inside
  EXPECT_EQ(window.Pixel(2, 1), (Rgb{0, 0, 255}));    // the even corner is kept
  EXPECT_EQ(window.Pixel(0, 15), kBlackRgb);          // outline with the black pen
  EXPECT_EQ(window.Pixel(15, 2), kBlackRgb);          // the flap's fold line
}

// ---- the whole signature ----

TEST(TemplateDrawingTest, SheetwiseTurnTwoByTwoWithPendingNegativeAndCurrentSheet) {
  TemplateFixture f;
  TemplateSheet& s = AddCustomSheet(f, kSheetwiseTurn, 2, 2, 500, 700);
  s.SetPageNumber(1, kFront, 2);
  s.SetPageNumber(2, kFront, -3);
  s.Cell(3).SetPending(kBack, true);
  f.tpl->LayoutForView(1030, 2000, 0, 0, kMetrics);  // scale 1: (1010 - 10) / 1000
  ASSERT_EQ(s.Screen(kFront), Rect(10, 55, 511, 756));
  ASSERT_EQ(s.Screen(kBack), Rect(521, 55, 1022, 756));

  RecordingDrawingContext dc;
  DrawTemplateSheet(*f.signature, dc, true, f.signature.get(), &s);
  EXPECT_TRUE(InOrder(
      dc.Rows(),
      {"SetPolygonFillMode winding", "SetBackgroundMode transparent",
       "FillRect 6 10 74 25 000080", "SetTextColor ffffff",    // the current signature's name in white,
       "DrawTextInBox 10 10 1000 25 left vcentre Signature1",  // on a dark band as wide as the name
       "SelectBrush null", "SelectPen solid 1 000000",
       "MoveTo 10 55", "LineTo 10 756",                        // the front's frame, left edge first
       "FillRect 11 56 510 755 989898", "SetTextColor 000000",
       "DrawTextInBox 10 26 511 41 centre bottom Front",       // label band 2 lines above, bottom-aligned
       "FillRect 522 56 1021 755 989898", "DrawTextInBox 521 26 1022 41 centre bottom Back",
       "SelectFont default", "DrawTextInBox 10 40 511 55 centre vcentre 500.00 x 700.00 mm",
       "DrawTextInBox 521 40 1022 55 centre vcentre 500.00 x 700.00 mm",
       "SetTextAlign centre baseline", "SelectBrush solid ffffff", "SetBackgroundColor ffffff",
       "SetClipRect 10 55 511 756",
       // Margins 40 and 53 around 2 x 2 cells of 210 x 297: cell 0 at (50, 108, 261, 406), dog-ear 42.
       "Polygon 218 108 50 108 50 405 260 405 260 150 218 108 218 150 260 150", "MoveTo 53 111", "LineTo 216 111",
       "TextOut 155 264 1", "TextOut 365 264 2", "SetTextColor c0c0c0", "TextOut 155 561 3",
       "SetClipRect 521 55 1022 756", "SelectBrush diagcross ffffff origin 0 0", "SetTextAlign left top",
       "SetClipRect 0 0 4000 4000",
       "SelectPen dot 1 ffffff", "SetBackgroundColor c0c0c0", "SelectBrush null",
       "Rectangle 5 29 1027 759",  // 55 - 15 x 7 / 4, back's bottom + 15 / 4
       "SetBackgroundMode opaque", "SetPolygonFillMode alternate"}));
  // Only the current sheet gets the frame.
  RecordingDrawingContext other;
  DrawTemplateSheet(*f.signature, other, false, nullptr, nullptr);
  for (const std::string& row : other.Rows()) {
    EXPECT_EQ(row.rfind("Rectangle", 0), std::string::npos) << row;
    EXPECT_EQ(row.rfind("DrawTextInBox", 0), std::string::npos) << row;  // no labels
  }
}

TEST(TemplateDrawingTest, FoldsAndSizeTextsOfTheWorkStyles) {
  MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  MeasureUnits::InstallProgram(&inches);
  struct Case {
    int style;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {kWorkAndTurn,
       {"SelectPen dot 1 000000", "SetBackgroundColor 989898", "MoveTo 210 56", "LineTo 210 755",
        "SelectPen solid 1 000000", "DrawTextInBox 10 40 411 55 centre vcentre 15.75 x 27.56 \""}},
      {kWorkAndTumble,
       {"DrawTextInBox 415 55 1410 406 left vcentre Front", "SelectPen dot 1 000000", "MoveTo 11 405",
        "LineTo 410 405", "DrawTextInBox 10 40 411 55 left vcentre 15.75 x 27.56 \""}},
      {kSingleSided, {"DrawTextInBox 10 40 411 55 centre vcentre 15.75 x 27.56 \""}},
  };
  for (const Case& c : cases) {
    TemplateFixture f;
    TemplateSheet& s = AddCustomSheet(f, c.style, 1, 1, 400, 700);
    s.LayoutOnScreen(1.0, 10, 55);
    RecordingDrawingContext dc;
    DrawTemplateSheet(*f.signature, dc, true, nullptr, nullptr);
    EXPECT_TRUE(InOrder(dc.Rows(), c.rows)) << c.style;
  }
  MeasureUnits::InstallProgram(nullptr);
}

// ---- marks in view pixels ----

TEST(MarkView, LineMarksAndSymbolsAtAGivenScale) {
  // Two columns of 210 x 297 with gutters 5 + 5 on paper 600 x 400: margins
  // (600 - 430) / 2 = 85 and 51.5. At scale 2 the front's content origin
  // lies at (10 + 170, 50 + 103).
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSheetwiseTurn, 1, 2, 5);
  common::Ref<SheetCropMark> crop(new SheetCropMark(&s));
  common::Ref<SheetFoldingMark> fold(new SheetFoldingMark(&s));
  common::Ref<SheetRegistrationMark> reg(new SheetRegistrationMark(&s));
  s.AddMark(crop);
  s.AddMark(fold);
  s.AddMark(reg);
  s.SetStoredSize(600, 400);
  s.ComputeCells();
  s.LayoutOnScreen(2.0, 10, 50);
  auto view = [&](int side, double x, double y) { return SheetViewPoint(s, side, 2.0, x, y); };
  EXPECT_EQ(view(kFront, 0, 0), (IPoint{180, 153}));
  for (int side : {kFront, kBack}) {
    const auto& lines = crop->VerticalLines(side);
    ASSERT_EQ(crop->ViewLines().vertical[side].size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const IPoint p = view(side, lines[i].x, lines[i].y);
      EXPECT_EQ(crop->ViewLines().vertical[side][i], (ViewLine{p.x, p.y, RoundPixels(2 * lines[i].length)}));
    }
    ASSERT_EQ(fold->ViewLines().vertical[side].size(), 2u);
    const MarkLine& top = fold->VerticalLines(side)[0];
    EXPECT_EQ(fold->ViewLines().vertical[side][0], (ViewLine{view(side, top.x, top.y).x, view(side, top.x, top.y).y, 20}));
  }
  // The top-left crop line of the front: x 0, from y -13 down 10 mm.
  EXPECT_EQ(crop->ViewLines().vertical[kFront][0], (ViewLine{180, 127, 20}));
  EXPECT_EQ(fold->ViewLines().vertical[kFront][0], (ViewLine{180 + 430, 127, 20}));  // gutter centre 215 mm
  EXPECT_EQ(reg->ViewRadius(), 10);
  ASSERT_EQ(reg->ViewCentres(kFront).size(), reg->Centres(kFront).size());
  for (std::size_t i = 0; i < reg->Centres(kBack).size(); ++i)
    EXPECT_EQ(reg->ViewCentres(kBack)[i], view(kBack, reg->Centres(kBack)[i].x, reg->Centres(kBack)[i].y));

  RecordingDrawingContext dc;
  reg->Draw(dc, {IRect{1, 2, 3, 4}, IRect{5, 6, 7, 8}});
  const IPoint c = reg->ViewCentres(kFront)[0];
  EXPECT_TRUE(InOrder(dc.Rows(), {"SelectBrush null", "SetClipRect 1 2 3 4",
                                  "MoveTo " + std::to_string(c.x - 10) + " " + std::to_string(c.y),
                                  "LineTo " + std::to_string(c.x + 11) + " " + std::to_string(c.y),
                                  "Ellipse " + std::to_string(c.x - 10) + " " + std::to_string(c.y - 10) + " " +
                                      std::to_string(c.x + 11) + " " + std::to_string(c.y + 11),
                                  "SetClipRect 5 6 7 8", "SelectBrush solid ffffff"}));
}

TEST(MarkView, BlockAndCollationRectangles) {
  TemplateFixture f;
  TemplateSheet& s = f.AddSheet(kSingleSided, 1, 1);
  common::Ref<SheetTextMark> text(new SheetTextMark(&s));  // (3, -8.175, 37.29, -5)
  common::Ref<SheetCollationMark> collation(new SheetCollationMark(&s));
  s.AddMark(text);
  s.AddMark(collation);
  s.SetStoredSize(300, 400);  // margins 45 and 51.5
  s.ComputeCells();
  s.LayoutOnScreen(2.0, 10, 50);
  // Text: x 10 + round(2 x 48) = 106 to 10 + round(2 x 82.29) + 1 = 176;
  // y 50 + round(2 x 43.325) = 137 to 50 + round(2 x 46.5) + 1 = 144.
  EXPECT_EQ(text->ViewRect(kFront), (IRect{106, 137, 176, 144}));
  EXPECT_EQ(text->ViewRect(kBack), IRect{});  // Single Sided: no back
  EXPECT_EQ(collation->ViewRect(), IRect{});  // not placed: no bar
  RecordingDrawingContext none;
  collation->Draw(none, {IRect{0, 0, 9, 9}, IRect{}});
  for (const std::string& row : none.Rows()) EXPECT_EQ(row.rfind("Rectangle", 0), std::string::npos);

  collation->SetPlace(1, 1);
  collation->emptyArea = 5;
  s.ComputeCells();
  s.LayoutOnScreen(2.0, 10, 50);
  // Bar (5, 147.5, 205, 149.5) mm.
  EXPECT_EQ(collation->ViewRect(), (IRect{10 + 100, 50 + 398, 10 + 500 + 1, 50 + 402 + 1}));
  RecordingDrawingContext dc;
  collation->Draw(dc, {IRect{0, 0, 9, 9}, IRect{}});
  EXPECT_EQ(dc.Rows(), (std::vector<std::string>{"SelectBrush solid 000000", "SetClipRect 0 0 9 9",
                                                 "Rectangle 110 448 511 453"}));
}

}  // namespace
}  // namespace tessel
