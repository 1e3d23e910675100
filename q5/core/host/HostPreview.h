// The small preview of each finished page that q5 hands to its host: the
// page raster scaled down, row by row as the device produces it, into the
// largest size that fits the host's maxima with the page's proportions.
#pragma once

#include <cstdint>

namespace q5 {

struct THUMBSIZE {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // bytes a row: three a pixel, rounded up to a multiple of 4
  bool operator==(const THUMBSIZE&) const = default;
};

// The thumbnail of a width x height raster within max_width x max_height:
// the full maximum height when the page is relatively taller, else the full
// maximum width (integer division, so 1000 x 3000 in 200 x 200 is 66 x 200).
// Empty for an empty raster or maxima that are not positive.
THUMBSIZE thumbnail_size(std::int64_t width, std::int64_t height, std::int64_t max_width, std::int64_t max_height);

// The last thumbnail row that source row `row` of `source_height` rows
// stands for; rows in between are repeated from it, or source rows dropped.
std::int32_t thumbnail_target_row(std::int32_t row, std::int32_t source_height, std::int32_t thumb_height);

// Makes one thumbnail row of `thumb_width` blue-green-red pixels from a
// source row of `source_width` pixels of `samples` bytes each. Grey sources
// (1 sample) average the source pixels each output pixel stands for; colour
// sources (3 samples, RGB) take one pixel; CMYK (4 samples) is shown as RGB;
// any other count shows its first sample as grey.
void make_thumbnail_row(const std::uint8_t* source, std::int32_t source_width, int samples, std::int32_t thumb_width,
                        std::uint8_t* out);

}  // namespace q5
