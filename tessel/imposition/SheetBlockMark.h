// The base of the marks that are a rectangle of a size the kind computes
// (text labels, calibration bars, custom images): the block is placed by a
// MarkAnchor at a point (aligned on it by hAlign and vAlign) or along a
// line of the grid or of the sheet, and turned by quarter turns.
#pragma once

#include <array>

#include "tessel/imposition/MarkAnchor.h"
#include "tessel/imposition/SheetMark.h"
#include "tessel/model/DRect.h"

namespace tessel {

class SheetBlockMark : public SheetMark {
public:
  // Base values; with a block mark also the rotation, the alignments, the
  // anchor and the computed rectangles.
  void CopyValues(const SheetMark& other) override;

  // As the base, and never for marks placed against the sheet (sheet
  // based points and lines): those do not widen the sheet's margins and
  // are laid out after the others.
  bool IsOnSide(int side) const override;

  // How far the side's rectangle reaches beyond the content, 0 when it
  // does not or the mark is not on the side.
  double SpaceLeft(int side) const override;
  double SpaceRight(int side) const override;
  double SpaceTop(int side) const override;
  double SpaceBottom(int side) const override;

  // Places the block on the front, and on the back unless the sheet is
  // Single Sided, for each side whose bit `sides` holds (the other sides
  // keep their rectangles):
  //  - at a point: the anchor's point of the side plus its offsets, the
  //    block's left, centre or right (top, centre, bottom) on it;
  //  - along a line: the block spans the placement line of the front (its
  //    gutters and margins serve both sides), centred across it;
  // then on the back, with mirrorOnBack, mirrored across the content as
  // the sheet mirrors its cells. A side whose anchor does not fall on this
  // grid or sheet gets the empty rectangle: it needs no margin and prints
  // nothing there.
  void Layout() override;

  // The block's width and height in mm; an odd rotation swaps them.
  void GetBlockSize(double& width, double& height) const override = 0;

  // The side's rectangle in view pixels, for each side Layout handles.
  void LayoutForView(double scale) override;
  // The view rectangles filled with the black brush (left selected) and
  // outlined with the current pen.
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const override;
  const IRect& ViewRect(int side) const { return viewRect_[SideIndex(side)]; }

  // The side's rectangle from the last Layout; empty until then.
  const DRect& Rect(int side) const { return rect_[SideIndex(side)]; }

  // Quarter turns 0..3.
  int rotation = 0;
  // Per side: 0 the block's left (top) edge on the anchor, 1 its centre,
  // 2 its right (bottom) edge.
  std::array<int, 2> hAlign{0, 0};
  std::array<int, 2> vAlign{0, 0};
  MarkAnchor anchor;

protected:
  SheetBlockMark(TemplateSheet* sheet, MarkKind kind) : SheetMark(sheet, kind) {}

  // The block's pieces of a record: version 1, the rotation and the
  // alignments of both sides, then the anchor.
  void WriteBlockValues(MarkRecordWriter& record) const;
  void ReadBlockValues(CKeywordReader& reader);
  // The side's rectangle, or null when it is empty (the block has no
  // place there): what the elements of text and image marks start from.
  const DRect* PlacedRect(int side) const;

  std::array<DRect, 2> rect_{DRect::Empty(), DRect::Empty()};
  std::array<IRect, 2> viewRect_{};
};

}  // namespace tessel
