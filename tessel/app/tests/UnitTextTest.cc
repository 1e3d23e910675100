/*
 * Checks UnitText, the text conversion behind the unit edits, with no widgets involved. It reads
 * typed text into millimetres, shows a value as text with its display state, and steps a value as
 * the spin does. Each case builds a fresh UnitText through NamedRange, so one case's state does
 * not carry into the next. State and SpecialIndex are read right after Show. The Spin helper keeps
 * the edit's order: the value is shown, read back and shown again before it is stepped.
 */
#include "tessel/app/controls/UnitText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tessel/model/MeasureUnits.h"

namespace tessel {
namespace {

// Unit index 0 shows millimetres and index 1 shows inches, as the expected texts below bear out.
const MeasureUnits kMillimetres(MeasureUnits::kDefaultText, 0);
const MeasureUnits kInches(MeasureUnits::kDefaultText, 1);

// An edit of -100 to 1000 mm with two decimals, two names below the range
// and one above it.
UnitText NamedRange(const MeasureUnits* units = &kMillimetres, int options = 0) {
  UnitText t;
  t.Setup(-100, 1000, 2, units, options);
  // The expected values below put the names at whole steps past the range: -101 reads as Auto,
  // -102 as None, and 1001 as Max.
  t.belowNames = {"Auto", "None"};
  t.aboveNames = {"Max"};
  return t;
}

TEST(UnitTextRead, TypedTexts) {
  struct Case {
    std::string text;
    double millimetres;
    const char* shown;
  } const cases[] = {
      {"12,5", 12.5, "12.50 mm"},
      {"  12.5 mm\t", 12.5, "12.50 mm"},
      {"12.345", 12.35, "12.35 mm"},  // rounded to the decimals, half away from zero
      {"-12.345", -12.35, "-12.35 mm"},
      {"-0.001", 0, "0.00 mm"},
      {"1e2", 100, "100.00 mm"},
      {".5", 0.5, "0.50 mm"},
      {"5.", 5, "5.00 mm"},
      {"+7x", 7, "7.00 mm"},
      {"2000", 1000, "1000.00 mm"},  // clamped
      {"-3000", -100, "-100.00 mm"},
      {"auto", -101, "Auto"},
      {"NONE", -102, "None"},
      {" mAx ", 1001, "Max"},
      {"Maximum", 0, "0.00 mm"},
      {"", -100, "-100.00 mm"},  // the default value: the minimum
      {"abc", 0, "0.00 mm"},
      {"--5", 0, "0.00 mm"},
      {"1e999", 0, "0.00 mm"},
      {"-1e999", 0, "0.00 mm"},
      {"nan", 0, "0.00 mm"},
      {"inf", 0, "0.00 mm"},
      {"-infinity", 0, "0.00 mm"},
      {std::string(10000, '9'), 0, "0.00 mm"},
      {"1" + std::string(9999, 'x'), 1, "1.00 mm"},
  };
  // Each text is read, and then the value read is shown, so rounding, clamping and names are also
  // checked for how they look afterwards. Texts that cannot be read or that overflow a double fall
  // back to 0, while a leading number followed by junk keeps the number ("+7x" gives 7).
  for (const Case& c : cases) {
    // Only the first 20 characters go into the trace, since one text is 10000 characters long.
    SCOPED_TRACE(c.text.substr(0, 20));
    UnitText t = NamedRange();
    const double v = t.Read(c.text);
    EXPECT_EQ(v, c.millimetres);
    EXPECT_EQ(t.Show(v), c.shown);
  }
}

TEST(UnitTextRead, EmptyTextAndOptions) {
  UnitText t = NamedRange();
  // With the default set to 3, a blank text reads as 3. kEmptyIsNoValue then makes the same blank
  // read as kNoValue, which shows as empty and passes through ToUnit unchanged.
  t.SetDefaultValue(3);
  EXPECT_EQ(t.Read(" "), 3);
  t.SetOptions(UnitText::kEmptyIsNoValue);
  EXPECT_EQ(t.Read(" "), UnitText::kNoValue);
  EXPECT_EQ(t.Show(UnitText::kNoValue), "");
  EXPECT_EQ(t.State(), UnitText::kEmpty);
  EXPECT_EQ(t.ToUnit(UnitText::kNoValue, -1), UnitText::kNoValue);
}

TEST(UnitTextRead, InchesAndNoUnit) {
  UnitText inch = NamedRange(&kInches);
  EXPECT_DOUBLE_EQ(inch.Read("1"), 25.4);
  EXPECT_EQ(inch.Show(25.4), "1.00 \"");
  EXPECT_DOUBLE_EQ(inch.DisplayedNumber(), 1.0);
  EXPECT_DOUBLE_EQ(inch.ToUnit(25.4, -1), 1.0);
  // ToUnit with -1 converts into the edit's unit (25.4 mm gives 1 inch), while 0 keeps
  // millimetres.
  EXPECT_DOUBLE_EQ(inch.ToUnit(25.4, 0), 25.4);
  // Rounded in inches, the unit typed: 0.125" shows as 0.13".
  EXPECT_DOUBLE_EQ(inch.Read("0,125"), 0.13 * 25.4);

  // Without units, trailing text is ignored. 2.25 reads as 2.3 at one decimal, and ToUnit gives
  // back 2.25 untouched.
  UnitText plain;
  plain.Setup(0, 100, 1, nullptr, 0);
  EXPECT_EQ(plain.Read("2.25 pt"), 2.3);
  EXPECT_EQ(plain.Show(2.25), "2.3");
  EXPECT_EQ(plain.ToUnit(2.25, -1), 2.25);
}

TEST(UnitTextShow, NamesNumbersAndEmpty) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* shown;
    UnitText::Display state;
    int special;
  } const cases[] = {
      {-101, "Auto", UnitText::kName, -1},
      {-102.5, "None", UnitText::kName, -2},  // a whole distance names it
      {-100.5, "-100.50 mm", UnitText::kNumber, 0},
      {-103, "-103.00 mm", UnitText::kNumber, 0},  // no third name
      {1001, "Max", UnitText::kName, 1},
      {1001.99, "Max", UnitText::kName, 1},
      {1002, "1002.00 mm", UnitText::kNumber, 0},
      {0.005, "0.01 mm", UnitText::kNumber, 0},
      {UnitText::kNoValue, "", UnitText::kEmpty, 0},
      {kNaN, "", UnitText::kEmpty, 0},
      {kInf, "", UnitText::kEmpty, 0},
      {-kInf, "", UnitText::kEmpty, 0},
  };
  // -102.5 shows None with index -2, while -100.5 is still a number. -103, past the last name, is
  // a number too, and 1001 up to 1001.99 show Max. NaN, infinities and kNoValue show empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    UnitText t = NamedRange();
    const std::string shown = t.Show(c.value);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(t.State(), c.state);
    // A negative index counts names below and a positive one counts names above, so it is checked
    // only when a name is shown.
    if (c.state == UnitText::kName) {
      EXPECT_EQ(t.SpecialIndex(), c.special);
    }
  }
  // A huge length is a long number, not a name or an overflow.
  UnitText t = NamedRange();
  // -1e300 prints with 301 digits before ".00 mm", so only the length is compared.
  EXPECT_EQ(t.Show(-1e300).size(), std::string("-1").size() + 300 + std::string(".00 mm").size());
}

