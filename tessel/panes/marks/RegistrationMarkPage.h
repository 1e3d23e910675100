/*
 * The registration mark page: a line mark page with mark size and distance fields plus a list of
 * mark shapes.
 */
#pragma once

#include "tessel/panes/marks/LineMarkPage.h"

namespace tessel {

class MarkShapeList;

class CRegistrationMarkPage final : public LineMarkPage {
public:
  enum : int { kMarkSize = 1118, kDistance = 1119 };
  explicit CRegistrationMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  MarkShapeList* Shapes() const { return shapes_; }

private:
  MarkShapeList* shapes_;
};

}  // namespace tessel
