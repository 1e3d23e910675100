/*
 * Tests the screen record, which holds a name, a frequency and an angle plus a replacement
 * frequency and angle. The tests cover its place in a sorted list, lookup, comparison, parsing
 * from the short and long text forms, the limit on name length, and Format output that Parse reads
 * back. Make builds a screen from its three main values, and Describe prints a list in order with
 * its numbers cut to whole numbers.
 */
#include "tessel/model/Screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessel {
namespace {

CScreen Make(const char* name, double f, double a) {
  CScreen s;
  s.Set(name, f, a);
  return s;
}

std::string Describe(const ScreenList& list) {
  std::string out;
  for (const auto& s : list) out += s.name + " " + std::to_string(int(s.frequency)) + "/" + std::to_string(int(s.angle)) + "; ";
  return out;
}

// The list is ordered by frequency and then by angle, and names play no part in the order.
// InsertScreenSorted returns false for a screen whose name matches without regard to case and
// whose numbers are equal.
TEST(Screen, InsertSortedKeepsNamesInArrivalOrder) {
  ScreenList list;
  for (auto s : {Make("Black", 133, 45), Make("Cyan", 133, 15), Make("Black", 100, 45), Make("Black", 200, 45)})
    EXPECT_TRUE(InsertScreenSorted(s, list));
  EXPECT_EQ(Describe(list), "Black 100/45; Black 133/45; Cyan 133/15; Black 200/45; ");
  // Same name in another letter case, same numbers: already there.
  EXPECT_FALSE(InsertScreenSorted(Make("BLACK", 133, 45), list));
  // Equal frequency: ordered by angle.
  EXPECT_TRUE(InsertScreenSorted(Make("black", 133, 30), list));
  // Traced: black 133/30 goes before Black 133/45 because 30 is less than 45.
  EXPECT_EQ(Describe(list), "Black 100/45; black 133/30; Black 133/45; Cyan 133/15; Black 200/45; ");
  // FindScreen matches the name without regard to case but needs the numbers exactly. Index 3 is
  // Cyan's place after the insert above.
  EXPECT_EQ(FindScreen(Make("cyan", 133, 15), list), &list[3]);
  EXPECT_EQ(FindScreen(Make("Cyan", 133, 16), list), nullptr);
}

// Compare gives 0 when name, frequency and angle match. It gives -1 when this screen sorts first
// (150 against 175) and 1 when it sorts after (angle 15 against 10). Different names give 1 both
// ways, so names have no order.
TEST(Screen, CompareIgnoresReplacements) {
  CScreen a = Make("Cyan", 150, 15);
  CScreen b = a;
  b.replacementFrequency = 175;
  EXPECT_EQ(a.Compare(b), 0);
  EXPECT_EQ(a.Compare(Make("Cyan", 175, 0)), -1);
  EXPECT_EQ(a.Compare(Make("Cyan", 150, 10)), 1);
  EXPECT_EQ(a.Compare(Make("Magenta", 999, 0)), 1);
  EXPECT_EQ(Make("Magenta", 999, 0).Compare(a), 1);  // names are not ordered
}

// The short form is a number, then a name in parentheses or quotes, then frequency and angle; the
// long form adds the replacement pair. Parse returns 1 or 0. A failed parse can leave fields it
// had already read, as with "1 (Black) 133".
TEST(Screen, ParseTable) {
  struct Case {
    const char* text;
    bool shortForm;
    int result;
    const char* name;
    double f, a, rf, ra;
  };
  const Case cases[] = {
      {"1 (Black) 133 45", true, 1, "Black", 133, 45, 0, 0},
      {"1 \"Black\" 133 45", true, 1, "Black", 133, 45, 0, 0},
      {"7 (PANTONE 185 C) 150.5 -15 175 45", false, 1, "PANTONE 185 C", 150.5, -15, 175, 45},
      {"1 (Black) 133", true, 0, "Black", 133, 0, 0, 0},       // missing angle
      {"1 (Black) 133 45", false, 0, "Black", 133, 45, 0, 0},  // long form lacks the replacement
      {"1 Black 133 45", true, 0, "", 0, 0, 0, 0},             // name is a keyword
      {"(Black) 133 45", true, 0, "", 0, 0, 0, 0},             // no leading number
      {"1 (a\\)b) 1 2", true, 1, "a\\)b", 1, 2, 0, 0},          // taken as it stands
      {"1 (Cyan) -x 2", true, 0, "Cyan", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CScreen s;
    s.replacementFrequency = 9;  // the short form clears it
    EXPECT_EQ(s.Parse(c.text, c.shortForm), c.result) << c.text;
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.frequency, c.f) << c.text;
    EXPECT_EQ(s.angle, c.a) << c.text;
    // On failure only name, frequency and angle are checked.
    if (c.result) {
      EXPECT_EQ(s.replacementFrequency, c.rf) << c.text;
      EXPECT_EQ(s.replacementAngle, c.ra) << c.text;
    }
  }
}

// Both Set and Parse refuse a name of 128 bytes: Set throws length_error and Parse returns 0, and
// either way the earlier name stays.
TEST(Screen, NamesLongerThan127BytesAreRefused) {
  const std::string ok(127, 'n');
  const std::string tooLong(128, 'n');
  CScreen s;
  EXPECT_NO_THROW(s.Set(ok, 1, 2));
  EXPECT_THROW(s.Set(tooLong, 1, 2), std::length_error);
  EXPECT_EQ(s.name, ok);
  EXPECT_EQ(s.Parse("1 (" + tooLong + ") 1 2", true), 0);
  EXPECT_EQ(s.name, ok);
}

// Every name, including ones with quotes or an unmatched parenthesis, must survive Format then
// Parse in both forms. The short form reads back zero replacements.
TEST(Screen, FormatReadsBack) {
  for (const char* name : {"Black", "PANTONE 185 C", "say \"x\"", "(odd"}) {
    CScreen s = Make(name, 133.3333, -22.5);
    s.replacementFrequency = 150;
    s.replacementAngle = 0.1;
    for (bool shortForm : {true, false}) {
      CScreen back;
      ASSERT_EQ(back.Parse(s.Format(shortForm), shortForm), 1) << s.Format(shortForm);
      EXPECT_EQ(back.name, s.name);
      EXPECT_EQ(back.frequency, s.frequency);
      EXPECT_EQ(back.angle, s.angle);
      EXPECT_EQ(back.replacementFrequency, shortForm ? 0 : 150);
      EXPECT_EQ(back.replacementAngle, shortForm ? 0 : 0.1);
    }
  }
  EXPECT_EQ(Make("Black", 133, 45).Format(true), "1 \"Black\" 133 45");
  // A name holding both a double quote and a closing parenthesis makes Format throw
  // invalid_argument.
  EXPECT_THROW(Make("a\"b)", 1, 1).Format(true), std::invalid_argument);
}

}  // namespace
}  // namespace tessel
