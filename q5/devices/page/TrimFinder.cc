#include "q5/devices/page/TrimFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Obj.h"
#include "q5/core/vm/OpStack.h"
#include "q5/graphics/color/ColorPipe.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

TRIM_FINDER trim_finder;

namespace {

// Segments count as horizontal or vertical, and two coordinates as one,
// within this many device pixels.
constexpr double kStraight = 0.1;
constexpr double kSame = 0.1;

// One corner side of a set: the key that ranks candidates, the mark's
// coordinate and its inner end. Left and bottom keep the smallest key,
// right and top the largest.
enum SIDE { LEFT, BOTTOM, RIGHT, TOP };

struct CORNER {
  double& key;
  double& coord;
  double& end;
};

CORNER corner(CROPMARKSET& s, SIDE side) {
  switch (side) {
    case LEFT:
      return {s.left_key, s.left_x, s.left_end};
    case BOTTOM:
      return {s.bottom_key, s.bottom_y, s.bottom_end};
    case RIGHT:
      return {s.right_key, s.right_x, s.right_end};
    case TOP:
      break;
  }
  return {s.top_key, s.top_y, s.top_end};
}

bool beats(SIDE side, double k, double key) { return side == LEFT || side == BOTTOM ? k < key : k > key; }

void take(CORNER c, double k, double coord, double end) {
  c.key = k;
  c.coord = coord;
  c.end = end;
  trim_finder.changed = true;
}

void feed_set(CROPMARKSET& s, SIDE side, double k, double coord, double end) {
  CORNER c = corner(s, side);
  if (beats(side, k, c.key)) take(c, k, coord, end);
}

// The best keeps the outermost mark; the second best the outermost mark at
// another coordinate, so that bleed marks and trim marks at one corner both
// survive.
void feed_pair(CROPMARKPAIR& p, SIDE side, double k, double coord, double end) {
  CORNER best = corner(p.best, side), second = corner(p.second, side);
  if (beats(side, k, best.key)) {
    if (best.coord != coord) take(second, best.key, best.coord, best.end);
    take(best, k, coord, end);
  } else if (best.coord != coord && beats(side, k, second.key)) {
    take(second, k, coord, end);
  }
}

// The four keys a segment offers: a horizontal one at y from x0 to x1 the
// bottom and top sides, a vertical one at x from y0 to y1 the left and right.
template <class Feed>
void horizontal(Feed feed, double x0, double x1, double y) {
  const double lo = std::min(x0, x1), hi = std::max(x0, x1);
  feed(BOTTOM, lo + 0.9 * y, y, hi);
  feed(TOP, hi + 0.9 * y, y, lo);
}

template <class Feed>
void vertical(Feed feed, double x, double y0, double y1) {
  const double lo = std::min(y0, y1), hi = std::max(y0, y1);
  feed(LEFT, lo + 0.9 * x, x, hi);
  feed(RIGHT, hi + 0.9 * x, x, lo);
}

// Feeds the four collections; `segment` gets the feed and the factor for
// y, -1 for the mirrored ones.
template <class Segment>
void feed_all(Segment segment) {
  TRIM_FINDER& t = trim_finder;
  segment([&](SIDE s, double k, double c, double e) { feed_pair(t.width_pair, s, k, c, e); }, 1.0);
  segment([&](SIDE s, double k, double c, double e) { feed_pair(t.width_pair_mirrored, s, k, c, e); }, -1.0);
  segment([&](SIDE s, double k, double c, double e) { feed_set(t.all_widths, s, k, c, e); }, 1.0);
  segment([&](SIDE s, double k, double c, double e) { feed_set(t.all_widths_mirrored, s, k, c, e); }, -1.0);
}

void walk(const PATHNODE* first, const BBOX& clip) {
  TRIM_FINDER& t = trim_finder;
  t.changed = false;
  for (const PATHNODE* n = first; n; n = n->next) {
    const double x = std::clamp(n->x, clip.llx, clip.urx), y = std::clamp(n->y, clip.lly, clip.ury);
    if (is_line_kind(n->kind)) {
      const double px = t.prev_x, py = t.prev_y;
      if (std::fabs(x - px) < kStraight) {
        feed_all([&](auto feed, double m) { vertical(feed, px, m * py, m * y); });
      } else if (std::fabs(y - py) < kStraight) {
        feed_all([&](auto feed, double m) { horizontal(feed, px, x, m * py); });
      }
    }
    t.prev_x = x;
    t.prev_y = y;
  }
}

double gray_transfer(double v) { return transfer_map(gstate, 3, v); }

// Registration colour (all inks full) and plain black both count: only
// the black ink, through the grey transfer, decides.
bool trim_is_registration_black() {
  const DCOLOR_REP* rep = gstate.color.rep.get();
  if (!rep) return false;
  const COLOR_FAMILIES& f = color_families();
  const double* v = rep->values();
  constexpr double kInkless = 0.001;
  if (gstate.separation && gstate.separation->direct) {
    // Colorants the device paints itself (All, the registration colour, or
    // Black): their black ink decides as for a CMYK colour.
    DCOLOR ink;
    dcolor_set_family(ink, f.cmyk);
    color_to_device(gstate, ink, false);
    const double black = ink.rep->values()[3];
    return black >= 0 && gray_transfer(1 - black) <= kInkless;
  }
  if (rep->family == f.cmyk && rep->count >= 4) return gray_transfer(1 - v[3]) <= kInkless;
  if (rep->family == f.gray && rep->count >= 1) return gray_transfer(v[0]) <= kInkless;
  if (rep->family == f.rgb && rep->count >= 3)
    return gray_transfer(v[0]) <= kInkless && gray_transfer(v[1]) <= kInkless && gray_transfer(v[2]) <= kInkless;
  return false;
}

bool corners_agree(const CROPMARKSET& a, const CROPMARKSET& mirrored) {
  return !a.box_empty() && !mirrored.box_empty() && std::fabs(a.left_x - mirrored.left_x) < kSame &&
         std::fabs(a.bottom_y + mirrored.top_y) < kSame && std::fabs(a.right_x - mirrored.right_x) < kSame &&
         std::fabs(a.top_y + mirrored.bottom_y) < kSame;
}

bool marks_have_gap(const CROPMARKSET& s) {
  return !s.box_empty() && s.left_x - s.bottom_end > kSame && s.bottom_y - s.left_end > kSame &&
         s.top_end - s.right_x > kSame && s.right_end - s.top_y > kSame;
}

bool centred_on(const CROPMARKSET& best, const CROPMARKSET& second) {
  return std::fabs(std::fabs(best.left_x - second.left_x) - std::fabs(best.right_x - second.right_x)) < kSame &&
         std::fabs(std::fabs(best.bottom_y - second.bottom_y) - std::fabs(best.top_y - second.top_y)) < kSame;
}

BBOX box_of(const CROPMARKSET& s) {
  BBOX b;
  b.llx = s.left_x, b.lly = s.bottom_y, b.urx = s.right_x, b.ury = s.top_y;
  return b;
}

void op_addtrimpoint(OBJ*) {
  check_stack_count(2);
  const double x = get_number(opnd(2)), y = get_number(opnd(1));
  const POINT p = set_device_point(x, y);
  trim_finder.explicit_box.add_point(p.x, p.y);
  op_pop(2);
}

const OPENTRY trim_status_ops[] = {{"addtrimpoint", op_addtrimpoint}};

const char* const kTrimHelp = "Vágójel keresés: /findtrim\nCsak vágójel keresés: /getbox\n";

}  // namespace

