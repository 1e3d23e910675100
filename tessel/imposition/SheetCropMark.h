// Crop marks: short lines continuing the trim edges of the pages outward
// from their corners, where the sheet is cut. By default every page corner
// carries them. Between two pages a line is cut to the free distance less
// `distance`, and left out when nothing remains; at the outer edges of the
// content it has the full `lineLength`.
#pragma once

#include "tessel/imposition/SheetStraightLineMark.h"

namespace tessel {

class SheetCropMark final : public SheetStraightLineMark {
public:
  explicit SheetCropMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  // Every page corner, rows from the top, each row from the left.
  void ResetPositions() override;
  std::string GetKindName() const override;

  // Per line of a side, whether it continues the page's left (vertical
  // lines) or top (horizontal lines) trim edge.
  const std::vector<int>& VerticalLineLeft(int side) const { return verticalLineLeft_[SideIndex(side)]; }
  const std::vector<int>& HorizontalLineTop(int side) const { return horizontalLineTop_[SideIndex(side)]; }

protected:
  void ClearSide(int side) override;
  void AddCorner(int side, const GridCorner& corner) override;
  // A crop mark element on the trim edge its corner continues.
  CLayoutElement* NewLineElement(CPageLayoutSet* owner, int side, bool vertical, std::size_t index,
                                 const MarkLine& line, const std::vector<std::string>& names) const override;

private:
  std::array<std::vector<int>, 2> verticalLineLeft_;
  std::array<std::vector<int>, 2> horizontalLineTop_;
};

}  // namespace tessel
