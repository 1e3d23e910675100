// The preview file: a little-endian TIFF holding the page raster and its
// halved levels, uncompressed or LZW-coded, and the LZW coder and the box
// reduction it uses.
//
// Layout: a 24-byte header ("II", 42, the first directory's offset, the page
// width and height in 1/100 mm, the level count, "MIP\0"), the levels' data
// one strip each, then one directory per level at an even offset, linked in
// order; levels after the first are NewSubfileType 1 (reduced images), so
// every TIFF reader sees them all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace q5 {

// TIFF LZW (codes of 9 to 12 bits, most significant bit first, the width
// growing one code early, a clear at 4093) into a FILE.
class LZWENCODER {
public:
  void reset();
  std::size_t write(const std::uint8_t* data, std::size_t length);
  // Codes what is buffered, the last prefix and the end code; then reset.
  void finish();
  void set_output(std::FILE* out) { out_ = out; }
  // Bytes written to the output since set_output.
  std::uint64_t bytes_out() const { return bytes_out_; }

private:
  void encode();
  void put_code(int code);
  void flush_byte();
  void clear();

  std::uint8_t buffer_[512];
  std::size_t fill_ = 0;
  std::FILE* out_ = nullptr;
  std::uint32_t accumulator_ = 0;
  int free_bits_ = 8;
  int width_ = 9;
  int width_limit_ = 511;
  int newest_ = 257;
  int prefix_ = 256;
  std::uint32_t prefix_of_[4096] = {};
  std::uint8_t suffix_of_[4096] = {};
  std::uint32_t hash_[8192] = {};
  std::uint64_t bytes_out_ = 0;
};

// The TIFF resolution rational of a resolution: trunc(r × 100000) / 100000
// with both divided by 10 while both are divisible (72 → 72/1, 47.5 → 475/10).
struct RATIONAL {
  std::uint32_t numerator = 0, denominator = 1;
};
RATIONAL resolution_rational(double resolution);

// A packed raster (rows of width × samples bytes) halved to
// (width + 1) / 2 × (height + 1) / 2: each sample the average (truncated)
// of its 2 × 2 box, the last column and row repeated when a side is odd.
std::vector<std::uint8_t> halve_raster(const std::vector<std::uint8_t>& in, int width, int height, int samples);

struct PREVIEW_FILE_SETUP {
  double resolution = 72;            // dots per inch of the full-size level
  bool lzw = false;
  int drop_levels = 0;               // "/pvz=": the first levels not written
  int max_width = 640, max_height = 480;  // levels go down to the first within these
  double width_mm = 0, height_mm = 0;
};

// The sizes of the levels a raster gets (before drop_levels is applied).
struct LEVEL_SIZE {
  int width = 0, height = 0;
};
std::vector<LEVEL_SIZE> preview_levels(int width, int height, int max_width, int max_height);

// CMYK pixels (ink bytes, 0 no ink) to RGB through the preview's sampled
// tables: per channel the base of the pixel's cell (the top three bits of
// each ink) plus, per ink, a ramp step at its position inside the cell.
void pvw_cmyk_to_rgb(unsigned char* rgb, const unsigned char* cmyk, int pixels);

// Writes the file at `path` (through a temporary file renamed at the end,
// so that a failed write leaves none). `samples` is 1 (gray), 3 (CMYK
// pixels written as RGB) or 4 (CMYK); `pixels` holds `height` rows
// `row_bytes` apart. False with *error set
// when the file cannot be written.
bool write_preview_file(const std::string& path, const std::uint8_t* pixels, int width, int height, int row_bytes,
                        int samples, const PREVIEW_FILE_SETUP& setup, std::string* error);

}  // namespace q5
