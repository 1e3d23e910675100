// The printer's marks a template sheet carries: the counted base every kind
// derives from, and the list a sheet holds them in.
//
// A mark is defined against the sheet's grid of cells and gutters, not by
// coordinates, so it follows the sheet when the trim size, the grid or the
// gutters change. The sheet drives it through the virtual operations below:
// it lays the marks out after computing its cells, asks them how much margin
// they need on each side of the content when its size is automatic, resets
// their default positions when its dimensions are applied, and clones them
// when it is copied.
//
// When an imposition is built, each mark generates the layout elements
// that print it on every sheet side it applies to (GenerateElements). Each
// mark reads and writes itself as one record of a mark list (MarkList.h).
//
// In the template views the sheet has the mark turn its geometry into view
// pixels after the sheet's own screen rectangles (LayoutForView), and draw
// it clipped to each side (Draw).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/RefCounted.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/MarkGrid.h"
#include "tessel/model/DeviceRect.h"

namespace tessel {

class DrawingContext;
class CElementRefList;
class CKeywordReader;
class CPageLayout;
class MarkRecordWriter;
class TemplateSheet;

enum class MarkKind : int {
  Crop = 0,
  Folding = 1,
  Registration = 2,
  Text = 3,
  Calibration = 4,
  Collation = 5,
  Image = 6,
};

// The record keyword of a kind ("Mark_Crop", ...).
const char* MarkKeyword(MarkKind kind);

// Crop, folding and registration marks exist once per sheet: adding one to a
// sheet replaces the sheet's mark of that kind. Other kinds accumulate.
constexpr bool IsOnePerSheetKind(MarkKind kind) { return kind <= MarkKind::Registration; }

class SheetMark : public common::RefCounted {
public:
  // A new mark of the same kind for `sheet`, with this mark's values and
  // computed geometry; its count is 0 until its first holder takes it.
  virtual common::Ref<SheetMark> Clone(TemplateSheet* sheet) const = 0;

  // Copies the settings below (not the count, the sheet or the kind); the
  // kinds extend it with their own values.
  virtual void CopyValues(const SheetMark& other);

  // The sheet's rows, columns or work style were applied: kinds with grid
  // positions go back to their default positions. The base does nothing.
  virtual void ResetPositions() {}

  // The kind's name as the user sees it.
  virtual std::string GetKindName() const = 0;

  // Whether the mark is placed against the content on this side (0 front,
  // 1 back): `enabled` is set and `sides` holds the side's bit. Marks placed
  // against the sheet itself answer false on both sides.
  virtual bool IsOnSide(int side) const;

  // Millimetres of margin the mark needs beyond the content on that side's
  // left, right, top and bottom; never negative, 0 when not on the side.
  virtual double SpaceLeft(int side) const = 0;
  virtual double SpaceRight(int side) const = 0;
  virtual double SpaceTop(int side) const = 0;
  virtual double SpaceBottom(int side) const = 0;

  // Computes the mark's geometry on both sides from the sheet's current
  // grid. The sheet calls it after its cells, first for the marks that are
  // on a side, then for the others, so sheet-placed marks see the margins
  // the first pass produced.
  virtual void Layout() = 0;

  // Turns the geometry of the last Layout into view pixels at `scale`
  // pixels per mm, from the screen rectangles the sheet has just laid out
  // (TemplateSheet::LayoutOnScreen). The base has nothing to turn.
  virtual void LayoutForView(double scale);
  // Draws the view geometry with the current pen, each side clipped to its
  // rectangle in `clips` (front, back). The base draws nothing.
  virtual void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const;

  // 1 with the file in `path` when the mark needs a file that is missing;
  // 0 otherwise (the base).
  virtual int GetMissingFile(std::string& path) const;

  // Block marks: the block's width and height in mm. Other kinds 0 x 0.
  virtual void GetBlockSize(double& width, double& height) const;

  // Appends to `list` the layout elements that print the mark on `side` of
  // a sheet of its signature, created for the layout's set: each with a
  // fresh id, group 0, locked, and the colour names of BuildColorNames.
  // (dx, dy) is added to the sheet coordinates to give the layout's.
  // Nothing when AppliesTo is false for the side and the sequence numbers
  // of the sheet's signature; calibration and collation marks print nothing.
  virtual void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                CElementRefList& list) const = 0;

