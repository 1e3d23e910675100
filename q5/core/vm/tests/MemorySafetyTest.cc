// What C code holds while PostScript runs: restore refused while a held
// object or an open stream's buffer would be freed, operands of the reading
// operators and streams under construction rooted across procedure sources,
// the loop continuations checked, filter chains bounded; and the bounds on
// growth: scanned strings counted, the operand stack capped, the collection
// threshold following the live size, the name table's index growing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/tests/SafetyTestSupport.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

struct ErrorCase {
  const char* program;
  const char* error;  // "none" when the program completes
};

void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.program), c.error) << c.program;
}

TEST(RestoreGuard, RefusedWhileAnOpenStreamsBufferWouldBeFreed) {
  safety_interpreter();
  expect_errors({
      // A target made before the save writes into the string its procedure
      // returned after it: after the restore it would write into whatever
      // is allocated next.
      {"/t { pop pop 100 string } /NullEncode filter def /sv save def t (x) writestring sv restore", "invalidrestore"},
      // The same for a source below a filter, which no save level lists.
      {"/f { (4142) dup length string copy } /ASCIIHexDecode filter def /sv save def f read pop pop sv restore",
       "invalidrestore"},
      // Strings made before the save stay: the restore goes through.
      {"/buf 100 string def /t { pop pop buf } /NullEncode filter def /sv save def t (x) writestring sv restore",
       "none"},
      {"/f { (4142) } /ASCIIHexDecode filter def /sv save def f read pop pop sv restore", "none"},
      // Once the stream is closed nothing uses the string any more.
      {"/t { pop pop 100 string } /NullEncode filter def /sv save def t (x) writestring t closefile sv restore",
       "none"},
  });
}

TEST(RestoreGuard, RefusedWhileCodeRunningPostScriptHoldsWhatItFrees) {
  char tmpl[] = "/tmp/q5-safety-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "a.ps") << "%!\n";
  ACCESS_POLICY policy;
  policy.write_folders = {dir};
  set_access_policy(policy);
  const std::string pattern = "(" + (dir / "*.ps").string() + ")";
  safety_interpreter();
  expect_errors({
      // filenameforall holds its procedure and scratch string, made after
      // the save: restoring as the procedure's last act would run the freed
      // procedure again.
      {("/sv save def " + pattern + " { pop sv restore } 100 string filenameforall").c_str(), "invalidrestore"},
      // Made before the save, they survive the restore.
      {("/p { pop sv restore } def /s 100 string def /sv save def " + pattern + " /p load s filenameforall").c_str(),
       "none"},
      // readstring holds its file and string while the procedure runs.
      {"/p { sv restore (6162>) } def /sv save def /f /p load /ASCIIHexDecode filter def f 10 string readstring",
       "invalidrestore"},
  });
  reset_access_policy();
  fs::remove_all(dir);
}

TEST(RestoreGuard, NoSaveOrRestoreWhileARestoreClosesItsStreams) {
  register_safety_operators();
  // The restore closes the target, whose procedure runs once more: a save
  // or restore there is refused, and the restore ends at its own level.
  // (The procedure and its string are made before the save, so that the
  // stacks do not refuse the inner restore already.)
  for (const char* inner : {"sv restore", "save pop"}) {
    const std::string program = std::string("{ /buf 10 string def /sv save def /t { mark { ") + inner +
                                " } stopped cleartomark pop pop buf } /NullEncode filter def "
                                "t (x) writestring sv restore } exec vmstatus pop pop save restore";
    EXPECT_EQ(run(program), "0") << program;
  }
}

TEST(ReadingOperators, OperandsArePoppedAndRootedBeforeAProcedureSourceRuns) {
  register_safety_operators();
  // The procedure rearranges what lies below the operands: the result is
  // still the string the operator was given, and what the procedure left
  // stays below it.
  expect_stacks(std::initializer_list<StackCase>{
      {"1 2 { pop pop [ 1 ] (x) exch (616263>) } /ASCIIHexDecode filter 100 string readstring",
       "(x) [1] (abc) false"},
      {"1 2 { pop pop [ 1 ] (x) exch (36313632>) } /ASCIIHexDecode filter 100 string readhexstring",
       "(x) [1] (ab) false"},
      {"1 2 { pop pop [ 1 ] (x) exch (6162630A>) } /ASCIIHexDecode filter 100 string readline",
       "(x) [1] (abc) true"},
      // The procedure grows the operand stack far enough to move it.
      {"{ 60000 { 0 } repeat 60000 { pop } repeat (616263>) } /ASCIIHexDecode filter 3 string readstring",
       "(abc) true"},
      {"{ 60000 { 0 } repeat 60000 { pop } repeat (616263>) } /ASCIIHexDecode filter 3 string readline",
       "(abc) false"},
  });
}

