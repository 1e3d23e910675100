/*
 * Keeps device-space paths as singly linked node lists drawn from one shared pool, behind
 * copy-on-write PATHREF handles: every function that changes a path first calls path_unshare, so a
 * representation seen through several handles is copied before it changes. append_raw is the one
 * place that links a node and keeps position, subpath and count in step, while recompute and
 * path_check derive the same three fields by walking from tail. Whole-path rewrites (closing every
 * subpath, reversing) build into a local PATH and hand its nodes to a fresh representation with
 * take_nodes. Flattening splits cubics by midpoint subdivision in place, and arcs and circles are
 * appended as cubic pieces through path_append_point.
 */
#include "q5/graphics/paths/Path.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/BlockPool.h"
#include "q5/core/vm/Checks.h"

namespace q5 {

namespace {

// Never destroyed: handles in static states let go of their nodes at exit.
BLOCKPOOL& path_pool() {
  // Every node has the same size, so one fixed-size pool serves all paths; it is created on first
  // use.
  static BLOCKPOOL* pool = new BLOCKPOOL(sizeof(PATHNODE), "PATH");
  return *pool;
}

// Links a node of the kind after the last one, with no collapsing.
PATHNODE* append_raw(PATH& rep, double x, double y, std::uint8_t kind) {
  // The per-path bound is checked before allocating, so a refused node leaves the list untouched;
  // path_node_alloc then checks the bound over all paths.
  if (rep.count >= MAX_PATH_NODES) raise_limitcheck();
  PATHNODE* n = path_node_alloc();
  n->x = x;
  n->y = y;
  n->kind = kind;
  n->next = nullptr;
  // With no position the list is empty and the new node becomes its head; otherwise it is linked
  // after the current last node.
  if (rep.position)
    rep.position->next = n;
  else
    rep.tail = n;
  rep.position = n;
  // A moveto and a closepath both start the stretch that later points belong to, which is what
  // recompute and path_check expect of subpath.
  if (kind == PK_MOVETO || kind == PK_CLOSE) rep.subpath = n;
  ++rep.count;
  return n;
}

// Reads next before each node goes back to the pool; a null start frees nothing.
void free_nodes(PATHNODE* n) {
  while (n) {
    PATHNODE* next = n->next;
    path_node_free(n);
    n = next;
  }
}

// position, subpath and count from the list itself.
void recompute(PATH& rep) {
  // Used after the list was cut: one walk leaves position on the last node, subpath on the last
  // moveto or closepath and count as the length; an empty list leaves both pointers null.
  rep.position = rep.subpath = nullptr;
  rep.count = 0;
  for (PATHNODE* n = rep.tail; n; n = n->next) {
    rep.position = n;
    if (n->kind == PK_MOVETO || n->kind == PK_CLOSE) rep.subpath = n;
    ++rep.count;
  }
}

// Takes the nodes of `from` into `to` (an empty representation).
void take_nodes(PATH& to, PATH& from) {
  // Moves ownership without touching the nodes; clearing `from` afterwards stops its destructor
  // from freeing nodes now held by `to`.
  to.tail = from.tail;
  to.position = from.position;
  to.subpath = from.subpath;
  to.count = from.count;
  from.tail = from.position = from.subpath = nullptr;
  from.count = 0;
}

}  // namespace

PATH::~PATH() { free_nodes(tail); }

PATHNODE* path_node_alloc() {
  // The global bound counts nodes currently handed out, so copies made by copy-on-write count too.
  if (path_pool().in_use() >= MAX_PATH_NODES_IN_USE) raise_limitcheck();
  return static_cast<PATHNODE*>(path_pool().alloc());
}
void path_node_free(PATHNODE* n) { path_pool().free(n); }
std::int32_t path_nodes_in_use() { return path_pool().in_use(); }

// Walks the list once to find what position and subpath must be, then asserts that an empty list
// has neither pointer, a non-empty one has both, and both match the walk; count is not checked
// here.
void path_check(const PATH& rep) {
  const PATHNODE* chkpos = nullptr;
  const PATHNODE* chksub = nullptr;
  for (const PATHNODE* n = rep.tail; n; n = n->next) {
    chkpos = n;
    if (n->kind == PK_MOVETO || n->kind == PK_CLOSE) chksub = n;
  }
  Q5_CHECK((rep.tail != 0) == (rep.subpath != 0));
  Q5_CHECK((rep.tail != 0) == (rep.position != 0));
  Q5_CHECK(rep.position == chkpos);
  Q5_CHECK(rep.subpath == chksub);
}

void path_make_private(PATHREF& h) {
  // A shared or null handle gets an empty representation without copying any nodes; other holders
  // keep the old one.
  if (!h || h->RefCount() != 1) h = PATHREF(new PATH);
}

void path_unshare(PATHREF& h) {
  if (!h) {
    h = PATHREF(new PATH);
    return;
  }
  // Sole owner: changes may go straight into this representation.
  if (h->RefCount() == 1) return;
  // Copies node by node through append_raw, so the copy's count, position and per-path bound are
  // kept as it grows.
  PATHREF copy(new PATH);
  for (const PATHNODE* n = h->tail; n; n = n->next) {
    PATHNODE* c = append_raw(*copy, n->x, n->y, n->kind);
    // Maps the original's subpath pointer onto the corresponding copied node.
    if (n == h->subpath) copy->subpath = c;
  }
  Q5_CHECK(copy->RefCount() == 1);
  // Replacing h drops only this handle's reference; other holders keep the original.
  h = std::move(copy);
}

void check_device_point(double x, double y) {
  // The order matters: a NaN fails both comparisons against MAX_DEVICE_COORD, so only the isfinite
  // test catches it.
  if (!std::isfinite(x) || !std::isfinite(y)) raise_undefinedresult();
  if (std::fabs(x) > MAX_DEVICE_COORD || std::fabs(y) > MAX_DEVICE_COORD) raise_limitcheck();
}

PATHNODE* path_append_point(PATHREF& h, POINT p, std::uint8_t kind) {
  check_device_point(p.x, p.y);
  // Both checks run before path_unshare, so a refused point neither copies nor changes the path.
  if (path_node_count(h) >= MAX_PATH_NODES) raise_limitcheck();
  path_unshare(h);
  PATH& rep = *h;
  // A moveto after a moveto moves that node instead of adding one: moveto 1 1 then moveto 5 5
  // leaves a single moveto at 5 5 and the count unchanged.
  if (kind == PK_MOVETO && rep.position && rep.position->kind == PK_MOVETO) {
    rep.position->x = p.x;
    rep.position->y = p.y;
    return rep.position;
  }
  return append_raw(rep, p.x, p.y, kind);
}

void path_truncate(PATHREF& h, std::int32_t count) {
  // Nothing to drop when the path holds count nodes or fewer, a null handle included.
  if (path_node_count(h) <= count) return;
  if (count == 0) {
    // Truncating to nothing releases the handle, giving an empty path with no copy made.
    h.reset();
    return;
  }
  path_unshare(h);
  PATHNODE* last = h->tail;
  // Walks to the count-th node: with count 3, last ends on the third node and everything after it
  // is freed.
  for (std::int32_t i = 1; i < count; ++i) last = last->next;
  free_nodes(last->next);
  last->next = nullptr;
  // Cutting may remove the last moveto or closepath, so position, subpath and count are rebuilt
  // from the list.
  recompute(*h);
}

void path_close(PATHREF& h) {
  // A path already ending in a closepath is left as it is, so closepath twice adds one node.
  if (path_empty(h) || h->position->kind == PK_CLOSE) return;
  if (h->count >= MAX_PATH_NODES) raise_limitcheck();
  path_unshare(h);
  // The close node copies the point of the last moveto or closepath, returning to where the
  // current stretch began.
  append_raw(*h, h->subpath->x, h->subpath->y, PK_CLOSE);
}

void path_concat(PATHREF& to, PATHREF& from) {
  if (!from) return;
  // A destination of at most one node is replaced by the source outright: the handle moves and no
  // nodes are relinked.
  if (!to || to->count <= 1) {
    to = std::move(from);
    from.reset();
    return;
  }
  // Summed in 64 bits so two counts near the bound cannot overflow before the comparison.
  if (static_cast<std::int64_t>(to->count) + from->count > MAX_PATH_NODES) raise_limitcheck();
  // Both lists are relinked, so both must be private before either changes.
  path_unshare(to);
  path_unshare(from);
  path_check(*to);
  path_check(*from);
  PATH& d = *to;
  PATH& s = *from;
  if (!s.tail) {
    from.reset();
    return;
  }
  PATHNODE* first = s.tail;
  // A destination ending in a drawing point takes the source list whole after it.
  if (d.position->kind != PK_MOVETO) {
    d.position->next = first;
    d.count += s.count;
  } else {
    // The destination's trailing moveto takes the source's first node.
    PATHNODE* m = d.position;
    m->x = first->x;
    m->y = first->y;
    m->kind = first->kind;
    m->next = first->next;
    // Pointers the source held to its first node are redirected to m, which now stands in its
    // place before that node is freed.
    if (s.position == first) s.position = m;
    if (s.subpath == first) s.subpath = m;
    path_node_free(first);
    // One node fewer than the sum since two were merged: 5 and 3 nodes give 7.
    d.count += s.count - 1;
  }
  // The source's last moveto or closepath becomes the destination's; a source with none leaves the
  // destination's.
  if (s.subpath) d.subpath = s.subpath;
  d.position = s.position;
  // Cleared before from.reset() so the source's destructor does not free nodes now in the
  // destination.
  s.tail = s.position = s.subpath = nullptr;
  s.count = 0;
  from.reset();
  path_check(d);
}

void path_close_all(PATHREF& h) {
  if (path_empty(h)) return;
  PATH out;
  const PATHNODE* start = nullptr;
  bool open = false;
  for (const PATHNODE* n = h->tail; n; n = n->next) {
    // open records whether drawing followed the last moveto or closepath; start is that node,
    // whose point an inserted close carries.
    if (n->kind == PK_MOVETO) {
      if (open) append_raw(out, start->x, start->y, PK_CLOSE);
      start = n;
      open = false;
    } else if (n->kind == PK_CLOSE) {
      open = false;
      start = n;
    } else {
      open = true;
    }
    append_raw(out, n->x, n->y, n->kind);
  }
  // Example: moveto A, lineto B, moveto C, lineto D becomes moveto A, lineto B, close A, moveto C,
  // lineto D, close C.
  if (open) append_raw(out, start->x, start->y, PK_CLOSE);
  // The rebuilt nodes go into a new representation, so other holders of the old one are unaffected
  // and nothing needs unsharing.
  PATHREF fresh(new PATH);
  take_nodes(*fresh, out);
  path_check(*fresh);
  h = std::move(fresh);
}

namespace {

// Holds the tolerance, whether control directions are checked too, and the representation whose
// count each inserted node raises.
struct FLATTENER {
  double tolerance;
  bool strict;
  PATH* rep;

