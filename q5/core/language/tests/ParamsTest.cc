/*
 * Checks the << >> dictionary builder, user objects, user and system parameters and their return
 * with restore, job control through startjob, checkpassword and exitserver, messagebox, device
 * parameters, and the readsetting and writesetting operators. ParamsTest resets the parameters and
 * the job password after each test so values set by one test do not reach the next.
 * SettingsOperatorsTest points XDG_CONFIG_HOME at a new temporary folder holding a small settings
 * file, and afterwards restores the variable and turns access enforcement back on.
 */
#include "q5/core/language/Params.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "q5/core/files/FileObjects.h"
#include "q5/core/host/Settings.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Exec.h"
#include "q5/core/tests/SystemOpsTestSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

class ParamsTest : public ::testing::Test {
protected:
  void TearDown() override {
    params_reset();
    program_settings.JobPassword = 0;
  }
};

TEST_F(ParamsTest, DictionaryFromMark) {
  // With a duplicate key the first value is the one kept; an odd count is a rangecheck, no mark an
  // unmatchedmark, and a null key a typecheck.
  EXPECT_EQ(run("<< /a 1 /a 2 >> /a get"), "1");
  EXPECT_EQ(run("<< /a 1 /b (x) >> /b get"), "(x)");
  EXPECT_EQ(error_of("<< /a >>"), "rangecheck");
  EXPECT_EQ(error_of(">>"), "unmatchedmark");
  EXPECT_EQ(error_of("<< null 1 >>"), "typecheck");
}

TEST_F(ParamsTest, UserObjects) {
  // The UserObjects array grows as needed: index 5 on an empty store gives length 10, index 10 on
  // length 10 grows it to 20, and index 30 on an empty store gives 31.
  EXPECT_EQ(run("5 (x) defineuserobject userdict /UserObjects get length"), "10");
  EXPECT_EQ(run("5 (x) defineuserobject 10 (y) defineuserobject userdict /UserObjects get length 5 execuserobject"),
            "20 (x)");
  EXPECT_EQ(run("30 (x) defineuserobject userdict /UserObjects get length"), "31");
  // Indices of 70000 or below 0 are refused.
  EXPECT_EQ(error_of("70000 (z) defineuserobject"), "rangecheck");
  EXPECT_EQ(error_of("-1 (z) defineuserobject"), "rangecheck");
  EXPECT_EQ(run("0 { 1 2 add } defineuserobject 0 execuserobject"), "3");
  // undefineuserobject leaves null in the slot, and an index past the end gives no error.
  EXPECT_EQ(run("3 (x) defineuserobject 3 undefineuserobject 3 execuserobject 50 undefineuserobject"), "null");
  // With no UserObjects array at all the error is undefined, while an index past the end of an
  // existing one is a rangecheck.
  EXPECT_EQ(error_of("0 execuserobject"), "undefined");
  EXPECT_EQ(error_of("0 (x) defineuserobject 10 execuserobject"), "rangecheck");
  // A /UserObjects that is not an array gives typecheck.
  EXPECT_EQ(error_of("/UserObjects 5 def 0 (x) defineuserobject"), "typecheck");
}

TEST_F(ParamsTest, UserParametersComeBackWithRestore) {
  // Trace: the inner restore brings JobName back to (bb); the outer one to (a) with MaxFontItem 7,
  // IdiomRecognition false and MaxOpStack back at 100000.
  EXPECT_EQ(run("<< /JobName (a) /MaxFontItem 7 >> setuserparams save "
                "<< /JobName (bb) /MaxFontItem 9 /IdiomRecognition true /MaxOpStack 800 >> setuserparams save "
                "<< /JobName (ccc) >> setuserparams restore currentuserparams /JobName get cvn exch restore "
                "currentuserparams dup /JobName get cvn exch dup /MaxFontItem get exch dup /IdiomRecognition get "
                "exch /MaxOpStack get"),
            "/bb /a 7 false 100000");
  // Restored parameters are applied, not only stored: the operand stack limit and the idiom flag
  // follow them.
  EXPECT_EQ(opstack.max, 100000);
  EXPECT_FALSE(user_params.IdiomRecognition);
  // A level that changed nothing leaves the name as it is.
  params_reset();
  // The JobName set at the inner level goes, and the unchanged outer level keeps the empty name.
  EXPECT_EQ(run("save save << /JobName (x) >> setuserparams restore restore currentuserparams /JobName get"), "()");
}

