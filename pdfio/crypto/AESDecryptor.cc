/*
 * Runs AES decryption in CBC mode, in place. SetKey resets the chaining, and DecryptBlocks can
 * then be called on consecutive pieces of one string or stream. DecryptAesString decrypts one
 * whole string, then removes its vector and padding.
 */
#include "pdfio/crypto/AESDecryptor.h"

#include <cstring>

#include "pdfio/crypto/CryptState.h"

namespace PDFIO {

bool AESDecryptor::SetKey(const uint8_t* key, int length) {
  vector_taken_ = false;
  return AesSetKey(key, length, &context_) == 1;
}

bool AESDecryptor::SetObjectKey(uint32_t number, uint32_t generation, const CryptState& state) {
  uint8_t key[16];
  const size_t n = ComputeObjectKey(key, number, generation, state, true);
  return SetKey(key, int(n));
}

bool AESDecryptor::DecryptBlocks(uint8_t* begin, uint8_t* end) {
  if (!HasKey()) return false;
  // Only whole blocks are decrypted. A tail shorter than 16 bytes is left as it is and is not
  // carried into the next call.
  for (uint8_t* block = begin; end - block >= 16; block += 16) {
    uint8_t cipher[16];
    // The ciphertext is saved before the block is overwritten, because the next block XORs with
    // it.
    std::memcpy(cipher, block, 16);
    if (vector_taken_) {
      AesDecrypt(block, block, &context_);
      for (int k = 0; k < 16; ++k) block[k] ^= previous_[k];
    } else {
      vector_taken_ = true;
    }
    std::memcpy(previous_, cipher, 16);
  }
  return true;
}

size_t DecryptAesString(AESDecryptor& aes, uint8_t* data, size_t length) {
  if (length < 16 || length % 16 != 0 || !aes.DecryptBlocks(data, data + length)) return 0;
  // The last plain byte is the padding count. For example, 48 bytes ending in 4 leave 32 - 4 = 28
  // bytes, which are moved down over the vector.
  const size_t padding = data[length - 1];
  const size_t plain = length - 16;
  if (padding > plain) return 0;
  std::memmove(data, data + 16, plain - padding);
  return plain - padding;
}

}  // namespace PDFIO