void trim_reset() {
  TRIM_FINDER& t = trim_finder;
  t.width_pair = t.width_pair_mirrored = CROPMARKPAIR{};
  t.all_widths = t.all_widths_mirrored = CROPMARKSET{};
  t.explicit_box.set_empty();
}

void trim_examine_stroke() {
  TRIM_FINDER& t = trim_finder;
  // Glyph outlines and glyphs being built for the cache are no marks.
  if (!t.search || charpath_acc.depth != 0 || gstate.devicemode == DEVICEMODE_GLYPH_CACHE) return;
  if (!trim_is_registration_black() || path_empty(gstate.path)) return;
  BBOX p = path_bbox_exact(gstate.path->tail);
  BBOX c;
  if (gstate.clip) {
    if (path_empty(gstate.clip)) return;
    c = path_bbox_exact(gstate.clip->tail);
  } else {
    // No clip at all: nothing to clamp to.
    c = BBOX{-BBOX::kMax, -BBOX::kMax, BBOX::kMax, BBOX::kMax};
  }
  if (p.is_empty() || c.is_empty()) return;
  const MATRIX& m = gstate.ctm;
  const double w = gstate.linewidth * std::max(gstate.miterlimit, 1.0);
  p.inflate(w * std::hypot(m.a, m.c), w * std::hypot(m.b, m.d));
  if (!(c.llx <= p.urx && c.urx >= p.llx && c.lly <= p.ury && c.ury >= p.lly)) return;

  walk(gstate.path->tail, c);
  if (!t.changed) return;
  if (gstate.linewidth == t.last_linewidth && gstate.ctm_invdet == t.last_invdet) return;
  t.last_linewidth = gstate.linewidth;
  t.last_invdet = gstate.ctm_invdet;
  const double device_width = std::fabs(gstate.linewidth) / std::sqrt(std::fabs(gstate.ctm_invdet));
  if (device_width == t.last_device_linewidth) return;
  t.last_device_linewidth = device_width;
  // A new device line width: the width pairs start again with this stroke.
  t.width_pair = t.width_pair_mirrored = CROPMARKPAIR{};
  walk(gstate.path->tail, c);
}

