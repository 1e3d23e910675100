/*
 * Tests the AES block functions and AESDecryptor against known answers. It covers single blocks in
 * both directions for all three key lengths, refusal of other lengths and of a context keyed for
 * the wrong direction, and CBC decryption split over two calls. It also checks that
 * DecryptAesString removes the vector and padding, and that it returns 0 for damaged lengths and
 * counts.
 */
#include "pdfio/crypto/AES.h"
#include "pdfio/crypto/AESDecryptor.h"

#include <gtest/gtest.h>

#include <string>

#include "pdfio/crypto/tests/Hex.h"

using crypto_test::FromHex;
using crypto_test::ToHex;

namespace {

// The plaintext shared by the first three cases.
constexpr const char* kPlain = "00112233445566778899aabbccddeeff";

const struct { const char* key; const char* plain; const char* cipher; } kBlocks[] = {
    // FIPS-197 Appendix C.1, C.2, C.3, and the worked example of Appendix B.
    {"000102030405060708090a0b0c0d0e0f", kPlain, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", kPlain, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", kPlain, "8ea2b7ca516745bfeafc49904b496089"},
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
};

}  // namespace

TEST(AES, Fips197VectorsBothDirections) {
  for (const auto& c : kBlocks) {
    const auto key = FromHex(c.key);
    PDFIO::AES_CTX enc, dec;
    ASSERT_EQ(PDFIO::aes_set_encrypt_key(key.data(), int(key.size()), &enc), 1);
    ASSERT_EQ(PDFIO::aes_set_decrypt_key(key.data(), int(key.size()), &dec), 1);
    // The round count is the number of key words plus 6. So 16 bytes give 4 + 6 = 10, 24 bytes
    // give 12, and 32 bytes give 14.
    EXPECT_EQ(enc.rounds, int(key.size()) / 4 + 6);
    auto block = FromHex(c.plain);
    // Encrypting in place also checks that in and out may share one buffer.
    PDFIO::aes_encrypt_block(&enc, block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher) << "key " << c.key;
    uint8_t out[16];
    // AesDecrypt must report success and also restore the original plaintext.
    EXPECT_EQ(PDFIO::AesDecrypt(block.data(), out, &dec), 1);
    EXPECT_EQ(ToHex(out, 16), c.plain) << "key " << c.key;
  }
}

TEST(AES, RefusesOtherKeyLengthsAndWrongDirection) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
  for (int length : {0, 5, 15, 17, 20, 33}) {
    PDFIO::AES_CTX ctx;
    EXPECT_EQ(PDFIO::aes_set_decrypt_key(key.data(), length, &ctx), 0) << length;
    EXPECT_EQ(ctx.rounds, 0);
    // out starts at 7, so any write to it would show.
    uint8_t in[16] = {}, out[16] = {7};
    EXPECT_EQ(PDFIO::AesDecrypt(in, out, &ctx), 0);
    EXPECT_EQ(out[0], 7) << "a refused context must not write";
  }
  PDFIO::AES_CTX enc;
  PDFIO::aes_set_encrypt_key(key.data(), 16, &enc);
  uint8_t in[16] = {}, out[16] = {7};
  // A context keyed for encryption is refused by the decryption call.
  EXPECT_EQ(PDFIO::AesDecrypt(in, out, &enc), 0);
}

// NIST SP 800-38A F.2.2: AES-128 CBC, with the vector as the first block the
// way PDF stores it.
TEST(AES, CbcDecryptionTakesTheVectorFirst) {
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  auto data = FromHex(
      "000102030405060708090a0b0c0d0e0f"
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  PDFIO::AESDecryptor aes;
  ASSERT_TRUE(aes.SetKey(key.data(), 16));
  // In pieces, as a stream decrypts buffer by buffer.
  ASSERT_TRUE(aes.DecryptBlocks(data.data(), data.data() + 48));
  ASSERT_TRUE(aes.DecryptBlocks(data.data() + 48, data.data() + data.size()));
  // The vector still fills the first 16 bytes, and the plaintext follows it.
  EXPECT_EQ(ToHex(data.data() + 16, 64), plain);
}

TEST(AES, PdfStringsLoseVectorAndPadding) {
  // Encrypted by `openssl enc -aes-128-cbc` (PKCS padding), vector in front.
  const auto key = FromHex("00112233445566778899aabbccddeeff");
  const auto sealed = FromHex("0f0e0d0c0b0a09080706050403020100"
                              "bd8eb6988df8f501686a6e0a68f152d1a342c0b0bc430382ffe2bd2c23f701ef");
  PDFIO::AESDecryptor aes;
  aes.SetKey(key.data(), 16);
  auto data = sealed;
  // n counts only the plain bytes, which DecryptAesString has moved to the front of data.
  const size_t n = PDFIO::DecryptAesString(aes, data.data(), data.size());
  EXPECT_EQ(std::string(data.begin(), data.begin() + n), "Hello, encrypted PDF string!");

  // Damaged lengths and paddings give the empty string and never read out
  // of bounds (ASan watches the exact-size vectors).
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 40u}) {
    // Each case takes a prefix of the sealed data, padded with zeros to the wanted length. 0, 1,
    // 15, 17 and 40 are not whole blocks, and 16 is the vector alone.
    std::vector<uint8_t> bad(sealed.begin(), sealed.begin() + std::min(length, sealed.size()));
    bad.resize(length);
    // Rekeying makes the first block of each case the vector again.
    aes.SetKey(key.data(), 16);
    EXPECT_EQ(PDFIO::DecryptAesString(aes, bad.data(), bad.size()), 0u) << length;
  }
  // One block whose padding count says 16: nothing left.
  std::vector<uint8_t> block(16, 0);
  PDFIO::AES_CTX enc;
  PDFIO::aes_set_encrypt_key(key.data(), 16, &enc);
  // padded is a block of sixteen bytes of value 16, a count that makes the whole block padding.
  // one holds a zero vector followed by the encryption of padded.
  std::vector<uint8_t> padded(16, 16), one(32, 0);
  PDFIO::aes_encrypt_block(&enc, padded.data(), one.data() + 16);  // vector of zeros
  aes.SetKey(key.data(), 16);
  // Decryption against the zero vector gives back padded. Its count of 16 equals the 16 plain
  // bytes, leaving 16 - 16 = 0.
  EXPECT_EQ(PDFIO::DecryptAesString(aes, one.data(), one.size()), 0u);
  // A count above the plain length is refused rather than underflowing.
  std::vector<uint8_t> big(16, 200), two(32, 0);
  PDFIO::aes_encrypt_block(&enc, big.data(), two.data() + 16);
  aes.SetKey(key.data(), 16);
  // The count of 200 exceeds the 16 plain bytes, so 0 is returned before anything is moved.
  EXPECT_EQ(PDFIO::DecryptAesString(aes, two.data(), two.size()), 0u);
}

TEST(AES, DecryptorWithoutKeyLeavesDataAlone) {
  PDFIO::AESDecryptor aes;
  uint8_t key[10] = {};
  // Ten bytes is not an AES key length, so the decryptor stays without a key.
  EXPECT_FALSE(aes.SetKey(key, 10));
  std::vector<uint8_t> data(48, 0x5a);
  EXPECT_FALSE(aes.DecryptBlocks(data.data(), data.data() + data.size()));
  EXPECT_EQ(data, std::vector<uint8_t>(48, 0x5a));
  EXPECT_EQ(PDFIO::DecryptAesString(aes, data.data(), data.size()), 0u);
}
