// Font data held in PostScript strings, read as one byte sequence.
//
// A font program larger than one string (65535 bytes) arrives as an array of
// strings: CFF data (FontType 2 and 102), the sfnts of TrueType fonts, the
// GlyphData of CID-keyed Type 1 fonts. MULTI_STRING_READER reads across the
// pieces as if they were one string, with a position that can be moved
// (seek, tell) and sub-readers over a stretch of it.
//
// Every read is bounded by the data: the plain reads (getc, read) report
// the end, the checked reads (byte, big_endian, skip, read_exact) raise
// invalidfont there, since running out of data inside a font table means
// the font is damaged.
//
// The reader keeps pointers into the strings: VM objects never move, but
// the caller must keep the data object reachable (in the font, or on a
// stack) for as long as the reader is used. Copies and sub-readers share
// the piece list and are cheap.
//
// Usage:
//   MULTI_STRING_READER r(data);              // a string or an array of strings
//   r.seek(offset); std::uint32_t v = r.big_endian(2);
//   MULTI_STRING_READER table = r.sub(start, length);  // positions from 0 again
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "q5/core/vm/Obj.h"

namespace q5 {

class MULTI_STRING_READER {
public:
  enum class MODE : std::uint8_t {
    plain,
    // TrueType sfnts: each string's length counts rounded down to an even
    // number (a trailing pad byte is not data).
    sfnts,
  };

  // Empty data.
  MULTI_STRING_READER();
  // data: a string, or an array or packed array whose elements are all
  // strings (typecheck otherwise); an empty array reads as empty.
  explicit MULTI_STRING_READER(const OBJ& data, MODE mode = MODE::plain);

  // Bytes in this reader's range.
  std::uint64_t size() const { return limit_ - base_; }
  // The position, from the start of this reader's range.
  std::uint64_t tell() const { return pos_ - base_; }
  // Moves to the position; past the end it stops at the end and gives
  // false.
  bool seek(std::uint64_t position);
  bool at_end() const { return pos_ >= limit_; }
  std::uint64_t remaining() const { return limit_ - pos_; }

  // The next byte, or -1 at the end.
  int getc();
  // Up to n bytes; fewer only at the end.
  std::size_t read(std::uint8_t* out, std::size_t n);

  // Checked reads: invalidfont when the range ends first.
  std::uint8_t byte();
  // n (1..4) bytes, most significant first.
  std::uint32_t big_endian(int n);
  void skip(std::uint64_t n);
  std::vector<std::uint8_t> read_exact(std::uint64_t n);

  // The range [start, start + length) of this reader, with positions
  // relative to start, clamped to this reader's range; its position starts
  // at 0. This reader's position is not moved.
  MULTI_STRING_READER sub(std::uint64_t start, std::uint64_t length) const;

private:
  struct PIECE {
    const std::uint8_t* bytes;
    std::uint64_t start;  // of the whole data
    std::uint64_t length;
  };
  // The piece holding absolute position p (p below the data's size).
  const PIECE& piece_at(std::uint64_t p);

  std::shared_ptr<const std::vector<PIECE>> pieces_;
  std::size_t current_ = 0;  // the piece last read, for sequential reads
  std::uint64_t base_ = 0, limit_ = 0, pos_ = 0;  // absolute positions
};

// Bytes as font data: one string when they fit, else an array of strings
// of 65534 bytes (an even length, as sfnts pieces want) and the rest.
OBJ make_multi_string(const std::uint8_t* bytes, std::size_t length);

}  // namespace q5
