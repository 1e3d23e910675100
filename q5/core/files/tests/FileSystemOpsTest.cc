/*
 * Tests the file-system operators status, deletefile, renamefile, filenameforall and the
 * file-position pair, along with the access policy that limits them. Most cases run a PostScript
 * line through run or error_of, which give the resulting stack text or the error's name. The
 * fixture gives each test a fresh root folder with two subfolders. The policy lets programs write
 * and remove only in "work", protects work/q5.ini and is enforced. Because the policy, the
 * enforcement flag, the switch handlers and driver_flags are shared state, tests that change them
 * put them back before ending.
 */
#include "q5/core/files/FileSystemOps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/TempFolder.h"
#include "q5/core/files/FileObjects.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/tests/SystemOpsTestSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A work folder the policy lets programs write, and a folder beside it that
// it does not; the settings file of the run is protected.
class FileSystemOpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
    // literal; each test gets its own root.
    char tmpl[] = "/tmp/q5-fsops-XXXXXX";
    root_ = mkdtemp(tmpl);
    work_ = root_ / "work";
    outside_ = root_ / "outside";
    fs::create_directories(work_);
    fs::create_directories(outside_);
    // outside_ appears in no list, so every write or remove there is refused; q5.ini is refused
    // even though it sits inside the write folder.
    ACCESS_POLICY p;
    p.write_folders = {work_};
    p.remove_folders = {work_};
    p.protected_files = {work_ / "q5.ini"};
    set_access_policy(p);
    set_access_enforced(true);
  }
  void TearDown() override {
    // The shared policy and enforcement flag are restored before the tree goes, so a later test
    // never inherits these folders or a lifted limit such as the one /trusted leaves.
    reset_access_policy();
    set_access_enforced(true);
    fs::remove_all(root_);
  }
  std::string w(const std::string& name) const { return (work_ / name).string(); }
  std::string o(const std::string& name) const { return (outside_ / name).string(); }

  fs::path root_, work_, outside_;
};

TEST(WildcardMatchTest, Patterns) {
  // Each case is checked as pattern, name, expected result. Matching ignores case. '?' needs
  // exactly one character and '*' may match none. A backslash makes '*' literal. An empty pattern
  // matches only an empty name. A two-space pattern matches three spaces but not one.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ps", "A.PS", true},   {"*.ps", "a.pdf", false}, {"a?c", "abc", true},     {"a?c", "ac", false},
      {"a*", "a", true},        {"*", ".", true},         {"*x", "", false},        {"a**b", "ab", true},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"a\\*", "a*", true}, {"a\\*", "ab", false},
      {"a  b", "a   b", true},  {"a  b", "a b", false},    {"?", "", false},         {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Forty stars before a final "*b", against 250 a's with no b: a matcher that retried every split
// for each star would not finish in any useful time, so this only passes promptly when matching
// avoids that blow-up.
TEST(WildcardMatchTest, ManyStarsStayCheap) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "*b";
  EXPECT_FALSE(wildcard_match(pattern, std::string(250, 'a')));
}

// status leaves pages, bytes, two times and true. Here 1000 bytes report 2 pages and the empty
// file reports 0.
TEST_F(FileSystemOpsTest, StatusReportsPagesBytesAndTimes) {
  write_file(w("big.ps"), std::string(1000, 'x'));
  write_file(w("empty.ps"), "");
  std::string out = run("(" + w("big.ps") + ") status");
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  long long t = 0;
  // The first time is read back out of the output so that the whole line can then be compared
  // exactly. It must lie within an hour of the clock, and both times must be equal.
  ASSERT_EQ(std::sscanf(out.c_str(), "2 1000 %lld", &t), 1) << out;
  EXPECT_LE(std::llabs(t - now.count()), 3600);
  EXPECT_EQ(out, "2 1000 " + std::to_string(t) + " " + std::to_string(t) + " true");
  EXPECT_EQ(run("(" + w("empty.ps") + ") status pop pop pop"), "0 0");
  EXPECT_EQ(run("(" + w("none.ps") + ") status"), "false");
  // The device prefix is accepted in any case; a pattern finds the first match.
  EXPECT_EQ(run("(%OS%" + w("big.ps") + ") status pop pop pop"), "2 1000");
  // The pattern B?G.* reaches big.ps through case-insensitive matching.
  EXPECT_EQ(run("(" + w("B?G.*") + ") status pop pop pop"), "2 1000");
  EXPECT_EQ(error_of("5 status"), "typecheck");
}

