// Folding marks: short lines continuing the centre lines of the gutters
// (where the sheet is folded or cut) outside the content, and crosses where
// gutters meet. By default every gutter end and every gutter crossing
// carries them; a sheet of one row and one column has none.
#pragma once

#include "tessel/imposition/SheetStraightLineMark.h"

namespace tessel {

class SheetFoldingMark final : public SheetStraightLineMark {
public:
  explicit SheetFoldingMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  // The top and bottom ends of the column gutters, the left and right ends
  // of the row gutters and the gutter crossings, row by row from the top.
  void ResetPositions() override;
  std::string GetKindName() const override;

protected:
  void AddCorner(int side, const GridCorner& corner) override;
  // A folding mark element.
  CLayoutElement* NewLineElement(CPageLayoutSet* owner, int side, bool vertical, std::size_t index,
                                 const MarkLine& line, const std::vector<std::string>& names) const override;
};

}  // namespace tessel
