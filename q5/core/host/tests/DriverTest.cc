/*
 * Tests the driver: gathering command-line words, including @name words expanded from an
 * environment variable or a file, and dispatching switches and settings. It also covers checking
 * every input before any file runs, naming output, and the running-time and progress text. Each
 * test first clears the process-wide switch handlers, reset hooks and settings, registers program
 * settings and then the driver, and only then calls init_program, capturing the banner it prints.
 * run() wraps a body in run_protected, so a fatal exit becomes a returned status, and keeps
 * standard error in err.
 */
#include "q5/core/host/Driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Binary mode keeps the "\r\n" and \x1A bytes in the word-list file exactly as given.
void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

struct DriverTest : tessel::test_support::FolderTest {
  void SetUp() override {
    // Saved so TearDown can return to it; SetUp changes directory to the test folder.
    old_cwd = fs::current_path();
    // Input names are relative: an absolute path reads as a switch first.
    fs::current_path(folder());
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    // Handlers, hooks and settings are process-wide, so they are cleared before registering again.
    q5::clear_switch_handlers();
    q5::clear_reset_hooks();
    q5::clear_settings();
    q5::program_settings = q5::ProgramSettings{};
    q5::register_program_settings();
    q5::register_driver();
    q5::set_file_runner(nullptr);
    // init_program writes the banner to standard error; BannerAndSettingsFileAtStart checks it.
    testing::internal::CaptureStderr();
    q5::init_program();
    banner = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    q5::set_file_runner(nullptr);
    q5::clear_switch_handlers();
    q5::clear_reset_hooks();
    q5::clear_settings();
    // exit_with_status leaves its value in exit_status (see ExitTest), so it is cleared for the
    // next test.
    q5::exit_status = 0;
  }

  // Runs `body` as main does; the status, with standard error kept in `err`.
  int run(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    // exit_with_status or fatal_exit inside body ends up as this status; a body that returns
    // normally gives 0.
    int status = q5::run_protected([&] {
      body();
      return 0;
    });
    err = testing::internal::GetCapturedStderr();
    return status;
  }

  Words inputs() {
    q5::collect_input_arguments();
    Words all = q5::input_arguments();
    return Words(all.begin() + 1, all.end());
  }

  std::string banner, err;
  fs::path old_cwd;
};

TEST_F(DriverTest, BannerAndSettingsFileAtStart) {
  EXPECT_EQ(banner.rfind("q5 - PostScript, PDF interpreter v2.8.001, ", 0), 0u) << banner;
  EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
  EXPECT_TRUE(fs::exists(q5::settings_file_path()));
  EXPECT_EQ(q5::input_arguments().size(), 1u);
}

TEST_F(DriverTest, AtWordFromTheEnvironmentSplitsAtBlanks) {
  ::setenv("Q5_TEST_WORDS", "  first  second.ps ", 1);
  q5::add_argument("@Q5_TEST_WORDS");
  ::unsetenv("Q5_TEST_WORDS");
  // The expanded words come first, then the @word itself. Blanks at either end and between words
  // are dropped. inputs() leaves out the @word.
  EXPECT_EQ(q5::stored_words(), (Words{"first", "second.ps", "@Q5_TEST_WORDS"}));
  EXPECT_EQ(inputs(), (Words{"first", "second.ps"}));
}

TEST_F(DriverTest, AtWordFromAFileGivesOneWordPerLine) {
  fs::path list = folder() / "words";
  // Lines end at CR LF or LF, and \x1A cuts off the rest of its line, so "dropped" is lost. The
  // empty line stays as an empty word, "/silent" is stored but acts as a switch, and "last" counts
  // without a final line end.
  write_file(list, "a file with blanks.ps\r\nsecond\x1A" "dropped\n\n/silent\nlast");
  q5::add_argument("@" + list.string());
  EXPECT_EQ(q5::stored_words(), (Words{"a file with blanks.ps", "second", "", "/silent", "last", "@" + list.string()}));
  EXPECT_EQ(inputs(), (Words{"a file with blanks.ps", "second", "", "last"}));
  EXPECT_TRUE(q5::driver_flags.silent);
}

