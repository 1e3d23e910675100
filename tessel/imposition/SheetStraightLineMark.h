// The line marks that print straight lines: crop and folding marks (the
// registration mark prints symbols). A layout turns each side's corners
// into vertical and horizontal lines; what is alike from there on lives
// here: the lines and their view pixels, their drawing, and one layout
// element per line. A kind says which corners give which lines
// (AddCorner) and which element a line becomes (NewLineElement).
#pragma once

#include "tessel/imposition/MarkView.h"
#include "tessel/imposition/SheetLineMark.h"

namespace tessel {

class CLayoutElement;
class CPageLayoutSet;

class SheetStraightLineMark : public SheetLineMark {
public:
  // One element per line: the vertical lines, then the horizontal ones.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const final;

  // The lines in view pixels; drawn with the current pen.
  void LayoutForView(double scale) final;
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const final;
  const MarkViewLines& ViewLines() const { return viewLines_; }

  // The computed lines of a side.
  const std::vector<MarkLine>& VerticalLines(int side) const { return verticalLines_[SideIndex(side)]; }
  const std::vector<MarkLine>& HorizontalLines(int side) const { return horizontalLines_[SideIndex(side)]; }

protected:
  using SheetLineMark::SheetLineMark;

  // A clone's share: the computed lines and their view pixels.
  void CopyLines(const SheetStraightLineMark& other);
  void ClearSide(int side) override;

  // The element of the side's `index`-th vertical (or horizontal) line,
  // `line` already moved onto the layout, in the colours `names`.
  virtual CLayoutElement* NewLineElement(CPageLayoutSet* owner, int side, bool vertical, std::size_t index,
                                         const MarkLine& line, const std::vector<std::string>& names) const = 0;

  std::array<std::vector<MarkLine>, 2> verticalLines_;
  std::array<std::vector<MarkLine>, 2> horizontalLines_;

private:
  MarkViewLines viewLines_;
};

}  // namespace tessel
