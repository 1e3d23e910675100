// Arithmetic, relational and logical operators, random numbers and clocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "q5/core/language/tests/NumberTestSupport.h"

namespace q5::testing {
namespace {

// Checks the number operators by running short programs and comparing the operand stack that calc
// or exact returns as text, where an error shows as /!name after whatever operands were left. The
// two case tables feed both the table-driven tests and the comparison with Ghostscript, which runs
// the same programs except those listed where the two are known to differ. TimeZone switches the
// TZ variable for one scope so that utime and ltime can be checked in fixed zones.
const NumberCase arithmetic_cases[] = {
    {"1 2 add", "3"},
    {"1 2.5 add", "3.5"},
    {"7 2 sub", "5"},
    {"3 4 mul", "12"},
    {"1.5 2 mul", "3.0"},
    {"-65536 32768 mul", "-2147483648"},
    {"1 2 div", "0.5"},
    {"4 2 div", "2.0"},
    {"1 0 div", "1.0 0.0 /!undefinedresult"},  // operands left converted to reals
    {"1 (a) add", "1 (a) /!typecheck"},
    {"add", "/!stackunderflow"},
    {"1 add", "1 /!stackunderflow"},
    {"7 2 idiv", "3"},
    {"-7 2 idiv", "-3"},
    {"7 0 idiv", "7 0 /!undefinedresult"},
    {"7.0 2 idiv", "7.0 2 /!typecheck"},
    {"7 3 mod", "1"},
    {"-7 3 mod", "-1"},
    {"7 -3 mod", "1"},
    {"-2147483648 -1 mod", "0"},
    {"1 0 mod", "1 0 /!undefinedresult"},
    {"5 neg", "-5"},
    {"2.5 neg", "-2.5"},
    {"-3 abs", "3"},
    {"3 abs", "3"},
    {"-2.5 abs", "2.5"},
    {"-2.5 round", "-2.0"},
    {"2.5 round", "3.0"},
    {"5 round", "5"},
    {"-2.5 truncate", "-2.0"},
    {"-2.7 truncate", "-2.0"},
    {"2.3 ceiling", "3.0"},
    {"-2.3 floor", "-3.0"},
    {"7 floor", "7"},
    {"16 sqrt", "4.0"},
    {"2 sqrt", "1.41421"},
    {"-1 sqrt", "-1.0 /!rangecheck"},
    {"100 log", "2.0"},
    {"1 ln", "0.0"},
    {"0 ln", "0.0 /!rangecheck"},
    {"-1 log", "-1.0 /!rangecheck"},
    {"-2 3 exp", "-8.0"},
    {"-2 3.0 exp", "-8.0"},
    {"-2 2.0 exp", "4.0"},
    {"-2 0.5 exp", "-2.0 0.5 /!undefinedresult"},
    {"0 0 exp", "0.0 0.0 /!undefinedresult"},
    {"0 -1 exp", "0.0 -1.0 /!undefinedresult"},
    {"0 2 exp", "0.0"},
    {"2 -1 exp", "0.5"},
    {"2 10 exp", "1024.0"},
    {"9 0.5 exp", "3.0"},
    {"90 sin", "1.0"},
    {"30 sin", "0.5"},
    {"0 cos", "1.0"},
    {"180 cos", "-1.0"},
    {"0 0 atan", "0.0 0.0 /!undefinedresult"},
    {"0 -1 atan", "180.0"},
    {"-1 0 atan", "270.0"},
    {"1 1 atan", "45.0"},
    {"1 0 atan", "90.0"},
    {"0 1 atan", "0.0"},
    {"-1 -1 atan", "225.0"},
};

// Equality compares a string and a name by their text in either order, while ordering accepts only
// two numbers or two strings. Bitwise operators take two booleans or two integers but not a mix.
// The bitshift cases show that a shift of 32 or more places gives 0, and that a right shift fills
// with zeros, so -1 shifted right by one is 2147483647.
const NumberCase relational_cases[] = {
    {"1 1.0 eq", "true"},
    {"(abc) /abc eq", "true"},
    {"/abc (abc) eq", "true"},
    {"[1] [1] eq", "false"},
    {"[] [] eq", "true"},
    {"1 2 ne", "true"},
    {"(a) (a) ne", "false"},
    {"1 2 lt", "true"},
    {"2 1.5 gt", "true"},
    {"2 2.0 le", "true"},
    {"2 2.0 ge", "true"},
    {"-1 1 gt", "false"},
    {"(abc) (abd) lt", "true"},
    {"(ab) (abc) lt", "true"},
    {"(b) (abc) ge", "true"},
    {"(abc) (abc) gt", "false"},
    {"1 (a) lt", "1 (a) /!typecheck"},
    {"/a /b lt", "/a /b /!typecheck"},
    {"true false and", "false"},
    {"true false or", "true"},
    {"true true xor", "false"},
    {"12 10 and", "8"},
    {"12 10 or", "14"},
    {"12 10 xor", "6"},
    {"true 1 and", "true 1 /!typecheck"},
    {"1.0 1.0 or", "1.0 1.0 /!typecheck"},
    {"true not", "false"},
    {"5 not", "-6"},
    {"-1 not", "0"},
    {"0 not", "-1"},
    {"2147483647 not", "-2147483648"},
    {"1.5 not", "1.5 /!typecheck"},
    {"(a) not", "(a) /!typecheck"},
    {"1 3 bitshift", "8"},
    {"8 -2 bitshift", "2"},
    {"1 32 bitshift", "0"},
    {"1 -32 bitshift", "0"},
    {"-1 -1 bitshift", "2147483647"},
    {"1 31 bitshift", "-2147483648"},
    {"5 0 bitshift", "5"},
    {"1.0 1 bitshift", "1.0 1 /!typecheck"},
};

TEST(ArithmeticTest, Operators) {
  for (const NumberCase& c : arithmetic_cases) EXPECT_EQ(calc(c.program), c.stack) << c.program;
}

TEST(ArithmeticTest, RelationalAndLogicalOperators) {
  for (const NumberCase& c : relational_cases) EXPECT_EQ(calc(c.program), c.stack) << c.program;
}

// Integer results that leave the 32-bit range come back as reals holding the exact value: 46341
// squared is 2147488281, just above 2147483647. When the result fits, as in 2147483647 -1 mul, it
// stays an integer.
TEST(ArithmeticTest, IntegerOverflowGivesExactReals) {
  const NumberCase cases[] = {
      {"2147483647 1 add", "2147483648.0"},
      {"-2147483648 1 sub", "-2147483649.0"},
      {"-2147483648 -1 add", "-2147483649.0"},
      {"2147483647 -1 sub", "2147483648.0"},
      {"65536 65536 mul", "4294967296.0"},
      {"46341 46341 mul", "2147488281.0"},
      {"-2147483648 -1 mul", "2147483648.0"},
      {"-2147483648 neg", "2147483648.0"},
      {"-2147483648 abs", "2147483648.0"},
      {"-2147483648 -1 idiv", "2147483648.0"},
      {"2147483647 -1 mul", "-2147483647"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(exact(c.program), c.stack) << c.program;
}

TEST(ArithmeticTest, RandomSequenceIsTheLinearCongruentialOne) {
  // seed := seed * 22695477 + 1; result: the seed's low 15 bits above its
  // high 16 bits.
  EXPECT_EQ(calc("rand rand rand rand rand"), "65536 1312162138 623870082 79473382 1122829378");
  // A fresh first rand and the rand after 0 srand both give 65536, so the seed starts at 0: 0 ×
  // 22695477 + 1 = 1, and its low 15 bits (1) placed above its high 16 bits (0) give 1 × 65536.
  EXPECT_EQ(calc("7 rand pop 0 srand rand"), "7 65536");
  EXPECT_EQ(calc("123 srand rand rand rrand"), "326674019 400103868 431757273");
  // rrand returns the seed as srand stored it, a negative value included.
  EXPECT_EQ(calc("-5 srand rrand"), "-5");
  EXPECT_EQ(calc("1.5 srand"), "1.5 /!typecheck");
}

TEST(ArithmeticTest, Clocks) {
  EXPECT_EQ(calc("usertime dup 0 ge exch 60000 lt"), "true true");
  EXPECT_EQ(calc("realtime realtime exch sub dup 0 ge exch 60000 lt"), "true true");
  EXPECT_EQ(calc("systemdict /utime known statusdict /utime known statusdict /ltime known"), "false true true");
}

// Sets TZ for the life of the object, then restores the earlier value or removes the variable on
// destruction; tzset after each change makes the C library read the zone again.
class TimeZone {
public:
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool had_ = false;
  std::string old_;
};

TEST(ArithmeticTest, UtimeIsLocalStandardTimePlusSevenHours) {
  // ltime is read after utime, so the second may have moved on by one.
  const char* zones[][2] = {{"UTC0", "25200"}, {"EST5", "7200"}, {"JST-9", "57600"}};
  // The expected difference is seven hours plus the zone's offset east of UTC: 7 × 3600 = 25200 in
  // UTC, 2 hours (7200) in EST5, five hours west, and 16 hours (57600) in JST-9, nine hours east.
  for (auto& z : zones) {
    TimeZone tz(z[0]);
    std::string diff = calc("statusdict begin utime ltime end sub");
    std::string one_less = std::to_string(std::atoi(z[1]) - 1);
    EXPECT_TRUE(diff == z[1] || diff == one_less) << z[0] << ": " << diff;
  }
  {
    // A zone whose daylight saving time lasts the whole year: one hour more.
    TimeZone tz("AAA3BBB,J1/0,J365/25");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Runs only when the C library reports daylight time for this rule. AAA3 is three hours west,
    // so the difference is 4 hours in standard time and 18000 seconds with the extra hour.
    if (local.tm_isdst > 0) {
      std::string diff = calc("statusdict begin utime ltime end sub");
      EXPECT_TRUE(diff == "17999" || diff == "18000") << diff;
    }
  }
}

TEST(ArithmeticTest, AgreesWithGhostscript) {
  // Ghostscript's integers are wider than 32 bits, and it gives 1.0 for
  // 0 0 exp.
  const std::set<std::string> not_fixed = {"-1 -1 bitshift", "1 31 bitshift", "1 32 bitshift", "0 0 exp"};
  expect_ghostscript_agrees(programs_of(arithmetic_cases, not_fixed));
  expect_ghostscript_agrees(programs_of(relational_cases, not_fixed));
}

}  // namespace
}  // namespace q5::testing
