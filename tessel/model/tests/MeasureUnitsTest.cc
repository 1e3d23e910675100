/*
 * Checks MeasureUnits tables built from text of name, abbreviation and factor triples: index -1
 * names the current unit, conversion goes between two indices, and damaged text still leaves at
 * least one usable unit. It also checks the program-wide tables of units and font metrics, which
 * each test restores by installing null.
 */
#include <gtest/gtest.h>

#include "tessel/model/FontMetrics.h"
#include "tessel/model/MeasureUnits.h"

namespace tessel {
namespace {

TEST(MeasureUnits, DefaultTableAndConversions) {
  const MeasureUnits units;
  ASSERT_EQ(units.Count(), 2);
  EXPECT_EQ(units.GetName(0, false), "Millimeter");
  EXPECT_EQ(units.GetName(1, true), "\"");
  EXPECT_EQ(units.GetName(-1, true), "mm");
  EXPECT_EQ(units.GetName(2, true), "");
  // The current unit is index 1 (inches). Convert takes the value, then the source index, then the
  // target: 254 mm is 10 inches, and 2 inches is 50.8 mm.
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  EXPECT_EQ(inches.GetName(-1, true), "\"");
  EXPECT_DOUBLE_EQ(inches.Convert(254, 0, -1), 10);
  EXPECT_DOUBLE_EQ(inches.Convert(2, -1, 0), 50.8);
}

TEST(MeasureUnits, DamagedTextsKeepUsableUnits) {
  struct Case {
    const char* text;
    int current;
    int count;
    const char* currentAbbreviation;
  };
  // Each text is damaged in its own way: an incomplete triple with an out-of-range current index,
  // non-positive or unreadable factors, an empty text with a negative index, and one valid
  // centimetre triple. The count and current abbreviation show what survives.
  const Case cases[] = {
      {"Point\npt\n0.3527777\nPica\npc\n", 1, 1, "pt"},         // incomplete last triple; index out of range
      {"Bad\nb\n-2\nZero\nz\n0\nNaN\nn\nx\n", 0, 1, "mm"},       // no usable factor: millimetres alone
      {"", -5, 1, "mm"},
      {"Centimeter\ncm\n10\n", 0, 1, "cm"},
  };
  for (const Case& c : cases) {
    const MeasureUnits units(c.text, c.current);
    EXPECT_EQ(units.Count(), c.count) << c.text;
    EXPECT_EQ(units.GetName(-1, true), c.currentAbbreviation) << c.text;
    // Whatever survives, one unit still converts to a positive amount.
    EXPECT_GT(units.Convert(1, 0, -1), 0) << c.text;
  }
}

TEST(MeasureUnits, ProgramTableIsTheInstalledOne) {
  EXPECT_EQ(MeasureUnits::Program().GetName(-1, true), "mm");
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  // A pointer to a local table is installed and removed before that table leaves scope. Installing
  // null brings back the default, whose current unit is millimetres.
  MeasureUnits::InstallProgram(&inches);
  EXPECT_EQ(MeasureUnits::Program().GetName(-1, true), "\"");
  MeasureUnits::InstallProgram(nullptr);
  EXPECT_EQ(MeasureUnits::Program().GetName(-1, true), "mm");
}

TEST(FontMetrics, FixedMetricsAndTheInstalledOnes) {
  // The default font is 5 per character and 9 high, the label font 8 and 14. So "999" measures 15
  // × 9 and "ab" measures 16 × 14.
  const FixedFontMetrics fixed(5, 9, 8, 14);
  EXPECT_EQ(fixed.TextExtent(Font::kDefault, "999"), (ISize{15, 9}));
  EXPECT_EQ(fixed.TextExtent(Font::kLabel, "ab"), (ISize{16, 14}));
  EXPECT_EQ(ProgramFontMetrics().TextExtent(Font::kDefault, "T"), (ISize{6, 10}));
  InstallProgramFontMetrics(&fixed);
  EXPECT_EQ(ProgramFontMetrics().TextExtent(Font::kDefault, "T"), (ISize{5, 9}));
  InstallProgramFontMetrics(nullptr);
}

}  // namespace
}  // namespace tessel
