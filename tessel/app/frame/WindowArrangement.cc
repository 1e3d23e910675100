#include "tessel/app/frame/WindowArrangement.h"

#include <algorithm>
#include <cmath>

namespace tessel {

std::vector<IRect> CascadeWindows(ISize area, int count, int step) {
  std::vector<IRect> rects;
  if (count <= 0) return rects;
  step = std::max(step, 1);
  const int width = std::max(area.cx - (count - 1) * step, area.cx / 2);
  const int height = std::max(area.cy - (count - 1) * step, area.cy / 2);
  // How many steps fit before a window would leave the area.
  const int run = std::max(1, 1 + std::min(std::max(area.cx - width, 0), std::max(area.cy - height, 0)) / step);
  for (int i = 0; i < count; ++i) {
    const int offset = (i % run) * step;
    rects.push_back({offset, offset, offset + width, offset + height});
  }
  return rects;
}

std::vector<IRect> TileWindows(ISize area, int count) {
  std::vector<IRect> rects;
  if (count <= 0) return rects;
  const int columns = count <= 3 ? 1 : static_cast<int>(std::sqrt(static_cast<double>(count)));
  for (int column = 0; column < columns; ++column) {
    // The first columns take the smaller share of rows.
    const int rows = count / columns + (column >= columns - count % columns ? 1 : 0);
    const int left = area.cx * column / columns;
    const int right = area.cx * (column + 1) / columns;
    for (int row = 0; row < rows; ++row)
      rects.push_back({left, area.cy * row / rows, right, area.cy * (row + 1) / rows});
  }
  return rects;
}

std::vector<IRect> ArrangeIcons(ISize area, const std::vector<ISize>& icons) {
  std::vector<IRect> rects;
  int x = 0, bottom = area.cy, rowHeight = 0;
  for (const ISize& icon : icons) {
    // A full row goes on above; a row always takes at least one icon.
    if (x > 0 && x + icon.cx > area.cx) {
      bottom -= rowHeight;
      x = 0;
      rowHeight = 0;
    }
    rects.push_back({x, bottom - icon.cy, x + icon.cx, bottom});
    x += icon.cx;
    rowHeight = std::max(rowHeight, icon.cy);
  }
  return rects;
}

}  // namespace tessel
