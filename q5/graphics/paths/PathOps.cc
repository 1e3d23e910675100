// The path construction and inquiry operators, and the charpath levels.
//
// Every operator checks its operands and computes every device point
// before it changes the path, so an error leaves both the operands and the
// path as they were.
#include <cmath>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/OpStack.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

// paths[i] holds the path saved when level i opened plus what was collected into it since; depth
// counts the open levels.
CHARPATH_ACCUMULATOR charpath_acc;

namespace {

// Raises nocurrentpoint for a null or empty current path; otherwise the last node's device point
// is the current point.
const PATHNODE& need_currentpoint() {
  if (path_empty(gstate.path)) raise_nocurrentpoint();
  return *gstate.path->position;
}

void push_point(POINT p) {
  push_real(p.x);
  push_real(p.y);
}

// The n numbers at depths n..1, in operand order.
template <int N>
void numbers(double (&v)[N]) {
  // Checks all N operands are present first; i = 0 reads depth N, so for 10 20 moveto v is {10,
  // 20}.
  check_stack_count(N);
  for (int i = 0; i < N; ++i) v[i] = graphics_number(N - i);
}

// Appends the points (all checked first) and pops the operands.
template <int N>
void append_points(const POINT (&pts)[N], const std::uint8_t (&kinds)[N], int pop) {
  for (const POINT& p : pts) check_device_point(p.x, p.y);
  // Written as count > MAX_PATH_NODES - N so nothing can overflow; it covers all N points at once,
  // so a curveto is never cut after one or two nodes.
  if (path_node_count(gstate.path) > MAX_PATH_NODES - N) raise_limitcheck();
  for (int i = 0; i < N; ++i) path_append_point(gstate.path, pts[i], kinds[i]);
  // Operands are popped only after every append succeeded, so an error leaves them on the stack.
  op_pop(pop);
}

void op_newpath(OBJ*) {
  path_release(gstate.path);
  // Bit 0 marks charpath output, set by charpath_end; newpath clears it, so pathforall accepts the
  // path again.
  gstate.path_flags &= ~1;
}

void op_moveto(OBJ*) {
  double v[2];
  numbers(v);
  append_points({set_device_point(v[0], v[1])}, {PK_MOVETO}, 2);
}

void op_rmoveto(OBJ*) {
  double v[2];
  numbers(v);
  // The relative point is computed from the current device point before anything is appended.
  const PATHNODE& c = need_currentpoint();
  append_points({set_device_point_rel({c.x, c.y}, v[0], v[1])}, {PK_MOVETO}, 2);
}

void op_lineto(OBJ*) {
  double v[2];
  numbers(v);
  // Called only to raise nocurrentpoint on an empty path.
  need_currentpoint();
  append_points({set_device_point(v[0], v[1])}, {PK_LINETO}, 2);
}

void op_rlineto(OBJ*) {
  double v[2];
  numbers(v);
  const PATHNODE& c = need_currentpoint();
  append_points({set_device_point_rel({c.x, c.y}, v[0], v[1])}, {PK_LINETO}, 2);
}

void op_curveto(OBJ*) {
  double v[6];
  numbers(v);
  need_currentpoint();
  append_points({set_device_point(v[0], v[1]), set_device_point(v[2], v[3]), set_device_point(v[4], v[5])},
                {PK_CURVE1, PK_CURVE2, PK_CURVE3}, 6);
}

void op_rcurveto(OBJ*) {
  double v[6];
  numbers(v);
  const PATHNODE& c = need_currentpoint();
  POINT base{c.x, c.y};
  append_points({set_device_point_rel(base, v[0], v[1]), set_device_point_rel(base, v[2], v[3]),
                 set_device_point_rel(base, v[4], v[5])},
                {PK_CURVE1, PK_CURVE2, PK_CURVE3}, 6);
}

void op_closepath(OBJ*) { path_close(gstate.path); }

void op_currentpoint(OBJ*) {
  const PATHNODE& c = need_currentpoint();
  push_point(itransform_point(c.x, c.y));
}

// An arc refused part-way (a point out of bounds) is taken off again.
void arc_operator(bool clockwise) {
  double v[5];
  numbers(v);
  // arc_path may append several pieces before a later point is refused, so the count before the
  // arc is kept for path_truncate.
  const std::int32_t before = path_node_count(gstate.path);
  try {
    arc_path(gstate.path, gstate.ctm, v[0], v[1], v[2], v[3], v[4], clockwise);
  } catch (const PS_UNWIND&) {
    // Truncating and rethrowing leaves the path as before; the operands were not popped yet.
    path_truncate(gstate.path, before);
    throw;
  }
  op_pop(5);
}

void op_arc(OBJ*) { arc_operator(false); }
void op_arcn(OBJ*) { arc_operator(true); }

void arcto_operator(bool push_results) {
  double v[5];
  numbers(v);
  const PATHNODE& c = need_currentpoint();
  POINT p0 = itransform_point(c.x, c.y);
  const double x1 = v[0], y1 = v[1], r = v[4];
  // a and b run from the corner (x1, y1) towards the current point and towards (x2, y2), in user
  // space.
  double ax = p0.x - x1, ay = p0.y - y1, bx = v[2] - x1, by = v[3] - y1;
  double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la < 1e-8 || lb < 1e-8) raise_undefinedresult();
  ax /= la, ay /= la, bx /= lb, by /= lb;
  // w is the distance between the two unit vectors; zero means both point the same way, where no
  // tangent circle exists.
  double w = std::hypot(ax - bx, ay - by);
  if (w < 1e-8) raise_undefinedresult();
  // d is the corner's distance to each tangent point, r times |a + b| / |a - b|: a right angle
  // gives √2 / √2, so d = r.
  double d = r * std::hypot(ax + bx, ay + by) / w;
  // e is the controls' distance from the corner along each leg: d as w nears 0, down to d / 3 at w
  // = 2.
  double e = d * ((2 - w) * (2.0 / 3.0) / (w + 2) + 1.0 / 3.0);
  POINT t1{x1 + d * ax, y1 + d * ay}, t2{x1 + d * bx, y1 + d * by};
  // A lineto to the first tangent point, then a curve to the second; the five operands are popped
  // once all four points are in.
  append_points({set_device_point(t1.x, t1.y), set_device_point(x1 + e * ax, y1 + e * ay),
                 set_device_point(x1 + e * bx, y1 + e * by), set_device_point(t2.x, t2.y)},
                {PK_LINETO, PK_CURVE1, PK_CURVE2, PK_CURVE3}, 5);
  // arcto pushes the tangent points in user space, xt1 yt1 xt2 yt2; arct pushes nothing.
  if (push_results) {
    push_point(t1);
    push_point(t2);
  }
}

