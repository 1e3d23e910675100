// Where the Window menu puts the document windows once they are windows
// rather than tabs: cascaded down the document area, tiled over it, and the
// minimised ones lined up along its bottom edge. Rectangles are in the
// area's pixels, (0, 0) at its top left.
#pragma once

#include <vector>

#include "tessel/model/DeviceRect.h"

namespace tessel {

// `count` windows, each `step` pixels (a title bar) right of and below the
// one before, the last one on top. A window is as large as the area less
// the steps of the others, but never smaller than half the area; when the
// steps would push one past the area's edge the run starts again at the
// top left.
std::vector<IRect> CascadeWindows(ISize area, int count, int step);

// `count` windows over the whole area, wide rather than tall: up to three
// windows lie one above the other; more make columns (as many as the whole
// square root of the count), the later columns taking the extra rows.
// Windows fill each column from the top, columns from the left.
std::vector<IRect> TileWindows(ISize area, int count);

// Minimised windows of the given sizes, left to right along the bottom edge
// of the area; a row that is full goes on in a new row above it.
std::vector<IRect> ArrangeIcons(ISize area, const std::vector<ISize>& icons);

}  // namespace tessel
