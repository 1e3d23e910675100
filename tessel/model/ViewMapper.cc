#include "tessel/model/ViewMapper.h"

#include <cmath>
#include <limits>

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
