/*
 * Folding marks: ResetPositions lists the gutter ends and crossings, and the shared line-mark
 * layout hands their gutter corners to AddCorner. FoldLine turns each corner into one line along
 * the gutter centre, or none. NewLineElement makes the same kind of folding element for every
 * line, whatever its side or index.
 */
#include "tessel/imposition/SheetFoldingMark.h"

#include <algorithm>

#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

namespace {

// The line along one axis through a gutter centre at (along, ...): outside
// the content at its first or last edge, the full crossing when both
// gutter halves across it leave room, else what the free distances allow.
// Returns false when nothing remains.
bool FoldLine(double at, double before, double after, double beforeAcross, double afterAcross, double L, double D,
              double& start, double& length) {
  // kUnlimitedDistance before the point marks an outer edge of the content. The line then sits D
  // beyond the point, points outward and has the full length L.
  if (before == kUnlimitedDistance) {
    start = at - D - L;
    length = L;
  } else if (after == kUnlimitedDistance) {
    start = at + D;
    length = L;
  } else if (beforeAcross >= D && afterAcross >= D) {
    start = at - L;
    length = 2 * L;
  } else {
    // Otherwise each half is the free distance less D, kept between 0 and L. Example: before 5,
    // after 20, D 3 and L 10 give halves of 2 and 10, so the line starts at at - 2 with length 12.
    // When both halves are 0 the line starts and ends at the point and is left out.
    const double a = std::min(L, std::max(before - D, 0.0));
    const double b = std::min(L, std::max(after - D, 0.0));
    if (at - a == at + b) return false;
    start = at - a;
    length = a + b;
  }
  return true;
}

}  // namespace

SheetFoldingMark::SheetFoldingMark(TemplateSheet* sheet) : SheetStraightLineMark(sheet, MarkKind::Folding) {
  ResetPositions();
}

common::Ref<SheetMark> SheetFoldingMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetFoldingMark> copy(new SheetFoldingMark(sheet));
  copy->CopyValues(*this);
  copy->CopyLines(*this);
  return copy;
}

void SheetFoldingMark::ResetPositions() {
  std::vector<int> pairs;
  if (Sheet() && Sheet()->Rows() > 0 && Sheet()->Columns() > 0) {
    // Example with 2 rows and 2 columns: lastRow and lastColumn are 7, i and j run over -1, 3 and
    // 7, and the loop keeps (0, 3), (3, 0), (3, 3), (3, 6) and (6, 3). With one row and one column
    // every point is an outer corner and nothing is kept.
    const int lastRow = 4 * Sheet()->Rows() - 1, lastColumn = 4 * Sheet()->Columns() - 1;
    // -1 and the last value stand for the outer sides of the content.
    for (int i = -1; i <= lastRow; i += 4) {
      for (int j = -1; j <= lastColumn; j += 4) {
        const bool outerColumn = j == -1 || j == lastColumn;
        if (i == -1 || i == lastRow) {
          // Outer rows map to the content edges 0 and 4R - 2; the outer corners of the content are
          // skipped.
          if (!outerColumn) pairs.insert(pairs.end(), {i == -1 ? 0 : lastRow - 1, j});
        } else {
          pairs.insert(pairs.end(), {i, j == -1 ? 0 : j == lastColumn ? lastColumn - 1 : j});
        }
      }
    }
  }
  positions = {pairs, pairs};
}

std::string SheetFoldingMark::GetKindName() const { return CatalogName(4, "Folding mark"); }

void SheetFoldingMark::AddCorner(int side, const GridCorner& c) {
  double start = 0, length = 0;
  if (c.kind == kCornerVerticalGutter) {
    // A vertical gutter's line runs along y, and its room across is measured along x.
    if (FoldLine(c.y, c.beforeY, c.afterY, c.beforeX, c.afterX, lineLength, distance, start, length))
      verticalLines_[side].push_back({c.x, start, length});
  } else if (c.kind == kCornerHorizontalGutter) {
    if (FoldLine(c.x, c.beforeX, c.afterX, c.beforeY, c.afterY, lineLength, distance, start, length))
      horizontalLines_[side].push_back({start, c.y, length});
  }
}

CLayoutElement* SheetFoldingMark::NewLineElement(CPageLayoutSet* owner, int, bool vertical, std::size_t,
                                                 const MarkLine& line, const std::vector<std::string>& names) const {
  return new CFoldMarkElement(owner, int(NextUniqueId()), line.x, line.y, line.length, lineWidth, vertical ? 1 : 0, 0,
                              1, names);
}

}  // namespace tessel