TEST_F(ParamsTest, SystemParameters) {
  // setsystemparams accepts /PrinterName but leaves it (Q5).
  EXPECT_EQ(run("currentsystemparams dup /PrinterName get exch /MaxFontCache get"), "(Q5) 204800");
  EXPECT_EQ(run("currentsystemparams /RealFormat get currentsystemparams /ByteOrder get"), "(IEEE) false");
  EXPECT_EQ(run("<< /PrinterName (X) >> setsystemparams currentsystemparams /PrinterName get"), "(Q5)");
  EXPECT_EQ(error_of("5 setsystemparams"), "typecheck");
}

TEST_F(ParamsTest, UserParameters) {
  EXPECT_EQ(run("currentuserparams dup /MaxOpStack get exch /IdiomRecognition get"), "100000 false");
  EXPECT_EQ(run("<< /MaxOpStack 500 /JobName (j) /IdiomRecognition true /VMThreshold 7000 >> setuserparams "
                "currentuserparams dup /JobName get exch /MaxOpStack get"),
            "(j) 500");
  EXPECT_EQ(opstack.max, 500);
  // VMThreshold reaches vm_modes.vm_threshold_param and MaxOpStack the operand stack limit.
  EXPECT_EQ(vm_modes.vm_threshold_param, 7000);
  EXPECT_TRUE(user_params.IdiomRecognition);
  params_reset();
  // One wrong value: nothing is taken, and errorinfo names the entry.
  EXPECT_EQ(run("{ << /VMThreshold 7 /MaxOpStack (x) >> setuserparams } stopped pop pop pop "
                "$error /errorinfo get currentuserparams /VMThreshold get"),
            "[/MaxOpStack (x)] 500000");
  EXPECT_EQ(error_of("<< /AccurateScreens 1 >> setuserparams"), "typecheck");
  // Built in local VM whatever the allocation mode.
  fresh_system_interpreter();
  vm_modes.global_mode = true;
  update_vm_modes();
  ASSERT_EQ(eval("currentuserparams"), 0);
  EXPECT_TRUE(opnd(1)->vm & VM_LOCAL_VALUE);
  EXPECT_TRUE(vm_modes.global_mode);
  params_reset();
  EXPECT_FALSE(vm_modes.global_mode);
}

TEST_F(ParamsTest, JobControl) {
  // Both startjob calls push false, one with password 0 and one with (pw).
  EXPECT_EQ(run("true 0 startjob true (pw) startjob"), "false false");
  EXPECT_EQ(error_of("true 1.5 startjob"), "typecheck");
  EXPECT_EQ(error_of("0 0 startjob"), "typecheck");
  // Only the integer 0 matches the job password 0; with an empty stack checkpassword pushes false
  // instead of failing.
  EXPECT_EQ(run("statusdict begin 0 checkpassword 1 checkpassword (0) checkpassword end"), "true false false");
  EXPECT_EQ(run("statusdict begin clear checkpassword end"), "false");
  // With JobPassword at -1 no password matches, not even -1.
  program_settings.JobPassword = -1;
  EXPECT_EQ(run("statusdict begin 0 checkpassword -1 checkpassword end"), "false false");
  program_settings.JobPassword = 0;
  EXPECT_EQ(error_of("statusdict begin 1 exitserver"), "invalidaccess");
  // exitserver with the right password clears the operand stack and leaves three dictionaries, so
  // the statusdict opened by begin is gone.
  EXPECT_EQ(run("5 6 statusdict begin 0 exitserver count countdictstack"), "0 3");
}

