// Drawing signatures, sheets and page cells in the template views.
#include "tessel/imposition/TemplateDrawing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Numbers.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/DrawingContext.h"
#include "tessel/model/FrameDrawing.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

namespace {

// Fills every side.
constexpr Rgb kSheetGrey{0x98, 0x98, 0x98};
constexpr Rgb kLightGrey{0xC0, 0xC0, 0xC0};
// Behind the current signature's white name.
constexpr Rgb kSelectedLabelBand{0x00, 0x00, 0x80};
constexpr Pen kDottedBlack{PenStyle::kDot, 1, kBlackRgb};

// Maps a point of a cell's figure, given with the head edge on top, onto
// the cell's rectangle turned by k quarter turns clockwise: u runs along
// the head edge (w pixels), v away from it.
struct CellFrame {
  // l, t, r, b are the cell's screen edges, with r and b exclusive as the - 1s show. k is the
  // quarter-turn count, 0..3.
  int l, t, r, b, k;
  IPoint Map(int u, int v) const {
    switch (k) {
      // With k = 1 the head edge is the right side: u runs down from t, and v runs left from r -
      // 1.
      case 1: return {r - 1 - v, t + u};
      case 2: return {r - 1 - u, b - 1 - v};
      case 3: return {l + v, b - 1 - u};
      default: return {l + u, t + v};
    }
  }
  // After an odd number of quarter turns the head edge is vertical, so its length is the height.
  int HeadLength() const { return k % 2 ? b - t : r - l; }
};

// Falls back to the built-in text when the "ImpositionTemplate" catalog has no such entry.
std::string CatalogOr(int entry, const char* builtIn) {
  const char* text = CatalogText("ImpositionTemplate", entry);
  return text ? text : builtIn;
}

// "w x h unit" in the current measurement unit.
std::string SizeText(double width, double height) {
  const MeasureUnits& units = MeasureUnits::Program();
  return common::FormatFixed(units.Convert(width, 0, -1), 2) + " x " +
         common::FormatFixed(units.Convert(height, 0, -1), 2) + " " + units.GetName(-1, true);
}

// A side: framed in black, filled grey inside, labelled above it (or to
// its right for Work & Tumble).
void DrawSide(DrawingContext& dc, const IRect& side, const IRect& clipBox, bool withLabels, int style,
              const std::string& label, int sheetLine) {
  DrawFrameLines(dc, side, clipBox, 1);
  // The grey stays one pixel inside so the black frame lines remain.
  dc.FillRect({side.left + 1, side.top + 1, side.right - 1, side.bottom - 1}, kSheetGrey);
  if (!withLabels) return;
  dc.SetTextColor(kBlackRgb);
  // For Work & Tumble the label goes to the right, in a box 995 pixels wide. Otherwise it fills
  // the second label line above the side, and DrawSizeTexts takes the line right above.
  if (style == kWorkAndTumble)
    dc.DrawTextInBox({side.right + 4, side.top, side.right + 999, side.bottom}, label,
                     {TextHAlign::kLeft, TextVAlign::kCentre});
  else
    dc.DrawTextInBox({side.left, side.top + 1 - 2 * sheetLine, side.right, side.top + 1 - sheetLine}, label,
                     {TextHAlign::kCentre, TextVAlign::kBottom});
}

// The size texts in the band of one label line right above the sides.
void DrawSizeTexts(DrawingContext& dc, const TemplateSheet& sheet, const IRect& f, const IRect& b, int sheetLine) {
  const Font oldFont = dc.SelectFont(Font::kDefault);
  dc.SetTextColor(kBlackRgb);
  auto band = [&](const IRect& r, int right) { return IRect{r.left, r.top - sheetLine, right, r.top}; };
  constexpr TextBoxAlign centred{TextHAlign::kCentre, TextVAlign::kCentre};
  switch (sheet.WorkStyle()) {
    case kWorkAndTurn:
      // Work & Turn shows one size for both halves: the widths add, and the text spans from the
      // front's left to the back's right.
      dc.DrawTextInBox(band(f, b.right), SizeText(sheet.Width(0) + sheet.Width(1), sheet.Height(0)), centred);
      break;
    case kWorkAndTumble:
      // Work & Tumble adds the heights instead, left-aligned over the front only.
      dc.DrawTextInBox(band(f, f.right), SizeText(sheet.Width(0), sheet.Height(0) + sheet.Height(1)),
                       {TextHAlign::kLeft, TextVAlign::kCentre});
      break;
    default:
      dc.DrawTextInBox(band(f, f.right), SizeText(sheet.Width(0), sheet.Height(0)), centred);
      // Otherwise each side shows its own size; a single-sided sheet has no back to label.
      if (sheet.WorkStyle() != kSingleSided)
        dc.DrawTextInBox(band(b, b.right), SizeText(sheet.Width(1), sheet.Height(1)), centred);
      break;
  }
  dc.SelectFont(oldFont);
}

void DrawSheet(const TemplateSheet& sheet, DrawingContext& dc, bool withLabels, const IRect& clipBox,
               bool current) {
  const LabelLineHeights& lh = TemplateLabelHeights();
  const int style = sheet.WorkStyle();
  const bool twoSides = style != kSingleSided;
  const IRect f = ToIRect(sheet.Screen(kFront)), b = ToIRect(sheet.Screen(kBack));
  // Clips indexed by side. A single-sided sheet gets an empty back clip, which the marks receive
  // as well.
  const std::array<IRect, 2> clips{f.Intersect(clipBox), twoSides ? b.Intersect(clipBox) : IRect{}};

  dc.SelectBrush(Brush::Null());
  dc.SelectPen(Pen::Black());
  DrawSide(dc, f, clipBox, withLabels, style, CatalogOr(1, "Front"), lh.sheetLine);
  if (twoSides) DrawSide(dc, b, clipBox, withLabels, style, CatalogOr(2, "Back"), lh.sheetLine);

  if (style == kWorkAndTurn || style == kWorkAndTumble) {
    dc.SelectPen(kDottedBlack);
    dc.SetBackgroundColor(kSheetGrey);
    // Work & Turn folds along the back's left edge, and Work & Tumble along its top edge. Each
    // line stops a pixel short of the frame at both ends.
    if (style == kWorkAndTurn) {
      dc.MoveTo(b.left, b.top + 1);
      dc.LineTo(b.left, b.bottom - 1);
    } else {
      dc.MoveTo(b.left + 1, b.top);
      dc.LineTo(b.right - 1, b.top);
    }
    dc.SelectPen(Pen::Black());
  }
  if (withLabels) DrawSizeTexts(dc, sheet, f, b, lh.sheetLine);

  const TextAlign oldAlign = dc.SetTextAlign(TextAlign::BaselineCentre());
  dc.SelectBrush(Brush::Solid(kWhiteRgb));
  dc.SetBackgroundColor(kWhiteRgb);
  dc.SetTextColor(kBlackRgb);
  // Each side's cells are drawn under that side's clip, so a cell cannot paint over the other
  // half.
  for (int side = kFront; side <= (twoSides ? kBack : kFront); ++side) {
    dc.SetClipRect(clips[side]);
    for (int i = 0; i < sheet.CellCount(); ++i) sheet.Cell(i).Draw(dc, side);
  }
  dc.SetTextAlign(oldAlign);

  for (const SheetMarkRef& mark : sheet.Marks()) mark->Draw(dc, clips);

  // The whole clip box comes back before the selection frame, which lies outside the sides.
  dc.SetClipRect(clipBox);
  if (current) sheet.DrawSelectionFrame(dc, true);
}

}  // namespace

