/*
 * Calibration bar marks. The bar's size comes from the cell settings and the comma-separated
 * values text; on a line placement its length comes from the front's grid line instead. The record
 * holds the common and block values, then the cell size, gap, flags and escaped values, and Read
 * takes them back in that same order. GenerateElements adds nothing.
 */
#include "tessel/imposition/SheetCalibrationMark.h"

#include <algorithm>

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/KeywordReader.h"

namespace tessel {

SheetCalibrationMark::SheetCalibrationMark(TemplateSheet* sheet) : SheetBlockMark(sheet, MarkKind::Calibration) {
  anchor.InitLine(kGutterBasedLine, 0, 0, 2.0, 2.0);
}

common::Ref<SheetMark> SheetCalibrationMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetCalibrationMark> copy(new SheetCalibrationMark(sheet));
  // CopyValues covers only the base and block values, so the calibration fields are copied one by
  // one after it.
  copy->CopyValues(*this);
  copy->cellSize = cellSize;
  copy->cellGap = cellGap;
  copy->showValues = showValues;
  copy->values_ = values_;
  copy->groupBySeparations = groupBySeparations;
  return copy;
}

std::string SheetCalibrationMark::GetKindName() const { return CatalogName(7, "Calibration mark"); }

int SheetCalibrationMark::ParseValues(std::vector<int>& out) const {
  std::string_view rest = values_;
  int item = 0;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view text = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty pieces from ",," or a trailing comma are skipped without being counted, so "10,,20"
    // gives two items.
    if (text.empty()) continue;
    ++item;
    // Nine digits always fit an int; a longer item would overflow it.
    if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return item;
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    out.push_back(value);
  }
  return 0;
}

void SheetCalibrationMark::GetBlockSize(double& width, double& height) const {
  // Example: a cellSize of 8 gives a thickness of 10 when values are shown and 8 when they are
  // not.
  const double thickness = showValues ? 1.25 * cellSize : cellSize;
  double length = 0;
  if (IsLinePlacement(anchor.type)) {
    const auto e = GridLine(kFront, anchor.type, anchor.vertical, anchor.linePosition, anchor.lineOffset[kFront],
                            anchor.lineInset, thickness);
    if (e) length = anchor.vertical ? e->y2 - e->y1 : e->x2 - e->x1;
  } else {
    std::vector<int> cells;
    // The return value is ignored here, so the valid items before the first bad one still set the
    // length.
    ParseValues(cells);
    // No valid value: no bar, rather than one of negative length.
    if (!cells.empty()) length = (cellSize + cellGap) * static_cast<double>(cells.size()) - cellGap;
  }
  const bool upright = rotation % 2 != 0;
  width = upright ? thickness : length;
  height = upright ? length : thickness;
}

void SheetCalibrationMark::GenerateElements(int, const CPageLayout&, double, double, CElementRefList&) const {}

void SheetCalibrationMark::SetValues(std::string_view values) {
  CheckRecordText("calibration values", values);
  values_ = values;
}

void SheetCalibrationMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  WriteBlockValues(record);
  record.Fixed(cellSize).Text(" ").Fixed(cellGap).Text(" ").Int(showValues).Text(" ").Int(groupBySeparations);
  // The values text comes last in the record and is read back with the same escaped-text limit
  // SetValues enforces.
  record.Text(" ").Escaped(values_);
  record.End();
}

void SheetCalibrationMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  ReadBlockValues(reader);
  cellSize = ReadRecordNumber(reader);
  cellGap = ReadRecordNumber(reader);
  showValues = reader.ReadInt();
  groupBySeparations = reader.ReadInt();
  values_ = ReadRecordText(reader, kMaxEscapedText);
}

}  // namespace tessel
