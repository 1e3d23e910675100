// LZWDecode: variable-width codes of 9 to 12 bits, most significant bit
// first, with the clear (256) and end-of-data (257) codes.
#pragma once

#include "pdfio/Decoder.h"

namespace PDFIO {

class LZWDecoder : public Decoder {
 public:
  // early_change 1 (the default of the format) widens the codes one code
  // sooner than 0 does.
  explicit LZWDecoder(int early_change = 1);

  size_t Decode(ByteInput& in, uint8_t* out, size_t room) override;

 private:
  static constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kTableSize = 4096;

  int ReadCode(ByteInput& in);
  void Reset();
  // Puts the string of `code` on the stack (last byte first).
  void Expand(int code);

  int early_change_;
  uint32_t bit_buffer_ = 0;
  int bits_ = 0;
  int width_ = 9;
  int next_ = kFirstFree;
  int previous_ = -1;  // none: the code after a start or a clear is a byte
  bool ended_ = false;
  uint16_t prefix_[kTableSize];
  uint8_t suffix_[kTableSize];
  uint8_t first_[kTableSize];  // first byte of each code's string
  uint8_t stack_[kTableSize];
  int stacked_ = 0;  // bytes on the stack still to output
};

}  // namespace PDFIO
