/*
 * Keeps a press sheet's dimensions, gutters, geometry and marks. SetPendingDimensions stores a new
 * grid, and ApplyDimensions then rebuilds the row-major cell array and both gutter arrays.
 * ComputeCells places the front cell rectangles from the trim size and gutter halves, mirrors them
 * to the back according to the work style, and then lays out the marks. ComputeBleedRects, called
 * after it, grows each cell into its neighbouring gutter halves or the margins. Paper size and
 * margins come from a positive stored size with positioning words, or from fixed margins and the
 * marks' space needs. Marks are shared references whose sheet_ pointer is set when a mark is added
 * and cleared when the sheet lets go of it.
 */
#include "tessel/imposition/TemplateSheet.h"

#include <algorithm>
#include <numeric>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/Signature.h"

namespace tessel {

namespace {

// The back rotation a new cell gets for the head position h: turning the
// sheet keeps the head of a top or bottom head, tumbling it flips it.
int DefaultBackRotation(int workStyle, int head) {
  // Heads 0 and 2 count as upright. Worked examples: a turn style with head 1 gives (1 + 2) % 4 =
  // 3, and any other style with head 0 gives 2.
  const bool upright = head == 0 || head == 2;
  if (IsTurnStyle(workStyle)) return upright ? head : (head + 2) % 4;
  return upright ? (head + 2) % 4 : head;
}

// The gutter array of `gaps` gaps, keeping the gaps of the old array that
// still exist, or set to half the initial value when `initial` is set.
std::vector<double> ResizedGutters(const std::vector<double>& old, int gaps, bool initial, double initialValue) {
  // Each gap has two halves, so 3 columns give 2 gaps and 4 values. With the initial flag and a
  // value of 6, every half becomes 3.
  std::vector<double> out(2 * static_cast<std::size_t>(gaps), initial ? initialValue / 2 : 0.0);
  // The old values are copied by position, so gap g keeps its halves at 2g and 2g + 1. Shrinking
  // the array drops the trailing gaps, and growing it adds gaps at zero.
  if (!initial) std::copy_n(old.begin(), std::min(old.size(), out.size()), out.begin());
  return out;
}

// The left (top) margin of a custom size from the side's positioning.
double CustomStartMargin(unsigned word, double value, double paper, double content) {
  switch (word) {
    case kPositionFromStart: return value;
    // Worked example: paper 210, value 10 and content 150 give a left margin of 210 - 10 - 150 =
    // 50.
    case kPositionFromEnd: return paper - value - content;
    default: return (paper - content) / 2;  // centred, and any word a custom size does not know
  }
}

}  // namespace

TemplateSheet::TemplateSheet(Signature* signature, int id, const TemplateSheet* source)
    : id_(id != 0 ? id : NextSheetId()), signature_(signature) {
  // Only settings and pending values are copied. rows_, columns_ and the cells stay empty until
  // ApplyDimensions builds them.
  if (!source) return;
  pendingWorkStyle_ = source->pendingWorkStyle_;
  width_ = source->width_;
  height_ = source->height_;
  pendingRows_ = source->pendingRows_;
  pendingColumns_ = source->pendingColumns_;
  autoBackPosition_ = source->autoBackPosition_;
  autoBackMargins_ = source->autoBackMargins_;
  positioning_ = source->positioning_;
  applyInitialColumnGutter_ = source->applyInitialColumnGutter_;
  applyInitialRowGutter_ = source->applyInitialRowGutter_;
  initialColumnGutter_ = source->initialColumnGutter_;
  initialRowGutter_ = source->initialRowGutter_;
  // Each clone is made for this sheet, and AddMark points its sheet_ here.
  for (const auto& mark : source->marks_) AddMark(mark->Clone(this));
}

// Clears sheet_ on marks that other lists may still hold, so they do not point at a destroyed
// sheet.
TemplateSheet::~TemplateSheet() { LeaveMarks(); }

std::unique_ptr<TemplateSheet> TemplateSheet::Clone(Signature* signature, bool newId, bool resetNumbers) const {
  // Built without a source so that marks are cloned only once, below. Unlike the constructor's
  // copy, the dimensions in force are copied here as well.
  auto copy = std::make_unique<TemplateSheet>(signature, newId ? 0 : id_);
  copy->sequenceNumber_ = sequenceNumber_;
  copy->workStyle_ = workStyle_;
  copy->width_ = width_;
  copy->height_ = height_;
  copy->rows_ = rows_;
  copy->columns_ = columns_;
  copy->autoBackPosition_ = autoBackPosition_;
  copy->autoBackMargins_ = autoBackMargins_;
  copy->positioning_ = positioning_;
  copy->pendingWorkStyle_ = pendingWorkStyle_;
  copy->pendingRows_ = pendingRows_;
  copy->pendingColumns_ = pendingColumns_;
  copy->applyInitialColumnGutter_ = applyInitialColumnGutter_;
  copy->applyInitialRowGutter_ = applyInitialRowGutter_;
  copy->initialColumnGutter_ = initialColumnGutter_;
  copy->initialRowGutter_ = initialRowGutter_;
  copy->cells_ = cells_;  // one block copy; then what a copied cell does not keep
  for (PageCell& cell : copy->cells_) {
    // Pending flags never carry over into a copy. With resetNumbers, both sides' numbers become 1.
    cell.pending_ = {false, false};
    if (resetNumbers) cell.number_ = {1, 1};
  }
  copy->columnGutters_ = columnGutters_;
  copy->rowGutters_ = rowGutters_;
  copy->screen_ = screen_;
  for (const auto& mark : marks_) copy->AddMark(mark->Clone(copy.get()));
  return copy;
}

// Null whenever the sheet has no signature yet.
ImpositionTemplate* TemplateSheet::Template() const { return signature_ ? signature_->Template() : nullptr; }

// ---- dimensions ----

void TemplateSheet::SetPendingDimensions(int workStyle, int rows, int columns) {
  // Both checks run before any assignment, so a refused value leaves all three pending fields as
  // they were.
  CheckWorkStyle(workStyle);
  CheckGrid(rows, columns);
  pendingWorkStyle_ = workStyle;
  pendingRows_ = rows;
  pendingColumns_ = columns;
}

void TemplateSheet::ApplyDimensions(bool recompute) {
  // Checked again because the pending values may have been copied from another sheet rather than
  // set here.
  CheckWorkStyle(pendingWorkStyle_);
  CheckGrid(pendingRows_, pendingColumns_);
  // Without recompute the caller promises arrays of the pending size; when
  // they are not, they are rebuilt all the same, so the grid and its arrays
  // can never disagree.
  const bool rebuild = recompute || pendingRows_ != rows_ || pendingColumns_ != columns_ ||
                       cells_.size() != std::size_t(rows_) * std::size_t(columns_);
  if (rebuild) {
    // An empty array counts as 0 x 0, so the copy loop below never reads from cells_.
    const int oldRows = cells_.empty() ? 0 : rows_;
    const int oldColumns = cells_.empty() ? 0 : columns_;
    const ImpositionTemplate* tpl = Template();
    // Without a template, new cells take head 0.
    const int h = tpl ? tpl->HeadPosition() : 0;
    // c - h is the offset from front to back rotation for this work style. The + 4 below keeps the
    // sum from going negative before % 4. Example: a turn style with h = 1 gives c = 3, so a kept
    // front rotation of 2 gets back rotation (2 + 3 - 1 + 4) % 4 = 0.
    const int c = DefaultBackRotation(pendingWorkStyle_, h);
    std::vector<PageCell> cells(std::size_t(pendingRows_) * std::size_t(pendingColumns_));
    for (int i = 0; i < pendingRows_; ++i) {
      for (int j = 0; j < pendingColumns_; ++j) {
        PageCell& cell = cells[std::size_t(i) * pendingColumns_ + j];
        if (i < oldRows && j < oldColumns) {
          // Old cells are indexed with the old column stride, so a cell keeps its row and column,
          // not its index.
          const PageCell& old = cells_[std::size_t(i) * oldColumns + j];
          cell.number_ = old.number_;
          cell.rotation_[kFront] = old.rotation_[kFront];
          cell.rotation_[kBack] = (old.rotation_[kFront] + c - h + 4) % 4;
        } else {
          cell.rotation_ = {h, c};
        }
      }
    }
    auto columnGutters =
        ResizedGutters(columnGutters_, pendingColumns_ - 1, applyInitialColumnGutter_, initialColumnGutter_);
    // With 1 row this is 0 gaps and an empty array.
    auto rowGutters = ResizedGutters(rowGutters_, pendingRows_ - 1, applyInitialRowGutter_, initialRowGutter_);
    // Everything is allocated; from here nothing can fail half-way.
    columnGutters_ = std::move(columnGutters);
    rowGutters_ = std::move(rowGutters);
    // The initial gutters apply only once. Later rebuilds keep the existing gutter values.
    applyInitialColumnGutter_ = false;
    applyInitialRowGutter_ = false;
    cells_ = std::move(cells);
    // Numbers may have moved or been dropped, so the signature's page count is marked stale.
    InvalidatePageCount();
  }
  workStyle_ = pendingWorkStyle_;
  rows_ = pendingRows_;
  columns_ = pendingColumns_;
  // Runs even when nothing was rebuilt, so marks return to their default positions on every apply.
  for (const auto& mark : marks_) mark->ResetPositions();
  // Without recompute or a template, the cell rectangles are not recomputed and stay as they were,
  // possibly all zero.
  if (recompute && Template()) ComputeCells();
}

// ---- size and placement ----

void TemplateSheet::SetStoredSize(double width, double height) {
  CheckFinite("sheet width", width);
  CheckFinite("sheet height", height);
  width_ = width;
  height_ = height;
}

void TemplateSheet::SetAutoSize(bool automatic) {
  // The sign alone switches between custom and automatic, and the magnitude keeps the last custom
  // size. Example: 297 becomes -297 and back again. A stored 0 stays 0 and so stays automatic.
  width_ = automatic ? -std::abs(width_) : std::abs(width_);
  height_ = automatic ? -std::abs(height_) : std::abs(height_);
}

void TemplateSheet::SetPositioning(int side, const SidePositioning& positioning) {
  const int s = SideIndex(side);
  CheckFinite("horizontal positioning value", positioning.horizontalValue);
  CheckFinite("vertical positioning value", positioning.verticalValue);
  positioning_[s] = positioning;
}

void TemplateSheet::SetInitialGutters(bool applyColumns, double columnGutter, bool applyRows, double rowGutter) {
  CheckNotNegative("initial column gutter", columnGutter);
  CheckNotNegative("initial row gutter", rowGutter);
  applyInitialColumnGutter_ = applyColumns;
  initialColumnGutter_ = columnGutter;
  applyInitialRowGutter_ = applyRows;
  initialRowGutter_ = rowGutter;
}

// ---- cells ----

std::size_t TemplateSheet::CheckedIndex(int index) const {
  // The negative case is tested first, because casting a negative index to size_t would wrap to a
  // huge value.
  if (index < 0 || std::size_t(index) >= cells_.size())
    throw std::out_of_range("cell " + std::to_string(index) + " is not on a sheet of " + std::to_string(cells_.size()) +
                            " cells");
  return std::size_t(index);
}

const PageCell& TemplateSheet::Cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
    throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") is not on a " +
                            std::to_string(rows_) + " x " + std::to_string(columns_) + " sheet");
  // Row-major order with stride columns_, the same indexing ComputeCells uses.
  return cells_[std::size_t(row) * columns_ + column];
}

