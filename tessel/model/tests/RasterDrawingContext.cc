/*
 * Renders drawing calls into the pixels of window_. Each call reads its pen, brush, raster op,
 * background and text settings from state_, which the Select and Set methods replace while
 * returning the old value, so a caller can put it back. Every pixel write is kept within Limits(),
 * the window bounds cut by the optional clip rectangle. Only pen pixels go through the XOR raster
 * op in Plot; brush and background pixels, Fill and TransferBuffer write the colour as it is.
 * Polygon and Rectangle paint their inside with the brush before drawing the outline with the pen,
 * and text calls only paint the opaque background box.
 */
#include "tessel/model/tests/RasterDrawingContext.h"

#include <algorithm>
#include <cstdlib>
#include <utility>


namespace tessel {

Pen RasterDrawingContext::SelectPen(const Pen& pen) { return std::exchange(state_.pen, pen); }
Brush RasterDrawingContext::SelectBrush(const Brush& brush) { return std::exchange(state_.brush, brush); }
RasterOp RasterDrawingContext::SetRasterOp(RasterOp op) { return std::exchange(state_.op, op); }
BackgroundMode RasterDrawingContext::SetBackgroundMode(BackgroundMode m) { return std::exchange(state_.bkMode, m); }
Rgb RasterDrawingContext::SetBackgroundColor(Rgb c) { return std::exchange(state_.bkColor, c); }
Rgb RasterDrawingContext::SetTextColor(Rgb c) { return std::exchange(state_.textColor, c); }

IRect RasterDrawingContext::Limits() const {
  return clip_ ? window_.Bounds().Intersect(*clip_) : window_.Bounds();
}

// Pixels outside the limits are dropped silently, so callers may draw partly off the window. XOR
// applies only when penOp is true, so brush and background pixels are never XORed.
void RasterDrawingContext::Plot(int x, int y, Rgb color, bool penOp) {
  if (!Limits().Contains(x, y)) return;
  if (penOp && state_.op == RasterOp::kXorPen) {
    const Rgb old = window_.Pixel(x, y);
    color = {static_cast<std::uint8_t>(old.r ^ color.r), static_cast<std::uint8_t>(old.g ^ color.g),
             static_cast<std::uint8_t>(old.b ^ color.b)};
  }
  window_.SetPixel(x, y, color);
}

void RasterDrawingContext::Fill(const IRect& rect, Rgb color) {
  const IRect r = rect.Intersect(Limits());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) window_.SetPixel(x, y, color);
}

void RasterDrawingContext::MoveTo(int x, int y) { pos_ = {x, y}; }

// The current position moves even when nothing is drawn, so a null pen still chains MoveTo and
// LineTo correctly. The end point is never plotted, because i stops at steps - 1. For example,
// (0,0) to (4,2) gives steps 4 and plots (0,0), (1,1), (2,1), (3,2). Leaving out the end point
// keeps joined segments from plotting a shared vertex twice, which under XOR would cancel it.
void RasterDrawingContext::LineTo(int x, int y) {
  const IPoint from = pos_;
  pos_ = {x, y};
  if (state_.pen.style == PenStyle::kNull) return;
  const long long dx = static_cast<long long>(x) - from.x, dy = static_cast<long long>(y) - from.y;
  const long long steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) return;
  // Only the steps whose major coordinate falls inside the limits are
  // visited, so a line from far outside costs no more than one across.
  const IRect lim = Limits();
  if (lim.IsEmpty()) return;
  const bool alongX = std::llabs(dx) >= std::llabs(dy);
  const long long start = alongX ? from.x : from.y, dir = (alongX ? dx : dy) > 0 ? 1 : -1;
  const long long lo = alongX ? lim.left : lim.top, hi = (alongX ? lim.right : lim.bottom) - 1;
  // Turns the limits into a range of step indices. For example, start -1000 going right with
  // limits 0..99 gives first 1000 and last 1099, before last is clamped to the line's own steps.
  long long first = dir > 0 ? lo - start : start - hi, last = dir > 0 ? hi - start : start - lo;
  first = std::max(first, 0LL);
  last = std::min(last, steps - 1);
  for (long long i = first; i <= last; ++i) {
    // The minor coordinate, rounded to the nearest pixel (halves away from the start).
    const long long minorDelta = alongX ? dy : dx;
    // Uses a 128-bit product because 2 * i * minorDelta can overflow 64 bits on lines spanning the
    // whole int range.
    const __int128 num = static_cast<__int128>(2 * i) * minorDelta + (minorDelta >= 0 ? steps : -steps);
    const long long minor = (alongX ? from.y : from.x) + static_cast<long long>(num / (2 * steps));
    const long long major = start + dir * i;
    const int px = static_cast<int>(alongX ? major : minor), py = static_cast<int>(alongX ? minor : major);
    // A dotted pen skips every odd step. In opaque background mode, those gaps get the background
    // colour without XOR.
    if (state_.pen.style == PenStyle::kDot && i % 2 == 1) {
      if (state_.bkMode == BackgroundMode::kOpaque) Plot(px, py, state_.bkColor, false);
      continue;
    }
    Plot(px, py, state_.pen.color, true);
  }
}

