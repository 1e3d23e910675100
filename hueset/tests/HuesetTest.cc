// The colour-book library through its exported interface, linked the way
// its users link it. These cases hold for the reference rows that are always
// present, and stay true once the full books are supplied (positions in the
// outside books are then left to the element's index: 0 in the table).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hueset/Hueset.h"
#include "hueset/tests/BookCase.h"

namespace {

using hueset_test::BookCase;
using hueset_test::Pct;

const BookCase kCases[] = {
    // The process book, tried first and without prefix: an ink word followed
    // by a blank or the end wins wherever it stands.
    {"Cyan", 0, 0, 4, "Cyan", 65535, 0, 0, 0},
    {"Magenta", 1, 0, 3, "Magenta", 0, 65535, 0, 0},
    {"Yellow", 2, 0, 2, "Yellow", 0, 0, 65535, 0},
    {"Black", 3, 0, 1, "Black", 0, 0, 0, 65535},
    {"Cyan ", 0, 0, 4, "Cyan", 65535, 0, 0, 0},
    {"LightCyan", 0, 0, 4, "Cyan", 65535, 0, 0, 0},
    {"PANTONE Yellow 012 C", 2, 0, 2, "Yellow", 0, 0, 65535, 0},
    {"PANTONE Black 2 C", 3, 0, 1, "Black", 0, 0, 0, 65535},
    {"cyan", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"Cyanide", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"PANTONE Blackish C", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"", -1, 0, 0, nullptr, 0, 0, 0, 0},
    // PANTONE Process: " CVS" suffix, or the "PANTONE S" prefix.
    {"PANTONE 1-1 CVS", 4, 1, 0, "1-1", 0, 3277, 65535, 0},
    {"PANTONE S 1-1", 4, 1, 0, "1-1", 0, 3277, 65535, 0},
    {"PANTONE S1-1", -1, 0, 0, nullptr, 0, 0, 0, 0},
    // PANTONE Coated: the prefix ignores case, the suffix does not.
    {"PANTONE 100 C", 4, 2, 0, "100", 0, 0, 33423, 0},
    {"pantone 100 C", 4, 2, 0, "100", 0, 0, 33423, 0},
    {"PANTONE 100 CVC", 4, 2, 0, "100", 0, 0, 33423, 0},
    {"PANTONE 100 c", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"PANTONE 100", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"PANTONE100 C", -1, 0, 0, nullptr, 0, 0, 0, 0},
    // The suffix's first occurrence decides: " Cool" hides the final " C".
    {"PANTONE Cool Gray 1 C", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"DIC 1p", 4, 4, 0, "1p", Pct(0), Pct(16), Pct(17), Pct(0)},
    {"dic 1p", 4, 4, 0, "1p", Pct(0), Pct(16), Pct(17), Pct(0)},
    {"DIC 1p extra", 4, 4, 0, "1p", Pct(0), Pct(16), Pct(17), Pct(0)},
    {"DIC 1pp", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"FOCOLTONE 1000", 4, 5, 0, "1000", Pct(15), Pct(30), Pct(50), Pct(25)},
    // The TOYO name is stored with a trailing blank.
    {"TOYO 0001pc", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"TOYO 0001pc ", 4, 6, 0, "0001pc ", Pct(33), Pct(90), Pct(3), Pct(0)},
    {"TOYO 0001pc X", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"TOYO 0001pc  X", 4, 6, 0, "0001pc ", Pct(33), Pct(90), Pct(3), Pct(0)},
    {"TRUMATCH 1-a1", 4, 7, 0, "1-a1", Pct(0), Pct(90), Pct(40), Pct(6)},
    {"TRUMATCH", -1, 0, 0, nullptr, 0, 0, 0, 0},
};

TEST(Hueset, BooksInSearchOrder) {
  const char* titles[] = {"Process Colors",
                          "PANTONE Process Color System",
                          "PANTONE MATCHING SYSTEM - Coated",
                          "PANTONE MATCHING SYSTEM - Uncoated",
                          "DIC Colors",
                          "FOCOLTONE Colors",
                          "TOYO Colors",
                          "TRUMATCH Colors"};
  EXPECT_EQ(COLOR_NumOfColorTables(), 8);
  ASSERT_EQ(COLOR_AllColorTable.count, 8);
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(COLOR_AllColorTable.tables[i]->title, titles[i]) << i;
  EXPECT_EQ(COLOR_AllColorTable.tables[0]->count, 4);
  // Read as raw memory, the list is eight pointers and then the count.
  int32_t count;
  std::memcpy(&count, reinterpret_cast<const char*>(&COLOR_AllColorTable) + 8 * sizeof(void*), sizeof count);
  EXPECT_EQ(count, 8);
}

TEST(Hueset, MatchingRules) {
  for (const BookCase& c : kCases) hueset_test::ExpectMatch(c);
}

TEST(Hueset, NullNameAndNullOutputs) {
  int table = -7, position = -7;
  const ColorTableElement* element = nullptr;
  EXPECT_EQ(COLOR_FindColorElement(nullptr, &table, &position, &element), -1);
  EXPECT_EQ(table, -7);
  EXPECT_EQ(position, -7);
  EXPECT_EQ(element, nullptr);
  double c = 9, m = 9, y = 9, k = 9;
  EXPECT_EQ(COLOR_GetColorCMYK(nullptr, &c, &m, &y, &k), -1);
  EXPECT_EQ(COLOR_IsProcessColor(nullptr), 0);
  EXPECT_EQ(c + m + y + k, 36);
  // All outputs may be null; the result is still reported.
  EXPECT_EQ(COLOR_FindColorElement("Magenta", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(COLOR_FindColorElement("DIC 1p", nullptr, nullptr, nullptr), 4);
  EXPECT_EQ(COLOR_GetColorCMYK("Yellow", nullptr, nullptr, nullptr, nullptr), 2);
}

TEST(Hueset, GetColorCmykScalesTo0To1) {
  EXPECT_EQ(1.0 / 65535.0, 1.5259021896696422e-05);
  double c = -1, m = -1, y = -1, k = -1;
  EXPECT_EQ(COLOR_GetColorCMYK("Cyan", &c, &m, &y, &k), 0);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(k, 0.0);
  EXPECT_EQ(COLOR_GetColorCMYK("PANTONE 1-1 CVS", &c, &m, &y, &k), 4);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(m, 3277 * 1.5259021896696422e-05);
  EXPECT_EQ(y, 1.0);
  EXPECT_EQ(k, 0.0);
  // Only the outputs asked for are written.
  double onlyYellow = -1;
  EXPECT_EQ(COLOR_GetColorCMYK("PANTONE 100 C", nullptr, nullptr, &onlyYellow, nullptr), 4);
  EXPECT_EQ(onlyYellow, 33423 * 1.5259021896696422e-05);
  // No match leaves the values alone.
  c = m = y = k = 0.25;
  EXPECT_EQ(COLOR_GetColorCMYK("PANTONE Cool Gray 1 C", &c, &m, &y, &k), -1);
  EXPECT_EQ(c + m + y + k, 1.0);
}

TEST(Hueset, IsProcessColor) {
  EXPECT_EQ(COLOR_IsProcessColor("Black"), 1);
  EXPECT_EQ(COLOR_IsProcessColor("PANTONE Black 2 C"), 1);
  EXPECT_EQ(COLOR_IsProcessColor("PANTONE 100 C"), 0);
  EXPECT_EQ(COLOR_IsProcessColor("Spot"), 0);
}

}  // namespace
