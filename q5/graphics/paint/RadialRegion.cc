#include "q5/graphics/paint/RadialRegion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

struct Circle {
  double x, y, r;
  bool extend;
};

POINT dir(double angle) { return {std::cos(angle), std::sin(angle)}; }

void put(PATHREF& h, double x, double y, std::uint8_t kind) {
  path_append_point(h, matrix_transform_point(gstate.ctm, x, y), kind);
}

// Arcs with angles in radians, through the arc routine (which takes degrees).
void arc(PATHREF& h, const Circle& c, double from, double to, bool clockwise) {
  arc_path(h, gstate.ctm, c.x, c.y, c.r, from / kDegree, to / kDegree, clockwise);
}

// The current clip's box in the shading's space (the page box without a clip).
BBOX clip_box_in_user_space() {
  BBOX device;
  if (gstate.clip && !path_empty(gstate.clip)) {
    device = path_bbox(gstate.clip->tail);
  } else if (gstate.page_box) {
    device.add_point(gstate.page_box->llx, gstate.page_box->lly);
    device.add_point(gstate.page_box->urx, gstate.page_box->ury);
  }
  if (device.is_empty()) device.add_point(0, 0);
  MATRIX inverse;
  matrix_invert(gstate.ctm, inverse);
  return transform_bbox(inverse, device);
}

// The box's corners measured along the axis from A towards B (w) and their
// largest distance from a point.
struct AxisExtent {
  double wmin, wmax;
};
AxisExtent axis_extent(const BBOX& box, const Circle& a, POINT toward_b) {
  AxisExtent e{HUGE_VAL, -HUGE_VAL};
  for (double x : {box.llx, box.urx})
    for (double y : {box.lly, box.ury}) {
      const double w = (x - a.x) * toward_b.x + (y - a.y) * toward_b.y;
      e.wmin = std::min(e.wmin, w);
      e.wmax = std::max(e.wmax, w);
    }
  return e;
}
double farthest_corner(const BBOX& box, double px, double py) {
  double r = 0;
  for (double x : {box.llx, box.urx})
    for (double y : {box.lly, box.ury}) r = std::max(r, std::hypot(x - px, y - py));
  return r;
}

void containment(PATHREF& h, const Circle& a, const Circle& b) {
  if (!a.extend && a.r > 0) circle_path(h, gstate.ctm, a.x, a.y, a.r);
  if (b.extend) {
    // Clockwise, so that the disk of A (counter-clockwise) stays a hole.
    const BBOX box = clip_box_in_user_space();
    const double margin = 1 + 0.01 * std::max(box.urx - box.llx, box.ury - box.lly);
    put(h, box.llx - margin, box.lly - margin, PK_MOVETO);
    put(h, box.llx - margin, box.ury + margin, PK_LINETO);
    put(h, box.urx + margin, box.ury + margin, PK_LINETO);
    put(h, box.urx + margin, box.lly - margin, PK_LINETO);
    path_close(h);
  } else {
    put(h, b.x + b.r, b.y, PK_MOVETO);
    arc(h, b, 2 * std::numbers::pi, 0, true);
    path_close(h);
  }
}

