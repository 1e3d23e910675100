// The view pixels of the crop and folding marks' lines, per side.
#pragma once

#include <array>
#include <vector>

#include "tessel/imposition/SheetLineMark.h"
#include "tessel/model/DeviceRect.h"

namespace tessel {

class DrawingContext;
class TemplateSheet;

// A mark line in view pixels: vertical lines run down from (x, y),
// horizontal ones to the right.
struct ViewLine {
  int x = 0, y = 0, length = 0;
  friend constexpr bool operator==(const ViewLine&, const ViewLine&) = default;
};

struct MarkViewLines {
  std::array<std::vector<ViewLine>, 2> vertical, horizontal;

  // The side's lines at `scale` from the sheet's screen rectangle of the
  // side, replacing what the side had.
  void Layout(const TemplateSheet& sheet, int side, double scale, const std::vector<MarkLine>& verticalLines,
              const std::vector<MarkLine>& horizontalLines);
  // The side's lines with the current pen, clipped to `clip`.
  void Draw(DrawingContext& dc, int side, const IRect& clip) const;
};

}  // namespace tessel
