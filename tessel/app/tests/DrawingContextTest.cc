// The Qt drawing context against the raster fake: calls recorded from
// model drawing are replayed through a painter on a screen buffer, and the
// pixels must be the fake's (exactly for straight geometry and exclusive-or,
// within one pixel on curves); text must lie in its measured box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <functional>
#include <limits>

#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/DrawingReplay.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/RecordingDrawingContext.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

// Both pictures start in this colour, so any pixel that no call touches compares equal.
constexpr Rgb kDrawPaper{250, 240, 230};

// Draws into the context; `picture` is the off-screen picture the context
// draws on (model drawing writes pixels there too).
using DrawFn = std::function<void(DrawingContext&, ScreenBuffer& picture)>;

// `raster` holds the fake's result, `qt` the painter's, and `rows` the recorded calls that were
// replayed to make `qt`.
struct Pictures {
  ScreenBuffer raster, qt;
  std::vector<std::string> rows;
};

// Draws through the recording context onto the raster fake, then replays
// the rows through a painter on a second buffer.
Pictures DrawBoth(int width, int height, const DrawFn& draw) {
  Pictures p{ScreenBuffer(width, height), ScreenBuffer(width, height), {}};
  // Both buffers get the same fill. Otherwise pixels that no call touches would already differ.
  p.raster.Fill(kDrawPaper);
  p.qt.Fill(kDrawPaper);
  // The recorder passes each call on to the raster fake and also keeps it as a row. That makes one
  // drawing run serve both sides.
  RasterDrawingContext raster(p.raster);
  RecordingDrawingContext recorder(&raster);
  // The model's direct pixel writes land in the raster buffer here. The Qt context gets `p.qt` as
  // its picture only at replay.
  draw(recorder, p.raster);
  p.rows = recorder.Rows();
  // The image wraps the buffer's own rows (see the "no copy" check below), so the painter writes
  // straight into `p.qt`.
  QImage image = ScreenBufferImage(p.qt);
  QPainter painter(&image);
  const QtFontMetrics fonts(QApplication::font());
  QtDrawingContext dc(painter, fonts, p.qt.Bounds(), &p.qt);
  ReplayDrawingRows(p.rows, dc);
  return p;
}

// Returns an empty string when the pictures agree. Otherwise it gives the count of mismatches and
// describes at most the first 8.
std::string Diff(const ScreenBuffer& a, const ScreenBuffer& b, int tolerance) {
  // A pixel of one picture is accounted for when the other has its colour
  // within `tolerance` pixels.
  auto near = [tolerance](const ScreenBuffer& from, const ScreenBuffer& to, int x, int y) {
    // The search window is clamped to the other picture, so edge pixels look only at neighbours
    // that exist.
    for (int v = std::max(0, y - tolerance); v <= std::min(to.Height() - 1, y + tolerance); ++v)
      for (int u = std::max(0, x - tolerance); u <= std::min(to.Width() - 1, x + tolerance); ++u)
        if (to.Pixel(u, v) == from.Pixel(x, y)) return true;
    return false;
  };
  std::string out;
  int count = 0;
  // A differing pixel counts only if one side's colour is missing from the other side's window.
  // With tolerance 0 the window is the pixel itself, so every difference counts. With tolerance 1
  // it is 3 x 3. `++count` runs only after both tests pass, so `count` totals every mismatch, not
  // just the 8 described.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && (!near(a, b, x, y) || !near(b, a, x, y)) && ++count <= 8)
        out += " (" + std::to_string(x) + "," + std::to_string(y) + " fake " + RecordingDrawingContext::Describe(a.Pixel(x, y)) +
               " qt " + RecordingDrawingContext::Describe(b.Pixel(x, y)) + ")";
  return count ? std::to_string(count) + " pixels differ:" + out : "";
}

