/*
 * Tests the console layer: how read_answer_keys turns keystrokes into an answer and an "Always"
 * memory kept in overwrite_answer, and where text and questions go with and without an attached
 * HostLink. FakeHost records what the console hands to a host. The fixture resets overwrite_answer
 * and detaches the host around each test, because both are process-wide and would otherwise carry
 * over into the next test.
 */
#include "q5/core/host/Console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Keeps each write as its own piece, so tests can see how the console splits long text. Counts
// flushes, and answers overwrite with 'N' and last page with 'Y'.
struct FakeHost : q5::HostLink {
  std::vector<std::string> pieces;
  int flushes = 0;
  std::string asked;
  void write_text(std::string_view text) override { pieces.emplace_back(text); }
  void flush_text() override { ++flushes; }
  char ask_overwrite(std::string_view path) override {
    asked = "overwrite " + std::string(path);
    return 'N';
  }
  char ask_convert_last_page() override {
    asked = "last page";
    return 'Y';
  }
};

struct ConsoleTest : testing::Test {
  // A remembered 'Y' left by an earlier test would answer questions without reading any key.
  void SetUp() override { q5::overwrite_answer = 0; }
  void TearDown() override {
    q5::set_host_link(nullptr);
    q5::overwrite_answer = 0;
  }
};

TEST_F(ConsoleTest, AnswerKeys) {
  struct Case {
    const char* keys;
    char at_end;
    char answer;
    char remembered;
  };
  // Each case lists the keys read in order, the answer given when keys run out, the expected
  // answer and the expected remembered value. For "xq7N", x, q and 7 are passed over until N gives
  // 'N'. For "zz", nothing matches, so the at_end 'N' is the answer. Only "a" and "M" leave 'Y'
  // remembered.
  const Case cases[] = {
      {"y", 'N', 'Y', 0},      {"I", 'N', 'Y', 0},   {"n", 'Y', 'N', 0},  {"xq7N", 'Y', 'N', 0},
      {"a", 'N', 'Y', 'Y'},    {"M", 'N', 'Y', 'Y'}, {"", 'N', 'N', 0},   {"", 'Y', 'Y', 0},
      {"zz", 'N', 'N', 0},
  };
  for (const Case& c : cases) {
    // Cleared for every case, since the "a" and "M" cases set it.
    q5::overwrite_answer = 0;
    std::string keys = c.keys;
    std::size_t at = 0;
    char answer = q5::read_answer_keys(
        [&] { return at < keys.size() ? static_cast<unsigned char>(keys[at++]) : -1; }, c.at_end);
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(q5::overwrite_answer, c.remembered) << c.keys;
  }
}

TEST_F(ConsoleTest, RememberedAnswerReadsNoKey) {
  // With an answer remembered, the reader is never called and ask_convert_last_page prints no
  // prompt.
  q5::overwrite_answer = 'Y';
  bool read = false;
  EXPECT_EQ(q5::read_answer_keys([&] { read = true; return 'N'; }, 'N'), 'Y');
  EXPECT_FALSE(read);
  testing::internal::CaptureStderr();
  EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ConsoleTest, UnattendedQuestionsGetDefiniteAnswers) {
  // Both prompts still go to standard error; the test expects 'N' for overwrite and 'Y' for the
  // last page.
  if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  testing::internal::CaptureStderr();
  EXPECT_EQ(q5::ask_overwrite("/tmp/x.txt"), 'N');
  EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The /tmp/x.txt file already exists!\nOverwrite ? (Yes/No/Always) \n"
            "\nThere is something on the last page. Convert ? (Yes/No)\n");
}

TEST_F(ConsoleTest, TextGoesToTheStandardStreamsWithoutHost) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  q5::out_printf("%d %s", 42, "x");
  q5::out_write("ab", 2);
  q5::out_putc('!');
  q5::err_puts("message\n");
  q5::err_printf("%05d\n", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "42 xab!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "message\n00007\n");
}

TEST_F(ConsoleTest, TextAndQuestionsGoToTheHostWhenAttached) {
  FakeHost host;
  q5::set_host_link(&host);
  testing::internal::CaptureStderr();
  q5::err_puts("to host");
  // err_puts goes to the host while err_printf stays on standard error.
  q5::err_printf("always stderr");
  std::string big(1300, 'z');
  q5::out_write(big.data(), big.size());
  q5::out_printf("%s", std::string(2000, 'q').c_str());  // never cut
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "always stderr");
  // One piece from err_puts, three from the 1300-byte write (512, 512 and 1300 - 1024 = 276), and
  // four from the 2000-byte printf, whose pieces together keep all 2000 bytes.
  ASSERT_EQ(host.pieces.size(), 1u + 3u + 4u);
  EXPECT_EQ(host.pieces[0], "to host");
  EXPECT_EQ(host.pieces[1].size(), 512u);
  EXPECT_EQ(host.pieces[3].size(), 1300u - 1024u);
  std::size_t q = 0;
  for (std::size_t i = 4; i < host.pieces.size(); ++i) q += host.pieces[i].size();
  EXPECT_EQ(q, 2000u);

  EXPECT_EQ(q5::ask_overwrite("/out/a.ps"), 'N');
  EXPECT_EQ(host.asked, "overwrite /out/a.ps");
  EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  EXPECT_EQ(host.asked, "last page");
  // flush_console flushes the host once; detaching adds the second flush.
  q5::flush_console();
  EXPECT_EQ(host.flushes, 1);
  q5::set_host_link(nullptr);  // detaching flushes what the host still holds
  EXPECT_EQ(host.flushes, 2);
}

}  // namespace