// A file object as the operand: status consumes the copy made by ps_dup_at. It answers true while
// the two-byte string source still has bytes and false once both have been read.
TEST_F(FileSystemOpsTest, StatusOfFileObjects) {
  fresh_system_interpreter();
  auto* s = new_stream<STRINGSOURCE>(false, make_string_from_bytes("ab", 2));
  push_file_object(s);
  ps_dup_at(1);
  ASSERT_EQ(eval("status"), 0);
  EXPECT_EQ(stack_text(), "-file- true");
  s->getc();
  s->getc();
  ASSERT_EQ(eval("pop dup status"), 0);
  EXPECT_EQ(stack_text(), "-file- false");
}

TEST_F(FileSystemOpsTest, DeleteAndRename) {
  write_file(w("a.ps"), "A");
  write_file(w("b.ps"), "B");
  EXPECT_EQ(run("(" + w("a.ps") + ") (" + w("c.ps") + ") renamefile"), "");
  EXPECT_EQ(slurp(w("c.ps")), "A");
  EXPECT_FALSE(fs::exists(w("a.ps")));
  // A rename never replaces a file; both stay as they were.
  EXPECT_EQ(error_of("(" + w("c.ps") + ") (" + w("b.ps") + ") renamefile"), "invalidfileaccess");
  EXPECT_EQ(slurp(w("b.ps")), "B");
  EXPECT_EQ(slurp(w("c.ps")), "A");
  EXPECT_EQ(run("(" + w("c.ps") + ") deletefile"), "");
  EXPECT_FALSE(fs::exists(w("c.ps")));
  // Failures leave the operands.
  EXPECT_EQ(run("{ (" + w("c.ps") + ") deletefile } stopped"), "(" + w("c.ps") + ") /undefinedfilename true");
  EXPECT_EQ(error_of("(" + w("none") + ") (" + w("x") + ") renamefile"), "undefinedfilename");
  fs::create_directories(work_ / "sub");
  // A folder is not removed by deletefile.
  EXPECT_EQ(error_of("(" + w("sub") + ") deletefile"), "invalidfileaccess");
  // deletefile takes no device prefix: the name is then a relative one.
  EXPECT_EQ(error_of("(%os%" + w("b.ps") + ") deletefile"), "invalidfileaccess");
  EXPECT_TRUE(fs::exists(w("b.ps")));
}

TEST_F(FileSystemOpsTest, FileNameForAll) {
  for (const char* n : {"a.ps", "B.PS", "c.txt"}) write_file(w(n), "x");
  EXPECT_EQ(run("(" + w("*.ps") + ") { copystring } 200 string filenameforall"),
            "(" + w("B.PS") + ") (" + w("a.ps") + ")");
  // The folder's own entries are offered like any other.
  EXPECT_EQ(run("(" + w("*") + ") { pop 1 } 200 string filenameforall count"), "1 1 1 1 1 5");
  EXPECT_EQ(run("(" + w("*") + ") { copystring exit } 200 string filenameforall"), "(" + w(".") + ")");
  // A 5-byte scratch string cannot hold the full path, which gives rangecheck. An error inside the
  // procedure propagates out, and a non-procedure array gives typecheck.
  EXPECT_EQ(error_of("(" + w("*.ps") + ") { } 5 string filenameforall"), "rangecheck");
  EXPECT_EQ(error_of("(" + w("*.ps") + ") { /inner undefinedname } 200 string filenameforall"), "undefined");
  EXPECT_EQ(error_of("(" + w("*") + ") [1] 200 string filenameforall"), "typecheck");
}