void FrameCase(DrawingContext& dc, ScreenBuffer&) {
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  dc.FillRect({2, 2, 38, 30}, {10, 100, 200});
  // This rectangle starts left of the buffer and runs down to the int maximum, so both sides must
  // clip it without overflow.
  dc.FillRect({-5, 20, 3, big}, {200, 10, 10});
  dc.SelectPen({PenStyle::kSolid, 1, {255, 255, 255}});
  // White exclusive-or frames, with the second using rectangle extremes. Where they cross the
  // earlier fills, each side must invert the same pixels.
  dc.SetRasterOp(RasterOp::kXorPen);
  DrawFrameLines(dc, {3, 4, 20, 18}, {0, 0, 40, 32}, 3);
  DrawFrameLines(dc, {22, 4, 27, 9}, {0, 0, 40, 32}, 4);
  DrawFrameLines(dc, {small, 20, 30, big}, {0, 0, 40, 32}, 2);
  dc.SetRasterOp(RasterOp::kCopyPen);
  dc.SelectPen(Pen::Black());
  DrawFrameLines(dc, {24, 12, 38, 28}, {26, 0, 40, 20}, 1);
}

// Each line is drawn once per background mode, with the opaque pass 20 rows lower so the two
// passes never overlap. Lines run in all four directions and start at odd and even offsets, so the
// dot phase must match.
void LinesCase(DrawingContext& dc, ScreenBuffer&) {
  dc.SetBackgroundColor({0, 200, 0});
  for (const BackgroundMode mode : {BackgroundMode::kTransparent, BackgroundMode::kOpaque}) {
    dc.SetBackgroundMode(mode);
    const int row = mode == BackgroundMode::kOpaque ? 20 : 0;
    dc.SelectPen({PenStyle::kDot, 1, {0, 0, 255}});
    dc.MoveTo(1, row + 1), dc.LineTo(30, row + 1);    // rightwards
    dc.MoveTo(30, row + 3), dc.LineTo(2, row + 3);    // leftwards: dots from the start
    dc.MoveTo(35, row + 1), dc.LineTo(35, row + 12);  // down
    dc.MoveTo(38, row + 14), dc.LineTo(38, row + 2);  // up
    dc.MoveTo(-7, row + 5), dc.LineTo(44, row + 5);   // from outside, odd phase
    dc.MoveTo(-6, row + 7), dc.LineTo(44, row + 7);   // even phase
    dc.MoveTo(2, row + 9), dc.LineTo(20, row + 17);   // slanted
    dc.SelectPen({PenStyle::kSolid, 1, {90, 0, 90}});
    dc.MoveTo(24, row + 17), dc.LineTo(5, row + 10);
    dc.MoveTo(22, row + 8), dc.LineTo(29, row + 19);
    // The two ends differ by 2,000,000,000 in both x and y, so the slope is exactly 1 and the line
    // crosses x = 0 at row + 10. That difference still fits in an int.
    dc.MoveTo(-1000000000, row - 999999990), dc.LineTo(1000000000, row + 1000000010);
  }
}

void GuidesCase(DrawingContext& dc, ScreenBuffer& pixels) {
  // The layout view's picture: pasteboard, layout, frame, dotted guides
  // drawn by exclusive-or.
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 100, 60, nullptr);
  // At scale 0.5, the x guides 40 and 40.01 fall within one pixel of each other.
  set.SetGuidelines({10, 40, 40.01, 77}, {3, 29.5});
  ViewMapper m;
  m.SetScale(0.5);
  m.originX = 5;
  m.originY = 5;
  m.scrollX = 3;
  m.scrollY = 2;
  // These set the 100 x 60 layout to 50 x 30 pixels, in line with the 0.5 scale.
  m.layoutPixelsW = 50;
  m.layoutPixelsH = 30;
  layout->Draw(m, dc, pixels, {0, 0, 44, 40}, {0, 0, 44, 40});
  // A second pass with a different last rectangle, which reaches one pixel past the 44-pixel
  // width.
  layout->Draw(m, dc, pixels, {0, 0, 44, 40}, {20, 10, 45, 30});
}