void TemplateSheet::SetPageNumber(int index, int side, int number) {
  // An index outside the grid throws here, before any number changes.
  PageCell& cell = Cell(index);
  cell.number_[SideIndex(side)] = number;
  InvalidatePageCount();
}

void TemplateSheet::InvalidatePageCount() {
  // A sheet without a signature has no page count to invalidate.
  if (signature_) signature_->InvalidatePageCount();
}

// ---- gutters ----

void TemplateSheet::SetGutterArrays(std::vector<double> columnGutters, std::vector<double> rowGutters) {
  // A 0 x 0 sheet expects empty arrays instead of 2 * (-1) values.
  const std::size_t columnValues = columns_ > 0 ? 2 * std::size_t(columns_ - 1) : 0;
  const std::size_t rowValues = rows_ > 0 ? 2 * std::size_t(rows_ - 1) : 0;
  if (columnGutters.size() != columnValues)
    throw ImpositionValueError("column gutter values", std::to_string(columnGutters.size()) + " values",
                               "the sheet has " + std::to_string(columnValues));
  if (rowGutters.size() != rowValues)
    throw ImpositionValueError("row gutter values", std::to_string(rowGutters.size()) + " values",
                               "the sheet has " + std::to_string(rowValues));
  // Every value is checked before either array is moved in, so a refusal changes nothing.
  for (double v : columnGutters) CheckNotNegative("column gutter", v);
  for (double v : rowGutters) CheckNotNegative("row gutter", v);
  columnGutters_ = std::move(columnGutters);
  rowGutters_ = std::move(rowGutters);
}

