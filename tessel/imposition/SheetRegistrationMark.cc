/*
 * Registration mark behaviour on a template sheet. ResetPositions sets the default grid positions.
 * ClearSide empties a side's symbol centres, and AddCorner appends one for each corner whose free
 * space fits. GenerateElements turns a side's centres into elements, and Write and Read carry the
 * shape after the line mark values.
 */
#include "tessel/imposition/SheetRegistrationMark.h"

#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

SheetRegistrationMark::SheetRegistrationMark(TemplateSheet* sheet) : SheetLineMark(sheet, MarkKind::Registration) {
  // A new mark starts from the default positions of its sheet's grid; without a sheet both
  // position lists are empty.
  ResetPositions();
}

common::Ref<SheetMark> SheetRegistrationMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetRegistrationMark> copy(new SheetRegistrationMark(sheet));
  copy->CopyValues(*this);
  copy->shape = shape;
  copy->centres_ = centres_;
  copy->viewRadius_ = viewRadius_;
  copy->viewCentres_ = viewCentres_;
  return copy;
}

void SheetRegistrationMark::ResetPositions() {
  std::vector<int> pairs;
  if (Sheet()) {
    // Both loops count down, so pairs come out last position first. Example: a 1 x 1 grid gives n
    // and m in 2..0; skipping (1, 1) leaves 8 pairs.
    for (int n = 4 * Sheet()->Columns() - 2; n >= 0; --n) {
      for (int m = 4 * Sheet()->Rows() - 2; m >= 0; --m) {
        if (n % 4 == 3 || m % 4 == 3 || (n % 4 == 1 && m % 4 == 1)) continue;
        pairs.insert(pairs.end(), {m, n});
      }
    }
  }
  positions = {pairs, pairs};
}

std::string SheetRegistrationMark::GetKindName() const { return CatalogName(5, "Registration mark"); }

void SheetRegistrationMark::ClearSide(int side) { centres_[side].clear(); }

void SheetRegistrationMark::AddCorner(int side, const GridCorner& c) {
  // The centre lies d from the corner, so the symbol spans from `distance` to need away from it.
  // Example: lineLength 5 and distance 2 give need 7 and d 4.5; a top-left corner with 8 mm free
  // to the left but 6 mm above gets no symbol.
  const double need = lineLength + distance, d = distance + lineLength / 2;
  const bool left = need <= c.beforeX, right = need <= c.afterX, up = need <= c.beforeY, down = need <= c.afterY;
  auto add = [&](double x, double y) { centres_[side].push_back({x, y}); };
  switch (c.kind) {
    case kCornerTopLeft:
      if (left && up) add(c.x - d, c.y - d);
      break;
    case kCornerTopRight:
      if (right && up) add(c.x + d, c.y - d);
      break;
    case kCornerBottomLeft:
      if (left && down) add(c.x - d, c.y + d);
      break;
    case kCornerBottomRight:
      if (right && down) add(c.x + d, c.y + d);
      break;
    // Edge middles check only the one direction they face.
    case kCornerLeftMiddle:
      if (left) add(c.x - d, c.y);
      break;
    case kCornerRightMiddle:
      if (right) add(c.x + d, c.y);
      break;
    case kCornerTopMiddle:
      if (up) add(c.x, c.y - d);
      break;
    case kCornerBottomMiddle:
      if (down) add(c.x, c.y + d);
      break;
    default:
      break;
  }
}

void SheetRegistrationMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                             CElementRefList& list) const {
  if (!AppliesToSheetSide(side)) return;
  std::vector<std::string> names;
  BuildColorNames(names);
  const double half = lineLength / 2;
  for (const MarkPoint& c : centres_[SideIndex(side)])
    list.Add(new CRegMarkElement(layout.GetOwner(), int(NextUniqueId()), c.x - half + dx, c.y - half + dy, lineLength,
                                 lineWidth, shape, 0, 1, names));
}

void SheetRegistrationMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  WriteLineValues(record);
  record.ListPiece(std::to_string(shape));
  record.End();
}

// Reads the pieces in the order Write writes them, so the two must change together.
void SheetRegistrationMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  ReadLineValues(reader);
  shape = reader.ReadInt();
}

}  // namespace tessel
