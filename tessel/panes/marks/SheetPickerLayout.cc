/*
 * Turns a press sheet's front side into picker pixels and keeps the position picked for each
 * placement type. The layout constructor searches for the largest room in which the rounded cells,
 * gutters and sheet all fit, then stores one pixel per grid position in x_ and y_, which every
 * draw and hit method reads. SheetPickerState holds six remembered positions against a MarkGrid;
 * Pick turns a hit into a stored position, and Chosen shows one only when that grid has it.
 */
#include "tessel/panes/marks/SheetPickerLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/MarkGrid.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

namespace {

// Adding a half and cutting toward zero, as the picture has always rounded.
double Round(double v) { return std::trunc(v + 0.5); }

// The largest odd whole number not above v.
double OddBelow(double v) { return 2 * std::floor((v + 1) / 2) - 1; }

// Both halves of every gap, summed for the content size.
double HalvesSum(const std::vector<std::array<double, 2>>& gaps) {
  return std::accumulate(gaps.begin(), gaps.end(), 0.0, [](double s, const auto& g) { return s + g[0] + g[1]; });
}

bool Near(int a, int b) { return std::abs(static_cast<std::int64_t>(a) - b) <= 4; }

// The positions along one axis: from `start`, each cell `cell` pixels wide
// (its two edges and centre), each gap its two rounded halves.
bool PlaceAxis(std::int64_t start, int cell, const std::vector<double>& halves, int limit, std::vector<int>& out) {
  // Two halves per gap, so no halves means one cell; the output holds the 4n - 1 positions 0 .. 4n
  // - 2, and any position outside 0 .. limit - 1 fails the whole axis.
  const std::size_t cells = halves.size() / 2 + 1;
  out.resize(4 * cells - 1);
  std::int64_t at = start;
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t k = 4 * i;
    // Left edge, centre, right edge: with an odd cell, taking cell / 2 twice ends on its last
    // pixel, so a 7 pixel cell from 10 gives 10, 13, 16.
    const std::int64_t steps[] = {0, cell / 2, cell / 2};
    for (int s = 0; s < 3; ++s) {
      at += steps[s];
      if (at < 0 || at >= limit) return false;
      out[k + s] = static_cast<int>(at);
    }
    if (i + 1 == cells) break;
    for (int s = 0; s < 2; ++s) {
      // The first half lands on the gutter centre (4i + 3), the second on the next cell's left
      // edge, which the next pass writes again unchanged with step 0.
      at += static_cast<std::int64_t>(halves[2 * i + s]);
      if (at < 0 || at >= limit) return false;
      out[k + 3 + s] = static_cast<int>(at);
    }
  }
  return true;
}

}  // namespace

// Cells plus every gutter half: three 100 mm columns with 5 + 5 gaps give 300 + 20 = 320 mm.
double PickerSheetNumbers::ContentWidth() const { return trimWidth * columns + HalvesSum(xGutters); }
double PickerSheetNumbers::ContentHeight() const { return trimHeight * rows + HalvesSum(yGutters); }

PickerSheetNumbers PickerSheetNumbers::Of(const TemplateSheet& sheet) {
  PickerSheetNumbers n;
  n.trimWidth = sheet.TrimWidth();
  n.trimHeight = sheet.TrimHeight();
  n.sheetWidth = sheet.Width(kFront);
  n.sheetHeight = sheet.Height(kFront);
  const int columns = sheet.Columns(), rows = sheet.Rows();
  // Sizes are kept in any case; columns, rows and gutters only when the sheet has a cell and two
  // stored halves per gap, else the numbers give an empty layout.
  if (columns < 1 || rows < 1 || sheet.ColumnGutters().size() != 2 * static_cast<std::size_t>(columns - 1) ||
      sheet.RowGutters().size() != 2 * static_cast<std::size_t>(rows - 1))
    return n;
  n.columns = columns;
  n.rows = rows;
  for (int g = 0; g + 1 < columns; ++g) {
    const GutterHalves h = sheet.GetXGutter(g, kFront);
    n.xGutters.push_back({h.first, h.second});
  }
  for (int g = 0; g + 1 < rows; ++g) {
    const GutterHalves h = sheet.GetYGutter(g, kFront);
    n.yGutters.push_back({h.first, h.second});
  }
  return n;
}