  // True when v is almost zero or the cosine of its angle to the unit chord u exceeds 0.98.
  bool control_along(double vx, double vy, double ux, double uy) const {
    double len = std::hypot(vx, vy);
    if (len < 1e-5) return true;
    return (vx * ux + vy * uy) / len > 0.98;
  }

  // Flat when both control points lie within tolerance of the chord line, their perpendicular
  // distance taken as a cross product with the unit chord; a chord nearly zero long instead needs
  // each control within tolerance of its own end on both axes.
  bool flat(POINT p0, POINT p1, POINT p2, POINT p3) const {
    double cx = p3.x - p0.x, cy = p3.y - p0.y;
    double c = std::hypot(cx, cy);
    if (c < 1e-5)
      return std::fabs(p1.x - p0.x) < tolerance && std::fabs(p1.y - p0.y) < tolerance &&
             std::fabs(p3.x - p2.x) < tolerance && std::fabs(p3.y - p2.y) < tolerance;
    double ux = cx / c, uy = cy / c;
    double d1 = std::fabs((p1.x - p0.x) * uy - (p1.y - p0.y) * ux);
    double d2 = std::fabs((p2.x - p3.x) * uy - (p2.y - p3.y) * ux);
    // A negated conjunction, so NaN distances count as not flat.
    if (!(d1 < tolerance && d2 < tolerance)) return false;
    if (!strict) return true;
    return control_along(p1.x - p0.x, p1.y - p0.y, ux, uy) && control_along(p3.x - p2.x, p3.y - p2.y, ux, uy);
  }

