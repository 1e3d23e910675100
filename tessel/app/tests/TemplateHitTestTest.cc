// What the template view finds under a point, on sheets of every work style
// laid out by the template itself.
#include <gtest/gtest.h>

#include "tessel/app/templateview/TemplateHitTest.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/FontMetrics.h"

namespace tessel {
namespace {

constexpr int kCaption = 15;

struct StyleCase {
  int style;
  int leftCellOnBack;   // of cells 0 and 1 of the first row, the one on the left of the back
  int upperCellOnBack;  // of cells 0 and 2 of the first column, the upper one on the back
};

// A 2 x 2 sheet of `style` with the given gutter, laid out for 800 x 600.
struct LaidOut {
  explicit LaidOut(int style, double gutter) {
    MeasureTemplateLabelHeights(FixedFontMetrics(), true);
    sheet = &f.AddSheet(style, 2, 2, gutter);
    f.tpl->LayoutForView(800, 600, 0, 0, FixedFontMetrics());
  }
  const ScreenRect& Cell(int c, int side) const { return sheet->Cell(c).Screen(side); }
  TemplateHit At(int x, int y) const { return HitTestTemplate(*f.tpl, x, y, kCaption); }

  testing::TemplateFixture f;
  TemplateSheet* sheet = nullptr;
};

TEST(TemplateHitTest, CellsSidesAndGapsOnEveryWorkStyle) {
  for (const StyleCase& c : {StyleCase{kSheetwiseTurn, 1, 0}, StyleCase{kSheetwiseTumble, 0, 2},
                             StyleCase{kWorkAndTurn, 1, 0}, StyleCase{kWorkAndTumble, 0, 2},
                             StyleCase{kSingleSided, -1, -1}}) {
    SCOPED_TRACE(c.style);
    LaidOut l(c.style, 4);
    const bool twoSided = c.style != kSingleSided;
    for (int side : {kFront, kBack}) {
      if (side == kBack && !twoSided) continue;
      for (int cell = 0; cell < 4; ++cell) {
        const ScreenRect& r = l.Cell(cell, side);
        const TemplateHit hit = l.At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_EQ(hit.signature, l.f.signature.get());
        EXPECT_EQ(hit.sheet, l.sheet);
        EXPECT_EQ(hit.cell, cell);
        EXPECT_EQ(hit.front, side == kFront);
        EXPECT_EQ(hit.columnGap, kNoGap);
        EXPECT_EQ(hit.rowGap, kNoGap);
      }
    }
    // The column gap on each side, between the cells that lie left and
    // right of it there; on the back of the turn styles that is cell 1
    // left of cell 0.
    for (int side : {kFront, kBack}) {
      if (side == kBack && !twoSided) continue;
      const int leftCell = side == kFront ? 0 : c.leftCellOnBack;
      const int upperCell = side == kFront ? 0 : c.upperCellOnBack;
      const ScreenRect& left = l.Cell(leftCell, side);
      const ScreenRect& right = l.Cell(leftCell == 0 ? 1 : 0, side);
      ASSERT_LT(left.right, right.left) << "side " << side;
      const ScreenRect& area = l.sheet->Screen(side);
      TemplateHit hit = l.At((left.right + right.left) / 2, (left.top + left.bottom) / 2);
      EXPECT_EQ(hit.columnGap, 0);
      EXPECT_EQ(hit.columnGapRect, (IRect{left.right - 1, area.top, right.left + 1, area.bottom}));
      EXPECT_EQ(hit.rowGap, kNoGap);
      const ScreenRect& upper = l.Cell(upperCell, side);
      const ScreenRect& lower = l.Cell(upperCell == 0 ? 2 : 0, side);
      ASSERT_LT(upper.bottom, lower.top) << "side " << side;
      hit = l.At((left.left + left.right) / 2, (upper.bottom + lower.top) / 2);
      EXPECT_EQ(hit.rowGap, 0);
      EXPECT_EQ(hit.rowGapRect, (IRect{area.left, upper.bottom - 1, area.right, lower.top + 1}));
      EXPECT_EQ(hit.columnGap, kNoGap);
      // Where the two gaps meet both are found (the column gap wins in the
      // view's dispatch).
      hit = l.At((left.right + right.left) / 2, (upper.bottom + lower.top) / 2);
      EXPECT_EQ(hit.columnGap, 0);
      EXPECT_EQ(hit.rowGap, 0);
      EXPECT_EQ(hit.cell, -1);
    }
    // The caption lines above the sheet belong to it: 7h/4, h for Work &
    // Tumble; h/4 below it.
    const ScreenRect& front = l.sheet->Screen(kFront);
    const int raised = c.style == kWorkAndTumble ? kCaption : 7 * kCaption / 4;
    EXPECT_EQ(l.At(front.left + 1, front.top - raised).sheet, l.sheet);
    EXPECT_EQ(l.At(front.left + 1, front.top - raised - 1).sheet, nullptr);
    const int bottom = twoSided ? l.sheet->Screen(kBack).bottom : front.bottom;
    EXPECT_EQ(l.At(799, bottom + kCaption / 4 - 1).sheet, l.sheet);
    EXPECT_EQ(l.At(799, bottom + kCaption / 4).sheet, nullptr);
  }
}

TEST(TemplateHitTest, AGapOfNoWidthIsHitAtItsBorderPixels) {
  LaidOut l(kSingleSided, 0);
  // The cells touch (their rounded edges may even overlap by a pixel).
  const int right = l.Cell(0, kFront).right, left = l.Cell(1, kFront).left;
  ASSERT_LE(left, right);
  ASSERT_GE(left, right - 1);
  const int y = (l.Cell(0, kFront).top + l.Cell(0, kFront).bottom) / 2;
  EXPECT_EQ(l.At(right - 3, y).columnGap, kNoGap);
  for (int x = right - 2; x <= left + 1; ++x) EXPECT_EQ(l.At(x, y).columnGap, 0) << x;
  EXPECT_EQ(l.At(left + 2, y).columnGap, kNoGap);
}

TEST(TemplateHitTest, OutsideEverySignatureNothingIsFound) {
  LaidOut l(kWorkAndTurn, 4);
  const ViewBox box = l.f.signature->GetViewBox();
  for (int y : {box.top - 1, box.bottom + 1, -1000000}) {
    const TemplateHit hit = l.At(50, y);
    EXPECT_EQ(hit.signature, nullptr);
    EXPECT_EQ(hit.sheet, nullptr);
    EXPECT_EQ(hit.cell, -1);
  }
  // The name line is the signature's but no sheet's.
  const TemplateHit name = l.At(50, box.top);
  EXPECT_EQ(name.signature, l.f.signature.get());
  EXPECT_EQ(name.sheet, nullptr);
}

}  // namespace
}  // namespace tessel
