/*
 * Tests RC4 against known keystreams at several offsets. It checks that crypting in two pieces
 * equals crypting once and that a second pass restores the text. It also checks that an empty key
 * behaves as the one-byte key 0.
 */
#include "pdfio/crypto/RC4.h"

#include <gtest/gtest.h>

#include <vector>

#include "pdfio/crypto/tests/Hex.h"

using crypto_test::FromHex;
using crypto_test::ToHex;

// RFC 6229: keystream bytes at several offsets for 40- and 128-bit keys.
TEST(RC4, Rfc6229Keystreams) {
  const struct { const char* key; size_t offset; const char* stream; } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
      {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  for (const auto& c : cases) {
    const auto key = FromHex(c.key);
    PDFIO::RC4 rc4;
    rc4.SetKey(key.data(), key.size());
    // Crypting zeros leaves the keystream itself. The buffer runs to offset + 16 so that the 16
    // bytes at the offset can be compared.
    std::vector<uint8_t> zeros(c.offset + 16);
    rc4.Crypt(zeros.data(), zeros.data() + zeros.size());
    EXPECT_EQ(ToHex(zeros.data() + c.offset, 16), c.stream) << c.key << " at " << c.offset;
  }
}

TEST(RC4, PiecewiseCryptContinuesTheKeystreamAndRoundTrips) {
  const auto key = FromHex("0102030405");
  std::vector<uint8_t> text(100);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i * 7);
  std::vector<uint8_t> whole = text, pieces = text;
  PDFIO::RC4 a, b;
  a.SetKey(key.data(), key.size());
  a.Crypt(whole.data(), whole.data() + whole.size());
  b.SetKey(key.data(), key.size());
  // The split at 33 makes the second call resume from the i and j saved by the first.
  b.Crypt(pieces.data(), pieces.data() + 33);
  b.Crypt(pieces.data() + 33, pieces.data() + pieces.size());
  EXPECT_EQ(whole, pieces);
  // Rekeying restarts the same keystream, and XORing with it again gives back the text.
  a.SetKey(key.data(), key.size());
  a.Crypt(whole.data(), whole.data() + whole.size());
  EXPECT_EQ(whole, text);
}

TEST(RC4, EmptyKeyIsUsable) {
  // An empty key reads no key bytes and runs as the one-byte key 0.
  PDFIO::RC4 empty, zero;
  // A null key of length 0 is passed. SetKey swaps in its own zero byte before reading any key
  // byte.
  empty.SetKey(nullptr, 0);
  const uint8_t nothing = 0;
  zero.SetKey(&nothing, 1);
  std::vector<uint8_t> a(64), b(64);
  empty.Crypt(a.data(), a.data() + a.size());
  zero.Crypt(b.data(), b.data() + b.size());
  EXPECT_EQ(a, b);
  // With zero input the output is the keystream itself, which must not be all zeros.
  EXPECT_NE(a, std::vector<uint8_t>(64));  // a keystream, not the input
}
