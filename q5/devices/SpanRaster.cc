#include "q5/devices/SpanRaster.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/Path.h"
#include "q5/graphics/Stroke.h"

namespace q5 {

int raster_pixel(double x) {
  const double clamped = std::clamp(x, -1e9, 1e9);
  return static_cast<int>(std::floor(std::nearbyint(clamped * 65536.0) / 65536.0));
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

}  // namespace

void stroke_in_batches(void (*fill_nonzero)(void*), void* target, int min_batch) {
  if (path_empty(gstate.path)) return;
  PATHREF original = gstate.path;
  int status = run_framed([&] {
    stroke_path();
    if (!path_empty(gstate.path)) fill_outline_in_batches(fill_nonzero, target, min_batch);
  });
  gstate.path = std::move(original);
  if (status != 0) throw_unwind(status);
}

}  // namespace q5