TEST_F(DriverTest, AtWordWithNeitherStoresOnlyItself) {
  // A name that is neither a set environment variable nor a readable file expands to nothing.
  q5::add_argument("@" + (folder() / "missing").string());
  EXPECT_EQ(q5::stored_words().size(), 1u);
  EXPECT_EQ(inputs(), Words{});
}

TEST_F(DriverTest, OverLongAndEndlesslyNestedWordsEndTheRun) {
  fs::path self = folder() / "self";
  // A file that names itself keeps nesting until the depth limit of 16 ends the run with status 1.
  write_file(self, "@" + self.string() + "\n");
  EXPECT_EQ(run([&] { q5::add_argument("@" + self.string()); }), 1);
  EXPECT_NE(err.find("nest more than 16 deep"), std::string::npos) << err;

  // One character over kMaxWordLength; the message puts the limit at 16383. An argument, an
  // environment variable and a file line each have their own message.
  std::string long_word(q5::kMaxWordLength + 1, 'x');
  EXPECT_EQ(run([&] { q5::add_argument(long_word); }), 1);
  EXPECT_NE(err.find("A command-line word is longer than 16383 characters"), std::string::npos) << err;

  ::setenv("Q5_TEST_LONG", long_word.c_str(), 1);
  EXPECT_EQ(run([&] { q5::add_argument("@Q5_TEST_LONG"); }), 1);
  ::unsetenv("Q5_TEST_LONG");
  EXPECT_NE(err.find("The environment variable Q5_TEST_LONG is longer"), std::string::npos) << err;

  fs::path long_line = folder() / "long-line";
  write_file(long_line, "ok\n" + long_word + "\n");
  EXPECT_EQ(run([&] { q5::add_argument("@" + long_line.string()); }), 1);
  EXPECT_NE(err.find("A line of the file"), std::string::npos) << err;

  // Exactly at the limit is fine.
  EXPECT_EQ(run([&] { q5::add_argument(std::string(q5::kMaxWordLength, 'y')); }), 0);
}

TEST_F(DriverTest, WordsBeyondTheLimitStillReachTheSwitches) {
  // 300 inputs and then a switch. Only kMaxStoredWords words are kept, ending at in255 (in0 to
  // in255, 256 words), yet /SIL after them still sets silent.
  for (int i = 0; i < 300; ++i) q5::add_argument("in" + std::to_string(i));
  q5::add_argument("/SIL");
  EXPECT_EQ(q5::stored_words().size(), q5::kMaxStoredWords);
  EXPECT_EQ(inputs().size(), q5::kMaxStoredWords);
  EXPECT_EQ(inputs().back(), "in255");
  EXPECT_TRUE(q5::driver_flags.silent);
}

TEST_F(DriverTest, SlashWordsNobodyClaims) {
  fs::path job = folder() / "job.ps";
  write_file(job, "%!\n");
  EXPECT_EQ(run([&] {
              // An absolute path starts with '/', so it is first tried as a switch. Since no
              // switch claims it, it counts as an input because job.ps exists.
              q5::add_argument((folder() / "job").string());  // found as job.ps: an input
              q5::add_argument(job.string());
              q5::add_argument("/nosuchswitch");
              q5::add_argument("//DeflatePDF=0");           // a setting: no warning
              q5::add_argument("//NoSuchSetting=1");
            }),
            0);
  EXPECT_EQ(inputs(), (Words{(folder() / "job").string(), job.string()}));
  EXPECT_EQ(err, "Warning: unknown switch /nosuchswitch\nWarning: unknown switch //NoSuchSetting=1\n");
  EXPECT_EQ(q5::program_settings.DeflatePDF, 0);
}

