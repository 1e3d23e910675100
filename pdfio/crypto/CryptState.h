// Key material of one kind of encrypted data in a document (strings,
// streams or embedded files), and the per-object keys derived from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PDFIO {

enum CryptMethod : int32_t {
  kCryptNone = 0,
  kCryptRC4 = 1,
  kCryptAES = 2,  // the crypt filter method AESV2: AES-128 in CBC mode
};

struct CryptState {
  uint8_t key[16] = {};
  int32_t key_length = 0;  // bytes of `key` in use, 0 to 16
  int32_t method = kCryptNone;

  void Clear() { *this = CryptState(); }
};

// The key of one object: MD5 of the state's key, the low three bytes of the
// object number and the low two of the generation (little-endian), and for
// AES the bytes "sAlT". Writes min(key length + 5, 16) bytes into `out` and
// returns that count.
size_t ComputeObjectKey(uint8_t out[16], uint32_t number, uint32_t generation, const CryptState& state, bool salt);

}  // namespace PDFIO
