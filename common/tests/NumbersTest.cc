/*
 * Tests the number formatting and parsing helpers. Fixed formatting must round decimal ties as
 * written, and every formatter must refuse non-finite values. Parsing must follow a strict syntax
 * that ignores the locale's decimal comma. Shortest and fixed forms must read back exactly or
 * within half a unit. The fixed table runs once in the C locale and once in a comma locale, so any
 * use of the locale separator in output would show.
 */
#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

using common::FormatFixed;
using common::FormatGeneral;
using common::NumberFormatError;
using common::FormatShortest;
using common::FormatTrimmed;
using common::ParseDouble;

namespace {

struct FixedCase {
  double value;
  int decimals;
  const char* expected;
};

// Each case gives a value, a decimal count and the exact text expected. Ties round away from zero,
// and a result that rounds to zero carries no minus sign.
const FixedCase kFixedCases[] = {
    {210.125, 2, "210.13"},  // an exact binary tie still rounds away from zero
    {2.675, 2, "2.68"},      // rounds as written, not as stored (2.67499...)
    {-2.675, 2, "-2.68"},
    {0.5, 0, "1"},
    {-0.5, 0, "-1"},
    {1.5, 0, "2"},
    {2.5, 0, "3"},
    {0.005, 2, "0.01"},
    {0.0049, 2, "0.00"},
    {-0.0049, 2, "0.00"},  // no "-0.00"
    {-0.0, 3, "0.000"},
    {0.0004, 2, "0.00"},
    {9.995, 2, "10.00"},  // carry through every digit
    {999.5, 0, "1000"},
    {1e21, 1, "1000000000000000000000.0"},
    {123456.789, 0, "123457"},
    {2.8346456692913384, 4, "2.8346"},
    {0.35277777777777775, 5, "0.35278"},
    {1e-10, 4, "0.0000"},
    {12.0, 3, "12.000"},
    {-7, 0, "-7"},
    {0.1, 20, "0.10000000000000000000"},  // digits beyond the shortest form are zeros
};

// Shared by the C-locale and comma-locale tests, so both check the same expectations.
void CheckFixedTable() {
  for (const auto& c : kFixedCases)
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  EXPECT_EQ(FormatTrimmed(1.50, 2), "1.5");
  EXPECT_EQ(FormatTrimmed(2.0, 3), "2");
  EXPECT_EQ(FormatTrimmed(-0.0001, 2), "0");
  EXPECT_EQ(FormatTrimmed(100.0, 0), "100");
  EXPECT_EQ(FormatShortest(0.1), "0.1");
  EXPECT_EQ(FormatShortest(1e-7), "0.0000001");
  EXPECT_EQ(FormatShortest(-0.0), "0");
  EXPECT_EQ(FormatShortest(-1234.5), "-1234.5");
  EXPECT_EQ(common::FormatInt(INT64_MIN), "-9223372036854775808");
}

// Restores the C locale even when an expectation fails.
struct LocaleGuard {
  // setlocale returns null when the named locale is not installed; ok records that for the caller
  // to assert on.
  explicit LocaleGuard(const char* name) { ok = std::setlocale(LC_ALL, name) != nullptr; }
  // Always resets to "C", including after an ASSERT returns early from the test body.
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
  bool ok;
};

}  // namespace

TEST(Numbers, FixedTableInCLocale) { CheckFixedTable(); }

TEST(Numbers, FixedTableAndParsingInCommaLocale) {
  // The guard is made before the assertions, so an early ASSERT return still restores the locale.
  LocaleGuard guard("de_DE.UTF-8");
  ASSERT_TRUE(guard.ok) << "the de_DE.UTF-8 locale is missing: install the Debian package 'locales' "
                           "and generate it (scripts/setup does both)";
  // Proves the switch really took effect, so the table would catch output that used the locale's
  // separator.
  ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
  CheckFixedTable();
  EXPECT_EQ(ParseDouble("1.25"), 1.25);
  // The comma is refused even though it is this locale's decimal point, so parsing does not depend
  // on the locale.
  EXPECT_EQ(ParseDouble("1,25"), std::nullopt);
}

