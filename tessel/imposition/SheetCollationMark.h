// Collation marks: one bar on the front of a sheet (at a grid position the
// mark settings choose) that steps from signature to signature on the
// folded spine, so that a gathered book shows its order. Shown in the
// template and imposition views only; building an imposition leaves no
// trace of it on the sheet layouts. A new mark is not yet placed (column
// and row -1) and has no bar until the settings give it a place.
#pragma once

#include "tessel/imposition/MarkAnchor.h"
#include "tessel/imposition/SheetMark.h"
#include "tessel/model/DRect.h"

namespace tessel {

class SheetCollationMark final : public SheetMark {
public:
  explicit SheetCollationMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  std::string GetKindName() const override;
  // The bar never widens the sheet's margins.
  double SpaceLeft(int) const override { return 0; }
  double SpaceRight(int) const override { return 0; }
  double SpaceTop(int) const override { return 0; }
  double SpaceBottom(int) const override { return 0; }
  // On the front, whatever `sides` holds: at the centre of a page column
  // (column position 4k + 1) a horizontal bar across the page from its
  // left to its right trim edge, anywhere else a vertical bar from the
  // previous to the next row position; both segmentWidth thick and
  // shortened by emptyArea at each end; at an outer edge of the content
  // the bar ends at the edge. No bar (the empty rectangle) while
  // the mark is not placed or its place is not on this grid.
  void Layout() override;
  // Nothing: the bar exists only in the template.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;
  // The bar in view pixels; the bar of an unplaced mark is not drawn.
  void LayoutForView(double scale) override;
  // The bar filled with the black brush (left selected), clipped to the
  // front, whatever `sides` holds.
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const override;
  const IRect& ViewRect() const { return viewRect_; }
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  // The place: type kCollationPlace, column and row positions of the front
  // (the back keeps the same values).
  void SetPlace(int column, int row) { anchor_.SetPoint(kCollationPlace, column, row); }
  const MarkAnchor& Anchor() const { return anchor_; }
  // Whether the settings gave the bar a place (a column and a row).
  bool Placed() const { return anchor_.column[0] >= 0 && anchor_.row[0] >= 0; }
  // The bar on the front from the last Layout.
  const DRect& Rect() const { return rect_; }

  double segmentWidth = 2.0;
  double segmentLength = 15.0;
  double stepDistance = 10.0;
  int zigzag = 0;
  double emptyArea = 0.0;
  // Numbering text: -1 none, 0 to 3 quarter turns.
  int textOrientation = 0;
  int numberingStart = 1;
  int numberingStep = 1;

private:
  MarkAnchor anchor_;
  DRect rect_ = DRect::Empty();
  IRect viewRect_{};
};

// The position of the first collation mark of the list without a place,
// or -1: such a mark would print nothing, so the mark settings keep it
// from leaving unplaced.
int FirstUnplacedCollationMark(const SheetMarkList& marks);

}  // namespace tessel
