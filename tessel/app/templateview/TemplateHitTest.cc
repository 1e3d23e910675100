#include "tessel/app/templateview/TemplateHitTest.h"

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"

namespace tessel {

namespace {

bool Contains(const ScreenRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The sheet's hit rectangle: its front, and its back with two sides, over
// the whole width, raised over the caption lines.
bool InSheet(const TemplateSheet& sheet, int x, int y, int h) {
  ScreenRect r = sheet.Screen(kFront);
  if (sheet.WorkStyle() != kSingleSided) {
    const ScreenRect& back = sheet.Screen(kBack);
    r.right = back.right;
    r.bottom = back.bottom;
  }
  r.left = 0;
  r.right = 20000;
  r.top -= sheet.WorkStyle() == kWorkAndTumble ? h : 7 * h / 4;
  r.bottom += h / 4;
  return Contains(r, x, y);
}

// Column gap k between the cells `left` and `right` of the first row.
void ColumnGap(const TemplateSheet& sheet, int side, int x, TemplateHit& hit) {
  const bool mirrored = side == kBack && IsTurnStyle(sheet.WorkStyle());
  const ScreenRect& area = sheet.Screen(side);
  for (int k = 0; k + 1 < sheet.Columns(); ++k) {
    const ScreenRect& left = sheet.Cell(mirrored ? k + 1 : k).Screen(side);
    const ScreenRect& right = sheet.Cell(mirrored ? k : k + 1).Screen(side);
    if (x + 1 >= left.right - 1 && x - 1 <= right.left) {
      hit.columnGap = k;
      hit.columnGapRect = {left.right - 1, area.top, right.left + 1, area.bottom};
      return;
    }
  }
}

// Row gap k between the cells `upper` and `lower` of the first column.
void RowGap(const TemplateSheet& sheet, int side, int y, TemplateHit& hit) {
  const bool mirrored = side == kBack && IsTumbleStyle(sheet.WorkStyle());
  const ScreenRect& area = sheet.Screen(side);
  const int columns = sheet.Columns();
  for (int k = 0; k + 1 < sheet.Rows(); ++k) {
    const ScreenRect& upper = sheet.Cell((mirrored ? k + 1 : k) * columns).Screen(side);
    const ScreenRect& lower = sheet.Cell((mirrored ? k : k + 1) * columns).Screen(side);
    if (y + 1 >= upper.bottom - 1 && y - 1 <= lower.top) {
      hit.rowGap = k;
      hit.rowGapRect = {area.left, upper.bottom - 1, area.right, lower.top + 1};
      return;
    }
  }
}

}  // namespace

TemplateHit HitTestTemplate(const ImpositionTemplate& tpl, int x, int y, int captionHeight) {
  TemplateHit hit;
  for (const SignatureRef& signature : tpl.Signatures()) {
    const ViewBox& box = signature->GetViewBox();
    if (y >= box.top && y <= box.bottom) {
      hit.signature = signature.get();
      break;
    }
  }
  if (!hit.signature) return hit;
  for (int i = 0; i < hit.signature->SheetCount(); ++i) {
    TemplateSheet& sheet = hit.signature->Sheet(i);
    if (InSheet(sheet, x, y, captionHeight)) {
      hit.sheet = &sheet;
      break;
    }
  }
  if (!hit.sheet) return hit;
  const TemplateSheet& sheet = *hit.sheet;
  hit.front = sheet.WorkStyle() == kSingleSided || !Contains(sheet.Screen(kBack), x, y);
  const int side = hit.front ? kFront : kBack;
  for (int c = sheet.CellCount() - 1; c >= 0; --c) {
    if (Contains(sheet.Cell(c).Screen(side), x, y)) {
      hit.cell = c;
      break;
    }
  }
  // A sheet whose cells were never laid out has fewer cells than its grid.
  if (sheet.CellCount() < sheet.Rows() * sheet.Columns()) return hit;
  ColumnGap(sheet, side, x, hit);
  RowGap(sheet, side, y, hit);
  return hit;
}

}  // namespace tessel
