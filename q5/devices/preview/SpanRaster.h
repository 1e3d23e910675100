// The span rule and the stroke batching that every raster device of q5
// shares (the preview writer and the raster test device), so that both
// paint the same pixels for the same path.
//
// A trapezoid from the sweep covers the rows from the row of its lower y to
// the row of (upper y - 1/65536); in each row the span runs from the smaller
// left x reached within that row to the larger right x, the pixels of both
// ends included. Device coordinates become pixel indices by rounding to
// 1/65536 and then truncating towards minus infinity, so that values a hair
// below a pixel edge land on it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "q5/graphics/paths/Sweep.h"

namespace q5 {

// Pixel index of a coordinate already in raster pixels, kept within the int
// range. Inline: every span of every raster device asks it twice.
inline int raster_pixel(double x) {
  // Rounded to the nearest 1/65536 (ties to even) without the library call:
  // adding 2^52 leaves no fraction bits, so the addition itself rounds.
  constexpr double two52 = 4503599627370496.0;
  const double v = std::clamp(x, -1e9, 1e9) * 65536.0;
  const double rounded = v >= 0 ? (v + two52) - two52 : -((-v + two52) - two52);
  const double snapped = rounded / 65536.0;
  // Floored: the conversion cuts toward zero, one less below it.
  const int cut = static_cast<int>(snapped);
  return snapped < cut ? cut - 1 : cut;
}

// Columns first .. end - 1 that the span (xleft, xright) covers in a row of
// `width` pixels; end <= first when it covers none.
struct SPAN_COLUMNS {
  int first = 0, end = 0;
};
inline SPAN_COLUMNS span_columns(double xleft, double xright, int width) {
  return {std::max(0, raster_pixel(xleft)), std::min(width, raster_pixel(xright) + 1)};
}

// Receives one span: a row and the left and right x in raster pixels.
using SPAN_SINK = void (*)(void* target, int row, double xleft, double xright);

// Cuts the trapezoid (device units) scaled by `scale` into the spans of rows
// 0 .. height - 1.
void trapezoid_spans(const TRAPEZOID& t, double scale, int height, SPAN_SINK sink, void* target);

// A byte of a colour component in 0..1: value × 255 truncated (0.5 is 127).
std::uint8_t component_byte(double v);

// What a device does with the pixels of a hairline: paint them through its
// spans (its colour set), fill them as a path (patterns), or nothing (a
// colour that marks nothing).
enum class HAIRLINE { direct, general, nothing };

// A device's own spans for hairlines under a clip that is a box: the
// pixel runs go straight to `pixels` (columns first .. end - 1 of a row;
// the device keeps to its raster), or cut to the box to `sink` (rows 0 ..
// height - 1), instead of through the fill's sweep; the same pixels,
// without the path.
struct HAIRLINE_SPANS {
  HAIRLINE (*prepare)(void* target) = nullptr;
  void (*pixels)(void* target, int row, int first, int end) = nullptr;
  SPAN_SINK sink = nullptr;
  int height = 0;
};

// Strokes the current path: the stroke outline is filled by `fill_nonzero`
// (which fills gstate.path under the nonzero rule), a batch of outline
// pieces at a time (at least `min_batch`, or as many as the clip has
// pieces); the current path is kept. Errors unwind after the path is back.
// A line thinner than one raster pixel (`scale` raster pixels a device
// unit) is drawn one pixel wide along its dashed centre line, as other
// renderers draw hairlines, so that a zero width still marks and a tenth of
// a point does not grow to the two or three pixels a slanted outline
// touches. With `direct`, such a line under a box clip is painted through
// the device's spans.
void stroke_in_batches(void (*fill_nonzero)(void* target), void* target, int min_batch, double scale,
                       const HAIRLINE_SPANS* direct = nullptr);

}  // namespace q5
