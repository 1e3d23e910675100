// The sampled CMYK-to-RGB conversion behind COLOR_cmyk2rgb.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hueset {

// count pixels of C, M, Y, K bytes into count pixels of R, G, B bytes.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t count);

}  // namespace hueset
