#include "tessel/imposition/SheetCropMark.h"

#include <algorithm>

#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

SheetCropMark::SheetCropMark(TemplateSheet* sheet) : SheetLineMark(sheet, MarkKind::Crop) { ResetPositions(); }

common::Ref<SheetMark> SheetCropMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetCropMark> copy(new SheetCropMark(sheet));
  copy->CopyValues(*this);
  copy->verticalLines_ = verticalLines_;
  copy->horizontalLines_ = horizontalLines_;
  copy->viewLines_ = viewLines_;
  copy->verticalLineLeft_ = verticalLineLeft_;
  copy->horizontalLineTop_ = horizontalLineTop_;
  return copy;
}

void SheetCropMark::ResetPositions() {
  std::vector<int> pairs;
  if (Sheet()) {
    const int rows = Sheet()->Rows(), columns = Sheet()->Columns();
    pairs.reserve(8 * std::size_t(std::max(rows, 0)) * std::size_t(std::max(columns, 0)));
    for (int i = 0; i <= 4 * rows - 2; i += 2)
      for (int j = 0; j <= 4 * columns - 2; j += 2) pairs.insert(pairs.end(), {i, j});
  }
  positions = {pairs, pairs};
}

std::string SheetCropMark::GetKindName() const { return CatalogName(3, "Crop mark"); }

void SheetCropMark::ClearSide(int side) {
  verticalLines_[side].clear();
  horizontalLines_[side].clear();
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
  if (k < kCornerTopLeft || k > kCornerBottomRight) return;
  const bool top = k == kCornerTopLeft || k == kCornerTopRight;
  const bool left = k == kCornerTopLeft || k == kCornerBottomLeft;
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

void SheetCropMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                     CElementRefList& list) const {
  if (!AppliesToSheetSide(side)) return;
  const int s = SideIndex(side);
  std::vector<std::string> names;
  BuildColorNames(names);
  for (std::size_t i = 0; i < verticalLines_[s].size(); ++i) {
    const MarkLine& l = verticalLines_[s][i];
    list.Add(new CCropMarkElement(layout.GetOwner(), int(NextUniqueId()), l.x + dx, l.y + dy, l.length, lineWidth,
                                  1, verticalLineLeft_[s][i] ? 3 : 1, 0, 1, names));
  }
  for (std::size_t i = 0; i < horizontalLines_[s].size(); ++i) {
    const MarkLine& l = horizontalLines_[s][i];
    list.Add(new CCropMarkElement(layout.GetOwner(), int(NextUniqueId()), l.x + dx, l.y + dy, l.length, lineWidth,
                                  0, horizontalLineTop_[s][i] ? 0 : 2, 0, 1, names));
  }
}

}  // namespace tessel
