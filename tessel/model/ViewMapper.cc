#include "tessel/model/ViewMapper.h"

#include <cmath>
#include <limits>

#include "tessel/model/DRect.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"

namespace tessel {
namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

double Round(double v, double p, bool half, bool edge) {
  if (half) return v >= 0 ? p + 0.5 : p - 0.5;
  if (edge) return v >= 0.5 ? p - 0.5 : p - 1.5;
  return p + 0.5;
}

// The offset that takes layout pixels into `space`.
long long SpaceOffset(int space, int origin, int scroll) {
  if (space == ViewMapper::kClient) return static_cast<long long>(origin) - scroll;
  if (space == ViewMapper::kCanvas) return origin;
  return 0;
}

int ToDevice(double v, double scale, int rounding, int half, int edge, long long offset) {
  const double p = Round(v, v * scale, rounding == half, rounding == edge);
  return SaturateToInt(static_cast<long long>(SaturateToInt(p)) + offset);
}

bool UsableScale(double mmPerPixel) {
  return std::isfinite(mmPerPixel) && mmPerPixel > 0 && std::isfinite(1.0 / mmPerPixel) && 1.0 / mmPerPixel > 0;
}

// Millimetres per pixel that fit `extent` x `extentY` into `room` x
// `roomY` pixels, the same on both axes: the tighter axis decides and the
// other is brought to a whole number of pixels for its extent, then both
// are averaged. An axis that would get no whole pixel takes the tighter
// axis's value (else it divided by zero); NaN when nothing fits.
double FitScale(double extent, double extentY, double room, double roomY) {
  if (!(room > 0 && roomY > 0)) return std::nan("");
  double mmX = extent / room, mmY = extentY / roomY;
  if (mmX <= mmY) {
    const double pixels = std::trunc(extent / mmY);
    mmX = pixels > 0 ? extent / pixels : mmY;
  } else {
    const double pixels = std::trunc(extentY / mmX);
    mmY = pixels > 0 ? extentY / pixels : mmX;
  }
  return (mmX + mmY) * 0.5;
}

long long Clamp(long long v) { return SaturateToInt(v); }

}  // namespace

int SaturateToInt(double value) {
  if (!(value >= static_cast<double>(kIntMin))) return kIntMin;  // NaN too
  if (value >= static_cast<double>(kIntMax)) return kIntMax;
  return static_cast<int>(value);  // truncates toward zero
}

int SaturateToInt(long long value) {
  if (value < kIntMin) return kIntMin;
  if (value > kIntMax) return kIntMax;
  return static_cast<int>(value);
}

void ViewMapper::SetScale(double pixelsPerMm) {
  pixelsPerMmX = pixelsPerMmY = pixelsPerMm;
  mmPerPixelX = mmPerPixelY = 1.0 / pixelsPerMm;
}

int ViewMapper::DocToDeviceX(double x, int originSel, int space, int rounding) const {
  const double v = originSel == kWithDocOrigin ? x + docOriginX : x;
  return ToDevice(v, pixelsPerMmX, rounding, kRoundX, kEdgeX, SpaceOffset(space, originX, scrollX));
}

int ViewMapper::DocToDeviceY(double y, int originSel, int space, int rounding) const {
  const double v = originSel == kWithDocOrigin ? y + docOriginY : y;
  return ToDevice(v, pixelsPerMmY, rounding, kRoundY, kEdgeY, SpaceOffset(space, originY, scrollY));
}

double ViewMapper::DeviceToDocX(int px, int space, int originSel) const {
  const double layout = static_cast<double>(px) - static_cast<double>(SpaceOffset(space, originX, scrollX));
  const double mm = layout * mmPerPixelX;
  return originSel == kWithDocOrigin ? mm - docOriginX : mm;
}