void RasterDrawingContext::Ellipse(const IRect& b) {
  if (b.IsEmpty()) return;
  const double cx = (static_cast<double>(b.left) + b.right) / 2, cy = (static_cast<double>(b.top) + b.bottom) / 2;
  const double rx = static_cast<double>(b.Width()) / 2, ry = static_cast<double>(b.Height()) / 2;
  // Tests the pixel centre against the ellipse fitted to b.
  auto inside = [&](long long x, long long y) {
    const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1.0;
  };
  const IRect r = b.Intersect(Limits());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!inside(x, y)) continue;
      // A pixel is on the edge if any of its four neighbours is outside the ellipse; long long
      // keeps x - 1 from overflowing at INT_MIN. With a null pen, edge pixels get the brush like
      // the inside.
      const bool edge = !inside(x - 1LL, y) || !inside(x + 1LL, y) || !inside(x, y - 1LL) || !inside(x, y + 1LL);
      if (edge && state_.pen.style != PenStyle::kNull)
        Plot(x, y, state_.pen.color, true);
      else if (!state_.brush.null)
        Plot(x, y, state_.brush.color, false);
    }
}

void RasterDrawingContext::FillRect(const IRect& rect, Rgb color) { Fill(rect, color); }
void RasterDrawingContext::SetClipRect(const IRect& rect) { clip_ = rect; }
void RasterDrawingContext::ResetClip() { clip_.reset(); }

Font RasterDrawingContext::SelectFont(Font font) { return std::exchange(state_.font, font); }

ISize RasterDrawingContext::GetTextExtent(std::string_view text) { return state_.TextExtent(text); }

void RasterDrawingContext::TextOutOpaque(int, int, const IRect& box, std::string_view) { Fill(box, state_.bkColor); }

bool RasterDrawingContext::BrushCovers(int x, int y) const {
  const Brush& b = state_.brush;
  if (b.null) return false;
  if (b.hatch == HatchStyle::kNone) return true;
  // Diagonal cross: both diagonals of each 8 x 8 cell from the origin.
  const int u = ((x - b.origin.x) % 8 + 8) % 8, v = ((y - b.origin.y) % 8 + 8) % 8;
  return u == v || u == 7 - v;
}

void RasterDrawingContext::PaintBrush(int x, int y) {
  if (BrushCovers(x, y)) Plot(x, y, state_.brush.color, false);
}

PolygonFillMode RasterDrawingContext::SetPolygonFillMode(PolygonFillMode m) { return std::exchange(state_.fillMode, m); }

