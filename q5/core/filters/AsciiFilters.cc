/*
 * Converts between bytes and two 7-bit text encodings: hexadecimal digit pairs and base-85 groups.
 * Each decoder's fill reads characters from source one at a time and refills its buffer from the
 * start, and sets STREAM_AT_END at the text's end marker or at the end of the source. Each
 * encoder's flush writes the buffered bytes as characters on target. Its close flushes, writes the
 * closing marker and only then calls the base close.
 */
#include "q5/core/filters/AsciiFilters.h"

#include <cstring>

#include "q5/core/language/Errors.h"

namespace q5 {

namespace {
const char kHexDecodeName[] = "ASCIIHexDecode";
const char kHexEncodeName[] = "ASCIIHexEncode";
const char k85DecodeName[] = "ASCII85Decode";
const char k85EncodeName[] = "ASCII85Encode";
const char kHexDigits[] = "0123456789ABCDEF";

constexpr int HEX_BYTES_PER_LINE = 32;
constexpr int A85_LINE_LENGTH = 64;
}  // namespace

// ---- ASCIIHexDecode ----

void ASCIIHEXDECODE::fill() {
  get_ptr = put_ptr = buf_start;
  // -1 means no high digit is pending. A byte is stored only when its second digit arrives, so the
  // loop stops on a full buffer only with nothing pending, and a pair never spans two refills.
  int high = -1;
  while (put_ptr < buf_end) {
    int c = source->getc();
    if (c < 0 || c == '>') {
      // A lone last digit becomes the high nibble of a byte whose low nibble is zero: "A>" gives
      // 0xA0.
      if (high >= 0) *put_ptr++ = static_cast<std::uint8_t>(high << 4);
      status = STREAM_AT_END;
      return;
    }
    int v = hex_digit_value(c);
    if (v < 0) {
      if (is_filter_space(c)) continue;
      raise_ioerror();
    }
    if (high < 0) {
      high = v;
    } else {
      *put_ptr++ = static_cast<std::uint8_t>(high << 4 | v);
      high = -1;
    }
  }
}

const char* ASCIIHEXDECODE::name() const { return kHexDecodeName; }

// ---- ASCIIHexEncode ----

void ASCIIHEXENCODE::flush(int) {
  for (const std::uint8_t* p = buf_start; p < put_ptr; ++p) {
    target->putc(kHexDigits[*p >> 4]);
    target->putc(kHexDigits[*p & 15]);
    // line_bytes is kept in the object, so the count of 32 bytes (64 characters) per line carries
    // over from one flush to the next.
    if (++line_bytes == HEX_BYTES_PER_LINE) {
      target->putc('\r');
      target->putc('\n');
      line_bytes = 0;
    }
  }
  rearm();
}

void ASCIIHEXENCODE::close() {
  flush(0);
  target->putc('>');
  ENCODINGFILTER::close();
}

const char* ASCIIHEXENCODE::name() const { return kHexEncodeName; }

// ---- ASCII85Decode ----

void ASCII85DECODE::fill() {
  get_ptr = put_ptr = buf_start;
  // Whole groups only, so a group never spans two refills.
  while (buf_end - put_ptr >= 4) {
    std::uint64_t value = 0;
    int digits = 0;
    for (;;) {
      int c = source->getc();
      if (c >= '!' && c <= 'u') {
        // Each digit '!' to 'u' is worth 0 to 84, most significant first; five '!' give 0 and so
        // four zero bytes. Five digits stay below 85^5, which fits in 64 bits.
        value = value * 85 + static_cast<std::uint64_t>(c - '!');
        if (++digits == 5) break;
        continue;
      }
      if (c == 'z' && digits == 0) {
        std::memset(put_ptr, 0, 4);
        put_ptr += 4;
        break;
      }
      if (is_filter_space(c)) continue;
      bool end = c < 0;
      if (c == '~') {
        if (source->getc() != '>') raise_ioerror();
        end = true;
      }
      if (!end) raise_ioerror();  // a bad character, or "z" inside a group
      // A short last group of n digits stands for n - 1 bytes: it is padded
      // with the highest digit, as the encoder padded it with zero bytes.
      if (digits == 1) raise_ioerror();
      if (digits > 1) {
        // With three digits before "~>", two 'u' digits (84) are appended and the two high bytes
        // of the value are kept.
        for (int i = digits; i < 5; ++i) value = value * 85 + 84;
        if (value > 0xFFFFFFFFu) raise_ioerror();
        for (int i = 0; i < digits - 1; ++i) *put_ptr++ = static_cast<std::uint8_t>(value >> (24 - 8 * i));
      }
      status = STREAM_AT_END;
      return;
    }
    if (digits == 5) {
      // A group above 2^32 - 1 is not the encoding of any four bytes.
      if (value > 0xFFFFFFFFu) raise_ioerror();
      for (int i = 0; i < 4; ++i) *put_ptr++ = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  }
}

const char* ASCII85DECODE::name() const { return k85DecodeName; }

// ---- ASCII85Encode ----

void ASCII85ENCODE::put_digits(const std::uint8_t* group, int count) {
  std::uint32_t v = static_cast<std::uint32_t>(group[0]) << 24 | static_cast<std::uint32_t>(group[1]) << 16 |
                    static_cast<std::uint32_t>(group[2]) << 8 | group[3];
  char digits[5];
  for (int i = 4; i >= 0; --i) {
    // Digits are computed from the lowest up and stored right to left, so digits[0] is the most
    // significant one.
    digits[i] = static_cast<char>('!' + v % 85);
    v /= 85;
  }
  // A count below five writes only the leading digits; close uses this for a short last group.
  for (int i = 0; i < count; ++i) target->putc(digits[i]);
  column += count;
}

void ASCII85ENCODE::flush(int) {
  const std::uint8_t* p = buf_start;
  for (; put_ptr - p >= 4; p += 4) {
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) {
      target->putc('z');
      ++column;
    } else {
      put_digits(p, 5);
    }
    // The check runs only after a whole group, so a line may end up to four characters past 64.
    if (column >= A85_LINE_LENGTH) {
      target->putc('\r');
      target->putc('\n');
      column = 0;
    }
  }
  // One to three bytes wait at the start of the buffer for more data.
  std::size_t left = static_cast<std::size_t>(put_ptr - p);
  std::uint8_t rest[3];
  std::memcpy(rest, p, left);
  rearm();
  std::memcpy(put_ptr, rest, left);
  put_ptr += left;
}

void ASCII85ENCODE::close() {
  flush(0);
  std::size_t left = buffered();
  if (left) {
    // The short group is padded with zero bytes and written as left + 1 digits, never as 'z'. Two
    // bytes give three digits, which the decoder turns back into two bytes.
    std::uint8_t group[4] = {0, 0, 0, 0};
    std::memcpy(group, buf_start, left);
    put_digits(group, static_cast<int>(left) + 1);
    put_ptr = buf_start;
  }
  target->putc('~');
  target->putc('>');
  ENCODINGFILTER::close();
}

const char* ASCII85ENCODE::name() const { return k85EncodeName; }

// ---- Builders ----

FILTER* build_asciihex_decode(FILTER_ARGS& args) { return make_decoder<ASCIIHEXDECODE>(args); }
FILTER* build_asciihex_encode(FILTER_ARGS& args) { return make_encoder<ASCIIHEXENCODE>(args); }
FILTER* build_ascii85_decode(FILTER_ARGS& args) { return make_decoder<ASCII85DECODE>(args); }
FILTER* build_ascii85_encode(FILTER_ARGS& args) { return make_encoder<ASCII85ENCODE>(args); }

}  // namespace q5
