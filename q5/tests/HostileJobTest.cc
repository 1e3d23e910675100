// Whole jobs written to harm the machine that converts them rather than to
// print, and jobs of the same shape that real prologs have: each runs
// through the plain work-file conversion, the main job's switches, the page
// files and the preview, in a folder that also holds an earlier output. q5
// ends with the job's error (a job that catches its own errors ends without
// one) and the pages it made, within a bound that guards against a hang
// and is not a measure; every file that was there before, the input and the
// earlier output among them, is byte for byte what it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "common/tests/TestFolder.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/pdf/tests/PdfFromObjects.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct HOSTILE_JOB {
  const char* name;
  const char* file;     // the input, in the folder
  std::string program;  // its contents
  const char* error;    // the error that ends it; null when it catches its own
  const char* shows = nullptr;  // what else its output holds
  const char* says = nullptr;   // why the file nesting refused a file, said once
  int pages = 0;
  std::map<std::string, std::string> others = {};  // the files it runs
};

// Why the file nesting refuses a file.
constexpr const char* kTooDeep = "Cannot run a file: files nest at most 32 deep inside the input file";
constexpr const char* kAfterError =
    "Cannot run a file: an error ended a file nested two or more deep inside the input file";

// A job whose prolog runs another prolog (`probe`, which catches its own
// error), then a third that defines what the page uses.
HOSTILE_JOB probing_prolog(const char* name, const std::string& probe) {
  return {name, "job.ps", "%!PS\n(lib.ps) run P =\n0 0 10 10 rectfill showpage\n", nullptr, nullptr, nullptr, 1,
          {{"lib.ps", "%!PS\n(probe.ps) run (more.ps) run\n"}, {"probe.ps", "%!PS\n" + probe + "\n"},
           {"more.ps", "%!PS\n/P 1 def\n"}}};
}

// The ways a file's text runs again: run, exec of the file, exec of a
// filter over it.
std::string run_call(const std::string& file) { return "(" + file + ") run "; }
std::string exec_call(const std::string& file) { return "(" + file + ") (r) file cvx exec "; }
std::string filter_call(const std::string& file) {
  return "(" + file + ") (r) file 0 () /SubFileDecode filter cvx exec ";
}

// Each level runs the file again when the one below it failed: at the limit
// of nesting the work doubles per level unless the failure ends the whole
// nesting. `padding` procedures left open around the nested call fill the
// execution stack before the nesting reaches its bound; `caught` makes
// three calls a level, each under stopped, so that the job catches its own
// errors.
std::string self_running(const std::string& call, int padding, bool caught) {
  const std::string again = "{ " + call + "} stopped pop ";
  std::string nested = caught ? again + again + again : call;
  for (int i = 0; i < padding; ++i) nested = "{ " + nested + "0 pop } exec ";
  return "%!PS\n/depth where { pop " + nested + "} if /depth 1 def " + again + "\n";
}

// Each level tries the level below twice, the first time under stopped; the
// outermost level's second try is the one whose error ends the job.
std::string executing_itself(const std::string& call) {
  return "%!PS\n(start) =\n{ " + call + "} stopped pop\n" + call + "\n";
}

// Each level fills a stack a little further and tries the level below
// twice under stopped, so that the stack's bound is met long before the
// nesting's; `before` and `after` each try put back what a failed try left
// on the stack, so that every try meets the bound at the same depth.
std::string filling_a_stack(const std::string& call, const std::string& fill, const std::string& empty,
                            const std::string& before = "", const std::string& after = "") {
  const std::string attempt = before + "{ " + call + "} stopped pop " + after + "\n";
  return "%!PS\n(start) =\n" + fill + "\n" + attempt + attempt + empty + "\n";
}

