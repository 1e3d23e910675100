// Where the items of a bar go when the bar is narrower than all of them
// side by side: left to right in rows, a new row wherever the next item
// would pass the right edge, each item centred in its row's height. An
// item wider than the bar gets a row of its own, cut at the right as the
// bar is. No Qt: the layout over widgets (FlowLayout) asks this.
#pragma once

#include <span>
#include <vector>

namespace tessel {

struct FlowSize {
  int width = 0, height = 0;
};

struct FlowPlace {
  int x = 0, y = 0;  // the item's top left corner, from the bar's inside
};

struct FlowRowsResult {
  std::vector<FlowPlace> places;  // one per item, in order
  int height = 0;                 // all rows with the spacing between them
  int rows = 0;
};

// `width` is the room inside the bar; `spacing` goes between two items of
// a row and `rowSpacing` between two rows.
FlowRowsResult ArrangeInRows(std::span<const FlowSize> items, int width, int spacing, int rowSpacing);

}  // namespace tessel
