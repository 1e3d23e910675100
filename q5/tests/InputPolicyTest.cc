// What an input program run by q5 may reach: files in the input's folder,
// the output folder and the temporary folder, a short list of environment
// variables, never the settings file; "/trusted" lifts the limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/tests/TestFolder.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5_test::read_file;
using q5_test::write_file;

struct InputPolicyTest : tessel::test_support::FolderTest {
  fs::path outside = folder().string() + "-outside";
  fs::path ini = folder() / "config" / "Nordquill" / "Q5" / "q5.ini";

  void SetUp() override {
    fs::remove_all(outside);
    fs::create_directories(outside);
    write_file(outside / "secret.txt", "secret");
    write_file(outside / "victim.txt", "victim");
    fs::create_directory_symlink(outside, folder() / "link");
    fs::create_directories(folder() / "sub");
  }

  // Runs the program from the test's folder (the input's folder, and so
  // also the output folder); OUT in it stands for the outside folder.
  q5_test::Q5Run run(std::string program, std::vector<std::string> switches = {}) {
    for (std::size_t at; (at = program.find("OUT")) != std::string::npos;) program.replace(at, 3, outside.string());
    write_file(folder() / "program.ps", "/try { stopped { $error /errorname get = } { (done) = } ifelse clear } def\n" + program);
    switches.push_back("program.ps");
    return q5_test::run_q5(folder(), switches);
  }
};

TEST_F(InputPolicyTest, NothingOutsideTheAllowedFoldersIsReadWrittenOrRemoved) {
  // The first run writes the settings file; the second must leave it alone.
  ASSERT_EQ(run("").status, 0);
  std::string settings = read_file(ini);
  ASSERT_FALSE(settings.empty());
  q5_test::Q5Run r = run(
      "{ (OUT/secret.txt) (r) file } try\n"
      "{ (OUT/secret.txt) (r+) file } try\n"
      "{ (OUT/new.txt) (w) file } try\n"
      "{ (OUT/victim.txt) (a) file } try\n"
      "{ (OUT/secret.txt) run } try\n"
      "{ (OUT/victim.txt) deletefile } try\n"
      "{ (OUT/victim.txt) (OUT/moved.txt) renamefile } try\n"
      "{ (OUT/victim.txt) (here.txt) renamefile } try\n"
      "{ (OUT/*) { = } 100 string filenameforall } try\n"
      "{ (OUT/secret.txt) status } try\n"
      "{ (link/secret.txt) (r) file } try\n"
      "{ (sub/../link/victim.txt) deletefile } try\n"
      "{ (config/Nordquill/Q5/q5.ini) (w) file } try\n"
      "{ (config/Nordquill/Q5/q5.ini) deletefile } try\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (int i = 0; i < 14; ++i) expected += "invalidfileaccess\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(read_file(outside / "secret.txt"), "secret");
  EXPECT_EQ(read_file(outside / "victim.txt"), "victim");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(outside / "moved.txt"));
  EXPECT_FALSE(fs::exists(folder() / "here.txt"));
  EXPECT_EQ(read_file(ini), settings);
}

TEST_F(InputPolicyTest, TheInputFolderIsReadAndWritten) {
  q5_test::Q5Run r = run(
      "{ (here.txt) (w) file dup (hi) writestring closefile } try\n"
      "(here.txt) (r) file 10 string readstring pop =\n"
      "{ (here.txt) (there.txt) renamefile } try\n"
      "(*.txt) { = } 100 string filenameforall\n"
      "{ (there.txt) deletefile } try\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "done\nhi\ndone\nthere.txt\ndone\n");
  EXPECT_FALSE(fs::exists(folder() / "there.txt"));
}

TEST_F(InputPolicyTest, OnlyFilesTheRunCreatedAreRemovedOrWrittenInTheOutputFolder) {
  // The input's folder is the output folder here; old.txt was there before.
  // Opening it to write empties it, appending changes it: both are refused
  // as deleting it is.
  write_file(folder() / "old.txt", "old");
  q5_test::Q5Run r = run(
      "{ (old.txt) deletefile } try\n"
      "{ (old.txt) (moved.txt) renamefile } try\n"
      "{ (old.txt) (a) file dup (+more) writestring closefile } try\n"
      "{ (old.txt) (w) file closefile } try\n"
      "{ (old.txt) (r+) file dup (X) writestring closefile } try\n"
      "{ (new.txt) (w) file dup (new) writestring closefile } try\n"
      "{ (new.txt) (renamed.txt) renamefile } try\n"
      "{ (renamed.txt) (w) file closefile } try\n"
      "{ (renamed.txt) deletefile } try\n"
      "{ (gone.txt) (w) file closefile (gone.txt) deletefile (gone.txt) (w) file closefile } try\n"
      "{ (sub/../gone.txt) (kept.txt) renamefile } try\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "invalidfileaccess\ninvalidfileaccess\ninvalidfileaccess\ninvalidfileaccess\ninvalidfileaccess\n"
            "done\ndone\ndone\ndone\ndone\ndone\n");
  EXPECT_EQ(read_file(folder() / "old.txt"), "old");
  EXPECT_FALSE(fs::exists(folder() / "new.txt"));
  EXPECT_FALSE(fs::exists(folder() / "renamed.txt"));
  EXPECT_TRUE(fs::exists(folder() / "kept.txt"));
  // A file of an earlier run is not this run's.
  r = run("{ (kept.txt) deletefile } try\n");
  EXPECT_EQ(r.out, "invalidfileaccess\n");
}

TEST_F(InputPolicyTest, OnlyListedEnvironmentVariablesAreRead) {
  ::setenv("Q5_POLICY_TEST", "shown", 1);
  ::setenv("POLICY_TEST_SECRET", "hidden", 1);
  // getenv gives the empty text for a variable it may not read.
  q5_test::Q5Run r = run("/show { 100 string getenv dup length 0 eq { pop (unset) } if = } def\n"
                         "(Q5_POLICY_TEST) show (POLICY_TEST_SECRET) show (HOME) show\n");
  ::unsetenv("Q5_POLICY_TEST");
  ::unsetenv("POLICY_TEST_SECRET");
  EXPECT_EQ(r.out, "shown\nunset\nunset\n");
}

TEST_F(InputPolicyTest, TrustedRunsReachEverything) {
  ::setenv("POLICY_TEST_SECRET", "hidden", 1);
  q5_test::Q5Run r = run("(OUT/secret.txt) (r) file 10 string readstring pop =\n"
                         "(OUT/victim.txt) deletefile\n"
                         "(POLICY_TEST_SECRET) 10 string getenv =\n",
                         {"/trusted"});
  ::unsetenv("POLICY_TEST_SECRET");
  EXPECT_EQ(r.out, "secret\nhidden\n") << r.err;
  EXPECT_FALSE(fs::exists(outside / "victim.txt"));
}

}  // namespace