TEST(ReadingOperators, AnErrorLeavesTheOperandsForTheHandler) {
  register_safety_operators();
  const char* after = " stopped pop /e exch def length exch type e";
  EXPECT_EQ(run(std::string("{ 5 } /ASCIIHexDecode filter 10 string { readstring }") + after), "10 filetype /ioerror");
  EXPECT_EQ(run(std::string("(6162636465660A>) /ASCIIHexDecode filter 3 string { readline }") + after),
            "3 filetype /rangecheck");
}

TEST(StreamsHeldByCCode, SurviveACollectionInTheProcedureSource) {
  register_safety_operators();
  expect_stacks(std::initializer_list<StackCase>{
      // token has popped the file before it reads.
      {"{ 1 vmreclaim (3132>) } /ASCIIHexDecode filter token", "12 true"},
      // ReusableStreamDecode reads its whole source while it is built.
      {"/n 0 def { /n n 1 add def 1 vmreclaim n 3 le { 1000 string } { () } ifelse } /ReusableStreamDecode filter "
       "dup bytesavailable exch closefile",
       "3000"},
      {"/n 0 def { /n n 1 add def 1 vmreclaim n 3 le { (61) } { () } ifelse } "
       "<< /Filter /ASCIIHexDecode >> /ReusableStreamDecode filter dup bytesavailable exch closefile",
       "3"},
      {"/n 0 def { /n n 1 add def 1 vmreclaim n 3 le { (abc) } { () } ifelse } /ASCIIHexDecode filter bytesavailable "
       "type",
       "integertype"},
  });
  // JPXDecode reads its source whole while it is built; the bytes are no
  // image, which is a plain ioerror.
  EXPECT_EQ(error_of("/n 0 def { /n n 1 add def 1 vmreclaim n 3 le { (junkjunk) } { () } ifelse } /JPXDecode filter"),
            "ioerror");
}

TEST(LoopContinuations, CheckTheirFrame) {
  safety_interpreter();
  expect_errors({
      {"idict /@loop get exec", "typecheck"},
      {"idict /@repeat get exec", "typecheck"},
      {"idict /@ifor get exec", "typecheck"},
      {"idict /@rfor get exec", "typecheck"},
      {"idict /@arrayforall get exec", "typecheck"},
      {"idict /@stringforall get exec", "typecheck"},
      {"idict /@dictforall get exec", "typecheck"},
      // Inside a procedure the entry below is the procedure itself, which
      // is no integer or string.
      {"{ idict /@repeat get exec 1 } exec", "typecheck"},
      {"{ idict /@stringforall get exec 1 } exec", "typecheck"},
      // A continuation taken from execstack and made executable again.
      {"{ 20 array execstack exit } loop dup length 2 sub get cvx exec", "typecheck"},
  });
  // A failed continuation leaves nothing of itself behind.
  EXPECT_EQ(run("{ idict /@repeat get exec } stopped pop pop countexecstack"), "2");
}

TEST(LoopContinuations, ExecstackShowsThemAsLiterals) {
  register_safety_operators();
  expect_stacks(std::initializer_list<StackCase>{
      {"{ 20 array execstack exit } loop [ exch { dup type /operatortype eq { xcheck } { pop } ifelse } forall ]",
       "[false false]"},
      // The loops themselves still run as before.
      {"0 1 1 3 { add } for 0 [1 2] { add } forall 0 (ab) { add } forall 3 { 1 } repeat", "6 3 195 1 1 1"},
  });
}