void op_arcto(OBJ*) { arcto_operator(true); }
void op_arct(OBJ*) { arcto_operator(false); }

void op_flattenpath(OBJ*) { path_flatten(gstate.path, gstate.flatness / 2); }

void op_reversepath(OBJ*) { path_reverse(gstate.path); }

void op_pathbbox(OBJ*) {
  // Called only to raise nocurrentpoint on an empty path.
  const PATHNODE& c = need_currentpoint();
  (void)c;
  BBOX dev = path_bbox(gstate.path->tail);
  BBOX user;
  // All four corners are mapped back, since a rotated or skewed matrix can send any corner to the
  // user box's extremes.
  for (POINT corner : {POINT{dev.llx, dev.lly}, POINT{dev.urx, dev.lly}, POINT{dev.llx, dev.ury},
                       POINT{dev.urx, dev.ury}}) {
    POINT u = itransform_point(corner.x, corner.y);
    user.add_point(u.x, u.y);
  }
  push_real(user.llx);
  push_real(user.lly);
  push_real(user.urx);
  push_real(user.ury);
}

void op_pathforall(OBJ*) {
  check_stack_count(4);
  for (int i = 1; i <= 4; ++i) {
    OBJ* proc = check_operand_type_class(i, ARRAY);
    if (!proc->is_exec()) raise_typecheck();
  }
  // Charpath output may not be enumerated.
  if (gstate.path_flags & 1) raise_invalidaccess();
  // The four procedures are copied out before their operands are popped.
  STACKOBJECT move(*opnd(4)), line(*opnd(3)), curve(*opnd(2)), close(*opnd(1));
  op_pop(4);
  // The procedures may change the current path freely: this handle keeps
  // the nodes being visited.
  PATHREF path = gstate.path;
  if (path_empty(path)) return;
  // Any status from the framed run other than 0 or U_exiting is rethrown afterwards.
  int status = run_framed([&] {
    for (const PATHNODE* n = path->tail; n; n = n->next) {
      switch (n->kind) {
        case PK_MOVETO:
          // Of consecutive movetos only the last is reported.
          if (n->next && n->next->kind == PK_MOVETO) break;
          push_point(itransform_point(n->x, n->y));
          interpret(move.obj);
          break;
        case PK_LINETO:
        case PK_FLAT:
          push_point(itransform_point(n->x, n->y));
          interpret(line.obj);
          break;
        // Control points are only pushed; the curve procedure runs at the CURVE3 node with all six
        // numbers on the stack.
        case PK_CURVE1:
        case PK_CURVE2:
          push_point(itransform_point(n->x, n->y));
          break;
        case PK_CURVE3:
          push_point(itransform_point(n->x, n->y));
          interpret(curve.obj);
          break;
        // A closepath pushes no point.
        case PK_CLOSE:
          interpret(close.obj);
          break;
      }
    }
  });
  // exit inside a procedure ends the enumeration quietly.
  if (status != 0 && status != U_exiting) throw_unwind(status);
}

