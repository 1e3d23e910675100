// Hex text to bytes and back for the cipher and digest tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crypto_test {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  // Characters up to '9' count from '0'. Others are lowered with 0x20 and counted from 'a', so 'A'
  // and 'a' both give 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<uint8_t> out;
  // Each pair of digits makes one byte, and a trailing single digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  // Each byte is written high nibble first, in lower-case digits.
  for (size_t i = 0; i < n; ++i) s += {kDigits[p[i] >> 4], kDigits[p[i] & 15]};
  return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace crypto_test
