// q5 run by a host: the test plays the imposition program's converter
// runner, with a real q5 process on the shared block and the channel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/tests/TestFolder.h"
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

struct HostInterfaceTest : tessel::test_support::FolderTest {
  void SetUp() override {
    fs::create_directories(folder() / "config");
    // q5 keeps its settings file there; the user's stays untouched.
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
  }

  // Gives the host's words: the parameter file's lines and the input path.
  void set_words(TestHost& host, const std::vector<std::string>& lines, const fs::path& input) {
    fs::path parameters = folder() / "q5par.tmp";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write_file(parameters, text);
    ASSERT_TRUE(host.Block().WriteString(kParameterFile, kPathBytes, parameters.string()));
    ASSERT_TRUE(host.Block().WriteString(kArgument, kPathBytes, input.string()));
  }

  // Starts q5 on a program written to `name`, with the parameter file's lines.
  void start_program(TestHost& host, const std::string& name, const std::string& program,
                     const std::vector<std::string>& lines = {}) {
    fs::path input = folder() / name;
    write_file(input, program);
    set_words(host, lines, input);
    host.Start();
  }

  // A host that shows no thumbnails: one page-done report a page, where a
  // thumbnail would add one for each source row that adds thumbnail rows.
  static void no_thumbnails(TestHost& host) {
    host.Block().StoreInt32(kMaxThumbWidth, 0);
    host.Block().StoreInt32(kMaxThumbHeight, 0);
  }

  fs::path empty_input() {
    fs::path input = folder() / "in put.ps";
    write_file(input, "");
    return input;
  }
};

TEST_F(HostInterfaceTest, HostWordsArriveAtTheInterfaceWordAndTheRunEndsWithDone) {
  TestHost host;
  fs::path input = empty_input();
  set_words(host, {"/printargs", "/o=" + (folder() / "out put").string()}, input);
  host.Start({"/silent"});
  HostRun run = host.Finish();

  // The parameter file's lines, then the input path, at the place of /Interface=.
  std::string expected = "swv[0]: /Interface=" + host.Name() + "\r\nswv[1]: /printargs\r\nswv[2]: /o=" +
                         (folder() / "out put").string() + "\r\nswv[3]: " + input.string() +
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
    fs::path comments = folder() / "comments.txt";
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

TEST_F(HostInterfaceTest, ProgressPagesAndDoneArriveInOrder) {
  TestHost host;
  no_thumbnails(host);
  // No timed progress: only the report at the end of the file.
  start_program(host, "two pages.ps", "showpage\nshowpage\n", {"/silent"});
  // Notifications are posted, never waited on: by the time the host reads
  // the block, q5 may have gone on to later pages. What a page-done message
  // guarantees is that its own page's fields are there, or later ones.
  std::vector<std::int32_t> input_pages;
  std::int32_t percent = -1;
  HostRun run = host.Finish([&](const ChannelRecord& r, TestHost& h) {
    EXPECT_EQ(r.message, static_cast<std::uint32_t>(q5::WM_CONVERTER_NOTIFY));
    EXPECT_EQ(r.param, 0);
    if (r.code == q5::HOST_PAGE_DONE) input_pages.push_back(h.Block().LoadInt32(kInputPage));
    if (r.code == q5::HOST_PROGRESS) percent = h.Block().LoadInt32(kPercent);
  });
  std::vector<std::uint32_t> codes;
  for (std::uint32_t code : run.Codes())
    if (code != 0) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{q5::HOST_PAGE_DONE, q5::HOST_PAGE_DONE, q5::HOST_PROGRESS,
                                               q5::HOST_DONE}));
  ASSERT_EQ(input_pages.size(), 2u);
  EXPECT_GE(input_pages[0], 1);
  EXPECT_EQ(input_pages[1], 2);
  // The last page's fields: named by the start-up naming, a composite page.
  platform::SharedMemory& b = host.Block();
  EXPECT_EQ(b.LoadInt32(kInputPage), 2);
  EXPECT_EQ(b.LoadInt32(kOutputPage), 2);
  EXPECT_EQ(b.LoadInt32(kPageDone), 1);
  EXPECT_EQ(b.LoadInt32(kPageInfo), 0);
  EXPECT_EQ(b.ReadString(kFileName, kPathBytes), (folder() / "two pages.2.tif").string());
  EXPECT_EQ(b.ReadString(kSeparation, kSeparationBytes), "");
  EXPECT_EQ(percent, 100);
  EXPECT_NE(run.text.find("\r\nDone.\r\n"), std::string::npos) << run.text;
  EXPECT_EQ(exit_code(run.end), 0) << run.err;
  EXPECT_EQ(run.status_plus_one, 1);
}

// What one page-done report carried, read while q5 waits for nothing: the
// reports are compared by page, so a later page's fields may be seen.
struct PageReport {
  std::int32_t input_page, output_page;
  std::string file, separation;
};