void PolygonCase(DrawingContext& dc, ScreenBuffer&) {
  // The square is traced twice, so its inside has winding number 2. Winding mode fills it, while
  // alternate mode sees an even crossing count and leaves it empty. The star's centre behaves the
  // same way.
  const IPoint twice[8] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {12, 2}, {12, 12}, {2, 12}};
  const IPoint star[5] = {{30, 2}, {36, 20}, {21, 9}, {39, 9}, {24, 20}};
  const IPoint slanted[4] = {{3, 24}, {17, 21}, {14, 35}, {5, 31}};
  dc.SelectBrush(Brush::Solid({0, 200, 0}));
  for (const PolygonFillMode mode : {PolygonFillMode::kWinding, PolygonFillMode::kAlternate}) {
    dc.SetPolygonFillMode(mode);
    dc.Polygon(twice, 8);
    dc.Polygon(star, 5);
    // From here the brush stays changed for the rest of the pass. The alternate pass therefore
    // fills the square and the star with the yellow brush selected below.
    dc.SelectBrush(Brush::Hatched({0, 0, 160}, HatchStyle::kDiagonalCross, {3, 5}));
    dc.Polygon(slanted, 4);
    dc.SelectBrush(Brush::Solid({200, 200, 0}));
    if (mode == PolygonFillMode::kWinding) {
      // Only after the winding pass, paper is painted over the top 14 rows. This erases the square
      // and the upper part of the star before the alternate pass draws them again.
      dc.SetClipRect({0, 0, 41, 14});
      dc.FillRect({0, 0, 41, 41}, kDrawPaper);
    }
    dc.ResetClip();
  }
  dc.SelectPen(Pen::Null());
  // The two hatched rectangles use different hatch origins, one of them negative. Both sides must
  // therefore shift the pattern the same way.
  dc.SelectBrush(Brush::Hatched({255, 255, 255}, HatchStyle::kDiagonalCross, {0, 0}));
  dc.Rectangle({20, 24, 40, 40});
  dc.SelectPen({PenStyle::kSolid, 1, {128, 0, 0}});
  dc.SelectBrush(Brush::Hatched({0, 0, 0}, HatchStyle::kDiagonalCross, {-3, 7}));
  dc.Rectangle({24, 26, 37, 38});
  dc.SelectBrush(Brush::Null());
  // With the null brush, only the outline is drawn.
  dc.Rectangle({1, 37, 12, 40});
}

void EllipseCase(DrawingContext& dc, ScreenBuffer&) {
  dc.SelectPen(Pen::Black());
  dc.SelectBrush(Brush::Solid({250, 0, 0}));
  dc.Ellipse({2, 2, 22, 16});
  dc.SelectBrush(Brush::Null());
  dc.Ellipse({24, 3, 39, 18});
  dc.SelectPen(Pen::Null());
  dc.SelectBrush(Brush::Solid({0, 0, 250}));
  // Fill only, with the null pen.
  dc.Ellipse({4, 20, 15, 38});
  dc.SelectPen({PenStyle::kSolid, 1, {40, 40, 40}});
  // Exclusive-or outline, cut by a clip rectangle smaller than the ellipse.
  dc.SetRasterOp(RasterOp::kXorPen);
  dc.SelectBrush(Brush::Null());
  dc.SetClipRect({20, 22, 32, 40});
  dc.Ellipse({18, 20, 40, 39});
}

