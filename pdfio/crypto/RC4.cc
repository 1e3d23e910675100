/*
 * Runs RC4. SetKey builds the 256-byte permutation, and Crypt continues the keystream from the
 * saved indices. Consecutive calls therefore equal one call over the joined data.
 */
#include "pdfio/crypto/RC4.h"

#include <utility>

#include "pdfio/crypto/CryptState.h"

namespace PDFIO {

void RC4::SetKey(const uint8_t* key, size_t length) {
  static constexpr uint8_t kZero = 0;
  if (length == 0) key = &kZero, length = 1;
  for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
  uint8_t j = 0;
  for (size_t k = 0; k < 256; ++k) {
    j = uint8_t(j + s_[k] + key[k % length]);
    std::swap(s_[k], s_[j]);
  }
  i_ = j_ = 0;
}

void RC4::SetObjectKey(uint32_t number, uint32_t generation, const CryptState& state) {
  uint8_t key[16];
  SetKey(key, ComputeObjectKey(key, number, generation, state, false));
}

void RC4::Crypt(uint8_t* begin, uint8_t* end) {
  // These are working copies of the indices. They are stored back at the end so that the next call
  // resumes the stream.
  uint8_t i = i_, j = j_;
  for (uint8_t* p = begin; p < end; ++p) {
    i = uint8_t(i + 1);
    j = uint8_t(j + s_[i]);
    std::swap(s_[i], s_[j]);
    *p ^= s_[uint8_t(s_[i] + s_[j])];
  }
  i_ = i, j_ = j;
}

}  // namespace PDFIO
