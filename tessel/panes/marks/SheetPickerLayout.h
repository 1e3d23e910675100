// The sheet position picker without its widget: the press sheet's front laid
// out in the control's pixels, what each placement type draws there, which
// position a pixel picks, and the position remembered for every type. The
// widget paints and hit-tests only through these, so every rule here is
// checked without a window.
//
// Positions use the mark grid's scheme (MarkGrid.h): along x, 4i is the
// left edge of column i, 4i + 1 its centre, 4i + 2 its right edge and
// 4i + 3 the centre of the gutter after it, up to 4 x columns - 2; rows the
// same way from the top. Sheet points and sheet lines are 0, 1, 2: the
// left (top) edge, the centre and the right (bottom) edge of the sheet.
//
// All sizes are logical pixels. Rectangles hold their left and top pixel
// and end just before right and bottom.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tessel {

class MarkGrid;
class TemplateSheet;

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  PixelRect Grown(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A position of one placement type: the x and y values of a point, or a
// line's index and orientation (1 vertical, 0 horizontal).
struct PickerPosition {
  int first = 0, second = 0;
  friend bool operator==(const PickerPosition&, const PickerPosition&) = default;
};

// What the picker reads of a sheet: the front side's grid in millimetres.
struct PickerSheetNumbers {
  int columns = 0, rows = 0;
  // The two halves of every gap, the left (upper) half first.
  std::vector<std::array<double, 2>> xGutters, yGutters;
  double trimWidth = 0, trimHeight = 0;
  double sheetWidth = 0, sheetHeight = 0;

  double ContentWidth() const;
  double ContentHeight() const;
  // The sheet as it stands. A sheet without cells, or whose gutters do not
  // fit its grid, gives no columns and rows.
  static PickerSheetNumbers Of(const TemplateSheet& sheet);
};

class SheetPickerLayout {
public:
  static constexpr int kMargin = 17;

  // Nothing laid out: the control shows only its background.
  SheetPickerLayout() = default;
  // The sheet scaled into a control of width x height pixels with a free
  // margin, shrunk until both the page block and the sheet fit. When the
  // space is empty or a cell would be narrower (lower) than a pixel,
  // nothing is laid out.
  SheetPickerLayout(const PickerSheetNumbers& sheet, int width, int height);

  bool Empty() const { return scale_ == 0; }
  double Scale() const { return scale_; }  // pixels per millimetre
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // The pixels of all cells and gutters, and of the sheet.
  const PixelRect& Block() const { return block_; }
  const PixelRect& Sheet() const { return sheet_; }
  // The pixel of every x and y position.
  const std::vector<int>& X() const { return x_; }
  const std::vector<int>& Y() const { return y_; }
  // The sheet points as drawn and hit: the right (bottom) one on the
  // sheet's last pixel.
  const std::array<int, 3>& SheetX() const { return sheetX_; }
  const std::array<int, 3>& SheetY() const { return sheetY_; }
  bool HasX(int index) const { return index >= 0 && static_cast<std::size_t>(index) < x_.size(); }
  bool HasY(int index) const { return index >= 0 && static_cast<std::size_t>(index) < y_.size(); }

  // ---- what is drawn ----
  PixelRect CellRect(int column, int row) const;
  // The square of a point: c = 2 for an ordinary point, 4 for the chosen one.
  static PixelRect PointSquare(int x, int y, int c) { return {x - c, y - c, x + c + 1, y + c + 1}; }
  // A gutter line band; the index may be the remembered form (-1 and
  // 4n - 1 for the outer edges).
  PixelRect GutterLine(int index, bool vertical) const;
  PixelRect SheetLine(int index, bool vertical) const;
  // The segment of a collation place (one index on a gutter, the other on
  // a page centre); empty for any other pair.
  PixelRect CollationPlace(int xIndex, int yIndex) const;
  // Every gutter point, every collation place, and the remembered index of
  // every gutter line in one direction (outer edges as -1 and 4n - 1).
  std::vector<PickerPosition> GutterPoints() const;
  std::vector<PickerPosition> CollationPlaces() const;
  std::vector<int> GutterLines(bool vertical) const;

  // ---- hit tests ----
  // The cell the mouse is over for page points: the column right of the
  // last gutter centre left of x, likewise the row. (-1, -1) when empty.
  std::pair<int, int> CellAt(int x, int y) const;
  // The position of `type` at pixel (x, y), tried in the type's order;
  // page points only within the hovered cell. Lines come in the
  // remembered form.
  std::optional<PickerPosition> Hit(int type, std::pair<int, int> hovered, int x, int y) const;

private:
  std::optional<PickerPosition> HitPagePoint(std::pair<int, int> hovered, int x, int y) const;
  std::optional<PickerPosition> HitSheetPoint(int x, int y) const;
  std::optional<PickerPosition> HitGutterPoint(int x, int y) const;
  std::optional<PickerPosition> HitCollation(int x, int y) const;
  std::optional<PickerPosition> HitGutterLine(int x, int y) const;
  std::optional<PickerPosition> HitSheetLine(int x, int y) const;

  double scale_ = 0;
  int columns_ = 0, rows_ = 0;
  int cellWidth_ = 0, cellHeight_ = 0;
  PixelRect block_, sheet_;
  std::vector<int> x_, y_;
  std::array<int, 3> sheetX_{}, sheetY_{};
};

// The placement type and the position remembered for each type, on the
// grid of one sheet.
class SheetPickerState {
public:
  // `grid` (kept by reference) tells which positions exist on the sheet.
  explicit SheetPickerState(const MarkGrid& grid);

  // Every type's position back to its start and no hovered cell.
  void Reset();
  int Type() const { return type_; }
  // A negative type makes the picker inactive.
  void SetType(int type) { type_ = type; }
  // Sets the type; the point types remember (a, b); a page point also
  // makes its cell the hovered one.
  void SetPoint(int type, int a, int b);
  // Sets the type; a gutter line remembers the outer edges as -1 and
  // 4n - 1; both line types remember the index and the orientation.
  void SetLine(int type, int index, int vertical);

  // The current point type's two values (-1 for other types).
  int GetFirstIndex() const;
  int GetSecondIndex() const;
  // The current line type's index, gutter lines within 0 .. 4n - 2, and its
  // orientation (-1 for other types).
  int GetLineIndex() const;
  int GetLineOrientation() const;

  // What is remembered for `type`, as stored.
  PickerPosition Remembered(int type) const;
  // The remembered position of the current type when the grid has it (a
  // position kept from another grid shows nothing).
  std::optional<PickerPosition> Chosen() const;

  std::pair<int, int> Hovered() const { return hovered_; }
  void SetHovered(std::pair<int, int> cell) { hovered_ = cell; }
  // After the mouse left: the chosen page point's cell, or none.
  void Leave();

  // A click on `hit`: a point type remembers a new position and says so,
  // and ignores the chosen one; a line type remembers the line and says so
  // every time. Whether the page is to be told.
  bool Pick(const PickerPosition& hit);

private:
  int LineCells(int vertical) const;
  int Slot(int type) const;

  const MarkGrid& grid_;
  int type_ = 1;
  // Page point, sheet point, gutter point, collation place, gutter line,
  // sheet line.
  std::array<PickerPosition, 6> positions_{};
  std::pair<int, int> hovered_{-1, -1};
};

}  // namespace tessel
