// Deflates an image's rows as they arrive, so that a large image is held
// compressed, never whole. Each row goes through the PNG filter that suits
// it best (the one whose output has the smallest sum of magnitudes, as PNG
// encoders choose) and into one zlib stream with the full 32 KB window;
// the image dictionary then names the filter with /DecodeParms
// << /Predictor 15 ... >>, which every PDF reader undoes row by row.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace q5 {

class ROW_DEFLATER {
public:
  ROW_DEFLATER() = default;
  ROW_DEFLATER(const ROW_DEFLATER&) = delete;
  ROW_DEFLATER& operator=(const ROW_DEFLATER&) = delete;
  ~ROW_DEFLATER();

  // Rows of `columns` pixels of `colors` components of `bits` bits each;
  // false when zlib refuses to start (the caller then writes the rows raw).
  bool begin(int colors, int bits, std::int64_t columns);
  // One row of bytes_per_row() bytes, compressed onto `out`.
  void row(const std::uint8_t* data, std::string& out);
  // The end of the stream onto `out`; false when zlib failed on the way.
  bool finish(std::string& out);

  std::int64_t bytes_per_row() const { return row_bytes_; }
  // "/Filter/FlateDecode/DecodeParms<<...>>" for the image dictionary.
  std::string filter_entries() const;

  // The widest row the filter is used for: readers bound their row buffers.
  static constexpr std::int64_t kMaxRowBytes = 1048576;

private:
  void deflate_bytes(const std::uint8_t* data, std::size_t n, int flush, std::string& out);

  z_stream z_{};
  bool open_ = false;
  bool failed_ = false;
  int colors_ = 1, bits_ = 8;
  std::int64_t columns_ = 0, row_bytes_ = 0;
  int bpp_ = 1;  // bytes per pixel, at least 1: the left neighbour's distance
  // The previous and the current row, each with bpp_ zero bytes in front.
  std::vector<std::uint8_t> upper_, current_;
  std::vector<std::uint8_t> trial_, best_;  // a filtered row with its tag byte
};

}  // namespace q5
