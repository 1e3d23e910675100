// Dithered bytes for the preview writer's shadings: each colour value from
// 0 to 1 gets the next byte of a fixed noise table added below its lowest
// output bit, so that slow ramps do not band. The table position is global,
// cycles over 1024 bytes and restarts at every interpreter reset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q5 {

// Converts n values into n bytes at out and advances out past them. 0 (and
// anything below) always gives 0, 1 (and anything above) always 255; NaN
// counts as 0.
void dither_components(const double* values, std::uint8_t*& out, std::size_t n);

// Puts the noise position back to the table's start (the reset hook).
void dither_reset();

// The noise table (1024 bytes, every value four times), for tests.
const std::uint8_t* dither_noise_table();

// Registers dither_reset as a reset hook (priority 1000).
void register_dither();

}  // namespace q5