// Two circles apart (or overlapping, neither inside the other): the cone of
// their common tangents, each end closed by the far arc of its circle or
// carried on to the apex or past the clip box.
void cone(PATHREF& h, const Circle& a, const Circle& b, double d) {
  const double dr = b.r - a.r;
  const double theta = std::max(std::acos(std::min(1.0, dr / d)), 1e-6);
  const double phi = std::atan2(a.y - b.y, a.x - b.x);
  const POINT toward_b = {(b.x - a.x) / d, (b.y - a.y) / d};
  const double cos_t = std::cos(theta), sin2_t = 1 - cos_t * cos_t;
  // The cone's circle at parameter s (A at 0, B at 1).
  auto point_at = [&](double s, double angle, std::uint8_t kind) {
    const double r = std::max(0.0, a.r + s * dr);
    const POINT u = dir(angle);
    put(h, a.x + s * (b.x - a.x) + r * u.x, a.y + s * (b.y - a.y) + r * u.y, kind);
  };
  // The chord between the tangent points of circle s lies at axis distance
  // s d sin²θ − rA cosθ from A; these give the s whose chord clears the box.
  AxisExtent extent{0, 0};
  if (a.extend || b.extend) extent = axis_extent(clip_box_in_user_space(), a, toward_b);
  auto s_for_chord_at = [&](double w) { return (w + a.r * cos_t) / (d * sin2_t); };
  const bool has_apex = dr > 0;
  const double s_apex = has_apex ? -a.r / dr : 0;

  if (!a.extend) {
    if (a.r > 0) {
      arc(h, a, phi - theta, phi + theta, false);
    } else {
      put(h, a.x, a.y, PK_MOVETO);
    }
  } else {
    double s = std::min(0.0, s_for_chord_at(extent.wmin - 1));
    if (has_apex) s = std::max(s, s_apex);
    if (has_apex && s <= s_apex) {
      point_at(s_apex, phi, PK_MOVETO);
    } else {
      point_at(s, phi - theta, PK_MOVETO);
      point_at(s, phi + theta, PK_LINETO);
    }
  }

  if (!b.extend) {
    arc(h, b, phi + theta, phi - theta + 2 * std::numbers::pi, false);
  } else if (has_apex && cos_t > 0.9) {
    // A wide cone: its chord would have to lie very far out, so the far end
    // is a triangle fan on a circle round the apex that holds the box twice.
    const double px = a.x + s_apex * (b.x - a.x), py = a.y + s_apex * (b.y - a.y);
    const double big = 2 * farthest_corner(clip_box_in_user_space(), px, py) + 1;
    for (double angle : {phi + theta + std::numbers::pi / 2, phi + std::numbers::pi,
                         phi - theta + 3 * std::numbers::pi / 2}) {
      const POINT u = dir(angle);
      put(h, px + big * u.x, py + big * u.y, PK_LINETO);
    }
  } else {
    const double s = std::max(1.0, s_for_chord_at(extent.wmax + 1));
    point_at(s, phi + theta, PK_LINETO);
    point_at(s, phi - theta, PK_LINETO);
  }
  path_close(h);

  if (!a.extend && !b.extend && a.r + b.r > d && a.r > 0) {
    // The lens both disks share is reached by no circle: clockwise, a hole.
    const double alpha_a = std::acos(std::clamp((a.r * a.r + d * d - b.r * b.r) / (2 * a.r * d), -1.0, 1.0));
    const double alpha_b = std::acos(std::clamp((b.r * b.r + d * d - a.r * a.r) / (2 * b.r * d), -1.0, 1.0));
    const POINT start = dir(phi + alpha_b);
    put(h, b.x + b.r * start.x, b.y + b.r * start.y, PK_MOVETO);
    arc(h, b, phi + alpha_b, phi - alpha_b, true);
    arc(h, a, phi + std::numbers::pi + alpha_a, phi + std::numbers::pi - alpha_a, true);
    path_close(h);
  }
}

}  // namespace

void radial_shading_region(const double coords[6], const bool extend[2]) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(coords[i])) raise_undefinedresult();
  Circle c0{coords[0], coords[1], std::max(0.0, coords[2]), extend[0]};
  Circle c1{coords[3], coords[4], std::max(0.0, coords[5]), extend[1]};
  const bool first_smaller = c0.r <= c1.r;
  const Circle& a = first_smaller ? c0 : c1;
  const Circle& b = first_smaller ? c1 : c0;
  const double dr = b.r - a.r;
  const double d = std::hypot(a.x - b.x, a.y - b.y);
  if (dr > d && a.extend && b.extend) return;  // every point lies on some circle

  // Built aside, so that an error leaves the current path as it was.
  PATHREF h;
  if (dr > d) {
    containment(h, a, b);
  } else if (d > 0) {
    cone(h, a, b, d);
  }
  gstate.path = h;
  clip_current_path(RULE_NONZERO);
  gstate.path.reset();
}

}  // namespace q5
