#include "q5/graphics/paths/Stroke.h"

#include <cmath>

#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

DASH_PATTERN dash_setup() {
  DASH_PATTERN d;
  const OBJ& array = gstate.dash;
  if (array.objtype() == NULLTYPE) return d;
  const int n = array.size;
  if (n > MAX_DASH_ELEMENTS) raise_limitcheck();
  const OBJ* elements = array_elements(array);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    OBJ e = elements[i];
    double v = get_number(&e);
    if (!std::isfinite(v)) raise_undefinedresult();
    if (v < 0) raise_rangecheck();
    d.element[i] = v;
    sum += v;
  }
  if (n == 0 || sum < 2e-5) return d;
  // Elements too short to draw are widened; what they took is taken from
  // the elements after them (round the end, at most once).
  double carry = 0;
  for (int i = 0; i < n || (i < 2 * n && carry < 0); ++i) {
    double e = d.element[i % n] + carry;
    if (e < 2e-5) {
      d.element[i % n] = 2e-5;
      carry = e - 2e-5;
    } else {
      d.element[i % n] = e;
      carry = 0;
    }
  }
  d.count = n;
  d.period = sum;
  return d;
}

namespace {

// One segment's direction: its user vector and length, the device
// displacement per user unit, the half-width vector and the nudges.
struct DIR {
  bool ok = false;
  double ux = 0, uy = 0;    // unit direction, user space
  double L = 0;             // user length
  double dpx = 0, dpy = 0;  // device displacement per user unit
  double hx = 0, hy = 0;    // half width times the unit direction
  double nudge_x = 0, nudge_y = 0;
};

class STROKER {
public:
  // `centre`: the dashed centre line only (no width, joins or caps).
  explicit STROKER(bool centre = false) : m_(gstate.ctm), invdet_(gstate.ctm_invdet), centre_(centre) {}

  PATHREF run(const PATHREF& source);

private:
  const MATRIX& m_;
  double invdet_;
  bool centre_;
  double width_ = 0, hw_ = 0, miter2_ = 0;
  bool adjust_ = false;
  DASH_PATTERN dash_;
  double offset_ = 0;
  int index_ = 0;
  double travelled_ = 0, remaining_ = 0;
  bool on_ = true, was_on_ = true;
  const PATHNODE* sub_start_ = nullptr;
  bool sub_start_on_ = true;
  DIR last_;
  std::int64_t pieces_ = 0;
  PATHREF out_;

  POINT at(POINT p, double ox, double oy, double nx = 0, double ny = 0) const {
    return {p.x + m_.a * ox + m_.c * oy + nx, p.y + m_.b * ox + m_.d * oy + ny};
  }
  void add(POINT p, std::uint8_t kind) { path_append_point(out_, p, kind); }

