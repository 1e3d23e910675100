// AES decryption in CBC mode for PDF data: the first 16-byte block of each
// string or stream is the initialisation vector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdfio/crypto/AES.h"

namespace PDFIO {

struct CryptState;

class AESDecryptor {
 public:
  // Expands the key and expects a new initialisation vector; false (and
  // nothing decrypted afterwards) for a key that is not 16, 24 or 32 bytes.
  bool SetKey(const uint8_t* key, int length);

  // Keys with the salted per-object key of `number` and `generation`.
  bool SetObjectKey(uint32_t number, uint32_t generation, const CryptState& state);

  // Decrypts the whole 16-byte blocks of [begin, end) in place; the first
  // block after SetKey is the vector and is left as it is. Returns false
  // when no usable key is set (the bytes are then left as they were).
  bool DecryptBlocks(uint8_t* begin, uint8_t* end);

  bool HasKey() const { return context_.mode == kAesDecrypt; }

 private:
  AES_CTX context_{};
  uint8_t previous_[16] = {};
  bool vector_taken_ = false;
};

// Decrypts one AES-encrypted string of PDF (vector, blocks, padding) in
// place and returns its plain length: the bytes after the vector less the
// count in the last byte. 0 for data that is not a positive whole number of
// blocks, whose count exceeds the bytes there are, or without a key.
size_t DecryptAesString(AESDecryptor& aes, uint8_t* data, size_t length);

}  // namespace PDFIO
