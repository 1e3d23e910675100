#include "q5/devices/preview/SpanRaster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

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

// The rectangle of pixels first .. end - 1 along the major axis in pixel
// `at` of the minor one, inset from the pixel edges so that the span rule
// paints exactly those pixels; device coordinates.
// Its pixels: columns and rows, each first and end.
struct THIN_RUN {
  double x0, y0, x1, y1;
  int columns[2], rows[2];
};

THIN_RUN run_box(bool major_x, int first, int end, int at, double scale) {
  constexpr double inset = 1.0 / 256;
  const double a0 = (first + inset) / scale, a1 = (end - inset) / scale;
  const double b0 = (at + inset) / scale, b1 = (at + 1 - inset) / scale;
  return major_x ? THIN_RUN{a0, b0, a1, b1, {first, end}, {at, at + 1}}
                 : THIN_RUN{b0, a0, b1, a1, {at, at + 1}, {first, end}};
}

void append_run(PATHREF& path, const THIN_RUN& r) {
  path_append_point(path, {r.x0, r.y0}, PK_MOVETO);
  path_append_point(path, {r.x1, r.y0}, PK_LINETO);
  path_append_point(path, {r.x1, r.y1}, PK_LINETO);
  path_append_point(path, {r.x0, r.y1}, PK_LINETO);
  path_close(path);
}

// One pixel of the minor axis for every pixel of the major axis whose
// centre the segment passes (the pixel of its middle when it passes none),
// joined into runs: a line one pixel wide, as thin strokes are drawn. Only
// the part within `clip` (raster pixels) is made; each run goes to `emit`.
template <class Emit>
void thin_segment_runs(POINT from, POINT to, double scale, const BBOX& clip, Emit&& emit) {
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
    emit(run_box(major_x, raster_pixel((a0 + a1) / 2), raster_pixel((a0 + a1) / 2) + 1,
                 raster_pixel((b0 + b1) / 2), scale));
    return;
  }
  const double slope = a1 > a0 ? (b1 - b0) / (a1 - a0) : 0;
  auto minor_pixel = [&](int i) { return raster_pixel(b0 + (i + 0.5 - a0) * slope); };
  int run_start = first, run_at = minor_pixel(first);
  for (int i = first + 1; i <= last; ++i) {
    const int at = minor_pixel(i);
    if (at == run_at) continue;
    emit(run_box(major_x, run_start, i, run_at, scale));
    run_start = i;
    run_at = at;
  }
  emit(run_box(major_x, run_start, last + 1, run_at, scale));
}

// The current path's dashed centre line as runs of single pixels, each to
// `emit`; false when there is no clip to draw in.
template <class Emit>
bool thin_line_runs(double scale, Emit&& emit) {
  const PATHREF centre = stroke_centre_lines();
  if (!centre || path_empty(gstate.clip)) return false;
  BBOX clip = path_bbox_exact(gstate.clip->tail);
  clip.llx *= scale, clip.lly *= scale, clip.urx *= scale, clip.ury *= scale;
  POINT from{0, 0};
  for (const PATHNODE* n = centre->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO) {
      from = {n->x, n->y};
    } else if (n->kind == PK_LINETO) {
      thin_segment_runs(from, {n->x, n->y}, scale, clip, emit);
      from = {n->x, n->y};
    }
  }
  return true;
}

// Under a box clip the runs go straight to the device's spans: each run's
// rectangle cut to the box is the one trapezoid the fill would make of it.
void paint_thin_runs(const std::vector<THIN_RUN>& runs, const HAIRLINE_SPANS& device, void* target, double scale,
                     const PAGE_BOX& box) {
  for (const THIN_RUN& r : runs) {
    if (r.x0 >= box.llx && r.x1 <= box.urx && r.y0 >= box.lly && r.y1 <= box.ury) {
      // Inside the box: exactly the run's pixels.
      for (int row = r.rows[0]; row < r.rows[1]; ++row) device.pixels(target, row, r.columns[0], r.columns[1]);
      continue;
    }
    const double x0 = std::max(r.x0, box.llx), x1 = std::min(r.x1, box.urx);
    const double y0 = std::max(r.y0, box.lly), y1 = std::min(r.y1, box.ury);
    if (!(x1 > x0) || !(y1 > y0)) continue;
    trapezoid_spans(TRAPEZOID{y0, y1, x0, x1, x0, x1}, scale, device.height, device.sink, target);
  }
}

