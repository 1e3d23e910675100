/*
 * Turns pointer positions in layout pixels and rectangles in layout millimetres into the layout
 * view's gesture answers, using the ViewMapper for every conversion. Guideline positions carry the
 * document origin and element rectangles do not: GuidePixel adds the origin, LayoutPixel and
 * PixelRect leave it out, and SnapAxis adds it back when it moves an edge onto a guideline.
 * SnapToGuides snaps first and only then keeps the rectangle inside the layout, testing the
 * pointer against the snapped rectangle. PressOnElements decides what a press selects and whether
 * a move or a band follows, and BandSelection uses its hit flag to keep or clear the selection.
 */
#include "tessel/app/layoutview/PlacerGestures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tessel/model/ViewMapper.h"

namespace tessel {

namespace {

using M = ViewMapper;

long long Abs(long long v) { return v < 0 ? -v : v; }

bool Finite(const DRect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// The layout pixel of a layout millimetre (no document origin), rounded.
long long LayoutPixel(const ViewMapper& mapper, bool vertical, double mm) {
  // A vertical guideline sits at an x position, so the vertical axis is measured with the X
  // conversion and the horizontal one with Y.
  return vertical ? mapper.DocToDeviceX(mm, M::kNoDocOrigin, M::kLayout, M::kRoundX)
                  : mapper.DocToDeviceY(mm, M::kNoDocOrigin, M::kLayout, M::kRoundY);
}

// Snaps one axis: [lo, hi] of `size`, with pixel edges loPx and hiPx.
void SnapAxis(double& lo, double& hi, double size, long long loPx, long long hiPx, const std::vector<double>& guides,
              const ViewMapper& mapper, bool vertical) {
  // atLo and atHi are written only when a finite guideline exists. With none, NearestGuide returns
  // LLONG_MAX, which fails both 10-pixel tests, so the zero start values are never used.
  double atLo = 0, atHi = 0;
  const long long dLo = NearestGuide(guides, mapper, vertical, loPx, atLo);
  const long long dHi = NearestGuide(guides, mapper, vertical, hiPx, atHi);
  const double origin = vertical ? mapper.docOriginX : mapper.docOriginY;
  // The strict < gives ties to the high edge: with both edges 5 pixels from a guideline, the right
  // (bottom) edge snaps. Moving one edge sets the other from `size`, so the width never changes.
  if (dLo < dHi && dLo <= 10) {
    // Guideline positions are relative to the document origin, and adding the origin gives layout
    // millimetres like lo and hi.
    lo = atLo + origin;
    hi = lo + size;
  } else if (dHi <= 10) {
    hi = atHi + origin;
    lo = hi - size;
  }
}

// Moves [lo, hi] inside [0, extent] when it lies across one of its ends.
void KeepInside(double& lo, double& hi, double extent) {
  const double size = hi - lo;
  // A range across 0 is tested first, so one wider than the extent that lies across both ends goes
  // to 0. Example: lo -5, hi 15 becomes 0..20. A range wholly outside stays where it is.
  if (lo < 0 && hi > 0) {
    lo = 0;
    hi = size;
  } else if (hi > extent && lo < extent) {
    hi = extent;
    lo = extent - size;
  }
}

}  // namespace

HandleHit HitTestHandles(const IRect& box, int xi, int yi) {
  // Widened to 64 bits so the ±3 arithmetic cannot overflow near INT_MAX.
  const long long x = xi, y = yi, l = box.left, t = box.top, r = box.right, b = box.bottom;
  HandleHit hit;
  const bool alongY = t - 3 < y && y < b + 2;
  const bool alongX = l - 3 < x && x < r + 2;
  hit.left = Abs(x - l) < 3 && alongY;
  hit.top = Abs(y - t) < 3 && alongX;
  // Right and bottom are exclusive, so the edge's last pixel is r - 1 (b - 1).
  hit.right = Abs(x - r + 1) < 3 && alongY;
  hit.bottom = Abs(y - b + 1) < 3 && alongX;
  // When a box is narrow enough for both edges to be near, the farther edge is dropped, and the
  // left one stays on a tie. Example: l 10, r 12, x 10 gives distances 0 and 1, so only left
  // stays.
  if (hit.left && hit.right) (Abs(x - l) <= Abs(x - r + 1) ? hit.right : hit.left) = false;
  if (hit.top && hit.bottom) (Abs(y - t) <= Abs(y - b + 1) ? hit.bottom : hit.top) = false;
  const bool horizontal = hit.left || hit.right, vertical = hit.top || hit.bottom;
  if (horizontal && vertical)
    hit.cursor = (hit.left && hit.top) || (hit.right && hit.bottom) ? kHandleNWSE : kHandleNESW;
  else if (horizontal)
    hit.cursor = kHandleWE;
  else if (vertical)
    hit.cursor = kHandleNS;
  return hit;
}

long long GuidePixel(const ViewMapper& mapper, bool vertical, double position) {
  return vertical ? mapper.DocToDeviceX(position, M::kWithDocOrigin, M::kLayout, M::kRoundX)
                  : mapper.DocToDeviceY(position, M::kWithDocOrigin, M::kLayout, M::kRoundY);
}

int GuideAt(const std::vector<double>& guides, const ViewMapper& mapper, bool vertical, int pixel) {
  for (std::size_t i = 0; i < guides.size(); ++i) {
    // Guidelines that are not finite have no pixel and are passed over, but they still count in
    // the index, so the result indexes the caller's list.
    if (!std::isfinite(guides[i])) continue;
    if (Abs(GuidePixel(mapper, vertical, guides[i]) - pixel) < 3) return static_cast<int>(i);
  }
  return -1;
}

long long NearestGuide(const std::vector<double>& guides, const ViewMapper& mapper, bool vertical, long long pixel,
                       double& position) {
  // Every guideline is looked at: the list is not kept in order.
  long long best = LLONG_MAX;
  for (double g : guides) {
    if (!std::isfinite(g)) continue;
    const long long d = Abs(GuidePixel(mapper, vertical, g) - pixel);
    // The strict < keeps the first of equally near guidelines, and position stays untouched when
    // there is no finite guideline.
    if (d < best) {
      best = d;
      position = g;
    }
  }
  return best;
}

IRect PixelRect(const DRect& r, const ViewMapper& mapper) {
  // The far edges use the kEdge rounding plus one, so right and bottom are exclusive; the sum is
  // clamped to int.
  return {mapper.DocToDeviceX(r.x0, M::kNoDocOrigin, M::kLayout, M::kRoundX),
          mapper.DocToDeviceY(r.y0, M::kNoDocOrigin, M::kLayout, M::kRoundY),
          SaturateToInt(mapper.DocToDeviceX(r.x1, M::kNoDocOrigin, M::kLayout, M::kEdgeX) + 1LL),
          SaturateToInt(mapper.DocToDeviceY(r.y1, M::kNoDocOrigin, M::kLayout, M::kEdgeY) + 1LL)};
}

DRect SnapToGuides(const DRect& rect, const ViewMapper& mapper, const std::vector<double>& vertical,
                   const std::vector<double>& horizontal, double layoutWidth, double layoutHeight,
                   const SnapRules& rules) {
  // Edges that are NaN or infinite would make every pixel conversion meaningless, so such a
  // rectangle comes back unchanged.
  if (!Finite(rect)) return rect;
  DRect r = rect;
  const double w = r.Width(), h = r.Height();
  if (rules.snap) {
    // The x and y axes snap independently, against the vertical and the horizontal guidelines,
    // from the pixels of the rectangle before it snaps.
    SnapAxis(r.x0, r.x1, w, LayoutPixel(mapper, true, r.x0), LayoutPixel(mapper, true, r.x1), vertical, mapper,
             true);
    SnapAxis(r.y0, r.y1, h, LayoutPixel(mapper, false, r.y0), LayoutPixel(mapper, false, r.y1), horizontal, mapper,
             false);
  }
  if (rules.keepInside && std::isfinite(layoutWidth) && std::isfinite(layoutHeight)) {
    const IRect px = PixelRect(r, mapper);
    // The pointer is rebuilt from the snapped rectangle's corner plus the grab offset, so a snap
    // that moves the rectangle also moves the point tested.
    const long long pointerX = static_cast<long long>(px.left) + rules.grab.x;
    const long long pointerY = static_cast<long long>(px.top) + rules.grab.y;
    // The +1 lets a pointer on pixel layoutPixelsW (layoutPixelsH) still count as on the layout.
    const bool onLayout = pointerX >= 0 && pointerX < static_cast<long long>(mapper.layoutPixelsW) + 1 &&
                          pointerY >= 0 && pointerY < static_cast<long long>(mapper.layoutPixelsH) + 1;
    if (onLayout) {
      KeepInside(r.x0, r.x1, layoutWidth);
      KeepInside(r.y0, r.y1, layoutHeight);
    }
  }
  return r;
}

CropStep CropFeedback(const CropRecord& record, int xi, int yi, const ViewMapper& mapper) {
  const long long x = xi, y = yi;
  const IRect& lim = record.limitPixels;
  long long l = record.boxPixels.left, t = record.boxPixels.top, r = record.boxPixels.right,
            b = record.boxPixels.bottom;
  // std::clamp wants lo <= hi: a limit narrower than 2 pixels keeps the edge.
  auto clamp = [](long long v, long long lo, long long hi) { return lo <= hi ? std::clamp(v, lo, hi) : v; };
  // Left and top stay at least 2 pixels before the exclusive right and bottom, and right and
  // bottom follow the pixel after the pointer. Example: box 20..40, limit 8..60 and pointer x 5
  // with the left edge grabbed give l 8.
  if (record.handle.left) l = clamp(x, lim.left, r - 2);
  if (record.handle.top) t = clamp(y, lim.top, b - 2);
  if (record.handle.right) r = clamp(x + 1, l + 2, lim.right);
  if (record.handle.bottom) b = clamp(y + 1, t + 2, lim.bottom);
  CropStep step;
  step.pixels = {SaturateToInt(l), SaturateToInt(t), SaturateToInt(r), SaturateToInt(b)};
  step.box = record.box;
  // The millimetre box is worked from the pointer, not from the clamped pixels. The pointer is
  // clamped between the limit and the opposite edge with no 2-pixel minimum, so an edge may reach
  // the opposite one.
  const double mx = mapper.DeviceToDocX(xi, M::kLayout, M::kNoDocOrigin);
  const double my = mapper.DeviceToDocY(yi, M::kLayout, M::kNoDocOrigin);
  const DRect& limit = record.limit;
  // Applying max after min gives lo when lo > hi, so an inverted range is still defined.
  auto inside = [](double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); };
  if (record.handle.left) step.box.x0 = inside(mx, limit.x0, step.box.x1);
  if (record.handle.top) step.box.y0 = inside(my, limit.y0, step.box.y1);
  if (record.handle.right) step.box.x1 = inside(mx, step.box.x0, limit.x1);
  if (record.handle.bottom) step.box.y1 = inside(my, step.box.y0, limit.y1);
  return step;
}

PressOutcome PressOnElements(const std::vector<GestureElement>& elements, int x, int y, bool ctrl, bool shift) {
  PressOutcome out;
  const long long n = static_cast<long long>(elements.size());
  auto under = [&](long long i) { return elements[static_cast<std::size_t>(i)].box.Contains(x, y); };
  auto select = [&](const GestureElement& e) {
    // Without Shift, the selection change starts by deselecting everything.
    if (!shift) out.pairs = {0, 0};
    out.pairs.push_back(e.id);
    out.pairs.push_back(1);
    out.hit = out.move = true;
  };
  if (ctrl) {
    // The lowest selected element under the point; the next one below it
    // (wrapping round to the top) that is under the point and selectable.
    long long from = -1;
    // Index order is drawing order with the bottom element first, so this finds the lowest
    // selected element under the point.
    for (long long i = 0; i < n && from < 0; ++i)
      if (elements[static_cast<std::size_t>(i)].selected && under(i)) from = i;
    if (from >= 0) {
      for (long long k = 1; k < n; ++k) {
        // Steps down from `from` and wraps round. The double modulo keeps the index non-negative,
        // because % of a negative number is negative in C++. Example: n 4 and from 1 visit 0, 3,
        // 2.
        const long long i = ((from - k) % n + n) % n;
        const GestureElement& e = elements[static_cast<std::size_t>(i)];
        if (e.selectable && under(i)) {
          select(e);
          return out;
        }
      }
      out.hit = true;  // the only one there: the selection stays, a band starts
      return out;
    }
  }
  // Reached without Ctrl, or with Ctrl and no selected element under the point: the top-most
  // selectable element under the point answers.
  for (long long i = n - 1; i >= 0; --i) {
    const GestureElement& e = elements[static_cast<std::size_t>(i)];
    if (!e.selectable || !under(i)) continue;
    out.hit = true;
    if (!e.selected) {
      select(e);
    } else if (shift) {
      // Shift on a selected element deselects only that element; move stays false, so a band
      // starts.
      out.pairs = {e.id, 0};
    } else {
      // A plain press on a selected element leaves the selection as it is and moves it.
      out.move = true;
    }
    return out;
  }
  return out;
}

std::vector<int> BandSelection(const std::vector<GestureElement>& elements, const IRect& band, bool hit, bool shift) {
  std::vector<int> pairs;
  // The band's rectangle holds both end pixels: a drag of one pixel is 2 wide.
  if (band.Width() <= 2 && band.Height() <= 2) return pairs;
  // After a hit (the press has already set the selection) or with Shift held, the band adds to the
  // selection instead of replacing it.
  if (!hit && !shift) pairs = {0, 0};
  for (const GestureElement& e : elements) {
    if (!e.selectable || e.box.IsEmpty()) continue;
    // Both boxes are exclusive at right and bottom, so an element whose edges are equal to the
    // band's still counts as wholly inside.
    if (e.box.left >= band.left && e.box.top >= band.top && e.box.right <= band.right && e.box.bottom <= band.bottom) {
      pairs.push_back(e.id);
      pairs.push_back(1);
    }
  }
  return pairs;
}

IRect BandRect(IPoint a, IPoint p) {
  // The larger coordinate plus one makes right and bottom exclusive, and saturating keeps INT_MAX
  // from wrapping.
  return {std::min(a.x, p.x), std::min(a.y, p.y), SaturateToInt(static_cast<long long>(std::max(a.x, p.x)) + 1),
          SaturateToInt(static_cast<long long>(std::max(a.y, p.y)) + 1)};
}

}  // namespace tessel
