// Frames of boxes in the views: rectangles drawn as one-pixel lines inward
// from their edges, with the drawing context's current pen.
#pragma once

#include "tessel/model/DeviceRect.h"

namespace tessel {

class DrawingContext;
class ViewMapper;

// Draws `thickness` one-pixel lines inside `rect` along each of its edges
// that lies within `clip`, each line limited to the part of rect inside
// clip: vertical lines at x = left + i and right - 1 - i, horizontal lines
// at y = top + i and bottom - 1 - i, for i from 0 to thickness - 1. Nothing
// when the two do not meet. The lines come edge by edge (left, right, top,
// bottom), outermost first; a line that another edge's lines already cover
// (a rectangle narrower than twice the thickness) is drawn only once, so an
// exclusive-or pen does not erase it. Work is bounded by the clip size.
void DrawFrameLines(DrawingContext& dc, const IRect& rect, const IRect& clip, int thickness);

// The same for a rectangle and a clip given in layout pixels: both are
// converted to client pixels first.
void DrawFrameRect(DrawingContext& dc, const IRect& rect, const IRect& clip, int thickness, const ViewMapper& mapper);

}  // namespace tessel
