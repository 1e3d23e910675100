// The Standard security handler of PDF input: the password switches, the
// checks of the encryption dictionary at open, the user and owner password
// tries, the file key, string decryption while objects are parsed and the
// two decryption filters put under a stream's /Filter chain.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdfio/crypto/AESDecryptor.h"
#include "pdfio/crypto/CryptState.h"
#include "pdfio/crypto/RC4.h"
#include "q5/core/filters/FilterKit.h"

namespace q5 {

class PDFREADER;

// The password given by "/pass=" or "/hexpass=": at most 32 bytes, used up
// to its first zero byte. Cleared by the reader's reset.
constexpr std::size_t PDF_PASSWORD_MAX = 32;
extern char pdf_password[PDF_PASSWORD_MAX + 1];

bool pdf_password_switch(std::string_view word, std::string_view value);
void clear_pdf_password();

// Sets up both crypt states of the reader from the trailer's /Encrypt, or
// raises undefinedresult (after the handler's message).
void init_security(PDFREADER& r);

// Decrypts the string on top of the operand stack in place with the key of
// the object (number, generation).
void decrypt_string(std::int32_t number, std::int32_t generation, const PDFIO::CryptState& crypt);

// RC4 over a stream's data with the object's key.
class ARC4DECODE : public INLINE_DECODER<256> {
public:
  ARC4DECODE(FILTER* src, bool close_src, std::int32_t number, std::int32_t generation,
             const PDFIO::CryptState& crypt);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  PDFIO::RC4 rc4;
};

// AES-128 in CBC mode over a stream's data: the first block is the vector
// and is not delivered, the padding that closes the last block neither.
class AESDECODE : public INLINE_DECODER<256> {
public:
  AESDECODE(FILTER* src, bool close_src, std::int32_t number, std::int32_t generation,
            const PDFIO::CryptState& crypt);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override;

  PDFIO::AESDecryptor aes;
  std::uint8_t held[16];  // the last decrypted block, delivered once more data follows
  std::uint8_t has_held = 0;
  std::uint8_t vector_seen = 0;
};

}  // namespace q5
