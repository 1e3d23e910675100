/*
 * Crop marks: ResetPositions lists every page corner, and the shared line-mark layout hands each
 * corner of those points to AddCorner. AddCorner keeps up to two lines per corner and records, in
 * parallel lists, which trim edge each line continues. NewLineElement reads that edge back by the
 * line's index, so the lines and their edge flags must stay the same length; ClearSide empties
 * both together.
 */
#include "tessel/imposition/SheetCropMark.h"

#include <algorithm>

#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

SheetCropMark::SheetCropMark(TemplateSheet* sheet) : SheetStraightLineMark(sheet, MarkKind::Crop) { ResetPositions(); }

common::Ref<SheetMark> SheetCropMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetCropMark> copy(new SheetCropMark(sheet));
  copy->CopyValues(*this);
  copy->CopyLines(*this);
  copy->verticalLineLeft_ = verticalLineLeft_;
  copy->horizontalLineTop_ = horizontalLineTop_;
  return copy;
}

void SheetCropMark::ResetPositions() {
  std::vector<int> pairs;
  if (Sheet()) {
    const int rows = Sheet()->Rows(), columns = Sheet()->Columns();
    pairs.reserve(8 * std::size_t(std::max(rows, 0)) * std::size_t(std::max(columns, 0)));
    // Row and column positions step by 2 from 0 to 4N - 2, the page edges. One row and one column
    // give 0 and 2 each: four pairs for four corners, the 8 ints the reserve made room for.
    for (int i = 0; i <= 4 * rows - 2; i += 2)
      for (int j = 0; j <= 4 * columns - 2; j += 2) pairs.insert(pairs.end(), {i, j});
  }
  // Both sides start from the same list.
  positions = {pairs, pairs};
}

std::string SheetCropMark::GetKindName() const { return CatalogName(3, "Crop mark"); }

void SheetCropMark::ClearSide(int side) {
  SheetStraightLineMark::ClearSide(side);
  verticalLineLeft_[side].clear();
  horizontalLineTop_[side].clear();
}

void SheetCropMark::AddCorner(int side, const GridCorner& c) {
  const double L = lineLength, D = distance;
  const int k = c.kind;
  auto vertical = [&](double x, double y, double l, int left) {
    verticalLines_[side].push_back({x, y, l});
    verticalLineLeft_[side].push_back(left);
  };
  auto horizontal = [&](double x, double y, double l, int top) {
    horizontalLines_[side].push_back({x, y, l});
    horizontalLineTop_[side].push_back(top);
  };
  // Corner kinds other than the four page corners, such as gutter points, print nothing.
  if (k < kCornerTopLeft || k > kCornerBottomRight) return;
  const bool top = k == kCornerTopLeft || k == kCornerTopRight;
  const bool left = k == kCornerTopLeft || k == kCornerBottomLeft;
  // A line needs free distance strictly beyond D. Example: beforeY 5, D 3 and L 10 give a line of
  // length 2 from y - 5 down to y - 3, ending D short of the corner.
  if (top && c.beforeY > D) {
    const double l = std::min(L, c.beforeY - D);
    vertical(c.x, c.y - D - l, l, left ? 1 : 0);
  }
  if (!top && c.afterY > D) vertical(c.x, c.y + D, std::min(L, c.afterY - D), left ? 1 : 0);
  if (left && c.beforeX > D) {
    const double l = std::min(L, c.beforeX - D);
    horizontal(c.x - D - l, c.y, l, top ? 1 : 0);
  }
  if (!left && c.afterX > D) horizontal(c.x + D, c.y, std::min(L, c.afterX - D), top ? 1 : 0);
}

CLayoutElement* SheetCropMark::NewLineElement(CPageLayoutSet* owner, int side, bool vertical, std::size_t index,
                                              const MarkLine& line, const std::vector<std::string>& names) const {
  CropMarkValues values{.x = line.x, .y = line.y, .length = line.length, .lineWidth = lineWidth, .locked = true,
                        .names = names};
  if (vertical) {
    values.direction = LineDirection::kVertical;
    // index matches the line's place in verticalLines_ because vertical() pushes to both lists
    // together.
    values.trimEdge = verticalLineLeft_[side][index] ? TrimEdge::kLeft : TrimEdge::kRight;
  } else {
    values.trimEdge = horizontalLineTop_[side][index] ? TrimEdge::kTop : TrimEdge::kBottom;
  }
  return new CCropMarkElement(owner, int(NextUniqueId()), std::move(values));
}

}  // namespace tessel
