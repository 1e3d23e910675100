// LZW compression as the LZWDecode and LZWEncode filters define it: codes
// of 9 to 12 bits, most significant bit first; 256 clears the table, 257
// ends the data, and new entries start at 258.
#pragma once

#include "q5/core/filters/FilterKit.h"
#include "q5/core/filters/FilterOp.h"

namespace q5 {

constexpr int LZW_CLEAR = 256;
constexpr int LZW_END = 257;
constexpr int LZW_FIRST = 258;
constexpr int LZW_TABLE = 4096;

class LZWDECODE : public INLINE_DECODER<256> {
public:
  // early_change: the code width grows one code early (the usual form).
  LZWDECODE(FILTER* src, bool close_src, bool early_change);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

private:
  // The next code; the end of the source reads as the end code.
  int read_code();
  void clear_table();

  std::uint32_t bits = 0;  // unread bits, the last `nbits` of them
  int nbits = 0;
  int width = 9;
  int next = LZW_FIRST;
  int previous = -1;  // -1: none since the last clear
  std::uint8_t early;
  std::uint8_t ended = 0;
  // The expanded string, at the end of `stack`; `pending` bytes of it are
  // still to be copied out.
  int pending = 0;
  std::uint16_t prefix[LZW_TABLE];
  std::uint8_t suffix[LZW_TABLE];
  std::uint8_t first[LZW_TABLE];  // first byte of each entry's string
  std::uint8_t stack[LZW_TABLE + 1];
};

// Always changes the width early; starts with a clear code and clears
// again before the table fills.
class LZWENCODE : public INLINE_ENCODER<256> {
public:
  LZWENCODE(FILTER* tgt, bool close_tgt);
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override { mark_encoder(this, sizeof *this, marker); }
  const char* name() const override;

private:
  void put_code(int code);
  void clear_table();
  // The width after the table gained code `code`.
  void grow_after(int code);

  std::uint32_t bits = 0;
  int nbits = 0;
  int width = 9;
  int next = LZW_FIRST;
  int prefix_code = -1;  // -1: no byte yet
  std::uint8_t started = 0;
  std::uint16_t prefix[LZW_TABLE];
  std::uint8_t suffix[LZW_TABLE];
  static constexpr int HASH_SIZE = 8192;
  std::uint16_t slots[HASH_SIZE];  // codes; 0 = empty
};

FILTER* build_lzw_decode(FILTER_ARGS& args);
FILTER* build_lzw_encode(FILTER_ARGS& args);

}  // namespace q5
