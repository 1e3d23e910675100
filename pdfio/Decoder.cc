/*
 * Decodes into a vector in chunks of at most 4096 bytes, each clipped to what the limit still
 * allows, until the decoder returns 0.
 */
#include "pdfio/Decoder.h"

#include <algorithm>

namespace PDFIO {

std::vector<uint8_t> DecodeAll(Decoder& decoder, ByteInput& in, size_t limit) {
  std::vector<uint8_t> out;
  uint8_t chunk[4096];
  while (out.size() < limit) {
    const size_t n = decoder.Decode(in, chunk, std::min(sizeof chunk, limit - out.size()));
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

}  // namespace PDFIO