  // Appends the mark's record to `out`: its keyword and record version,
  // the common values, the kind's values, CR LF.
  virtual void Write(std::string& out) const = 0;
  // Reads the record after its keyword. A version other than 1, a missing
  // or malformed value, or a text longer than a record can carry throws
  // KeywordSyntaxError with the reader's line; the mark is then half read
  // and is dropped by the caller.
  virtual void Read(CKeywordReader& reader) = 0;

  // Whether the mark prints on `side` of a sheet of the signature numbered
  // `fromFirst` counted from the first and `fromLast` counted from the last.
  // `enabled` is not consulted: a disabled mark still prints. The build
  // numbers from the last as -N .. -1 while the settings take 1, 2, ...;
  // "from last" compares with the number's magnitude, so the last signature
  // is 1 either way.
  bool AppliesTo(int side, int fromFirst, int fromLast) const;

  // The separation names the generated elements print in; empty for all
  // separations. The process colours whose flags are set, then the spot
  // names typed (trimmed, without empty items, each name once whatever its
  // letter case).
  void BuildColorNames(std::vector<std::string>& out) const;

  // The mark settings' colour choices. SetSpotColors refuses a text whose
  // escaped form is longer than kMaxEscapedText bytes (ImpositionValueError),
  // the most a mark record can carry.
  void SetAllSeparations(int value) { allSeparations = value; }
  void SetCyan(int value) { cyan = value; }
  void SetMagenta(int value) { magenta = value; }
  void SetYellow(int value) { yellow = value; }
  void SetBlack(int value) { black = value; }
  void SetSpotColors(std::string_view names);
  static constexpr std::size_t kMaxEscapedText = 1999;

  // ---- the sheet's grid, as the mark sees it now (MarkGrid) ----
  // The point at a column and row position of `side`; nothing without a
  // sheet or for a position outside its grid.
  std::optional<GridPointValue> GridPoint(int side, int type, int column, int row) const;
  // The placement line of a block of `size` across the line.
  std::optional<GridLineEnds> GridLine(int side, int type, int vertical, int position, double offset, double inset,
                                       double size) const;
  // Appends the corners of a grid point to `out`.
  void ClassifyGridPoint(int side, int column, int row, std::vector<GridCorner>& out) const;

  MarkKind Kind() const { return kind_; }
  // The sheet whose grid the mark refers to (not owned). It is the sheet
  // that last took the mark (TemplateSheet::AddMark), and null once that
  // sheet is gone.
  TemplateSheet* Sheet() const { return sheet_; }

  // Settings, as the mark settings dialog edits them.
  int signatureMode = 0;    // 0 every signature, 1 counted from the first, 2 from the last
  int signatureNumber = 0;  // compared in modes 1 and 2
  int sides = 3;            // bits: 1 front, 2 back
  int mirrorOnBack = 0;
  int enabled = 1;
  int allSeparations = 1;
  int cyan = 0, magenta = 0, yellow = 0, black = 0;
  int spotColorsOn = 0;
  std::string spotColors;  // names separated by commas, as typed

protected:
  SheetMark(TemplateSheet* sheet, MarkKind kind) : sheet_(sheet), kind_(kind) {}

  // The record's first pieces: the kind keyword and version, then the
  // common values (settings and the escaped spot colour text).
  void WriteCommon(MarkRecordWriter& record) const;
  // The version of the kind and the common values, after the keyword.
  void ReadCommon(CKeywordReader& reader);

  // Throws ImpositionValueError naming `field` when the text's escaped
  // form is longer than kMaxEscapedText bytes.
  static void CheckRecordText(std::string_view field, std::string_view text);

  // AppliesTo with the sequence numbers of the sheet's signature (0 and 0
  // without one); false without a sheet.
  bool AppliesToSheetSide(int side) const;
  // The kind's name from the text catalog's "ImpositionTemplate" section,
  // or `builtIn` when the catalog lacks the entry.
  static std::string CatalogName(int entry, const char* builtIn);

private:
  friend class TemplateSheet;
  TemplateSheet* sheet_;
  MarkKind kind_;
};

using SheetMarkRef = common::Ref<SheetMark>;
using SheetMarkList = std::vector<SheetMarkRef>;

}  // namespace tessel
