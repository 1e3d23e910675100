#include "q5/core/language/RealFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace q5 {

namespace {

// Mantissa digits and decimal exponent of x >= 0 rounded to six significant
// digits (correctly rounded, as scientific printing with five decimals does).
void six_digits(double x, char digits[6], int* exponent) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 5);
  // "d.ddddde+XX": one digit, the point, five digits, 'e', the exponent.
  digits[0] = buf[0];
  for (int i = 0; i < 5; ++i) digits[i + 1] = buf[2 + i];
  const char* e = buf + 8;
  bool negative = *e == '-';
  int value = 0;
  for (++e; e < result.ptr; ++e) value = value * 10 + (*e - '0');
  *exponent = negative ? -value : value;
}

std::string fixed_notation(const char digits[6], int p) {
  std::string s;
  if (p < 0) {
    s = "0.";
    s.append(static_cast<std::size_t>(-p - 1), '0');
    s.append(digits, 6);
  } else {
    s.assign(digits, static_cast<std::size_t>(p) + 1);
    s += '.';
    s.append(digits + p + 1, static_cast<std::size_t>(5 - p));
  }
  if (s.back() == '.') {
    s += '0';
  } else {
    while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  }
  return s;
}

std::string exponent_notation(const char digits[6], int p) {
  std::string s(1, digits[0]);
  s += '.';
  int last = 5;
  while (last >= 1 && digits[last] == '0') --last;
  s.append(digits + 1, static_cast<std::size_t>(last));
  s += 'E';
  s += p < 0 ? '-' : '+';
  int magnitude = std::abs(p);
  if (magnitude >= 100) s += static_cast<char>('0' + magnitude / 100);
  s += static_cast<char>('0' + magnitude / 10 % 10);
  s += static_cast<char>('0' + magnitude % 10);
  return s;
}

}  // namespace

std::string format_real(double x) {
  std::string sign;
  if (x < 0) sign = "-";
  x = std::fabs(x);  // also drops the sign of a negative zero
  if (!std::isfinite(x)) return sign + "1.7977E+308";
  char digits[6];
  int p;
  six_digits(x, digits, &p);
  return sign + (p >= -4 && p <= 5 ? fixed_notation(digits, p) : exponent_notation(digits, p));
}

}  // namespace q5
