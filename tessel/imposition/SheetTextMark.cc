/*
 * Text label behaviour: its default alignment and anchor, a block size taken from the font size
 * and text length, one text element per placed side, and the record that carries the text and font
 * size.
 */
#include "tessel/imposition/SheetTextMark.h"

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

SheetTextMark::SheetTextMark(TemplateSheet* sheet) : SheetBlockMark(sheet, MarkKind::Text) {
  vAlign = {2, 2};
  anchor.InitPoint(kPageBasedPoint, 0, 0, 3.0, -5.0);
}

common::Ref<SheetMark> SheetTextMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetTextMark> copy(new SheetTextMark(sheet));
  copy->CopyValues(*this);
  copy->text_ = text_;
  copy->fontSize = fontSize;
  return copy;
}

std::string SheetTextMark::GetKindName() const { return CatalogName(6, "Text label"); }

void SheetTextMark::GetBlockSize(double& width, double& height) const {
  // Points to mm. Example: 9 pt gives 3.175 mm high, and the 18-byte default text 3.175 * 18 * 0.6
  // = 34.29 mm wide, swapped for odd rotations, negative ones included.
  const double high = fontSize * 25.4 / 72;
  const double wide = high * static_cast<double>(text_.size()) * 0.6;
  const bool upright = rotation % 2 != 0;
  width = upright ? high : wide;
  height = upright ? wide : high;
}

void SheetTextMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                     CElementRefList& list) const {
  const DRect* r = PlacedRect(side);
  // A side with no placed block gets no element.
  if (!r || !AppliesToSheetSide(side)) return;
  std::vector<std::string> names;
  BuildColorNames(names);
  const int s = SideIndex(side);
  // ((rotation % 4) + 4) % 4 maps any rotation into 0..3, so -1 becomes 3.
  list.Add(new CTextMarkElement(layout.GetOwner(), int(NextUniqueId()), r->x0 + dx, r->y0 + dy,
                                ((rotation % 4) + 4) % 4, text_, fontSize, hAlign[s], vAlign[s], 0, 1, names));
}

void SheetTextMark::SetText(std::string_view text) {
  // The check comes before the assignment, so a refused text leaves the old one in place.
  CheckRecordText("label text", text);
  text_ = text;
}

void SheetTextMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  WriteBlockValues(record);
  record.Escaped(text_).Text(" ").Fixed(fontSize);
  record.End();
}

void SheetTextMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  ReadBlockValues(reader);
  // Read takes the pieces in Write's order and limits the text to what a record can carry.
  text_ = ReadRecordText(reader, kMaxEscapedText);
  fontSize = ReadRecordNumber(reader);
}

}  // namespace tessel
