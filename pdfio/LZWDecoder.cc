#include "pdfio/LZWDecoder.h"

namespace PDFIO {

LZWDecoder::LZWDecoder(int early_change) : early_change_(early_change ? 1 : 0) {
  for (int i = 0; i < 256; ++i) {
    prefix_[i] = 0;
    suffix_[i] = first_[i] = uint8_t(i);
  }
  Reset();
}

void LZWDecoder::Reset() {
  width_ = 9;
  next_ = kFirstFree;
  previous_ = -1;
}

int LZWDecoder::ReadCode(ByteInput& in) {
  while (bits_ < width_) {
    const int byte = in.Next();
    if (byte < 0) return kEnd;  // the end of the input ends the data
    bit_buffer_ = bit_buffer_ << 8 | uint32_t(byte);
    bits_ += 8;
  }
  bits_ -= width_;
  return int(bit_buffer_ >> bits_) & ((1 << width_) - 1);
}

void LZWDecoder::Expand(int code) {
  // Chains are at most as long as the table, so the stack never overflows.
  while (code >= kFirstFree) {
    stack_[stacked_++] = suffix_[code];
    code = prefix_[code];
  }
  stack_[stacked_++] = uint8_t(code);
}

size_t LZWDecoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  size_t produced = 0;
  while (produced < room) {
    if (stacked_ > 0) {
      out[produced++] = stack_[--stacked_];
      continue;
    }
    if (ended_) break;
    const int code = ReadCode(in);
    if (code == kEnd) {
      ended_ = true;
      break;
    }
    if (code == kClear) {
      // Standard data may clear again at once; each clear just restarts.
      Reset();
      continue;
    }
    if (previous_ < 0) {
      // The first code after a start or a clear is a single byte and adds
      // no table entry.
      if (code > 255) {
        ended_ = true;
        break;
      }
      stack_[stacked_++] = uint8_t(code);
      previous_ = code;
      continue;
    }
    uint8_t first;
    if (code < next_) {
      Expand(code);
      first = first_[code];
    } else if (code == next_ && next_ < kTableSize) {
      // The code being defined: the previous string and its own first byte.
      first = first_[previous_];
      stack_[stacked_++] = first;
      Expand(previous_);
    } else {
      ended_ = true;  // a code that cannot be defined yet ends the data
      break;
    }
    if (next_ < kTableSize) {
      prefix_[next_] = uint16_t(previous_);
      suffix_[next_] = first;
      first_[next_] = first_[previous_];
      ++next_;
      if (next_ + early_change_ >= (1 << width_) && width_ < 12) ++width_;
    }
    previous_ = code;
  }
  return produced;
}

}  // namespace PDFIO
