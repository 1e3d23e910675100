// The outline of a stroke.
//
// The writers pass strokes on as strokes, but strokepath, charpath with its
// boolean set and the insideness tests need the outline: small closed
// pieces that together cover the stroke under the nonzero rule, one
// quadrilateral per straight piece, one wedge per join, a quadrilateral or
// circle per cap. Offsets are computed in user space and added to the
// device points through the CTM, so widths follow the CTM; every piece runs
// counter-clockwise in user space.
//
// A stroke asks for at most MAX_DASH_PIECES dash pieces (limitcheck beyond:
// a tiny dash over a long line would otherwise ask for billions), and the
// outline is bounded like every path. On an error the current path is kept.
#pragma once

#include <cstdint>

#include "q5/graphics/paths/Path.h"

namespace q5 {

constexpr int MAX_DASH_ELEMENTS = 11;
constexpr std::int64_t MAX_DASH_PIECES = 1'000'000;

// The adjusted dash of the graphics state: limitcheck for more than 11
// elements, typecheck for a non-number, rangecheck for a negative one.
// Lengths shorter than 2e-5 are widened, the excess taken from the
// following elements, keeping the period. count 0 means solid.
struct DASH_PATTERN {
  double element[MAX_DASH_ELEMENTS] = {};
  int count = 0;
  double period = 0;
};
DASH_PATTERN dash_setup();

// Replaces the current path by its stroke outline (nothing without a path).
void stroke_path();

// The dashed centre line of the current path, flattened, as pieces of a
// moveto and a lineto each (device space): what a device draws for a line
// thinner than its pixels. Nothing without a path.
PATHREF stroke_centre_lines();

}  // namespace q5