TEST_F(ParamsTest, ExitServerRunsTheRestOfTheJobFileAtTopLevel) {
  fresh_system_interpreter();
  // After exitserver the rest of the procedure, 2, is dropped, and the file goes on with 3 and
  // countdictstack, leaving "3 3".
  std::string job = "{ 1 statusdict begin 0 exitserver 2 } exec 3 countdictstack";
  // The job text is wrapped as an executable, read-only file object, so exitserver acts on a file
  // being read.
  auto* s = new_stream<STRINGSOURCE>(false, make_string_from_bytes(job.data(), job.size()));
  OBJ file = make_obj(PSFILE | EXEC_BIT | ACCESS_READONLY, vm_ref(s), 0, current_alloc_vm_byte());
  ps_push(int_obj(9));
  EXPECT_EQ(run_framed([&] { interpret(file); }), 0);
  EXPECT_EQ(stack_text(), "3 3");
}

TEST_F(ParamsTest, MessageBoxWithoutAHostAnswersYes) {
  // With no host, messagebox answers true; a non-string prompt is a typecheck.
  EXPECT_EQ(run("statusdict begin (Go on?) messagebox end"), "true");
  EXPECT_EQ(error_of("statusdict begin 5 messagebox end"), "typecheck");
}

TEST_F(ParamsTest, DeviceParametersAndUnregisteredOperators) {
  // currentdevparams gives a dictionary and setdevparams takes one while pushing nothing.
  EXPECT_EQ(run("(%disk0%) currentdevparams"), "-dict-");
  EXPECT_EQ(run("(%disk0%) << /A 1 >> setdevparams"), "");
  EXPECT_EQ(error_of("5 currentdevparams"), "typecheck");
  EXPECT_EQ(error_of("(x) 5 setdevparams"), "typecheck");
  // These names exist but each raises unregistered.
  for (const char* op : {"devmount", "devdismount", "devformat", "devforall", "devstatus"})
    EXPECT_EQ(error_of(op), "unregistered") << op;
}

class SettingsOperatorsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's with a unique folder; the old XDG_CONFIG_HOME is kept so TearDown
    // can restore it or unset it.
    char tmpl[] = "/tmp/q5-settings-XXXXXX";
    folder_ = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    // The parent folder of settings_file_path is made before the file is written, which has
    // Greeting=hello and JobPassword=0.
    fs::create_directories(settings_file_path().parent_path());
    std::ofstream(settings_file_path()) << "[Settings]\nGreeting=hello\nJobPassword=0\n";
  }
  void TearDown() override {
    // Turned back on because InputProgramsCannotWriteSettings turns it off.
    set_access_enforced(true);
    if (had_)
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(folder_);
  }
  fs::path folder_;
  bool had_ = false;
  std::string old_;
};

TEST_F(SettingsOperatorsTest, ReadSetting) {
  EXPECT_EQ(run("idict begin 20 string /Greeting readsetting end"), "(hello)");
  // A 4-byte string returns only 3 characters, (hel); a missing key gives an empty result.
  EXPECT_EQ(run("idict begin 4 string /Greeting readsetting end"), "(hel)");
  EXPECT_EQ(run("idict begin 4 string /Missing readsetting length end"), "0");
  // The JobPassword setting cannot be read, and the key must be a name, not a string.
  EXPECT_EQ(error_of("idict begin 20 string /JobPassword readsetting end"), "invalidaccess");
  EXPECT_EQ(error_of("idict begin 20 string (Greeting) readsetting end"), "typecheck");
}

TEST_F(SettingsOperatorsTest, InputProgramsCannotWriteSettings) {
  // While access is enforced, writesetting is refused and nothing is written, as the following
  // readsetting shows.
  EXPECT_EQ(error_of("idict begin (/trusted) /default_parameters writesetting end"), "invalidfileaccess");
  EXPECT_EQ(run("idict begin 40 string /default_parameters readsetting length end"), "0");
  // With enforcement off, writes take effect, and an empty value reads back as length 0.
  set_access_enforced(false);
  EXPECT_EQ(run("idict begin (bye) /Greeting writesetting 20 string /Greeting readsetting end"), "(bye)");
  EXPECT_EQ(run("idict begin () /Greeting writesetting 20 string /Greeting readsetting length end"), "0");
  // A 260-byte value and a value holding a newline are both refused with rangecheck.
  EXPECT_EQ(error_of("idict begin 260 string /Greeting writesetting end"), "rangecheck");
  EXPECT_EQ(error_of("idict begin (a\nb) /Greeting writesetting end"), "rangecheck");
}

}  // namespace
}  // namespace q5::testing
