// Running PostScript files with the q5 program: what they print, the error
// report and the exit status, checked from outside. Where the language fixes
// the text, Ghostscript run on the same file is the reference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs the program with standard output and error going to files, so that
// neither can fill a pipe and stall the child.
Result run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& folder) {
  fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<std::string> copies = args;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  Result r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

struct RunTest : testing::Test {
  fs::path folder = platform::PrivateTempFolder() / testing::UnitTest::GetInstance()->current_test_info()->name();

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return name;
  }

  Result q5(const std::vector<std::string>& args) { return run_program(Q5_BINARY, args, folder); }

  // What the file prints, without the running-time line that ends every run.
  static std::string printed(const Result& r) {
    std::string out = r.out;
    auto at = out.rfind("% Running time: ");
    if (at != std::string::npos && (at == 0 || out[at - 1] == '\n')) out.erase(at);
    return out;
  }

  std::string ghostscript(const std::string& file) {
    Result r = run_program("gs", {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", file}, folder);
    return r.out;
  }
};

TEST_F(RunTest, PrintsWhatGhostscriptPrints) {
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const char* programs[] = {
      "(Hello, world) =\n",
      "1 2 add = 7 3 sub == -5 = 16#7F = true = false ==\n",
      "[1 (x) /y [2 3] {4 add} true null] ==\n",
      "{1 {2} exch /n cvx [ ]} ==\n",
      "(a\\nb\\t\\(c\\)\\\\d\\001\\377\\r\\b\\f\\177~ \\200) ==\n",
      "/add load == /add load = mark == 1 dict == () == null == (x) cvx ==\n",
      "/name = /name == /name cvx == (text) = 3 string ==\n",
      "3.5 == 0.25 = -1.5 == 100.0 =\n",
      "[ 0 1 300 { } for ] ==\n",
      "(abcdef) 2 3 getinterval == [1 2 3] 1 2 getinterval ==\n",
      "1 (two) /three [4] pstack clear (s) /n 5 stack\n",
      "{ 1 (a) add } stopped = (after) =\n",
      "/f { dup 1 le { pop 1 } { dup 1 sub f mul } ifelse } def 10 f =\n",
  };
  for (const char* program : programs) {
    std::string file = write("prog.ps", program);
    Result r = q5({file});
    EXPECT_EQ(r.status, 0) << program << r.err;
    EXPECT_EQ(printed(r), ghostscript(file)) << program;
  }
}

TEST_F(RunTest, AnErrorIsReportedAndTheRestOfTheFileSkipped) {
  struct Case {
    const char* program;
    const char* printed;
  } cases[] = {
      {"(before) = 1 (a) add (after) =\n", "before\n%%[ Error: typecheck; OffendingCommand: add ]%%\n"},
      {"nosuchname\n", "%%[ Error: undefined; OffendingCommand: nosuchname ]%%\n"},
      {"1 0 idiv\n", "%%[ Error: undefinedresult; OffendingCommand: idiv ]%%\n"},
      {"{ pop } loop\n", "%%[ Error: stackunderflow; OffendingCommand: pop ]%%\n"},
      {"/a 1 def errordict /typecheck { (mine) = stop } put 1 (a) add\n",
       "mine\n"},
  };
  for (const Case& c : cases) {
    Result r = q5({write("bad.ps", c.program)});
    EXPECT_EQ(r.status, 1) << c.program;
    EXPECT_EQ(printed(r), c.printed) << c.program;
  }
}

TEST_F(RunTest, AFailingFileDoesNotStopTheNext) {
  write("a.ps", "(a) = undefinedname (not printed) =\n");
  write("b.ps", "(b) =\n");
  Result r = q5({"a.ps", "b"});  // the second found with its extension
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printed(r), "a\n%%[ Error: undefined; OffendingCommand: undefinedname ]%%\nb\n");
  // Each file starts afresh on the dictionary stack the first one left.
  write("c.ps", "/x 42 def\n");
  write("d.ps", "x =\n");
  r = q5({"c.ps", "d.ps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "42\n");
}

TEST_F(RunTest, EndsWithTheRunningTime) {
  Result r = q5({write("empty.ps", "")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "% Running time: 0 seconds\n");
}

TEST_F(RunTest, ExitStatusSetFromPostScript) {
  Result r = q5({write("status.ps", "statusdict begin 3 setexitstatus end\n")});
  EXPECT_EQ(r.status, 3);
}

TEST_F(RunTest, ArgumentsAndSwitchesAreInStatusdict) {
  write("args.ps", "statusdict /args get dup length = 1 get = statusdict /switches get ==\n");
  Result r = q5({"/silent", "args"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "2\nargs\n[(/silent) (args)]\n");
}

TEST_F(RunTest, DosEpsRunsItsPostScriptSection) {
  std::string section = "(inside) =\n";
  std::string header = "\xC5\xD0\xD3\xC6";
  auto le32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  header += le32(30) + le32(static_cast<std::uint32_t>(section.size()));
  header.resize(30, '\0');
  Result r = q5({write("fig.eps", header + section + "(outside) =\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "inside\n");
}

TEST_F(RunTest, ShowpageReachesTheDeviceAndPrintsNothing) {
  Result r = q5({write("page.ps", "showpage showpage (done) =\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "done\n");
}

TEST_F(RunTest, ABrokenOrMissingStartUpFileEndsTheRun) {
  // A copy of the program in a folder of its own, with its own start-up file.
  fs::path program = folder / "bin" / "q5";
  fs::create_directories(program.parent_path());
  fs::copy_file(Q5_BINARY, program);
  std::string file = write("hello.ps", "(hello) =\n");

  Result r = run_program(program.string(), {file}, folder);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The start-up file " + (program.parent_path() / "q5init.ps").string() + " cannot be read"),
            std::string::npos)
      << r.err;

  // An error in the start-up file is not ignored, though no handler exists yet.
  std::ofstream(program.parent_path() / "q5init.ps") << "/a 1 def nosuchname /b 2 def\n";
  r = run_program(program.string(), {file}, folder);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ended in an error: undefined in nosuchname"), std::string::npos) << r.err;
  EXPECT_EQ(printed(r), "");
}

TEST_F(RunTest, PdfInputIsRefusedForNow) {
  Result r = q5({"/pdf", write("doc.pdf", "%PDF-1.4\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The PDF reader is not part of this build"), std::string::npos) << r.err;
}

}  // namespace
