// The Print command's lists and the status window's text tail.
#include "tessel/app/print/PrintLists.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/LayoutTestElement.h"

namespace tessel {
namespace {

// Layout 0 gets one element with the single colour Cyan; layouts 1 and 2 stay empty, and layout 2
// is made current.
TEST(PrintLists, EveryLayoutAndThePlatesOnlyForPlateLists) {
  CPageLayoutSet set;
  CPageLayout* a = set.InsertLayout(0, 210, 297, nullptr);
  auto* cyan = new LayoutTestElement(1, 10, 10, 10, 10);
  cyan->inLayoutColors = 1;
  cyan->colors.SetName("Cyan");
  a->InsertElement(ElementRef(cyan), false, -1);
  set.InsertLayout(1, 320, 450, nullptr);
  set.InsertLayout(2, 320, 450, nullptr);
  set.SetCurrentLayout(2, nullptr, 1);
  PrintLists composite = MakePrintLists(set);
  EXPECT_EQ(composite.layouts, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(composite.current, 2);
  EXPECT_FALSE(composite.hasPlateLists);
  EXPECT_TRUE(composite.colours.empty()) << "a single colour is no list of plates";

  auto* both = new LayoutTestElement(2, 10, 10, 10, 10);
  both->inLayoutColors = 1;
  both->colors.SetPlateList({"Gold", "Cyan"});
  set.GetLayout(1)->InsertElement(ElementRef(both), false, -1);
  // Called after the insert, so layout 1's plate colours hold the new element's Gold and Cyan list
  // before MakePrintLists reads the set.
  set.GetLayout(1)->UpdatePlateColors();
  PrintLists plates = MakePrintLists(set);
  EXPECT_TRUE(plates.hasPlateLists);
  // The set's own plate names (its empty layouts bring their Black).
  std::vector<std::string> expected;
  set.CollectPlateColors(expected, false);
  EXPECT_EQ(plates.colours, expected);
  // The comparison above already fixes the order, so this only checks that both element colours
  // are present.
  for (const char* name : {"Cyan", "Gold"})
    EXPECT_NE(std::find(plates.colours.begin(), plates.colours.end(), name), plates.colours.end()) << name;

  // A set with no layouts yields an empty layout list and current 0.
  CPageLayoutSet empty;
  EXPECT_TRUE(MakePrintLists(empty).layouts.empty());
  EXPECT_EQ(MakePrintLists(empty).current, 0);
}

// Each line is newline-ended and begins with "line ", so a tail that starts with "line " was cut
// at a line start.
std::string Lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + " of the converter\n";
  return text;
}

// Whole lines of the last 16,384 bytes stay, whatever the pieces.
TEST(ConsoleTail, KeepsTheLinesOfTheLastBytes) {
  const std::string all = Lines(0, 400000);  // about 10 MB
  // Each piece size is run separately; the 7-byte run stops at 200,000 bytes, still far more than
  // kLimit.
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    ConsoleTail tail;
    std::size_t limit = piece == 7 ? 200000 : all.size();
    for (std::size_t at = 0; at < limit; at += piece) tail.Append(std::string_view(all).substr(at, std::min(piece, limit - at)));
    const std::string& text = tail.Text();
    ASSERT_LE(text.size(), ConsoleTail::kLimit);
    // The 64 bytes of slack cover the partial line cut away, since no line Lines builds reaches 30
    // bytes.
    ASSERT_GE(text.size(), ConsoleTail::kLimit - ConsoleTail::kKeep - 64);
    EXPECT_EQ(text, all.substr(limit - text.size(), text.size())) << "the tail, unchanged";
    EXPECT_TRUE(text.rfind("line ", 0) == 0) << "starts with a whole line: " << text.substr(0, 40);
    // Every byte fed is either kept or counted by Dropped.
    EXPECT_EQ(tail.Dropped() + text.size(), limit);
  }
}

TEST(ConsoleTail, ShortTextStaysAndLongLinesAreCutOnCharacters) {
  ConsoleTail tail;
  tail.Append("short\n");
  tail.Append("more");
  EXPECT_EQ(tail.Text(), "short\nmore");
  // One line of 3-byte characters without an end: cut inside the line,
  // never inside a character.
  std::string wide;
  // 20,000 three-byte characters make 60,000 bytes with no line end, so the cut must fall inside
  // the line.
  for (int i = 0; i < 20000; ++i) wide += "\xE2\x82\xAC";
  tail.Clear();
  tail.Append(wide);
  ASSERT_LE(tail.Text().size(), ConsoleTail::kLimit);
  // A length divisible by 3 that starts on a lead byte 0xE2 shows the cut fell between whole
  // characters.
  EXPECT_EQ(tail.Text().size() % 3, 0u);
  EXPECT_EQ(static_cast<unsigned char>(tail.Text()[0]), 0xE2);
  // A piece ending inside a character is shown without it until the rest
  // comes.
  tail.Clear();
  // Only two of the three bytes arrive, so CompleteLength counts just "ab"; the third byte
  // completes it (5), and a lone 0xC3 leaves it at 5.
  tail.Append("ab\xE2\x82");
  EXPECT_EQ(tail.CompleteLength(), 2u);
  tail.Append("\xAC");
  EXPECT_EQ(tail.CompleteLength(), 5u);
  tail.Append("\xC3");
  EXPECT_EQ(tail.CompleteLength(), 5u);
}

}  // namespace
}  // namespace tessel
