// Printer's marks (crop, folding, registration and text marks) are layout
// elements drawn from a few numbers rather than from a work file.
// CMarkElement is their common base: the separation names a mark prints in,
// the decision on which plates it exists, the property lines every mark
// record shares, and the content-stream primitives the kinds write
// themselves with.
//
// An empty name list means the registration colour: the mark is on every
// plate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tessel/model/LayoutElement.h"

namespace tessel {

class CKeywordReader;

class CMarkElement : public CLayoutElement {
public:
  ~CMarkElement() override;

  // The layout's all-colours record is a list of plates (separated pages).
  int IsSeparated() const override;
  // The layout's all-colours record is a list of separations (composite).
  int IsComposite() const override;
  // Fills `out` with the colours the mark shows, from the layout's colour
  // records and the mark's names; returns 0 when the mark has nothing for
  // the plate named by `plateName` (unless ignorePlateName).
  int GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const override;
  // 0 without a plate name or without names; else 1 when the mark does not
  // print on the plate.
  int IsUnavailable() const override;

  // The names the crop, folding and registration kinds output in: the
  // separation names on a composite layout, else none (registration).
  std::vector<std::string> OutputColors() const;

  std::vector<std::string> separationNames;

protected:
  CMarkElement(CPageLayoutSet* owner, int id, double x, double y, int group, int locked,
               std::vector<std::string> names);
  CMarkElement(const CMarkElement& other) = default;

  // The POS, GRP, LOCKED and SEPCOLORS lines of the mark's record.
  void WriteCommon(std::string& out, int indent) const;
  // The record's first line: "BeginElement <kind>" after the indent.
  static std::string Indent(int indent);

  // The shared values read after a kind's own ones, up to "EndElement".
  struct CommonValues {
    double x = 0, y = 0;
    int group = 0;
    int locked = 0;
    std::vector<std::string> names;
  };
  // False (with the fault's line in reader) for an unknown keyword; throws
  // KeywordSyntaxError for a missing or malformed value.
  static bool ReadCommon(CKeywordReader& reader, CommonValues& values);

  // Quarter turns a Rotate code makes: 1 to 3 for codes 1 to 3, the
  // distance from the current orientation for codes 4 to 7, else 0.
  int QuarterTurns(int code) const;

  // The colour records of the layout the mark lies on; empty (kind -1)
  // records on no layout. Virtual so that tests can give records directly.
  virtual void LayoutColor(CPlateColor& out, bool useAliases, bool composite) const;
};

// ---- Content-stream primitives: millimetres on the layout, y downward,
// converted to points with y upward against the writer's page height. ----

void PdfSave(CSheetPageWriter& writer);
void PdfRestore(CSheetPageWriter& writer);
void PdfSolidDash(CSheetPageWriter& writer);
// Dashes ten line widths long, gaps three.
void PdfDash(CSheetPageWriter& writer, double width);
void PdfLineWidth(CSheetPageWriter& writer, double width);
// Selects the separation colour of `name` (its book CMYK, or 0 1 1 0 when
// no book knows it), or the registration colour when name is null.
void PdfSetColor(CSheetPageWriter& writer, const std::string* name);
// One figure per name (each in its own colour), or once in the
// registration colour without names. Zero width writes no width.
void PdfMarkLine(CSheetPageWriter& writer, const std::vector<std::string>& names, double tint, double width,
                 double x1, double y1, double x2, double y2);
void PdfMarkCircle(CSheetPageWriter& writer, const std::vector<std::string>& names, double tint, double width,
                   double cx, double cy, double r);

}  // namespace tessel
