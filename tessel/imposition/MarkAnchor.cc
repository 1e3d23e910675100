/*
 * Sets, edits, turns and stores a mark's anchor. SetPoint and SetLine write the placement, with
 * both sides of a point's column and row, and the Init forms also fill both sides of the offsets.
 * The X and Y typed in the settings reach the point offsets or the line's distance and inset by
 * the line's direction. Read takes the values back in the order Write puts them.
 */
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

std::array<double, 2> MarkAnchor::EditedOffsets() const {
  if (!IsLinePlacement(type)) return {offsetX[0], offsetY[0]};
  if (vertical) return {lineOffset[0], lineInset};
  return {lineInset, lineOffset[0]};
}

void MarkAnchor::SetEditedOffset(int axis, double value) {
  if (!IsLinePlacement(type)) {
    (axis == 0 ? offsetX : offsetY) = {value, value};
  } else if ((axis == 0) == (vertical != 0)) {
    lineOffset = {value, value};  // across the line
  } else {
    lineInset = value;  // along it
  }
}

bool MarkAnchor::RotationFits(int rotation) const {
  if (!IsLinePlacement(type)) return true;
  if (rotation < 0 || rotation > 3) return false;
  return (rotation % 2 != 0) == (vertical != 0);
}

int MarkAnchor::FittedRotation(int rotation) const {
  if (RotationFits(rotation)) return rotation;
  if (rotation < 0 || rotation > 3) return vertical ? 1 : 0;
  // One step toward the line's parity: a horizontal line turns 1 into 0 and 3 into 2, a vertical
  // line turns 0 into 1 and 2 into 3.
  return rotation % 2 == 0 ? rotation + 1 : rotation - 1;
}

void MarkAnchor::Write(MarkRecordWriter& record) const {
  // The leading 1 is the record version that Read hands to ReadRecordVersion.
  record.Text("1 ").Int(type).Text(" ");
  record.Int(column[0]).Text(" ").Int(column[1]).Text(" ").Int(row[0]).Text(" ").Int(row[1]).Text(" ");
  record.Fixed(offsetX[0]).Text(" ").Fixed(offsetX[1]).Text(" ").Fixed(offsetY[0]).Text(" ").Fixed(offsetY[1]);
  record.Text(" ").Int(vertical).Text(" ").Int(linePosition).Text(" ");
  record.Fixed(lineOffset[0]).Text(" ").Fixed(lineOffset[1]).Text(" ").Fixed(lineInset).Text(" ");
}

void MarkAnchor::Read(CKeywordReader& reader) {
  ReadRecordVersion(reader);
  type = reader.ReadInt();
  // Column, then row, each front before back, as Write puts them.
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
