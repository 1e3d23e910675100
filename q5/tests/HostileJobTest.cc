// Whole jobs written to harm the machine that converts them rather than to
// print: each runs through the plain work-file conversion, the main job's
// switches, the page files and the preview, in a folder that also holds an
// earlier output. q5 ends with the job's error (a job that catches its own
// errors ends without one) within a generous time, a guard against a hang
// and not a measure; every file that was there before, the input and the
// earlier output among them, is byte for byte what it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct HOSTILE_JOB {
  const char* name;
  const char* file;     // the input, in the folder
  std::string program;  // its contents
  const char* error;    // the error that ends it; null when it catches its own
};

// Each level runs the file again when the one below it failed: at the limit
// of nesting the work doubles per level unless the failure ends the whole
// nesting. `padding` procedures left open around the nested call fill the
// execution stack before the nesting reaches its bound; `caught` makes
// three calls a level, each under stopped, so that the job catches its own
// errors.
std::string self_running(const std::string& file, int padding, bool caught) {
  const std::string call = "(" + file + ") run ";
  const std::string again = "{ " + call + "} stopped pop ";
  std::string nested = caught ? again + again + again : call;
  for (int i = 0; i < padding; ++i) nested = "{ " + nested + "0 pop } exec ";
  return "%!PS\n/depth where { pop " + nested + "} if /depth 1 def " + again + "\n";
}

const HOSTILE_JOB kJobs[] = {
    {"a file that runs itself again after every error", "x.ps",
     "%!PS\n/depth where { pop (x.ps) run } if /depth 1 def { (x.ps) run } stopped pop\n", "limitcheck"},
    {"the same, each level filling the execution stack", "padded.ps", self_running("padded.ps", 40, false),
     "execstackoverflow"},
    {"the same, catching its own errors three times a level", "thrice.ps", self_running("thrice.ps", 0, true), nullptr},
    {"the same, three times a level and filling the execution stack", "both.ps", self_running("both.ps", 40, true),
     "execstackoverflow"},
    {"a file that empties itself", "me.ps", "%!PS\n(me.ps) (w) file closefile\n", "invalidfileaccess"},
    {"a file that names its output after itself", "self.ps",
     "%!PS\nstatusdict /generateoutputfilename { (self.ps) } put\n0 0 100 100 rectfill showpage\n", "ioerror"},
    {"a file that empties an earlier output", "out.ps",
     "%!PS\n{ (earlier.pdf) (a) file (more) writestring } stopped pop\n(earlier.pdf) (w) file closefile\n",
     "invalidfileaccess"},
};

struct HostileJobTest : tessel::test_support::FolderTest {
  std::map<fs::path, std::string> contents() const {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.is_regular_file()) files[e.path().filename()] = q5_test::read_file(e.path());
    return files;
  }
};

TEST_F(HostileJobTest, EndsWithItsErrorAndLeavesEveryOtherFileAsItWas) {
  for (const HOSTILE_JOB& job : kJobs) {
    std::vector<std::vector<std::string>> paths(std::begin(q5_test::kWorkFilePaths), std::end(q5_test::kWorkFilePaths));
    // The page files, and the preview beside the input alone.
    paths.push_back({"/ps"});
    paths.push_back({});
    for (const std::vector<std::string>& path : paths) {
      SCOPED_TRACE(std::string(job.name) + " through " + (path.empty() ? "the preview" : path.front()));
      fs::remove_all(folder());
      fs::create_directories(folder());
      q5_test::write_file(folder() / job.file, job.program);
      q5_test::write_file(folder() / "earlier.pdf", "%PDF-1.5 an earlier conversion's work file\n");
      const std::map<fs::path, std::string> before = contents();
      std::vector<std::string> args = path;
      args.push_back(job.file);
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args, 60);
      EXPECT_EQ(r.status, job.error ? 1 : 0) << r.out << r.err;
      if (job.error) {
        EXPECT_NE(r.out.find(std::string("Error: ") + job.error), std::string::npos) << r.out;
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

// Jobs that nest run up to the bound run as they always did; one more level
// is refused.
TEST_F(HostileJobTest, RunNestsUpToItsBound) {
  struct CASE {
    int levels;
    const char* out;
    int status;
  };
  const CASE cases[] = {{32, "32 levels\n", 0}, {33, "%%[ Error: limitcheck; OffendingCommand: run ]%%\n", 1}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.levels);
    q5_test::write_file(folder() / "nest.ps",
                        "%!PS\n/n where { pop /n n 1 add def } { /n 1 def } ifelse\n"
                        "n " + std::to_string(c.levels) +
                            " lt { (nest.ps) run } { n =print ( levels\n) print } ifelse\n");
    q5_test::write_file(folder() / "job.ps", "%!PS\n(nest.ps) run\n");
    const q5_test::Q5Run r = q5_test::run_q5(folder(), {"/opdf", "job.ps"}, 60);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
}

}  // namespace
