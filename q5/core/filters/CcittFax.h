// The fax filters: CCITTFaxDecode and CCITTFaxEncode, Group 3 (one- and
// two-dimensional) and Group 4 coding of bi-level image rows.
//
// Both work one row at a time: the filter's buffer is exactly one packed
// row. The decoder reads the coded bits most significant first and never
// consumes a byte beyond the coded data: at the end of each row the whole
// bytes it read ahead go back to the source. The end of the source reads as
// end-of-line codes, so data that stops early ends like terminated data.
#pragma once

#include <cstdint>

#include "q5/core/filters/Filter.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

struct CCITT_PARAMS {
  int K = 0;  // < 0 Group 4; 0 one-dimensional; > 0 mixed, K - 1 two-dimensional rows at most after each other
  int Columns = 1728;
  int Rows = 0;  // 0 or less: unknown
  int DamagedRowsBeforeError = 0;
  bool EndOfLine = false;
  bool Uncompressed = false;  // read but not needed: the decoder always accepts uncompressed mode
  bool EncodedByteAlign = false;
  bool EndOfBlock = true;
  bool BlackIs1 = false;
};

// Rows wider than this are refused (rangecheck), as are rows of no pixels.
constexpr int CCITT_MAX_COLUMNS = 1 << 20;

// Reads the parameter dictionary (typecheck for a wrong type, rangecheck
// for Columns out of range).
CCITT_PARAMS ccitt_params_from_dict(const OBJ& dict);

// The row state both filters share: the reference row and the row being
// coded, one bit per pixel with 1 for black whatever BlackIs1 says.
struct FAX_ROWS {
  // Three rows in VM: the reference row, the row being coded and the
  // filter's buffer.
  void allocate(int columns);
  std::uint8_t* line() const { return cur + row_bytes; }
  void mark(GC_MARKER& marker) const;
  // The first pixel at or after `from` of the colour (black = true); the
  // row's end when there is none.
  int find(const std::uint8_t* row, int from, bool black) const;
  // The changing elements b1 and b2 of the reference row for a0 (-1 at the
  // start of a row) whose colour is `black`.
  void find_b(int a0, bool black, int* b1, int* b2) const;
  static void paint_black(std::uint8_t* row, int from, int to);

  std::uint8_t* ref = nullptr;
  std::uint8_t* cur = nullptr;
  int columns = 0;
  int row_bytes = 0;
};

class CCITTFAXDECODE : public DECODINGFILTER {
public:
  CCITTFAXDECODE(FILTER* src, bool close_src, const CCITT_PARAMS& params);

  void fill() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  // Rows expected (-1 unknown). Read each time a row starts, so the PDF
  // reader may set it after building the filter.
  int Rows;

private:
  enum ROW_END : std::uint8_t { ROW_DONE, ROW_AT_EOL, ROW_INVALID };
  struct ROW_RESULT {
    int pixels;  // how far the row was decoded
    ROW_END end;
  };

  // ---- The bit reader ----
  void top_up();
  std::uint32_t peek(int n) const {
    return static_cast<std::uint32_t>(bit_buffer >> (bit_count - n)) & ((std::uint32_t(1) << n) - 1);
  }
  void consume(int n) {
    bit_count -= n;
    if (pad_bits > bit_count) pad_bits = bit_count;
    if (bit_count < 16) top_up();
  }
  int take_bit() {
    int b = static_cast<int>(peek(1));
    consume(1);
    return b;
  }
  // Skips fill zeros and an end-of-line code when they come next; consumes
  // nothing otherwise.
  bool try_read_eol();
  bool eol_next() const;
  void skip_to_eol();
  void align_to_byte();
  // Returns the whole bytes read ahead to the source.
  void give_back();

  // ---- Decoding ----
  int decode_run(bool white);
  ROW_RESULT decode_1d();
  ROW_RESULT decode_2d();
  bool uncompressed_mode(int* pos, bool* white);
  void damaged_row(ROW_END end);
  void end_of_data();
  void deliver_row();

  CCITT_PARAMS p;
  FAX_ROWS rows;
  std::uint64_t bit_buffer = 0;  // the low bit_count bits are unread, the first one highest
  int bit_count = 0;
  int pad_bits = 0;  // bits at the end of the buffer that stand for the end of the source
  int rows_done = 0;
  int damaged_left;
  int eol_count = 0;  // end-of-line codes since the last row
  std::uint8_t started = 0;
  std::uint8_t source_ended = 0;
  std::uint8_t tag_pending = 0;
  std::uint8_t pending_tag = 0;
};

class CCITTFAXENCODE : public ENCODINGFILTER {
public:
  CCITTFAXENCODE(FILTER* tgt, bool close_tgt, const CCITT_PARAMS& params);

  // Codes the buffered row when it is complete; a partial row waits.
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

private:
  void put_bits(std::uint32_t code, int n);
  void put_code(const struct FAX_CODE& c);
  void pad_until(int pending);
  void put_run(int run, bool white);
  void encode_1d();
  void encode_2d();

  CCITT_PARAMS p;
  FAX_ROWS rows;
  std::uint64_t bit_buffer = 0;
  int bit_count = 0;  // bits not yet written, at most 7 between calls
  int rows_done = 0;
  std::uint8_t closed_once = 0;
};

// The filter operator's builders (the dictionary is required).
FILTER* build_ccitt_decode(FILTER_ARGS& args);
FILTER* build_ccitt_encode(FILTER_ARGS& args);

}  // namespace q5