  // Inserts line points after `node` up to (not including) the curve's end.
  // A piece that is still not flat at the depth bound (or not finite) is
  // taken as a line: the depth bounds both the stack and the points.
  void curve(PATHNODE* node, POINT p0, POINT p1, POINT p2, POINT p3, int depth) {
    // At the depth bound the piece stays one line from p0 to p3, so one curve inserts at most 2^20
    // - 1 points.
    if (depth >= MAX_FLATTEN_DEPTH || flat(p0, p1, p2, p3)) return;
    auto mid = [](POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // A split at t = 1/2: m is on the curve, (p0, a, ab, m) is the first half and (m, bc, c, p3)
    // the second.
    POINT a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    POINT ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    if (rep->count >= MAX_PATH_NODES) raise_limitcheck();
    PATHNODE* n = path_node_alloc();
    n->x = m.x;
    n->y = m.y;
    n->kind = PK_FLAT;
    n->next = node->next;
    node->next = n;
    ++rep->count;
    // The first half recurses from node, so its points land between node and m, and the second
    // from m, keeping the list in curve order.
    curve(node, p0, a, ab, m, depth + 1);
    curve(n, m, bc, c, p3, depth + 1);
  }
};

}  // namespace

void path_flatten(PATHREF& h, double tolerance, bool strict) {
  if (path_empty(h)) return;
  // A read-only scan first, so a path with nothing to do is neither copied nor changed.
  bool has_curve = false, has_flat = false;
  for (const PATHNODE* n = h->tail; n; n = n->next) {
    has_curve |= n->kind == PK_CURVE1;
    has_flat |= n->kind == PK_FLAT;
  }
  // Strict flattening keeps existing PK_FLAT points; the plain form turns them into linetos, so it
  // needs a pass even without curves.
  if (!has_curve && (strict || !has_flat)) return;
  path_unshare(h);
  FLATTENER f{tolerance, strict, h.get()};
  for (PATHNODE* n = h->tail; n; n = n->next) {
    if (!strict && n->kind == PK_FLAT) n->kind = PK_LINETO;
    // A curve is the CURVE1, CURVE2 and CURVE3 nodes after the start point n; the two controls are
    // freed and the end node is kept.
    while (n->next && n->next->kind == PK_CURVE1) {
      PATHNODE* c1 = n->next;
      PATHNODE* c2 = c1->next;
      PATHNODE* e = c2->next;
      POINT p0{n->x, n->y}, p1{c1->x, c1->y}, p2{c2->x, c2->y}, p3{e->x, e->y};
      path_node_free(c1);
      path_node_free(c2);
      h->count -= 2;
      n->next = e;
      // The end node is reused as the last line point, with flat points inserted between n and it.
      e->kind = PK_LINETO;
      f.curve(n, p0, p1, p2, p3, 0);
      // Plain output holds only linetos; strict output keeps inserted points as PK_FLAT.
      if (!strict)
        for (PATHNODE* k = n->next; k != e; k = k->next) k->kind = PK_LINETO;
    }
  }
  path_check(*h);
}

BBOX path_bbox(const PATHNODE* first) {
  BBOX box;
  for (const PATHNODE* n = first; n; n = n->next) {
    // n != first keeps a path of one moveto from giving an empty box.
    if (n->kind == PK_MOVETO && !n->next && n != first) break;
    box.add_point(n->x, n->y);
  }
  return box;
}

namespace {

// Per axis: the cubic's values where its derivative is zero inside (0, 1).
void add_extremes(double p0, double p1, double p2, double p3, double out[2], int& count) {
  // B'(t)/3 = a t^2 + b t + c
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  auto value = [&](double t) {
    double s = 1 - t;
    return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
  };
  auto take = [&](double t) {
    // Only roots strictly inside (0, 1) count; the ends are added by the caller.
    if (t > 0 && t < 1) out[count++] = value(t);
  };
  // A near-zero leading coefficient leaves a linear derivative with the single root -c/b.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) >= 1e-12 && std::fabs(c) >= 1e-12) take(-c / b);
    return;
  }
  double disc = b * b - 4 * a * c;
  // No real roots: the coordinate is monotonic along the curve, so its ends bound it.
  if (disc < 0) return;
  double r = std::sqrt(disc);
  // At most two values are written, matching the size of out.
  take((-b + r) / (2 * a));
  take((-b - r) / (2 * a));
}

}  // namespace

BBOX path_bbox_exact(const PATHNODE* first) {
  BBOX box;
  const PATHNODE* prev = nullptr;
  for (const PATHNODE* n = first; n; n = n->next) {
    if (n->kind == PK_MOVETO && !n->next && n != first) break;
    // A closepath's point is the subpath start, already counted at its moveto; it only becomes the
    // start of a following curve.
    if (n->kind == PK_CLOSE) {
      prev = n;
      continue;
    }
    // Without a start point or both following nodes, a control point falls through and counts as a
    // plain point.
    if (n->kind == PK_CURVE1 && prev && n->next && n->next->next) {
      const PATHNODE* c2 = n->next;
      const PATHNODE* e = c2->next;
      double xs[2], ys[2];
      int nx = 0, ny = 0;
      add_extremes(prev->x, n->x, c2->x, e->x, xs, nx);
      add_extremes(prev->y, n->y, c2->y, e->y, ys, ny);
      for (int i = 0; i < nx; ++i) box.add_point(xs[i], e->y);
      for (int i = 0; i < ny; ++i) box.add_point(e->x, ys[i]);
      // Only the coordinate found counts; the other comes from the end.
      box.add_point(e->x, e->y);
      prev = e;
      // Jumping to e lets the loop continue after the curve.
      n = e;
      continue;
    }
    box.add_point(n->x, n->y);
    prev = n;
  }
  return box;
}

namespace {

struct SUBPATH_POINT {
  double x, y;
  std::uint8_t kind;
};

// Kinds shift by one position on reversal, so a curve's first and last kinds change places and
// CURVE2 stays.
std::uint8_t reversed_kind(std::uint8_t k) {
  if (k == PK_CURVE1) return PK_CURVE3;
  if (k == PK_CURVE3) return PK_CURVE1;
  return k;
}

// Appends one subpath (its start point first, then drawing points)
// reversed: each point takes the kind of its successor, curves' first and
// last control kinds exchanged, and the last point becomes the moveto.
void append_reversed(PATH& out, const std::vector<SUBPATH_POINT>& pts) {
  // pts holds the start point first, so it is never empty here and k is valid.
  const std::size_t k = pts.size() - 1;
  append_raw(out, pts[k].x, pts[k].y, PK_MOVETO);
  // Example: A moveto, B lineto, C1, C2, D curve gives moveto D, CURVE1 C2, CURVE2 C1, CURVE3 B,
  // lineto A.
  for (std::size_t i = k; i-- > 0;) append_raw(out, pts[i].x, pts[i].y, reversed_kind(pts[i + 1].kind));
}

}  // namespace

void path_reverse(PATHREF& h) {
  if (path_empty(h)) return;
  PATH out;
  std::vector<SUBPATH_POINT> pts;
  // Writes the pending subpath reversed and, for a closepath, closes it back to the new moveto,
  // the old last point.
  auto flush = [&](const PATHNODE* close) {
    if (!pts.empty()) append_reversed(out, pts);
    if (close) append_raw(out, out.subpath->x, out.subpath->y, PK_CLOSE);
    pts.clear();
  };
  for (const PATHNODE* n = h->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO) {
      flush(nullptr);
      pts.push_back({n->x, n->y, PK_MOVETO});
    } else if (n->kind == PK_CLOSE) {
      // pts is empty here only when the path begins with a closepath.
      if (pts.empty()) pts.push_back({n->x, n->y, PK_MOVETO});
      flush(n);
      // Drawing nodes after a closepath continue from its point: they
      // become a subpath of their own, with a moveto there.
      pts.push_back({n->x, n->y, PK_MOVETO});
    } else {
      pts.push_back({n->x, n->y, n->kind});
    }
  }
  // A closepath at the end leaves only its own point pending.
  if (!(pts.size() == 1 && h->position->kind == PK_CLOSE)) flush(nullptr);
  PATHREF fresh(new PATH);
  take_nodes(*fresh, out);
  path_check(*fresh);
  h = std::move(fresh);
}

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

