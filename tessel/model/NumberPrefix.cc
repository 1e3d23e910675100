/*
 * Scans a sign, digits, an optional fraction and an optional exponent by hand to find the prefix
 * length, then hands exactly that prefix to common::ParseDouble. When that gives no value, a rough
 * decimal magnitude decides between a signed zero and a signed infinity.
 */
#include "tessel/model/NumberPrefix.h"

#include <cmath>

#include "common/Numbers.h"

namespace tessel {
namespace {
bool IsPrefixDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::size_t ParseDecimalPrefix(std::string_view s, double& value) {
  value = 0.0;
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  long long leadExp = 0;  // decimal exponent of the first significant digit, roughly
  bool nonZero = false;
  while (i < s.size() && IsPrefixDigit(s[i])) {
    if (s[i] != '0') nonZero = true;
    // Example: "0012.5" ends with leadExp 2, while "0.004" ends with -2 from the two zeros after
    // the point.
    if (nonZero) ++leadExp;
    ++digits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsPrefixDigit(s[i])) {
      if (!nonZero) {
        if (s[i] != '0') nonZero = true;
        else --leadExp;
      }
      ++digits;
      ++i;
    }
  }
  if (digits == 0) return 0;
  long long exponent = 0;
  // An "e" with no digit after it, with or without a sign, is left unread, so "2e+" uses only one
  // byte.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool expNegative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) expNegative = s[j++] == '-';
    if (j < s.size() && IsPrefixDigit(s[j])) {
      while (j < s.size() && IsPrefixDigit(s[j])) {
        // Digits past 100000 are still consumed but no longer accumulated, so the exponent cannot
        // overflow.
        if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
        ++j;
      }
      if (expNegative) exponent = -exponent;
      i = j;
    }
  }
  if (auto v = common::ParseDouble(s.substr(0, i))) value = *v;
  else if (!nonZero || leadExp + exponent <= 0) value = negative ? -0.0 : 0.0;
  else value = negative ? -HUGE_VAL : HUGE_VAL;
  return i;
}

}  // namespace tessel