namespace {

// The sizes of the picture at one room (the control less its margin).
struct Trial {
  double scale = 0, cellW = 0, cellH = 0, blockW = 0, blockH = 0, sheetW = 0, sheetH = 0;
  std::vector<double> xHalves, yHalves;
};

// The rounded halves at `scale`; false when one alone is wider than the
// room (only a grid folded back by negative gutters gets there).
bool RoundHalves(const std::vector<std::array<double, 2>>& gaps, double scale, double room, std::vector<double>& out,
                 double& sum) {
  out.clear();
  sum = 0;
  for (const auto& g : gaps) {
    for (double h : g) {
      const double r = Round(scale * h);
      // The test is negated so a half that is not a number also fails.
      if (!(std::abs(r) <= room)) return false;
      out.push_back(r);
      sum += r;
    }
  }
  return true;
}

// Lays the sheet out in a room of w x h pixels; whether the page block and
// the sheet both fit into the control's room of fitW x fitH.
bool TryRoom(const PickerSheetNumbers& sheet, std::int64_t w, std::int64_t h, double fitW, double fitH, Trial& t) {
  // The scale fits the content into the trial room; the checks below use the control's whole room,
  // since rounding can push sizes past the trial room.
  t.scale = std::min(static_cast<double>(w) / sheet.ContentWidth(), static_cast<double>(h) / sheet.ContentHeight());
  // Cells are odd so a centre pixel splits them evenly: 0.5 pixels per millimetre on a 100 mm trim
  // gives 50, then 49.
  t.cellW = OddBelow(t.scale * sheet.trimWidth);
  t.cellH = OddBelow(t.scale * sheet.trimHeight);
  if (!(t.cellW <= fitW && t.cellH <= fitH)) return false;
  double xSum = 0, ySum = 0;
  if (!RoundHalves(sheet.xGutters, t.scale, fitW, t.xHalves, xSum) ||
      !RoundHalves(sheet.yGutters, t.scale, fitH, t.yHalves, ySum))
    return false;
  t.blockW = sheet.columns * t.cellW + xSum;
  t.blockH = sheet.rows * t.cellH + ySum;
  t.sheetW = std::max(0.0, Round(t.scale * sheet.sheetWidth));
  t.sheetH = std::max(0.0, Round(t.scale * sheet.sheetHeight));
  return t.blockW <= fitW && t.sheetW <= fitW && t.blockH <= fitH && t.sheetH <= fitH;
}

}  // namespace

