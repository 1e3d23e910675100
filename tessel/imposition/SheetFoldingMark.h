// Folding marks: short lines continuing the centre lines of the gutters
// (where the sheet is folded or cut) outside the content, and crosses where
// gutters meet. By default every gutter end and every gutter crossing
// carries them; a sheet of one row and one column has none.
#pragma once

#include "tessel/imposition/MarkView.h"
#include "tessel/imposition/SheetLineMark.h"

namespace tessel {

class SheetFoldingMark final : public SheetLineMark {
public:
  explicit SheetFoldingMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  // The top and bottom ends of the column gutters, the left and right ends
  // of the row gutters and the gutter crossings, row by row from the top.
  void ResetPositions() override;
  std::string GetKindName() const override;
  // One folding mark element per line: the vertical lines, then the
  // horizontal ones.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;

  // The lines in view pixels; drawn with the current pen.
  void LayoutForView(double scale) override;
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const override;
  const MarkViewLines& ViewLines() const { return viewLines_; }

  const std::vector<MarkLine>& VerticalLines(int side) const { return verticalLines_[SideIndex(side)]; }
  const std::vector<MarkLine>& HorizontalLines(int side) const { return horizontalLines_[SideIndex(side)]; }

protected:
  void ClearSide(int side) override;
  void AddCorner(int side, const GridCorner& corner) override;

private:
  std::array<std::vector<MarkLine>, 2> verticalLines_;
  std::array<std::vector<MarkLine>, 2> horizontalLines_;
  MarkViewLines viewLines_;
};

}  // namespace tessel