TEST_F(DriverTest, NoInputPrintsTheHelpAndExitsWithOne) {
  // With no input, the help text goes to standard error and the run exits with 1.
  EXPECT_EQ(run([] { q5::exit_with_status(q5::run_interpreter()); }), 1);
  EXPECT_EQ(err.rfind("q5 <input[.c00,.prn,.ps,.pre,.eps]>\n\nOutput file: /o=<filenev>\n", 0), 0u) << err;
}

TEST_F(DriverTest, InputFilesAreCheckedBeforeAnythingRuns) {
  write_file(folder() / "abc.ps", "%!\n");
  write_file(folder() / "second.eps", "%!\n");
  Words ran;
  // Stands in for running a file: it records the path it is given and returns 1, which becomes the
  // run's status.
  q5::set_file_runner([&](q5::InputFile& first) {
    ran.push_back(first.path());
    return 1;
  });
  // The last file is missing: the run ends before the first file runs.
  EXPECT_EQ(run([&] {
              q5::add_argument("abc");
              q5::add_argument("missing.txt");
              q5::exit_with_status(q5::run_interpreter());
            }),
            1);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(err, "The input file missing.txt is not found\n");

  // Clears the words from the first run (see ResetForgetsTheWordsAndFlags), so the second run sees
  // only its own.
  q5::run_reset_hooks();
  testing::internal::CaptureStdout();
  EXPECT_EQ(run([&] {
              q5::add_argument("abc");
              q5::add_argument("second.eps");
              q5::exit_with_status(q5::run_interpreter());
            }),
            1);
  std::string out = testing::internal::GetCapturedStdout();
  // The runner is called once, with "abc" found as abc.ps. The output base and input name flags
  // then hold the second file's names, and the running time is printed at the start of standard
  // output.
  EXPECT_EQ(ran, Words{"abc.ps"});
  EXPECT_EQ(q5::driver_flags.output_base_name, (folder() / "second").string());
  EXPECT_EQ(q5::driver_flags.input_file_name, (folder() / "second.eps").string());
  EXPECT_EQ(out.rfind("% Running time: ", 0), 0u) << out;
}