SheetPickerLayout::SheetPickerLayout(const PickerSheetNumbers& sheet, int width, int height) {
  const int columns = sheet.columns, rows = sheet.rows;
  // Here the gutter lists hold one pair per gap, and each axis holds no more than
  // kMaxGridRowsOrColumns cells.
  if (columns < 1 || rows < 1 || columns > kMaxGridRowsOrColumns || rows > kMaxGridRowsOrColumns ||
      sheet.xGutters.size() != static_cast<std::size_t>(columns - 1) ||
      sheet.yGutters.size() != static_cast<std::size_t>(rows - 1))
    return;
  const double contentW = sheet.ContentWidth(), contentH = sheet.ContentHeight();
  if (!(contentW > 0) || !(contentH > 0) || !std::isfinite(contentW) || !std::isfinite(contentH)) return;
  const std::int64_t roomW = static_cast<std::int64_t>(width) - kMargin;
  const std::int64_t roomH = static_cast<std::int64_t>(height) - kMargin;
  const double fitW = static_cast<double>(roomW), fitH = static_cast<double>(roomH);

  // The room shrinks a pixel each way until everything fits. Every size
  // grows with the scale, so the first room that fits is the largest one
  // that does, and halving finds it in a few steps even in a huge control.
  // (Negative gutter halves shrink the block as the scale grows; the
  // picture is then one that fits, not always the largest.)
  const std::int64_t shift = roomH - roomW;  // h = w + shift
  // lo keeps both trial sides at least one pixel; a 200 x 150 room has shift -50, so lo is 51 (a
  // 51 x 1 trial) and hi is 200.
  std::int64_t lo = std::max<std::int64_t>(1, 1 - shift), hi = roomW;
  if (hi < lo) return;
  Trial t;
  // The full room is tried first; otherwise the search keeps lo as a room that fits and hi as one
  // that does not.
  if (!TryRoom(sheet, hi, hi + shift, fitW, fitH, t)) {
    if (!TryRoom(sheet, lo, lo + shift, fitW, fitH, t)) return;
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (TryRoom(sheet, mid, mid + shift, fitW, fitH, t) ? lo : hi) = mid;
    }
    // t holds the last trial, which may be a failed mid, so the best room is laid out again.
    TryRoom(sheet, lo, lo + shift, fitW, fitH, t);
  }
  // A cell under a pixel, or a block folded back on itself: nothing to show.
  if (!(t.cellW >= 1) || !(t.cellH >= 1) || t.blockW < columns || t.blockH < rows) return;

  const auto bw = static_cast<std::int64_t>(t.blockW), bh = static_cast<std::int64_t>(t.blockH);
  // bw + 1 - columns is the pixel count from the first position to the last, since each right edge
  // sits on its cell's last pixel: one 49 pixel cell in a 100 pixel control starts at (100 - 49) /
  // 2 = 25 and ends at 73.
  const std::int64_t left = (width - (bw + 1 - columns)) / 2, top = (height - (bh + 1 - rows)) / 2;
  // Negative halves can push a position out of the control; the layout then stays empty.
  if (!PlaceAxis(left, static_cast<int>(t.cellW), t.xHalves, width, x_) ||
      !PlaceAxis(top, static_cast<int>(t.cellH), t.yHalves, height, y_)) {
    x_.clear();
    y_.clear();
    return;
  }
  columns_ = columns;
  rows_ = rows;
  cellWidth_ = static_cast<int>(t.cellW);
  cellHeight_ = static_cast<int>(t.cellH);
  block_ = {x_.front(), y_.front(), x_.back() + 1, y_.back() + 1};
  const int sw = static_cast<int>(t.sheetW), sh = static_cast<int>(t.sheetH);
  const int sl = (width - sw) / 2, st = (height - sh) / 2;
  sheet_ = {sl, st, sl + sw, st + sh};
  // Left pixel, the midpoint rounded down, and the last pixel: a sheet of 81 pixels from 10 gives
  // 10, 50, 90.
  sheetX_ = {sl, (sl + sheet_.right - 1) / 2, sheet_.right - 1};
  sheetY_ = {st, (st + sheet_.bottom - 1) / 2, sheet_.bottom - 1};
  // Set last because Empty() tests it, so every return above leaves the layout empty.
  scale_ = t.scale;
}

PixelRect SheetPickerLayout::CellRect(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return {};
  const int l = x_[4 * static_cast<std::size_t>(column)], t = y_[4 * static_cast<std::size_t>(row)];
  return {l, t, l + cellWidth_, t + cellHeight_};
}

PixelRect SheetPickerLayout::GutterLine(int index, bool vertical) const {
  const std::vector<int>& at = vertical ? x_ : y_;
  if (at.empty()) return {};
  // Clamping turns the remembered outer edges into positions: -1 becomes 0, and 4n - 1 becomes 4n
  // - 2 (10 for three columns).
  const int p = at[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(at.size()) - 1))];
  if (vertical) return {p - 2, block_.top + 4, p + 3, block_.bottom - 4};
  return {block_.left + 4, p - 2, block_.right - 4, p + 3};
}

PixelRect SheetPickerLayout::SheetLine(int index, bool vertical) const {
  if (Empty() || index < 0 || index > 2) return {};
  if (vertical) {
    const int p = sheetX_[static_cast<std::size_t>(index)];
    return {p - 2, sheet_.top + 4, p + 3, sheet_.bottom - 4};
  }
  const int p = sheetY_[static_cast<std::size_t>(index)];
  return {sheet_.left + 4, p - 2, sheet_.right - 4, p + 3};
}

PixelRect SheetPickerLayout::CollationPlace(int xIndex, int yIndex) const {
  if (!HasX(xIndex) || !HasY(yIndex)) return {};
  // The segment runs along the page beside the gutter, an eighth of the
  // page's length shorter at each end.
  if (xIndex % 4 == 3 && yIndex % 4 == 1) {
    const int x = x_[static_cast<std::size_t>(xIndex)];
    const int from = y_[static_cast<std::size_t>(yIndex - 1)], to = y_[static_cast<std::size_t>(yIndex + 1)] + 1;
    // A page from 20 to 59 gives to = 60, length 40 and cut 5, so the segment covers pixels 25 ..
    // 54.
    const int cut = (to - from) / 8;
    return {x - 2, from + cut, x + 3, to - cut};
  }
  if (yIndex % 4 == 3 && xIndex % 4 == 1) {
    const int y = y_[static_cast<std::size_t>(yIndex)];
    const int from = x_[static_cast<std::size_t>(xIndex - 1)], to = x_[static_cast<std::size_t>(xIndex + 1)] + 1;
    const int cut = (to - from) / 8;
    return {from + cut, y - 2, to - cut, y + 3};
  }
  return {};
}

