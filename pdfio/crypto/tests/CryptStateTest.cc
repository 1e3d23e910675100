#include "pdfio/crypto/CryptState.h"

#include <gtest/gtest.h>

#include "pdfio/crypto/tests/Hex.h"

using crypto_test::ToHex;

TEST(CryptState, ObjectKeysFollowNumberGenerationAndSalt) {
  PDFIO::CryptState rc4_40;
  for (int i = 0; i < 5; ++i) rc4_40.key[i] = uint8_t(i + 1);
  rc4_40.key_length = 5;
  rc4_40.method = PDFIO::kCryptRC4;
  uint8_t key[16];
  // Expected values are MD5 over key || number (3 bytes) || generation (2
  // bytes) [|| "sAlT"], cut to key length + 5 bytes (at most 16).
  ASSERT_EQ(PDFIO::ComputeObjectKey(key, 7, 0, rc4_40, false), 10u);
  EXPECT_EQ(ToHex(key, 10), "9898fd1c6f9cd632194c");
  ASSERT_EQ(PDFIO::ComputeObjectKey(key, 7, 1, rc4_40, false), 10u);
  EXPECT_EQ(ToHex(key, 10), "c0cf144dd8481fee4d52");

  PDFIO::CryptState aes;
  for (int i = 0; i < 16; ++i) aes.key[i] = uint8_t(i);
  aes.key_length = 16;
  aes.method = PDFIO::kCryptAES;
  // Only the low three bytes of the number and two of the generation count.
  ASSERT_EQ(PDFIO::ComputeObjectKey(key, 0x7f011234, 0x30002, aes, true), 16u);
  EXPECT_EQ(ToHex(key, 16), "49dae3b3cf76195c2acaa2618f1eb97c");
}

TEST(CryptState, OutOfRangeKeyLengthNeverReadsPastTheKey) {
  PDFIO::CryptState state;
  state.key_length = 1000;
  uint8_t key[16];
  EXPECT_EQ(PDFIO::ComputeObjectKey(key, 1, 0, state, false), 16u);
  state.key_length = -3;
  EXPECT_EQ(PDFIO::ComputeObjectKey(key, 1, 0, state, false), 5u);
}
