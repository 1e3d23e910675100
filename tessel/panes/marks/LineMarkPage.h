#pragma once

#include <initializer_list>
#include <vector>

#include "tessel/panes/marks/MarkPage.h"

namespace tessel {

class SheetLineMark;

// The pages of line marks (crop, folding, registration): lengths in the
// program's unit, each written to its field of the mark when committed.
class LineMarkPage : public CMarkPage {
public:
  static constexpr double kMaxLength = 99999.99;
  static constexpr const char* kDistanceLabel = "Distance from the trim rectangle:";
  struct Field {
    int id;
    const char* label;
    double SheetLineMark::*value;
  };
  LineMarkPage(CDlgMarkSettings& dialog, std::initializer_list<Field> fields);
  void SetMark(SheetMark* mark) override;

protected:
  QGridLayout* grid_;

private:
  std::vector<Field> fields_;
  std::vector<UnitEdit*> edits_;
};

}  // namespace tessel