void TemplateSheet::CheckGap(int gap, int gaps, const char* field) const {
  if (gap < 0 || gap >= gaps)
    throw std::out_of_range(std::string(field) + " " + std::to_string(gap) + " is not one of the sheet's " +
                            std::to_string(std::max(gaps, 0)) + " gaps");
}

namespace {

// Indexes of the (first, second) halves of a gap in its array as seen from
// a side, mirrored when that side is the mirrored back.
std::pair<std::size_t, std::size_t> GapHalves(int gap, int gaps, bool mirrored) {
  // A mirrored view counts gaps from the far end and swaps the halves. Example: with 3 gaps,
  // mirrored gap 0 maps to g = 2 and indexes {5, 4}.
  if (!mirrored) return {2 * std::size_t(gap), 2 * std::size_t(gap) + 1};
  const std::size_t g = std::size_t(gaps - 1 - gap);
  return {2 * g + 1, 2 * g};
}

}  // namespace

GutterHalves TemplateSheet::GetXGutter(int gap, int side) const {
  CheckGap(gap, columns_ - 1, "column gap");
  // Column gaps mirror only on the back of a turn style. Row gaps mirror only on the back of a
  // tumble style.
  const auto [a, b] = GapHalves(gap, columns_ - 1, SideIndex(side) == kBack && IsTurnStyle(workStyle_));
  return {columnGutters_[a], columnGutters_[b]};
}

