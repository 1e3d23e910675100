// The scan-conversion sweep: the region inside both a path and the current
// clip, as horizontal trapezoids.
//
// Clipping is exact and device-independent: the clip is kept as a path in
// device space, and every fill, clip and insideness test asks this sweep for
// path ∩ clip. The sweep walks both outlines upwards at once. Each closed
// subpath is cut into straight segments (curves flattened first); the
// segments active at the current y are kept sorted by x; the next stop is
// the nearest segment start or end or the nearest crossing of two
// neighbours, so between two stops no two active segments cross and the
// region between neighbours is a trapezoid. Windings of the path and of the
// clip are counted across each band under their own rules, and a trapezoid
// stays open while the same two segments bound an inside run, so a plain
// rectangle gives one trapezoid however many stops lie beside it.
//
// Points closer in y than HORIZONTAL_EPSILON are made exactly level before
// the sweep (the later point takes the earlier one's y), so the outline stays
// closed and only exactly level segments are left out.
//
// The consistency checks (the windings come back to 0 at the right end of
// every band, neighbours stay ordered, the sweep moves upwards) print
// "Assertion failure: '<text>' on line <n> in file 'Q5nclip'" and raise
// undefinedresult: a damaged document's geometry ends that operator, not
// the whole run. sweep_reports() counts them (the fuzz target fails on any).
//
// A band between two stops visits every active edge, so outlines whose
// edges cross each other many times cost up to (edges x crossings): past
// sweep_work_limit edge visits (a few tens of seconds) the sweep is a
// limitcheck, and Ctrl+C ends it between bands.
//
// Edges come from the "EDGE" pool (edge_pool) and go back to it when the
// sweep ends, also when a callback raises an error. A callback must not start
// another sweep: that is refused with a consistency report.
#pragma once

#include <cstdint>

#include "q5/core/language/Matrix.h"
#include "q5/graphics/paths/Path.h"

namespace q5 {

constexpr double HORIZONTAL_EPSILON = 1e-10;

// Edge visits one sweep may make (tests lower it).
extern std::int64_t sweep_work_limit;

// One trapezoid: bottom (lower y) and top corners; y0 < y1, left x <= right x
// within rounding.
struct TRAPEZOID {
  double y0, y1;
  double x0l, x0r;  // at y0
  double x1l, x1r;  // at y1
};

// The trapezoid consumer with its context. It may raise a PostScript error,
// which ends the sweep and passes on (the insideness tests stop at the first
// trapezoid that way).
struct TRAPEZOID_SINK {
  void (*emit)(void* context, const TRAPEZOID& t) = nullptr;
  void* context = nullptr;
};

// Rules: 0 nonzero, 1 even-odd (for both the path and the clip argument).
constexpr int RULE_NONZERO = 0;
constexpr int RULE_EVENODD = 1;

// The result flags of the last sweep: whether the path's inside lies within
// the clip's, and the clip's within the path's (both 1 at the start).
extern bool path_inside_clip;
extern bool clip_inside_path;

// Set while clip_intersect runs (the PostScript writer leaves an image's
// enclosing clip out while it is set).
extern bool clip_intersection_in_progress;

// Sweeps `path` (under path_rule) against `*clip` (under clip_rule), handing
// each trapezoid of the region inside both to the sink and setting the two
// flags. Without a clip (nullptr) the whole plane counts as inside the clip;
// an empty path or clip has no inside. Curves are flattened to within
// `flatness` pixels; open subpaths count as closed.
void sweep_paths(const PATHREF& path, int path_rule, const PATHREF* clip, int clip_rule, double flatness,
                 const TRAPEZOID_SINK& sink);

// The region of a path under the current clip (gstate.clip with its
// clip_rule). The handle is consumed (released). A null path: flags 1, 0
// and nothing else; no current clip: flags 0, 1 and nothing else.
void clip_intersect(int rule, PATHREF& path, const TRAPEZOID_SINK& sink);

// How many consistency reports the sweep has made in this process.
std::int64_t sweep_reports();

}  // namespace q5
