// The decryption helpers on arbitrary data: AES strings of any length and
// padding, RC4 round trips, and MD5 fed in uneven pieces. Nothing may read
// out of bounds, and the invariants below must hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdfio/crypto/AESDecryptor.h"
#include "pdfio/crypto/MD5.h"
#include "pdfio/crypto/RC4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t key_length = data[0] % 34;  // includes refused lengths
  if (size < 1 + key_length) return 0;
  const uint8_t* key = data + 1;
  std::vector<uint8_t> body(data + 1 + key_length, data + size);

  PDFIO::AESDecryptor aes;
  aes.SetKey(key, int(key_length));
  std::vector<uint8_t> text = body;
  if (PDFIO::DecryptAesString(aes, text.data(), text.size()) > (body.size() < 16 ? 0 : body.size() - 16))
    std::abort();

  PDFIO::RC4 rc4;
  rc4.SetKey(key, key_length);
  text = body;
  rc4.Crypt(text.data(), text.data() + text.size());
  rc4.SetKey(key, key_length);
  rc4.Crypt(text.data(), text.data() + text.size());
  if (text != body) std::abort();

  uint8_t whole[16], pieces[16];
  PDFIO::MD5Context a, b;
  PDFIO::MD5Init(&a);
  PDFIO::MD5Update(&a, body.data(), body.size());
  PDFIO::MD5Final(whole, &a);
  PDFIO::MD5Init(&b);
  for (size_t at = 0, step = 1; at < body.size(); at += step, step = step * 3 % 71 + 1)
    PDFIO::MD5Update(&b, body.data() + at, std::min(step, body.size() - at));
  PDFIO::MD5Final(pieces, &b);
  if (std::memcmp(whole, pieces, 16) != 0) std::abort();
  return 0;
}
