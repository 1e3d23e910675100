// The layout view's gesture rules that need no window: which selection
// handle lies under the pointer, which guideline a press grabs, how a
// dragged rectangle snaps to the guidelines and stays on the layout, how
// a crop drag clamps the edges it moves, what a press on the elements
// selects and what a rubber band selects. The view feeds them layout
// pixels and millimetres; they answer with selection pairs for
// COpChangeSelection ((id, 1) selects, (id, 0) deselects, (0, 0)
// deselects all) and rectangles.
//
// Every pixel computation runs in 64 bits, and millimetres that are not
// finite (a damaged element) never snap, move or crop anything.
#pragma once

#include <climits>
#include <vector>

#include "tessel/model/DRect.h"
#include "tessel/model/DeviceRect.h"

namespace tessel {

class ViewMapper;

// ---- Selection handles ----

// The cursor over a handle: none, left or right edge, top or bottom edge,
// the left-top / right-bottom corners, the right-top / left-bottom ones.
enum HandleCursor : int { kHandleNone = 0, kHandleWE = 1, kHandleNS = 2, kHandleNWSE = 3, kHandleNESW = 4 };

struct HandleHit {
  int cursor = kHandleNone;
  bool left = false, top = false, right = false, bottom = false;  // the grabbed edges
};

// The handle of `box` (layout pixels, right and bottom exclusive) under
// (x, y): an edge is near within 2 pixels, along its length grown by 2
// (3 before); of two opposite edges the nearer one stays, the left (top)
// one on a tie.
HandleHit HitTestHandles(const IRect& box, int x, int y);

// ---- Guidelines ----

// A guideline's pixel in layout pixels: positions are document
// millimetres, relative to the document origin.
long long GuidePixel(const ViewMapper& mapper, bool vertical, double position);
// The first guideline (in list order) less than 3 pixels from `pixel`,
// or -1.
int GuideAt(const std::vector<double>& guides, const ViewMapper& mapper, bool vertical, int pixel);
// The distance in pixels from `pixel` to the nearest guideline and its
// position (document millimetres); LLONG_MAX without one. Guidelines that
// are not finite are left out.
long long NearestGuide(const std::vector<double>& guides, const ViewMapper& mapper, bool vertical, long long pixel,
                       double& position);

// What a dragged rectangle keeps to.
struct SnapRules {
  bool snap = true;        // to the guidelines (within 10 pixels)
  bool keepInside = true;  // Alt not held: a rectangle across a layout edge goes inside it
  IPoint grab;             // the pointer in the rectangle, pixels from its left-top corner
};

// Snaps the rectangle (layout millimetres) to the guidelines: the edge
// nearer to a guideline within 10 pixels goes onto it, the right (bottom)
// edge on equal distances; then, unless Alt is held, a rectangle across a
// layout edge is moved inside when the pointer is on the layout. The size
// never changes. A rectangle that is not finite comes back as it was.
DRect SnapToGuides(const DRect& rect, const ViewMapper& mapper, const std::vector<double>& vertical,
                   const std::vector<double>& horizontal, double layoutWidth, double layoutHeight,
                   const SnapRules& rules);

// A rectangle in layout millimetres as layout pixels: left and top
// rounded, right and bottom exclusive, as the elements' device boxes.
IRect PixelRect(const DRect& rect, const ViewMapper& mapper);

// ---- Cropping by a handle ----

struct CropRecord {
  HandleHit handle;  // the grabbed edges
  IRect limitPixels;  // the page box (kind 5) in layout pixels, exclusive
  IRect boxPixels;    // the crop box (kind 4) in layout pixels, the one the handles are on
  DRect limit;        // the page box in millimetres: no edge goes beyond it
  DRect box;          // the crop box in millimetres
};

struct CropStep {
  IRect pixels;  // the feedback rectangle
  DRect box;     // the new crop box
};

// The crop rectangle with the pointer at (x, y) in layout pixels: each
// grabbed edge follows the pointer, kept inside the limit and at least 2
// pixels from the opposite edge; in millimetres the pointer's position
// clamped to the limit.
CropStep CropFeedback(const CropRecord& record, int x, int y, const ViewMapper& mapper);

// ---- Selecting by a press and by a band ----

// An element under test, as the view lists them in drawing order (bottom
// first): its id, its selection box (kind 3) in layout pixels and flags.
struct GestureElement {
  int id = 0;
  IRect box;
  bool selectable = true;
  bool selected = false;
};

struct PressOutcome {
  std::vector<int> pairs;  // the selection change to execute first (empty: none)
  bool hit = false;        // an element was hit (a band then keeps the selection)
  bool move = false;       // the selection moves; else a rubber band starts
};

// A press at (x, y) on the elements: without Ctrl the top-most selectable
// one under the point is hit (selected unless it is; Shift adds, or
// takes a selected one away and bands); with Ctrl the elements under the
// point are cycled downwards from the lowest selected one.
PressOutcome PressOnElements(const std::vector<GestureElement>& elements, int x, int y, bool ctrl, bool shift);

// The selection a finished band makes: (0, 0) first unless an element was
// hit or Shift is held, then every selectable element wholly inside the
// band. A band dragged at most one pixel each way selects nothing (empty
// list).
std::vector<int> BandSelection(const std::vector<GestureElement>& elements, const IRect& band, bool hit, bool shift);

// The band between two points (layout pixels), right and bottom exclusive.
IRect BandRect(IPoint anchor, IPoint point);

}  // namespace tessel
