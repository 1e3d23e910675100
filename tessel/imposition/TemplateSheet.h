// One press sheet of a signature: a grid of rows x columns page cells of the
// template's trim size, separated by gutters, placed on the sheet by margins
// or positioning rules, printed on one or two sides according to its work
// style, and carrying a list of sheet marks.
//
// Geometry is per side (0 front, 1 back) in millimetres from that side's
// content origin: the left trim edge of its first column and the top trim
// edge of its first row, x to the right, y downward. On the back of a turn
// style the leftmost front column is the rightmost one; on the back of a
// tumble style the top row is the bottom one.
//
// A sheet is owned by its signature. Its cells and gutters exist once the
// dimensions are applied (ApplyDimensions); their rectangles are valid after
// ComputeCells, which runs after every change of dimensions, gutters, trim
// size or template; bleed rectangles after ComputeBleedRects.
//
// Setters check their values first and throw ImpositionValueError, naming
// the field and the value, before anything changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/PageCell.h"
#include "tessel/imposition/ScreenRect.h"
#include "tessel/imposition/SheetMark.h"
#include "tessel/model/DRect.h"

namespace tessel {

class CKeywordReader;
class DrawingContext;
class ImpositionTemplate;
class Signature;

// The two halves of one gutter gap as seen from one side: the half next to
// the left (upper) cell first.
struct GutterHalves {
  double first = 0;
  double second = 0;
  friend constexpr bool operator==(const GutterHalves&, const GutterHalves&) = default;
};

// How one side of the sheet sits on the paper, per axis: a word and a value.
// For a custom size the word is 0 centred, 1 the value is the left (top)
// margin, 2 the value is the right (bottom) margin; any other word counts as
// centred. For an automatic size the word holds flags: 4 the left (top)
// margin is fixed, 8 the right (bottom) margin is fixed, both packed into
// the value (UnpackFixedMargins).
struct SidePositioning {
  unsigned horizontalWord = 0;
  double horizontalValue = 0;
  unsigned verticalWord = 0;
  double verticalValue = 0;
  friend bool operator==(const SidePositioning&, const SidePositioning&) = default;
};

inline constexpr unsigned kPositionCentred = 0;
inline constexpr unsigned kPositionFromStart = 1;  // value = left / top margin
inline constexpr unsigned kPositionFromEnd = 2;    // value = right / bottom margin
inline constexpr unsigned kFixedStartMargin = 4;
inline constexpr unsigned kFixedEndMargin = 8;

class TemplateSheet {
public:
  // A sheet of `signature` (which may be null until Signature::AddSheet).
  // Id 0 draws a new id. Size -1000 x -1000 (automatic), no cells. With a
  // source, its settings are copied and its marks cloned for this sheet;
  // cells, gutters and the dimensions in force are not (ApplyDimensions
  // makes them from the pending values).
  explicit TemplateSheet(Signature* signature, int id = 0, const TemplateSheet* source = nullptr);
  ~TemplateSheet();
  TemplateSheet(const TemplateSheet&) = delete;
  TemplateSheet& operator=(const TemplateSheet&) = delete;

  // A full copy for `signature`: settings, cells (pending flags cleared;
  // with resetNumbers every page number becomes 1), gutters, screen
  // rectangles and clones of the marks. The id is kept unless newId.
  std::unique_ptr<TemplateSheet> Clone(Signature* signature, bool newId, bool resetNumbers) const;

  // The sheet block of a template file (TemplateFile.h): header, gutters,
  // marks, then one "PageData" line per cell. Write writes the dimensions
  // in force. Read needs the sheet's signature (for the template) and
  // throws KeywordSyntaxError at the reader's line on the first deviation
  // or a value the setters refuse.
  void Write(std::string& out) const;
  void Read(CKeywordReader& reader);

  int Id() const { return id_; }
  Signature* GetSignature() const { return signature_; }
  // The signature's template, or null.
  ImpositionTemplate* Template() const;

  // Given by the build to the sheets of top-level instances.
  int SequenceNumber() const { return sequenceNumber_; }
  void SetSequenceNumber(int number) { sequenceNumber_ = number; }