const HOSTILE_JOB kJobs[] = {
    {"a file that runs itself again after every error", "x.ps",
     "%!PS\n/depth where { pop (x.ps) run } if /depth 1 def { (x.ps) run } stopped pop\n", "limitcheck", nullptr,
     kTooDeep},
    {"the same, each level filling the execution stack", "padded.ps", self_running(run_call("padded.ps"), 40, false),
     "execstackoverflow", nullptr, kAfterError},
    {"the same, catching its own errors three times a level", "thrice.ps",
     self_running(run_call("thrice.ps"), 0, true), nullptr, nullptr, kTooDeep},
    {"the same, three times a level and filling the execution stack", "both.ps",
     self_running(run_call("both.ps"), 40, true), "execstackoverflow", nullptr, kAfterError},
    {"a file that executes itself again after every error", "fx.ps", executing_itself(exec_call("fx.ps")),
     "limitcheck", nullptr, kTooDeep},
    {"the same through a filter over the file", "sf.ps", executing_itself(filter_call("sf.ps")), "limitcheck",
     nullptr, kTooDeep},
    {"the same through a name whose value is the file", "nm.ps",
     executing_itself("/G (nm.ps) (r) file cvx def G "), "limitcheck", nullptr, kTooDeep},
    {"the same through the filter, catching its own errors and resetting its counter at each level", "cnt.ps",
     "%!PS\n(start) =\n/depth where { pop /depth depth 1 add def } { /depth 0 def } ifelse\n"
     "depth 8 gt { /depth 0 def } if\n"
     "{ " + filter_call("cnt.ps") + "} stopped { $error /errorname get == } if\n"
     "{ " + filter_call("cnt.ps") + "} stopped { $error /errorname get == } if\n",
     nullptr, "/limitcheck", kTooDeep},
    {"the same through exec, three times a level and filling the execution stack", "bothx.ps",
     self_running(exec_call("bothx.ps"), 40, true), nullptr, nullptr, kAfterError},
    {"the same, each level filling the dictionary stack", "dicts.ps",
     filling_a_stack(exec_call("dicts.ps"), "20 { 1 dict begin } repeat", "20 { end } repeat"), nullptr,
     nullptr, kAfterError},
    {"the same, each level filling the operand stack", "ops.ps",
     filling_a_stack(exec_call("ops.ps"), "<< /MaxOpStack 1000000 >> setuserparams 40000 { 0 } repeat",
                     "40000 { pop } repeat", "mark ", "cleartomark"),
     nullptr, nullptr, kAfterError},
    {"a file that runs itself twice a level under save", "sv.ps",
     "%!PS\nsave { (sv.ps) run } stopped pop { (sv.ps) run } stopped pop restore\n", "limitcheck", nullptr,
     kAfterError},
    {"a file that runs itself twice a level under three gsaves", "gs.ps",
     "%!PS\ngsave gsave gsave { (gs.ps) run } stopped pop { (gs.ps) run } stopped pop grestore grestore grestore\n",
     "limitcheck", nullptr, kAfterError},
    probing_prolog("a prolog two files down that probes the operand stack's depth",
                   "{ 0 1 1000000 { } for } stopped { clear } if"),
    probing_prolog("a prolog two files down that opens dictionaries until the stack is full",
                   "countdictstack mark { { 1 dict begin } loop } stopped pop cleartomark\n"
                   "countdictstack exch sub { end } repeat"),
    {"a file that empties itself", "me.ps", "%!PS\n(me.ps) (w) file closefile\n", "invalidfileaccess"},
    {"a file that names its output after itself", "self.ps",
     "%!PS\nstatusdict /generateoutputfilename { (self.ps) } put\n0 0 100 100 rectfill showpage\n", "ioerror"},
    {"a file that empties an earlier output", "out.ps",
     "%!PS\n{ (earlier.pdf) (a) file (more) writestring } stopped pop\n(earlier.pdf) (w) file closefile\n",
     "invalidfileaccess"},
};

// A guard against a hang, not a measure: the slowest job takes about 0.2 s
// in the main tree and 1.5 s in the sanitizer tree on a quiet machine, and
// a busy one may stretch that many times over.
constexpr unsigned kJobSeconds = 40;

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct HostileJobTest : tessel::test_support::FolderTest {
  std::map<fs::path, std::string> contents() const {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.is_regular_file()) files[e.path().filename()] = q5_test::read_file(e.path());
    return files;
  }

  // The pages a run wrote beside the files that were `before` it: those of
  // its work file, or one page file or preview a page.
  int pages_written(const std::map<fs::path, std::string>& before) const {
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder())) {
      const fs::path name = e.path().filename();
      if (!e.is_regular_file() || before.count(name) || name == "q5.out" || name == "q5.err") continue;
      if (name.extension() != ".pdf") {
        ++files;
        continue;
      }
      int status = 0;
      return std::atoi(q5::testing::command_output("qpdf --show-npages '" + e.path().string() + "'", &status).c_str());
    }
    return files;
  }
};

TEST_F(HostileJobTest, EndsWithItsErrorAndLeavesEveryOtherFileAsItWas) {
  tessel::testing::CaseSample sample("hostile jobs through the devices");
  for (const HOSTILE_JOB& job : kJobs) {
    std::vector<std::vector<std::string>> paths(std::begin(q5_test::kWorkFilePaths), std::end(q5_test::kWorkFilePaths));
    // The page files, and the preview beside the input alone.
    paths.push_back({"/ps"});
    paths.push_back({});
    for (const std::vector<std::string>& path : paths) {
      if (!sample.take()) continue;
      SCOPED_TRACE(std::string(job.name) + " through " + (path.empty() ? "the preview" : path.front()));
      fs::remove_all(folder());
      fs::create_directories(folder());
      q5_test::write_file(folder() / job.file, job.program);
      for (const auto& [name, text] : job.others) q5_test::write_file(folder() / name, text);
      q5_test::write_file(folder() / "earlier.pdf", "%PDF-1.5 an earlier conversion's work file\n");
      const std::map<fs::path, std::string> before = contents();
      std::vector<std::string> args = path;
      args.push_back(job.file);
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args, kJobSeconds);
      EXPECT_EQ(r.status, job.error ? 1 : 0) << r.out << r.err;
      EXPECT_EQ(pages_written(before), job.pages);
      for (const char* why : {kTooDeep, kAfterError})
        EXPECT_EQ(occurrences(r.err, why), job.says && std::string(job.says) == why ? 1 : 0) << why << "\n" << r.err;
      if (job.error) {
        EXPECT_NE(r.out.find(std::string("Error: ") + job.error), std::string::npos) << r.out;
      }
      if (job.shows) {
        EXPECT_NE(r.out.find(job.shows), std::string::npos) << r.out;
      }
      const std::map<fs::path, std::string> after = contents();
      for (const auto& [name, bytes] : before) {
        const auto now = after.find(name);
        ASSERT_NE(now, after.end()) << name;
        EXPECT_EQ(now->second, bytes) << name;
      }
    }
  }
}

