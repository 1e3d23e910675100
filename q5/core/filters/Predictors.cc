/*
 * Reads and checks the Predictor parameters, then undoes (decoding) or applies (encoding) PNG row
 * filters and TIFF 8-bit differencing on rows that may span buffer refills and flushes. Both
 * filters keep two rows in one VM block, the previous row and the one in progress, each with
 * bytes-per-pixel padding on its left, so the left neighbour of a row's first pixel is read at a
 * negative offset with no bounds test. At each row start the rows swap, so the finished row
 * becomes the upper one. row_at counts the bytes done in the current row and starts at
 * bytes_per_row, so the first byte opens a row.
 */
#include "q5/core/filters/Predictors.h"

#include <algorithm>
#include <cstring>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kPredictorDecodeName[] = "PredictorDecode";
const char kPredictorEncodeName[] = "PredictorEncode";
// Predictor 2 is coded as PNG Sub on bytes, which matches per-component differencing only because
// read_predictor_params demands 8 bits per component for it, so bytes_per_pixel equals the number
// of colors.
constexpr int TIFF_PREDICTOR = 2;

// The prediction of the byte at i of the current row (signed: the bytes
// left of the first pixel are at negative offsets).
inline int predict(int algorithm, const PREDICTOR_ROWS& rows, std::ptrdiff_t i, int bpp) {
  // For i below bpp the left byte comes from the padding before the row; the upper row's padding
  // likewise gives Paeth its upper-left byte.
  int left = rows.current[i - bpp];
  int upper = rows.upper[i];
  switch (algorithm) {
    case PNG_SUB:
      return left;
    case PNG_UP:
      return upper;
    case PNG_AVERAGE:
      // The floor of the mean: left 200 and upper 101 give 150.
      return (left + upper) >> 1;
    case PNG_PAETH:
      return paeth(left, upper, rows.upper[i - bpp]);
    // PNG_NONE lands here: a prediction of 0 passes the byte through unchanged.
    default:
      return 0;
  }
}
}  // namespace

PREDICTOR_PARAMS read_predictor_params(const FILTER_ARGS& args) {
  PREDICTOR_PARAMS p;
  // A Predictor of 1 returns the defaults without looking at any other key.
  p.predictor = args.int_param("Predictor", 1);
  if (p.predictor == 1) return p;
  if (p.predictor != TIFF_PREDICTOR && (p.predictor < 10 || p.predictor > 15)) error_rangecheck();
  p.colors = args.int_param("Colors", 1);
  if (p.colors < 1) error_rangecheck();
  p.bits = args.int_param("BitsPerComponent", 8);
  if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 16) error_rangecheck();
  p.columns = args.int_param("Columns", 1);
  // No row at all would read without end.
  if (p.columns < 1) error_rangecheck();
  // This comes after the range tests, so with predictor 2 a value out of range is still a
  // rangecheck.
  if (p.predictor == TIFF_PREDICTOR && p.bits != 8) raise_undefinedresult();
  // In 64 bits: the product of three 32-bit values.
  std::int64_t bits_per_pixel = std::int64_t(p.colors) * p.bits;
  // Example: 3 colors of 8 bits and 100 columns give 24 bits a pixel, (2400 + 7) / 8 = 300 bytes a
  // row and 3 bytes a pixel; 1 color of 1 bit and 10 columns give a 2-byte row, the partial last
  // byte included.
  std::int64_t row = (bits_per_pixel * p.columns + 7) / 8;
  if (row > MAX_PREDICTOR_ROW) raise_limitcheck();
  p.bytes_per_row = static_cast<std::int32_t>(row);
  p.bytes_per_pixel = static_cast<int>(std::max<std::int64_t>(1, (bits_per_pixel + 7) / 8));
  return p;
}

void PREDICTOR_ROWS::allocate(const PREDICTOR_PARAMS& p) {
  // Each row is preceded by bytes_per_pixel bytes of padding; upper and current point just past
  // their padding, in the first and second half of the block.
  row_size = static_cast<std::size_t>(p.bytes_per_pixel) + static_cast<std::size_t>(p.bytes_per_row);
  block = static_cast<std::uint8_t*>(vm_alloc(static_cast<std::int64_t>(2 * row_size), current_alloc_arena()));
  upper = block + p.bytes_per_pixel;
  current = block + row_size + p.bytes_per_pixel;
}

void PREDICTOR_ROWS::mark(GC_MARKER& marker) const {
  marker.mark_range(block, 2 * row_size);
}

// ---- Decoding ----

