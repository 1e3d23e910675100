/*
 * Fold mark element: a straight line of given length and line width, horizontal or vertical,
 * placed at x and y. Its record is written and read with the same field order: length, line width,
 * the vertical flag, then the common fields. It can also be cloned, rotated and written to a
 * sheet's PDF.
 */
#include "tessel/model/FoldMarkElement.h"

#include "tessel/model/CropMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

CFoldMarkElement::CFoldMarkElement(CPageLayoutSet* owner, int id, double x, double y, double length,
                                   double lineWidth, int vertical, int group, int locked,
                                   std::vector<std::string> names)
    : CMarkElement(owner, id, x, y, group, locked, std::move(names)),
      length(length),
      lineWidth(lineWidth),
      vertical(vertical) {
  // The source box has zero extent across the line, e.g. a vertical mark of length 10 is 0 by 10.
  // This is set before the transform is committed and the boxes are updated.
  sourceWidth_ = vertical ? 0 : length;
  sourceHeight_ = vertical ? length : 0;
  CommitTransform();
  UpdateBoxes();
}

ElementRef CFoldMarkElement::Clone(int newId) const {
  return ElementRef(
      new CFoldMarkElement(owner_, newId, x_, y_, length, lineWidth, vertical, group, locked, separationNames));
}

std::string CFoldMarkElement::GetSourceName(int) const { return "Folding Line"; }

void CFoldMarkElement::GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const {
  CLayoutElement::GetDeviceBox(kind, out, mapper);
  // Only box kinds from placed to page box are narrowed; across the line they become one device
  // pixel wide.
  if (kind < kPlacedBox || kind > kPageBox) return;
  if (vertical) out.right = out.left + 1;
  else out.bottom = out.top + 1;
}

void CFoldMarkElement::Rotate(int code) {
  // An odd count of quarter turns swaps the orientation, e.g. one or three turns; two turns keep
  // it.
  if (QuarterTurns(code) % 2 == 1) vertical = !vertical;
  CLayoutElement::Rotate(code);
}

void CFoldMarkElement::Write(std::string& out, int indent) const {
  const std::string ind = Indent(indent);
  KeywordLine()
      .Text(ind)
      .Text("BeginElement MRK_FOLD ")
      .Length(length, 2)
      .Text(" ")
      .Length(lineWidth, 2)
      .Text(" ")
      .Int(vertical)
      .WriteTo(out);
  WriteCommon(out, indent);
  KeywordLine().Text(ind).Text("EndElement").WriteTo(out);
}

void CFoldMarkElement::WritePdf(CSheetPageWriter& writer) const {
  PdfLineMark(writer, OutputColors(), x_, y_, length, lineWidth, vertical, true);
}

ElementRef CFoldMarkElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  const double length = reader.ReadLength();
  const double width = reader.ReadLength();
  const int vertical = reader.ReadInt();
  CommonValues common;
  // A failure in the common fields gives null. Every element read gets a fresh id from
  // NextUniqueId.
  if (!ReadCommon(reader, common)) return nullptr;
  return ElementRef(new CFoldMarkElement(owner, static_cast<int>(NextUniqueId()), common.x, common.y, length, width,
                                         vertical, common.group, common.locked, std::move(common.names)));
}

}  // namespace tessel
