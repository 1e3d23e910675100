/*
 * Derives one object's key from the shared key material with MD5.
 */
#include "pdfio/crypto/CryptState.h"

#include <algorithm>

#include "pdfio/crypto/MD5.h"

namespace PDFIO {

size_t ComputeObjectKey(uint8_t out[16], uint32_t number, uint32_t generation, const CryptState& state, bool salt) {
  // Clamping keeps the read inside the 16-byte key, and a negative length hashes no key bytes.
  const size_t length = size_t(std::clamp(state.key_length, 0, 16));
  const uint8_t tail[9] = {uint8_t(number),     uint8_t(number >> 8), uint8_t(number >> 16),
                           uint8_t(generation), uint8_t(generation >> 8), 's', 'A', 'l', 'T'};
  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, state.key, length);
  MD5Update(&md5, tail, salt ? 9 : 5);
  uint8_t digest[16];
  MD5Final(digest, &md5);
  // A 5-byte key gives 10 bytes. A key of 11 or more bytes gives 16.
  const size_t n = std::min<size_t>(length + 5, 16);
  std::copy(digest, digest + n, out);
  return n;
}

}  // namespace PDFIO
