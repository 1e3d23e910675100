// The file operators on files in a private temporary folder, the standard
// streams, the environment and run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/tests/TestFolder.h"
#include "q5/core/files/FileObjects.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

struct ProgressHost : RecordingHost {
  std::int64_t done = 0, total = 0;
  void progress(std::int64_t d, std::int64_t t) override {
    done = d;
    total = t;
  }
};

// The streams opened by a program, closed after it as the end of a job
// does (until then they hold their buffers and handles).
std::vector<FILTER*> opened_streams;
void remember_stream(FILTER* s) { opened_streams.push_back(s); }

class FileOpsTest : public tessel::test_support::FolderTest {
protected:
  void SetUp() override {
    open_stream_registry.record = remember_stream;
    set_host_link(&host_);
  }
  void TearDown() override {
    file_access_policy = {};
    open_stream_registry.record = nullptr;
    set_host_link(nullptr);
  }

  // run() and error_of(), with the program's files closed afterwards.
  static std::string closing(std::string result) {
    for (FILTER* s : opened_streams) run_framed([s] { s->close(); });
    opened_streams.clear();
    return result;
  }
  static std::string run(const std::string& program) { return closing(ps(program)); }
  static std::string error_of(const std::string& program) { return closing(ps_error(program)); }

  std::string path(const std::string& name) const { return (folder() / name).string(); }
  // The name as a PostScript string literal.
  std::string ps_path(const std::string& name) const { return "(" + path(name) + ")"; }

  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  ProgressHost host_;
};

TEST_F(FileOpsTest, WriteAndReadBack) {
  std::string f = ps_path("round.bin");
  EXPECT_EQ(run(f + " (w) file dup (line one\\n) writestring dup 65 write dup 266 write "
                   "dup (\\377\\000Az) writehexstring dup (\\r\\nlast) writestring closefile"),
            "");
  EXPECT_EQ(read_file("round.bin"), "line one\nA\nff00417a\r\nlast");
  EXPECT_EQ(run("/f " + f + " (r) file def "
                "f 20 string readline f read f read f 4 string readhexstring exch { } forall "
                "f 20 string readline f 20 string readline f read"),
            "(line one) true 65 true 10 true true 255 0 65 122 () true (last) false false");
}

