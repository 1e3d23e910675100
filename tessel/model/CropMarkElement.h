// A crop mark: a straight line outside the trimmed pages showing where the
// sheet is cut, drawn solid over a white line one and a half times as wide
// so that it stays visible over printed areas.
#pragma once

#include "tessel/model/MarkElement.h"

namespace tessel {

class CCropMarkElement : public CMarkElement {
public:
  // `vertical`: the line runs downward from (x, y), else to the right.
  // `trimEdge`: 0 top, 1 right, 2 bottom, 3 left, the side of the line's
  // box it belongs to.
  CCropMarkElement(CPageLayoutSet* owner, int id, double x, double y, double length, double lineWidth, int vertical,
                   int trimEdge, int group, int locked, std::vector<std::string> names);

  ElementRef Clone(int id) const override;
  std::string GetSourceName(int mode) const override;
  void GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const override;
  void MirrorX(const DRect& frame) override;
  void Rotate(int code) override;
  void Write(std::string& out, int indent) const override;
  void WritePdf(CSheetPageWriter& writer) const override;

  // The MRK_CROP record after its kind keyword; null (or KeywordSyntaxError)
  // for a damaged record.
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  double length;
  double lineWidth;
  int vertical;
  int trimEdge;
};

// The output of a crop or folding mark: its line from (x, y) down or to the
// right over a solid white underlay 1.5 times as wide, dashed when asked.
void PdfLineMark(CSheetPageWriter& writer, const std::vector<std::string>& colors, double x, double y,
                 double length, double lineWidth, int vertical, bool dashed);

}  // namespace tessel