void PageCell::Draw(DrawingContext& dc, int side) const {
  const int s = SideIndex(side);
  const ScreenRect& rect = screen_[s];
  const CellFrame c{rect.left, rect.top, rect.right, rect.bottom, rotation_[s]};
  // g is a fifth of the cell's shorter side and sizes the dog-ear at the head's far corner. A 50 x
  // 40 cell gets g = 8.
  const int g = std::min(c.r - c.l, c.b - c.t) / 5;
  const int w = c.HeadLength(), depth = c.k % 2 ? c.r - c.l : c.b - c.t;
  // Negative numbers follow the same test; -3 % 2 is -1, so -3 counts as odd.
  const bool odd = number_[s] % 2 != 0;
  // Even pages mirror the figure along the head edge.
  auto at = [&](int u, int v) { return c.Map(odd ? u : w - 1 - u, v); };
  // After closing the cut corner, the path runs on round the dog-ear triangle, so it encloses that
  // triangle twice. The triangle's edges show the fold inside the cell.
  const std::array<IPoint, 8> outline{at(w - g - 1, 0), at(0, 0),         at(0, depth - 1), at(w - 1, depth - 1),
                                      at(w - 1, g),     at(w - g - 1, 0), at(w - g - 1, g), at(w - 1, g)};
  Brush oldBrush;
  if (pending_[s]) {
    const IPoint o = dc.GetViewportOrigin();
    // The hatch origin follows the viewport origin modulo the 8-pixel pattern, so scrolling does
    // not shift the hatching against the cells.
    oldBrush = dc.SelectBrush(Brush::Hatched(kWhiteRgb, HatchStyle::kDiagonalCross, {o.x % 8, o.y % 8}));
  }
  dc.Polygon(outline.data(), int(outline.size()));
  if (pending_[s]) dc.SelectBrush(oldBrush);

  // The head line, 3 pixels inside the head edge, short of the dog-ear; a
  // pixel span, so an even page's is the exact mirror of an odd page's.
  const int from = odd ? 3 : g + 3, to = odd ? w - g - 3 : w - 3;
  const IPoint a = c.Map(from, 3), e = c.Map(to, 3);
  dc.MoveTo(a.x, a.y);
  dc.LineTo(e.x, e.y);

  const std::int64_t n = number_[s];
  // A negative number prints as its magnitude, in light grey.
  dc.SetTextColor(n < 0 ? kLightGrey : kBlackRgb);
  // The text is baseline-centred (set in DrawSheet), so the + 7 puts the baseline below the cell's
  // centre.
  dc.TextOut((c.l + c.r) / 2, (c.t + c.b) / 2 + 7, std::to_string(std::llabs(n)));
}

