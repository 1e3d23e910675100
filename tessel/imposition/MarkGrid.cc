/*
 * Walks one sheet side's columns and rows once into positions, then answers point, corner and line
 * questions from them. Walk adds up half trims and gutter halves into each position's place with
 * the free distance before and after it; the constructor takes the gutter halves in reverse on the
 * back of turn (columns) and tumble (rows) styles. Classify and Line build on Point's positions.
 */
#include "tessel/imposition/MarkGrid.h"

#include <algorithm>

#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

MarkGrid::Axis MarkGrid::Walk(int cells, double trim, const std::vector<double>& gutters, bool reversed) {
  Axis axis;
  // A sheet whose gutter array does not fit its grid (dimensions not yet
  // applied) has no positions at all rather than positions that read
  // beyond the array.
  if (cells < 1 || gutters.size() != 2 * static_cast<std::size_t>(cells - 1)) return axis;
  axis.cells = cells;
  std::vector<double> g(gutters);
  if (reversed) std::reverse(g.begin(), g.end());
  const double half = trim / 2;
  const int last = axis.Last();
  axis.positions.resize(static_cast<std::size_t>(last) + 1);
  // The positions are added up one after the other, as the cells are, so
  // a mark at a trim edge lies exactly where the cell's edge is.
  double at = 0, before = kUnlimitedDistance, after = half;
  std::size_t cursor = 0;
  axis.positions[0] = {at, before, after};
  // For 2 cells, trim 100 and gutter halves 5 and 7 the positions are 0, 50, 100, 105, 112, 162,
  // 212; position 3, the gutter centre, has 5 before and 7 after, and position 6 nothing beyond
  // it.
  for (int k = 1; k <= last; ++k) {
    switch (k % 4) {
      case 1:
        at += half;
        before = after = half;
        break;
      case 2:
        at += half;
        before = half;
        after = k < last ? g[cursor] : kUnlimitedDistance;
        break;
      case 3:
        before = g[cursor++];
        at += before;
        after = g[cursor];
        break;
      default:
        before = g[cursor++];
        at += before;
        after = half;
        break;
    }
    axis.positions[static_cast<std::size_t>(k)] = {at, before, after};
  }
  return axis;
}

MarkGrid::MarkGrid(const TemplateSheet& sheet, int side) : sheet_(sheet), side_(SideIndex(side)) {
  const int style = sheet.WorkStyle();
  const bool back = side_ == kBack;
  columns_ = Walk(sheet.Columns(), sheet.TrimWidth(), sheet.ColumnGutters(), back && IsTurnStyle(style));
  rows_ = Walk(sheet.Rows(), sheet.TrimHeight(), sheet.RowGutters(), back && IsTumbleStyle(style));
}

std::optional<GridPointValue> MarkGrid::Point(int type, int column, int row) const {
  if (type == kSheetBasedPoint) {
    if (column < 0 || column > 2 || row < 0 || row > 2) return std::nullopt;
    GridPointValue p;
    // Column and row count halves of the content size: 0 the start, 1 the centre, 2 the end.
    p.x = column * (sheet_.ContentWidth() / 2);
    p.y = row * (sheet_.ContentHeight() / 2);
    return p;
  }
  if (!columns_.Has(column) || !rows_.Has(row)) return std::nullopt;
  const Position& x = columns_.positions[static_cast<std::size_t>(column)];
  const Position& y = rows_.positions[static_cast<std::size_t>(row)];
  return GridPointValue{x.at, y.at, x.before, y.before, x.after, y.after};
}

void MarkGrid::Classify(int column, int row, std::vector<GridCorner>& out) const {
  const auto p = Point(kPageBasedPoint, column, row);
  if (!p) return;
  auto add = [&](int kind) { out.push_back({kind, p->x, p->y, p->beforeX, p->afterX, p->beforeY, p->afterY}); };
  // Where the point lies within its cell on each axis: 0 start edge, 1 centre, 2 end edge, 3
  // gutter centre.
  const int cr = column % 4, rr = row % 4;
  // The outer edges carry kUnlimitedDistance and always count; a gutter half of 0 never does.
  const bool left = p->beforeX > 0, right = p->afterX > 0, top = p->beforeY > 0, bottom = p->afterY > 0;
  if (cr == 3) add(kCornerVerticalGutter);
  switch (rr) {
    case 0:
      if (cr == 0 && top && left) add(kCornerTopLeft);
      if (cr == 1 && top) add(kCornerTopMiddle);
      if (cr == 2 && top && right) add(kCornerTopRight);
      break;
    case 1:
      if (cr == 0 && left) add(kCornerLeftMiddle);
      if (cr == 2 && right) add(kCornerRightMiddle);
      break;
    case 2:
      if (cr == 0 && bottom && left) add(kCornerBottomLeft);
      if (cr == 1 && bottom) add(kCornerBottomMiddle);
      if (cr == 2 && bottom && right) add(kCornerBottomRight);
      break;
    default:
      add(kCornerHorizontalGutter);
      break;
  }
}

std::optional<GridLineEnds> MarkGrid::Line(int type, int vertical, int position, double offset, double inset,
                                           double size) const {
  // h is half the block's size across the line; l is how far the block's centre lies from an edge
  // it keeps `offset` clear of.
  const double h = size / 2, l = offset + h;
  const double cw = sheet_.ContentWidth(), ch = sheet_.ContentHeight();
  GridLineEnds e;
  if (type == kSheetBasedLine) {
    if (position < 0 || position > 2) return std::nullopt;
    const double left = sheet_.LeftMargin(side_), right = sheet_.RightMargin(side_);
    const double top = sheet_.TopMargin(side_), bottom = sheet_.BottomMargin(side_);
    if (vertical) {
      const double x = position == 0   ? l - left
                       : position == 1 ? offset + sheet_.Width(side_) / 2 - left
                                       : cw + right - offset - h;
      e = {x, inset - top, x, ch + bottom - inset};
    } else {
      const double y = position == 0   ? l - top
                       : position == 1 ? offset + sheet_.Height(side_) / 2 - top
                                       : ch + bottom - offset - h;
      e = {inset - left, y, cw + right - inset, y};
    }
    return e;
  }
  // A line across the grid: from the first to the last position along it.
  const Axis& across = vertical ? columns_ : rows_;
  const Axis& along = vertical ? rows_ : columns_;
  // A cell along the line makes sure the first and last positions read below exist.
  if (!across.Has(position) || along.cells < 1) return std::nullopt;
  const double at = across.positions[static_cast<std::size_t>(position)].at;
  // Position 0, offset 3, size 4: l = 5, the line lies at -5 and the block spans -7 to -3, 3 mm
  // outside the trim edge; the last position mirrors this beyond the far edge.
  const double line = position <= 0 ? at - l : position < across.Last() ? at + offset : at + offset + h;
  const double first = along.positions.front().at + inset;
  const double last = along.positions.back().at - inset;
  if (vertical)
    e = {line, first, line, last};
  else
    e = {first, line, last, line};
  return e;
}

}  // namespace tessel