// The trapezoids of one closed polygon of `count` points that is convex
// (every turn the same way) and goes once up and once down, from its
// lowest point up both sides; each band between two points' heights is one
// trapezoid, handed to `emit`. False, with nothing emitted, for any other
// polygon (its bands may have been emitted).
template <class Emit>
bool convex_trapezoids(const POINT* p, int count, Emit&& emit) {
  if (count < 3) return false;
  double turn = 0;
  int lowest = 0, rises = 0;
  for (int i = 0; i < count; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % count];
    const POINT& c = p[(i + 2) % count];
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross != 0) {
      if (turn != 0 && (cross > 0) != (turn > 0)) return false;
      turn = cross;
    }
    if (p[i].y < p[lowest].y) lowest = i;
    // Direction changes of y (level sides skipped) count the ups and downs.
    const double dy = b.y - a.y;
    if (dy != 0) {
      int k = i;
      double before = 0;
      for (int back = 1; back < count && before == 0; ++back) {
        k = (i - back + count) % count;
        before = p[(k + 1) % count].y - p[k].y;
      }
      if ((before > 0) != (dy > 0)) ++rises;
    }
  }
  if (turn == 0 || rises != 2) return false;
  // Both sides from the lowest point: one forward, one backward.
  int a = lowest, b = lowest;
  auto next_a = [&](int i) { return (i + 1) % count; };
  auto next_b = [&](int i) { return (i - 1 + count) % count; };
  // Skip level starts so each side begins with a rising segment.
  while (p[next_a(a)].y == p[a].y && next_a(a) != b) a = next_a(a);
  while (p[next_b(b)].y == p[b].y && next_b(b) != a) b = next_b(b);
  auto x_on = [](const POINT& from, const POINT& to, double y) {
    if (y <= from.y) return from.x;
    if (y >= to.y) return to.x;
    return from.x + (y - from.y) * ((to.x - from.x) / (to.y - from.y));
  };
  double highest = p[0].y;
  for (int i = 1; i < count; ++i) highest = std::max(highest, p[i].y);
  double y = std::min(p[a].y, p[b].y);
  for (int guard = 0; guard < 2 * count; ++guard) {
    const int na = next_a(a), nb = next_b(b);
    if (!(p[na].y > p[a].y) || !(p[nb].y > p[b].y)) break;
    const double top = std::min(p[na].y, p[nb].y);
    const double xa0 = x_on(p[a], p[na], y), xa1 = x_on(p[a], p[na], top);
    const double xb0 = x_on(p[b], p[nb], y), xb1 = x_on(p[b], p[nb], top);
    // Counter-clockwise, the forward side is the right one.
    const bool a_right = turn > 0;
    TRAPEZOID t{y, top, a_right ? xb0 : xa0, a_right ? xa0 : xb0, a_right ? xb1 : xa1, a_right ? xa1 : xb1};
    if (t.x0r > t.x0l || t.x1r > t.x1l) emit(t);
    y = top;
    if (p[na].y == top) a = na;
    if (p[nb].y == top) b = nb;
    if (a == b) break;
  }
  // Both sides walked up to the top.
  return y == highest;
}

