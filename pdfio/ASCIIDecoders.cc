#include "pdfio/ASCIIDecoders.h"

#include <algorithm>
#include <cstring>

#include "pdfio/Error.h"

namespace PDFIO {
namespace {

inline bool IsSkippedSpace(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

inline int AsciiHexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool ASCII85Decoder::NextGroup(ByteInput& in) {
  uint64_t value = 0;
  int digits = 0;
  for (;;) {
    const int c = in.Next();
    if (c >= '!' && c <= 'u') {
      value = value * 85 + uint64_t(c - '!');
      if (++digits == 5) break;
    } else if (IsSkippedSpace(c)) {
      continue;
    } else if (c == 'z' && digits == 0) {
      std::memset(pending_, 0, 4);
      pending_count_ = 4;
      return true;
    } else if (c == '~' || c < 0) {
      if (c == '~') {
        int next;
        do next = in.Next(); while (IsSkippedSpace(next));
        if (next != '>') ThrowIoError();
      }
      ended_ = true;
      if (digits == 0) return false;
      if (digits == 1) ThrowIoError();  // one character cannot encode a byte
      // Missing digits count as the largest digit, which rounds the
      // partial group up to the bytes it was made from.
      for (int i = digits; i < 5; ++i) value = value * 85 + 84;
      pending_count_ = digits - 1;
      break;
    } else {
      ThrowIoError();  // "z" inside a group, or a character outside the set
    }
  }
  if (value > 0xFFFFFFFFu) ThrowIoError();
  for (int i = 0; i < 4; ++i) pending_[i] = uint8_t(value >> (24 - 8 * i));
  if (digits == 5) pending_count_ = 4;
  return true;
}

size_t ASCII85Decoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  size_t produced = 0;
  while (produced < room) {
    if (pending_taken_ == pending_count_) {
      pending_taken_ = pending_count_ = 0;
      if (ended_ || !NextGroup(in)) break;
    }
    const size_t n = std::min(room - produced, size_t(pending_count_ - pending_taken_));
    std::memcpy(out + produced, pending_ + pending_taken_, n);
    pending_taken_ += int(n);
    produced += n;
  }
  return produced;
}

size_t ASCIIHexDecoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  size_t produced = 0;
  int high = -1;
  while (produced < room && !ended_) {
    const int c = in.Next();
    const int digit = AsciiHexValue(c);
    if (digit >= 0) {
      if (high < 0) {
        high = digit;
      } else {
        out[produced++] = uint8_t(high << 4 | digit);
        high = -1;
      }
    } else if (c == '>' || c < 0) {
      ended_ = true;
    } else if (!IsSkippedSpace(c)) {
      ThrowIoError();
    }
  }
  // An odd digit left at the end; in the middle of the data a pair never
  // straddles two calls, because a call stops only when its room is full.
  if (high >= 0) out[produced++] = uint8_t(high << 4);
  return produced;
}

}  // namespace PDFIO