std::vector<PickerPosition> SheetPickerLayout::GutterPoints() const {
  // Every position of a column gutter, and the row gutters' positions
  // elsewhere.
  std::vector<PickerPosition> out;
  if (Empty()) return out;
  const int lastX = static_cast<int>(x_.size()) - 1, lastY = static_cast<int>(y_.size()) - 1;
  // Gutter columns take every y position; each of the three other x positions per column takes
  // only the rows' gutter centres, so crossings are counted once.
  out.reserve(static_cast<std::size_t>(columns_ - 1) * y_.size() + 3 * static_cast<std::size_t>(columns_) * (rows_ - 1));
  for (int xi = 0; xi <= lastX; ++xi) {
    const bool gutter = xi % 4 == 3;
    for (int yi = gutter ? 0 : 3; yi <= lastY; yi += gutter ? 1 : 4) out.push_back({xi, yi});
  }
  return out;
}

std::vector<PickerPosition> SheetPickerLayout::CollationPlaces() const {
  std::vector<PickerPosition> out;
  // Column gutters against every page row, then row gutters against every page column: (c - 1) r +
  // c (r - 1) places; an empty layout has no columns and gives none.
  for (int k = 0; k + 1 < columns_; ++k) {
    for (int j = 0; j < rows_; ++j) out.push_back({4 * k + 3, 4 * j + 1});
  }
  for (int j = 0; j + 1 < rows_; ++j) {
    for (int i = 0; i < columns_; ++i) out.push_back({4 * i + 1, 4 * j + 3});
  }
  return out;
}

std::vector<int> SheetPickerLayout::GutterLines(bool vertical) const {
  std::vector<int> out;
  const int n = vertical ? columns_ : rows_;
  if (n < 1) return out;
  // n + 1 values -1, 3, ..., 4n - 1: for two columns -1, 3, 7.
  for (int i = -1; i <= 4 * n - 1; i += 4) out.push_back(i);
  return out;
}

std::pair<int, int> SheetPickerLayout::CellAt(int x, int y) const {
  if (Empty()) return {-1, -1};
  // Scans gutter centres from the last; the first one strictly left of p gives the cell after it,
  // so a pixel on a gutter centre belongs to the cell before. Centres at 60 and 120 put x = 90 in
  // cell 1.
  auto along = [](const std::vector<int>& at, int cells, int p) {
    for (int k = cells - 2; k >= 0; --k) {
      if (at[4 * static_cast<std::size_t>(k) + 3] < p) return k + 1;
    }
    return 0;
  };
  return {along(x_, columns_, x), along(y_, rows_, y)};
}

std::optional<PickerPosition> SheetPickerLayout::Hit(int type, std::pair<int, int> hovered, int x, int y) const {
  if (Empty()) return std::nullopt;
  switch (type) {
    case kPageBasedPoint:
      return HitPagePoint(hovered, x, y);
    case kSheetBasedPoint:
      return HitSheetPoint(x, y);
    case kGutterBasedPoint:
      return HitGutterPoint(x, y);
    case kGutterBasedLine:
      return HitGutterLine(x, y);
    case kSheetBasedLine:
      return HitSheetLine(x, y);
    case kCollationPlace:
      return HitCollation(x, y);
    default:
      return std::nullopt;
  }
}

std::optional<PickerPosition> SheetPickerLayout::HitPagePoint(std::pair<int, int> hovered, int x, int y) const {
  const auto [column, row] = hovered;
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return std::nullopt;
  // Only the hovered cell's nine points, from the right (bottom) edge back, so where a small cell
  // brings points within 4 pixels of each other the later one wins.
  for (int xi = 4 * column + 2; xi >= 4 * column; --xi) {
    for (int yi = 4 * row + 2; yi >= 4 * row; --yi) {
      if (Near(x, x_[static_cast<std::size_t>(xi)]) && Near(y, y_[static_cast<std::size_t>(yi)])) {
        return PickerPosition{xi, yi};
      }
    }
  }
  return std::nullopt;
}