// One piece from quarter turn a to quarter turn b; the start point with
// `mode` (moveto, lineto, or none: -1).
void arc_segment(PATHREF& h, const MATRIX& m, double x, double y, double r, double a, double b, int mode) {
  // a and b are in quarter turns, turned into radians; arc_path cuts pieces of at most one quarter
  // turn.
  double ra = a * kHalfPi, rb = b * kHalfPi;
  double cx = r * std::cos(ra), cy = r * std::sin(ra);
  auto dev = [&](double ux, double uy) { return matrix_transform_point(m, ux, uy); };
  // Only the first piece appends its start; later pieces begin at the previous piece's end.
  if (mode >= 0) path_append_point(h, dev(x + cx, y + cy), static_cast<std::uint8_t>(mode));
  // A zero-length piece appends only its start point.
  if (std::fabs(rb - ra) < 1e-8) return;
  // k is the control arm length per radius: the first control is the start plus k times the
  // tangent (-cy, cx), the second the end minus k times the tangent (-ey, ex).
  double k = 4.0 / 3.0 * std::tan((rb - ra) / 4);
  double ex = r * std::cos(rb), ey = r * std::sin(rb);
  path_append_point(h, dev(x + cx - k * cy, y + cy + k * cx), PK_CURVE1);
  path_append_point(h, dev(x + ex + k * ey, y + ey - k * ex), PK_CURVE2);
  path_append_point(h, dev(x + ex, y + ey), PK_CURVE3);
}

}  // namespace

