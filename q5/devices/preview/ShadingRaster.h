// Shadings painted into a page raster, shared by q5's raster devices (the
// preview writer and the raster test device) so that both paint the same
// pixels. Every type is drawn as an image of raster pixels: the clip is
// narrowed to the area the shading paints, an 8-bit image is begun over the
// clip's pixel box (one image pixel on one raster pixel) and each row is
// filled at the pixel centres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/graphics/paint/Shading.h"

namespace q5 {

// Colour lookups of shadings drawn before, by the contents of their
// function and colour space: a shading used again runs its colour
// conversion (a tint transform per entry) once, not at every use.
struct SHADING_LOOKUPS {
  struct ENTRY {
    std::string key;
    std::vector<std::uint8_t> table;
  };
  static constexpr std::size_t kKept = 16;
  std::vector<ENTRY> entries;
};

// The raster a shading is painted into: `device` takes the image (its
// begin_image, pass_row and end_image), `scale` raster pixels a device
// unit, `model_family` the colour family of its samples.
struct SHADING_RASTER {
  OUTDEVICE* device = nullptr;
  double scale = 1;
  int width = 0, height = 0;
  int model_family = 0;
  SHADING_LOOKUPS* lookups = nullptr;
};

// Paints the shading (the caller has saved the graphics state: clip, CTM,
// device and colour model are changed).
int paint_shading_raster(SHADING* sh, const SHADING_RASTER& target);

}  // namespace q5
