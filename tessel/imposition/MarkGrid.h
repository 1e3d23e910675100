// The grid a sheet mark refers to: positions along the columns and rows of
// one sheet side, their points in millimetres with the free distances to
// the neighbouring positions, the corners a point stands for, and the lines
// block marks are placed along.
//
// Along x, for a sheet of C columns, a position p = 4k + r runs from 0 to
// 4C - 2: r = 0 the left trim edge of column k, 1 its centre, 2 its right
// trim edge, 3 the centre of the gutter after it. Rows count the same way
// along y. The gutter halves are taken in the side's order: reversed on
// the back of the turn styles (columns) and of the tumble styles (rows).
//
// A position outside 0 .. 4C - 2 (4R - 2) has no point: marks made for
// another grid, or with negative positions, are passed over on this grid
// and never look past its gutters. The positions themselves are kept, so
// the mark is whole again on a grid that holds them.
#pragma once

#include <limits>
#include <optional>
#include <vector>

namespace tessel {

class TemplateSheet;

// The free distance beyond the outer edges of the content.
inline constexpr double kUnlimitedDistance = std::numeric_limits<double>::max();

// Where a block mark is placed.
enum MarkPlacementType : int {
  kPageBasedPoint = 1,    // column and row are grid positions
  kSheetBasedPoint = 2,   // column and row 0, 1, 2: start, centre, end of the content
  kGutterBasedPoint = 4,  // grid positions, as a page based point
  kGutterBasedLine = 8,   // a grid line: the line position is a grid position across it
  kSheetBasedLine = 16,   // the line position 0, 1, 2: first edge, centre, last edge of the sheet
  kCollationPlace = 32,   // collation marks only
};
constexpr bool IsPointPlacement(int type) {
  return type == kPageBasedPoint || type == kSheetBasedPoint || type == kGutterBasedPoint || type == kCollationPlace;
}
constexpr bool IsLinePlacement(int type) { return type == kGutterBasedLine || type == kSheetBasedLine; }

// A point of the grid with the free distances to the neighbouring
// positions (kUnlimitedDistance beyond the content's outer edges). Sheet
// based points leave the distances at 0.
struct GridPointValue {
  double x = 0, y = 0;
  double beforeX = 0, beforeY = 0;
  double afterX = 0, afterY = 0;
};

enum GridCornerKind : int {
  kCornerTopLeft = 1,
  kCornerTopRight = 2,
  kCornerBottomLeft = 3,
  kCornerBottomRight = 4,
  kCornerLeftMiddle = 5,
  kCornerRightMiddle = 6,
  kCornerTopMiddle = 7,
  kCornerBottomMiddle = 8,
  kCornerVerticalGutter = 9,    // the centre line of a column gutter
  kCornerHorizontalGutter = 10, // the centre line of a row gutter
};

// One classified grid point: what the line marks turn into lines and symbols.
struct GridCorner {
  int kind = 0;
  double x = 0, y = 0;
  double beforeX = 0, afterX = 0;
  double beforeY = 0, afterY = 0;
};

// The two ends of a placement line.
struct GridLineEnds {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The grid of one side of a sheet as it is now. Building it walks the
// columns and rows once; every question after that is answered without
// walking again, so laying out a mark costs no more than its positions.
class MarkGrid {
public:
  MarkGrid(const TemplateSheet& sheet, int side);

  int Columns() const { return columns_.cells; }
  int Rows() const { return rows_.cells; }
  bool InColumns(int position) const { return columns_.Has(position); }
  bool InRows(int position) const { return rows_.Has(position); }

  // The point at a column and row position: sheet based for
  // kSheetBasedPoint, a grid point for every other type. Nothing when a
  // position lies outside the grid (or outside 0..2 for sheet based points).
  std::optional<GridPointValue> Point(int type, int column, int row) const;

  // Appends the corners of the grid point to `out`: a vertical gutter line
  // at a column gutter centre, then the page corner, edge middle or
  // horizontal gutter line its row gives. A corner facing a neighbouring
  // page across a gutter half of 0 is left out, so touching pages get no
  // marks between them. Nothing for a point outside the grid.
  void Classify(int column, int row, std::vector<GridCorner>& out) const;

  // The placement line of a block whose size across the line is `size`:
  // vertical or horizontal, at `position` (a grid position across the line
  // for gutter based lines, 0..2 for sheet based ones), `offset` away from
  // the line and shortened by `inset` at each end. On the outer edges of
  // the content the block lies wholly outside it, `offset` from the trim
  // edge; on inner lines its centre lies `offset` right of (below) the
  // line. Nothing when the position is not on the grid or the sheet.
  std::optional<GridLineEnds> Line(int type, int vertical, int position, double offset, double inset,
                                   double size) const;

private:
  struct Position {
    double at = 0, before = 0, after = 0;
  };
  // Positions 0 .. 4 * cells - 2 along one axis.
  struct Axis {
    int cells = 0;
    std::vector<Position> positions;
    bool Has(int p) const { return p >= 0 && static_cast<std::size_t>(p) < positions.size(); }
    int Last() const { return 4 * cells - 2; }
  };
  static Axis Walk(int cells, double trim, const std::vector<double>& gutters, bool reversed);

  const TemplateSheet& sheet_;
  int side_;
  Axis columns_;
  Axis rows_;
};

}  // namespace tessel