// The value a spin step gives from `from`, shown first as the edit shows it.
double Spin(UnitText& t, double from, int delta, bool shift = false, bool ctrl = false) {
  // Reading back the shown text rounds the start value to the edit's decimals first.
  const double current = t.Read(t.Show(from));
  t.Show(current);
  return t.Step(current, delta, shift, ctrl);
}

TEST(UnitTextStep, ArrowsNamesAndModifiers) {
  struct Case {
    const char* what;
    double from;
    int delta;
    bool shift, ctrl;
    double to;
  } const cases[] = {
      {"up", 12.5, -1, false, false, 13.5},
      {"down", 12.5, 1, false, false, 11.5},
      {"shift up", 12.5, -1, true, false, 22.5},
      {"ctrl up", 12.5, -1, false, true, 12.6},
      {"shift and ctrl down", 12.5, 1, true, true, 11.5},
      {"down from the minimum: first name", -100, 1, false, false, -101},
      {"down past the minimum: first name", -99.5, 1, true, false, -101},
      {"up from the first name: the minimum", -101, -1, false, false, -100},
      {"down from the first name: the second", -101, 1, false, false, -102},
      {"down from the last name stays", -102, 1, false, false, -102},
      {"up from the second name", -102, -1, false, false, -101},
      {"up from the maximum: the name", 1000, -1, false, false, 1001},
      {"up from the last name above stays", 1001, -1, false, false, 1001},
      {"down from the name above: the maximum", 1001, 1, false, false, 1000},
  };
  // A negative delta steps up. Plain steps are 1 mm, shift gives 10, ctrl gives 0.1, and shift
  // with ctrl gives 1. A step past the minimum lands on the first name (-99.5 minus 10 gives
  // -101), names step one at a time, and the last name on either side stays put.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitText t = NamedRange();
    EXPECT_NEAR(Spin(t, c.from, c.delta, c.shift, c.ctrl), c.to, 1e-9);
  }
}

TEST(UnitTextStep, WithoutNamesInInchesAndEmpty) {
  UnitText bare;
  bare.Setup(0, 10, 1, &kMillimetres, UnitText::kEmptyIsNoValue);
  // Without names, a step past either end stays at that end.
  EXPECT_EQ(Spin(bare, 0, 1), 0);
  EXPECT_EQ(Spin(bare, 10, -1, true), 10);
  bare.Show(UnitText::kNoValue);
  // A value shown as empty does not step.
  EXPECT_EQ(bare.Step(UnitText::kNoValue, -1, false, false), UnitText::kNoValue);

  UnitText inch = NamedRange(&kInches);
  // In inches the steps are inches: 1 inch up gives 2 inches (50.8 mm), and ctrl adds 0.1 inch.
  EXPECT_NEAR(Spin(inch, 25.4, -1), 50.8, 1e-9);
  EXPECT_NEAR(Spin(inch, 25.4, -1, false, true), 1.1 * 25.4, 1e-9);
}

}  // namespace
}  // namespace tessel
