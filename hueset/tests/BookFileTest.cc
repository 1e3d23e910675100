// A variant of the library built from made-up book files (written by the
// build; see tests.cmake): the generator's path from a tab-separated file to
// the compiled book, and the matching rules on names that need more rows
// than the reference rows give.
#include <gtest/gtest.h>

#include <string>

#include "hueset/Hueset.h"
#include "hueset/tests/BookCase.h"

namespace {

using hueset_test::BookCase;
using hueset_test::Pct;

// Made-up books, every one supplied by a file: process "1-1", "1-2"; coated
// "100", "185", "Black 2", "Cool Gray 1", "Warm Red", "Yellow 012"; uncoated
// "100", "Warm Red"; DIC "1p", "2p", "10p", "101p"; FOCOLTONE "1000" to
// "1002"; TOYO "0001pc ", "0002pc", "0010pc "; TRUMATCH "1-a", "1-a1".
const BookCase kCases[] = {
    {"PANTONE 100 C", 4, 2, 6, nullptr, 0, 0, Pct(51), 0},
    {"PANTONE 185 C", 4, 2, 5, nullptr, Pct(11), Pct(22), Pct(33), Pct(44)},
    {"pantone 185 C", 4, 2, 5, nullptr, Pct(11), Pct(22), Pct(33), Pct(44)},
    {"PANTONE 185 CVC", 4, 2, 5, nullptr, Pct(11), Pct(22), Pct(33), Pct(44)},
    {"PANTONE 185 c", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"PANTONE 185 CVS", -1, 0, 0, nullptr, 0, 0, 0, 0},  // the process book has no 185
    {"PANTONE Warm Red C", 4, 2, 2, nullptr, Pct(9), Pct(10), Pct(11), Pct(12)},
    // The row exists, but " Cool" is the first " C" and is not followed by a blank.
    {"PANTONE Cool Gray 1 C", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"PANTONE Cool Gray 1 CVC", 4, 2, 3, nullptr, Pct(5), Pct(6), Pct(7), Pct(8)},
    // Process words inside book names go to the process book first.
    {"PANTONE Black 2 C", 3, 0, 1, nullptr, 0, 0, 0, 65535},
    {"PANTONE Yellow 012 C", 2, 0, 2, nullptr, 0, 0, 65535, 0},
    // Only an element's first occurrence counts; "1p" inside "101p" is not a word.
    {"DIC 1p", 4, 4, 4, nullptr, Pct(0), Pct(16), Pct(17), Pct(0)},
    {"DIC 2p", 4, 4, 3, nullptr, Pct(1), Pct(1), Pct(1), Pct(1)},
    {"DIC 10p", 4, 4, 2, nullptr, Pct(2), Pct(2), Pct(2), Pct(2)},
    {"DIC 101p", 4, 4, 1, nullptr, Pct(10), Pct(20), Pct(30), Pct(40)},
    {"DIC 11p", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"DIC 101p 1p", 4, 4, 1, nullptr, Pct(10), Pct(20), Pct(30), Pct(40)},
    // Trailing blanks in stored names.
    {"TOYO 0001pc", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"TOYO 0001pc ", 4, 6, 3, nullptr, Pct(33), Pct(90), Pct(3), Pct(0)},
    {"TOYO 0001pc X", -1, 0, 0, nullptr, 0, 0, 0, 0},
    {"TOYO 0001pc  X", 4, 6, 3, nullptr, Pct(33), Pct(90), Pct(3), Pct(0)},
    {"TOYO 0002pc", 4, 6, 2, nullptr, Pct(3), Pct(3), Pct(3), Pct(3)},
    {"TOYO 0002pc ", 4, 6, 2, nullptr, Pct(3), Pct(3), Pct(3), Pct(3)},
    // Decimal percentages round to the nearest amount: 12.5 %, 0.005 %, 99.99 %.
    {"TOYO 0010pc ", 4, 6, 1, nullptr, 8192, 3, 65528, 65535},
    {"PANTONE 1-1 CVS", 4, 1, 2, nullptr, 0, 3277, 65535, 0},
    {"PANTONE S 1-2", 4, 1, 1, nullptr, 0, Pct(10), Pct(100), 0},
    // Uncoated: " CV" and " CVU"; " CV" is also the start of " CVC".
    {"PANTONE 100 CV", 4, 3, 2, nullptr, 0, 0, Pct(45), 0},
    {"PANTONE 100 CVU", 4, 3, 2, nullptr, 0, 0, Pct(45), 0},
    {"PANTONE Warm Red CVU", 4, 3, 1, nullptr, Pct(8), Pct(7), Pct(6), Pct(5)},
    {"PANTONE Warm Red CVC", 4, 2, 2, nullptr, Pct(9), Pct(10), Pct(11), Pct(12)},
    {"FOCOLTONE 1000", 4, 5, 3, nullptr, Pct(15), Pct(30), Pct(50), Pct(25)},
    {"FOCOLTONE 1002", 4, 5, 1, nullptr, Pct(1), Pct(2), Pct(3), Pct(4)},
    // "1-a" is found first but runs on into "1-a1", so the next element decides.
    {"TRUMATCH 1-a1", 4, 7, 1, nullptr, Pct(0), Pct(90), Pct(40), Pct(6)},
    {"TRUMATCH 1-a", 4, 7, 2, nullptr, Pct(1), Pct(1), Pct(1), Pct(1)},
};

TEST(BookFile, CountsComeFromTheFiles) {
  const int counts[8] = {4, 2, 6, 2, 4, 3, 3, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(COLOR_AllColorTable.tables[i]->count, counts[i]) << i;
  EXPECT_STREQ(COLOR_AllColorTable.tables[6]->elements[0].name, "0001pc ");
}

TEST(BookFile, MatchingRules) {
  for (const BookCase& c : kCases) hueset_test::ExpectMatch(c);
}

}  // namespace
