#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessel/model/FrameDrawing.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace tessel {
namespace {

constexpr Rgb kPaper{10, 20, 30};
constexpr Rgb kInk{200, 100, 50};

TEST(ScreenBuffer, RowsArePaddedToFourBytesAndTopDown) {
  const struct {
    int width;
    std::size_t stride;
  } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {1001, 3004}, {1366, 4100}};
  for (const auto& c : cases) {
    ScreenBuffer b(c.width, 3);
    EXPECT_EQ(b.Stride(), c.stride) << c.width;
    EXPECT_EQ(b.ColumnTable().size(), static_cast<std::size_t>(c.width));
    // The last pixel of the last row is there (ASan would catch an overrun).
    b.SetPixel(c.width - 1, 2, kInk);
    EXPECT_EQ(b.Row(2)[3 * (c.width - 1)], kInk.b);
    EXPECT_EQ(b.Row(2)[3 * (c.width - 1) + 2], kInk.r);
  }
  ScreenBuffer b(5, 4);
  b.SetPixel(1, 0, kInk);
  EXPECT_EQ(b.Row(0)[3], kInk.b);  // row 0 is the top row; blue, green, red
  EXPECT_EQ(b.Row(0)[4], kInk.g);
  EXPECT_EQ(b.Row(0)[5], kInk.r);
  EXPECT_EQ(b.Row(1) - b.Row(0), 16);
  EXPECT_EQ(b.Pixel(1, 0), kInk);
  for (int y : {-1, 4}) EXPECT_THROW(b.Row(y), std::out_of_range);
  EXPECT_THROW(b.Pixel(5, 0), std::out_of_range);
  EXPECT_THROW(b.SetPixel(-1, 0, kInk), std::out_of_range);
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {ScreenBuffer::kMaxSide + 1, 5}})
    EXPECT_THROW(ScreenBuffer(w, h), std::invalid_argument) << w << " x " << h;
  b.Create(7, 2);  // recreated with the new size
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Stride(), 24u);
  EXPECT_EQ(b.Pixel(1, 0), kBlackRgb);
}

// What a frame must look like, worked out pixel by pixel: inside both
// rectangles and within `thickness` of one of rect's edges.
bool FramePixel(const IRect& rect, const IRect& clip, int t, int x, int y) {
  if (!rect.Contains(x, y) || !clip.Contains(x, y)) return false;
  const long long X = x, Y = y;
  return X - rect.left < t || rect.right - 1LL - X < t || Y - rect.top < t || rect.bottom - 1LL - Y < t;
}

TEST(FrameDrawing, ThickFramePartlyOutsideTheClip) {
  ScreenBuffer window(30, 30);
  window.Fill(kPaper);
  RasterDrawingContext raster(window);
  RecordingDrawingContext dc(&raster);
  dc.SelectPen({PenStyle::kSolid, 1, kInk});
  dc.Clear();
  const IRect rect{10, 8, 20, 16}, clip{0, 10, 15, 30};  // rect's right part and top rows lie outside
  DrawFrameLines(dc, rect, clip, 2);
  const std::vector<std::string> expected = {
      "MoveTo 10 10", "LineTo 10 16", "MoveTo 11 10", "LineTo 11 16",  // left edge, outermost first
      // the right edge (x 19, 18) and the top rows (y 8, 9) are outside the clip
      "MoveTo 10 15", "LineTo 15 15", "MoveTo 10 14", "LineTo 15 14",  // bottom edge
  };
  EXPECT_EQ(dc.Rows(), expected);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(window.Pixel(x, y), FramePixel(rect, clip, 2, x, y) ? kInk : kPaper) << x << "," << y;
}

TEST(FrameDrawing, PixelsMatchTheFrameAcrossCases) {
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  const struct {
    IRect rect, clip;
    int thickness;
  } cases[] = {
      {{3, 4, 20, 18}, {0, 0, 30, 30}, 1},
      {{3, 4, 20, 18}, {0, 0, 30, 30}, 3},
      {{3, 4, 20, 18}, {5, 6, 9, 9}, 2},      // clip inside: no edge within it
      {{3, 4, 20, 18}, {0, 0, 5, 30}, 4},     // only the left lines
      {{3, 4, 8, 9}, {0, 0, 30, 30}, 4},      // thicker than half: filled, each line once
      {{3, 4, 4, 20}, {0, 0, 30, 30}, 2},     // one column wide
      {{3, 4, 20, 18}, {21, 0, 30, 30}, 1},   // no overlap
      {{3, 4, 20, 18}, {0, 0, 30, 30}, 0},
      {{-5, -5, 10, 10}, {0, 0, 30, 30}, 1000000000},
      {{small, small, big, big}, {0, 0, 30, 30}, big},
      {{small, 4, 12, big}, {0, 0, 30, 30}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordingDrawingContext::Describe(c.rect) + " / " + RecordingDrawingContext::Describe(c.clip) +
                 " t " + std::to_string(c.thickness));
    ScreenBuffer window(30, 30);
    window.Fill(kPaper);
    RasterDrawingContext raster(window);
    RecordingDrawingContext dc(&raster);
    // With an exclusive-or pen a pixel drawn twice would come back to paper.
    dc.SelectPen({PenStyle::kSolid, 1, {255, 255, 255}});
    dc.SetRasterOp(RasterOp::kXorPen);
    const Rgb inverted{245, 235, 225};
    dc.Clear();
    DrawFrameLines(dc, c.rect, c.clip, c.thickness);
    EXPECT_LE(dc.Rows().size(), 4u * 30);  // bounded by the clip, not the rectangle
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        // Horizontal and vertical lines cross at the corners and cancel there.
        const long long X = x, Y = y, t = c.thickness;
        const bool in = FramePixel(c.rect, c.clip, c.thickness, x, y);
        const bool v = in && (X - c.rect.left < t || c.rect.right - 1LL - X < t);
        const bool h = in && (Y - c.rect.top < t || c.rect.bottom - 1LL - Y < t);
        ASSERT_EQ(window.Pixel(x, y), v != h ? inverted : kPaper) << x << "," << y;
      }
  }
}

