// q5 run by a host: the test plays the imposition program's converter
// runner, with a real q5 process on the shared block and the channel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/TempFolder.h"
#include "q5/tests/TestFiles.h"
#include "q5/tests/TestHost.h"

namespace {

namespace fs = std::filesystem;
using namespace q5::block;
using q5_test::ChannelRecord;
using q5_test::HostRun;
using q5_test::TestHost;

using q5_test::read_file;
using q5_test::write_file;

int exit_code(const platform::ProcessEnd& end) {
  return end.how == platform::ProcessEnd::How::Exited ? end.code : -1;
}

struct HostInterfaceTest : testing::Test {
  fs::path folder = platform::PrivateTempFolder() / testing::UnitTest::GetInstance()->current_test_info()->name();

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder / "config");
    // q5 keeps its settings file there; the user's stays untouched.
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  }

  // Gives the host's words: the parameter file's lines and the input path.
  void set_words(TestHost& host, const std::vector<std::string>& lines, const fs::path& input) {
    fs::path parameters = folder / "q5par.tmp";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write_file(parameters, text);
    ASSERT_TRUE(host.Block().WriteString(kParameterFile, kPathBytes, parameters.string()));
    ASSERT_TRUE(host.Block().WriteString(kArgument, kPathBytes, input.string()));
  }

  fs::path empty_input() {
    fs::path input = folder / "in put.ps";
    write_file(input, "");
    return input;
  }
};

TEST_F(HostInterfaceTest, HostWordsArriveAtTheInterfaceWordAndTheRunEndsWithDone) {
  TestHost host;
  fs::path input = empty_input();
  set_words(host, {"/printargs", "/o=" + (folder / "out put").string()}, input);
  host.Start({"/silent"});
  HostRun run = host.Finish();

  // The parameter file's lines, then the input path, at the place of /Interface=.
  std::string expected = "swv[0]: /Interface=" + host.Name() + "\r\nswv[1]: /printargs\r\nswv[2]: /o=" +
                         (folder / "out put").string() + "\r\nswv[3]: " + input.string() +
                         "\r\nswv[4]: /silent\r\n";
  EXPECT_NE(run.text.find(expected), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("argv[1]: " + input.string() + "\r\n"), std::string::npos) << run.text;
  // Console text went to the host, not to standard output.
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.records.empty());
  EXPECT_EQ(run.records.back(), ChannelRecord::Message(q5::WM_CONVERTER_NOTIFY, q5::HOST_DONE));
  EXPECT_EQ(run.records[run.records.size() - 2].text.substr(run.records[run.records.size() - 2].text.size() - 9),
            "\r\nDone.\r\n");
  // The status in the block is the process's.
  ASSERT_EQ(run.end.how, platform::ProcessEnd::How::Exited) << run.end.Describe();
  EXPECT_EQ(run.status_plus_one, run.end.code + 1) << run.err;
}

TEST_F(HostInterfaceTest, ABlockOfTheWrongSizeIsRefused) {
  TestHost host(100);
  host.Start();
  HostRun run = host.Finish();
  EXPECT_NE(run.err.find("Cannot open the host interface " + host.Name() + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("has the wrong size: 100 bytes"), std::string::npos) << run.err;
  // The run went on as a console run, without input: the help and status 1.
  EXPECT_TRUE(run.records.empty());
  EXPECT_NE(run.err.find("Output file: /o=<filenev>"), std::string::npos) << run.err;
  EXPECT_EQ(exit_code(run.end), 1);
}

TEST_F(HostInterfaceTest, TheHostAnswersTheOverwriteQuestion) {
  struct Case {
    std::size_t field;
    std::int32_t value;
    bool replaced;
  };
  const Case cases[] = {{kReply, 'n', false}, {kReply, 'y', true}, {kCancel, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    fs::path comments = folder / "comments.txt";
    write_file(comments, "keep");
    TestHost host;
    set_words(host, {"/%=" + comments.string()}, empty_input());
    host.Start();
    std::string asked;
    HostRun run = host.Finish([&](const ChannelRecord& r, TestHost& h) {
      if (r.code != q5::HOST_ASK_OVERWRITE) return;
      asked = h.Block().ReadString(kFileName, kPathBytes);
      h.Block().StoreInt32(c.field, c.value);
    });
    EXPECT_EQ(asked, comments.string());
    EXPECT_EQ(read_file(comments) == "keep", !c.replaced);
    if (!c.replaced) {
      EXPECT_EQ(exit_code(run.end), 1) << run.end.Describe();
    }
    EXPECT_EQ(run.status_plus_one, exit_code(run.end) + 1);
    EXPECT_EQ(run.Codes().back(), q5::HOST_DONE);
  }
}

TEST_F(HostInterfaceTest, KillingTheHostEndsQ5WithTheCancelStatus) {
  // q5 outlives its host; as the host's parent this test inherits it and can
  // see how it ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  fs::path comments = folder / "comments.txt";
  write_file(comments, "keep");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // The host starts q5, which asks a question nobody will answer.
  platform::ChildProcess host({Q5_TEST_HOST, {"/%=" + comments.string(), empty_input().string()}, {{out[1], 1}}});
  ::close(out[1]);
  // The host reports once q5 is waiting on it; then it is killed.
  FILE* report = ::fdopen(out[0], "r");
  ASSERT_NE(report, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, report), nullptr);
  std::istringstream words(line);
  pid_t q5_pid = 0;
  std::string block_name;
  words >> q5_pid >> block_name;
  ASSERT_GT(q5_pid, 0) << line;
  ASSERT_TRUE(host.KillGroup());
  host.Wait();
  ::shm_unlink(("/" + block_name).c_str());  // the killed host could not remove it

  int status = 0;
  pid_t reaped = 0;
  // The bound only keeps a q5 that never ends from hanging the suite.
  for (int i = 0; i < 3000 && reaped == 0; ++i) {
    reaped = ::waitpid(q5_pid, &status, WNOHANG);
    if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reaped == 0) ::kill(q5_pid, SIGKILL);
  ASSERT_EQ(reaped, q5_pid) << "q5 did not end after its host was killed";
  ASSERT_TRUE(WIFEXITED(status)) << "q5 ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(comments), "keep");
  std::fclose(report);
}

}  // namespace
