#pragma once

#include "tessel/panes/marks/StraightLineMarkPage.h"

namespace tessel {

// Folding marks: the lines that continue the gutters' centre lines.
class CFoldingMarkPage final : public StraightLineMarkPage {
public:
  enum : int { kLineLength = 1113, kLineWidth = 1114, kDistance = 1115 };
  explicit CFoldingMarkPage(CDlgMarkSettings& dialog)
      : StraightLineMarkPage(dialog, kLineLength, kLineWidth, kDistance) {}
};

}  // namespace tessel