  DIR segment(const PATHNODE* from, const PATHNODE* to) const;
  DIR search(const PATHNODE* from) const;
  void advance();
  void start_subpath(const PATHNODE* n);
  void quad(POINT p, POINT q, const DIR& d);
  void circle(POINT p);
  void cap(POINT p, bool is_end, const DIR& d);
  void join(const PATHNODE* before, const PATHNODE* joint);
  void stroke_segment(const PATHNODE* n, const PATHNODE* s);
};

DIR STROKER::segment(const PATHNODE* from, const PATHNODE* to) const {
  DIR r;
  const double dx = to->x - from->x, dy = to->y - from->y;
  const double ux = (m_.d * dx - m_.c * dy) * invdet_, uy = (m_.a * dy - m_.b * dx) * invdet_;
  const double L = std::hypot(ux, uy);
  if (!(L >= 1e-5)) return r;
  r.ok = true;
  r.L = L;
  r.ux = ux / L;
  r.uy = uy / L;
  r.dpx = dx / L;
  r.dpy = dy / L;
  double h = hw_;
  if (adjust_) {
    // The device image of the unit perpendicular; the width is rounded to
    // the nearest whole pixels along each device axis (so that a width of
    // one pixel stays one pixel, and twelve stay twelve).
    const double px = m_.a * -r.uy + m_.c * r.ux, py = m_.b * -r.uy + m_.d * r.ux;
    const double p2 = px * px + py * py;
    double nx = std::trunc(std::fabs(px) * width_ + 0.49), ny = std::trunc(std::fabs(py) * width_ + 0.49);
    nx = std::copysign(nx, px);
    ny = std::copysign(ny, py);
    h = std::fabs(nx * px + ny * py) / p2 * 0.5;
    if (h == 0) h = 0.0001 / p2;
  }
  auto frac = [](double v) { return v - std::floor(v); };
  if (std::fabs(r.dpx) < 1e-8 && frac(2 * from->x) < 1e-8)
    r.nudge_x = 0.01;
  else if (std::fabs(r.dpy) < 1e-8 && frac(2 * from->y) < 1e-8)
    r.nudge_y = 0.01;
  r.hx = h * r.ux;
  r.hy = h * r.uy;
  return r;
}

// The first segment from `from` on that is not degenerate, wrapping once
// from a closepath to the subpath's start; none at a moveto or the end.
DIR STROKER::search(const PATHNODE* from) const {
  bool wrapped = false;
  for (const PATHNODE* f = from;;) {
    const PATHNODE* t = f->next;
    if (!t || t->kind == PK_MOVETO) return {};
    DIR d = segment(f, t);
    if (d.ok) return d;
    if (t->kind == PK_CLOSE) {
      if (wrapped || !sub_start_) return {};
      wrapped = true;
      f = sub_start_;
    } else {
      f = t;
    }
  }
}

void STROKER::advance() {
  was_on_ = on_;
  if (dash_.count == 0) return;
  remaining_ = dash_.element[index_] - travelled_;
  while (remaining_ <= 0) {
    travelled_ -= dash_.element[index_];
    index_ = (index_ + 1) % dash_.count;
    on_ = !on_;
    remaining_ = dash_.element[index_] - travelled_;
    if (travelled_ == 0) break;
  }
}

void STROKER::start_subpath(const PATHNODE* n) {
  sub_start_ = n;
  on_ = true;
  index_ = 0;
  travelled_ = offset_ + 1e-5;
  advance();
  sub_start_on_ = on_;
}

void STROKER::quad(POINT p, POINT q, const DIR& d) {
  if (centre_) {
    add(p, PK_MOVETO);
    add(q, PK_LINETO);
    return;
  }
  const double nx = d.nudge_x, ny = d.nudge_y;
  add(at(p, -d.hy, d.hx, nx, ny), PK_MOVETO);
  add(at(p, d.hy, -d.hx, nx, ny), PK_LINETO);
  add(at(q, d.hy, -d.hx, nx, ny), PK_LINETO);
  add(at(q, -d.hy, d.hx, nx, ny), PK_LINETO);
  path_close(out_);
}

void STROKER::circle(POINT p) {
  if (hw_ < 1e-5) return;
  POINT u = itransform_point(p.x, p.y);
  circle_path(out_, m_, u.x, u.y, hw_);
}

void STROKER::cap(POINT p, bool is_end, const DIR& d) {
  if (centre_) return;
  if (gstate.linecap == 1) {
    circle(p);
  } else if (gstate.linecap == 2 && d.ok) {
    if (is_end)
      quad(p, at(p, d.hx, d.hy), d);
    else
      quad(at(p, -d.hx, -d.hy), p, d);
  }
}

void STROKER::join(const PATHNODE* before, const PATHNODE* joint) {
  if (hw_ < 1e-5 || centre_) return;
  // A degenerate incoming segment repeats the join before it.
  DIR in = segment(before, before->next);
  if (!in.ok) return;
  const POINT j{joint->x, joint->y};
  if (gstate.linejoin == 1 && joint->kind != PK_FLAT) {
    circle(j);
    return;
  }
  DIR out = search(joint);
  if (!out.ok) return;
  const double f = in.hx, m = in.hy, l = out.hx, g = out.hy;
  const double o = f * g - l * m;
  double tx = 0, ty = 0;
  bool tip = false;
  if (gstate.linejoin == 0 && std::fabs(o) > 1e-5) {
    const double a = (m * g * (m - g) - m * l * l + f * f * g) / o;
    const double b = (f * l * (l - f) - l * m * m + f * g * g) / o;
    tx = o >= 0 ? b : -b;
    ty = o >= 0 ? -a : a;
    tip = a * a + b * b < miter2_;
  }
  // The outer offsets of both segments, first and last.
  const double x1 = o >= 0 ? m : -g, y1 = o >= 0 ? -f : l;
  const double x2 = o >= 0 ? g : -m, y2 = o >= 0 ? -l : f;
  const double Dx = x2 - x1, Dy = y2 - y1;
  add(j, PK_MOVETO);
  add(at(j, x1, y1), PK_LINETO);
  if (tip && Dy * tx - Dx * ty > std::fabs(o)) add(at(j, tx, ty), PK_LINETO);
  add(at(j, x2, y2), PK_LINETO);
  path_close(out_);
}

void STROKER::stroke_segment(const PATHNODE* n, const PATHNODE* s) {
  DIR d = segment(n, s);
  if (!d.ok) return;
  last_ = d;
  if (dash_.count == 0) {
    quad({n->x, n->y}, {s->x, s->y}, d);
    return;
  }
  advance();
  double b = d.L;
  POINT q{n->x, n->y};
  do {
    if (++pieces_ > MAX_DASH_PIECES) raise_limitcheck();
    // A million pieces take seconds: Ctrl+C is honoured between them.
    if ((pieces_ & 4095) == 0 && (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC))
      raise_terminated();
    if (on_ && !was_on_) cap(q, false, d);
    double piece;
    POINT end;
    if (remaining_ < b) {
      piece = remaining_;
      end = {q.x + d.dpx * piece, q.y + d.dpy * piece};
    } else {
      piece = b;
      end = {s->x, s->y};
    }
    if (on_ && piece >= 1e-5) quad(q, end, d);
    travelled_ += piece;
    advance();
    if (!on_ && was_on_) cap(end, true, d);
    b -= piece;
    q = end;
  } while (b >= 1e-5);
}

PATHREF STROKER::run(const PATHREF& source) {
  width_ = gstate.linewidth;
  adjust_ = gstate.strokeadjust != 0;
  if (adjust_) {
    const double k = std::sqrt(std::fabs(invdet_));
    if (width_ / k < 10) width_ = k * std::max(1.0, std::floor(width_ / k + 0.5001));
  }
  hw_ = width_ / 2;
  miter2_ = (gstate.miterlimit * hw_) * (gstate.miterlimit * hw_);
  dash_ = dash_setup();
  offset_ = gstate.dash_offset;
  if (dash_.count) {
    // With an odd count the pattern repeats after two periods (on and off
    // swap each period): whole cycles of the offset are taken off at once.
    const double cycle = dash_.period * (dash_.count % 2 ? 2 : 1);
    if (offset_ >= cycle) offset_ = std::fmod(offset_, cycle);
  }
  PATHREF path = source;
  path_flatten(path, gstate.flatness / 2, true);
  for (const PATHNODE* n = path->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO || n->kind == PK_CLOSE) start_subpath(n);
    const PATHNODE* s = n->next;
    if (!s || s->kind == PK_MOVETO) continue;
    stroke_segment(n, s);
    if (is_line_kind(s->kind)) {
      const PATHNODE* after = s->next;
      if (after && after->kind != PK_MOVETO) {
        if (on_) join(n, s);
      } else {
        if (sub_start_on_) cap({sub_start_->x, sub_start_->y}, false, search(sub_start_));
        if (on_) cap({s->x, s->y}, true, last_);
      }
    } else if (s->kind == PK_CLOSE && (on_ || sub_start_on_)) {
      join(n, sub_start_);
    }
  }
  return std::move(out_);
}

}  // namespace

void stroke_path() {
  if (path_empty(gstate.path)) return;
  STROKER stroker;
  PATHREF outline = stroker.run(gstate.path);
  gstate.path = std::move(outline);
}

PATHREF stroke_centre_lines() {
  if (path_empty(gstate.path)) return {};
  STROKER stroker(true);
  return stroker.run(gstate.path);
}

}  // namespace q5
