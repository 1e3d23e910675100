// The q5 program as a user meets it: started as a child process with its own
// settings folder, its output and exit status checked from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/TextDecode.h"
#include "common/tests/TestFolder.h"
#include "q5/devices/tests/SanitizedBuild.h"
#include "q5/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

using q5_test::read_file;
using q5_test::write_file;

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;
};

struct CliTest : tessel::test_support::FolderTest {
  fs::path config = folder() / "config";
  fs::path ini = config / "Nordquill" / "Q5" / "q5.ini";

  // A program that runs q5 (its words come before q5's path), such as a tracer.
  std::vector<std::string> wrapper;

  Child start(const std::vector<std::string>& args, rlim_t addressLimit = RLIM_INFINITY) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      ::chdir(folder().c_str());
      // A q5 that never ends (a signal it did not act on) ends the run.
      ::alarm(120);
      if (addressLimit != RLIM_INFINITY) {
        const struct rlimit limit {addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<std::string> copies = wrapper;
      copies.push_back(Q5_BINARY);
      copies.insert(copies.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(copies[0].c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    child.out = out[0];
    child.err = err[0];
    return child;
  }

  struct Result {
    int status;
    std::string out, err;
  };

  Result finish(Child child) {
    Result r;
    // Standard error first: it carries most; the pipes are small and the child is quick.
    r.err = drain(child.err);
    r.out = drain(child.out);
    ::close(child.err);
    ::close(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return r;
  }

  Result run(const std::vector<std::string>& args) { return finish(start(args)); }
};

// What a command printed on both channels, and its exit status.
struct CommandRun {
  int status = -1;
  std::string out;
};

CommandRun run_command(const std::string& command) {
  CommandRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Reads the child's standard output until `marker` has come; false when it
// ended first.
bool read_until(const Child& child, const std::string& marker, std::string& seen) {
  char c;
  while (seen.find(marker) == std::string::npos && ::read(child.out, &c, 1) == 1) seen += c;
  return seen.find(marker) != std::string::npos;
}

// The settings file of a first run, byte for byte.
std::string first_run_ini() {
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TESSEL_SOURCE_DIR is not set";
  return source ? read_file(fs::path(source) / "q5/core/host/tests/data/first-run.ini") : std::string();
}

TEST_F(CliTest, NoInputPrintsBannerAndHelpAndExitsWithOne) {
  Result r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("q5 - PostScript, PDF interpreter v2.8.001, ", 0), 0u) << r.err;
  auto help = r.err.find("\n\nq5 <input[.c00,.prn,.ps,.pre,.eps]>\n\nOutput file: /o=<filenev>\n"
                         "/notices print library copyright notices\n/pdf parse PDF file\n");
  EXPECT_NE(help, std::string::npos) << r.err;
  // The writers' lines of the help are UTF-8, as everything q5 prints.
  EXPECT_NE(r.err.find("\nÜres oldalak kihagyva: /noempty\nRácsázás: /freq=<lpi> /angle=<fok>\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nPreview felbontás: /pvr=<dot/inch>\n"), std::string::npos) << r.err;
  EXPECT_TRUE(common::IsValidUtf8(r.err)) << r.err;
}

TEST_F(CliTest, NoticesExitWithZero) {
  Result r = run({"/notices", "never-read.ps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Independent JPEG Group"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OpenJPEG"), std::string::npos);
  EXPECT_NE(r.out.find("zlib"), std::string::npos);
}

TEST_F(CliTest, MissingInputFile) {
  Result r = run({"abc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The input file abc.txt is not found\n"), std::string::npos) << r.err;
}

// Standard error that is not a terminal (a log) gets the progress as
// whole lines: a run long enough for the half-second heartbeat to report
// writes no carriage return there.
TEST_F(CliTest, ProgressInALogIsWholeLines) {
  write_file(folder() / "busy.ps", "/t usertime def { usertime t sub 1100 gt { exit } if } loop\n");
  Result r = run({"busy.ps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" byte "), std::string::npos) << "no progress reported: " << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

// The page geometry switches reach the default matrix; geometry that
// cannot make a page ends the run with a message and status 1.
TEST_F(CliTest, GeometrySwitchesSetThePage) {
  write_file(folder() / "page.ps", "matrix defaultmatrix ==\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"/r=72", "/x=.612", "/y=.792", "page.ps"}, 0, "[1.0 0.0 0.0 -1.0 0.0 792.0]\n", ""},
      {{"/r=72", "/x=.612", "/y=.792", "/la", "page.ps"}, 0, "[0.0 1.0 1.0 0.0 0.0 0.0]\n", ""},
      {{"/r=0", "page.ps"}, 1, "", "Error: bad resolutions (0.0,0.0)\n"},
      {{"/x=.300000", "page.ps"}, 1, "", "A film mérete túl nagy (10583333*30000 pixel)\n"},
  };
  for (const Case& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("% Running time")), c.out) << c.args[0];
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliTest, AMissingInputNamedByAnAbsolutePathIsReportedAsMissing) {
  struct Case {
    std::string word;
    std::string error;
  } cases[] = {
      {(folder() / "absent.ps").string(), "The input file " + (folder() / "absent.ps").string() + " is not found\n"},
      {"/nosuchfolder/a=b/x", "The input file /nosuchfolder/a=b/x is not found\n"},
      // A word that reads as a switch stays one.
      {"/nosuchswitch", "Warning: unknown switch /nosuchswitch\n"},
      {"/nosuch=/a/b", "Warning: unknown switch /nosuch=/a/b\n"},
  };
  for (const Case& c : cases) {
    Result r = run({c.word});
    EXPECT_EQ(r.status, 1) << c.word;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.word << "\n" << r.err;
    bool is_switch = c.error.find("unknown switch") != std::string::npos;
    EXPECT_EQ(r.err.find("unknown switch") != std::string::npos, is_switch) << c.word << "\n" << r.err;
  }
  // An existing file named so runs.
  write_file(folder() / "there.ps", "(ran) =\n");
  Result r = run({"/silent", (folder() / "there.ps").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ran\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, SettingsFileIsCreatedCompletedAndObeyed) {
  Result r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(ini), first_run_ini());
  EXPECT_EQ(fs::status(ini).permissions() & fs::perms::others_write, fs::perms::none);

  // An emptied key is written back; words in default_parameters come first.
  std::string edited = first_run_ini();
  edited.replace(edited.find("SetupSpace=20000"), 16, "SetupSpace=");
  edited.replace(edited.find("default_parameters="), 19, "default_parameters=/notices");
  write_file(ini, edited);
  r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = first_run_ini();
  expected.replace(expected.find("default_parameters="), 19, "default_parameters=/notices");
  EXPECT_EQ(read_file(ini), expected);

  // A //default_parameters word comes too late to add words, and is not written.
  write_file(ini, first_run_ini());
  r = run({"//default_parameters=/notices"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(ini), first_run_ini());
}

TEST_F(CliTest, TermAndHangUpEndTheRunAsCtrlCWithTheTempFolderRemoved) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // The child makes its private temp folder here (at its first file
    // operation, when it works out what the program may reach).
    fs::path tmp = folder() / ("tmp" + std::to_string(signal));
    fs::create_directories(tmp);
    write_file(folder() / "loop.ps", "(loop.ps) status pop pop pop pop pop (started) = flush { } loop\n");
    const char* was = std::getenv("TMPDIR");
    std::string saved = was ? was : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    Child child = start({"loop.ps"});
    if (was) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    std::string out;
    char c;
    while (out.find("started\n") == std::string::npos && ::read(child.out, &c, 1) == 1) out += c;
    ASSERT_NE(out.find("started\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::is_empty(tmp)) << signal;
    ::kill(child.pid, signal);
    Result r = finish(child);
    EXPECT_EQ(r.status, 1) << signal << r.err;
    EXPECT_TRUE(fs::is_empty(tmp)) << signal;
  }
}

TEST_F(CliTest, SecondCtrlCEndsABlockedRunWith255) {
  fs::path fifo = folder() / "words.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Child child = start({"@" + fifo.string()});
  // The banner is written before the words are read, so the child has its
  // Ctrl+C handler by now and is about to block opening the FIFO.
  std::string err;
  char c;
  while (err.find("\n\n") == std::string::npos && ::read(child.err, &c, 1) == 1) err += c;
  ASSERT_NE(err.find("\n\n"), std::string::npos) << err;
  // The first Ctrl+C only raises the flag; the child waits on. Further ones
  // end it. Keep sending until it has gone, in case two arrived as one.
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 200 && done == 0; ++i) {
    ::kill(child.pid, SIGINT);
    ::usleep(50000);
    done = ::waitpid(child.pid, &status, WNOHANG);
  }
  if (done == 0) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
    FAIL() << "q5 did not end on Ctrl+C";
  }
  ::close(child.out);
  ::close(child.err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

// A conversion stopped by a signal at a known point: afterwards the output
// folder holds a work file that qpdf passes with the pages finished, or
// nothing; never a temporary q5 could have removed; the status is not 0.
// Without a terminal the last page's question is answered yes, so a page
// with marks on it is finished first.
TEST_F(CliTest, AStoppedConversionLeavesAWholeWorkFileOrNone) {
  const char* marks = "/marks { 0 1 3000 { pop newpath 100 100 moveto 300 rand 400 mod add 500 lineto 50 700 lineto "
                      "closepath rand 100 mod 100 div setgray fill } for } def\n";
  write_file(folder() / "pages.ps", std::string(marks) +
                                       "1 1 2 { marks showpage (page done) = flush } for\n"
                                       "(waits) = flush { } loop\n");
  write_file(folder() / "midpage.ps", std::string(marks) +
                                         "1 1 2 { marks showpage } for marks (mid page) = flush { } loop\n");
  // The page is finished under a hold: the second signal ends the process
  // at once, and no file gets the final name.
  write_file(folder() / "endpage.ps", std::string(marks) +
                                         "<< /EndPage { (in EndPage) = flush { } loop } >> setpagedevice\n"
                                         "marks (mid page) = flush { } loop\n");
  write_file(folder() / "input.ps", std::string(marks) + "1 1 8 { marks showpage } for\n");
  ASSERT_EQ(run({"/opdf", "/o=" + (folder() / "input").string(), "input.ps"}).status, 0);
  ASSERT_TRUE(fs::exists(folder() / "input.pdf"));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* marker;
    std::vector<int> signals;
    int pages;  // in the work file, -1 for none, 0 for "some"
    int status;
  };
  const Case cases[] = {
      {"SIGTERM between pages", {"/opdf", "/o=out", "pages.ps"}, "waits", {SIGTERM}, 2, 1},
      {"SIGINT mid-page", {"/opdf", "/o=out", "midpage.ps"}, "mid page", {SIGINT}, 3, 1},
      {"SIGHUP mid-page, with previews", {"/ppdf", "/o=out", "midpage.ps"}, "mid page", {SIGHUP}, 3, 1},
      {"a second signal while the last page is finished",
       {"/opdf", "/o=out", "endpage.ps"},
       "mid page",
       {SIGINT, SIGINT},
       -1,
       255},
      {"SIGINT converting a PDF", {"/ppdf", "/o=out", "input.pdf"}, "Converting page 3", {SIGINT}, 0, 1},
      {"SIGTERM updating a PDF", {"/spdf", "/o=out", "input.pdf"}, "Converting page 3", {SIGTERM}, -1, 1},
      {"SIGKILL mid-page", {"/opdf", "/o=out", "midpage.ps"}, "mid page", {SIGKILL}, -1, 1000 + SIGKILL},
  };
  for (const Case& c : cases) {
    Child child = start(c.args);
    std::string seen;
    ASSERT_TRUE(read_until(child, c.marker, seen)) << c.what << ": " << seen;
    ::kill(child.pid, c.signals.front());
    if (c.signals.size() > 1) {
      // The second once the first has been taken: the question was
      // answered and the page is being finished.
      ASSERT_TRUE(read_until(child, "in EndPage", seen)) << c.what << ": " << seen;
      ::kill(child.pid, c.signals.back());
    }
    const Result r = finish(child);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().filename().string().rfind("out", 0) == 0 || e.path().filename().string()[0] == '$')
        names.push_back(e.path().filename().string());
    if (c.signals.front() == SIGKILL) {
      // Nothing can clean up after SIGKILL: the temporary stays, under its
      // own name; the runner removes it (see the converter job's tests).
      EXPECT_EQ(names, std::vector<std::string>{"$pdf000$.$$$"}) << c.what;
    } else if (c.pages < 0) {
      EXPECT_EQ(names, std::vector<std::string>{}) << c.what;
      if (c.status == 1) {
        EXPECT_NE(r.err.find("Stopped: no output file was written"), std::string::npos) << r.err;
      }
    } else {
      ASSERT_EQ(names, std::vector<std::string>{"out.pdf"}) << c.what;
      const std::string work = (folder() / "out.pdf").string();
      const CommandRun check = run_command("qpdf --check '" + work + "'");
      EXPECT_EQ(check.status, 0) << c.what << ": " << check.out;
      const int pages = std::atoi(run_command("qpdf --show-npages '" + work + "'").out.c_str());
      if (c.pages > 0) {
        EXPECT_EQ(pages, c.pages) << c.what;
      } else {
        EXPECT_TRUE(pages >= 2 && pages <= 3) << c.what << ": " << pages;
      }
      EXPECT_NE(r.err.find("Stopped: " + work + " holds the pages finished"), std::string::npos) << r.err;
    }
    for (const std::string& name : names) fs::remove(folder() / name);
  }
}

// Under an address-space limit the interpreter's memory region shrinks to
// fit: the bundled sample converts under ulimit -v 1000000.
TEST_F(CliTest, TheSampleConvertsUnderAnAddressSpaceLimit) {
  // The address sanitizer's shadow memory alone needs terabytes of address
  // space: a sanitized q5 cannot start under any such limit.
  if (q5_test::kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under ulimit -v";
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TESSEL_SOURCE_DIR is not set";
  const std::string sample = (fs::path(source) / "q5/samples/page.ps").string();
  const std::vector<std::string> args{"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/o=sample", sample};
  Result r = finish(start(args, rlim_t{1000000} * 1024));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_command("qpdf --check '" + (folder() / "sample.pdf").string() + "'").status, 0);
  // Too little for even the VM image: a clear refusal, not a crash.
  r = finish(start(args, rlim_t{100000} * 1024));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The address-space limit (ulimit -v 100000)"), std::string::npos) << r.err;
}

// Freed VM stays for reuse up to a bound, and what goes back to the system
// goes in a few large runs: a call per freed block made the system's share
// of a job's time the larger one. The calls that give memory back are
// counted by strace: a job that makes 200 fresh 64 KB strings a page, and
// one that keeps them until the VM runs out (under an address-space limit,
// which keeps its region small).
TEST_F(CliTest, FreedMemoryGoesBackInFewCalls) {
  // The leak checker cannot run under a tracer, nor the address sanitizer
  // under an address-space limit; the release itself is plain C++.
  if (q5_test::kSanitized) GTEST_SKIP() << "the sanitizers cannot run under strace or ulimit -v";
  ASSERT_EQ(run_command("strace -V").status, 0)
      << "strace is missing: install the Debian package strace (scripts/setup)";
  write_file(folder() / "strings.ps", "%!PS\n1 1 10 { 0 1 199 { pop 65535 string pop } for\n"
                                      "72 72 moveto 100 100 rlineto stroke showpage } for\n");
  write_file(folder() / "fill.ps", "%!PS\n/keep null def { /keep [keep 65535 string] def } loop\n");
  const struct {
    std::vector<std::string> args;
    rlim_t addressLimit;
    int status;
    const char* said;
  } cases[] = {
      {{"/opdf", "strings.ps"}, RLIM_INFINITY, 0, ""},
      {{"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/o=line", "strings.ps"}, RLIM_INFINITY, 0, ""},
      {{"/opdf", "fill.ps"}, rlim_t{400000} * 1024, 1, "Out of memory"},
  };
  const fs::path trace = folder() / "madvise.txt";
  wrapper = {"/usr/bin/strace", "-f", "--seccomp-bpf", "-e", "trace=madvise", "-o", trace.string()};
  for (const auto& c : cases) {
    const std::string what = c.args[0] + " " + c.args.back();
    Result r = finish(start(c.args, c.addressLimit));
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << what << ": " << r.err;
    std::istringstream lines(read_file(trace));
    int releases = 0;
    for (std::string line; std::getline(lines, line);) releases += line.find("MADV_DONTNEED") != std::string::npos;
    EXPECT_LE(releases, 10) << what;
  }
}

}  // namespace