std::vector<PageReport> page_reports(TestHost& host, HostRun& run) {
  std::vector<PageReport> reports;
  run = host.Finish([&](const ChannelRecord& r, TestHost& h) {
    if (r.code != q5::HOST_PAGE_DONE) return;
    platform::SharedMemory& b = h.Block();
    PageReport report{b.LoadInt32(kInputPage), b.LoadInt32(kOutputPage), b.ReadString(kFileName, kPathBytes),
                      b.ReadString(kSeparation, kSeparationBytes)};
    reports.push_back(report);
  });
  return reports;
}

TEST_F(HostInterfaceTest, EachPageDoneReportCarriesTheNaming) {
  const struct {
    std::vector<std::string> lines;
    std::string program;
    // The last report: input page, output page, file name after the folder, separation.
    std::int32_t input_page, output_page;
    std::string file, separation;
    std::size_t reports;
  } cases[] = {
      {{"/silent"}, "showpage showpage showpage", 3, 3, "job.3.tif", "", 3},
      {{"/silent", "/start=5"}, "showpage showpage", 2, 6, "job.6.tif", "", 2},
      {{"/silent", "/pages=2,4"}, "showpage showpage showpage showpage showpage", 4, 4, "job.4.tif", "", 2},
      // A script's naming: the separation is part of the name and the report.
      {{"/silent"},
       "true setglobal statusdict begin "
       "/getpagecolorinfo { showpagecount 10 add (Cyan) } bind def "
       "/outputseparationname (Cyan) def end false setglobal "
       "showpage",
       1, 11, "job.1.tif", "Cyan", 1},
  };
  for (const auto& c : cases) {
    TestHost host;
    no_thumbnails(host);
    start_program(host, "job.ps", c.program, c.lines);
    HostRun run;
    std::vector<PageReport> reports = page_reports(host, run);
    ASSERT_EQ(reports.size(), c.reports) << c.program;
    platform::SharedMemory& b = host.Block();
    EXPECT_EQ(b.LoadInt32(kInputPage), c.input_page) << c.program;
    EXPECT_EQ(b.LoadInt32(kOutputPage), c.output_page) << c.program;
    EXPECT_EQ(b.ReadString(kFileName, kPathBytes), (folder() / c.file).string()) << c.program;
    EXPECT_EQ(b.ReadString(kSeparation, kSeparationBytes), c.separation) << c.program;
    EXPECT_EQ(exit_code(run.end), 0) << run.err;
  }
}

