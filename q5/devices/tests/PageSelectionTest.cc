/*
 * Tests of page selection: the /pages, /from, /to and /start switches, and how the run counts and
 * ends pages. run_switches resets the selection, feeds each switch through page_range_switch with
 * its value, then calls finish_page_selection. Before finishing, no page is selected; finishing
 * with no selection selects every page, and it sets the last selected page (page_selection.to),
 * the page counter and the skipped flag. Only pages up to LAST_SELECTABLE_PAGE (8191) can be left
 * out. PageCountingTest runs programs as the driver runs its input files, to check that the run
 * ends after the last selected page, keeps its exit status and skips drawing on unselected pages.
 */
#include "q5/devices/page/PageSelection.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/devices/tests/PageDeviceHarness.h"

namespace q5 {
namespace {

// The selected pages among 1 .. 8191, as "1 2 3"; a run of more than ten
// pages up to 8191 is written "a..8191".
std::string selected() {
  std::string s;
  // For each selected n, rest is true only when n + 10 is below 8191 and every page from n to 8191
  // is selected. For /pages=7-, the first n is 7, 17 < 8191 and 7..8191 are all selected, so the
  // loop stops at "7..8191". A short run, such as 8185..8191, is written out page by page.
  for (int n = 1; n <= LAST_SELECTABLE_PAGE; ++n) {
    if (page_skipped(n)) continue;
    bool rest = n + 10 < LAST_SELECTABLE_PAGE;
    for (int m = n; rest && m <= LAST_SELECTABLE_PAGE; ++m) rest = !page_skipped(m);
    s += (s.empty() ? "" : " ") + std::to_string(n);
    if (rest) return s + "..8191";
  }
  return s;
}

// One switch case: the words given, the selection they make written as selected() writes it, and
// page_selection.to after finishing.
struct SwitchRun {
  std::vector<std::string> words;
  const char* pages;
  std::int32_t last;  // the last selected page after finishing
};

void run_switches(const std::vector<std::string>& words) {
  page_selection_reset();
  // Every word here must be taken as a page switch; a word that page_range_switch refuses fails
  // the test.
  for (const std::string& w : words) ASSERT_TRUE(page_range_switch(w, switch_value(w))) << w;
  finish_page_selection();
}

TEST(PageSelectionTest, SwitchesSelectPagesAndFixTheLastOne) {
  // Switches combine into one set: /from=4 with /pages=1 gives "1 4..8191". When the selection
  // runs on to 8191, page_selection.to is INT_MAX even if a larger end was asked for, as in
  // 8000-9000 or /to=9000. The third part of 2-10-4 is a step: 2, 6, 10. Words that are not page
  // switches leave every page selected.
  const SwitchRun cases[] = {
      {{}, "1..8191", INT_MAX},
      {{"/pages=3"}, "3", 3},
      {{"/pages=2-10-4"}, "2 6 10", 10},
      {{"/pages=-5"}, "1 2 3 4 5", 5},
      {{"/pages=7-"}, "7..8191", INT_MAX},
      {{"/pages=-"}, "1..8191", INT_MAX},
      {{"/pages=1,3,5-6"}, "1 3 5 6", 6},
      {{"/pages=8000-9000"}, "8000..8191", INT_MAX},
      {{"/pages=2-99999999999"}, "2..8191", INT_MAX},
      {{"/from=4"}, "4..8191", INT_MAX},
      {{"/to=2"}, "1 2", 2},
      {{"/from=3", "/to=5"}, "3 4 5", 5},
      {{"/from=4", "/pages=1"}, "1 4..8191", INT_MAX},
      {{"/pages=9", "/to=2"}, "1 2 9", 9},
      {{"/to=9000"}, "1..8191", INT_MAX},
      {{"/ext=.sep", "/quark", "/cmyk"}, "1..8191", INT_MAX},
  };
  for (const SwitchRun& c : cases) {
    run_switches(c.words);
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    EXPECT_EQ(selected(), c.pages) << words;
    EXPECT_EQ(page_selection.to, c.last) << words;
    // Finishing always puts the counter on page 1 and sets the skipped flag to page 1's state.
    EXPECT_EQ(page_selection.page_counter, 1) << words;
    EXPECT_EQ(page_selection.skipped, page_skipped(1)) << words;
  }
}

TEST(PageSelectionTest, PagesFrom8192OnAreNeverSkipped) {
  run_switches({"/pages=3"});
  // Pages past 8191 are always selected, while page 0 counts as skipped.
  EXPECT_TRUE(page_skipped(8191));
  EXPECT_FALSE(page_skipped(8192));
  EXPECT_FALSE(page_skipped(INT_MAX));
  EXPECT_TRUE(page_skipped(0));
}

TEST(PageSelectionTest, ListsThatSelectNothingSensibleAreRefused) {
  const struct {
    const char* list;
    const char* why;
  } cases[] = {
      {"0", "names a page below 1"},
      {"0-5", "names a page below 1"},
      {"3-0", "names a page below 1"},
      {"abc", "other characters"},
      {"3 5", "other characters"},
      {"2-10-0", "step of 0"},
      {"2-10-", "no step"},
      {"2-10-4-1", "more than three parts"},
      {"5-3", "ends before it begins"},
      {"", "empty item"},
      {"3,,5", "empty item"},
      {"3,", "empty item"},
  };
  for (const auto& c : cases) {
    page_selection_reset();
    auto why = add_page_list(c.list);
    ASSERT_TRUE(why.has_value()) << c.list;
    EXPECT_NE(why->find(c.why), std::string::npos) << c.list << ": " << *why;
    // Nothing of a refused list is kept, even its good items.
    EXPECT_TRUE(page_skipped(3)) << c.list;
  }
}

TEST(PageSelectionTest, ARefusedSwitchEndsTheRunWithStatusOne) {
  const char* words[] = {"/pages=abc", "/pages=2-10-0", "/from=x", "/to=", "/start=five"};
  for (const char* w : words) {
    page_selection_reset();
    ::testing::internal::CaptureStderr();
    // run_protected returns the status the run ended with; the lambda's 0 is returned only when
    // the switch does not end the run.
    int status = run_protected([&] {
      page_range_switch(w, switch_value(w));
      return 0;
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << w;
    // The message on stderr quotes the refused word after "Error: ".
    EXPECT_NE(err.find(std::string("Error: ") + w), std::string::npos) << err;
    // The exit status is cleared, so the next word and later tests start with status 0.
    exit_status = 0;
  }
}

TEST(PageSelectionTest, StartGivesTheNameOffsetAndOtherWordsAreLeft) {
  page_selection_reset();
  // The offset is the start value less one: /start=5 gives 4, and /START=1 gives 0, so the switch
  // name is matched without regard to case.
  EXPECT_TRUE(page_range_switch("/start=5", "5"));
  EXPECT_EQ(page_selection.start_offset, 4);
  EXPECT_TRUE(page_range_switch("/START=1", "1"));
  EXPECT_EQ(page_selection.start_offset, 0);
  // A word that is not a page switch, whether a shortened name or another switch, returns false
  // and is left for other handling.
  EXPECT_FALSE(page_range_switch("/star=5", "5"));
  EXPECT_FALSE(page_range_switch("/silent", ""));
  EXPECT_FALSE(page_range_switch("/r=300", "300"));
}

class PageCountingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets a fresh interpreter with the default page device set up; a failed setup stops
    // the test.
    testing::use_page_device_harness();
    testing::fresh_interpreter();
    ASSERT_EQ(testing::eval(testing::kDefaultPageDevice), 0);
  }
};

// Runs the programs as the driver runs its input files, until one ends the
// run; the status and how many programs ran.
std::pair<int, int> run_files(const std::vector<std::string>& programs) {
  // ran counts the programs started, so a run that ends inside a program still counts that
  // program.
  int ran = 0;
  int status = run_protected([&] {
    for (const std::string& p : programs) {
      ++ran;
      // Every file runs under stopped, as the driver's runner does.
      testing::eval("{ " + p + " } stopped pop");
    }
    // Reaching this return means every program ran without ending the run.
    return 0;
  });
  return {status, ran};
}

TEST_F(PageCountingTest, TheRunEndsRightAfterTheLastSelectedPage) {
  // Only page 3 is selected. The first file shows five pages, and the run must end after the
  // third.
  run_switches({"/pages=3"});
  testing::harness_device().clear();
  auto [status, ran] = run_files({"showpage showpage showpage showpage showpage", "showpage"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ran, 1) << "the second file must not run";
  // Every page is shown to the device (which drops the unselected ones);
  // after page 3 the output is closed and nothing more happens.
  std::string log = testing::harness_device().text();
  std::size_t shows = 0;
  for (std::size_t at = log.find("showpage"); at != std::string::npos; at = log.find("showpage", at + 1)) ++shows;
  // Exactly three showpage lines reach the device log, one for each page up to the selected one.
  EXPECT_EQ(shows, 3u) << log;
  EXPECT_NE(log.find("showpage 1; close_output"), std::string::npos) << log;
  // The log must end with the output being closed.
  EXPECT_EQ(log.substr(log.size() - 12), "close_output") << log;
  // The counter has moved past page 3 to 4 when the run ended.
  EXPECT_EQ(page_selection.page_counter, 4);
}

TEST_F(PageCountingTest, TheRunEndsWithTheStatusItHasSoFar) {
  run_switches({"/pages=1"});
  // The run ends after page 1 with the status that was already set, not with 0.
  exit_status = 1;  // an earlier file ended in an error
  auto [status, ran] = run_files({"showpage showpage"});
  EXPECT_EQ(status, 1);
  exit_status = 0;
}

TEST_F(PageCountingTest, NoStoppedContextCatchesTheEndOfTheRun) {
  run_switches({"/pages=1"});
  testing::harness_device().clear();
  // The inner stopped around the first showpage must not catch the end of the run: (caught) never
  // reaches the stack.
  auto [status, ran] = run_files({"{ showpage } stopped { (caught) } if showpage"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::stack_text().find("caught"), std::string::npos);
}

TEST_F(PageCountingTest, SkippedFlagFollowsThePageBeingPainted) {
  // With pages 2 and 4 selected, page 1 is skipped from the start.
  run_switches({"/pages=2,4"});
  EXPECT_TRUE(current_page_skipped());
  // Images of an unselected page never reach the device.
  const std::string image = "1 1 8 [1 0 0 1 0 0] {<ff>} image ";
  testing::harness_device().clear();
  ASSERT_EQ(testing::eval(image), 0);
  EXPECT_EQ(testing::harness_device().text().find("begin_image"), std::string::npos);
  // showpage moves on to page 2, which is selected, so its image reaches the device.
  ASSERT_EQ(testing::eval("showpage " + image), 0);
  EXPECT_NE(testing::harness_device().text().find("begin_image"), std::string::npos);
  EXPECT_FALSE(current_page_skipped());
  ASSERT_EQ(testing::eval("showpage"), 0);
  EXPECT_TRUE(current_page_skipped());
  // After two showpages the counter is on page 3, which is skipped again.
  EXPECT_EQ(page_selection.page_counter, 3);
}

}  // namespace
}  // namespace q5
