// The PNG row filters and the TIFF horizontal differencing predictor, which
// the Flate and LZW filters stack on top of themselves when their parameter
// dictionary asks for a Predictor.
#pragma once

#include <utility>

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

constexpr std::int64_t MAX_PREDICTOR_ROW = 1048576;

struct PREDICTOR_PARAMS {
  int predictor = 1;  // 1 none, 2 TIFF, 10-15 PNG
  int colors = 1;
  int bits = 8;
  int columns = 1;
  int bytes_per_pixel = 1;
  std::int32_t bytes_per_row = 1;

  bool active() const { return predictor != 1; }
  bool png() const { return predictor >= 10; }
};

// Reads and checks Predictor, Colors, BitsPerComponent and Columns:
// rangecheck for values outside their sets, limitcheck for a row over
// 1 MiB, undefinedresult for the TIFF predictor below 8 bits.
PREDICTOR_PARAMS read_predictor_params(const FILTER_ARGS& args);

// PNG tags, which are also the algorithms.
enum PNG_ALGORITHM : std::uint8_t { PNG_NONE = 0, PNG_SUB = 1, PNG_UP = 2, PNG_AVERAGE = 3, PNG_PAETH = 4 };

// The two rows a predictor works on, in one VM block: each row has
// bytes-per-pixel zero bytes to the left of its first pixel.
struct PREDICTOR_ROWS {
  void allocate(const PREDICTOR_PARAMS& p);
  void swap() { std::swap(upper, current); }
  void mark(GC_MARKER& marker) const;
  std::uint8_t* block = nullptr;
  std::uint8_t* upper = nullptr;    // the previous row (zeros before the first)
  std::uint8_t* current = nullptr;  // the row being worked on
  std::size_t row_size = 0;        // padding + bytes per row
};

class PREDICTORDECODE : public INLINE_DECODER<256> {
public:
  PREDICTORDECODE(FILTER* src, bool close_src, const PREDICTOR_PARAMS& params);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

private:
  PREDICTOR_PARAMS p;
  PREDICTOR_ROWS rows;
  std::int32_t row_at;  // bytes of the current row done (bytes_per_row: a row is due)
  std::uint8_t algorithm = PNG_NONE;
};

class PREDICTORENCODE : public INLINE_ENCODER<256> {
public:
  PREDICTORENCODE(FILTER* tgt, bool close_tgt, const PREDICTOR_PARAMS& params);
  void flush(int mode) override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

private:
  PREDICTOR_PARAMS p;
  PREDICTOR_ROWS rows;
  std::int32_t row_at;
  std::uint8_t algorithm;
};

// The predictor filter reading from `decoder` (which it closes with itself),
// or `decoder` itself when no predictor is asked for.
FILTER* predictor_over(FILTER* decoder, const PREDICTOR_PARAMS& params);
// The predictor filter writing into `encoder` (closed with it), or `encoder`.
FILTER* predictor_into(FILTER* encoder, const PREDICTOR_PARAMS& params);

// The PNG Paeth predictor (ties go to the left, then the upper byte).
inline int paeth(int left, int upper, int upper_left) {
  int p = left + upper - upper_left;
  int pa = p > left ? p - left : left - p;
  int pb = p > upper ? p - upper : upper - p;
  int pc = p > upper_left ? p - upper_left : upper_left - p;
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return upper;
  return upper_left;
}

}  // namespace q5