TEST_F(HostInterfaceTest, TheRunEndsAfterTheLastSelectedPage) {
  TestHost host;
  no_thumbnails(host);
  fs::path second = folder() / "second.ps";
  write_file(second, "(second file ran) print flush\n");
  fs::path first = folder() / "five.ps";
  write_file(first, "showpage showpage showpage (after page three) print flush showpage showpage\n");
  fs::path parameters = folder() / "q5par.tmp";
  write_file(parameters, "/silent\r\n/pages=3\r\n" + first.string() + "\r\n");
  ASSERT_TRUE(host.Block().WriteString(kParameterFile, kPathBytes, parameters.string()));
  ASSERT_TRUE(host.Block().WriteString(kArgument, kPathBytes, second.string()));
  host.Start();
  HostRun run;
  std::vector<PageReport> reports = page_reports(host, run);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].input_page, 3);
  EXPECT_EQ(reports[0].file, (folder() / "second.3.tif").string()) << "the output base is the last input's";
  EXPECT_EQ(run.out.find("after page three"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("second file ran"), std::string::npos) << run.out;
  EXPECT_EQ(run.text.find("after page three"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("second file ran"), std::string::npos) << run.text;
  EXPECT_EQ(exit_code(run.end), 0) << run.err;
  EXPECT_EQ(run.status_plus_one, 1);
}

TEST_F(HostInterfaceTest, AnErrorInTheProgramIsTheStatusInTheBlock) {
  TestHost host;
  start_program(host, "broken.ps", "showpage nosuchoperator\n", {"/silent"});
  HostRun run = host.Finish();
  EXPECT_NE(run.text.find("undefined"), std::string::npos) << run.text;
  EXPECT_EQ(exit_code(run.end), 1) << run.end.Describe();
  EXPECT_EQ(run.status_plus_one, 2);
  EXPECT_EQ(run.Codes().back(), q5::HOST_DONE);
}

// An error in a page-device procedure, which the job goes on past, reaches
// the host's text as any error does, and so does the count of lost pages.
TEST_F(HostInterfaceTest, AFailingEndPageIsSaidInTheHostsTextAndIsTheStatus) {
  TestHost host;
  start_program(host, "endpage.ps", "<< /EndPage { pop pop nosuchname true } >> setpagedevice showpage showpage\n",
                {"/silent"});
  HostRun run = host.Finish();
  for (const char* said : {"%%[ Error: undefined; OffendingCommand: nosuchname ]%%",
                           "undefined in the page device's EndPage procedure", "2 pages were not output"})
    EXPECT_NE(run.text.find(said), std::string::npos) << said << "\n" << run.text;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(exit_code(run.end), 1) << run.end.Describe();
  EXPECT_EQ(run.status_plus_one, 2);
}

TEST_F(HostInterfaceTest, TheHostCancelsARunningProgram) {
  TestHost host;
  start_program(host, "endless.ps", "{} loop\n");
  // q5 sees the cancel at its next progress report.
  HostRun run = host.Finish([&](const ChannelRecord& r, TestHost& h) {
    if (r.code == q5::HOST_PROGRESS) h.Block().StoreInt32(kCancel, 1);
  });
  EXPECT_EQ(exit_code(run.end), 1) << run.end.Describe() << run.err;
  EXPECT_EQ(run.status_plus_one, 2);
  EXPECT_EQ(run.Codes().back(), q5::HOST_DONE);
}

TEST_F(HostInterfaceTest, TheHostAnswersAProgramsMessageBox) {
  // Any reply is a yes; the host says no through the cancel word, which q5
  // resets, so the run goes on.
  struct Case {
    std::size_t field;
    const char* printed;
  };
  for (const Case& c : {Case{kReply, "true"}, Case{kCancel, "false"}}) {
    SCOPED_TRACE(c.printed);
    TestHost host;
    start_program(host, "ask.ps", "statusdict begin (Go on?) messagebox end =\n(after) =\n", {"/silent"});
    std::string asked;
    HostRun run = host.Finish([&](const ChannelRecord& r, TestHost& h) {
      if (r.code != q5::HOST_MESSAGE_BOX) return;
      asked = h.Block().ReadString(kMessageText, kMessageTextBytes);
      h.Block().StoreInt32(c.field, 1);
    });
    EXPECT_EQ(asked, "Go on?");
    EXPECT_NE(run.text.find(std::string(c.printed) + "\r\nafter\r\n"), std::string::npos) << run.text;
    EXPECT_EQ(host.Block().LoadInt32(kCancel), 0);
    EXPECT_EQ(exit_code(run.end), 0) << run.err;
    EXPECT_EQ(run.status_plus_one, 1);
  }
}

TEST_F(HostInterfaceTest, KillingTheHostEndsQ5WithTheCancelStatus) {
  // q5 outlives its host; as the host's parent this test inherits it and can
  // see how it ended.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  fs::path comments = folder() / "comments.txt";
  fs::path endless = folder() / "endless.ps";
  write_file(endless, "{} loop\n");
  // Opening a pipe that nobody writes blocks outside the interpreter's loop.
  fs::path pipe = folder() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::path blocked = folder() / "blocked.ps";
  write_file(blocked, "showpage (" + pipe.string() + ") (r) file read\n");
  struct Case {
    const char* what;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"waiting on a question", {"/%=" + comments.string(), empty_input().string()}},
      {"running a program", {endless.string()}},
      {"blocked outside the interpreter", {blocked.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(comments, "keep");
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The host starts q5 and reports its first message (the question, the
    // loop's progress, the page). Then it is killed.
    platform::ChildProcess host({Q5_TEST_HOST, c.words, {{out[1], 1}}});
    ::close(out[1]);
    FILE* report = ::fdopen(out[0], "r");
    ASSERT_NE(report, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, report), nullptr);
    std::fclose(report);
    std::istringstream line_words(line);
    pid_t q5_pid = 0;
    std::string block_name;
    line_words >> q5_pid >> block_name;
    ASSERT_GT(q5_pid, 0) << line;
    // The block outlives the host: q5 leaves its status there.
    platform::SharedMemory block = platform::SharedMemory::Open(block_name, kThumbPixels, kMaxBlockBytes);
    ::shm_unlink(("/" + block_name).c_str());  // the killed host cannot remove it
    auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.KillGroup());
    host.Wait();

    int status = 0;
    pid_t reaped = 0;
    // q5 looks at its host ten times a second and ends itself within a
    // second at most. The bound is far above that, so that a loaded machine
    // or a sanitizer build cannot fail the test; a q5 that missed the host's
    // death would run or wait for ever.
    auto deadline = killed + std::chrono::seconds(20);
    while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
      reaped = ::waitpid(q5_pid, &status, WNOHANG);
      if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reaped == 0) {
      ::kill(q5_pid, SIGKILL);
      ::waitpid(q5_pid, &status, 0);
    }
    ASSERT_EQ(reaped, q5_pid) << "q5 did not end after its host was killed";
    ASSERT_TRUE(WIFEXITED(status)) << "q5 ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(block.LoadInt32(kExitStatusPlusOne), 2);
    EXPECT_EQ(read_file(comments), "keep");
  }
}

}  // namespace
