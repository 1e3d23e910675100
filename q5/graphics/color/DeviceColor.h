// The current colour in the device families, and its conversion into the
// colour a device paints (the device's process colour model, with black
// generation, undercolour removal and the transfer functions).
#pragma once

#include "q5/graphics/color/DColor.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

struct RGB_VALUE {
  double r, g, b;
};
struct CMYK_VALUE {
  double c, m, y, k;
};

// gstate.color := the family with the values (1, 3 or 4 of them). The
// caller clamps and gives the colour a new id.
void gstate_set_gray(const double* values);
void gstate_set_rgb(const double* values);
void gstate_set_cmyk(const double* values);

// The colour of `gs` in a device family. Gray from RGB is not clamped;
// from CMYK it is. Another family gives 0, black (0 0 0) or (0 0 0 1).
double color_gray(const GSTATE& gs);
RGB_VALUE color_rgb(const GSTATE& gs);
// From RGB through the black-generation and undercolour-removal tables
// (identity when empty).
CMYK_VALUE color_cmyk(const GSTATE& gs);

// The current colour converted into the family `out` already has
// (DeviceGray, DeviceRGB or DeviceCMYK); out takes the colour's id. With
// apply_transfer, gray and CMYK come out in additive form (1.0 = no ink)
// through the transfer functions, RGB as transferred intensities. Any
// other family of out prints "Devspace: <family>" and leaves out alone.
// A set of colorants the device paints itself (Separation.h) maps its
// tints onto the device components; CIEBasedDEF, CIEBasedDEFG and ICCBased
// colours give undefinedresult.
void color_to_device(const GSTATE& gs, DCOLOR& out, bool apply_transfer);

}  // namespace q5
