#include "tessel/imposition/SheetLineMark.h"

#include <algorithm>

#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

void SheetLineMark::CopyValues(const SheetMark& other) {
  SheetMark::CopyValues(other);
  const auto* line = dynamic_cast<const SheetLineMark*>(&other);
  if (!line) return;
  lineLength = line->lineLength;
  lineWidth = line->lineWidth;
  distance = line->distance;
  positions = line->positions;
}

double SheetLineMark::EdgeSpace(int side, bool column, bool last) const {
  if (!Sheet() || !IsOnSide(side)) return 0;
  const int rows = Sheet()->Rows(), columns = Sheet()->Columns();
  const int edge = last ? 4 * (column ? columns : rows) - 2 : 0;
  const std::vector<int>& list = positions[SideIndex(side)];
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const int row = list[i], col = list[i + 1];
    if (row < 0 || row > 4 * rows - 2 || col < 0 || col > 4 * columns - 2) continue;
    if ((column ? col : row) == edge) return std::max(0.0, lineLength + distance);
  }
  return 0;
}

double SheetLineMark::SpaceLeft(int side) const { return EdgeSpace(side, true, false); }
double SheetLineMark::SpaceRight(int side) const { return EdgeSpace(side, true, true); }
double SheetLineMark::SpaceTop(int side) const { return EdgeSpace(side, false, false); }
double SheetLineMark::SpaceBottom(int side) const { return EdgeSpace(side, false, true); }

void SheetLineMark::Layout() {
  if (!Sheet()) return;
  std::vector<GridCorner> corners;
  for (int side : {kFront, kBack}) {
    if (side == kBack && Sheet()->WorkStyle() == kSingleSided) break;
    if ((sides & (side == kFront ? 1 : 2)) == 0) continue;
    ClearSide(side);
    const MarkGrid grid(*Sheet(), side);
    const std::vector<int>& list = positions[side];
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      corners.clear();
      grid.Classify(list[i + 1], list[i], corners);
      for (const GridCorner& corner : corners) AddCorner(side, corner);
    }
  }
}

}  // namespace tessel
