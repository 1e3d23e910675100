// MD5 message digest (RFC 1321).
//
// The context is a plain 88-byte record (four state words, the bit count as
// two 32-bit words, one 64-byte block buffer) so that callers can copy it to
// take an intermediate digest, and so the interpreter can keep one inside a
// string object of exactly that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace PDFIO {

struct MD5Context {
  uint32_t state[4];
  uint32_t count[2];  // number of bits hashed, low word first (modulo 2^64)
  uint8_t buffer[64];
};
static_assert(sizeof(MD5Context) == 88, "the context is an 88-byte record");
static_assert(std::is_trivially_copyable_v<MD5Context>);

// Starts an empty digest.
void MD5Init(MD5Context* context);

// Adds `length` bytes.
void MD5Update(MD5Context* context, const void* data, size_t length);

// Pads, writes the 16-byte digest and spends the context: its first state
// word is cleared, so copy the context first when hashing must go on.
void MD5Final(uint8_t digest[16], MD5Context* context);

// One compression step over a 64-byte block; MD5Update calls it.
void MD5Transform(MD5Context* context, const uint8_t block[64]);

}  // namespace PDFIO