TEST(Numbers, NonFiniteValuesAreRefused) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    EXPECT_THROW(FormatFixed(v, 2), common::NumberFormatError);
    EXPECT_THROW(FormatShortest(v), common::NumberFormatError);
  }
}

TEST(Numbers, ParseTable) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"1", 1.0},      {"-1.5", -1.5},   {"+2", 2.0},    {".5", 0.5},        {"5.", 5.0},
      {"-.25", -0.25}, {"1e3", 1000.0},  {"1E-2", 0.01}, {"", std::nullopt}, {".", std::nullopt},
      {"-", std::nullopt},     {"+-1", std::nullopt},  {"--1", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt},    {"1x", std::nullopt},   {"inf", std::nullopt}, {"nan", std::nullopt},
      {"-inf", std::nullopt},  {"0x10", std::nullopt}, {"1e400", std::nullopt}, {"1,5", std::nullopt},
  };
  // Whitespace, hex, inf/nan spellings, a lone sign or dot, and values out of double range such as
  // 1e400 all give nullopt.
  for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.expected) << '"' << c.text << '"';

  EXPECT_EQ(common::ParseInt64("+42"), 42);
  EXPECT_EQ(common::ParseInt64("-9223372036854775808"), INT64_MIN);
  // One above INT64_MAX is refused rather than clamped.
  EXPECT_EQ(common::ParseInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(common::ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(common::ParseInt32("1.0"), std::nullopt);
  EXPECT_EQ(common::ParseInt32(""), std::nullopt);
}

TEST(Numbers, ShortestFormRoundTripsRandomDoubles) {
  // A fixed seed makes every run test the same values.
  std::mt19937_64 rng(20261214);
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    // Raw bit patterns reach subnormals and extreme exponents. NaN and infinity patterns, about 1
    // in 2048, are skipped.
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    std::string text = FormatShortest(v);
    auto back = ParseDouble(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(*back, v == 0 ? 0.0 : v) << text;
    ++checked;
  }
  // Ordinary magnitudes, where most coordinates live.
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    double v = dist(rng);
    ASSERT_EQ(ParseDouble(FormatShortest(v)), v);
  }
  // Since only about 1 in 2048 bit patterns is non-finite, nearly all 200000 draws must have been
  // checked.
  EXPECT_GT(checked, 190000);
}

TEST(Numbers, FixedFormReadsBackWithinHalfAUnit) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e5, 1e5);
  for (int i = 0; i < 100000; ++i) {
    double v = dist(rng);
    // Decimal counts range from 0 to 6.
    int decimals = static_cast<int>(rng() % 7);
    auto back = ParseDouble(FormatFixed(v, decimals));
    ASSERT_TRUE(back.has_value());
    // For example, with decimals 2 the unit is 0.01 and the allowed error is 0.005, plus a tiny
    // relative slack for binary rounding.
    double unit = std::pow(10.0, -decimals);
    ASSERT_LE(std::fabs(*back - v), unit / 2 * (1 + 1e-9)) << v << " " << decimals;
  }
}

TEST(Numbers, GeneralFormMatchesTheCFormat) {
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {
      {0, 7, "0"},          {-0.0, 7, "0"},        {1.5, 7, "1.5"},          {100, 7, "100"},
      {595.2756, 7, "595.2756"}, {1.0 / 3, 7, "0.3333333"}, {12345678, 7, "1.234568e+07"},
      {0.0001, 7, "0.0001"}, {0.00001, 7, "1e-05"}, {-2.5, 6, "-2.5"},     {210.125, 6, "210.125"},
      {1234567, 6, "1.23457e+06"},
  };
  for (const Case& c : cases) {
    char expected[64];
    // The C library's %.*g in the current (C) locale gives the reference text.
    std::snprintf(expected, sizeof expected, "%.*g", c.precision, c.value);
    EXPECT_EQ(FormatGeneral(c.value, c.precision), c.text) << c.value;
    // Zero is left out because %g prints -0.0 as "-0", while FormatGeneral prints "0".
    if (c.value != 0) {
      EXPECT_EQ(FormatGeneral(c.value, c.precision), expected) << c.value;
    }
  }
  EXPECT_THROW(FormatGeneral(std::nan(""), 7), NumberFormatError);
}