int trim_get_box(BBOX& out) {
  TRIM_FINDER& t = trim_finder;
  const double rx = geometry.resolution_x, ry = geometry.resolution_y;
  const double height = device_raster.ury;
  const double tol = 5 * std::sqrt(std::fabs(rx * ry)) / 72;

  int kind = TRIM_EXPLICIT;
  out = t.explicit_box;
  if (out.is_empty()) {
    kind = TRIM_ONE_WIDTH;
    const CROPMARKSET& best = t.width_pair.best;
    if (corners_agree(best, t.width_pair_mirrored.best) && best.right_x - tol > best.left_x &&
        best.top_y - tol > best.bottom_y)
      out = box_of(best);
    if (out.is_empty() && corners_agree(t.all_widths, t.all_widths_mirrored)) {
      out = box_of(t.all_widths);
      kind = TRIM_ALL_WIDTHS;
    }
    // Trim marks that stand off the box win over marks at the same corners
    // that touch it (bleed marks).
    const CROPMARKSET& second = t.width_pair.second;
    if (corners_agree(second, t.width_pair_mirrored.second) && corners_agree(best, t.width_pair_mirrored.best) &&
        !marks_have_gap(best) && marks_have_gap(second) && centred_on(best, second))
      out = box_of(second);
  }
  trim_reset();
  if (!(out.llx < out.urx && out.lly < out.ury) || !(rx > 0 && ry > 0)) {
    out = BBOX{0, 0, 0, 0};
    return TRIM_NONE;
  }
  // Device pixels (y down from the raster top) to points (y up).
  const double x0 = out.llx * 72 / rx, x1 = out.urx * 72 / rx;
  const double y0 = (height - out.ury) * 72 / ry, y1 = (height - out.lly) * 72 / ry;
  out = BBOX{x0, y0, x1, y1};
  return kind;
}

std::string trim_write_dsc() {
  BBOX b;
  const int kind = trim_get_box(b);
  std::string text;
  if (kind == TRIM_NONE) text = "% !!! Warning, missing or bad trimbox !!! %\r\n";
  if (kind == TRIM_ALL_WIDTHS) text = "% ?\r\n";
  constexpr double kMmPerPoint = 0.35277777777777775;
  char line[512];
  std::snprintf(line, sizeof line, "%%WQ5TrimBox: %1.2f %1.2f %1.2f %1.2f\r\n%%WQ5TrimWidth:  %1.2f\r\n%%WQ5TrimHeight: %1.2f\r\n",
                b.llx, b.lly, b.urx, b.ury, (b.urx - b.llx) * kMmPerPoint, (b.ury - b.lly) * kMmPerPoint);
  return text + line;
}

bool trim_switch(std::string_view word, std::string_view) {
  TRIM_FINDER& t = trim_finder;
  if (switch_matches(word, "/findtrim")) {
    t.search = true;
  } else if (switch_matches(word, "/getbox")) {
    t.search = t.get_box_only = true;
  } else if (switch_matches(word, "/trimdebug")) {
    t.search = t.debug = true;
  } else {
    return false;
  }
  return true;
}

void trim_finder_reset_hook() {
  trim_finder.search = trim_finder.get_box_only = trim_finder.debug = false;
  trim_reset();
}

void register_trim_finder() {
  register_switch_handler(trim_switch, 3000, kTrimHelp);
  register_reset_hook(trim_finder_reset_hook, 3650);
  register_operators(OPDICT::status, trim_status_ops);
}

}  // namespace q5