GutterHalves TemplateSheet::GetYGutter(int gap, int side) const {
  CheckGap(gap, rows_ - 1, "row gap");
  const auto [a, b] = GapHalves(gap, rows_ - 1, SideIndex(side) == kBack && IsTumbleStyle(workStyle_));
  return {rowGutters_[a], rowGutters_[b]};
}

void TemplateSheet::SetXGutter(int gap, int side, double first, double second) {
  CheckGap(gap, columns_ - 1, "column gap");
  const int s = SideIndex(side);
  CheckNotNegative("gutter half", first);
  CheckNotNegative("gutter half", second);
  // On a mirrored back, the two views address different gaps, so gap g and its mirror gap both get
  // the halves, swapped in the mirror. The given side is written last, so it wins where both views
  // meet. Example: with 3 gaps, back view of gap 1 writes {3, 2} = (first, second), then the front
  // writes {2, 3}.
  for (int view : {1 - s, s}) {
    const auto [a, b] = GapHalves(gap, columns_ - 1, view == kBack && IsTurnStyle(workStyle_));
    columnGutters_[a] = first;
    columnGutters_[b] = second;
  }
  // Rectangles and marks are brought up to date with the new gutters before the job is rebuilt.
  ComputeCells();
  if (ImpositionTemplate* tpl = Template()) tpl->RebuildJob();
}

