// Paths in device space.
//
// A path is a singly linked list of point nodes behind a small
// reference-counted representation. The current path, clips, charpath
// accumulators and stroke outlines are all PATHREF handles; gsave and every
// other copy share the representation, and the first change makes a
// private copy (copy-on-write). The output devices walk the nodes directly,
// so the node kinds are an interface.
//
// Nodes live outside VM, so nothing else bounds them: a path holds at most
// MAX_PATH_NODES nodes, all paths together four times that, and every point
// appended must be finite (undefinedresult) and within MAX_DEVICE_COORD of
// the origin (limitcheck), far past any page the geometry allows. These
// checks run before anything changes, so a refused point leaves the path as
// it was.
#pragma once

#include <cstdint>

#include "common/RefCounted.h"
#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"

namespace q5 {

enum PATHKIND : std::uint8_t {
  PK_MOVETO = 0,
  PK_LINETO = 1,
  PK_CURVE1 = 2,  // first control point
  PK_CURVE2 = 3,  // second control point
  PK_CURVE3 = 4,  // end point of a curve
  PK_CLOSE = 5,   // carries the start point of the subpath it closes
  PK_FLAT = 6,    // a line point made by flattening; treated like a lineto
};

inline bool is_line_kind(std::uint8_t k) { return k == PK_LINETO || k == PK_FLAT; }

struct PATHNODE {
  double x, y;
  PATHNODE* next;
  std::uint8_t kind;
};

// The largest device coordinate a path point may have (2^30 pixels).
constexpr double MAX_DEVICE_COORD = 1073741824.0;
// The most nodes one path may hold, and all paths together (copies made by
// changing a path that gsave shares count too).
constexpr std::int32_t MAX_PATH_NODES = 4 * 1024 * 1024;
constexpr std::int32_t MAX_PATH_NODES_IN_USE = 4 * MAX_PATH_NODES;
// Halvings of one curve before its pieces count as flat regardless.
constexpr int MAX_FLATTEN_DEPTH = 20;

// The representation. Nodes come from the "PATH" pool and go back to it when
// the last handle lets go.
struct PATH : common::RefCounted {
  PATHNODE* tail = nullptr;      // first node
  PATHNODE* position = nullptr;  // last node: the current point
  PATHNODE* subpath = nullptr;   // last node of kind moveto or closepath
  std::int32_t count = 0;        // nodes in the list
  ~PATH() override;
};

using PATHREF = common::Ref<PATH>;

// A node from the "PATH" pool (limitcheck when all paths together hold
// MAX_PATH_NODES_IN_USE), and back.
PATHNODE* path_node_alloc();
void path_node_free(PATHNODE* n);
// Nodes of every path alive (tests watch it for leaks).
std::int32_t path_nodes_in_use();

// Checks the representation's invariants; a failure is an internal fault.
void path_check(const PATH& rep);

inline void path_release(PATHREF& h) { h.reset(); }
inline void path_assign(PATHREF& to, const PATHREF& from) { to = from; }
// A fresh empty representation unless the handle is its only owner.
void path_make_private(PATHREF& h);
// A private copy of all nodes when the representation is shared (an empty
// representation for a null handle).
void path_unshare(PATHREF& h);

// Refuses a point that may not enter a path (see above).
void check_device_point(double x, double y);
// Appends a point of the given kind; consecutive movetos collapse into one.
PATHNODE* path_append_point(PATHREF& h, POINT p, std::uint8_t kind);
// Closes the last subpath (nothing on an empty path or after a closepath).
void path_close(PATHREF& h);
// Moves the source's nodes to the end of the destination; source becomes null.
void path_concat(PATHREF& to, PATHREF& from);
// Closes every open subpath (before filling and clipping).
void path_close_all(PATHREF& h);
// Replaces every curve by line points within `tolerance`. With `strict`
// (the stroker) each control vector must also point along the chord.
void path_flatten(PATHREF& h, double tolerance, bool strict = false);
// Drops every node after the first `count` (undoing appends that failed
// part-way; consecutive movetos must not have collapsed meanwhile).
void path_truncate(PATHREF& h, std::int32_t count);
inline std::int32_t path_node_count(const PATHREF& h) { return h ? h->count : 0; }
inline bool path_empty(const PATHREF& h) { return !h || !h->tail; }

// Boxes of the nodes from `first` on: every point including control points
// (a trailing moveto left out unless it is the only node), or curves bounded
// by their true extremes.
BBOX path_bbox(const PATHNODE* first);
BBOX path_bbox_exact(const PATHNODE* first);

// Reverses every subpath in place (after copy-on-write).
void path_reverse(PATHREF& h);

// Arcs in user space, appended through `m`. Angles in degrees; a
// counter-clockwise arc unless `clockwise`. The first piece starts with a
// lineto when the path has a current point, else with a moveto.
void arc_path(PATHREF& h, const MATRIX& m, double x, double y, double r, double angle1, double angle2,
              bool clockwise);
// A closed counter-clockwise circle of radius r in user space.
void circle_path(PATHREF& h, const MATRIX& m, double x, double y, double r);

// The charpath accumulator: four nesting levels.
constexpr int CHARPATH_LEVELS = 4;
struct CHARPATH_ACCUMULATOR {
  PATHREF paths[CHARPATH_LEVELS];
  std::uint8_t stroke_outline[CHARPATH_LEVELS] = {};
  int depth = 0;  // 0 outside charpath
};
extern CHARPATH_ACCUMULATOR charpath_acc;

// Opens a level holding the current path (limitcheck when four are open;
// nocurrentpoint without a current path).
void charpath_begin(bool stroke_outline);
// While a level is open the painting operators collect: fill and eofill
// append the closed path, stroke the path or its outline.
void charpath_collect_fill();
void charpath_collect_stroke();
// Closes the innermost level: the current path becomes the accumulated
// path plus a moveto to the current point the show left, marked as charpath
// output.
void charpath_end();
// After an error inside: the level is dropped and the current path cleared.
void charpath_abort();

// Registers the path operators in systemdict.
void register_path_operators();

}  // namespace q5
