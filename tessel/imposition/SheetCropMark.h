// Crop marks: short lines continuing the trim edges of the pages outward
// from their corners, where the sheet is cut. By default every page corner
// carries them. Between two pages a line is cut to the free distance less
// `distance`, and left out when nothing remains; at the outer edges of the
// content it has the full `lineLength`.
#pragma once

#include "tessel/imposition/MarkView.h"
#include "tessel/imposition/SheetLineMark.h"

namespace tessel {

class SheetCropMark final : public SheetLineMark {
public:
  explicit SheetCropMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  // Every page corner, rows from the top, each row from the left.
  void ResetPositions() override;
  std::string GetKindName() const override;
  // One crop mark element per line: the vertical lines (trim edge 3 for a
  // left corner's line, 1 for a right one's), then the horizontal lines
  // (0 for a top corner's, 2 for a bottom one's).
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;

  // The computed lines of a side, and per line whether it continues the
  // page's left (vertical lines) or top (horizontal lines) trim edge.
  // The lines in view pixels; drawn with the current pen.
  void LayoutForView(double scale) override;
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const override;
  const MarkViewLines& ViewLines() const { return viewLines_; }

  const std::vector<MarkLine>& VerticalLines(int side) const { return verticalLines_[SideIndex(side)]; }
  const std::vector<MarkLine>& HorizontalLines(int side) const { return horizontalLines_[SideIndex(side)]; }
  const std::vector<int>& VerticalLineLeft(int side) const { return verticalLineLeft_[SideIndex(side)]; }
  const std::vector<int>& HorizontalLineTop(int side) const { return horizontalLineTop_[SideIndex(side)]; }

protected:
  void ClearSide(int side) override;
  void AddCorner(int side, const GridCorner& corner) override;

private:
  std::array<std::vector<MarkLine>, 2> verticalLines_;
  std::array<std::vector<MarkLine>, 2> horizontalLines_;
  MarkViewLines viewLines_;
  std::array<std::vector<int>, 2> verticalLineLeft_;
  std::array<std::vector<int>, 2> horizontalLineTop_;
};

}  // namespace tessel
