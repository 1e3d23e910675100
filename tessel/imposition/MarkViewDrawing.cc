// The marks in the template views: their geometry in view pixels and its
// drawing, each side clipped to the sheet's side.
#include "tessel/imposition/MarkView.h"
#include "tessel/imposition/SheetBlockMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetStraightLineMark.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/imposition/TemplateView.h"
#include "tessel/model/DrawingContext.h"

namespace tessel {

namespace {

// The view rectangle of a rectangle in millimetres of the side's content.
IRect ViewRectOf(const TemplateSheet& sheet, int side, double scale, const DRect& r) {
  const SheetViewOrigin origin(sheet, side, scale);
  const IPoint a = origin.Point(r.x0, r.y0), b = origin.Point(r.x1, r.y1);
  // The far corner is made one past its pixel so that pixel is inside; points (10,20) and (14,25)
  // give {10,20,15,26}, five by six pixels.
  return {a.x, a.y, b.x + 1, b.y + 1};
}

// A filled view rectangle with the black stock brush, which stays selected.
void DrawBlock(DrawingContext& dc, const IRect& clip, const IRect& rect) {
  // The clip is set on every call because each side has its own clip rectangle.
  dc.SetClipRect(clip);
  dc.Rectangle(rect);
}

}  // namespace

// Marks without view geometry keep these empty versions and draw nothing.
void SheetMark::LayoutForView(double) {}

void SheetMark::Draw(DrawingContext&, const std::array<IRect, 2>&) const {}

void MarkViewLines::Layout(const TemplateSheet& sheet, int side, double scale,
                           const std::vector<MarkLine>& verticalLines, const std::vector<MarkLine>& horizontalLines) {
  const SheetViewOrigin origin(sheet, side, scale);
  auto convert = [&](const std::vector<MarkLine>& lines, std::vector<ViewLine>& out) {
    out.clear();
    out.reserve(lines.size());
    for (const MarkLine& l : lines) {
      const IPoint p = origin.Point(l.x, l.y);
      // Lengths are scaled and rounded separately from the start point; a 3 mm line at scale 4
      // becomes 12 pixels.
      out.push_back({p.x, p.y, RoundPixels(scale * l.length)});
    }
  };
  // Only the given side's vectors are replaced, so the other side keeps its earlier layout.
  convert(verticalLines, vertical[side]);
  convert(horizontalLines, horizontal[side]);
}

void MarkViewLines::Draw(DrawingContext& dc, int side, const IRect& clip) const {
  dc.SetClipRect(clip);
  for (const ViewLine& l : vertical[side]) {
    dc.MoveTo(l.x, l.y);
    // Vertical lines run downward from the start point, with y growing down.
    dc.LineTo(l.x, l.y + l.length);
  }
  for (const ViewLine& l : horizontal[side]) {
    dc.MoveTo(l.x, l.y);
    dc.LineTo(l.x + l.length, l.y);
  }
}

void SheetStraightLineMark::LayoutForView(double scale) {
  // Without a sheet, nothing is laid out and the previous view lines stay.
  if (!Sheet()) return;
  // Sides the mark does not handle are skipped, and Draw skips the same sides, so their stale
  // lines are never shown.
  for (int side : {kFront, kBack})
    if (MarkHandlesSide(*Sheet(), sides, side))
      viewLines_.Layout(*Sheet(), side, scale, verticalLines_[side], horizontalLines_[side]);
}

void SheetStraightLineMark::Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const {
  if (!Sheet()) return;
  for (int side : {kFront, kBack})
    if (MarkHandlesSide(*Sheet(), sides, side)) viewLines_.Draw(dc, side, clips[side]);
}

void SheetRegistrationMark::LayoutForView(double scale) {
  if (!Sheet()) return;
  // The radius is half the line length in pixels; a line length of 10 at scale 2 gives a radius of
  // 10.
  viewRadius_ = RoundPixels(lineLength * 0.5 * scale);
  for (int side : {kFront, kBack}) {
    if (!MarkHandlesSide(*Sheet(), sides, side)) continue;
    const SheetViewOrigin origin(*Sheet(), side, scale);
    viewCentres_[side].clear();
    for (const MarkPoint& c : centres_[side]) viewCentres_[side].push_back(origin.Point(c.x, c.y));
  }
}

void SheetRegistrationMark::Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const {
  if (!Sheet()) return;
  // The null brush leaves the circle unfilled, so the cross and whatever lies under the mark stay
  // visible.
  dc.SelectBrush(Brush::Null());
  const int r = viewRadius_;
  for (int side : {kFront, kBack}) {
    if (!MarkHandlesSide(*Sheet(), sides, side)) continue;
    dc.SetClipRect(clips[side]);
    for (const IPoint& c : viewCentres_[side]) {
      dc.MoveTo(c.x - r, c.y);
      // The +1 makes each arm and the circle's box span the same 2r+1 pixels centred on c.
      dc.LineTo(c.x + r + 1, c.y);
      dc.MoveTo(c.x, c.y - r);
      dc.LineTo(c.x, c.y + r + 1);
      dc.Ellipse({c.x - r, c.y - r, c.x + r + 1, c.y + r + 1});
    }
  }
  // A solid white brush is left selected after drawing.
  dc.SelectBrush(Brush::Solid(kWhiteRgb));
}

void SheetBlockMark::LayoutForView(double scale) {
  if (!Sheet()) return;
  for (int side : {kFront, kBack}) {
    if (!MarkHandlesSide(*Sheet(), sides, side)) continue;
    // A block with no place on this side has nothing to show.
    viewRect_[side] = rect_[side].IsEmpty() ? IRect{} : ViewRectOf(*Sheet(), side, scale, rect_[side]);
  }
}

void SheetBlockMark::Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const {
  if (!Sheet()) return;
  // The black brush is selected once for both sides; DrawBlock only clips and fills.
  dc.SelectBrush(Brush::Solid(kBlackRgb));
  for (int side : {kFront, kBack})
    if (MarkHandlesSide(*Sheet(), sides, side) && !viewRect_[side].IsEmpty()) DrawBlock(dc, clips[side], viewRect_[side]);
}

void SheetCollationMark::LayoutForView(double scale) {
  // A collation mark exists only on the front, and without a sheet or a placed rectangle its view
  // rectangle is empty.
  viewRect_ = Sheet() && !rect_.IsEmpty() ? ViewRectOf(*Sheet(), kFront, scale, rect_) : IRect{};
}

void SheetCollationMark::Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const {
  dc.SelectBrush(Brush::Solid(kBlackRgb));
  // No sheet check is needed here because LayoutForView leaves the rectangle empty without a
  // sheet.
  if (!viewRect_.IsEmpty()) DrawBlock(dc, clips[kFront], viewRect_);
}

}  // namespace tessel
