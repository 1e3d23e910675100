/*
 * Tests the MD5 functions on known digests and on the padding cases at 55, 56 and 64 bytes. It
 * also checks updates in pieces of several sizes, a copied context finished early, and a large
 * sample against the md5sum tool's output.
 */
#include "pdfio/crypto/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pdfio/crypto/tests/Hex.h"
#include "platform/TempFolder.h"

using crypto_test::ToHex;

namespace {

// Hashes the whole string in one update and returns the digest in lower-case hex.
std::string Md5Hex(const std::string& text) {
  PDFIO::MD5Context ctx;
  PDFIO::MD5Init(&ctx);
  PDFIO::MD5Update(&ctx, text.data(), text.size());
  uint8_t digest[16];
  PDFIO::MD5Final(digest, &ctx);
  return ToHex(digest, 16);
}

// Bytes that are not text and not periodic in 64, so block and padding
// boundaries all get exercised.
std::string Sample(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  // Each byte comes from one linear congruential step, keeping bits 16 to 23 of the new state
  // after the cast to char.
  for (auto& c : s) x = x * 1103515245 + 12345, c = char(x >> 16);
  return s;
}

}  // namespace

TEST(MD5, Rfc1321TestSuite) {
  const struct { const char* text; const char* digest; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(MD5, PaddingBoundaries) {
  // 55, 56 and 64 bytes put the length in the same block, force a second
  // padding block, and end exactly on a block.
  EXPECT_EQ(Md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(Md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(MD5, PiecewiseUpdatesEqualOneUpdate) {
  const std::string data = Sample(1000);
  const std::string whole = Md5Hex(data);
  // The piece sizes lie below, at and above the 64-byte block. The buffer is therefore entered
  // empty, partly full and across block edges.
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
    PDFIO::MD5Context ctx;
    PDFIO::MD5Init(&ctx);
    for (size_t at = 0; at < data.size(); at += piece)
      PDFIO::MD5Update(&ctx, data.data() + at, std::min(piece, data.size() - at));
    uint8_t digest[16];
    PDFIO::MD5Final(digest, &ctx);
    EXPECT_EQ(ToHex(digest, 16), whole) << "pieces of " << piece;
  }
}

TEST(MD5, CopiedContextGivesIntermediateDigestAndGoesOn) {
  PDFIO::MD5Context ctx;
  PDFIO::MD5Init(&ctx);
  PDFIO::MD5Update(&ctx, "abc", 3);
  // MD5Context is trivially copyable, so the copy carries the buffer and the count as well.
  PDFIO::MD5Context copy = ctx;
  uint8_t digest[16];
  PDFIO::MD5Final(digest, &copy);
  EXPECT_EQ(ToHex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(copy.state[0], 0u) << "a finished context is spent";
  // The original context still holds "abc", so adding "def" must give the digest of "abcdef".
  PDFIO::MD5Update(&ctx, "def", 3);
  PDFIO::MD5Final(digest, &ctx);
  EXPECT_EQ(ToHex(digest, 16), Md5Hex("abcdef"));
}

TEST(MD5, MatchesMd5sumOfAWrittenFile) {
  // 300000 bytes span thousands of blocks and are not a multiple of 64.
  const std::string data = Sample(300000);
  const auto path = platform::MakeTempFile("md5", ".bin");
  std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));

  // 2>/dev/null keeps the tool's error text out of the captured line.
  std::string command = "md5sum '" + path.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  ASSERT_TRUE(got && std::strlen(line) >= 32) << "md5sum is missing: install the Debian package coreutils";
  // The first 32 characters of md5sum's line are the hex digest, which comes before the file name.
  EXPECT_EQ(Md5Hex(data), std::string(line, 32));
}
