#include "tessel/imposition/MarkAnchor.h"

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

void MarkAnchor::SetPoint(int placement, int columnPosition, int rowPosition) {
  type = placement;
  column = {columnPosition, columnPosition};
  row = {rowPosition, rowPosition};
}

void MarkAnchor::SetLine(int placement, int isVertical, int position) {
  type = placement;
  vertical = isVertical;
  linePosition = position;
}

void MarkAnchor::InitPoint(int placement, int columnPosition, int rowPosition, double x, double y) {
  SetPoint(placement, columnPosition, rowPosition);
  offsetX = {x, x};
  offsetY = {y, y};
}

void MarkAnchor::InitLine(int placement, int isVertical, int position, double offset, double inset) {
  SetLine(placement, isVertical, position);
  lineOffset = {offset, offset};
  lineInset = inset;
}

void MarkAnchor::Write(MarkRecordWriter& record) const {
  record.Text("1 ").Int(type).Text(" ");
  record.Int(column[0]).Text(" ").Int(column[1]).Text(" ").Int(row[0]).Text(" ").Int(row[1]).Text(" ");
  record.Fixed(offsetX[0]).Text(" ").Fixed(offsetX[1]).Text(" ").Fixed(offsetY[0]).Text(" ").Fixed(offsetY[1]);
  record.Text(" ").Int(vertical).Text(" ").Int(linePosition).Text(" ");
  record.Fixed(lineOffset[0]).Text(" ").Fixed(lineOffset[1]).Text(" ").Fixed(lineInset).Text(" ");
}

void MarkAnchor::Read(CKeywordReader& reader) {
  ReadRecordVersion(reader);
  type = reader.ReadInt();
  for (auto* pair : {&column, &row})
    for (int& value : *pair) value = reader.ReadInt();
  for (auto* pair : {&offsetX, &offsetY})
    for (double& value : *pair) value = ReadRecordNumber(reader);
  vertical = reader.ReadInt();
  linePosition = reader.ReadInt();
  for (double& value : lineOffset) value = ReadRecordNumber(reader);
  lineInset = ReadRecordNumber(reader);
}

}  // namespace tessel
