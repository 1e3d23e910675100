// The start-up world stays what the start-up PostScript built, whatever an
// input program defines or changes: the error report, systemdict, and the
// programs of the files after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/tests/ScanTestSupport.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct StartupIntegrityTest : tessel::test_support::FolderTest {
  // Runs the programs as input files 1, 2, ... of one q5 run.
  q5_test::Q5Run run(const std::vector<std::string>& programs) {
    std::vector<std::string> args{"/silent"};
    for (std::size_t i = 0; i < programs.size(); ++i) {
      std::string name = "file" + std::to_string(i + 1) + ".ps";
      q5_test::write_file(folder() / name, programs[i]);
      args.push_back(name);
    }
    return q5_test::run_q5(folder(), args);
  }
};

TEST_F(StartupIntegrityTest, TheErrorReportIgnoresWhatAProgramDefined) {
  struct Case {
    const char* program;
    const char* out;
  } cases[] = {
      {"/true 0 def 1 0 div\n", "%%[ Error: undefinedresult; OffendingCommand: div ]%%\n"},
      {"/false { (user code) = } def 1 0 div\n", "%%[ Error: undefinedresult; OffendingCommand: div ]%%\n"},
      {"/null (user code) def 1 0 div\n", "%%[ Error: undefinedresult; OffendingCommand: div ]%%\n"},
      {"/handleerror { (user code) = } def 1 0 div\n", "%%[ Error: undefinedresult; OffendingCommand: div ]%%\n"},
      {"/= { (user code) print } def /== //= def (a) (b) stack pstack\n", "b\na\n(b)\n(a)\n"},
      // Every name a program uses after this is an error, and so is start
      // after the file: each is reported once and the run ends.
      {"userdict noaccess pop\n",
       "%%[ Error: invalidaccess; OffendingCommand: pop ]%%\n"
       "%%[ Error: invalidaccess; OffendingCommand: start ]%%\n"},
  };
  for (const Case& c : cases) {
    q5_test::Q5Run r = run({c.program});
    EXPECT_EQ(r.out, c.out) << c.program;
    EXPECT_EQ(r.status, std::string(c.out).find("Error") == std::string::npos ? 0 : 1) << c.program;
  }
}

TEST_F(StartupIntegrityTest, SystemdictIsReadOnlyAsInGhostscript) {
  // The changes fail, and the next input file meets systemdict as it was.
  const std::string first =
      "{ systemdict /add { sub } put } stopped = $error /errorname get = clear\n"
      "{ systemdict /myname 1 put } stopped = $error /errorname get = clear\n"
      "{ systemdict begin /add { sub } def } stopped = $error /errorname get = clear\n"
      "{ systemdict noaccess } stopped = $error /errorname get = clear\n"
      "{ systemdict readonly } stopped = clear\n";
  const std::string second = "3 1 add = systemdict wcheck = systemdict rcheck = systemdict /myname known =\n";
  // How == writes objects is the start-up's too.
  q5_test::Q5Run printing = run({"{ ==dict /integertype { pop (six) print } put } stopped = clear 6 ==\n"
                                 "{ ==dict /.escapes get 10 (!) put } stopped = clear (a\\nb) ==\n"});
  EXPECT_EQ(printing.out, "true\n6\ntrue\n(a\\nb)\n");
  q5_test::Q5Run r = run({first, second});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  if (!q5::testing::have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  EXPECT_EQ(r.out, q5::testing::run_ghostscript(first + second));
}

TEST_F(StartupIntegrityTest, NamingSystemdictChangesNothingAfterTheStartUp) {
  // The start-up itself may store into systemdict's entries by naming it;
  // an input program may not.
  q5_test::Q5Run r = run({"{ /systemdict /add /sub load put } stopped = $error /errorname get = clear\n",
                          "3 1 add =\n"});
  EXPECT_EQ(r.out, "true\ninvalidaccess\n4\n");
}

TEST_F(StartupIntegrityTest, TheArgumentListsCannotBeChanged) {
  q5_test::Q5Run r = run({"statusdict /args get dup length = { 0 (x) put } stopped = $error /errorname get = clear\n"
                          "statusdict /switches get { 0 [(x)] putinterval } stopped = $error /errorname get = clear\n"
                          "statusdict /args get 1 get =\n"});
  EXPECT_EQ(r.out, "2\ntrue\ninvalidaccess\ntrue\ninvalidaccess\nfile1.ps\n");
}

}  // namespace