void arc_path(PATHREF& h, const MATRIX& m, double x, double y, double r, double angle1, double angle2,
              bool clockwise) {
  // In quarter turns. The whole turns are taken off with fmod, so that
  // huge angles cost no more than small ones.
  double q1 = angle1 / 90, q2 = angle2 / 90;
  if (!std::isfinite(q1) || !std::isfinite(q2)) raise_undefinedresult();
  double from = clockwise ? q2 : q1;  // the angle the other is raised above
  double to = clockwise ? q1 : q2;
  double sweep = to - from;
  // A negative sweep is brought into [0, 4): angle1 90, angle2 0 counter-clockwise gives sweep -1,
  // then 3 quarter turns.
  if (sweep < 0) {
    sweep = std::fmod(sweep, 4.0);
    if (sweep < 0) sweep += 4;
  }
  // Only a start above four is reduced, into (0, 4]: 9 becomes 1 and 8 becomes 4, so pieces still
  // end on whole quarter turns.
  if (from > 4) {
    from = std::fmod(from, 4.0);
    if (from == 0) from = 4;
  }
  // Each quarter turn is three nodes; a sweep the node bound cannot hold is
  // refused before anything is appended.
  if (sweep > MAX_PATH_NODES / 3.0) raise_limitcheck();
  to = from + sweep;
  // For arcn the sweep ran from q2 up to q1; the swap makes the loop go down: arcn 90 to 0 gives
  // from 1 and to 0, one piece.
  if (clockwise) std::swap(from, to);
  // An int so that -1 can mark later pieces as appending no start point.
  int mode = path_empty(h) ? PK_MOVETO : PK_LINETO;
  double a = from;
  do {
    // Each piece ends at the next whole quarter turn in the direction of travel, or at `to`:
    // counter-clockwise from 0.5 the first piece ends at 1.
    double b = clockwise ? std::max(std::ceil(a) - 1, to) : std::min(std::floor(a) + 1, to);
    arc_segment(h, m, x, y, r, a, b, mode);
    mode = -1;
    a = b;
  } while (clockwise ? a > to : a < to);
}

// Four quarter-circle cubics counter-clockwise from (r, 0), each with controls k times r along the
// tangents at its ends.
void circle_path(PATHREF& h, const MATRIX& m, double x, double y, double r) {
  constexpr double k = 0.55228475;
  auto add = [&](double ux, double uy, std::uint8_t kind) {
    path_append_point(h, matrix_transform_point(m, x + ux, y + uy), kind);
  };
  add(r, 0, PK_MOVETO);
  add(r, k * r, PK_CURVE1), add(k * r, r, PK_CURVE2), add(0, r, PK_CURVE3);
  add(-k * r, r, PK_CURVE1), add(-r, k * r, PK_CURVE2), add(-r, 0, PK_CURVE3);
  add(-r, -k * r, PK_CURVE1), add(-k * r, -r, PK_CURVE2), add(0, -r, PK_CURVE3);
  add(k * r, -r, PK_CURVE1), add(r, -k * r, PK_CURVE2), add(r, 0, PK_CURVE3);
  // The close node carries the moveto's point, which is also the last curve's end.
  path_close(h);
}

}  // namespace q5