TEST_F(DriverTest, OutputSwitchAndArgumentLists) {
  write_file(folder() / "in.ps", "%!\n");
  q5::set_file_runner([](q5::InputFile&) { return 0; });
  testing::internal::CaptureStdout();
  EXPECT_EQ(run([&] {
              // The path after "/o:" gives the output base with its extension removed. /printargs
              // lists the inputs as argv[] and the switches as swv[] on standard output.
              q5::add_argument("/o:" + (folder() / "out.pdf").string());
              q5::add_argument("/printargs");
              q5::add_argument("in");
              q5::exit_with_status(q5::run_interpreter());
            }),
            0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(q5::driver_flags.output_base_name, (folder() / "out").string());
  EXPECT_NE(out.find("argv[1]: in\n"), std::string::npos) << out;
  EXPECT_NE(out.find("swv[1]: /printargs\n"), std::string::npos) << out;

  // A 5000-character output path ends the run with status 1.
  std::string deep = "/o=/" + std::string(5000, 'd');
  EXPECT_EQ(run([&] { q5::add_argument(deep); }), 1);
  EXPECT_NE(err.find("The path name is too long"), std::string::npos) << err;
}

TEST_F(DriverTest, ResetForgetsTheWordsAndFlags) {
  q5::add_argument("/silent");
  q5::add_argument("/pdf");
  q5::add_argument("x.ps");
  q5::run_reset_hooks();
  EXPECT_TRUE(q5::stored_words().empty());
  EXPECT_FALSE(q5::driver_flags.silent);
  EXPECT_FALSE(q5::driver_flags.pdf);
}

TEST(DriverText, RunningTime) {
  struct Case {
    long seconds;
    const char* text;
  };
  // Below 60, only seconds are shown. Whole minutes drop the seconds part, and 3600 stays "60
  // minutes" because there are no hours.
  const Case cases[] = {{0, "0 seconds"},   {59, "59 seconds"},           {60, "1 minutes"},
                        {61, "1 minutes, 1 seconds"}, {120, "2 minutes"}, {125, "2 minutes, 5 seconds"},
                        {3600, "60 minutes"}};
  for (const Case& c : cases) EXPECT_EQ(q5::running_time_text(c.seconds), c.text) << c.seconds;
}

TEST(DriverText, Progress) {
  // A zero total gives 0 instead of dividing by it; below the threshold, 50 * 100 / 200 = 25.
  EXPECT_EQ(q5::progress_percent(0, 0), 0);
  EXPECT_EQ(q5::progress_percent(50, 200), 25);
  EXPECT_EQ(q5::progress_percent(19999999, 19999999), 100);
  // From 20,000,000 bytes on, position / (total / 100).
  EXPECT_EQ(q5::progress_percent(249999999, 500000000), 49);
  EXPECT_EQ(q5::progress_percent(250000000, 500000000), 50);
  EXPECT_EQ(q5::progress_percent(3000000000, 4000000000), 75);
  // Carriage return, position, "byte", the percentage and then the spinner character and a space;
  // 1234 * 100 / 4936 = 25.
  EXPECT_EQ(q5::progress_text(1234, 4936, '/'), "\r1234 byte 25% / ");
  EXPECT_EQ(q5::progress_text(1234, 4936, '\\'), "\r1234 byte 25% \\ ");
}

// Standard error on the slave side of a pseudo-terminal while `write`
// runs; what reached the master side.
std::string on_terminal(const std::function<void()>& write) {
  // A pseudo-terminal makes standard error a terminal, so the driver takes its rewrite-in-place
  // path.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  // Flushed first so that text buffered earlier does not reach the terminal.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(slave, STDERR_FILENO);
  write();
  std::fflush(stderr);
  // A mark after the text: the terminal passes output on to the master side
  // in its own time, so the text is whole once the mark has come.
  const std::string mark = "[end of the text]";
  // Written on the slave descriptor directly, after the flushed text, so it arrives last.
  const bool marked = ::write(slave, mark.data(), mark.size()) == static_cast<ssize_t>(mark.size());
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(slave);
  std::string text;
  char buffer[256];
  pollfd p{master, POLLIN, 0};
  // The bound only guards against a hang.
  while (marked && text.find(mark) == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  const std::size_t at = text.find(mark);
  // A missing mark is noted in the result, so the failed expectation shows what did arrive.
  if (at == std::string::npos) return text + " (no end mark)";
  return text.erase(at);
}

// On a terminal the line is rewritten in place with a spinner; in a log
// each new percentage is a line of its own, with no carriage return; under
// /silent nothing is written either way.
TEST_F(DriverTest, ProgressIsRewrittenOnATerminalAndWholeLinesElsewhere) {
  const auto reports = [] {
    // The reset hooks also clear the last percentage logged.
    q5::run_reset_hooks();  // a new run: no percentage logged yet
    q5::print_progress(10, 100);
    // 105 / 1000 is still 10%. On the terminal it is rewritten with the next spinner character; in
    // the log it gets no line.
    q5::print_progress(105, 1000);  // the same percentage
    q5::print_progress(20, 100);
    q5::driver_flags.silent = true;
    q5::print_progress(30, 100);
    q5::driver_flags.silent = false;
  };
  const std::string terminal = on_terminal(reports);
  // The spinner alternates with each report, and its starting character depends on earlier calls,
  // so both sequences are accepted.
  EXPECT_TRUE(terminal == "\r10 byte 10% / \r105 byte 10% \\ \r20 byte 20% / " ||
              terminal == "\r10 byte 10% \\ \r105 byte 10% / \r20 byte 20% \\ ")
      << terminal;

  testing::internal::CaptureStderr();
  reports();
  // Captured standard error is not a terminal: only new percentages appear, each as a whole line,
  // and the silent report adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "10 byte 10%\n20 byte 20%\n");
  EXPECT_EQ(q5::progress_log_line(1234, 4936), "1234 byte 25%\n");
}

}  // namespace
