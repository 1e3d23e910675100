/*
 * Lays out, copies, writes and reads a collation mark, whose only geometry is one bar on the front
 * taken from its grid place. Layout asks MarkGrid for the page-based point of the front anchor and
 * builds rect_ around it. GenerateElements adds nothing, so the bar lives only in the template.
 * Write and Read keep one field order, with the column and row between textOrientation and
 * numberingStart.
 */
#include "tessel/imposition/SheetCollationMark.h"

#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

SheetCollationMark::SheetCollationMark(TemplateSheet* sheet) : SheetMark(sheet, MarkKind::Collation) {
  SetPlace(-1, -1);
}

common::Ref<SheetMark> SheetCollationMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetCollationMark> copy(new SheetCollationMark(sheet));
  copy->CopyValues(*this);
  copy->segmentWidth = segmentWidth;
  copy->segmentLength = segmentLength;
  copy->stepDistance = stepDistance;
  copy->zigzag = zigzag;
  copy->emptyArea = emptyArea;
  copy->textOrientation = textOrientation;
  copy->numberingStart = numberingStart;
  copy->numberingStep = numberingStep;
  // Set through SetPlace, so the copy's anchor gets the collation place type as well as the front
  // column and row.
  copy->SetPlace(anchor_.column[kFront], anchor_.row[kFront]);
  copy->rect_ = rect_;
  copy->viewRect_ = viewRect_;
  return copy;
}

std::string SheetCollationMark::GetKindName() const { return CatalogName(8, "Collation mark"); }

void SheetCollationMark::Layout() {
  if (!Sheet()) return;
  const int column = anchor_.column[kFront], row = anchor_.row[kFront];
  rect_ = DRect::Empty();
  const auto p = MarkGrid(*Sheet(), kFront).Point(kPageBasedPoint, column, row);
  if (!p) return;  // not placed (-1), or not on this grid
  const double half = segmentWidth / 2;
  // Beyond the content's outer edges there is no neighbouring position:
  // the bar ends at the edge instead of running without bound.
  auto reach = [](double distance) { return distance == kUnlimitedDistance ? 0.0 : distance; };
  // Column positions 4k + 1 (1, 5, 9, ...) get a horizontal bar, all others a vertical one.
  // Example: p at x 100 with beforeX and afterX 50, emptyArea 2 and segmentWidth 2 gives the
  // rectangle from 52 to 148 across and from y - 1 to y + 1 down.
  if (column % 4 == 1)
    rect_ = {p->x - reach(p->beforeX) + emptyArea, p->y - half, p->x + reach(p->afterX) - emptyArea, p->y + half};
  else
    rect_ = {p->x - half, p->y - reach(p->beforeY) + emptyArea, p->x + half, p->y + reach(p->afterY) - emptyArea};
}

void SheetCollationMark::GenerateElements(int, const CPageLayout&, double, double, CElementRefList&) const {}

void SheetCollationMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  record.Fixed(segmentWidth).Text(" ").Fixed(segmentLength).Text(" ").Fixed(stepDistance).Text(" ");
  record.Int(zigzag).Text(" ").Fixed(emptyArea).Text(" ").Int(textOrientation).Text(" ");
  // Only the front anchor is written; on reading, SetPlace gives the back the same values.
  record.Int(anchor_.column[kFront]).Text(" ").Int(anchor_.row[kFront]).Text(" ");
  record.Int(numberingStart).Text(" ").Int(numberingStep);
  record.End();
}

void SheetCollationMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  segmentWidth = ReadRecordNumber(reader);
  segmentLength = ReadRecordNumber(reader);
  stepDistance = ReadRecordNumber(reader);
  zigzag = reader.ReadInt();
  emptyArea = ReadRecordNumber(reader);
  textOrientation = reader.ReadInt();
  // Read in the order Write put them: the column first, then the row.
  const int column = reader.ReadInt();
  const int row = reader.ReadInt();
  SetPlace(column, row);
  numberingStart = reader.ReadInt();
  numberingStep = reader.ReadInt();
}

int FirstUnplacedCollationMark(const SheetMarkList& marks) {
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto* collation = dynamic_cast<const SheetCollationMark*>(marks[i].get());
    // The cast yields null for marks of other kinds, which are passed over.
    if (collation && !collation->Placed()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tessel