std::optional<PickerPosition> SheetPickerLayout::HitSheetPoint(int x, int y) const {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      if (Near(x, sheetX_[static_cast<std::size_t>(c)]) && Near(y, sheetY_[static_cast<std::size_t>(r)])) {
        return PickerPosition{c, r};
      }
    }
  }
  return std::nullopt;
}

std::optional<PickerPosition> SheetPickerLayout::HitGutterPoint(int x, int y) const {
  // The highest index along `at` whose pixel is near p.
  auto highest = [](const std::vector<int>& at, int p) -> std::optional<int> {
    for (int i = static_cast<int>(at.size()) - 1; i >= 0; --i) {
      if (Near(p, at[static_cast<std::size_t>(i)])) return i;
    }
    return std::nullopt;
  };
  // The last column gutter near x decides alone: it gives the highest y position near y, or
  // nothing, without trying the row gutters.
  for (int k = columns_ - 2; k >= 0; --k) {
    const int xi = 4 * k + 3;
    if (!Near(x, x_[static_cast<std::size_t>(xi)])) continue;
    if (const auto yi = highest(y_, y)) return PickerPosition{xi, *yi};
    return std::nullopt;
  }
  for (int j = rows_ - 2; j >= 0; --j) {
    const int yi = 4 * j + 3;
    if (!Near(y, y_[static_cast<std::size_t>(yi)])) continue;
    if (const auto xi = highest(x_, x)) return PickerPosition{*xi, yi};
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PickerPosition> SheetPickerLayout::HitCollation(int x, int y) const {
  for (int k = columns_ - 2; k >= 0; --k) {
    for (int j = rows_ - 1; j >= 0; --j) {
      if (CollationPlace(4 * k + 3, 4 * j + 1).Grown(4, 4).Contains(x, y)) return PickerPosition{4 * k + 3, 4 * j + 1};
    }
  }
  for (int i = columns_ - 1; i >= 0; --i) {
    for (int j = rows_ - 2; j >= 0; --j) {
      if (CollationPlace(4 * i + 1, 4 * j + 3).Grown(4, 4).Contains(x, y)) return PickerPosition{4 * i + 1, 4 * j + 3};
    }
  }
  return std::nullopt;
}

std::optional<PickerPosition> SheetPickerLayout::HitGutterLine(int x, int y) const {
  // Bands are grown 4 pixels across; indexes run from 4n - 1 to -1 in the remembered form, which
  // GutterLine clamps to the outer edges.
  for (int i = 4 * columns_ - 1; i >= -1; i -= 4) {
    if (GutterLine(i, true).Grown(4, 0).Contains(x, y)) return PickerPosition{i, 1};
  }
  for (int i = 4 * rows_ - 1; i >= -1; i -= 4) {
    if (GutterLine(i, false).Grown(0, 4).Contains(x, y)) return PickerPosition{i, 0};
  }
  return std::nullopt;
}

std::optional<PickerPosition> SheetPickerLayout::HitSheetLine(int x, int y) const {
  for (int i = 0; i < 3; ++i) {
    if (SheetLine(i, true).Grown(4, 0).Contains(x, y)) return PickerPosition{i, 1};
    if (SheetLine(i, false).Grown(0, 4).Contains(x, y)) return PickerPosition{i, 0};
  }
  return std::nullopt;
}

// ---- the remembered positions ----

SheetPickerState::SheetPickerState(const MarkGrid& grid) : grid_(grid) { Reset(); }

int SheetPickerState::Slot(int type) const {
  switch (type) {
    case kPageBasedPoint:
      return 0;
    case kSheetBasedPoint:
      return 1;
    case kGutterBasedPoint:
      return 2;
    case kCollationPlace:
      return 3;
    case kGutterBasedLine:
      return 4;
    case kSheetBasedLine:
      return 5;
    default:
      return -1;
  }
}

void SheetPickerState::Reset() {
  // Page and sheet points start at the top left, gutter points and collation places at (-1, -1),
  // the gutter line at the top outer edge and the sheet line at the sheet's top.
  positions_ = {PickerPosition{0, 0}, {0, 0}, {-1, -1}, {-1, -1}, {-1, 0}, {0, 0}};
  hovered_ = {-1, -1};
}

int SheetPickerState::LineCells(int vertical) const { return vertical ? grid_.Columns() : grid_.Rows(); }

void SheetPickerState::SetPoint(int type, int a, int b) {
  // The type changes even for a type that is not a point type, which stores nothing.
  type_ = type;
  if (!IsPointPlacement(type)) return;
  positions_[static_cast<std::size_t>(Slot(type))] = {a, b};
  if (type == kPageBasedPoint) {
    // Dividing by 4 finds the cell: 6 (the right edge of column 1) and 7 (the gutter after it)
    // both give 1.
    hovered_ = grid_.InColumns(a) && grid_.InRows(b) ? std::pair{a / 4, b / 4} : std::pair{-1, -1};
  }
}

void SheetPickerState::SetLine(int type, int index, int vertical) {
  type_ = type;
  const int v = vertical ? 1 : 0;
  if (type == kGutterBasedLine) {
    // The outer edges are held outside the grid, one step beyond it, so
    // that they are told apart from any gutter.
    const int last = 4 * LineCells(v) - 2;
    const int held = index <= 0 ? -1 : index >= last ? last + 1 : index;
    positions_[static_cast<std::size_t>(Slot(type))] = {held, v};
  } else if (type == kSheetBasedLine) {
    positions_[static_cast<std::size_t>(Slot(type))] = {index, v};
  }
}

int SheetPickerState::GetFirstIndex() const { return IsPointPlacement(type_) ? Remembered(type_).first : -1; }
int SheetPickerState::GetSecondIndex() const { return IsPointPlacement(type_) ? Remembered(type_).second : -1; }

int SheetPickerState::GetLineIndex() const {
  if (!IsLinePlacement(type_)) return -1;
  const PickerPosition p = Remembered(type_);
  if (type_ == kSheetBasedLine) return p.first;
  // Gutter lines are clamped back to positions: -1 becomes 0, and 11 becomes 10 for three columns.
  return std::max(0, std::min(p.first, 4 * LineCells(p.second) - 2));
}

int SheetPickerState::GetLineOrientation() const { return IsLinePlacement(type_) ? Remembered(type_).second : -1; }

PickerPosition SheetPickerState::Remembered(int type) const {
  const int slot = Slot(type);
  return slot < 0 ? PickerPosition{-1, -1} : positions_[static_cast<std::size_t>(slot)];
}

std::optional<PickerPosition> SheetPickerState::Chosen() const {
  const PickerPosition p = Remembered(type_);
  auto sheetIndex = [](int i) { return i >= 0 && i <= 2; };
  switch (type_) {
    case kSheetBasedPoint:
      if (sheetIndex(p.first) && sheetIndex(p.second)) return p;
      return std::nullopt;
    case kSheetBasedLine:
      if (sheetIndex(p.first)) return p;
      return std::nullopt;
    case kGutterBasedLine: {
      // The clamped index is checked against columns for a vertical line and rows for a horizontal
      // one, but the stored form is returned.
      const int index = GetLineIndex();
      if (p.second ? grid_.InColumns(index) : grid_.InRows(index)) return p;
      return std::nullopt;
    }
    case kPageBasedPoint:
    case kGutterBasedPoint:
    case kCollationPlace:
      if (grid_.InColumns(p.first) && grid_.InRows(p.second)) return p;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void SheetPickerState::Leave() {
  if (type_ != kPageBasedPoint) return;
  const auto chosen = Chosen();
  // The hovered cell goes back to the chosen point's cell, found by dividing by 4.
  hovered_ = chosen ? std::pair{chosen->first / 4, chosen->second / 4} : std::pair{-1, -1};
}

bool SheetPickerState::Pick(const PickerPosition& hit) {
  if (IsPointPlacement(type_)) {
    // Clicking the point already remembered changes nothing and reports false.
    if (Remembered(type_) == hit) return false;
    SetPoint(type_, hit.first, hit.second);
    return true;
  }
  if (IsLinePlacement(type_)) {
    // Hit gives lines in the remembered form, which SetLine keeps unchanged: -1 stays -1 and 4n -
    // 1 stays 4n - 1.
    SetLine(type_, hit.first, hit.second);
    return true;
  }
  return false;
}

}  // namespace tessel
