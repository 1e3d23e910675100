/*
 * Straight line mark behaviour shared by its kinds: copying a clone's lines, clearing a side, and
 * turning each computed line into one layout element.
 */
#include "tessel/imposition/SheetStraightLineMark.h"

#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"

namespace tessel {

void SheetStraightLineMark::CopyLines(const SheetStraightLineMark& other) {
  verticalLines_ = other.verticalLines_;
  horizontalLines_ = other.horizontalLines_;
  viewLines_ = other.viewLines_;
}

void SheetStraightLineMark::ClearSide(int side) {
  verticalLines_[side].clear();
  horizontalLines_[side].clear();
}

void SheetStraightLineMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                             CElementRefList& list) const {
  if (!AppliesToSheetSide(side)) return;
  const int s = SideIndex(side);
  std::vector<std::string> names;
  BuildColorNames(names);
  for (bool vertical : {true, false}) {
    const std::vector<MarkLine>& lines = vertical ? verticalLines_[s] : horizontalLines_[s];
    // The kind receives each line's index within its own list; only the position moves by (dx,
    // dy), and the length stays.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const MarkLine moved{lines[i].x + dx, lines[i].y + dy, lines[i].length};
      list.Add(NewLineElement(layout.GetOwner(), s, vertical, i, moved, names));
    }
  }
}

}  // namespace tessel
