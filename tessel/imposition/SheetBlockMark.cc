/*
 * Places block marks on the sheet and keeps the result. Layout computes one rectangle per side in
 * sheet millimetres from the anchor and the size the subclass reports. The Space methods turn
 * those rectangles into how far they reach beyond the content, and PlacedRect hands them to
 * subclasses. The record helpers write and read the values every block mark shares.
 */
#include "tessel/imposition/SheetBlockMark.h"

#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

void SheetBlockMark::CopyValues(const SheetMark& other) {
  SheetMark::CopyValues(other);
  const auto* block = dynamic_cast<const SheetBlockMark*>(&other);
  // When the other mark is not a block mark only the base values are copied, and the block fields
  // keep their own.
  if (!block) return;
  rotation = block->rotation;
  hAlign = block->hAlign;
  vAlign = block->vAlign;
  anchor = block->anchor;
  rect_ = block->rect_;
  viewRect_ = block->viewRect_;
}

bool SheetBlockMark::IsOnSide(int side) const {
  return SheetMark::IsOnSide(side) && anchor.type != kSheetBasedPoint && anchor.type != kSheetBasedLine;
}

double SheetBlockMark::SpaceLeft(int side) const {
  if (!IsOnSide(side)) return 0;
  const DRect& r = rect_[side];
  // Example: a rectangle starting at x0 = -3 needs 3 to the left; one starting at 2 needs 0.
  return !r.IsEmpty() && r.x0 < 0 ? -r.x0 : 0;
}

double SheetBlockMark::SpaceRight(int side) const {
  if (!IsOnSide(side) || !Sheet()) return 0;
  const DRect& r = rect_[side];
  const double cw = Sheet()->ContentWidth();
  // Example: content width 300 and x1 = 305 give 5.
  return !r.IsEmpty() && r.x1 > cw ? r.x1 - cw : 0;
}

double SheetBlockMark::SpaceTop(int side) const {
  if (!IsOnSide(side)) return 0;
  const DRect& r = rect_[side];
  return !r.IsEmpty() && r.y0 < 0 ? -r.y0 : 0;
}

double SheetBlockMark::SpaceBottom(int side) const {
  if (!IsOnSide(side) || !Sheet()) return 0;
  const DRect& r = rect_[side];
  const double ch = Sheet()->ContentHeight();
  return !r.IsEmpty() && r.y1 > ch ? r.y1 - ch : 0;
}

void SheetBlockMark::Layout() {
  if (!Sheet()) return;
  double w = 0, h = 0;
  GetBlockSize(w, h);
  const bool point = IsPointPlacement(anchor.type), line = IsLinePlacement(anchor.type);
  // Line placements take the front's line for both sides.
  const MarkGrid front(*Sheet(), kFront);
  for (int side : {kFront, kBack}) {
    if (side == kBack && Sheet()->WorkStyle() == kSingleSided) break;
    // Bit 1 selects the front and bit 2 the back; a side that is skipped here keeps the rectangle
    // it had before.
    if ((sides & (side == kFront ? 1 : 2)) == 0) continue;
    DRect r = DRect::Empty();
    if (point) {
      const auto p = MarkGrid(*Sheet(), side).Point(anchor.type, anchor.column[side], anchor.row[side]);
      if (p) {
        double x = p->x + anchor.offsetX[side], y = p->y + anchor.offsetY[side];
        // Example: with hAlign 1, a block 20 wide and a point at x = 100, the block spans 90 to
        // 110.
        if (hAlign[side] == 1) x -= w / 2;
        if (hAlign[side] == 2) x -= w;
        if (vAlign[side] == 1) y -= h / 2;
        if (vAlign[side] == 2) y -= h;
        r = {x, y, x + w, y + h};
      }
    } else if (line) {
      const auto e = front.Line(anchor.type, anchor.vertical, anchor.linePosition, anchor.lineOffset[side],
                                anchor.lineInset, anchor.vertical ? w : h);
      // Example: a vertical line from (50,10) to (50,290) with a block 4 wide gives the rectangle
      // 48..52 by 10..290.
      if (e) r = anchor.vertical ? DRect{e->x1 - w / 2, e->y1, e->x2 + w / 2, e->y2}
                                 : DRect{e->x1, e->y1 - h / 2, e->x2, e->y2 + h / 2};
    }
    if (side == kBack && mirrorOnBack != 0 && !r.IsEmpty()) {
      // The unmirrored copy is the input, so r can receive the mirrored result.
      const DRect unmirrored = r;
      Sheet()->MirrorToBack(unmirrored, r);
    }
    rect_[side] = r;
  }
}

void SheetBlockMark::WriteBlockValues(MarkRecordWriter& record) const {
  record.Text("1 ").Int(rotation).Text(" ").Int(hAlign[0]).Text(" ").Int(hAlign[1]).Text(" ");
  record.Int(vAlign[0]).Text(" ").Int(vAlign[1]).Text(" ");
  anchor.Write(record);
}

void SheetBlockMark::ReadBlockValues(CKeywordReader& reader) {
  ReadRecordVersion(reader);
  rotation = reader.ReadInt();
  // Reads hAlign front and back, then vAlign front and back, the same order WriteBlockValues
  // writes them.
  for (auto* pair : {&hAlign, &vAlign})
    for (int& value : *pair) value = reader.ReadInt();
  anchor.Read(reader);
}

const DRect* SheetBlockMark::PlacedRect(int side) const {
  const DRect& r = rect_[SideIndex(side)];
  return r.IsEmpty() ? nullptr : &r;
}

}  // namespace tessel