TEST(FrameDrawing, FrameRectConvertsBothRectanglesToClientPixels) {
  ViewMapper m;
  m.originX = 10, m.originY = 20, m.scrollX = 4, m.scrollY = 15;  // client = layout + (6, 5)
  RecordingDrawingContext dc;
  DrawFrameRect(dc, {0, 0, 5, 5}, {0, 0, 3, 100}, 1, m);
  const std::vector<std::string> expected = {"MoveTo 6 5", "LineTo 6 10", "MoveTo 6 5", "LineTo 9 5",
                                             "MoveTo 6 9", "LineTo 9 9"};
  EXPECT_EQ(dc.Rows(), expected);
}

TEST(RasterDrawing, LinesDotsAndExclusiveOr) {
  ScreenBuffer window(20, 10);
  window.Fill(kPaper);
  RasterDrawingContext dc(window);
  dc.SelectPen({PenStyle::kDot, 1, kInk});
  dc.SetBackgroundMode(BackgroundMode::kTransparent);
  dc.MoveTo(2, 1);
  dc.LineTo(9, 1);  // on, off, on, ... and the end pixel left out
  for (int x = 0; x < 20; ++x) EXPECT_EQ(window.Pixel(x, 1), x >= 2 && x < 9 && x % 2 == 0 ? kInk : kPaper) << x;

  // A diagonal from far outside costs no more than the buffer and lands on
  // the same pixels as the short one.
  dc.SelectPen({PenStyle::kSolid, 1, {255, 255, 255}});
  dc.SetRasterOp(RasterOp::kXorPen);
  const int far = std::numeric_limits<int>::max() / 2;
  dc.MoveTo(-far, -far + 3);
  dc.LineTo(far, far + 3);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(window.Pixel(x, x + 3), (Rgb{245, 235, 225})) << x;
  dc.MoveTo(0, 3);
  dc.LineTo(7, 10);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(window.Pixel(x, x + 3), kPaper) << x;  // twice is nothing

  // The clip holds back every drawing call.
  dc.SetRasterOp(RasterOp::kCopyPen);
  dc.SetClipRect({0, 0, 5, 5});
  const Rgb fill{1, 2, 3};
  dc.FillRect({0, 0, 20, 10}, fill);
  dc.ResetClip();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(window.Pixel(x, y) == fill, x < 5 && y < 5) << x << "," << y;
}

TEST(RasterDrawing, LabelTextAndTransfer) {
  for (bool hasLabelFont : {true, false}) {
    ScreenBuffer window(30, 20);
    window.Fill(kPaper);
    RasterDrawingContext raster(window);
    RecordingDrawingContext dc(&raster, hasLabelFont);
    EXPECT_EQ(dc.SelectFont(Font::kLabel), Font::kDefault);
    const ISize size = dc.GetTextExtent("p. 12");
    EXPECT_EQ(size, hasLabelFont ? (ISize{5 * DrawingState::kLabelCharWidth, DrawingState::kLabelCharHeight})
                                 : (ISize{5 * DrawingState::kCharWidth, DrawingState::kCharHeight}));
    EXPECT_EQ(dc.SelectFont(Font::kDefault), hasLabelFont ? Font::kLabel : Font::kDefault);
    dc.SetBackgroundColor({192, 220, 192});
    dc.TextOutOpaque(3, 2, {1, 1, 8, 5}, "p. 12");
    EXPECT_EQ(dc.Rows().back(), "TextOutOpaque 3 2 1 1 8 5 p. 12");
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        ASSERT_EQ(window.Pixel(x, y), x >= 1 && x < 8 && y >= 1 && y < 5 ? (Rgb{192, 220, 192}) : kPaper);
  }
  // The off-screen picture reaches the window only where asked.
  ScreenBuffer picture(10, 10), window(10, 10);
  picture.Fill(kInk);
  RasterDrawingContext dc(window);
  dc.TransferBuffer(picture, {2, 3, 20, 5});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(window.Pixel(x, y) == kInk, x >= 2 && y >= 3 && y < 5) << x << "," << y;
}

