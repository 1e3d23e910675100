// Calibration bars: a row of cells of given tint values, shown in the
// template and imposition views only (building an imposition leaves no
// trace of them on the sheet layouts). By default the bar runs along the
// top trim edge of the content, 2 mm above it and 2 mm shorter at each end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessel/imposition/SheetBlockMark.h"

namespace tessel {

class SheetCalibrationMark final : public SheetBlockMark {
public:
  explicit SheetCalibrationMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  std::string GetKindName() const override;
  // The bar is a cell thick (a quarter more when the values are shown);
  // placed at a point it is as long as its cells and gaps, placed on a line
  // as long as the front's placement line. Odd rotations stand it upright.
  void GetBlockSize(double& width, double& height) const override;
  // Nothing: the bar exists only in the template.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  // Splits `values` at commas (runs of commas give no empty items) and
  // appends each item of the digits 0-9 only, at most nine of them, to
  // `out`. Returns 0 when every item is valid, else the 1-based number of
  // the first invalid item, where the parsing stops.
  int ParseValues(std::vector<int>& out) const;

  const std::string& Values() const { return values_; }
  // Refuses a text whose escaped form is longer than kMaxEscapedText bytes.
  void SetValues(std::string_view values);

  double cellSize = 8.0;
  double cellGap = 0.3;
  int showValues = 1;
  int groupBySeparations = 1;

private:
  std::string values_ = "100,90,80,70,60,50,40,30,20,10";
};

}  // namespace tessel
