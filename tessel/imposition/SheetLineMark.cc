/*
 * Shared behaviour of crop and folding marks: copying the line values, and the margin space a mark
 * needs at the content's edges. Layout turns each listed grid position into corners for the kind's
 * AddCorner, after the kind's ClearSide has emptied the side. Write and Read keep one order: the
 * common values first, then the line values.
 */
#include "tessel/imposition/SheetLineMark.h"

#include <algorithm>

#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

void SheetLineMark::CopyValues(const SheetMark& other) {
  SheetMark::CopyValues(other);
  // Another kind of mark copies only the base values.
  const auto* line = dynamic_cast<const SheetLineMark*>(&other);
  if (!line) return;
  lineLength = line->lineLength;
  lineWidth = line->lineWidth;
  distance = line->distance;
  positions = line->positions;
}

double SheetLineMark::EdgeSpace(int side, bool column, bool last) const {
  if (!Sheet() || !IsOnSide(side)) return 0;
  const int rows = Sheet()->Rows(), columns = Sheet()->Columns();
  // Example: with 3 columns the last column position is 4 * 3 - 2 = 10; the first is always 0.
  const int edge = last ? 4 * (column ? columns : rows) - 2 : 0;
  const std::vector<int>& list = positions[SideIndex(side)];
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const int row = list[i], col = list[i + 1];
    if (row < 0 || row > 4 * rows - 2 || col < 0 || col > 4 * columns - 2) continue;
    // With lineLength 10 and distance 3 the edge needs 13 mm; a negative sum gives 0.
    if ((column ? col : row) == edge) return std::max(0.0, lineLength + distance);
  }
  return 0;
}

double SheetLineMark::SpaceLeft(int side) const { return EdgeSpace(side, true, false); }
double SheetLineMark::SpaceRight(int side) const { return EdgeSpace(side, true, true); }
double SheetLineMark::SpaceTop(int side) const { return EdgeSpace(side, false, false); }
double SheetLineMark::SpaceBottom(int side) const { return EdgeSpace(side, false, true); }

void SheetLineMark::Layout() {
  if (!Sheet()) return;
  std::vector<GridCorner> corners;
  for (int side : {kFront, kBack}) {
    // A Single Sided sheet has no back to lay out.
    if (side == kBack && Sheet()->WorkStyle() == kSingleSided) break;
    // Bit 1 stands for the front and bit 2 for the back.
    if ((sides & (side == kFront ? 1 : 2)) == 0) continue;
    ClearSide(side);
    const MarkGrid grid(*Sheet(), side);
    const std::vector<int>& list = positions[side];
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      corners.clear();
      // The list keeps the row first, while Classify takes the column first.
      grid.Classify(list[i + 1], list[i], corners);
      for (const GridCorner& corner : corners) AddCorner(side, corner);
    }
  }
}

void SheetLineMark::WriteLineValues(MarkRecordWriter& record) const {
  // The leading "1 " is the line part's version, checked by ReadRecordVersion in ReadLineValues.
  record.Text("1 ").Fixed(lineLength).Text(" ").Fixed(lineWidth).Text(" ").Fixed(distance).Text(" ");
  // The counts are of values, twice the number of pairs.
  record.Int(std::int64_t(positions[kFront].size())).Text(" ").Int(std::int64_t(positions[kBack].size())).Text(" ");
  for (const auto& list : positions)
    for (int value : list) record.ListPiece(std::to_string(value) + " ");
}

void SheetLineMark::ReadLineValues(CKeywordReader& reader) {
  ReadRecordVersion(reader);
  lineLength = ReadRecordNumber(reader);
  lineWidth = ReadRecordNumber(reader);
  distance = ReadRecordNumber(reader);
  const int counts[2] = {reader.ReadInt(), reader.ReadInt()};
  for (int side : {kFront, kBack}) {
    // A negative count fails the read; an odd one loses its last value below.
    if (counts[side] < 0) reader.Fail();
    // Grown value by value: a count larger than the values that follow
    // fails at the end of the input without asking for its memory first.
    std::vector<int>& list = positions[side];
    list.clear();
    for (int i = 0; i < counts[side]; ++i) list.push_back(reader.ReadInt());
    if (list.size() % 2 != 0) list.pop_back();
  }
}

// The whole record of a crop or folding mark: neither kind writes one of
// its own (a field of one kind: see "a field to a saved format" in docs/DEVELOPING.md).
void SheetLineMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  WriteLineValues(record);
  record.End();
}

void SheetLineMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  ReadLineValues(reader);
}

}  // namespace tessel
