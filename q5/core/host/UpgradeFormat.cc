/*
 * Builds upgrade files in the format that UPGRADEFILTER reads, and computes the hex MD5 digest
 * used to approve them. encode_upgrade draws four words from the seed and writes the first three
 * under the initial keys. It then rekeys the cipher with them exactly as the reader does, and
 * encodes the filler word and the program.
 */
#include "q5/core/host/UpgradeFormat.h"

#include "pdfio/crypto/MD5.h"

namespace q5 {

namespace {

// A small mixing step, so that nearby seeds give unrelated header words.
std::uint32_t mix(std::uint32_t& x) {
  x += 0x9E3779B9u;
  std::uint32_t z = x;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

void put_word(std::string& out, UPGRADE_CIPHER& cipher, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(cipher.encode(static_cast<std::uint8_t>(w >> (8 * i)))));
}

}  // namespace

std::string encode_upgrade(std::string_view program, std::uint32_t seed, bool reject) {
  // Each mix call advances seed, so the four words come from successive steps of one sequence.
  std::uint32_t w0 = mix(seed), w1 = mix(seed), w2 = mix(seed), filler = mix(seed);
  // The multiplier w1 + offset must be odd.
  if (((w1 + UPGRADE_CONSTANTS::key_offset[1]) & 1u) == 0) w1 ^= 1u;
  w2 &= ~UPGRADE_CONSTANTS::rejection_mask;
  // A rejected file gets only the top rejection bit; the line above has cleared the others.
  if (reject) w2 |= 0x80000000u & UPGRADE_CONSTANTS::rejection_mask;
  std::string out;
  UPGRADE_CIPHER cipher;
  put_word(out, cipher, w0);
  put_word(out, cipher, w1);
  put_word(out, cipher, w2);
  cipher.rekey(w0, w1, w2);
  put_word(out, cipher, filler);
  for (char c : program) out.push_back(static_cast<char>(cipher.encode(static_cast<std::uint8_t>(c))));
  return out;
}

std::string md5_hex(std::string_view bytes) {
  PDFIO::MD5Context c;
  PDFIO::MD5Init(&c);
  PDFIO::MD5Update(&c, bytes.data(), bytes.size());
  std::uint8_t digest[16];
  PDFIO::MD5Final(digest, &c);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

}  // namespace q5