  // ---- dimensions ----
  // In force (what the cells and gutters have).
  int WorkStyle() const { return workStyle_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // What ApplyDimensions makes current.
  int PendingWorkStyle() const { return pendingWorkStyle_; }
  int PendingRows() const { return pendingRows_; }
  int PendingColumns() const { return pendingColumns_; }
  // Refuses a work style outside 0..4 and a grid outside the limits.
  void SetPendingDimensions(int workStyle, int rows, int columns);
  // Makes the pending dimensions current: a new cell array where old cells
  // keep their numbers and front rotation, new cells take the template's
  // head; gutters kept, zero, or half the initial values; marks back to
  // their default positions; with recompute (and a template) ComputeCells.
  void ApplyDimensions(bool recompute);

  // ---- size and placement ----
  // Stored width and height: above 0 a custom size; 0 or less automatic,
  // the magnitude keeping the last custom size. Refuses non-finite values.
  double StoredWidth() const { return width_; }
  double StoredHeight() const { return height_; }
  void SetStoredSize(double width, double height);
  bool IsCustomWidth() const { return width_ > 0; }
  bool IsCustomHeight() const { return height_ > 0; }
  void SetAutoSize(bool automatic);

  const SidePositioning& Positioning(int side) const { return positioning_[SideIndex(side)]; }
  // Refuses non-finite values.
  void SetPositioning(int side, const SidePositioning& positioning);

  // The sheet dialog's back-side choices; the geometry does not read them.
  const std::array<int, 2>& AutoBackPosition() const { return autoBackPosition_; }
  const std::array<int, 2>& AutoBackMargins() const { return autoBackMargins_; }
  void SetAutoBackFlags(const std::array<int, 2>& position, const std::array<int, 2>& margins) {
    autoBackPosition_ = position;
    autoBackMargins_ = margins;
  }

  // Gutters ApplyDimensions sets when the flags are set ("Set column gutters
  // to", "Set row gutters to"): every half gets half the full value. Refuses
  // negative and non-finite values.
  bool ApplyInitialColumnGutter() const { return applyInitialColumnGutter_; }
  bool ApplyInitialRowGutter() const { return applyInitialRowGutter_; }
  double InitialColumnGutter() const { return initialColumnGutter_; }
  double InitialRowGutter() const { return initialRowGutter_; }
  void SetInitialGutters(bool applyColumns, double columnGutter, bool applyRows, double rowGutter);

  // ---- cells ----
  // Row-major: index = row * Columns() + column. Out-of-range indexes throw.
  int CellCount() const { return static_cast<int>(cells_.size()); }
  const PageCell& Cell(int index) const { return cells_.at(CheckedIndex(index)); }
  PageCell& Cell(int index) { return cells_.at(CheckedIndex(index)); }
  const PageCell& Cell(int row, int column) const;
  // Sets a page number and marks the signature's page count stale.
  void SetPageNumber(int index, int side, int number);

  // ---- gutters ----
  // Column gap g lies between column g and g + 1: element 2g is the half of
  // column g, 2g + 1 the half of column g + 1. Rows the same way.
  const std::vector<double>& ColumnGutters() const { return columnGutters_; }
  const std::vector<double>& RowGutters() const { return rowGutters_; }
  // Whole arrays, as a reader fills them: refused unless they have
  // 2 * (columns - 1) and 2 * (rows - 1) finite values, none negative.
  void SetGutterArrays(std::vector<double> columnGutters, std::vector<double> rowGutters);
  // A gap as seen from a side: mirrored on the back of a turn style (column
  // gaps) or of a tumble style (row gaps), with the halves swapped.
  GutterHalves GetXGutter(int gap, int side) const;
  GutterHalves GetYGutter(int gap, int side) const;
  // Writes the halves through the other side's view, then through the
  // given side's, so both sides agree; then ComputeCells and a rebuild of
  // the job. Refuses a gap outside the grid and negative or non-finite
  // halves (a negative half would lay the pages over each other).
  void SetXGutter(int gap, int side, double first, double second);
  void SetYGutter(int gap, int side, double first, double second);

  // ---- geometry ----
  // The template's effective trim size (the default trim without a template).
  double TrimWidth() const;
  double TrimHeight() const;
  double ContentWidth() const;
  double ContentHeight() const;
  // The side's paper size: a custom size (halved per side for Work & Turn
  // widths and Work & Tumble heights), or the content plus the automatic
  // margins.
  double Width(int side) const;
  double Height(int side) const;
  // Distances between the side's paper edges and its content.
  double LeftMargin(int side) const;
  double RightMargin(int side) const;
  double TopMargin(int side) const;
  double BottomMargin(int side) const;
  // The margins of an automatic size: the fixed value when its flag is set,
  // else the larger of the job bleed and the space the marks need.
  double AutoLeftMargin(int side) const;
  double AutoRightMargin(int side) const;
  double AutoTopMargin(int side) const;
  double AutoBottomMargin(int side) const;

  // Cell rectangles of both sides, then the marks' layout.
  void ComputeCells();
  // The back rectangle of a front rectangle, by work style (Single Sided
  // leaves `back` as it is).
  void MirrorToBack(const DRect& front, DRect& back) const;
  // Each cell edge grows into its own half of the neighbouring gutter, or
  // into the sheet margin at the outer edges, never further than the job
  // bleed. Work & Turn and Work & Tumble backs are moved into their half.
  void ComputeBleedRects();

  // ---- view ----
  const ScreenRect& Screen(int side) const { return screen_[SideIndex(side)]; }
  void SetScreen(int side, const ScreenRect& rect) { screen_[SideIndex(side)] = rect; }
  // The screen rectangles of the sheet, its cells and its marks at `scale`
  // pixels per mm with the front's top-left corner at (x, y): the back 10
  // pixels right of the front (Sheetwise), sharing its left edge with the
  // front's right edge (Work & Turn), its top edge with the front's bottom
  // edge (Work & Tumble), or equal to the front (Single Sided).
  void LayoutOnScreen(double scale, int x, int y);
  // Clears the screen rectangles of the sheet and its cells.
  void ClearScreen();
  // A 1-pixel dotted frame around the sheet and its labels, white or light
  // grey (TemplateDrawing.cc).
  void DrawSelectionFrame(DrawingContext& dc, bool white) const;

  // ---- marks ----
  const SheetMarkList& Marks() const { return marks_; }
  // Takes a reference and becomes the mark's sheet.
  void AddMark(const SheetMarkRef& mark);
  // Lets go of all marks, then takes every mark of the list (shared, not
  // copied).
  void SetMarks(const SheetMarkList& marks);
  // Crop, folding and registration marks replace the sheet's mark of the
  // same kind (or are appended); the other kinds are appended.
  void AddMarks(const SheetMarkList& marks);
  void ClearMarks();

private:
  friend class Signature;
  std::size_t CheckedIndex(int index) const;
  void CheckGap(int gap, int gaps, const char* field) const;
  void LayoutMarks();
  void LeaveMarks();
  double Bleed() const;
  double MarkSpace(double (SheetMark::*space)(int) const, int side) const;
  void InvalidatePageCount();

  int id_;
  Signature* signature_;
  int sequenceNumber_ = 0;
  int workStyle_ = kSheetwiseTurn;
  double width_ = -1000, height_ = -1000;
  int rows_ = 0, columns_ = 0;
  std::array<int, 2> autoBackPosition_{1, 0};
  std::array<int, 2> autoBackMargins_{1, 0};
  std::array<SidePositioning, 2> positioning_{};
  std::vector<PageCell> cells_;
  std::vector<double> columnGutters_;
  std::vector<double> rowGutters_;
  std::array<ScreenRect, 2> screen_{};
  SheetMarkList marks_;
  int pendingWorkStyle_ = kSheetwiseTurn;
  int pendingRows_ = 0, pendingColumns_ = 0;
  bool applyInitialColumnGutter_ = false, applyInitialRowGutter_ = false;
  double initialColumnGutter_ = 0, initialRowGutter_ = 0;
};

}  // namespace tessel
