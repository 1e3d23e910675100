#include "common/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace common {
namespace {

void RequireFinite(double value) {
  if (std::isnan(value)) throw NumberFormatError("NaN cannot be written as a number here");
  if (std::isinf(value)) throw NumberFormatError("an infinite value cannot be written as a number here");
}

// The shortest round-trip digits of |value| and the position of the decimal
// point: value = 0.d1d2d3... * 10^point.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal ShortestDecimal(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = text.find('e');
  Decimal d;
  for (char c : text.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  RequireFinite(value);
  if (decimals < 0) decimals = 0;
  Decimal d = ShortestDecimal(value);
  if (d.digits == "0") d.point = 1;

  // Keep `keep` digits; the digit after them decides the rounding.
  long keep = static_cast<long>(d.point) + decimals;
  std::string kept;
  if (keep >= static_cast<long>(d.digits.size())) {
    kept = d.digits;
  } else if (keep >= 0) {
    kept = d.digits.substr(0, static_cast<std::size_t>(keep));
    if (d.digits[static_cast<std::size_t>(keep)] >= '5') {
      // Half away from zero: carry one into the kept digits.
      long i = static_cast<long>(kept.size()) - 1;
      for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
      if (i >= 0) {
        ++kept[static_cast<std::size_t>(i)];
      } else {
        kept.insert(kept.begin(), '1');
        ++d.point;
      }
    }
  }
  // kept holds the leading digits; everything beyond it is zero.

  std::string out;
  bool nonzero = kept.find_first_not_of('0') != std::string::npos;
  if (std::signbit(value) && nonzero) out.push_back('-');
  auto digitAt = [&](long pos) -> char {  // pos counts from the first digit
    return (pos >= 0 && pos < static_cast<long>(kept.size())) ? kept[static_cast<std::size_t>(pos)] : '0';
  };
  if (d.point <= 0) {
    out.push_back('0');
  } else {
    for (long i = 0; i < d.point; ++i) out.push_back(digitAt(i));
  }
  if (decimals > 0) {
    out.push_back('.');
    for (long i = 0; i < decimals; ++i) out.push_back(digitAt(d.point + i));
  }
  return out;
}

std::string FormatTrimmed(double value, int decimals) {
  std::string s = FormatFixed(value, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string FormatShortest(double value) {
  RequireFinite(value);
  if (value == 0) return "0";
  char buf[400];  // the longest fixed form of a double is about 330 characters
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string FormatGeneral(double value, int precision) {
  RequireFinite(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, std::max(1, precision));
  std::string text(buf, res.ptr);
  if (text == "-0") text = "0";
  return text;
}

std::string FormatInt(std::int64_t value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {

// Strip one leading '+' so that from_chars (which refuses it) sees the rest;
// a second sign after it is left for from_chars to refuse.
std::string_view StripPlus(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return {};
  }
  return text;
}

template <class T>
std::optional<T> ParseInteger(std::string_view text) {
  text = StripPlus(text);
  if (text.empty()) return std::nullopt;
  T value{};
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseDouble(std::string_view text) {
  text = StripPlus(text);
  std::string_view body = (!text.empty() && text[0] == '-') ? text.substr(1) : text;
  // Only digits or a point may start the number: no "inf", "nan" or "0x".
  if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }
std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }

}  // namespace common