void Signature::DrawLabel(DrawingContext& dc, bool selected) const {
  const int top = viewBox_.top, bottom = top + TemplateLabelHeights().signatureLine;
  // The current signature's name is white; straight on the view's light
  // grey it could hardly be read, so it stands on a dark band of its own.
  if (selected) {
    const ISize size = dc.GetTextExtent(name_);
    // The band runs 4 pixels either side of the name drawn from x 10. Its width is capped at the
    // 990 pixels of the text box that follows.
    dc.FillRect({6, top, 10 + std::min(size.cx, 990) + 4, bottom}, kSelectedLabelBand);
  }
  dc.SetTextColor(selected ? kWhiteRgb : kBlackRgb);
  dc.DrawTextInBox({10, top, 1000, bottom}, name_, {TextHAlign::kLeft, TextVAlign::kCentre});
}

void TemplateSheet::DrawSelectionFrame(DrawingContext& dc, bool white) const {
  const int l2 = TemplateLabelHeights().sheetLine;
  const ScreenRect& f = screen_[kFront];
  const ScreenRect& last = workStyle_ == kSingleSided ? f : screen_[kBack];
  const Pen oldPen = dc.SelectPen({PenStyle::kDot, 1, white ? kWhiteRgb : kLightGrey});
  const Rgb oldBk = dc.SetBackgroundColor(kLightGrey);
  const Brush oldBrush = dc.SelectBrush(Brush::Null());
  // With sheetLine 16 the frame reaches 28 pixels above the front, or 16 for Work & Tumble, whose
  // labels stand to the right. It reaches 4 pixels below the last side and 5 beyond each end.
  dc.Rectangle({f.left - 5, f.top - (workStyle_ == kWorkAndTumble ? l2 : l2 * 7 / 4), last.right + 5,
                last.bottom + l2 / 4});
  dc.SelectBrush(oldBrush);
  dc.SetBackgroundColor(oldBk);
  dc.SelectPen(oldPen);
}

void DrawTemplateSheet(const Signature& signature, DrawingContext& dc, bool withLabels,
                       const Signature* currentSignature, const TemplateSheet* currentSheet) {
  const IRect clipBox = dc.GetClipBox();
  // The winding mode fills the dog-ear, which PageCell::Draw's outline encloses twice, like the
  // rest of the cell.
  const PolygonFillMode oldFill = dc.SetPolygonFillMode(PolygonFillMode::kWinding);
  const BackgroundMode oldMode = dc.SetBackgroundMode(BackgroundMode::kTransparent);
  const Pen oldPen = dc.SelectPen(Pen::Black());
  const Brush oldBrush = dc.SelectBrush(Brush::Null());
  const Rgb oldText = dc.SetTextColor(kBlackRgb);
  const Rgb oldBk = dc.SetBackgroundColor(kWhiteRgb);

  if (withLabels) signature.DrawLabel(dc, &signature == currentSignature);
  for (int i = 0; i < signature.SheetCount(); ++i) {
    const TemplateSheet& sheet = signature.Sheet(i);
    if (ToIRect(sheet.Screen(kFront)).IsEmpty()) continue;  // not laid out
    DrawSheet(sheet, dc, withLabels, clipBox, &sheet == currentSheet);
  }

  dc.SetBackgroundColor(oldBk);
  dc.SetTextColor(oldText);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  dc.SetBackgroundMode(oldMode);
  dc.SetPolygonFillMode(oldFill);
}

}  // namespace tessel