TEST(FilterChains, DepthIsBounded) {
  safety_interpreter();
  const std::string most = std::to_string(MAX_FILTER_CHAIN);
  const std::string one_more = std::to_string(MAX_FILTER_CHAIN + 1);
  EXPECT_NE(error_of("(41>) " + most + " { /ASCIIHexDecode filter } repeat read"), "limitcheck");
  expect_errors({
      {("(41>) " + one_more + " { /ASCIIHexDecode filter } repeat").c_str(), "limitcheck"},
      // Deep enough to overflow the C stack when read, were it built.
      {"(41>) 150000 { /ASCIIHexDecode filter } repeat read", "limitcheck"},
      {("100 string " + one_more + " { /ASCIIHexEncode filter } repeat").c_str(), "limitcheck"},
      {("(41>) " + most + " { /ASCIIHexDecode filter } repeat eexec").c_str(), "limitcheck"},
      // A procedure source reading itself: each call nests another, each
      // of which could sit below a chain of the most filters.
      {"/f { f 1 string readstring pop } /ASCIIHexDecode filter def f read", "limitcheck"},
  });
}

TEST(BoundedGrowth, ScannedStringsCountTowardsACollection) {
  safety_interpreter();
  // Each round scans a new string of 60000 bytes that nothing keeps.
  std::string program = "250 { ((" + std::string(60000, 'x') + ")) cvx exec pop } repeat";
  EXPECT_EQ(eval(program), 0);
  EXPECT_LT(vm_used_total(), 8'000'000) << "15 MB were scanned; collections keep a few of them";
}

TEST(BoundedGrowth, OperandStackIsCapped) {
  register_safety_operators();
  // A handler that ignores stackoverflow, and a user parameter far beyond
  // memory: both end in limitcheck at the ceiling.
  for (const ErrorCase& c : {ErrorCase{"errordict /stackoverflow { pop } put { 1 } loop", "limitcheck"},
                             ErrorCase{"<< /MaxOpStack 2147483647 >> setuserparams { 1 } loop", "limitcheck"},
                             // Below the ceiling stackoverflow is what it was.
                             ErrorCase{"<< /MaxOpStack 1000 >> setuserparams { 1 } loop", "stackoverflow"}}) {
    opstack.max = DEFAULT_MAX_OP_STACK;
    EXPECT_EQ(error_of(c.program), c.error) << c.program;
    EXPECT_LE(opstack.max, OP_STACK_CEILING + OP_STACK_HANDLER_ROOM + 256) << c.program;
  }
  opstack.max = DEFAULT_MAX_OP_STACK;
}

TEST(BoundedGrowth, ThresholdFollowsTheLiveSize) {
  safety_interpreter();
  ASSERT_EQ(eval("/keep [ 200 { 65000 string } repeat ] def 1 vmreclaim"), 0);
  EXPECT_GE(vm_modes.threshold, 200 * 65000) << "the next collection waits for as much again";
  ASSERT_EQ(eval("/keep null def 1 vmreclaim"), 0);
  EXPECT_EQ(vm_modes.threshold, vm_modes.vm_threshold_param);
  ASSERT_EQ(eval("-1 vmreclaim"), 0);
  EXPECT_EQ(vm_modes.threshold, INT32_MAX) << "no automatic collection stays no automatic collection";
  safety_interpreter();
}

TEST(BoundedGrowth, NameIndexFollowsCollectionsAndGrowth) {
  safety_interpreter();
  // Many names, of which a collection keeps every tenth: the survivors are
  // found again, the others are new records when made again.
  ASSERT_EQ(eval("/kept [ 0 10 39990 { 10 string cvs cvn } for ] def "
                 "0 1 39999 { 10 string cvs cvn pop } for 1 vmreclaim"),
            0);
  for (int i = 0; i < 40000; ++i) {
    std::string t = std::to_string(i);
    NAMEREC* n = name_find(t.data(), t.size());
    if (i % 10 == 0) {
      ASSERT_NE(n, nullptr) << t;
      ASSERT_EQ(n->view(), t);
    } else {
      ASSERT_EQ(n, nullptr) << t << " was reached by nothing";
    }
  }
  NAMEREC* again = name_lookup_or_add("39999");
  EXPECT_EQ(name_lookup_or_add("39999"), again);
  EXPECT_EQ(name_find("39999", 5), again);
}

}  // namespace
}  // namespace q5::testing
