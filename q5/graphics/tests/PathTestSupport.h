// Shared pieces of the path and stroke tests: numeric comparison of stacks
// with Ghostscript's, the current path as text, a seeded random source and
// an independent nonzero winding test.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "q5/core/tests/PsHarness.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5::testing {

// Whether two stack texts agree: the same words, numbers within `tolerance`.
inline bool stacks_agree(const std::string& a, const std::string& b, double tolerance) {
  std::istringstream sa(a), sb(b);
  std::string ta, tb;
  for (;;) {
    bool more_a = static_cast<bool>(sa >> ta), more_b = static_cast<bool>(sb >> tb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    double va, vb;
    auto ra = std::from_chars(ta.data(), ta.data() + ta.size(), va);
    auto rb = std::from_chars(tb.data(), tb.data() + tb.size(), vb);
    bool na = ra.ec == std::errc() && ra.ptr == ta.data() + ta.size();
    bool nb = rb.ec == std::errc() && rb.ptr == tb.data() + tb.size();
    if (na && nb) {
      if (!(std::fabs(va - vb) <= tolerance)) return false;
    } else if (ta != tb) {
      return false;
    }
  }
}

// Each program here and in one Ghostscript run; stacks compared in numbers.
inline void expect_ghostscript_agrees(const std::vector<std::string>& programs, double tolerance) {
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  std::vector<std::string> theirs = ghostscript_stacks(programs);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::string ours = ps(programs[i]);
    EXPECT_TRUE(stacks_agree(ours, theirs[i], tolerance))
        << programs[i] << "\n ours:   " << ours << "\n theirs: " << theirs[i];
  }
}

// The node kinds of the current path, "0 1 2 3 4 5".
inline std::string path_kinds(const PATHREF& p = gstate.path) {
  std::string s;
  if (!p) return s;
  for (const PATHNODE* n = p->tail; n; n = n->next) s += (s.empty() ? "" : " ") + std::to_string(int(n->kind));
  return s;
}

// The device points of a path's subpaths as closed polygons (every closed
// piece of an outline is one polygon; an open one is closed implicitly).
using POLYGON = std::vector<POINT>;
inline std::vector<POLYGON> path_polygons(const PATHREF& p) {
  std::vector<POLYGON> out;
  if (!p) return out;
  for (const PATHNODE* n = p->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO || out.empty()) out.emplace_back();
    if (n->kind == PK_CLOSE) continue;
    out.back().push_back({n->x, n->y});
  }
  return out;
}

// The winding number of the polygons around the point (crossing count with
// signs), written without any of the path code.
inline int winding_number(const std::vector<POLYGON>& polygons, POINT q) {
  int w = 0;
  for (const POLYGON& poly : polygons) {
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
      POINT a = poly[i], b = poly[(i + 1) % n];
      double cross = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
      if (a.y <= q.y) {
        if (b.y > q.y && cross > 0) ++w;
      } else if (b.y <= q.y && cross < 0) {
        --w;
      }
    }
  }
  return w;
}

// A cubic Bézier at t.
inline POINT bezier_at(const POINT (&p)[4], double t) {
  double s = 1 - t;
  double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

inline double distance_to_segment(POINT q, POINT a, POINT b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

inline double distance_to_polyline(POINT q, const std::vector<POINT>& line) {
  double best = std::hypot(q.x - line[0].x, q.y - line[0].y);
  for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, distance_to_segment(q, line[i - 1], line[i]));
  return best;
}

inline std::string num(double v) {
  std::ostringstream s;
  s.precision(12);
  s << v;
  return s.str();
}

}  // namespace q5::testing
