// What the layout dialogs decide without their widgets: the guideline
// working lists and their change pairs, and the predefined layout sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessel/model/GuidelineEditor.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PredefinedSizes.h"

namespace tessel {
namespace {

// Marker used in change lists where a pair has no value on one side: (old, N) removes old and (N,
// new) adds new.
constexpr double N = COpModifyGuidelines::kNoGuide;
using Lines = std::vector<double>;

// Expected change lists are pairs in ascending order of value, and a value in both lists gives no
// pair. For 10,20,30 against 10,25,30 the walk meets 10 in both, 20 only before (20, N), 25 only
// after (N, 25) and 30 in both, giving 20,N,N,25.
TEST(GuidelineChanges, MergeTable) {
  const struct {
    Lines before, after, changes;
  } cases[] = {
      {{}, {}, {}},
      {{10, 20}, {10, 20}, {}},
      {{}, {5, 7}, {N, 5, N, 7}},
      {{5, 7}, {}, {5, N, 7, N}},
      {{10, 20, 30}, {10, 25, 30}, {20, N, N, 25}},
      {{10, 20}, {5, 10, 20, 40}, {N, 5, N, 40}},
      {{1, 2, 3}, {4, 5}, {1, N, 2, N, 3, N, N, 4, N, 5}},
      {{4, 5}, {1, 2, 3}, {N, 1, N, 2, N, 3, 4, N, 5, N}},
      {{-3, 0.5}, {-3, 0.25, 0.5}, {N, 0.25}},
  };
  for (const auto& c : cases) EXPECT_EQ(GuidelineChanges(c.before, c.after), c.changes);
}

// Add(list, first, distance, count, extent) places first, first + distance and so on, at most
// count lines. It stops at the first value past the extent and returns the last value placed, or
// nullopt when none is. With first 20, distance 50 and extent 220 the series is 20 to 220: 220
// sits on the edge and is kept, 270 lies beyond, so five of nine are added. A distance of 0 keeps
// one line, a count of 0 acts as 1, and a value already present is not doubled but may still be
// returned.
TEST(GuidelineEditor, SeriesAddsWithinTheExtent) {
  const struct {
    const char* what;
    Lines start;
    double first, distance;
    int count;
    Lines lines;
    std::optional<double> last;
  } cases[] = {
      {"five at distance 0 give one", {}, 0, 0, 5, {0}, 0.0},
      {"stops past the extent, one on the edge is added", {}, 20, 50, 9, {20, 70, 120, 170, 220}, 220.0},
      {"a tenth step reaches the edge exactly", {}, 219.5, 0.1, 9, {219.5, 219.5 + 0.1, 219.5 + 2 * 0.1, 219.5 + 3 * 0.1, 219.5 + 4 * 0.1, 220}, 220.0},
      {"the first beyond gives nothing", {}, 221, 5, 3, {}, std::nullopt},
      {"existing lines stay single", {70, 120}, 20, 50, 3, {20, 70, 120}, 120.0},
      {"sorted in", {100}, 10, 300, 2, {10, 100}, 10.0},
      {"count cut to at least one", {}, 5, 1, 0, {5}, 5.0},
  };
  for (const auto& c : cases) {
    // The first constructor list is list 1 and the second is list 0, so only list 1 is touched
    // here and list 0 must stay empty.
    GuidelineEditor editor(c.start, {});
    EXPECT_EQ(editor.Add(1, c.first, c.distance, c.count, 220), c.last) << c.what;
    EXPECT_EQ(editor.Lines(1), c.lines) << c.what;
    EXPECT_TRUE(editor.Lines(0).empty()) << c.what;
  }
}

TEST(GuidelineEditor, ChangedFlagAndChangePairs) {
  GuidelineEditor editor({60}, {30, 10});
  EXPECT_EQ(editor.Lines(0), (Lines{10, 30})) << "kept ascending";
  // Building the editor does not count as a change, even though list 0 was put in ascending order.
  EXPECT_FALSE(editor.Changed());
  // A line that is there already: marked changed, but no pair to hand on.
  editor.Add(1, 60, 0, 1, 100);
  EXPECT_TRUE(editor.Changed());
  // Changes(list, original) compares the current list against the given original; equal lists give
  // no pairs.
  EXPECT_TRUE(editor.Changes(1, {60}).empty());

  // Modify beyond the extent removes the line and adds nothing.
  EXPECT_EQ(editor.Modify(0, 1, 500, 0, 1, 297), std::nullopt);
  EXPECT_EQ(editor.Lines(0), (Lines{10}));
  EXPECT_EQ(editor.Changes(0, {10, 30}), (Lines{30, N}));
  EXPECT_EQ(editor.Modify(0, 0, 15, 0, 1, 297), 15.0);
  // Against the original 10, 30 the list now holds only 15: 10 removed, 15 added, 30 removed,
  // ordered by value.
  EXPECT_EQ(editor.Changes(0, {10, 30}), (Lines{10, N, N, 15, 30, N}));
  // Indexes outside the list change nothing.
  GuidelineEditor untouched({1}, {});
  // List 1 holds one line, so index 5 and index 1 both lie past its end.
  untouched.Delete(1, 5);
  EXPECT_EQ(untouched.Modify(1, 1, 2, 0, 1, 10), std::nullopt);
  EXPECT_FALSE(untouched.Changed());
  untouched.DeleteAll(0);
  EXPECT_TRUE(untouched.Changed()) << "Delete All marks even an empty list";
  // Deleting index 0 of list 1 removes 60, the line the duplicate Add above left single.
  editor.Delete(1, 0);
  EXPECT_EQ(editor.Changes(1, {60}), (Lines{60, N}));
}

TEST(GuidelineEditor, LongSeriesStaysBounded) {
  GuidelineEditor editor({}, {});
  // The longest series at the smallest distance ends inside the extent.
  editor.Add(1, 0, 0.01, 99999, 1000);
  EXPECT_EQ(editor.Lines(1).size(), static_cast<std::size_t>(GuidelineEditor::kMaxSeries));
  EXPECT_LE(editor.Lines(1).back(), 1000);
  // A distance too small to move the value stops after one line; a
  // non-finite start adds nothing; a layout of zero width takes a line at 0.
  GuidelineEditor tiny({}, {});
  // In doubles 1e300 + 1e-300 equals 1e300, so the second step repeats the first value and the
  // series stops at one line.
  tiny.Add(1, 1e300, 1e-300, 9999, std::numeric_limits<double>::max());
  EXPECT_EQ(tiny.Lines(1).size(), 1u);
  // A NaN start places nothing and returns nullopt. A zero extent still takes a first value of 0,
  // which lies on its edge.
  EXPECT_EQ(tiny.Add(0, std::nan(""), 1, 5, 100), std::nullopt);
  EXPECT_EQ(tiny.Add(0, 0, 1, 5, 0), 0.0);
  EXPECT_EQ(tiny.Lines(0), (Lines{0}));
}

// Text reads as "width,height,name". The name is everything after the second comma, commas
// included, and may be empty, but a missing name field fails. Spaces around a number are allowed,
// not inside it. 1 and 9999.99 read, while 0.5 and 10000 don't. Infinities, NaN, negatives,
// overflow and hex numbers fail.
TEST(PredefinedSizes, EntriesThatReadAndThoseSkipped) {
  const struct {
    const char* text;
    std::optional<double> width, height;
    const char* name;
  } cases[] = {
      {"210,297,A4", 210, 297, "A4"},
      {"210.5, 297.25 ,B, with comma", 210.5, 297.25, "B, with comma"},
      {"1,9999.99,", 1, 9999.99, ""},
      {"210,297", std::nullopt, std::nullopt, ""},
      {"A4", std::nullopt, std::nullopt, ""},
      {"210;297;A4", std::nullopt, std::nullopt, ""},
      {"2 10,297,A4", std::nullopt, std::nullopt, ""},
      {"210,x,A4", std::nullopt, std::nullopt, ""},
      {"inf,297,A4", std::nullopt, std::nullopt, ""},
      {"nan,297,A4", std::nullopt, std::nullopt, ""},
      {"0.5,297,A4", std::nullopt, std::nullopt, ""},
      {"210,10000,A4", std::nullopt, std::nullopt, ""},
      {"-210,297,A4", std::nullopt, std::nullopt, ""},
      {"210,1e400,A4", std::nullopt, std::nullopt, ""},
      {"210,0x10,A4", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto size = ParsePredefinedSize(c.text);
    // Asserted rather than expected, so the dereferences of c.width and c.height below only run on
    // cases that have values.
    ASSERT_EQ(size.has_value(), c.width.has_value()) << c.text;
    if (!size) continue;
    EXPECT_EQ(size->width, *c.width) << c.text;
    EXPECT_EQ(size->height, *c.height) << c.text;
    EXPECT_EQ(size->name, c.name) << c.text;
  }
}

TEST(PredefinedSizes, ListKeepsOrderAndTheLastExactMatchWins) {
  // "broken" is skipped and the indexes close up: A4 at 0, A3 at 1, Letterhead at 2.
  const auto sizes = ReadPredefinedSizes({"210,297,A4", "broken", "297,420,A3", "210,297,Letterhead"});
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[1].name, "A3");
  // A4 and Letterhead are both 210 by 297, and the later index, 2, is returned. No exact match, or
  // an empty list, gives -1.
  EXPECT_EQ(FindPredefinedSize(sizes, 210, 297), 2);
  EXPECT_EQ(FindPredefinedSize(sizes, 297, 420), 1);
  EXPECT_EQ(FindPredefinedSize(sizes, 211, 297), -1);
  EXPECT_EQ(FindPredefinedSize({}, 210, 297), -1);
}

}  // namespace
}  // namespace tessel