double ViewMapper::DeviceToDocY(int py, int space, int originSel) const {
  const double layout = static_cast<double>(py) - static_cast<double>(SpaceOffset(space, originY, scrollY));
  const double mm = layout * mmPerPixelY;
  return originSel == kWithDocOrigin ? mm - docOriginY : mm;
}

void ViewMapper::Compute(const CPageLayout& layout, bool window, ISize client, bool withPasteboard, int mode,
                         double factor, double centreX, double centreY, MapperRuler* horzRuler,
                         MapperRuler* vertRuler) {
  const int W = client.cx, H = client.cy;
  const double width = layout.GetWidth(), height = layout.GetHeight();
  double extentX = width, extentY = height;
  const int margin = window ? 10 : 0;
  if (mode == kFitLayout) {
    const double mm = FitScale(width, height, W - 2.0 * margin, H - 2.0 * margin);
    if (UsableScale(mm)) SetScale(1.0 / mm);
    centreX = width * 0.5, centreY = height * 0.5;
  } else if (mode == kFitAll) {
    CElementRefList shown;
    layout.GetElements(shown, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
    DRect content = DRect::Empty();
    for (const ElementRef& e : shown) {
      DRect box = DRect::Empty();
      e->GetBox(kBoundsBox, box);
      content.Union(box);
    }
    if (content.IsEmpty()) content = {0, 0, width, height};
    extentX = content.Width(), extentY = content.Height();
    const double mm = FitScale(extentX, extentY, W - 20.0, H - 20.0);
    if (UsableScale(mm)) SetScale(1.0 / mm);
    centreX = (content.x0 + content.x1) * 0.5, centreY = (content.y0 + content.y1) * 0.5;
  } else if (mode == kZoom) {
    if (UsableScale(mmPerPixelX / factor)) {
      mmPerPixelX /= factor, mmPerPixelY /= factor;
      pixelsPerMmX *= factor, pixelsPerMmY *= factor;
    }
  }
  if (window && pixelsPerMmX > 200.0) SetScale(200.0);

  if (horzRuler && vertRuler) {
    // The rulers choose their spacings from the values they will show: the
    // canvas is placed for the new scale first, so the snapped scale does
    // not depend on where the last mapping was scrolled (a second Zoom to
    // Fit would otherwise snap differently from the first).
    PlaceCanvas(layout, client, withPasteboard, centreX, centreY);
    SnapToRulers(*horzRuler, *vertRuler, mode, extentX, extentY, client);
  }
  PlaceCanvas(layout, client, withPasteboard, centreX, centreY);
}

void ViewMapper::PlaceCanvas(const CPageLayout& layout, ISize client, bool withPasteboard, double centreX,
                             double centreY) {
  const int W = client.cx, H = client.cy;
  const double width = layout.GetWidth(), height = layout.GetHeight();
  layoutPixelsW = SaturateToInt(DocToDeviceX(width, kNoDocOrigin, kLayout, kEdgeX) + 1LL);
  layoutPixelsH = SaturateToInt(DocToDeviceY(height, kNoDocOrigin, kLayout, kEdgeY) + 1LL);

  // Without a pasteboard the canvas still holds the whole layout: a layout
  // larger than the window starts at the canvas's edge and scrolls.
  long long canvasX = std::max(W, layoutPixelsW), canvasY = std::max(H, layoutPixelsH);
  if (withPasteboard) {
    DRect box{-width, -height, 2 * width, 2 * height};
    CElementRefList pasteboard;
    layout.GetElements(pasteboard, CPageLayout::kPasteboardElements);
    for (const ElementRef& e : pasteboard) {
      DRect b = DRect::Empty();
      e->GetBox(kBoundsBox, b);
      box.Union(b);
    }
    // The same margin on both sides of the layout.
    if (box.x1 - width <= -box.x0) box.x1 = width - box.x0; else box.x0 = width - box.x1;
    if (box.y1 - height <= -box.y0) box.y1 = height - box.y0; else box.y0 = height - box.y1;
    canvasX = std::max<long long>(W, 1LL - DocToDeviceX(box.x0, kNoDocOrigin, kLayout, kRoundX) +
                                         DocToDeviceX(box.x1, kNoDocOrigin, kLayout, kEdgeX));
    canvasY = std::max<long long>(H, 1LL - DocToDeviceY(box.y0, kNoDocOrigin, kLayout, kRoundY) +
                                         DocToDeviceY(box.y1, kNoDocOrigin, kLayout, kEdgeY));
  }
  originX = SaturateToInt((Clamp(canvasX) - layoutPixelsW) / 2);
  originY = SaturateToInt((Clamp(canvasY) - layoutPixelsH) / 2);
  scrollX = SaturateToInt(std::max<long long>(
      0, static_cast<long long>(DocToDeviceX(centreX, kNoDocOrigin, kLayout, kRoundX)) + originX - W / 2));
  scrollY = SaturateToInt(std::max<long long>(
      0, static_cast<long long>(DocToDeviceY(centreY, kNoDocOrigin, kLayout, kRoundY)) + originY - H / 2));
  // The scroll is never clamped against the canvas's end: the canvas grows.
  canvasX = std::max<long long>(canvasX, static_cast<long long>(scrollX) + W);
  canvasY = std::max<long long>(canvasY, static_cast<long long>(scrollY) + H);
  canvasW = SaturateToInt(canvasX);
  canvasH = SaturateToInt(canvasY);
}

void ViewMapper::SnapToRulers(MapperRuler& horz, MapperRuler& vert, int mode, double extentX, double extentY,
                              ISize client) {
  horz.RecomputeForScale();
  vert.RecomputeForScale();
  // The shortest spacing longer than 10 pixels, of either ruler.
  double spacing = 0;
  int length = 0;
  auto consider = [&](double mm, int pixels) {
    if (!(mm > 0) || !std::isfinite(mm) || pixels <= 10) return;
    if (spacing == 0 || pixels < length) spacing = mm, length = pixels;
  };
  for (double mm : horz.SpacingsMm()) consider(mm, DocToDeviceX(mm, kNoDocOrigin, kLayout, kPlain));
  for (double mm : vert.SpacingsMm()) consider(mm, DocToDeviceY(mm, kNoDocOrigin, kLayout, kPlain));
  if (spacing == 0) return;
  // A ruler's spacings are at most ten label widths long: anything far
  // longer is not a spacing to snap to.
  const double rounded = std::round(spacing * pixelsPerMmX);
  if (!(rounded >= 1 && rounded <= 1e6)) return;
  auto fits = [&] {
    return DocToDeviceX(extentX, kNoDocOrigin, kLayout, kEdgeX) + 1LL <= client.cx &&
           DocToDeviceY(extentY, kNoDocOrigin, kLayout, kEdgeY) + 1LL <= client.cy;
  };
  // Fewer pixels per spacing until the content fits; never none at all.
  for (int n = static_cast<int>(rounded); n > 0; --n) {
    SetScale(n / spacing);
    if (mode == kZoom || fits()) break;
  }
}

IPoint ViewMapper::ConvertPoint(int x, int y, int fromSpace, int toSpace) const {
  const long long dx = SpaceOffset(toSpace, originX, scrollX) - SpaceOffset(fromSpace, originX, scrollX);
  const long long dy = SpaceOffset(toSpace, originY, scrollY) - SpaceOffset(fromSpace, originY, scrollY);
  return {SaturateToInt(x + dx), SaturateToInt(y + dy)};
}

IRect ViewMapper::ConvertRect(int left, int top, int right, int bottom, int fromSpace, int toSpace) const {
  const IPoint a = ConvertPoint(left, top, fromSpace, toSpace);
  const IPoint b = ConvertPoint(right, bottom, fromSpace, toSpace);
  return {a.x, a.y, b.x, b.y};
}

}  // namespace tessel
