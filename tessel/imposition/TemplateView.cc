/*
 * Keeps the label line heights that every template view shares, measured once from a font. Also
 * turns millimetre values into clamped view pixels and a side's screen origin, and decides which
 * sides a mark covers.
 */
#include "tessel/imposition/TemplateView.h"

#include <cmath>

#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/FontMetrics.h"

namespace tessel {

namespace {

LabelLineHeights labelHeights;

}  // namespace

const LabelLineHeights& TemplateLabelHeights() {
  MeasureTemplateLabelHeights(ProgramFontMetrics());
  return labelHeights;
}

void MeasureTemplateLabelHeights(const FontMetrics& metrics, bool force) {
  // A nonzero signature line means the heights are already measured; both fields always get the
  // same value.
  if (labelHeights.signatureLine != 0 && !force) return;
  const int h = metrics.TextExtent(Font::kDefault, "T").cy;
  // A font that reports no height still leaves room for the lines.
  const int line = h > 0 && h < kMaxViewPixel ? h * 3 / 2 : 1;
  labelHeights = {line, line};
}

int RoundPixels(double v) {
  if (std::isnan(v)) return 0;
  // Rounds half up: 2.5 gives 3, while -1.7 gives trunc(-1.2) = -1.
  const double r = std::trunc(v + 0.5);
  if (r > kMaxViewPixel) return kMaxViewPixel;
  if (r < -kMaxViewPixel) return -kMaxViewPixel;
  return int(r);
}

SheetViewOrigin::SheetViewOrigin(const TemplateSheet& sheet, int side, double scale)
    : screenLeft(sheet.Screen(side).left),
      screenTop(sheet.Screen(side).top),
      leftMargin(sheet.LeftMargin(side)),
      topMargin(sheet.TopMargin(side)),
      scale(scale) {}

bool MarkHandlesSide(const TemplateSheet& sheet, int sides, int side) {
  if (side == kBack && sheet.WorkStyle() == kSingleSided) return false;
  // Bit 1 stands for the front, bit 2 for the back.
  return (sides & (side == kFront ? 1 : 2)) != 0;
}

}  // namespace tessel
