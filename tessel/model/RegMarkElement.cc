/*
 * Implements the registration mark element. The constructor makes the untransformed source a size
 * by size square, then commits the transform and derives the boxes. Draw sketches the cross and
 * circle in client pixels from the element's bounds box. WritePdf draws the same figures from x_,
 * y_ and size. Write emits a keyword record that Read takes back in the same field order. Clone
 * copies every value under a new id.
 */
#include "tessel/model/RegMarkElement.h"

#include "tessel/model/DrawingContext.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {

CRegMarkElement::CRegMarkElement(CPageLayoutSet* owner, int id, double x, double y, double size, double lineWidth,
                                 int shape, int group, int locked, std::vector<std::string> names)
    : CMarkElement(owner, id, x, y, group, locked, std::move(names)), size(size), lineWidth(lineWidth), shape(shape) {
  // The source extent is set before CommitTransform and UpdateBoxes run, so both work from the
  // square.
  sourceWidth_ = size;
  sourceHeight_ = size;
  CommitTransform();
  UpdateBoxes();
}

ElementRef CRegMarkElement::Clone(int newId) const {
  return ElementRef(
      new CRegMarkElement(owner_, newId, x_, y_, size, lineWidth, shape, group, locked, separationNames));
}

// The mode is ignored; every mode gives the same name.
std::string CRegMarkElement::GetSourceName(int) const { return "Registration Mark"; }

void CRegMarkElement::Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer&, const IRect&,
                           std::span<int>) {
  // An unavailable element leaves the picture untouched.
  if (IsUnavailable()) return;
  IRect box;
  GetDeviceBox(kBoundsBox, box, mapper);
  // The device box is in layout coordinates; the drawing context draws in client coordinates.
  const IRect r = mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient);
  // The null brush leaves the circle unfilled. A selected mark is drawn in white, otherwise black.
  // Both old objects are put back at the end.
  const Brush oldBrush = dc.SelectBrush(Brush::Null());
  const Pen oldPen = dc.SelectPen(selected ? Pen::White() : Pen::Black());
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A box 50 pixels wide gives radius 20, and the ellipse rectangle runs from cx - 20 to cx + 21,
  // 41 pixels across. The two lines span the whole box.
  const int radius = (2 * (r.right - r.left)) / 5;
  dc.MoveTo(r.left, cy);
  dc.LineTo(r.right, cy);
  dc.MoveTo(cx, r.top);
  dc.LineTo(cx, r.bottom);
  dc.Ellipse({cx - radius, cy - radius, cx + radius + 1, cy + radius + 1});
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
}

// The record is "BeginElement MRK_REG size lineWidth shape", with both lengths at 2 decimals, then
// the common part, then "EndElement".
void CRegMarkElement::Write(std::string& out, int indent) const {
  const std::string ind = Indent(indent);
  KeywordLine()
      .Text(ind)
      .Text("BeginElement MRK_REG ")
      .Length(size, 2)
      .Text(" ")
      .Length(lineWidth, 2)
      .Text(" ")
      .Int(shape)
      .WriteTo(out);
  WriteCommon(out, indent);
  KeywordLine().Text(ind).Text("EndElement").WriteTo(out);
}

void CRegMarkElement::WritePdf(CSheetPageWriter& writer) const {
  // This is x_ + size / 2: with x_ = 10 and size = 6, cx is 13, the lines run from 10 to 16, and
  // the circle's radius is 2.4, the same 0.4 share as on screen.
  const double cx = (x_ + (x_ + size)) * 0.5, cy = (y_ + (y_ + size)) * 0.5;
  auto figures = [&](const std::vector<std::string>& names, double tint, double width) {
    PdfMarkLine(writer, names, tint, width, cx, y_, cx, y_ + size);
    PdfMarkLine(writer, names, tint, width, x_, cy, x_ + size, cy);
    PdfMarkCircle(writer, names, tint, width, cx, cy, 0.4 * size);
  };
  PdfSave(writer);
  PdfSolidDash(writer);
  // The wider pass, 1.5 times the line width with no names and tint 0, is drawn first, so the
  // output colours at tint 1 lie on top of it. The save and restore keep the solid dash set before
  // both passes from reaching later marks.
  figures({}, 0.0, 1.5 * lineWidth);
  figures(OutputColors(), 1.0, lineWidth);
  PdfRestore(writer);
}

// The three values are read in the order Write puts them. If the common part fails, no element is
// made, and a new element takes a fresh unique id.
ElementRef CRegMarkElement::Read(CPageLayoutSet* owner, CKeywordReader& reader) {
  const double size = reader.ReadLength();
  const double width = reader.ReadLength();
  const int shape = reader.ReadInt();
  CommonValues common;
  if (!ReadCommon(reader, common)) return nullptr;
  return ElementRef(new CRegMarkElement(owner, static_cast<int>(NextUniqueId()), common.x, common.y, size, width,
                                        shape, common.group, common.locked, std::move(common.names)));
}

}  // namespace tessel