void TemplateSheet::SetYGutter(int gap, int side, double first, double second) {
  CheckGap(gap, rows_ - 1, "row gap");
  const int s = SideIndex(side);
  CheckNotNegative("gutter half", first);
  CheckNotNegative("gutter half", second);
  for (int view : {1 - s, s}) {
    const auto [a, b] = GapHalves(gap, rows_ - 1, view == kBack && IsTumbleStyle(workStyle_));
    rowGutters_[a] = first;
    rowGutters_[b] = second;
  }
  ComputeCells();
  if (ImpositionTemplate* tpl = Template()) tpl->RebuildJob();
}

// ---- geometry ----

double TemplateSheet::TrimWidth() const {
  const ImpositionTemplate* tpl = Template();
  // Without a template, the default trim size from ImpositionTemplate is used.
  return tpl ? tpl->TrimWidth() : ImpositionTemplate::kDefaultTrimWidth;
}

double TemplateSheet::TrimHeight() const {
  const ImpositionTemplate* tpl = Template();
  return tpl ? tpl->TrimHeight() : ImpositionTemplate::kDefaultTrimHeight;
}

double TemplateSheet::ContentWidth() const {
  // Trim times columns, plus every gutter half. Example: trim 100, 3 columns and four halves of
  // 2.5 give 310.
  return TrimWidth() * columns_ + std::accumulate(columnGutters_.begin(), columnGutters_.end(), 0.0);
}

double TemplateSheet::ContentHeight() const {
  return TrimHeight() * rows_ + std::accumulate(rowGutters_.begin(), rowGutters_.end(), 0.0);
}

double TemplateSheet::Bleed() const {
  const ImpositionTemplate* tpl = Template();
  return tpl ? tpl->Bleed() : 0.0;
}

double TemplateSheet::Width(int side) const {
  // In Work & Turn the stored width spans both sides next to each other, so each side gets half.
  // ComputeBleedRects shifts the back by this half width.
  if (IsCustomWidth()) return workStyle_ == kWorkAndTurn ? width_ / 2 : width_;
  return ContentWidth() + AutoLeftMargin(side) + AutoRightMargin(side);
}

double TemplateSheet::Height(int side) const {
  if (IsCustomHeight()) return workStyle_ == kWorkAndTumble ? height_ / 2 : height_;
  return ContentHeight() + AutoTopMargin(side) + AutoBottomMargin(side);
}

double TemplateSheet::LeftMargin(int side) const {
  if (!IsCustomWidth()) return AutoLeftMargin(side);
  const SidePositioning& p = Positioning(side);
  // A custom size positions the content inside the side's own width, using the positioning word.
  return CustomStartMargin(p.horizontalWord, p.horizontalValue, Width(side), ContentWidth());
}

double TemplateSheet::RightMargin(int side) const {
  if (!IsCustomWidth()) return AutoRightMargin(side);
  // The remainder, so that left margin + content + right margin always equals Width(side).
  return Width(side) - ContentWidth() - LeftMargin(side);
}

double TemplateSheet::TopMargin(int side) const {
  if (!IsCustomHeight()) return AutoTopMargin(side);
  const SidePositioning& p = Positioning(side);
  return CustomStartMargin(p.verticalWord, p.verticalValue, Height(side), ContentHeight());
}

double TemplateSheet::BottomMargin(int side) const {
  if (!IsCustomHeight()) return AutoBottomMargin(side);
  return Height(side) - ContentHeight() - TopMargin(side);
}

double TemplateSheet::MarkSpace(double (SheetMark::*space)(int) const, int side) const {
  // The result starts at the bleed, so an automatic margin is never smaller than the job bleed.
  double most = Bleed();
  // Calls the chosen SheetMark space function through a member pointer, keeping the largest value
  // over all marks.
  for (const auto& mark : marks_) most = std::max(most, ((*mark).*space)(side));
  return most;
}

double TemplateSheet::AutoLeftMargin(int side) const {
  const SidePositioning& p = Positioning(side);
  // A flag test, not an equality test: both fixed-margin flags may be set together.
  if (p.horizontalWord & kFixedStartMargin) return UnpackFixedMargins(p.horizontalValue).first;
  return MarkSpace(&SheetMark::SpaceLeft, side);
}

