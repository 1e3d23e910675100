// A crop mark: a straight line outside the trimmed pages showing where the
// sheet is cut, drawn solid over a white line one and a half times as wide
// so that it stays visible over printed areas.
#pragma once

#include "tessel/model/MarkElement.h"

namespace tessel {

// Which way a mark line runs from its start, as the MRK_CROP record keeps it.
enum class LineDirection : int { kHorizontal = 0, kVertical = 1 };
// The side of a crop mark line's box it belongs to, as the record keeps it.
enum class TrimEdge : int { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// What a crop mark is made from. The two enums hold whatever number a
// record carries, so that a mark is written back as it was read.
struct CropMarkValues {
  double x = 0, y = 0;  // the line's start on the layout, mm
  double length = 0;
  double lineWidth = 0;
  LineDirection direction = LineDirection::kHorizontal;  // vertical lines run downward, others to the right
  TrimEdge trimEdge = TrimEdge::kTop;
  int group = 0;  // 0: in no group
  bool locked = false;
  std::vector<std::string> names = {};  // the separations it prints in; none: the registration colour
};

class CCropMarkElement : public CMarkElement {
public:
  CCropMarkElement(CPageLayoutSet* owner, int id, CropMarkValues values);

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

  // The record's values: `vertical` is 1 for a line running downward, 0
  // for one to the right; `trimEdge` 0 top, 1 right, 2 bottom, 3 left.
  double length;
  double lineWidth;
  int vertical;
  int trimEdge;

private:
  CropMarkValues Values() const;
};

// The output of a crop or folding mark: its line from (x, y) down or to the
// right over a solid white underlay 1.5 times as wide, dashed when asked.
void PdfLineMark(CSheetPageWriter& writer, const std::vector<std::string>& colors, double x, double y,
                 double length, double lineWidth, int vertical, bool dashed);

}  // namespace tessel
