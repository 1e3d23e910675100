// Conversions to numbers and to text, and the real-number format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "q5/core/language/tests/NumberTestSupport.h"

namespace q5::testing {
namespace {

// Reals print with six significant digits and always keep a point: 123456.7 rounds to 123457.0,
// 1000000 gives 1.E+06, and 999999.5 rounds up into exponent form; infinities and NaN print as
// 1.7977E+308 with their sign.
TEST(ConversionTest, FormatReal) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"},
      {2.0, "2.0"},
      {123456.7, "123457.0"},
      {0.001, "0.001"},
      {1500000, "1.5E+06"},
      {1000000, "1.E+06"},
      {1e100, "1.E+100"},
      {-0.25, "-0.25"},
      {0.0, "0.0"},
      {-0.0, "0.0"},
      {1e-5, "1.E-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {100000, "100000.0"},
      {999999.5, "1.E+06"},
      {1.23456789, "1.23457"},
      {12.5, "12.5"},
      {-123.456, "-123.456"},
      {0.1, "0.1"},
      {2.5e-7, "2.5E-07"},
      {1.25e-300, "1.25E-300"},
      {4.9406564584124654e-324, "4.94066E-324"},
      {std::numeric_limits<double>::max(), "1.79769E+308"},
      {std::numeric_limits<double>::infinity(), "1.7977E+308"},
      {-std::numeric_limits<double>::infinity(), "-1.7977E+308"},
      {std::numeric_limits<double>::quiet_NaN(), "1.7977E+308"},
  };
  // The value is attached so the failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(format_real(c.value), c.text) << c.value;
  // The 48-bit real of 0.1 still reads 0.1.
  EXPECT_EQ(format_real(real_value(real_obj(0.1))), "0.1");
}

TEST(ConversionTest, ToNumbers) {
  // On an error the operands stay and /!name marks the error; 2147483647.0 and -2147483648.0 fit
  // an integer but 2147483648.0 raises rangecheck.
  const NumberCase cases[] = {
      {"(3.7) cvi", "3"},
      {"3.7 cvi", "3"},
      {"-3.7 cvi", "-3"},
      {"7 cvi", "7"},
      {"(16#FF) cvi", "255"},
      {"( 42 junk) cvi", "42"},
      {"(1 2) cvi", "1"},
      {"(abc) cvi", "(abc) /!typecheck"},
      {"({1}) cvi", "({1}) /!typecheck"},
      {"() cvi", "() /!syntaxerror"},
      {"(   ) cvi", "(   ) /!syntaxerror"},
      {"(\\() cvi", "(() /!syntaxerror"},
      {"7 (abc) cvi", "7 (abc) /!typecheck"},
      {"/a cvi", "/a /!typecheck"},
      {"3.0e10 cvi", "3.E+10 /!rangecheck"},
      {"2147483647.0 cvi", "2147483647"},
      {"2147483648.0 cvi", "2.14748E+09 /!rangecheck"},
      {"-2147483648.0 cvi", "-2147483648"},
      {"(12) cvr", "12.0"},
      {"5 cvr", "5.0"},
      {"2.5 cvr", "2.5"},
      {"(1e3) cvr", "1000.0"},
      {"true cvr", "true /!typecheck"},
      {"cvr", "/!stackunderflow"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(calc(c.program), c.stack) << c.program;
}

TEST(ConversionTest, ToText) {
  // cvs into a string too short raises rangecheck and keeps the operands; cvrs with a radix other
  // than 10 prints negatives as unsigned 32-bit, so -1 in base 2 needs 32 characters and a 31-byte
  // buffer fails; reals are truncated there (1.5 gives 1), and radixes 1 and 37 are refused.
  const NumberCase cases[] = {
      {"1.5 (xxxxxxxxxx) cvs", "(1.5)"},
      {"1000000.0 (xxxxxxxxxx) cvs", "(1.E+06)"},
      {"-123 (xxxxxxxxxx) cvs", "(-123)"},
      {"true (xxxxxxxxxx) cvs", "(true)"},
      {"/abc (xxxxxxxxxx) cvs", "(abc)"},
      {"(xy) (xxxxxxxxxx) cvs", "(xy)"},
      {"/add load (xxxxxxxxxx) cvs", "(add)"},
      {"{1} (xxxxxxxxxxxxxxxxxxxx) cvs", "(--nostringval--)"},
      {"[ (xxxxxxxxxxxxxxxxxxxx) cvs", "(--nostringval--)"},
      {"1.5 (xx) cvs", "1.5 (xx) /!rangecheck"},
      {"(abc) (xx) cvs", "(abc) (xx) /!rangecheck"},
      {"1 2 cvs", "1 2 /!typecheck"},
      {"255 16 (xxxxxxxxxx) cvrs", "(FF)"},
      {"-1 2 (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx) cvrs", "(11111111111111111111111111111111)"},
      {"-1 2 (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx) cvrs", "-1 2 (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx) /!rangecheck"},
      {"-1 16 (xxxxxxxxxx) cvrs", "(FFFFFFFF)"},
      {"1.5 10 (xxxxxxxxxx) cvrs", "(1.5)"},
      {"1.5 16 (xxxxxxxxxx) cvrs", "(1)"},
      {"-7 10 (xxxxxxxxxx) cvrs", "(-7)"},
      {"35 36 (xxxxxxxxxx) cvrs", "(Z)"},
      {"0 2 (xxxxxxxxxx) cvrs", "(0)"},
      {"255 16 (x) cvrs", "255 16 (x) /!rangecheck"},
      {"10 37 (xx) cvrs", "10 37 (xx) /!rangecheck"},
      {"10 1 (xx) cvrs", "10 1 (xx) /!rangecheck"},
      {"3.0e10 16 (xxxxxxxxxx) cvrs", "3.E+10 16 (xxxxxxxxxx) /!rangecheck"},
      {"(1) 16 (xx) cvrs", "(1) 16 (xx) /!typecheck"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(calc(c.program), c.stack) << c.program;
}

TEST(ConversionTest, CvsResultKeepsExecutabilityOfTheString) {
  fresh_numbers();
  // The result is the filled part of the cvx string and keeps that string's executable flag and
  // unlimited access.
  ASSERT_EQ(run_numbers("5 (xxxx) cvx cvs"), "(5)");
  EXPECT_TRUE(opnd(1)->is_exec());
  EXPECT_EQ(opnd(1)->access(), ACCESS_UNLIMITED);
}

TEST(ConversionTest, CvsRefusesReadOnlyTargetAndUnreadableSource) {
  fresh_numbers();
  // Both strings are placed in userdict directly, because their access is set from C++ before the
  // program names them.
  OBJ target = make_string_from_bytes("xxxx", 4);
  target.set_access(ACCESS_READONLY);
  dict_put(roots.userdict, name_obj(name_lookup_or_add("ro")), target, NEED_WRITE);
  OBJ source = make_string_from_bytes("ab", 2);
  source.set_access(ACCESS_NONE);
  dict_put(roots.userdict, name_obj(name_lookup_or_add("hidden")), source, NEED_WRITE);
  // A read-only target is refused, and an unreadable source is refused by cvs, cvi and eq alike,
  // with the operands left in place.
  EXPECT_EQ(run_numbers("1 ro cvs"), "1 (xxxx) /!invalidaccess");
  op_clear();
  EXPECT_EQ(run_numbers("hidden (xxxx) cvs"), "(ab) (xxxx) /!invalidaccess");
  op_clear();
  EXPECT_EQ(run_numbers("hidden cvi"), "(ab) /!invalidaccess");
  op_clear();
  EXPECT_EQ(run_numbers("hidden (ab) eq"), "(ab) (ab) /!invalidaccess");
}

TEST(ConversionTest, TextsOfOtherTypes) {
  fresh_numbers();
  // Types with no plain text print in dash forms, while marks and nulls give --nostringval--.
  EXPECT_EQ(cvs_text(make_obj(SAVE, 3)), "-SAVE:3-");
  EXPECT_EQ(cvs_text(make_obj(FONTID, 0x12345)), "-FID:9029-");
  EXPECT_EQ(cvs_text(make_obj(PDFREF, 12, 3)), "-R:12:3-");
  EXPECT_EQ(cvs_text(make_obj(MARK, 0)), "--nostringval--");
  EXPECT_EQ(cvs_text(make_obj(NULLTYPE, 0)), "--nostringval--");
  OBJ proc = make_array(2, current_alloc_vm_byte());
  array_elements(proc)[0] = name_obj(name_lookup_or_add("myop"));
  // An operator procedure prints as the name in its first element.
  proc.type = OPPROC | EXEC_BIT;
  EXPECT_EQ(cvs_text(proc), "myop");
}

TEST(ConversionTest, AgreesWithGhostscript) {
  // Integer texts and number scanning; real texts follow this
  // interpreter's own format, not Ghostscript's, whose integers are wider.
  expect_ghostscript_agrees({
      "(3.7) cvi", "3.7 cvi", "-3.7 cvi", "(16#FF) cvi", "( 42 junk) cvi", "(12) cvr", "5 cvr", "(abc) cvi", "() cvi",
      "/a cvi", "-123 (xxxxxxxxxx) cvs", "/abc (xxxxxxxxxx) cvs", "true (xxxxxxxxxx) cvs", "255 16 (xxxxxxxxxx) cvrs",
      "1.5 16 (xxxxxxxxxx) cvrs", "35 36 (xxxxxxxxxx) cvrs", "1.5 (xx) cvs", "255 16 (x) cvrs", "10 37 (xx) cvrs",
  });
}

}  // namespace
}  // namespace q5::testing
