// The CIE pipeline compiled for images: the steps of the floating-point
// conversion (CieColor.h) turned into five stages of tables in 10-bit fixed
// point, so that an image pixel costs table look-ups and additions instead
// of procedure calls. Each stage maps every input component through three
// tables, one per output, and sums them; the values are fixed point over
// the range the next stage reads. The last stage gives either the colour
// (0..1023) or, with a render table, grid positions in 8.8 fixed point that
// are interpolated in integers.
//
// The tables are built for the current space, rendering dictionary and the
// image's decode pairs, and kept while those stay the same.
#pragma once

#include <cstdint>

namespace q5 {

// Builds the tables for gstate's CIE space and rendering dictionary with the
// decode pairs (low, high per component; null: 0 1 each), unless the last
// build had the same ids and pairs. Without a rendering dictionary the
// tables give the standard conversion to sRGB (CieColor.h) for the process
// colour model. False, with a note on the console, without a space. The procedures' errors
// propagate (no tables are kept then).
bool cie_render_setup(const double* decode);

// One pixel of the current build: three input bytes (a CIEBasedA image
// gives one and zeros), the outputs as bytes; the number of outputs (3, or
// 4 for a render table of four).
int cie_render_pixel(const std::uint8_t in[3], std::uint8_t out[4]);

// How many times the tables were built since the last reset (tests).
int cie_render_builds();

// Registers the reset hook that forgets the build.
void register_cie_compiled();

}  // namespace q5
