/*
 * LZW decoding and encoding filters with codes of 9 to 12 bits. The decoder pulls codes from the
 * source byte by byte, expands each one backwards into a stack and copies the stack into its
 * buffer across as many fills as that takes. It adds one table entry per code after the first. The
 * encoder consumes its buffer in flush, following known strings through a hashed table of (prefix,
 * byte) entries and writing a code whenever a string ends. It clears the table at code 4093. close
 * writes the last string and the end code, then pads the final byte.
 */
#include "q5/core/filters/Lzw.h"

#include <algorithm>
#include <cstring>

#include "q5/core/filters/Predictors.h"
#include "q5/core/language/Errors.h"

namespace q5 {

namespace {
const char kLzwDecodeName[] = "LZWDecode";
const char kLzwEncodeName[] = "LZWEncode";
constexpr int MAX_WIDTH = 12;
// The encoder clears when it has made this code, leaving the decoder, which
// runs one entry behind, room to spare.
constexpr int ENCODER_LAST_CODE = 4093;
}  // namespace

// ---- LZWDecode ----

LZWDECODE::LZWDECODE(FILTER* src, bool close_src, bool early_change)
    : INLINE_DECODER(src, close_src), early(early_change ? 1 : 0) {
  // Literal codes stand for themselves; clear_table leaves these entries alone.
  for (int i = 0; i < 256; ++i) first[i] = static_cast<std::uint8_t>(i);
}

// Only the counters are reset; old entries are overwritten as their codes are made again.
void LZWDECODE::clear_table() {
  width = 9;
  next = LZW_FIRST;
  previous = -1;
}

// Fewer than width bits remain before each byte is added, so at most 19 bits are live and the
// 20-bit mask keeps them all. With width 9, two bytes give 16 bits: the top 9 are returned and 7
// are kept.
int LZWDECODE::read_code() {
  while (nbits < width) {
    int c = source->getc();
    if (c < 0) return LZW_END;
    bits = (bits << 8 | static_cast<std::uint32_t>(c)) & 0xFFFFFu;
    nbits += 8;
  }
  nbits -= width;
  return static_cast<int>(bits >> nbits) & ((1 << width) - 1);
}

void LZWDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  for (;;) {
    // pending counts bytes of the last expansion not yet copied; they sit at the end of the stack.
    if (pending > 0) {
      int k = std::min<int>(pending, static_cast<int>(buf_end - put_ptr));
      std::memcpy(put_ptr, stack + (LZW_TABLE + 1 - pending), static_cast<std::size_t>(k));
      put_ptr += k;
      pending -= k;
    }
    if (put_ptr == buf_end) return;
    if (ended) break;
    int code = read_code();
    if (code == LZW_END) {
      ended = 1;
      break;
    }
    if (code == LZW_CLEAR) {
      clear_table();
      continue;
    }
    // Expand the code backwards from the end of the stack.
    int sp = LZW_TABLE + 1;
    int c = code;
    if (code >= LZW_FIRST) {
      // Only code == next may be absent from the table (the string-plus-its-first-byte case);
      // anything above it is damaged data.
      if (previous < 0 || code > next) raise_ioerror();
      if (code == next) {  // the previous string and its own first byte
        stack[--sp] = first[previous];
        c = previous;
      }
      for (; c >= LZW_FIRST; c = prefix[c]) stack[--sp] = suffix[c];
    }
    stack[--sp] = static_cast<std::uint8_t>(c);
    pending = LZW_TABLE + 1 - sp;
    // The new entry is the previous string plus the first byte of this one, stack[sp].
    if (previous >= 0 && next < LZW_TABLE) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = stack[sp];
      first[next] = first[previous];
      ++next;
    }
    previous = code;
    // With EarlyChange on, the width grows one code sooner. At width 9 with next 511, 511 + 1 >=
    // 512 gives width 10; without it, the decoder waits until next reaches 512.
    if (next + early >= (1 << width) && width < MAX_WIDTH) ++width;
  }
  status = STREAM_AT_END;
}

const char* LZWDECODE::name() const { return kLzwDecodeName; }

// ---- LZWEncode ----

LZWENCODE::LZWENCODE(FILTER* tgt, bool close_tgt) : INLINE_ENCODER(tgt, close_tgt) { clear_table(); }

// The hash slots must be emptied because the codes they name will be reused.
void LZWENCODE::clear_table() {
  width = 9;
  next = LZW_FIRST;
  std::memset(slots, 0, sizeof slots);
}

// Codes are packed most significant bit first; bits keeps only the nbits not yet written.
void LZWENCODE::put_code(int code) {
  bits = bits << width | static_cast<std::uint32_t>(code);
  nbits += width;
  while (nbits >= 8) {
    nbits -= 8;
    target->putc(static_cast<int>(bits >> nbits) & 0xFF);
  }
  bits &= (1u << nbits) - 1;
}

// Making code 511 at width 9 moves the writer to width 10.
void LZWENCODE::grow_after(int code) {
  if (code == (1 << width) - 1 && width < MAX_WIDTH) ++width;
}

void LZWENCODE::flush(int) {
  if (!started) {
    put_code(LZW_CLEAR);
    started = 1;
  }
  for (const std::uint8_t* p = buf_start; p < put_ptr; ++p) {
    int b = *p;
    // The pending string survives between flushes, so strings span buffer refills.
    if (prefix_code < 0) {
      prefix_code = b;
      continue;
    }
    // Linear probing; a zero slot is empty, which works because made codes are never 0.
    int h = (prefix_code * 17 + b * 13) & (HASH_SIZE - 1);
    int found = 0;
    for (; slots[h]; h = (h + 1) & (HASH_SIZE - 1)) {
      int code = slots[h];
      if (prefix[code] == prefix_code && suffix[code] == b) {
        found = code;
        break;
      }
    }
    if (found) {
      prefix_code = found;
      continue;
    }
    put_code(prefix_code);
    int code = next++;
    prefix[code] = static_cast<std::uint16_t>(prefix_code);
    suffix[code] = static_cast<std::uint8_t>(b);
    slots[h] = static_cast<std::uint16_t>(code);
    prefix_code = b;
    grow_after(code);
    // The clear code goes out at the width grow_after has just set, matching the decoder.
    if (code == ENCODER_LAST_CODE) {
      put_code(LZW_CLEAR);
      clear_table();
    }
  }
  rearm();
}

void LZWENCODE::close() {
  flush(0);
  if (prefix_code >= 0) {
    put_code(prefix_code);
    // The decoder makes an entry for this last code before it reads the end
    // code, so the end code must be written at the width that follows.
    grow_after(next++);
    prefix_code = -1;
  }
  put_code(LZW_END);
  // The last partial byte is padded with zero bits at its low end.
  if (nbits > 0) target->putc(static_cast<int>(bits << (8 - nbits)) & 0xFF);
  nbits = 0;
  ENCODINGFILTER::close();
}

const char* LZWENCODE::name() const { return kLzwEncodeName; }

FILTER* build_lzw_decode(FILTER_ARGS& args) {
  PREDICTOR_PARAMS predictor = read_predictor_params(args);
  // EarlyChange defaults to 1, and any nonzero value turns it on.
  bool early = args.int_param("EarlyChange", 1) != 0;
  return predictor_over(make_decoder<LZWDECODE>(args, early), predictor);
}

FILTER* build_lzw_encode(FILTER_ARGS& args) {
  PREDICTOR_PARAMS predictor = read_predictor_params(args);
  return predictor_into(make_encoder<LZWENCODE>(args), predictor);
}

}  // namespace q5
