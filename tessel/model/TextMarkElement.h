// A text mark: one line of text at the edge of the sheet, such as the job
// name, the sheet name, the plate colour and the date. Its variables are
// expanded when the sheet is output, so that every plate carries its own
// colour name:
//   $job   the layout document's file name
//   $sheet the name of the layout the mark lies on
//   $color the plate names (separated layouts: the current plate's name at
//          its own place, blanks for the others), or per-separation
//          segments that the text primitive resolves (composite layouts)
//   $date, $time  the locale's date and time forms
// Names are matched exactly in lower case; any other "$" stays as written.
#pragma once

#include <ctime>

#include "tessel/model/MarkElement.h"

namespace tessel {

class CPlacementTransform;

// Marks a segment that only the pass of its own separation prints.
inline constexpr char kSegmentMarker = '\x01';

// The clock $date and $time read; null restores the system clock.
using MarkClock = std::time_t (*)();
void SetMarkClock(MarkClock clock);

class CTextMarkElement : public CMarkElement {
public:
  // `code`: the orientation code 0..7 of the text's direction (4..7 are
  // the x-mirrored ones). hAlign: 0 left, 1 centre, 2 right; vAlign: 0 top,
  // 1 middle, 2 bottom: the point of the bounds box the text is anchored to.
  CTextMarkElement(CPageLayoutSet* owner, int id, double x, double y, int code, std::string text, double fontSize,
                   int hAlign, int vAlign, int group, int locked, std::vector<std::string> names);

  ElementRef Clone(int id) const override;
  std::string GetSourceName(int mode) const override;
  void MirrorX(const DRect& frame) override;
  void MirrorY(const DRect& frame) override;
  void Rotate(int code) override;
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
            std::span<int> columns) override;
  // The label itself, where the layout view shows a block: the text as
  // written (its variables unexpanded, as the box is measured) filling the
  // bounds box in the marks' face, turned by the orientation, in black.
  // The mark pages' preview shows it so. Nothing when unavailable.
  void DrawLabel(const ViewMapper& mapper, DrawingContext& dc) const;
  void Write(std::string& out, int indent) const override;
  void WritePdf(CSheetPageWriter& writer) const override;

  std::string ExpandVariables() const;

  // The MRK_TEXT record after its kind keyword.
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  std::string text;
  double fontSize;
  int hAlign;
  int vAlign;
};

// Writes `text` in Courier at (x, y) mm, anchored by the alignments and
// turned by the transform's orientation code, once per name (each pass
// printing only its own segments) or once in the registration colour;
// overprinting while it writes.
void PdfMarkText(CSheetPageWriter& writer, const std::vector<std::string>& names, double x, double y, double size,
                 const std::string& text, int hAlign, int vAlign, const CPlacementTransform& transform);

}  // namespace tessel