double TemplateSheet::AutoRightMargin(int side) const {
  const SidePositioning& p = Positioning(side);
  if (p.horizontalWord & kFixedEndMargin) return UnpackFixedMargins(p.horizontalValue).second;
  return MarkSpace(&SheetMark::SpaceRight, side);
}

double TemplateSheet::AutoTopMargin(int side) const {
  const SidePositioning& p = Positioning(side);
  if (p.verticalWord & kFixedStartMargin) return UnpackFixedMargins(p.verticalValue).first;
  return MarkSpace(&SheetMark::SpaceTop, side);
}

double TemplateSheet::AutoBottomMargin(int side) const {
  const SidePositioning& p = Positioning(side);
  if (p.verticalWord & kFixedEndMargin) return UnpackFixedMargins(p.verticalValue).second;
  return MarkSpace(&SheetMark::SpaceBottom, side);
}

void TemplateSheet::MirrorToBack(const DRect& front, DRect& back) const {
  if (IsTurnStyle(workStyle_)) {
    const double cw = ContentWidth();
    // Turn mirrors x across the content width. Example: with content width 310, front x 0..100
    // becomes back x 210..310.
    back = {cw - front.x1, front.y0, cw - front.x0, front.y1};
  } else if (IsTumbleStyle(workStyle_)) {
    const double ch = ContentHeight();
    back = {front.x0, ch - front.y1, front.x1, ch - front.y0};
  }
}

void TemplateSheet::ComputeCells() {
  const double tw = TrimWidth(), th = TrimHeight();
  double y = 0;
  for (int i = 0; i < rows_; ++i) {
    double x = 0;
    for (int j = 0; j < columns_; ++j) {
      PageCell& cell = cells_[std::size_t(i) * columns_ + j];
      cell.rect_[kFront] = {x, y, x + tw, y + th};
      MirrorToBack(cell.rect_[kFront], cell.rect_[kBack]);
      // x advances only between columns, so no gutter past the last gap is ever read. Gap j's
      // halves sit at 2j and 2j + 1.
      if (j < columns_ - 1) x += tw + columnGutters_[2 * j] + columnGutters_[2 * j + 1];
    }
    if (i < rows_ - 1) y += th + rowGutters_[2 * i] + rowGutters_[2 * i + 1];
  }
  // Marks are laid out only after every cell rectangle is in place.
  LayoutMarks();
}

void TemplateSheet::LayoutMarks() {
  // Marks placed against the content go first: the marks placed against the
  // sheet then see the margins that the first ones need.
  SheetMarkList later;
  for (const auto& mark : marks_) {
    // Marks on either side go first. The others then see margins that already include what the
    // first ones need.
    if (mark->IsOnSide(kFront) || mark->IsOnSide(kBack))
      mark->Layout();
    else
      later.push_back(mark);
  }
  for (const auto& mark : later) mark->Layout();
}