TEST_F(FileOpsTest, OpenedFilesAndTheirAccess) {
  write_file("in.txt", "0123456789");
  std::string f = ps_path("in.txt");
  // Read files are read-only literals; written ones unlimited literals.
  EXPECT_EQ(run(f + " (r) file dup xcheck exch dup rcheck exch wcheck"), "false true false");
  EXPECT_EQ(run(ps_path("out.txt") + " (w) file dup xcheck exch wcheck"), "false true");
  // The access text is judged by its first character; + and t follow it.
  EXPECT_EQ(run(f + " (rx) file 3 string readstring"), "(012) true");
  EXPECT_EQ(run(f + " (RB) file read"), "48 true");
  EXPECT_EQ(error_of(f + " (xr) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of(f + " () file"), "/invalidfileaccess");
  EXPECT_EQ(error_of("(%stdout) (r) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of("(%stdin) (w) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of(ps_path("missing") + " (r) file"), "/undefinedfilename");
  EXPECT_EQ(error_of(ps_path("no/such/folder") + " (w) file"), "/ioerror");
  EXPECT_EQ(error_of("(" + folder().string() + ") (r) file"), "/undefinedfilename");
  EXPECT_EQ(error_of(f + " (r) file (x) writestring"), "/invalidaccess");
  EXPECT_EQ(error_of(f + " 5 file"), "/typecheck");
  // A name longer than 127 bytes is refused, not cut to another name.
  EXPECT_EQ(error_of("(" + std::string(128, 'n') + ") (r) file"), "/limitcheck");
  EXPECT_EQ(error_of(ps_path("in.txt\\000tail") + " (r) file"), "/undefinedfilename");
}

TEST_F(FileOpsTest, AppendAndReadWrite) {
  write_file("log.txt", "abc");
  EXPECT_EQ(run(ps_path("log.txt") + " (a) file dup (def) writestring closefile"), "");
  EXPECT_EQ(read_file("log.txt"), "abcdef");
  EXPECT_EQ(run(ps_path("new.txt") + " (a) file dup (x) writestring closefile"), "");
  EXPECT_EQ(read_file("new.txt"), "x");
  EXPECT_EQ(run(ps_path("log.txt") + " (r+) file dup read pop exch dup (Z) writestring closefile"), "97");
  EXPECT_EQ(read_file("log.txt"), "aZcdef");
  // w truncates.
  EXPECT_EQ(run(ps_path("log.txt") + " (w) file closefile"), "");
  EXPECT_EQ(read_file("log.txt"), "");
}

TEST_F(FileOpsTest, ReadlineEnds) {
  write_file("lines.txt", "a\rb\r\nc\n\nlong line\rend");
  EXPECT_EQ(run("/f " + ps_path("lines.txt") + " (r) file def "
               "f 4 string readline f 4 string readline f 4 string readline f 4 string readline"),
            "(a) true (b) true (c) true () true");
  // A line that does not fit is a rangecheck.
  write_file("long.txt", "long line\n");
  EXPECT_EQ(error_of(ps_path("long.txt") + " (r) file 4 string readline"), "/rangecheck");
  EXPECT_EQ(error_of(ps_path("lines.txt") + " (r) file 0 string readstring"), "/rangecheck");
}

TEST_F(FileOpsTest, ReadHexString) {
  write_file("hex.txt", "4a 6B\nz7");
  // Other bytes are skipped; a single digit at the end gives its high half.
  EXPECT_EQ(run(ps_path("hex.txt") + " (r) file 4 string readhexstring"), "(Jkp) false");
  EXPECT_EQ(run(ps_path("hex.txt") + " (r) file 2 string readhexstring"), "(Jk) true");
}

TEST_F(FileOpsTest, BytesAvailableFlushAndReset) {
  write_file("ten.txt", "0123456789");
  std::string f = ps_path("ten.txt");
  EXPECT_EQ(run("/f " + f + " (r) file def f 3 string readstring pop pop f bytesavailable"), "7");
  EXPECT_EQ(run(ps_path("w.txt") + " (w) file bytesavailable"), "-1");
  // flushfile skips an input file to its end.
  EXPECT_EQ(run("/f " + f + " (r) file def f flushfile f read"), "false");
  EXPECT_EQ(run("/f " + f + " (r) file def f read pop pop f resetfile f bytesavailable"), "0");
  // A closed file reads nothing and cannot be written.
  EXPECT_EQ(run("/f " + f + " (r) file def f closefile f read"), "false");
  EXPECT_EQ(error_of("/f " + ps_path("c.txt") + " (w) file def f closefile f (x) writestring"), "/ioerror");
}

TEST_F(FileOpsTest, StandardOutputPrintAndFlush) {
  EXPECT_EQ(run("(%stdout) (w) file dup (one ) writestring (two ) print dup (three) writestring flushfile flush"), "");
  EXPECT_EQ(host_.text, "one two three");
  EXPECT_EQ(run("(%stdout) (w) file dup xcheck exch wcheck"), "false true");
}

TEST_F(FileOpsTest, RunAFile) {
  write_file("prog.ps", "1 2 add currentfile /f exch def 4");
  EXPECT_EQ(run(ps_path("prog.ps") + " run 5 f read"), "3 4 5 false");
  EXPECT_EQ(host_.done, 1000);
  EXPECT_EQ(host_.total, 1000);
  // An error ends the file through its handler; run itself goes on.
  write_file("bad.ps", "1 nosuchname 2");
  EXPECT_EQ(run("errordict /undefined { pop /err stop } put " + ps_path("bad.ps") + " run 3"), "1 /err 3");
  // Without a handler the error is ignored and the file runs on.
  EXPECT_EQ(run(ps_path("bad.ps") + " run 3"), "1 2 3");
  EXPECT_EQ(error_of(ps_path("missing.ps") + " run"), "/undefinedfilename");
  EXPECT_EQ(error_of("5 run"), "/typecheck");
  // A file reading its own text through currentfile.
  write_file("self.ps", "currentfile 4 string readstring\nABCDpop");
  EXPECT_EQ(run(ps_path("self.ps") + " run"), "(ABCD)");
  EXPECT_EQ(error_of("currentfile"), "/undefinedresult");
}

TEST_F(FileOpsTest, Environment) {
  setenv("Q5_TEST_VALUE", "some value", 1);
  setenv("Q5_UPPER_ONLY", "upper", 1);
  unsetenv("Q5_TEST_UNSET");
  EXPECT_EQ(run("(Q5_TEST_VALUE) 20 string getenv"), "(some value)");
  EXPECT_EQ(run("(Q5_TEST_VALUE) 4 string getenv"), "(some)");
  EXPECT_EQ(run("(Q5_TEST_UNSET) 20 string getenv"), "()");
  EXPECT_EQ(run("(q5_upper_only) 20 string getenv"), "(upper)");
  EXPECT_EQ(error_of("(" + std::string(128, 'N') + ") 5 string getenv"), "/limitcheck");
  EXPECT_EQ(error_of("(Q5_TEST_VALUE) 5 string readonly getenv"), "/invalidaccess");
  file_access_policy.may_getenv = [](const char* name) { return std::string(name) != "Q5_TEST_VALUE"; };
  EXPECT_EQ(run("(Q5_TEST_VALUE) 20 string getenv"), "()");
}

TEST_F(FileOpsTest, RefusedByTheAccessPolicy) {
  write_file("secret.txt", "s");
  file_access_policy.may_read = [](const char*) { return false; };
  file_access_policy.may_write = [](const char*) { return false; };
  EXPECT_EQ(error_of(ps_path("secret.txt") + " (r) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of(ps_path("secret.txt") + " (w) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of(ps_path("made.txt") + " (a) file"), "/invalidfileaccess");
  EXPECT_EQ(error_of(ps_path("secret.txt") + " run"), "/invalidfileaccess");
  EXPECT_EQ(read_file("secret.txt"), "s");
  EXPECT_FALSE(fs::exists(path("made.txt")));
  // Reading alone may be allowed while writing is not.
  file_access_policy.may_read = nullptr;
  EXPECT_EQ(run(ps_path("secret.txt") + " (r) file read"), "115 true");
  EXPECT_EQ(error_of(ps_path("secret.txt") + " (r+) file"), "/invalidfileaccess");
}

}  // namespace
}  // namespace q5::testing
