/*
 * Fills rows greedily while the widths plus the spacing fit in width, centres each item in its
 * row's tallest height, and stacks the rows with rowSpacing between them.
 */
#include "tessel/app/controls/FlowRows.h"

#include <algorithm>

namespace tessel {

FlowRowsResult ArrangeInRows(std::span<const FlowSize> items, int width, int spacing, int rowSpacing) {
  FlowRowsResult result;
  result.places.resize(items.size());
  std::size_t first = 0;  // the current row's first item
  int top = 0;
  while (first < items.size()) {
    // As many items as fit, at least one.
    std::size_t end = first + 1;
    int right = items[first].width;
    while (end < items.size() && right + spacing + items[end].width <= width) right += spacing + items[end++].width;
    int rowHeight = 0;
    for (std::size_t i = first; i < end; ++i) rowHeight = std::max(rowHeight, items[i].height);
    int x = 0;
    for (std::size_t i = first; i < end; ++i) {
      result.places[i] = {x, top + (rowHeight - items[i].height) / 2};
      x += items[i].width + spacing;
    }
    if (result.rows++ > 0) result.height += rowSpacing;
    result.height += rowHeight;
    top = result.height + rowSpacing;
    first = end;
  }
  return result;
}

}  // namespace tessel
