// The AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys, in the
// usual four-table form. It works on single 16-byte blocks; chaining and
// padding belong to the callers (AESDecryptor for PDF's CBC data).
#pragma once

#include <cstdint>

namespace PDFIO {

struct AES_CTX {
  uint32_t round_keys[64];  // 4 x (rounds + 1) are used
  int32_t rounds;           // 10, 12 or 14; 0 after a refused key
  uint8_t mode;             // kAesEncrypt or kAesDecrypt once a key is set
};

constexpr uint8_t kAesEncrypt = 0x11;
constexpr uint8_t kAesDecrypt = 0x12;

// Expand a 16-, 24- or 32-byte key for one direction; 1 on success, 0 (and
// a context of 0 rounds that neither direction accepts) for any other length.
int aes_set_encrypt_key(const uint8_t* key, int key_bytes, AES_CTX* ctx);
int aes_set_decrypt_key(const uint8_t* key, int key_bytes, AES_CTX* ctx);

// One block; `in` and `out` may be the same buffer. A context that was not
// prepared for the direction leaves `out` untouched.
void aes_encrypt_block(const AES_CTX* ctx, const uint8_t in[16], uint8_t out[16]);
void aes_decrypt_block(const AES_CTX* ctx, const uint8_t in[16], uint8_t out[16]);

// The document reader's names for the decryption side: AesDecrypt returns 0
// when the context was not set up for decryption.
int AesSetKey(const uint8_t* key, int length, AES_CTX* context);
int AesDecrypt(const uint8_t in[16], uint8_t out[16], const AES_CTX* context);

}  // namespace PDFIO