TEST(RasterDrawing, RegistrationTarget) {
  // The figure a registration mark draws: a cross and a circle round its centre.
  ScreenBuffer window(40, 40);
  window.Fill(kPaper);
  RasterDrawingContext dc(window);
  dc.SelectPen(Pen::Black());
  dc.SelectBrush(Brush::Null());
  const int left = 5, top = 5, right = 35, bottom = 35, cx = 20, cy = 20, r = (2 * (right - left)) / 5;
  dc.MoveTo(left, cy);
  dc.LineTo(right, cy);
  dc.MoveTo(cx, top);
  dc.LineTo(cx, bottom);
  dc.Ellipse({cx - r, cy - r, cx + r + 1, cy + r + 1});
  EXPECT_EQ(window.Pixel(cx - r, cy), kBlackRgb);  // the circle's left and right ends
  EXPECT_EQ(window.Pixel(cx + r, cy), kBlackRgb);
  EXPECT_EQ(window.Pixel(cx, cy - r), kBlackRgb);
  EXPECT_EQ(window.Pixel(cx + 3, cy + 3), kPaper);  // the null brush leaves the inside
  EXPECT_EQ(window.Pixel(cx - r + 1, cy - r + 1), kPaper);  // corners of the bounds stay
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (window.Pixel(x, y) == kBlackRgb) {
        ASSERT_TRUE(x == cx || y == cy || (std::abs(x - cx) <= r && std::abs(y - cy) <= r)) << x << "," << y;
      }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

TEST(RasterDrawing, PolygonFillModesAndHatchedBrushes) {
  // A square outlined twice winds twice around its inside: winding fills
  // it, alternate (two crossings) leaves it empty.
  const IPoint twice[8] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {12, 2}, {12, 12}, {2, 12}};
  for (auto [mode, filled] : {std::pair{PolygonFillMode::kWinding, true}, std::pair{PolygonFillMode::kAlternate, false}}) {
    ScreenBuffer window(16, 16);
    RasterDrawingContext dc(window);
    dc.FillRect({0, 0, 16, 16}, kWhiteRgb);
    dc.SelectBrush(Brush::Solid({0, 200, 0}));
    dc.SetPolygonFillMode(mode);
    dc.Polygon(twice, 8);
    EXPECT_EQ(window.Pixel(7, 7), (filled ? Rgb{0, 200, 0} : kWhiteRgb));
    EXPECT_EQ(window.Pixel(2, 7), kBlackRgb);  // the outline
    EXPECT_EQ(window.Pixel(14, 7), kWhiteRgb);
  }
  // A diagonal cross hatch repeats every 8 pixels from its origin and
  // leaves the gaps alone.
  for (const IPoint origin : {IPoint{0, 0}, IPoint{3, 5}}) {
    ScreenBuffer window(24, 24);
    RasterDrawingContext dc(window);
    dc.FillRect({0, 0, 24, 24}, kBlackRgb);
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Hatched(kWhiteRgb, HatchStyle::kDiagonalCross, origin));
    dc.Rectangle({0, 0, 24, 24});
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const int u = ((x - origin.x) % 8 + 8) % 8, v = ((y - origin.y) % 8 + 8) % 8;
        EXPECT_EQ(window.Pixel(x, y), u == v || u + v == 7 ? kWhiteRgb : kBlackRgb) << x << "," << y;
      }
  }
}

TEST(RecordingDrawing, NewCallsAsRowsAndTheClipBox) {
  RecordingDrawingContext dc;
  dc.SetSurface({0, 0, 300, 200});
  EXPECT_EQ(dc.GetClipBox(), (IRect{0, 0, 300, 200}));
  dc.SetClipRect({5, 6, 7, 8});
  EXPECT_EQ(dc.GetClipBox(), (IRect{5, 6, 7, 8}));
  const IPoint tri[3] = {{0, 0}, {4, 0}, {0, 4}};
  dc.Polygon(tri, 3);
  dc.Rectangle({1, 2, 3, 4});
  EXPECT_EQ(dc.SetTextAlign(TextAlign::BaselineCentre()), TextAlign::TopLeft());
  dc.TextOut(9, 8, "12");
  dc.DrawTextInBox({0, 0, 50, 10}, "Front", {TextHAlign::kCentre, TextVAlign::kBottom});
  EXPECT_EQ(dc.Rows(), (std::vector<std::string>{"SetClipRect 5 6 7 8", "Polygon 0 0 4 0 0 4", "Rectangle 1 2 3 4",
                                                  "SetTextAlign centre baseline", "TextOut 9 8 12",
                                                  "DrawTextInBox 0 0 50 10 centre bottom Front"}));
}

}  // namespace
}  // namespace tessel