PREDICTORDECODE::PREDICTORDECODE(FILTER* src, bool close_src, const PREDICTOR_PARAMS& params)
    : INLINE_DECODER(src, close_src), p(params), row_at(params.bytes_per_row) {
  rows.allocate(p);
  // The TIFF predictor keeps Sub for the whole stream; a PNG stream takes its algorithm from each
  // row's tag instead.
  if (!p.png()) algorithm = PNG_SUB;
}

void PREDICTORDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  int bpp = p.bytes_per_pixel;
  while (put_ptr < buf_end) {
    // True on the first call too, since row_at starts at bytes_per_row.
    if (row_at == p.bytes_per_row) {
      if (p.png()) {
        int tag = source->getc();
        // The source ending between rows ends the data normally; a tag above 4 is an ioerror.
        if (tag < 0) break;
        if (tag > PNG_PAETH) raise_ioerror();
        algorithm = static_cast<std::uint8_t>(tag);
      }
      rows.swap();
      row_at = 0;
    }
    std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(p.bytes_per_row - row_at),
                                             static_cast<std::size_t>(buf_end - put_ptr));
    std::size_t got = source->read(put_ptr, want);
    std::uint8_t* row = rows.current;
    for (std::size_t k = 0; k < got; ++k) {
      auto i = static_cast<std::ptrdiff_t>(row_at) + static_cast<std::ptrdiff_t>(k);
      // Each decoded byte is stored in the row before the next one is predicted, since that byte
      // reads it as its left neighbour and the next row reads it as upper. Example: Sub with 1
      // byte a pixel turns raw 10 5 250 into 10, 15 and 9 (265 mod 256).
      auto b = static_cast<std::uint8_t>(put_ptr[k] + predict(algorithm, rows, i, bpp));
      row[i] = b;
      put_ptr[k] = b;
    }
    put_ptr += got;
    row_at += static_cast<std::int32_t>(got);
    // A short read means the source ended, possibly inside a row; row_at keeps the place for a
    // later call.
    if (got < want) break;
  }
  // Only a call that delivers nothing reports the end, so a last partial buffer is still handed
  // out first.
  if (put_ptr == buf_start) status = STREAM_AT_END;
}

void PREDICTORDECODE::gc_mark(GC_MARKER& marker) {
  mark_decoder(this, sizeof *this, marker);
  // The row block lies outside the filter object, so it is marked apart from it.
  rows.mark(marker);
}

const char* PREDICTORDECODE::name() const { return kPredictorDecodeName; }

// ---- Encoding ----

PREDICTORENCODE::PREDICTORENCODE(FILTER* tgt, bool close_tgt, const PREDICTOR_PARAMS& params)
    : INLINE_ENCODER(tgt, close_tgt), p(params), row_at(params.bytes_per_row) {
  rows.allocate(p);
  // The optimum choice (15) is written as Sub for every row.
  if (p.png())
    algorithm = static_cast<std::uint8_t>(p.predictor == 15 ? PNG_SUB : p.predictor - 10);
  else
    algorithm = PNG_SUB;
}

void PREDICTORENCODE::flush(int) {
  int bpp = p.bytes_per_pixel;
  for (const std::uint8_t* b = buf_start; b < put_ptr; ++b) {
    if (row_at == p.bytes_per_row) {
      // The tag goes out when a row's first byte arrives, so no tag follows the last row.
      if (p.png()) target->putc(algorithm);
      rows.swap();
      row_at = 0;
    }
    std::ptrdiff_t i = row_at++;
    // The raw byte is kept, so predictions use the same values the decoder reconstructs.
    rows.current[i] = *b;
    target->putc(static_cast<std::uint8_t>(*b - predict(algorithm, rows, i, bpp)));
  }
  // Rows carry over between flushes through row_at and the two row buffers.
  rearm();
}

void PREDICTORENCODE::gc_mark(GC_MARKER& marker) {
  mark_encoder(this, sizeof *this, marker);
  rows.mark(marker);
}

const char* PREDICTORENCODE::name() const { return kPredictorEncodeName; }

FILTER* predictor_over(FILTER* decoder, const PREDICTOR_PARAMS& params) {
  if (!params.active()) return decoder;
  // The predictor filter closes the decoder when it is closed itself.
  return new_stream<PREDICTORDECODE>(false, decoder, true, params);
}

FILTER* predictor_into(FILTER* encoder, const PREDICTOR_PARAMS& params) {
  if (!params.active()) return encoder;
  return new_stream<PREDICTORENCODE>(false, encoder, true, params);
}

}  // namespace q5
