/*
 * Decodes RunLengthDecode data incrementally. The pending literal count, pending repeat count and
 * repeated byte persist between calls, so a run may span several output buffers. Each call fills
 * at most room bytes and stops at the end marker or when the input ends.
 */
#include "pdfio/RunLengthDecoder.h"

#include <algorithm>
#include <cstring>

namespace PDFIO {

size_t RunLengthDecoder::Decode(ByteInput& in, uint8_t* out, size_t room) {
  size_t produced = 0;
  while (produced < room && !ended_) {
    if (repeat_ > 0) {
      const size_t n = std::min(room - produced, size_t(repeat_));
      std::memset(out + produced, byte_, n);
      produced += n;
      repeat_ -= int(n);
    } else if (copy_ > 0) {
      // Bounded by the space left, the rest of the literal and the bytes the input holds now.
      const size_t n = std::min({room - produced, size_t(copy_), in.Available()});
      if (n == 0) {
        ended_ = true;  // the input stopped inside a literal run
        break;
      }
      std::memcpy(out + produced, in.Cursor(), n);
      in.Consume(n);
      produced += n;
      copy_ -= int(n);
    } else {
      const int length = in.Next();
      if (length < 0 || length == 128) {
        ended_ = true;
      } else if (length < 128) {
        copy_ = length + 1;
      } else {
        const int byte = in.Next();
        if (byte < 0) {
          ended_ = true;
        } else {
          byte_ = uint8_t(byte);
          // A length byte of 254 gives 3 copies; 129 gives 128.
          repeat_ = 257 - length;
        }
      }
    }
  }
  return produced;
}

}  // namespace PDFIO
