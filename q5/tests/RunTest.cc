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
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "common/tests/TestFolder.h"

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

struct RunTest : tessel::test_support::FolderTest {
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() / name, std::ios::binary) << bytes;
    return name;
  }

  Result q5(const std::vector<std::string>& args) { return run_program(Q5_BINARY, args, folder()); }

  // What the file prints, without the running-time line that ends every run.
  static std::string printed(const Result& r) {
    std::string out = r.out;
    auto at = out.rfind("% Running time: ");
    if (at != std::string::npos && (at == 0 || out[at - 1] == '\n')) out.erase(at);
    return out;
  }

  // Runs the program as a file: status 0 and exactly that printed.
  void expect_printed(const std::string& program, const std::string& text) {
    Result r = q5({write("program.ps", program)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(printed(r), text) << program;
  }

  std::string ghostscript(const std::string& file) {
    Result r = run_program("gs", {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", file}, folder());
    return r.out;
  }
};

// Programs whose printing the language fixes.
const char* const programs[] = {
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

TEST_F(RunTest, PrintsWhatGhostscriptPrints) {
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  tessel::testing::CaseSample sample("programs", 1);
  for (const char* program : programs) {
    if (!sample.take()) continue;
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

TEST_F(RunTest, AnErrorInAFileThatRunRunsIsReported) {
  // The file that run runs ends at its error, reported as an input file's;
  // the file that ran it goes on, and the run ends with status 1.
  write("inner.ps", "(in) = 1 0 div (not printed) =\n");
  write("outer.ps", "(inner.ps) run (after) = (clean.ps) run\n");
  write("clean.ps", "(clean) =\n");
  Result r = q5({"outer.ps"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(printed(r), "in\n%%[ Error: undefinedresult; OffendingCommand: div ]%%\nafter\nclean\n");
  r = q5({write("good.ps", "(clean.ps) run (clean.ps) run\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "clean\nclean\n");
}

TEST_F(RunTest, EndsWithTheRunningTime) {
  Result r = q5({write("empty.ps", "")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The seconds depend on the machine (a sanitizer build runs for one or more).
  EXPECT_TRUE(std::regex_match(r.out, std::regex("% Running time: [0-9]+ seconds\n"))) << r.out;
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

TEST_F(RunTest, ShowpageReachesThePreviewWriter) {
  Result r = q5({write("page.ps", "showpage showpage (done) =\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "%% Preview resolution: 72 dpi\ndone\n");
}

TEST_F(RunTest, ImageTypesAreResources) {
  expect_printed("[1 2 3 4] { /ImageType resourcestatus { pop pop true } { false } ifelse = } forall\n",
                 "true\nfalse\ntrue\ntrue\n");
}

TEST_F(RunTest, ABrokenOrMissingStartUpFileEndsTheRun) {
  // A copy of the program in a folder of its own, with its own start-up file.
  fs::path program = folder() / "bin" / "q5";
  fs::create_directories(program.parent_path());
  fs::copy_file(Q5_BINARY, program);
  std::string file = write("hello.ps", "(hello) =\n");

  Result r = run_program(program.string(), {file}, folder());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The start-up file " + (program.parent_path() / "q5init.ps").string() + " cannot be read"),
            std::string::npos)
      << r.err;

  // An error in the start-up file is not ignored, though no handler exists yet.
  std::ofstream(program.parent_path() / "q5init.ps") << "/a 1 def nosuchname /b 2 def\n";
  r = run_program(program.string(), {file}, folder());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ended in an error: undefined in nosuchname"), std::string::npos) << r.err;
  EXPECT_EQ(printed(r), "");
}

TEST_F(RunTest, PdfInputGoesToTheReader) {
  // A header and nothing else: the reader's error, and status 1.
  Result r = q5({"/pdf", write("doc.pdf", "%PDF-1.4\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot read the PDF file: "), std::string::npos) << r.err;
}

// ---- The VM image ----

// A copy of the program in a folder of its own, with the start-up file
// beside it and, when asked, the build's image.
struct ProgramCopy {
  fs::path program;

  ProgramCopy(const fs::path& folder, bool with_image) : program(folder / "q5") {
    fs::create_directories(folder);
    fs::path built(Q5_BINARY);
    fs::copy_file(built, program);
    fs::copy_file(built.parent_path() / "q5init.ps", folder / "q5init.ps");
    if (with_image) fs::copy_file(image_of(built), image());
  }
  static fs::path image_of(const fs::path& program) { return fs::path(program).replace_extension(".VM"); }
  fs::path image() const { return image_of(program); }
  fs::path startup() const { return program.parent_path() / "q5init.ps"; }
  // Writes the image as the build does: the start-up file, then quit, under /savevm.
  Result write_image(const fs::path& folder, const std::string& extra = "") const {
    fs::path input = program.parent_path() / "q5savevm.ps";
    q5_write(input, read_file(startup()) + "\n" + extra + "quit\n");
    return run_program(program.string(), {"/silent", "/savevm", input.string()}, folder);
  }
  static void q5_write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
};

TEST_F(RunTest, TheBuildWritesTheImageReproducibly) {
  fs::path built_image = ProgramCopy::image_of(Q5_BINARY);
  ASSERT_TRUE(fs::exists(built_image)) << "the build writes " << built_image;
  // Two more runs of /savevm, each beside its own copy of the program.
  ProgramCopy a(folder() / "a", false), b(folder() / "b", false);
  for (const ProgramCopy* copy : {&a, &b}) {
    Result r = copy->write_image(folder());
    EXPECT_EQ(r.status, 0) << r.err;
    // stdinbuf, over the main input's buffer, is left out without a word.
    EXPECT_EQ(r.out.find("pointer reloc error"), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(copy->image()));
  }
  std::string image = read_file(a.image());
  EXPECT_GT(image.size(), 24u);
  EXPECT_TRUE(image == read_file(b.image())) << "two writes of the image differ";
  EXPECT_TRUE(image == read_file(built_image)) << "the build's image differs from a fresh write";
}

TEST_F(RunTest, ARunLoadsTheImageInsteadOfRunningTheStartUpFile) {
  ProgramCopy copy(folder() / "bin", false);
  // An image with one more definition, made by the start-up file and a line.
  Result r = copy.write_image(folder(), "/imagemarker (defined when the image was made) def\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A start-up file that would fail: a run that reads it cannot succeed.
  ProgramCopy::q5_write(copy.startup(), "nosuchname\n");
  std::string file = write("marker.ps", "imagemarker = (x) ==\n");
  r = run_program(copy.program.string(), {file}, folder());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(printed(r), "defined when the image was made\n(x)\n");
  // Without the image the start-up file runs (and here fails).
  fs::remove(copy.image());
  r = run_program(copy.program.string(), {file}, folder());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ended in an error: undefined in nosuchname"), std::string::npos) << r.err;
}

TEST_F(RunTest, ProgramsRunTheSameFromTheImageAsFromTheStartUpFile) {
  ProgramCopy without_image(folder() / "bin", false);
  std::vector<std::string> cases(std::begin(programs), std::end(programs));
  cases.insert(cases.end(), {
                                "(before) = 1 (a) add (after) =\n",
                                "nosuchname\n",
                                "systemdict length = errordict length = userdict length = $error length =\n",
                                "statusdict /switches get ==\n",
                                "save /a 1 def restore userdict /a known = { pop } stopped =\n",
                            });
  tessel::testing::CaseSample sample("programs");
  for (const std::string& program : cases) {
    if (!sample.take()) continue;
    std::string file = write("prog.ps", program);
    Result from_image = q5({file});
    Result from_startup = run_program(without_image.program.string(), {file}, folder());
    EXPECT_EQ(from_image.status, from_startup.status) << program;
    EXPECT_EQ(printed(from_image), printed(from_startup)) << program;
  }
}

TEST_F(RunTest, ADamagedImageOrOneOfAnotherBuildIsRefused) {
  std::string file = write("hello.ps", "(hello) =\n");
  const std::string other_build = "The VM file was written by another build of the program\n";
  const std::string not_read = "A VM filet nem siker\xC3\xBClt beolvasni!\n";
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::string message;
  } cases[] = {
      {"a byte in the middle", [](std::string& i) { i[i.size() / 2] ^= 0x40; }, "VM file is damaged\n"},
      {"cut short", [](std::string& i) { i.resize(i.size() - 100); }, "VM file is damaged\n"},
      {"not an image", [](std::string& i) { i.replace(0, 4, "%!PS"); }, "VM file is damaged\n"},
      {"a byte more", [](std::string& i) { i += '\0'; }, "VM file is damaged\n"},
      {"another format version", [](std::string& i) { i[4] ^= 1; }, other_build + not_read},
      {"another operator table", [](std::string& i) { i[8] ^= 1; }, other_build + not_read},
      {"another object layout", [](std::string& i) { i[12] ^= 1; }, other_build + not_read},
  };
  for (const Case& c : cases) {
    ProgramCopy copy(folder() / c.what, true);
    std::string image = read_file(copy.image());
    c.change(image);
    ProgramCopy::q5_write(copy.image(), image);
    Result r = run_program(copy.program.string(), {file}, folder());
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(printed(r), "") << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

// ---- The end of the last job ----

TEST_F(RunTest, TheLastJobIsRestoredAndItsStreamsClosed) {
  // Procedure targets left open (and reachable) at levels 0, 1 and 2: the
  // end of the job closes them, the levels undone innermost first, and the
  // stream of level 0 after the restore (it sees level 0's value).
  expect_printed(
        "/closer { { { pop } { (closed: ) print print ( ) print v = } ifelse 16 string } } def\n"
        "/v (level 0) def\n"
        "/s0 closer /NullEncode filter def s0 (zero) writestring\n"
        "save pop /v (level 1) def /s1 closer /NullEncode filter def s1 (one) writestring\n"
        "save pop /v (level 2) def /s2 closer /NullEncode filter def s2 (two) writestring\n"
        "(end of file) =\n",
        "end of file\n"
        "closed: two level 2\n"
        "closed: one level 1\n"
        "closed: zero level 0\n");
}

TEST_F(RunTest, AProcedureTargetOutlivesACollection) {
  expect_printed(
        "/buf 100 string def /t { pop pop buf } /NullEncode filter def\n"
        "0 1 2000 { pop /junk 20 array def } for 2 vmreclaim\n"
        "0 1 2000 { pop /junk [ 1 2 3 4 5 6 ] def } for\n"
        "t (abc) writestring t flushfile (written) =\n",
        "written\n");
}

// A dictionary that only the graphics state holds, grown after a save: a
// collection keeps the slots it grew into (the save's record of its header
// is no reason to skip them).
TEST_F(RunTest, ADictionaryGrownAfterASaveKeepsItsEntriesThroughACollection) {
  expect_printed(
        "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction {pop} >> sethalftone\n"
        "save\n"
        "currenthalftone /X 1 put currenthalftone /Y (kept) put\n"
        "1 vmreclaim 0 1 200 { pop 64 string pop } for\n"
        "currenthalftone /X get = currenthalftone /Y get = currenthalftone length =\n"
        "restore currenthalftone /X known =\n",
        "1\nkept\n6\nfalse\n");
}

}  // namespace
