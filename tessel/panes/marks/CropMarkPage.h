#pragma once

#include "tessel/panes/marks/StraightLineMarkPage.h"

namespace tessel {

// Crop marks: the lines that continue the pages' trim edges.
class CCropMarkPage final : public StraightLineMarkPage {
public:
  enum : int { kLineLength = 1110, kLineWidth = 1111, kDistance = 1112 };
  explicit CCropMarkPage(CDlgMarkSettings& dialog)
      : StraightLineMarkPage(dialog, kLineLength, kLineWidth, kDistance) {}
};

}  // namespace tessel