void op_stroke(OBJ*) {
  // Inside charpath, stroke collects into the open level instead of painting.
  if (charpath_acc.depth > 0) {
    charpath_collect_stroke();
    return;
  }
  // Painting is skipped in the null device mode or without an output device, but the path is
  // cleared either way.
  if (gstate.devicemode != DEVICEMODE_NULL && gstate.outdev) gstate.outdev->stroke();
  op_newpath(nullptr);
}

void op_strokepath(OBJ*) { stroke_path(); }

const OPENTRY path_ops[] = {
    {"newpath", op_newpath},         {"moveto", op_moveto},
    {"rmoveto", op_rmoveto},         {"lineto", op_lineto},
    {"rlineto", op_rlineto},         {"curveto", op_curveto},
    {"rcurveto", op_rcurveto},       {"closepath", op_closepath},
    {"currentpoint", op_currentpoint}, {"arc", op_arc},
    {"arcn", op_arcn},               {"arcto", op_arcto},
    {"arct", op_arct},               {"flattenpath", op_flattenpath},
    {"reversepath", op_reversepath}, {"pathbbox", op_pathbbox},
    {"pathforall", op_pathforall},   {"stroke", op_stroke},
    {"strokepath", op_strokepath},
};

}  // namespace

void charpath_begin(bool stroke_outline) {
  need_currentpoint();
  // Checked after the current point, so the level index stays below CHARPATH_LEVELS.
  if (charpath_acc.depth >= CHARPATH_LEVELS) raise_limitcheck();
  const int level = charpath_acc.depth;
  // The level shares the current path's representation; a later change to either copies it first.
  charpath_acc.paths[level] = gstate.path;
  charpath_acc.stroke_outline[level] = stroke_outline ? 1 : 0;
  ++charpath_acc.depth;
}

void charpath_collect_fill() {
  PATHREF& acc = charpath_acc.paths[charpath_acc.depth - 1];
  // glyph is a second handle, so path_close_all builds a fresh representation for it and leaves
  // gstate.path's, which op_newpath then releases.
  PATHREF glyph = gstate.path;
  path_close_all(glyph);
  path_concat(acc, glyph);
  op_newpath(nullptr);
}

void charpath_collect_stroke() {
  const int level = charpath_acc.depth - 1;
  // For an outline level the current path is first replaced by its stroke outline, and that is
  // what gets collected.
  if (charpath_acc.stroke_outline[level]) stroke_path();
  PATHREF glyph = gstate.path;
  path_concat(charpath_acc.paths[level], glyph);
  op_newpath(nullptr);
}

void charpath_end() {
  // The innermost level is removed first; its saved and collected path becomes the current path.
  const int level = --charpath_acc.depth;
  POINT at{0, 0};
  bool has_point = !path_empty(gstate.path);
  // The point the show left, read before the current path is replaced.
  if (has_point) at = {gstate.path->position->x, gstate.path->position->y};
  gstate.path = std::move(charpath_acc.paths[level]);
  charpath_acc.paths[level].reset();
  // path_append_point merges this moveto into a trailing moveto of the accumulated path.
  if (has_point) path_append_point(gstate.path, at, PK_MOVETO);
  gstate.path_flags |= 1;
}

void charpath_abort() {
  // With no level open there is nothing to drop, and the current path is kept.
  if (charpath_acc.depth == 0) return;
  charpath_acc.paths[--charpath_acc.depth].reset();
  op_newpath(nullptr);
}

void register_path_operators() { register_operators(OPDICT::system, path_ops); }

}  // namespace q5
