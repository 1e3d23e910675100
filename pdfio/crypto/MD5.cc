#include "pdfio/crypto/MD5.h"

#include <cstring>

namespace PDFIO {
namespace {

// Reads four bytes as a little-endian word, whatever the host's byte order.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Here n is always from 4 to 23, so neither shift is by 32.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Sine-derived constants T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts for each round, cycled by step number modulo 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void MD5Init(MD5Context* context) {
  // The fixed starting words of MD5. The zeroed count also marks the buffer as empty.
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
  std::memset(context->buffer, 0, sizeof context->buffer);
}

void MD5Transform(MD5Context* context, const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];
  // The four rounds differ only in the mixing function and the order in
  // which they take the message words.
  auto step = [&](uint32_t f, int i, int k, int s) {
    // Each step rotates the four words. The new b mixes all four words with one message word and
    // one constant, and the old d becomes a.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kT[i] + x[k], s);
    a = t;
  };
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i, kShift[0][i & 3]);
#pragma GCC unroll 16
  // Round two takes message word (5i + 1) mod 16. For example, i = 16 gives 81 & 15 = 1.
  for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) & 15, kShift[1][i & 3]);
#pragma GCC unroll 16
  // Round three takes word (3i + 5) mod 16. For example, i = 32 gives 101 & 15 = 5.
  for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15, kShift[2][i & 3]);
#pragma GCC unroll 16
  // Round four takes word 7i mod 16. For example, i = 48 gives 336 & 15 = 0.
  for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15, kShift[3][i & 3]);
  // Adding the block's starting words back chains this block's result into the next one.
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
}

void MD5Update(MD5Context* context, const void* data, size_t length) {
  const uint8_t* input = static_cast<const uint8_t*>(data);
  // The bytes already waiting in the buffer are the bit count divided by 8, modulo 64. This is
  // read before the count grows.
  size_t used = (context->count[0] >> 3) & 63;
  // The 64-bit count is rebuilt from its two words, so a carry out of the low word reaches the
  // high word.
  const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
  context->count[0] = uint32_t(bits);
  context->count[1] = uint32_t(bits >> 32);

  if (used != 0) {
    // The partial buffer is filled first. If the input cannot complete it, the bytes wait for a
    // later call.
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context->buffer + used, input, take);
    input += take;
    length -= take;
    used += take;
    if (used < 64) return;
    MD5Transform(context, context->buffer);
  }
  // Whole blocks are compressed straight from the input, without copying.
  for (; length >= 64; input += 64, length -= 64) MD5Transform(context, input);
  if (length != 0) std::memcpy(context->buffer, input, length);
}

void MD5Final(uint8_t digest[16], MD5Context* context) {
  uint8_t bits[8];
  Store32(bits, context->count[0]);
  Store32(bits + 4, context->count[1]);
  // Pad with 0x80 and zeros up to 56 bytes modulo 64, then the bit count.
  static constexpr uint8_t kPadding[64] = {0x80};
  // With 20 bytes waiting, 36 padding bytes reach 56. With 60 waiting, 60 bytes reach 120, which
  // is 56 plus a second block.
  const size_t used = (context->count[0] >> 3) & 63;
  MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
  // The count was stored before the padding raised it, so these 8 bytes hold the message length
  // only. They fill the buffer exactly, which triggers the last compression.
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i) Store32(digest + 4 * i, context->state[i]);
  context->state[0] = 0;
}

}  // namespace PDFIO