TEST_F(FileSystemOpsTest, FilePositions) {
  write_file(w("data"), "0123456789");
  fresh_system_interpreter();
  // The SUBFILE is opened directly and read with getc, so fileposition must match bytes consumed
  // outside PostScript: two reads give 2, and setting 7 makes the next byte '7'.
  auto* s = new_stream<SUBFILE>(false);
  ASSERT_TRUE(s->open_read(w("data").c_str(), false));
  push_file_object(s);
  EXPECT_EQ(s->getc(), '0');
  EXPECT_EQ(s->getc(), '1');
  ps_dup_at(1);
  ASSERT_EQ(eval("fileposition"), 0);
  EXPECT_EQ(stack_text(), "-file- 2");
  op_pop(1);
  ps_dup_at(1);
  ASSERT_EQ(eval("7 setfileposition"), 0);
  EXPECT_EQ(s->getc(), '7');
  ASSERT_EQ(eval("{ -1 setfileposition } stopped"), 0);
  EXPECT_EQ(stack_text(), "-file- -1 /rangecheck true");
  op_clear();
  push_file_object(s);
  // Stripping the pushed file object's access makes fileposition fail with invalidaccess, and the
  // operand is left in place.
  opnd(1)->set_access(ACCESS_NONE);
  ASSERT_EQ(eval("{ fileposition } stopped"), 0);
  EXPECT_EQ(stack_text(), "-file- /invalidaccess true");
  // Nothing in the test closes the stream otherwise, so the handle is released here.
  static_cast<FILTER*>(s)->close();
}

TEST_F(FileSystemOpsTest, NothingOutsideTheAllowedFoldersIsTouched) {
  write_file(o("secret.ps"), "S");
  write_file(w("mine.ps"), "M");
  write_file(w("q5.ini"), "[Settings]\n");
  fs::create_symlink(o("secret.ps"), w("link.ps"));
  // The attempts cover an absolute path outside, a link inside pointing outside, a pattern
  // outside, a rename across the boundary in each direction, the protected q5.ini as a delete, a
  // rename target and a rename source, and a ".." path leaving the work folder. Each must fail
  // with invalidfileaccess, and the checks after the loop confirm that no file changed.
  const std::string attempts[] = {
      "(" + o("secret.ps") + ") status",
      "(" + w("link.ps") + ") status",
      "(" + o("*") + ") status",
      "(" + o("secret.ps") + ") deletefile",
      "(" + o("secret.ps") + ") (" + w("got.ps") + ") renamefile",
      "(" + w("mine.ps") + ") (" + o("mine.ps") + ") renamefile",
      "(" + o("*") + ") { } 200 string filenameforall",
      "(" + w("q5.ini") + ") deletefile",
      "(" + w("mine.ps") + ") (" + w("q5.ini") + ") renamefile",
      "(" + w("q5.ini") + ") (" + w("moved.ini") + ") renamefile",
      "(" + w("../outside/secret.ps") + ") deletefile",
  };
  for (const std::string& a : attempts) EXPECT_EQ(error_of(a), "invalidfileaccess") << a;
  EXPECT_EQ(slurp(o("secret.ps")), "S");
  EXPECT_EQ(slurp(w("mine.ps")), "M");
  EXPECT_EQ(slurp(w("q5.ini")), "[Settings]\n");
  EXPECT_FALSE(fs::exists(w("got.ps")));
  EXPECT_FALSE(fs::exists(o("mine.ps")));
  // Removing the link itself is allowed and leaves its target alone.
  EXPECT_EQ(run("(" + w("link.ps") + ") deletefile"), "");
  EXPECT_EQ(slurp(o("secret.ps")), "S");
}

TEST_F(FileSystemOpsTest, LongNamesAreRefusedNotCut) {
  std::string name = w(std::string(200, 'n'));
  // A 200-byte name gives limitcheck rather than being cut to a shorter name that might exist.
  EXPECT_EQ(error_of("(" + name + ") status"), "limitcheck");
  EXPECT_EQ(error_of("(" + name + ") deletefile"), "limitcheck");
}

