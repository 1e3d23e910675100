// A page raster of 8-bit samples, top row first, and its files: PGM (one
// gray sample, 255 white), PPM (RGB) and PAM with TUPLTYPE CMYK (ink amounts,
// 0 no ink), the formats Ghostscript's pgmraw, ppmraw and pamcmyk32 devices
// write, so that the two sides compare sample by sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace q5::testing {

enum class RASTER_MODE { gray = 1, rgb = 3, cmyk = 4 };

struct RASTER_IMAGE {
  int width = 0, height = 0;
  RASTER_MODE mode = RASTER_MODE::gray;
  std::vector<std::uint8_t> pixels;  // width * height * samples

  int samples() const { return static_cast<int>(mode); }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * samples(); }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * samples();
  }
};

// ".pgm", ".ppm" or ".pam".
const char* raster_extension(RASTER_MODE mode);

// Writes the image (a temporary file renamed over the target); false with a
// message in *error when it cannot.
bool write_raster(const RASTER_IMAGE& image, const std::filesystem::path& file, std::string* error);
// Reads a binary PGM, PPM or CMYK PAM (8 bits); nothing with a message in
// *error for anything else or a damaged file.
std::optional<RASTER_IMAGE> read_raster(const std::filesystem::path& file, std::string* error);

}  // namespace q5::testing
