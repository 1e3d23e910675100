/*
 * Tests the command-line switch helpers: matching a word against a switch name, taking its value,
 * evaluating numeric expressions, and offering a word to registered handlers in priority order. It
 * also tests the order in which reset hooks run. Handler calls are logged in a shared vector by a
 * templated recorder, so each number N gives a distinct function to register.
 */
#include "q5/core/host/Switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/hooks/ResetHooks.h"

namespace {

TEST(Switches, Matching) {
  struct Case {
    const char* word;
    const char* name;
    bool matches;
  };
  // From the cases: matching ignores case and treats ':', '#' and '=' alike as the value
  // separator. It accepts an abbreviation of at least three characters, counting the slash, but
  // never a longer word, and word and name must agree on having a value.
  const Case cases[] = {
      {"/pvr=96", "/pvr=", true},
      {"/sil", "/silent", true},
      {"/SIL", "/silent", true},
      {"/si", "/silent", true},       // abbreviations need 3 characters, slash counted
      {"/s", "/silent", false},
      {"/silentx", "/silent", false},  // longer than the switch
      {"/silent", "/silent", true},
      {"/o:out", "/o=", true},         // the separators are interchangeable
      {"/o#out", "/o=", true},
      {"/o=out", "/o=", true},
      {"/o", "/o=", false},            // one has a value, the other not
      {"/pdf=1", "/pdf", false},
      {"/pd", "/pdf", true},
      {"/PDF", "/pdf", true},
      {"/from=3", "/from=", true},
      {"/fro=3", "/from=", true},
      {"/fr=3", "/from=", true},
      {"/f=3", "/from=", false},
      {"/x=5", "/x=", true},           // a name of 2 is matched only whole
      {"/y=5", "/x=", false},
      {"//DeflatePDF=0", "/pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(q5::switch_matches(c.word, c.name), c.matches) << c.word << " " << c.name;
}

TEST(Switches, Value) {
  EXPECT_EQ(q5::switch_value("/o=out.ps"), "out.ps");
  EXPECT_EQ(q5::switch_value("/o:a=b"), "a=b");
  EXPECT_EQ(q5::switch_value("/silent"), "");
  EXPECT_EQ(q5::switch_value("/pvr#"), "");
}

TEST(Switches, NumberExpressions) {
  struct Case {
    const char* text;
    double value;
  };
  // From the cases: evaluation runs left to right with no precedence ("1+2*3" gives 9, "297-2*3"
  // gives 885), and leading letters are skipped. Parsing stops at the first thing it cannot use,
  // and division by zero, by a tiny number or after a space is dropped, leaving the left side.
  const Case cases[] = {
      {"210*2-10", 410},  {"10/0", 10},     {"10 /2", 10},     {"10/2", 5},    {"1+2*3", 9},
      {"-5", -5},         {"5--3", 8},      {"2.5", 2.5},      {".5*4", 2},    {"mm12", 12},
      {"", 0},            {"abc", 0},       {"10*", 10},       {"1.2.3", 1.2}, {"1e3", 1000},
      {"3/1e-11", 3},     {"100/3", 100.0 / 3}, {"7x2", 7},    {"297-2*3", 885},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(q5::eval_switch_number(c.text), c.value) << c.text;
}

std::vector<std::string> calls;

template <int N>
bool recorder(std::string_view word, std::string_view value) {
  calls.push_back(std::to_string(N) + ":" + std::string(value));
  return word == "/take" + std::to_string(N);
}

TEST(Switches, OfferedInPriorityOrderNewestFirstWithinOne) {
  q5::clear_switch_handlers();
  q5::register_switch_handler(recorder<1>, 1000, "one\n");
  q5::register_switch_handler(recorder<2>, 0, "two\n");
  q5::register_switch_handler(recorder<3>, 1000, nullptr);
  q5::register_switch_handler(recorder<4>, -5, "four\n");
  q5::register_switch_handler(recorder<5>, 0, "five\n");

  calls.clear();
  EXPECT_FALSE(q5::offer_switch("/none=v"));
  // Handlers are asked from the lowest priority number up, with the later registration first
  // within one priority: -5 (4), then 0 (5 before 2), then 1000 (3 before 1).
  EXPECT_EQ(calls, (std::vector<std::string>{"4:v", "5:v", "2:v", "3:v", "1:v"}));

  calls.clear();
  EXPECT_TRUE(q5::offer_switch("/take2"));
  // Offering stops at the first handler that returns true, so 3 and 1 are never asked.
  EXPECT_EQ(calls, (std::vector<std::string>{"4:", "5:", "2:"}));

  testing::internal::CaptureStderr();
  q5::print_help();
  // Help follows the same order and leaves out handler 3, which was registered without text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "four\nfive\ntwo\none\n");
  q5::clear_switch_handlers();
}

std::string hook_order;

TEST(ResetHooks, AscendingPriorityRegistrationOrderWithinOne) {
  q5::clear_reset_hooks();
  q5::register_reset_hook([] { hook_order += "a"; }, 1000);
  q5::register_reset_hook([] { hook_order += "b"; }, 3600);
  q5::register_reset_hook([] { hook_order += "c"; }, 1000);
  q5::register_reset_hook([] { hook_order += "d"; }, 1001);
  q5::register_reset_hook([] { hook_order += "e"; }, -1);
  hook_order.clear();
  q5::run_reset_hooks();
  // Reset hooks run in ascending priority and in registration order within one priority, the
  // opposite tie order to switch handlers.
  EXPECT_EQ(hook_order, "eacdb");
  q5::clear_reset_hooks();
}

}  // namespace
