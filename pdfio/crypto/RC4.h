// The RC4 stream cipher, as PDF's Standard security handler uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PDFIO {

struct CryptState;

class RC4 {
 public:
  // Keys the permutation; an empty key is taken as one zero byte so that
  // the schedule never divides by zero or reads outside the key.
  void SetKey(const uint8_t* key, size_t length);

  // Keys with the per-object key of `number` and `generation`.
  void SetObjectKey(uint32_t number, uint32_t generation, const CryptState& state);

  // XORs the keystream over [begin, end) in place; encrypts and decrypts.
  void Crypt(uint8_t* begin, uint8_t* end);

 private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

}  // namespace PDFIO