// Jobs that nest files up to the bound run as they always did, however each
// level runs the next; one more level is refused.
TEST_F(HostileJobTest, FilesNestUpToTheirBound) {
  struct CASE {
    std::string call;
    int levels;
    const char* out;
    int status;
  };
  const CASE cases[] = {
      {run_call("nest.ps"), 32, "32 levels\n", 0},
      {run_call("nest.ps"), 33, "%%[ Error: limitcheck; OffendingCommand: run ]%%\n", 1},
      {exec_call("nest.ps"), 32, "32 levels\n", 0},
      {exec_call("nest.ps"), 33, "%%[ Error: limitcheck; OffendingCommand: exec ]%%\n", 1},
      {filter_call("nest.ps"), 32, "32 levels\n", 0},
      {filter_call("nest.ps"), 33, "%%[ Error: limitcheck; OffendingCommand: exec ]%%\n", 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.call + std::to_string(c.levels));
    q5_test::write_file(folder() / "nest.ps",
                        "%!PS\n/n where { pop /n n 1 add def } { /n 1 def } ifelse\n"
                        "n " + std::to_string(c.levels) + " lt { " + c.call +
                            "} { n =print ( levels\n) print } ifelse\n");
    q5_test::write_file(folder() / "job.ps", "%!PS\n" + c.call + "\n");
    const q5_test::Q5Run r = q5_test::run_q5(folder(), {"/opdf", "job.ps"}, 60);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

// What real jobs do with files run inside files works as it did: a prolog
// that runs another, a file executed once, currentfile executed again
// inside its own file (the same level however deep, since it reads on in
// the same text), a program read through a filter over currentfile, and a
// PDF input, whose content streams are not files of the program.
TEST_F(HostileJobTest, FilesRunInsideFilesAsBefore) {
  struct CASE {
    const char* name;
    const char* input;
    std::string program;                         // the input's contents
    std::map<std::string, std::string> others;  // the files it runs
    const char* out;
  };
  const std::string page = "0 0 10 10 rectfill showpage\n";
  std::string same_file = "%!PS\n/n 0 def\n";
  for (int i = 0; i < 40; ++i) same_file += "/n n 1 add def currentfile cvx exec\n";
  const std::string pdf = q5::testing::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /A 5 0 R >> "
      ">> >>",
      "<< /Length 6 >>\nstream\n/A Do\n\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /B 6 0 R >> >> /Length 6 >>\n"
      "stream\n/B Do\n\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Length 19 >>\nstream\n10 10 100 100 re f\n\nendstream",
  });
  const CASE cases[] = {
      {"a prolog that runs another, and a file executed once", "job.ps",
       "%!PS\n(prolog.ps) run (body.ps) (r) file cvx exec P F B add add =\n" + page,
       {{"prolog.ps", "%!PS\n(fonts.ps) run /P 1 def\n"}, {"fonts.ps", "%!PS\n/F 2 def\n"}, {"body.ps", "%!PS\n/B 3 def\n"}},
       "6\n"},
      {"currentfile executed again in its own file, 40 deep", "job.ps", same_file + "n =\n" + page, {}, "40\n"},
      {"a program read through a filter over currentfile", "job.ps",
       "%!PS\ncurrentfile /ASCIIHexDecode filter cvx exec\n2868657829203d>\n(after) =\n" + page, {},
       "hex\nafter\n"},
      {"a PDF input with a form inside a form", "job.pdf", pdf, {}, ""},
  };
  for (const CASE& c : cases) {
    for (const std::vector<std::string>& path : q5_test::kWorkFilePaths) {
      SCOPED_TRACE(std::string(c.name) + " through " + path.front());
      fs::remove_all(folder());
      fs::create_directories(folder());
      q5_test::write_file(folder() / c.input, c.program);
      for (const auto& [name, text] : c.others) q5_test::write_file(folder() / name, text);
      std::vector<std::string> args = path;
      args.push_back("/o=out");
      args.push_back(c.input);
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args, 60);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(folder() / "out.pdf")) << r.out;
    }
  }
}

}  // namespace
