// The template view's layout: one scale for all signatures, and the screen
// rectangles of every sheet, cell and mark at that scale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/FontMetrics.h"

namespace tessel {

namespace {

// Means no scale cap. If a pass over sheets still ends at this value, LayoutForView refuses the
// layout.
constexpr double kNoLimit = std::numeric_limits<double>::max();

// What one sheet takes in the view at scale 1 (mm) and the width it may
// use of the usable width.
struct SheetExtent {
  double width = 0, height = 0, usable = 0;
  bool sheetwise = false;
};

// Sheetwise and Work & Turn put the sides side by side, Work & Tumble stacks them, and the other
// styles show the front alone. Two 210 x 297 sides under Work & Turn give 420 x 297.
SheetExtent ExtentOf(const TemplateSheet& sheet, double usable) {
  const double w0 = sheet.Width(0), w1 = sheet.Width(1), h0 = sheet.Height(0), h1 = sheet.Height(1);
  switch (sheet.WorkStyle()) {
    case kSheetwiseTurn:
    // Sheetwise gives up 10 of its usable width to the gap that LayoutOnScreen leaves between its
    // sides.
    case kSheetwiseTumble: return {w0 + w1, std::max(h0, h1), usable - 10, true};
    case kWorkAndTurn: return {w0 + w1, std::max(h0, h1), usable, false};
    case kWorkAndTumble: return {std::max(w0, w1), h0 + h1, usable, false};
    default: return {w0, h0, usable, false};
  }
}

// The label lines above one sheet: one for Work & Tumble (its side labels
// stand beside the sides), two for the others.
int SheetLabelLines(const TemplateSheet& sheet) { return sheet.WorkStyle() == kWorkAndTumble ? 1 : 2; }

std::int64_t Clamped(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, INT32_MAX); }

struct Fit {
  double scale = kNoLimit;
  double maxWidth = 0;
  bool anySheet = false;
  ISize size;
};

// One fitting pass for an available width.
Fit FitPass(const std::vector<SignatureRef>& list, int availW, double limit, const LabelLineHeights& lh,
            ISize digits, double trimW, double trimH) {
  // The scale is the smallest usable/width over all sheets, never above limit. With availW 820,
  // usable is 800, and a 420 mm Work & Turn sheet gives 800 / 420 ≈ 1.905.
  Fit fit;
  fit.scale = limit;
  const double usable = std::max(availW - 20, 1);
  // labelY starts with the 10 px top margin and gathers every label line; extraX adds 10 for a
  // sheetwise gap and 20 for the side margins.
  std::int64_t extraX = 0, labelY = 10;
  double sumH = 0;
  for (const SignatureRef& signature : list) {
    for (int i = 0; i < signature->SheetCount(); ++i) {
      const TemplateSheet& sheet = signature->Sheet(i);
      const SheetExtent e = ExtentOf(sheet, usable);
      if (e.sheetwise) extraX = std::max<std::int64_t>(extraX, 10);
      fit.anySheet = true;
      fit.maxWidth = std::max(fit.maxWidth, e.width);
      sumH += e.height;
      fit.scale = std::min(fit.scale, e.usable / e.width);
      labelY += std::int64_t(SheetLabelLines(sheet)) * lh.sheetLine;
    }
    // Mirrors the placement loop: a name line and half a sheet line for each signature.
    labelY += lh.sheetLine / 2 + lh.signatureLine;
  }
  extraX += 20;
  // Every cell is large enough for a three-digit page number.
  if (RoundPixels(trimW * fit.scale) < digits.cx + 2) fit.scale = (digits.cx + 2) / trimW;
  if (RoundPixels(trimH * fit.scale) < digits.cy + 2) fit.scale = (digits.cy + 2) / trimH;
  if (fit.maxWidth == 0) {
    fit.size = {1, 1};
  } else {
    fit.size = {int(Clamped(RoundPixels(fit.scale * fit.maxWidth) + extraX)),
                int(Clamped(RoundPixels(fit.scale * sumH) + labelY))};
  }
  return fit;
}

// The fitting pass, tried once more with the scroll bars taken off the
// available size when the drawing does not fit.
Fit FitView(const std::vector<SignatureRef>& list, int width, int height, int vScroll, int hScroll, double limit,
            const LabelLineHeights& lh, ISize digits, double trimW, double trimH, int& availH) {
  int availW = width;
  availH = height;
  bool scroll = false;
  Fit fit;
  // A horizontal overflow takes the scroll bar's height off availH. A vertical overflow takes its
  // width off availW, which may cause a horizontal overflow as well. Only a first pass that fits
  // both ways stops early; otherwise the pass is refitted once at the narrower width, and availH
  // is handed back to the caller.
  for (int attempts = 0; attempts < 2; ++attempts) {
    fit = FitPass(list, availW, limit, lh, digits, trimW, trimH);
    if (fit.size.cx > availW) {
      availH -= hScroll;
      scroll = true;
    }
    if (fit.size.cy > availH) {
      availW -= vScroll;
      if (fit.size.cx > availW) availH -= hScroll;
      scroll = true;
    } else if (!scroll) {
      break;
    }
  }
  return fit;
}

bool Usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

ISize ImpositionTemplate::LayoutForView(int width, int height, int vScrollWidth, int hScrollHeight,
                                        const FontMetrics& window, const std::vector<SignatureRef>* signatures) {
  // A zero dimension returns 0 x 0 and leaves every screen rectangle untouched.
  if (width == 0 || height == 0) return {0, 0};
  const std::vector<SignatureRef>& list = signatures ? *signatures : signatures_;
  const LabelLineHeights lh = TemplateLabelHeights();
  const ISize digits = window.TextExtent(Font::kDefault, "999");
  const double trimW = TrimWidth(), trimH = TrimHeight();
  auto clearAll = [&] {
    for (const SignatureRef& signature : list)
      for (int i = 0; i < signature->SheetCount(); ++i) signature->Sheet(i).ClearScreen();
  };

  double limit = kNoLimit;
  // Runs at most twice; the second run only happens with a lowered limit, and the check below then
  // returns.
  for (;;) {
    int availH = height;
    const Fit fit = FitView(list, width, height, vScrollWidth, hScrollHeight, limit, lh, digits, trimW, trimH, availH);
    // If there are sheets but the trim or the scale is unusable, every screen is cleared and the
    // size is 1 x 1.
    if (fit.anySheet && (!Usable(trimW) || !Usable(trimH) || !Usable(fit.scale) || fit.scale == kNoLimit)) {
      clearAll();
      return {1, 1};
    }

    // Placement.
    int y = 10, maxHeight = 0;
    const Signature* tallest = nullptr;
    for (const SignatureRef& signature : list) {
      // When a list is passed in, each signature is laid out from the top rather than one below
      // another.
      const int top = signatures ? 10 : y;
      ViewBox box{top, top, 10, 10};
      int cy = top + lh.signatureLine;
      for (int i = 0; i < signature->SheetCount(); ++i) {
        TemplateSheet& sheet = signature->Sheet(i);
        cy += SheetLabelLines(sheet) * lh.sheetLine;
        sheet.LayoutOnScreen(fit.scale, 10, cy);
        box.right = std::max(box.right, sheet.Screen(kBack).right);
        // The next sheet's labels start under the back rectangle, which for the default style is
        // the front itself.
        cy = sheet.Screen(kBack).bottom;
      }
      box.right += 10;
      y = cy + lh.sheetLine / 2;
      box.bottom = y - 1;
      signature->SetViewBox(box);
      if (box.bottom - box.top > maxHeight) {
        maxHeight = box.bottom - box.top;
        tallest = signature.get();
      }
    }

    // The tallest signature does not fit into the height: lower the scale
    // once so that its sheets do.
    if (limit != kNoLimit || maxHeight <= availH || !tallest) return fit.size;
    // The new limit fits the tallest signature. From availH take its name line, half a gap, its
    // label lines and the 10 px top margin, then divide by its sheets' heights at scale 1.
    // Example: availH 600, both line heights 18, one two-line sheet 297 high: avail = 600 - 18 - 9
    // - 36 = 537, limit = 527 / 297 ≈ 1.774.
    std::int64_t avail = std::int64_t(availH) - lh.signatureLine - lh.sheetLine / 2;
    double h = 0;
    for (int i = 0; i < tallest->SheetCount(); ++i) {
      const TemplateSheet& sheet = tallest->Sheet(i);
      avail -= std::int64_t(SheetLabelLines(sheet)) * lh.sheetLine;
      h += ExtentOf(sheet, 0).height;
    }
    const double newLimit = (double(avail) - 10) / h;
    if (avail <= 0 || !Usable(newLimit)) return fit.size;
    limit = newLimit;
  }
}

// Each rectangle adds 1 so that it holds its far edge pixel; at scale 2, a 210 mm front placed at
// x 10 spans 10 to 431. Sheetwise backs sit 10 px to the right, Work & Turn backs share the
// front's last column, and Work & Tumble backs share its last row.
void TemplateSheet::LayoutOnScreen(double scale, int x, int y) {
  auto px = [scale](double mm) { return RoundPixels(scale * mm); };
  const ScreenRect f{x, y, x + px(Width(0)) + 1, y + px(Height(0)) + 1};
  ScreenRect b = f;
  switch (workStyle_) {
    case kSheetwiseTurn:
    case kSheetwiseTumble: b = {f.right + 10, y, f.right + px(Width(1)) + 11, y + px(Height(1)) + 1}; break;
    case kWorkAndTurn: b = {f.right - 1, y, f.right + px(Width(1)), y + px(Height(1)) + 1}; break;
    case kWorkAndTumble: b = {x, f.bottom - 1, x + px(Width(1)) + 1, f.bottom + px(Height(1))}; break;
    default: break;
  }
  screen_ = {f, b};
  // The origin is built once per side, so the margins are read once per side rather than once per
  // cell.
  for (int side : {kFront, kBack}) {
    const SheetViewOrigin origin(*this, side, scale);
    for (PageCell& cell : cells_) {
      const DRect& r = cell.Rect(side);
      const IPoint a = origin.Point(r.x0, r.y0), b = origin.Point(r.x1, r.y1);
      cell.SetScreen(side, {a.x, a.y, b.x + 1, b.y + 1});
    }
  }
  for (const SheetMarkRef& mark : marks_) mark->LayoutForView(scale);
}

void TemplateSheet::ClearScreen() {
  screen_ = {};
  for (PageCell& cell : cells_) cell.screen_ = {};
}

}  // namespace tessel