void TemplateSheet::ComputeBleedRects() {
  const double b = Bleed();
  // No edge grows further than the bleed, even into a wider gutter or margin.
  auto cap = [b](double room) { return std::min(b, room); };
  const double l0 = LeftMargin(kFront), r0 = RightMargin(kFront), t0 = TopMargin(kFront), b0 = BottomMargin(kFront);
  const bool twoSided = workStyle_ != kSingleSided;
  const bool turn = IsTurnStyle(workStyle_), tumble = IsTumbleStyle(workStyle_);
  // The back's outer edges bleed into the back's own margins, on both axes:
  // a back positioned apart from the front must not bleed off its paper.
  const double l1 = twoSided ? LeftMargin(kBack) : 0, r1 = twoSided ? RightMargin(kBack) : 0;
  const double t1 = twoSided ? TopMargin(kBack) : 0, b1 = twoSided ? BottomMargin(kBack) : 0;
  // Work & Turn places the back to the right of the front, and Work & Tumble places it below.
  // Other styles need no shift.
  const double shiftX = workStyle_ == kWorkAndTurn ? Width(kFront) : 0;
  const double shiftY = workStyle_ == kWorkAndTumble ? Height(kFront) : 0;
  const int lastRow = rows_ - 1, lastColumn = columns_ - 1;
  for (int i = 0; i < rows_; ++i) {
    for (int j = 0; j < columns_; ++j) {
      PageCell& cell = cells_[std::size_t(i) * columns_ + j];
      // On the left, the cell reaches into the second half of gap j - 1, index 2j - 1, which is
      // the half belonging to column j. On the right it reaches into index 2j, its own half of gap
      // j.
      const double eL = cap(j == 0 ? l0 : columnGutters_[2 * j - 1]);
      const double eR = cap(j == lastColumn ? r0 : columnGutters_[2 * j]);
      const double eT = cap(i == 0 ? t0 : rowGutters_[2 * i - 1]);
      const double eB = cap(i == lastRow ? b0 : rowGutters_[2 * i]);
      // On a mirrored axis the back's left (top) neighbour is the front's
      // right (bottom) one.
      const double bL = turn ? (j == lastColumn ? cap(l1) : eR) : (j == 0 ? cap(l1) : eL);
      const double bR = turn ? (j == 0 ? cap(r1) : eL) : (j == lastColumn ? cap(r1) : eR);
      const double bT = tumble ? (i == lastRow ? cap(t1) : eB) : (i == 0 ? cap(t1) : eT);
      const double bB = tumble ? (i == 0 ? cap(b1) : eT) : (i == lastRow ? cap(b1) : eB);
      const DRect& f = cell.rect_[kFront];
      const DRect& k = cell.rect_[kBack];
      cell.bleed_[kFront] = {f.x0 - eL, f.y0 - eT, f.x1 + eR, f.y1 + eB};
      // The back uses its mirrored rectangle, moved into its half of the paper for Work & Turn and
      // Work & Tumble.
      cell.bleed_[kBack] = {k.x0 - bL + shiftX, k.y0 - bT + shiftY, k.x1 + bR + shiftX, k.y1 + bB + shiftY};
    }
  }
}

// ---- marks ----

void TemplateSheet::AddMark(const SheetMarkRef& mark) {
  // Null marks are ignored.
  if (!mark) return;
  mark->sheet_ = this;
  marks_.push_back(mark);
}

void TemplateSheet::SetMarks(const SheetMarkList& marks) {
  // Without this copy, ClearMarks would empty the very list being iterated when it is marks_
  // itself.
  const SheetMarkList keep = marks;  // the list may be our own
  ClearMarks();
  for (const auto& mark : keep) AddMark(mark);
}

void TemplateSheet::AddMarks(const SheetMarkList& marks) {
  // The input is copied because replacing entries of marks_ below would otherwise alter the list
  // being read when the two are the same list.
  const SheetMarkList incoming = marks;
  for (const auto& mark : incoming) {
    if (!mark) continue;
    if (IsOnePerSheetKind(mark->Kind())) {
      // Only the first mark of the same kind is replaced. Any further ones are left in place.
      auto same = std::find_if(marks_.begin(), marks_.end(), [&](const SheetMarkRef& m) { return m->Kind() == mark->Kind(); });
      if (same != marks_.end()) {
        // The replaced mark lets go of the sheet only if it is a different object that still
        // points here.
        if (same->get() != mark.get() && (*same)->sheet_ == this) (*same)->sheet_ = nullptr;
        mark->sheet_ = this;
        *same = mark;
        continue;
      }
    }
    AddMark(mark);
  }
}

void TemplateSheet::ClearMarks() {
  // sheet_ is cleared before the list drops its references, so marks still held elsewhere stop
  // pointing at this sheet.
  LeaveMarks();
  marks_.clear();
}

void TemplateSheet::LeaveMarks() {
  // A mark may outlive the sheet in another holder's list (a dialog's
  // working copy); it must not keep pointing at a sheet that is gone.
  for (const auto& mark : marks_)
    if (mark->sheet_ == this) mark->sheet_ = nullptr;
}

}  // namespace tessel
