#include "q5/devices/SpanRaster.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/Path.h"
#include "q5/graphics/Stroke.h"

namespace q5 {

namespace {

// std::nearbyint in the default rounding mode (to nearest, ties to even) for
// |v| below 2^52, without the library call: adding 2^52 leaves no fraction
// bits, so the addition itself rounds.
double round_to_nearest(double v) {
  constexpr double two52 = 4503599627370496.0;
  return v >= 0 ? (v + two52) - two52 : -((-v + two52) - two52);
}

}  // namespace

int raster_pixel(double x) {
  const double clamped = std::clamp(x, -1e9, 1e9);
  const double snapped = round_to_nearest(clamped * 65536.0) / 65536.0;
  // Floored: the conversion cuts toward zero, one less below it.
  const int cut = static_cast<int>(snapped);
  return snapped < cut ? cut - 1 : cut;
}

SPAN_COLUMNS span_columns(double xleft, double xright, int width) {
  return {std::max(0, raster_pixel(xleft)), std::min(width, raster_pixel(xright) + 1)};
}

void trapezoid_spans(const TRAPEZOID& t, double scale, int height, SPAN_SINK sink, void* target) {
  const double y0 = t.y0 * scale, y1 = t.y1 * scale;
  if (!(y1 > y0)) return;
  const double x0l = t.x0l * scale, x1l = t.x1l * scale, x0r = t.x0r * scale, x1r = t.x1r * scale;
  const double h = y1 - y0;
  const double dl = (x1l - x0l) / h, dr = (x1r - x0r) / h;
  const int top = std::max(0, raster_pixel(y0));
  const int bottom = std::min(height - 1, raster_pixel(y1 - 1.0 / 65536));
  for (int row = top; row <= bottom; ++row) {
    // The part of the trapezoid within this row.
    const double ya = std::max(y0, static_cast<double>(row)), yb = std::min(y1, row + 1.0);
    const double la = x0l + (ya - y0) * dl, lb = x0l + (yb - y0) * dl;
    const double ra = x0r + (ya - y0) * dr, rb = x0r + (yb - y0) * dr;
    sink(target, row, std::min(la, lb), std::max(ra, rb));
  }
}

std::uint8_t component_byte(double v) {
  return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 1e-6));
}

namespace {

// The outline's pieces each cover part of the stroke and overlap freely;
// one sweep over all of them would cross every piece with every other, so
// they are filled a batch at a time, which paints the same union.
void fill_outline_in_batches(void (*fill_nonzero)(void*), void* target, int min_batch) {
  const PATHREF outline = gstate.path;
  const int batch = std::max(min_batch, gstate.clip_size);
  int pieces = 0;
  PATHREF part;
  for (const PATHNODE* n = outline->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO && pieces >= batch) {
      gstate.path = std::move(part);
      part.reset();
      fill_nonzero(target);
      pieces = 0;
    }
    if (n->kind == PK_MOVETO) ++pieces;
    if (n->kind == PK_CLOSE) {
      path_close(part);
    } else {
      path_append_point(part, {n->x, n->y}, n->kind);
    }
  }
  gstate.path = std::move(part);
  fill_nonzero(target);
}

// The widest the line width becomes in device space (the larger singular
// value of the CTM times the width).
double device_line_width() {
  const MATRIX& m = gstate.ctm;
  const double p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, r = m.a * m.c + m.b * m.d;
  const double largest = (p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + r * r);
  return std::fabs(gstate.linewidth) * std::sqrt(largest);
}

// Appends the rectangle of pixels first .. end - 1 along the major axis in
// pixel `at` of the minor one, inset from the pixel edges so that the span
// rule paints exactly those pixels; device coordinates.
void append_run(PATHREF& path, bool major_x, int first, int end, int at, double scale) {
  constexpr double inset = 1.0 / 256;
  const double a0 = (first + inset) / scale, a1 = (end - inset) / scale;
  const double b0 = (at + inset) / scale, b1 = (at + 1 - inset) / scale;
  auto point = [&](double a, double b) { return major_x ? POINT{a, b} : POINT{b, a}; };
  path_append_point(path, point(a0, b0), PK_MOVETO);
  path_append_point(path, point(a1, b0), PK_LINETO);
  path_append_point(path, point(a1, b1), PK_LINETO);
  path_append_point(path, point(a0, b1), PK_LINETO);
  path_close(path);
}

// One pixel of the minor axis for every pixel of the major axis whose
// centre the segment passes (the pixel of its middle when it passes none),
// joined into runs: a line one pixel wide, as thin strokes are drawn. Only
// the part within `clip` (raster pixels) is made.
void append_thin_segment(PATHREF& path, POINT from, POINT to, double scale, const BBOX& clip) {
  double a0 = from.x * scale, b0 = from.y * scale, a1 = to.x * scale, b1 = to.y * scale;
  const bool major_x = std::fabs(a1 - a0) >= std::fabs(b1 - b0);
  if (!major_x) {
    std::swap(a0, b0);
    std::swap(a1, b1);
  }
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const double lo = std::max(a0, (major_x ? clip.llx : clip.lly) - 1);
  const double hi = std::min(a1, (major_x ? clip.urx : clip.ury) + 1);
  if (!(lo <= hi)) return;
  const int first = static_cast<int>(std::ceil(lo - 0.5)), last = static_cast<int>(std::ceil(hi - 0.5)) - 1;
  if (last < first) {
    if (lo != a0 || hi != a1) return;  // the part of a longer segment
    append_run(path, major_x, raster_pixel((a0 + a1) / 2), raster_pixel((a0 + a1) / 2) + 1,
               raster_pixel((b0 + b1) / 2), scale);
    return;
  }
  const double slope = a1 > a0 ? (b1 - b0) / (a1 - a0) : 0;
  auto minor_pixel = [&](int i) { return raster_pixel(b0 + (i + 0.5 - a0) * slope); };
  int run_start = first, run_at = minor_pixel(first);
  for (int i = first + 1; i <= last; ++i) {
    const int at = minor_pixel(i);
    if (at == run_at) continue;
    append_run(path, major_x, run_start, i, run_at, scale);
    run_start = i;
    run_at = at;
  }
  append_run(path, major_x, run_start, last + 1, run_at, scale);
}

// The current path's dashed centre line as runs of single pixels.
PATHREF thin_line_pixels(double scale) {
  const PATHREF centre = stroke_centre_lines();
  PATHREF runs;
  if (!centre || path_empty(gstate.clip)) return runs;
  BBOX clip = path_bbox_exact(gstate.clip->tail);
  clip.llx *= scale, clip.lly *= scale, clip.urx *= scale, clip.ury *= scale;
  POINT from{0, 0};
  for (const PATHNODE* n = centre->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO) {
      from = {n->x, n->y};
    } else if (n->kind == PK_LINETO) {
      append_thin_segment(runs, from, {n->x, n->y}, scale, clip);
      from = {n->x, n->y};
    }
  }
  return runs;
}

}  // namespace

void stroke_in_batches(void (*fill_nonzero)(void*), void* target, int min_batch, double scale) {
  if (path_empty(gstate.path)) return;
  PATHREF original = gstate.path;
  int status = run_framed([&] {
    if (device_line_width() * scale < 1) {
      gstate.path = thin_line_pixels(scale);
    } else {
      stroke_path();
    }
    if (!path_empty(gstate.path)) fill_outline_in_batches(fill_nonzero, target, min_batch);
  });
  gstate.path = std::move(original);
  if (status != 0) throw_unwind(status);
}

}  // namespace q5