// Paints the pieces of a stroke outline that are convex polygons lying in
// the clip's box straight through the device's spans, one trapezoid per
// band: the pixels of the pieces' union are the union of each piece's
// pixels, and such a piece cut to the box is itself. The other pieces are
// left in `rest` for the fill.
void paint_convex_pieces(const PATHREF& outline, const HAIRLINE_SPANS& device, void* target, double scale,
                         const PAGE_BOX& box, PATHREF& rest) {
  constexpr int MAX_POINTS = 16;
  POINT points[MAX_POINTS];
  const PATHNODE* n = outline->tail;
  while (n) {
    const PATHNODE* start = n;
    int count = 0;
    bool plain = n->kind == PK_MOVETO;
    for (n = n->next; n && n->kind != PK_MOVETO; n = n->next) {
      if (n->kind == PK_CLOSE) continue;
      if (n->kind != PK_LINETO) plain = false;
      if (count < MAX_POINTS - 1) points[1 + count] = {n->x, n->y};
      ++count;
    }
    bool painted = false;
    if (plain && count + 1 <= MAX_POINTS) {
      points[0] = {start->x, start->y};
      int m = 0;
      bool inside = true;
      for (int i = 0; i <= count; ++i) {
        const POINT& q = points[i];
        inside = inside && q.x >= box.llx && q.x <= box.urx && q.y >= box.lly && q.y <= box.ury;
        // Repeated points make no side.
        if (m == 0 || q.x != points[m - 1].x || q.y != points[m - 1].y) points[m++] = q;
      }
      while (m > 1 && points[m - 1].x == points[0].x && points[m - 1].y == points[0].y) --m;
      if (inside) {
        // A convex polygon has fewer bands than points.
        TRAPEZOID bands[MAX_POINTS];
        int count_bands = 0;
        painted = convex_trapezoids(points, m, [&](const TRAPEZOID& t) {
          if (count_bands < MAX_POINTS) bands[count_bands++] = t;
        });
        for (int i = 0; i < count_bands && painted; ++i)
          trapezoid_spans(bands[i], scale, device.height, device.sink, target);
      }
    }
    if (painted) continue;
    for (const PATHNODE* k = start; k != n; k = k->next) {
      if (k->kind == PK_CLOSE) {
        path_close(rest);
      } else {
        path_append_point(rest, {k->x, k->y}, k->kind);
      }
    }
  }
}

}  // namespace

void stroke_in_batches(void (*fill_nonzero)(void*), void* target, int min_batch, double scale,
                       const HAIRLINE_SPANS* direct) {
  if (path_empty(gstate.path)) return;
  const bool thin = device_line_width() * scale < 1;
  std::vector<THIN_RUN> runs;
  PAGE_BOX box;
  if (thin && direct && clip_is_box(&box)) {
    thin_line_runs(scale, [&](const THIN_RUN& r) { runs.push_back(r); });
    if (runs.empty()) return;
    const HAIRLINE how = direct->prepare(target);
    if (how == HAIRLINE::nothing) return;
    if (how == HAIRLINE::direct) {
      paint_thin_runs(runs, *direct, target, scale, box);
      return;
    }
  }
  // A wider line under a box clip in a plain colour: its outline's convex
  // pieces go straight to the device's spans.
  const bool direct_pieces = !thin && direct && clip_is_box(&box) && direct->prepare(target) == HAIRLINE::direct;
  PATHREF original = gstate.path;
  int status = run_framed([&] {
    if (thin) {
      PATHREF pixels;
      auto append = [&](const THIN_RUN& r) { append_run(pixels, r); };
      if (runs.empty()) thin_line_runs(scale, append);
      for (const THIN_RUN& r : runs) append(r);
      gstate.path = std::move(pixels);
    } else {
      stroke_path();
      if (direct_pieces && !path_empty(gstate.path)) {
        PATHREF rest;
        paint_convex_pieces(gstate.path, *direct, target, scale, box, rest);
        gstate.path = std::move(rest);
      }
    }
    if (!path_empty(gstate.path)) fill_outline_in_batches(fill_nonzero, target, min_batch);
  });
  gstate.path = std::move(original);
  if (status != 0) throw_unwind(status);
}

}  // namespace q5
