/*
 * A crop mark is a horizontal or vertical line of `length` from (x, y) that remembers which trim
 * edge it belongs to. Its values go through CropMarkValues: the constructor unpacks them, Values
 * packs them again, and Clone and Read both build through the constructor. Write emits length,
 * width, direction and edge, then the common fields, and Read takes them back in that order.
 * Mirroring and rotating update the edge and direction alongside the base transform. WritePdf
 * draws through PdfLineMark, never dashed.
 */
#include "tessel/model/CropMarkElement.h"

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

void PdfLineMark(CSheetPageWriter& writer, const std::vector<std::string>& colors, double x, double y,
                 double length, double lineWidth, int vertical, bool dashed) {
  // The end point moves along one axis only: vertical from (10, 5) with length 3 ends at (10, 8),
  // horizontal at (13, 5).
  const double x2 = vertical ? x : x + length;
  const double y2 = vertical ? y + length : y;
  PdfSave(writer);
  PdfSolidDash(writer);
  // The underlay stroke has no colours and is 1.5 times the line width. It is drawn first and
  // always solid; the coloured line then goes over it, dashed only when asked.
  PdfMarkLine(writer, {}, 0.0, 1.5 * lineWidth, x, y, x2, y2);
  if (dashed) PdfDash(writer, lineWidth);
  PdfMarkLine(writer, colors, 1.0, lineWidth, x, y, x2, y2);
  PdfRestore(writer);
}

// The enums are cast to plain ints, so whatever number a record carried is kept and written back.
CCropMarkElement::CCropMarkElement(CPageLayoutSet* owner, int id, CropMarkValues values)
    : CMarkElement(owner, id, values.x, values.y, values.group, values.locked ? 1 : 0, std::move(values.names)),
      length(values.length),
      lineWidth(values.lineWidth),
      vertical(static_cast<int>(values.direction)),
      trimEdge(static_cast<int>(values.trimEdge)) {
  // The line has zero extent across its direction: a 20 mm horizontal mark is 20 x 0. This is set
  // before the transform is committed and the boxes updated.
  sourceWidth_ = vertical ? 0 : length;
  sourceHeight_ = vertical ? length : 0;
  CommitTransform();
  UpdateBoxes();
}

CropMarkValues CCropMarkElement::Values() const {
  // The reverse of the constructor; Clone passes it on so a copy keeps every value under a new id.
  return {x_, y_, length, lineWidth, LineDirection(vertical), TrimEdge(trimEdge), group, locked != 0, separationNames};
}

ElementRef CCropMarkElement::Clone(int newId) const {
  return ElementRef(new CCropMarkElement(owner_, newId, Values()));
}

std::string CCropMarkElement::GetSourceName(int) const { return "Crop Line"; }

void CCropMarkElement::GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const {
  CLayoutElement::GetDeviceBox(kind, out, mapper);
  // Only box kinds from kPlacedBox to kPageBox are narrowed; the others keep the base box.
  if (kind < kPlacedBox || kind > kPageBox) return;
  // The line's box has no thickness: keep the one pixel column (row) on
  // the side of the trimmed page the mark belongs to.
  if (vertical) {
    // For a vertical line boxed at left 100, right 102: edge 3 keeps column 100 (right becomes
    // 101), and any other edge keeps column 101.
    if (trimEdge == 3) out.right = out.left + 1;
    else out.left = out.right - 1;
  } else {
    // A horizontal line keeps its top row for edge 0 and its bottom row for any other edge.
    if (trimEdge == 0) out.bottom = out.top + 1;
    else out.top = out.bottom - 1;
  }
}

void CCropMarkElement::MirrorX(const DRect& frame) {
  CLayoutElement::MirrorX(frame);
  // An x-mirror swaps right and left (4 - 1 = 3, 4 - 3 = 1); top and bottom stay.
  if (trimEdge % 2 == 1) trimEdge = 4 - trimEdge;
}

void CCropMarkElement::Rotate(int code) {
  const int turns = QuarterTurns(code);
  // Each quarter turn moves the edge on by one, so left (3) after one turn becomes top (0). An odd
  // number of turns also swaps the direction.
  trimEdge = (trimEdge + turns) % 4;
  if (turns % 2 == 1) vertical = !vertical;
  CLayoutElement::Rotate(code);
}

void CCropMarkElement::Write(std::string& out, int indent) const {
  const std::string ind = Indent(indent);
  // The field order here must match the order Read takes them in.
  KeywordLine()
      .Text(ind)
      .Text("BeginElement MRK_CROP ")
      .Length(length, 2)
      .Text(" ")
      .Length(lineWidth, 2)
      .Text(" ")
      .Int(vertical)
      .Text(" ")
      .Int(trimEdge)
      .WriteTo(out);
  WriteCommon(out, indent);
  KeywordLine().Text(ind).Text("EndElement").WriteTo(out);
}

void CCropMarkElement::WritePdf(CSheetPageWriter& writer) const {
  // Crop marks always pass false for the dash, so they print solid.
  PdfLineMark(writer, OutputColors(), x_, y_, length, lineWidth, vertical, false);
}

ElementRef CCropMarkElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  CropMarkValues values;
  values.length = reader.ReadLength();
  values.lineWidth = reader.ReadLength();
  values.direction = LineDirection(reader.ReadInt());
  values.trimEdge = TrimEdge(reader.ReadInt());
  CommonValues common;
  // A damaged common part yields null, and no element is built.
  if (!ReadCommon(reader, common)) return nullptr;
  values.x = common.x;
  values.y = common.y;
  values.group = common.group;
  values.locked = common.locked != 0;
  values.names = std::move(common.names);
  // A read element gets a fresh id from NextUniqueId; no id is taken from the record.
  return ElementRef(new CCropMarkElement(owner, static_cast<int>(NextUniqueId()), std::move(values)));
}

}  // namespace tessel
