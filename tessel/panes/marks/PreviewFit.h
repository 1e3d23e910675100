// The geometry of the small preview controls: a page box fitted into the
// control's client area, and the nine anchor points of a mark picture
// (corners, edge middles and centre) with their hit test. Plain values of
// (box, client size): the controls paint what these compute.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "tessel/model/DeviceRect.h"

namespace tessel {

// A box of width x height millimetres fitted into a client of clientW x
// clientH pixels that keeps `margin` pixels free in all (half on each
// side): the scale in pixels per millimetre and the picture's rectangle,
// centred, never larger than `maxScale` pixels per millimetre. None for a box of zero, negative or non-finite size, or a
// client not larger than the margin: such a control shows its background
// only. The picture is at least one pixel each way.
struct PreviewFit {
  double scale = 0;
  IRect rect;
};
std::optional<PreviewFit> FitPreviewBox(double width, double height, int clientW, int clientH, int margin,
                                        double maxScale = std::numeric_limits<double>::infinity());

// The margin of the mark picture, in pixels.
inline constexpr int kMarkPreviewMargin = 15;
// The nearest the outer points come to the middle one.
inline constexpr int kMarkPointSpread = 8;
// Half the side of a point's hit square.
inline constexpr int kMarkPointReach = 4;

// The three x and three y pixel positions of the points of a picture
// rectangle: the left (top) edge, the middle and the last pixel. Outer
// positions closer than kMarkPointSpread to the middle move apart.
struct MarkPoints {
  std::array<int, 3> x{}, y{};
};
MarkPoints ComputeMarkPoints(const IRect& picture);

// The point (x index, y index, 0..2 each) whose square of plus or minus
// kMarkPointReach pixels holds (px, py): x first, the first hit wins.
std::optional<std::pair<int, int>> HitMarkPoint(const MarkPoints& points, int px, int py);

}  // namespace tessel