TEST(QtDrawingContext, ReplayGivesTheRasterPixels) {
  const struct {
    const char* name;
    DrawFn draw;
    int tolerance;
  } cases[] = {
      {"fills and frames", FrameCase, 0},
      {"lines, dots and gaps", LinesCase, 0},
      {"layout with xor guides", GuidesCase, 0},
      {"polygons, hatches, rectangles, clips", PolygonCase, 0},
      {"ellipses", EllipseCase, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pictures p = DrawBoth(44, 44, c.draw);
    // Empty rows would compare two blank pictures and pass for nothing.
    ASSERT_FALSE(p.rows.empty());
    EXPECT_EQ(Diff(p.raster, p.qt, c.tolerance), "");
  }
}

TEST(QtDrawingContext, TextLiesInItsMeasuredBox) {
  ScreenBuffer buffer(200, 60);
  QImage image = ScreenBufferImage(buffer);
  QPainter painter(&image);
  QFont label = QApplication::font();
  label.setPixelSize(16);
  // The default font and a 16-pixel label font. The label font's extent must exceed the default's.
  const QtFontMetrics fonts(QApplication::font(), label);
  QtDrawingContext dc(painter, fonts, buffer.Bounds(), &buffer);
  const Rgb box{192, 220, 192};
  dc.SetBackgroundColor(box);
  dc.SetTextColor({0, 0, 128});

  // Every pixel outside `expected` must stay white. Inside it, pixels that differ from the box
  // colour count as ink, and more than 10 are required.
  const auto check = [&](const IRect& expected, const char* what) {
    SCOPED_TRACE(what);
    int inked = 0;
    for (int y = 0; y < buffer.Height(); ++y)
      for (int x = 0; x < buffer.Width(); ++x) {
        const Rgb p = buffer.Pixel(x, y);
        if (!expected.Contains(x, y)) {
          ASSERT_EQ(p, kWhiteRgb) << x << "," << y;
        } else if (p != box) {
          ++inked;
        }
      }
    EXPECT_GT(inked, 10) << "the glyphs are drawn";
  };

  auto reset = [&] {
    buffer.Fill(kWhiteRgb);
  };
  reset();
  const ISize e = dc.GetTextExtent("Page 12");
  EXPECT_GT(e.cx, 20);
  EXPECT_GT(e.cy, 8);
  dc.TextOut(10, 5, "Page 12");
  // Under the default alignment, the reference point is the top left of the measured extent.
  check({10, 5, 10 + e.cx, 5 + e.cy}, "top left");

  reset();
  dc.SetTextAlign(TextAlign::BaselineCentre());
  const int ascent = QFontMetrics(QApplication::font()).ascent();
  dc.TextOut(100, 40, "Page 12");
  // Centred on x = 100, with the top at baseline 40 minus the ascent. The right edge is the left
  // edge plus `e.cx`, so an odd width keeps its full size despite `e.cx / 2` rounding down.
  check({100 - e.cx / 2, 40 - ascent, 100 - e.cx / 2 + e.cx, 40 - ascent + e.cy}, "baseline centre");

  reset();
  // SelectFont hands back the font selected before, which is the default.
  EXPECT_EQ(dc.SelectFont(Font::kLabel), Font::kDefault);
  const ISize l = dc.GetTextExtent("Sheet 1 Front");
  EXPECT_EQ(l, fonts.TextExtent(Font::kLabel, "Sheet 1 Front"));
  EXPECT_GT(l.cy, e.cy);
  dc.DrawTextInBox({0, 0, 200, 60}, "Sheet 1 Front", {TextHAlign::kRight, TextVAlign::kBottom});
  // Right and bottom alignment in the 200 x 60 box puts the text's extent against that corner.
  check({200 - l.cx, 60 - l.cy, 200, 60}, "in a box, right and bottom");

  reset();
  // Opaque text is cut to its box.
  dc.TextOutOpaque(20, 10, {22, 12, 60, 20}, "Page 12 of many");
  check({22, 12, 60, 20}, "opaque, cut");
}

TEST(ScreenPicture, TheImageSeesTheBufferRows) {
  // The widths give row lengths of 3, 3069 and 4098 bytes, which must be padded to 4, 3072 and
  // 4100. The image must use that same stride.
  for (const int width : {1, 1023, 1366}) {
    SCOPED_TRACE(width);
    ScreenBuffer buffer(width, 3);
    const QImage image = ScreenBufferImage(buffer);
    EXPECT_EQ(image.bytesPerLine(), qsizetype(buffer.Stride()));
    EXPECT_EQ(buffer.Stride() % 4, 0u);
    EXPECT_GE(buffer.Stride(), 3u * width);
    EXPECT_EQ(image.constBits(), buffer.Row(0)) << "no copy";
    // A write through the buffer shows up in the image, and painting on a second wrap of the
    // buffer shows up in the buffer.
    buffer.SetPixel(width - 1, 2, {1, 2, 3});
    EXPECT_EQ(image.pixel(width - 1, 2), qRgb(1, 2, 3));
    QImage target = ScreenBufferImage(buffer);
    QPainter(&target).fillRect(QRect(0, 1, width, 1), QColor(40, 50, 60));
    EXPECT_EQ(buffer.Pixel(width - 1, 1), (Rgb{40, 50, 60}));
    // Row 0 is never written, so it keeps the new buffer's black.
    EXPECT_EQ(buffer.Pixel(0, 0), kBlackRgb);
  }
}

TEST(ScreenPicture, GrowsPastTheScreenAndRefusesOnce) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  test::RecordingUiSink sink;
  ScreenPicture picture(&sink);
  // A small request still gets a buffer of at least screen size.
  ASSERT_TRUE(picture.Ensure(10, 10));
  EXPECT_EQ(picture.Buffer()->Width(), screen.width()) << "never below the screen";
  EXPECT_EQ(picture.Image().height(), screen.height());
  ASSERT_TRUE(picture.Ensure(screen.width() + 300, 20));
  EXPECT_EQ(picture.Buffer()->Width(), screen.width() + 300);
  EXPECT_EQ(picture.Image().width(), screen.width() + 300);
  EXPECT_EQ(picture.Image().constBits(), picture.Buffer()->Row(0)) << "wrapped again after the growth";
  // Zero or negative sizes are refused without a warning.
  for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -3}}) EXPECT_FALSE(picture.Ensure(w, h));
  EXPECT_TRUE(sink.calls.empty()) << "an empty view is not a failure";
  // An oversize request drops the buffer and the image. The second oversize request must not warn
  // again.
  EXPECT_FALSE(picture.Ensure(ScreenBuffer::kMaxSide + 1, 10));
  EXPECT_EQ(picture.Buffer(), nullptr);
  EXPECT_TRUE(picture.Image().isNull());
  EXPECT_FALSE(picture.Ensure(10, ScreenBuffer::kMaxSide + 1));
  ASSERT_EQ(sink.calls.size(), 1u) << "warned once";
  EXPECT_EQ(sink.calls[0].rfind("warning ", 0), 0u);
  EXPECT_TRUE(picture.Ensure(100, 100)) << "a later size that fits draws again";

  // Windows paint from the display copy, brought up to date where asked.
  picture.Buffer()->Fill({10, 20, 30});
  picture.Buffer()->SetPixel(4, 5, {200, 100, 50});
  // Only {0, 0, 8, 8} is copied to the display. Its right and bottom edges are exclusive, so (8,
  // 8) keeps whatever the display held.
  picture.Present({0, 0, 8, 8});
  const QImage& display = picture.Display();
  EXPECT_EQ(display.format(), QImage::Format_RGB32);
  EXPECT_EQ(display.size(), picture.Image().size());
  EXPECT_EQ(display.pixel(4, 5), qRgb(200, 100, 50));
  EXPECT_EQ(display.pixel(7, 7), qRgb(10, 20, 30));
  EXPECT_NE(display.pixel(8, 8), qRgb(10, 20, 30)) << "only the part presented";
}

}  // namespace
}  // namespace tessel
