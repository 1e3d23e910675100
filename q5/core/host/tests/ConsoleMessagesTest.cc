#include "q5/core/host/ConsoleMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "q5/core/host/Console.h"

namespace {

// The host side of the console: each write it receives, as received.
struct MessageRecords : q5::HostLink {
  std::vector<std::string> records;
  void write_text(std::string_view text) override { records.emplace_back(text); }
  void flush_text() override {}
  char ask_overwrite(std::string_view) override { return 'N'; }
  char ask_convert_last_page() override { return 'N'; }
};

struct ConsoleMessagesTest : testing::Test {
  MessageRecords host;
  void SetUp() override {
    q5::set_host_link(&host);
    for (q5::CONSOLE_SCOPE s : {q5::CONSOLE_SCOPE::run, q5::CONSOLE_SCOPE::file, q5::CONSOLE_SCOPE::page})
      q5::console_scope_begins(s);
  }
  void TearDown() override { q5::set_host_link(nullptr); }
  // Whether a once-said warning about `key` came out now.
  bool said_once(q5::CONSOLE_SCOPE scope, const char* key) {
    host.records.clear();
    q5::console_warning_once(scope, key, "about %s", key);
    return !host.records.empty();
  }
};

// Each kind's frame round its text, byte for byte, in one write.
TEST_F(ConsoleMessagesTest, EachKindHasItsOwnFrame) {
  const struct {
    std::function<void()> say;
    const char* line;
  } cases[] = {
      {[] { q5::console_warning("font not found: %s, InvalidFont used", "Cut"); },
       "%%{{{{ Warning: font not found: Cut, InvalidFont used }}}}\n"},
      {[] { q5::console_warning("karakter hiányzik a fontból: CID:%03X!", 0x41); },
       "%%{{{{ Warning: karakter hiányzik a fontból: CID:041! }}}}\n"},
      {[] { q5::console_warning("the file has no %%PDF- header"); },
       "%%{{{{ Warning: the file has no %PDF- header }}}}\n"},
      {[] { q5::console_error("PDF átlátszóság hibásan jelenhet meg!"); },
       "%{{{{ Error: PDF átlátszóság hibásan jelenhet meg! }}}}\n"},
      {[] { q5::console_plain_error("stack not empty at %s", "q"); }, "Error: stack not empty at q\n"},
      {[] { q5::console_check_warning("! (%s) in %s.%u", "x > 0", "Fill.cc", 12u); },
       "{{{{ Warning: ! (x > 0) in Fill.cc.12 }}}}\n"},
      {[] { q5::console_preview_error("%s; the preview of this page is incomplete", "limitcheck"); },
       "%%[ Preview error: limitcheck; the preview of this page is incomplete ]%%\n"},
  };
  for (const auto& c : cases) {
    host.records.clear();
    c.say();
    EXPECT_EQ(host.records, std::vector<std::string>{c.line});
  }
}

// A key is said once until its own scope begins again; the scopes are
// apart, and the start of one leaves the others' keys said.
TEST_F(ConsoleMessagesTest, OnceAScopeUntilThatScopeBegins) {
  using q5::CONSOLE_SCOPE;
  enum ACTION { SAY, BEGIN };
  const struct {
    ACTION action;
    CONSOLE_SCOPE scope;
    const char* key;
    bool said;
  } steps[] = {
      {SAY, CONSOLE_SCOPE::file, "a", true},   {SAY, CONSOLE_SCOPE::file, "a", false},
      {SAY, CONSOLE_SCOPE::file, "b", true},   {SAY, CONSOLE_SCOPE::page, "a", true},
      {SAY, CONSOLE_SCOPE::run, "a", true},    {BEGIN, CONSOLE_SCOPE::page, "", false},
      {SAY, CONSOLE_SCOPE::page, "a", true},   {SAY, CONSOLE_SCOPE::file, "a", false},
      {BEGIN, CONSOLE_SCOPE::file, "", false}, {SAY, CONSOLE_SCOPE::file, "a", true},
      {SAY, CONSOLE_SCOPE::page, "a", false},  {SAY, CONSOLE_SCOPE::run, "a", false},
      {BEGIN, CONSOLE_SCOPE::run, "", false},  {SAY, CONSOLE_SCOPE::run, "a", true},
  };
  int n = 0;
  for (const auto& s : steps) {
    ++n;
    if (s.action == BEGIN)
      q5::console_scope_begins(s.scope);
    else
      EXPECT_EQ(said_once(s.scope, s.key), s.said) << "step " << n;
  }
  EXPECT_EQ(host.records, std::vector<std::string>{"%%{{{{ Warning: about a }}}}\n"});
}

// A file read inside another says its own once-per-file messages; when it
// ends, the outer file's keys are said again and the inner one's forgotten.
TEST_F(ConsoleMessagesTest, AFileInsideAnotherHasItsOwnKeys) {
  using q5::CONSOLE_SCOPE;
  EXPECT_TRUE(said_once(CONSOLE_SCOPE::file, "outer"));
  {
    const q5::CONSOLE_FILE_SCOPE inner;
    EXPECT_TRUE(said_once(CONSOLE_SCOPE::file, "outer"));
    EXPECT_TRUE(said_once(CONSOLE_SCOPE::file, "inner"));
    EXPECT_FALSE(said_once(CONSOLE_SCOPE::file, "inner"));
  }
  EXPECT_FALSE(said_once(CONSOLE_SCOPE::file, "outer"));
  EXPECT_TRUE(said_once(CONSOLE_SCOPE::file, "inner"));
}

}  // namespace
