// Bounds on what the image decoders (DCT, JPX) allocate for one image. A
// header is checked against them before anything is allocated, so a few
// bytes of bad data cannot ask for gigabytes; fuzz targets lower them.
#pragma once

#include <cstddef>

namespace q5 {

struct CODEC_LIMITS {
  // Decoded samples of one image, one byte each (JPEG 2000 decoding keeps
  // four bytes per sample, so its library may use four times this).
  std::size_t max_image_bytes = std::size_t(1) << 30;
  // Compressed JPEG 2000 data held in memory while its image is decoded.
  std::size_t max_codestream_bytes = std::size_t(1) << 30;
};

inline CODEC_LIMITS codec_limits;

}  // namespace q5
