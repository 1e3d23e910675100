// What the template views share when they lay out and draw signatures: the
// label line heights, pixel rounding, and the step from sheet millimetres
// to view pixels.
//
// The views show each signature as its name line followed by its sheets,
// each sheet under two label lines (side labels and size texts). The line
// heights are process-wide and measured once, from the height of "T" in the
// main window's font (ProgramFontMetrics), times 3 / 2.
#pragma once

#include "tessel/imposition/ScreenRect.h"
#include "tessel/model/DeviceRect.h"

namespace tessel {

class FontMetrics;
class TemplateSheet;

struct LabelLineHeights {
  int signatureLine = 0;  // the signature's name line
  int sheetLine = 0;      // each label line above a sheet
};

// The heights, measured on first use (the first template constructed
// measures them).
const LabelLineHeights& TemplateLabelHeights();
// Measures with `metrics` when the heights are not yet known; with force,
// measures again (the application after installing its window's metrics,
// and tests).
void MeasureTemplateLabelHeights(const FontMetrics& metrics, bool force = false);

// Pixels of a view value: v + 0.5 truncated towards zero, held within
// +-kMaxViewPixel so that sums of a few view values stay inside int, and 0
// for a value that is not a number.
inline constexpr int kMaxViewPixel = 1 << 28;
int RoundPixels(double v);

// Where a side's content lies in the view: the side's screen rectangle
// (TemplateSheet::LayoutOnScreen) and its left and top margins. The
// margins of an automatic size ask every mark, so they are taken once per
// side, not per point.
struct SheetViewOrigin {
  int screenLeft = 0, screenTop = 0;
  double leftMargin = 0, topMargin = 0;
  double scale = 1;

  SheetViewOrigin(const TemplateSheet& sheet, int side, double scale);
  // The view point of a point (x, y) in millimetres of the side's content.
  IPoint Point(double x, double y) const {
    return {screenLeft + RoundPixels(scale * (leftMargin + x)), screenTop + RoundPixels(scale * (topMargin + y))};
  }
};
inline IPoint SheetViewPoint(const TemplateSheet& sheet, int side, double scale, double x, double y) {
  return SheetViewOrigin(sheet, side, scale).Point(x, y);
}

inline IRect ToIRect(const ScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Whether a mark laid out on the sheet handles `side`: the front, and the
// back unless the sheet is Single Sided, when `sides` holds the side's bit.
bool MarkHandlesSide(const TemplateSheet& sheet, int sides, int side);

}  // namespace tessel
