// Text labels: one line of text, such as the job and sheet names and the
// plate colour, whose variables the text element expands when the sheet is
// output. By default the label's lower left corner lies 3 mm right of and
// 5 mm above the top-left trim corner of the first page.
#pragma once

#include <string>
#include <string_view>

#include "tessel/imposition/SheetBlockMark.h"

namespace tessel {

class SheetTextMark final : public SheetBlockMark {
public:
  explicit SheetTextMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  std::string GetKindName() const override;
  // The text is fontSize points high (in mm) and 0.6 of that wide per
  // stored byte, variables unexpanded; odd rotations stand it upright.
  void GetBlockSize(double& width, double& height) const override;
  // One text mark element at the top-left corner of the side's block.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  const std::string& Text() const { return text_; }
  // Refuses a text whose escaped form is longer than kMaxEscapedText bytes.
  void SetText(std::string_view text);

  // Points.
  double fontSize = 9.0;

private:
  std::string text_ = "$job $sheet $color";
};

}  // namespace tessel
