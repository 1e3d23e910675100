/*
 * Converts colour values in 0..1 to bytes, adding to each the next entry of a noise table, read in
 * a cycle from one position that every call shares; dither_reset, run as a reset hook once
 * register_dither has been called, restarts that cycle.
 */
#include "q5/graphics/color/Dither.h"

#include <cmath>

#include "q5/core/hooks/ResetHooks.h"

namespace q5 {

namespace {

#include "q5/graphics/color/DitherNoise.inc"

constexpr unsigned kNoiseMask = sizeof(kDitherNoise) - 1;
static_assert((sizeof(kDitherNoise) & kNoiseMask) == 0, "the noise table cycles by a power of two");

unsigned noise_pos = 0;

}  // namespace

void dither_components(const double* values, std::uint8_t*& out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    const int noise = kDitherNoise[noise_pos];
    noise_pos = (noise_pos + 1) & kNoiseMask;
    std::uint8_t byte;
    // Clamp first: a value far out of range (or NaN) must not reach the
    // integer conversion.
    if (!(v > 0.0)) {
      byte = 0;
    } else if (v >= 1.0) {
      byte = 255;
    } else {
      // 65280 is 255 x 256, so the noise lands below the output byte: v = 0.5 gives 32640, and
      // noise under 128 yields 127 while 128 or more yields 128.
      const long a = noise + std::lround(v * 65280.0);
      byte = a >= 65536 ? 255 : static_cast<std::uint8_t>(a >> 8);
    }
    *out++ = byte;
  }
}

void dither_reset() { noise_pos = 0; }

const std::uint8_t* dither_noise_table() { return kDitherNoise; }

void register_dither() { register_reset_hook(dither_reset, 1000); }

}  // namespace q5