void RasterDrawingContext::Polygon(const IPoint* pts, int count) {
  // Every pixel in the limits is tested against every edge, so the cost grows with clip area times
  // vertex count.
  if (count < 2) return;
  // The inside: pixel centres the outline winds around (or crosses an odd
  // number of times), row by row within the limits.
  const IRect lim = Limits();
  for (int y = lim.top; y < lim.bottom; ++y) {
    const double cy = y + 0.5;
    for (int x = lim.left; x < lim.right; ++x) {
      const double cx = x + 0.5;
      int winding = 0, crossings = 0;
      for (int i = 0; i < count; ++i) {
        const IPoint a = pts[i], b = pts[(i + 1) % count];
        // This half-open test skips horizontal edges, which also keeps b.y - a.y nonzero in the
        // division below. Only crossings to the right of the centre count.
        if ((a.y <= cy) == (b.y <= cy)) continue;
        const double ix = a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y);
        if (ix <= cx) continue;
        ++crossings;
        winding += b.y > a.y ? 1 : -1;
      }
      if (state_.fillMode == PolygonFillMode::kWinding ? winding != 0 : crossings % 2 == 1) PaintBrush(x, y);
    }
  }
  // The outline starts at the last vertex. Since LineTo leaves out end points, each vertex is
  // plotted exactly once and the shape closes.
  MoveTo(pts[count - 1].x, pts[count - 1].y);
  for (int i = 0; i < count; ++i) LineTo(pts[i].x, pts[i].y);
}

void RasterDrawingContext::Rectangle(const IRect& rect) {
  if (rect.IsEmpty()) return;
  const IRect inner = rect.Intersect(Limits());
  for (int y = inner.top; y < inner.bottom; ++y)
    for (int x = inner.left; x < inner.right; ++x) PaintBrush(x, y);
  // The outline runs on the outermost pixels of rect, inside its right and bottom edges, over the
  // brush fill.
  const IPoint corners[4] = {{rect.left, rect.top}, {rect.right - 1, rect.top}, {rect.right - 1, rect.bottom - 1},
                             {rect.left, rect.bottom - 1}};
  MoveTo(corners[3].x, corners[3].y);
  for (const IPoint& c : corners) LineTo(c.x, c.y);
}

IRect RasterDrawingContext::GetClipBox() { return Limits(); }
IPoint RasterDrawingContext::GetViewportOrigin() { return {}; }
TextAlign RasterDrawingContext::SetTextAlign(TextAlign a) { return std::exchange(state_.textAlign, a); }

void RasterDrawingContext::TextOut(int x, int y, std::string_view text) {
  if (state_.bkMode != BackgroundMode::kOpaque) return;
  const ISize e = state_.TextExtent(text);
  const int left = TextLeft(x, e.cx, state_.textAlign.horizontal);
  // A baseline position puts the top four fifths of the text height above y; a height of 20 puts
  // the top at y - 16.
  const int top = state_.textAlign.baseline ? y - e.cy * 4 / 5 : y;
  Fill({left, top, left + e.cx, top + e.cy}, state_.bkColor);
}

void RasterDrawingContext::DrawTextInBox(const IRect& box, std::string_view text, TextBoxAlign align) {
  if (state_.bkMode != BackgroundMode::kOpaque) return;
  const ISize e = state_.TextExtent(text);
  const IPoint at = TextBoxPlace(box, e, align);
  Fill({at.x, at.y, at.x + e.cx, at.y + e.cy}, state_.bkColor);
}

// Glyphs are not rasterised here (as for the other text calls without an
// opaque box): the picture keeps what lay under the text.
void RasterDrawingContext::MarkTextOut(const IRect&, int, std::string_view) {}

void RasterDrawingContext::TransferBuffer(const ScreenBuffer& buffer, const IRect& rect) {
  // Copies the buffer's pixels as they are, ignoring the raster op, within both the buffer and the
  // limits.
  const IRect r = rect.Intersect(buffer.Bounds()).Intersect(Limits());
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) window_.SetPixel(x, y, buffer.Pixel(x, y));
}

}  // namespace tessel
