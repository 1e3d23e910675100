/*
 * Fits a millimetre box into a client area and places the nine anchor points over the result. The
 * controls paint the centred rectangle from FitPreviewBox, take three positions per axis from
 * ComputeMarkPoints, and look mouse pixels up with HitMarkPoint.
 */
#include "tessel/panes/marks/PreviewFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessel {

std::optional<PreviewFit> FitPreviewBox(double width, double height, int clientW, int clientH, int margin,
                                        double maxScale) {
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return std::nullopt;
  // The room is worked in 64 bits so subtracting the margin cannot overflow; a 210 x 297 box in a
  // 200 x 200 client with margin 15 gets room 185, scale 185 / 297 ≈ 0.623 and a 131 x 185 picture
  // at (34, 7).
  const long long roomW = static_cast<long long>(clientW) - margin, roomH = static_cast<long long>(clientH) - margin;
  if (roomW <= 0 || roomH <= 0) return std::nullopt;
  const double scale =
      std::min({static_cast<double>(roomW) / width, static_cast<double>(roomH) / height, maxScale});
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  // Never more than the room: the products stay inside the int range.
  const long long pw = std::clamp<long long>(static_cast<long long>(width * scale + 0.5), 1, roomW);
  const long long ph = std::clamp<long long>(static_cast<long long>(height * scale + 0.5), 1, roomH);
  PreviewFit fit;
  fit.scale = scale;
  fit.rect.left = static_cast<int>((clientW - pw) / 2);
  fit.rect.top = static_cast<int>((clientH - ph) / 2);
  fit.rect.right = static_cast<int>(fit.rect.left + pw);
  fit.rect.bottom = static_cast<int>(fit.rect.top + ph);
  return fit;
}

namespace {

std::array<int, 3> Spread(int first, int end) {
  // Left 10 and right 20 give 10, 15, 19; 19 is only 4 from 15, so the outer points become 2 and
  // 27.
  std::array<int, 3> p{first, static_cast<int>((static_cast<long long>(first) + end) / 2), end - 1};
  // The middle rounds down, so the last point is the nearer one.
  if (p[2] - p[1] < kMarkPointSpread) {
    p[0] = first - kMarkPointSpread;
    p[2] = end - 1 + kMarkPointSpread;
  }
  return p;
}

}  // namespace

MarkPoints ComputeMarkPoints(const IRect& picture) {
  return {Spread(picture.left, picture.right), Spread(picture.top, picture.bottom)};
}

std::optional<std::pair<int, int>> HitMarkPoint(const MarkPoints& points, int px, int py) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The test is inclusive, so each point answers in a 9 x 9 pixel square.
      if (std::abs(static_cast<long long>(px) - points.x[i]) <= kMarkPointReach &&
          std::abs(static_cast<long long>(py) - points.y[j]) <= kMarkPointReach)
        return std::pair{i, j};
    }
  }
  return std::nullopt;
}

}  // namespace tessel