TEST_F(FileSystemOpsTest, TrustedSwitchLiftsTheLimits) {
  write_file(o("secret.ps"), "S");
  // Handlers are cleared before the policy's handler is registered and again at the end, so no
  // other test sees /trusted registered.
  clear_switch_handlers();
  register_access_policy();
  EXPECT_TRUE(offer_switch("/trusted"));
  EXPECT_EQ(run("(" + o("secret.ps") + ") status pop pop pop pop"), "1");
  EXPECT_TRUE(environment_variable_allowed("HOME"));
  set_access_enforced(true);
  // Turning enforcement back on restores the refusal even after /trusted.
  EXPECT_EQ(error_of("(" + o("secret.ps") + ") status"), "invalidfileaccess");
  clear_switch_handlers();
}

TEST(AccessPolicyTest, EnvironmentAllowList) {
  set_access_enforced(true);
  // The allow list takes TZ and names starting with Q5_ that have more after the prefix; a bare
  // "Q5_", HOME and PATH are refused.
  EXPECT_TRUE(environment_variable_allowed("TZ"));
  EXPECT_TRUE(environment_variable_allowed("Q5_JOB"));
  EXPECT_FALSE(environment_variable_allowed("Q5_"));
  EXPECT_FALSE(environment_variable_allowed("HOME"));
  EXPECT_FALSE(environment_variable_allowed("PATH"));
}

TEST(AccessPolicyTest, DerivedPolicyRemovesTempFilesAndOnlyCreatedOutputFiles) {
  // reset_access_policy derives the policy from global settings. Here
  // driver_flags.output_base_name decides the output folder, and it is cleared at the end because
  // it is shared.
  reset_access_policy();
  char tmpl[] = "/tmp/q5-output-XXXXXX";
  fs::path out = mkdtemp(tmpl);
  driver_flags.output_base_name = (out / "job").string();
  std::string temp_file = (platform::PrivateTempFolder() / "scratch").string();
  std::string output_file = (out / "page.pdf").string();
  EXPECT_TRUE(file_access_allowed(temp_file, FILE_USE::remove));
  EXPECT_TRUE(file_access_allowed(output_file, FILE_USE::write));
  // A new output file may be written but not removed. Once it exists, only FILE_USE::output still
  // reaches it until note_file_created marks it as this run's own, and note_file_removed withdraws
  // that again.
  EXPECT_FALSE(file_access_allowed(output_file, FILE_USE::remove));
  // Once the file is there, a program writes it only when the run made it;
  // the writers replace their outputs of an earlier run.
  std::ofstream(output_file) << "earlier";
  EXPECT_FALSE(file_access_allowed(output_file, FILE_USE::write));
  EXPECT_TRUE(file_access_allowed(output_file, FILE_USE::output));
  note_file_created(output_file);
  EXPECT_TRUE(file_access_allowed(output_file, FILE_USE::remove));
  EXPECT_TRUE(file_access_allowed(output_file, FILE_USE::write));
  note_file_removed(output_file);
  EXPECT_FALSE(file_access_allowed(output_file, FILE_USE::remove));
  EXPECT_FALSE(file_access_allowed(output_file, FILE_USE::write));
  // Created or not, a file outside the write folders stays out of reach.
  note_file_created("/etc/hostname");
  // note_file_created grants nothing for a path outside the write folders.
  EXPECT_FALSE(file_access_allowed("/etc/hostname", FILE_USE::remove));
  driver_flags.output_base_name.clear();
  fs::remove_all(out);
}

TEST(AccessPolicyTest, DerivedPolicyProtectsTheSettingsFile) {
  reset_access_policy();
  ACCESS_POLICY p = current_access_policy();
  EXPECT_TRUE(p.enforced);
  // The derived policy is enforced and protects exactly one file, the settings file. /etc/passwd
  // is unreadable while the private temp folder stays writable.
  ASSERT_EQ(p.protected_files.size(), 1u);
  EXPECT_EQ(p.protected_files[0], settings_file_path());
  EXPECT_FALSE(file_access_allowed(settings_file_path().string(), FILE_USE::write));
  EXPECT_FALSE(file_access_allowed("/etc/passwd", FILE_USE::read));
  EXPECT_TRUE(file_access_allowed((platform::PrivateTempFolder() / "x").string(), FILE_USE::write));
}

}  // namespace
}  // namespace q5::testing
