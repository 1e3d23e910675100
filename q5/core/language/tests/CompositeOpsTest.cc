// Arrays, strings and dictionaries as containers, run through the
// in-process harness; the facts the language fixes are also checked against
// Ghostscript.
#include <gtest/gtest.h>

#include "q5/core/language/GeneralOps.h"
#include "q5/core/tests/PsHarness.h"
#include "q5/core/vm/SaveStore.h"

namespace q5::testing {
namespace {

// Each case pairs a program with the stack text it leaves; the same table is checked in-process
// and against Ghostscript, so every entry must be a fact both interpreters share.
const StackCase language_cases[] = {
    {"3 array", "[null null null]"},
    {"0 array length", "0"},
    {"1 2 3 3 packedarray dup type exch", "packedarraytype [1 2 3]"},
    {"0 packedarray length", "0"},
    {"1 2 3 3 packedarray wcheck", "false"},
    {"1 2 3 3 array astore", "[1 2 3]"},
    {"0 1 2 3 3 array astore", "0 [1 2 3]"},
    {"[1 2] aload", "1 2 [1 2]"},
    {"1 2 3 3 packedarray aload pop", "1 2 3"},
    {"3 string dup length exch 0 get", "3 0"},
    {"(abc) length [1 2] length /name length 5 dict length", "3 2 4 0"},
    {"1 dict dup /k 5 put length", "1"},
    {"[1 2 3] 1 get (abc) 2 get", "2 99"},
    {"1 dict dup /k (v) put /k get", "(v)"},
    {"1 dict dup (k) 1 put /k get", "1"},
    {"[1 2 3] dup 0 9 put", "[9 2 3]"},
    {"(abc) dup 1 65 put", "(aAc)"},
    {"(abcdef) 2 3 getinterval", "(cde)"},
    {"(abc) 3 0 getinterval", "()"},
    {"[1 2 3 4] 1 2 getinterval", "[2 3]"},
    {"(abc) dup 1 1 getinterval 0 88 put", "(aXc)"},
    {"[1 2 3 4] dup 1 [8 9] putinterval", "[1 8 9 4]"},
    {"(abcd) dup 2 (XY) putinterval", "(abXY)"},
    {"[1 2 3 4] dup 1 1 2 2 packedarray putinterval", "[1 1 2 4]"},
    {"[1 2 3 4] dup dup 0 3 getinterval 1 exch putinterval", "[1 1 2 3]"},
    {"(abcd) dup dup 0 3 getinterval 1 exch putinterval", "(aabc)"},
    {"(abc) 5 string copy", "(abc)"},
    {"(abc) (xyzw) dup 3 1 roll copy pop", "(abcw)"},
    {"[1 2] 3 array copy", "[1 2]"},
    {"1 2 2 packedarray 3 array copy", "[1 2]"},
    {"1 dict dup /a 1 put 2 dict copy /a get", "1"},
    {"(abcde) (bc) anchorsearch", "(abcde) false"},
    {"(abcde) (ab) anchorsearch", "(cde) (ab) true"},
    {"(abcde) () anchorsearch", "(abcde) () true"},
    {"(abcde) (cd) search", "(e) (cd) (ab) true"},
    {"(abcde) (x) search", "(abcde) false"},
    {"(abcde) (de) search", "() (de) (abc) true"},
    {"(ab) (abc) search", "(ab) false"},
    {"(abcabc) (bc) search pop pop pop", "(abc)"},
    {"(abc) () search", "(abc) () () true"},
};

// expect_stacks runs each program on a fresh stack and compares the printed result.
TEST(CompositeOpsTest, LanguageCases) { expect_stacks(language_cases); }

TEST(CompositeOpsTest, LanguageCasesAgreeWithGhostscript) { expect_ghostscript_stacks(language_cases); }

// ps_error yields the error name with a leading slash, as in the expected texts.
TEST(CompositeOpsTest, Errors) {
  // Sizes and limits follow this interpreter's rules (limitcheck for a
  // negative size too), so these are not compared with Ghostscript.
  const StackCase cases[] = {
      {"-1 array", "/limitcheck"},
      {"65536 array", "/limitcheck"},
      {"-1 string", "/limitcheck"},
      {"70000 string", "/limitcheck"},
      {"(x) array", "/typecheck"},
      {"-1 packedarray", "/limitcheck"},
      {"1 2 3 packedarray", "/stackunderflow"},
      {"1 [1 2] astore", "/stackunderflow"},
      {"1 2 [1 2] readonly astore", "/invalidaccess"},
      {"1 2 1 2 2 packedarray astore", "/typecheck"},
      {"[1 2] noaccess aload", "/invalidaccess"},
      {"[1] 1 get", "/rangecheck"},
      {"[1] -1 get", "/rangecheck"},
      {"(a) 1 get", "/rangecheck"},
      {"1 dict /x get", "/undefined"},
      {"[1] noaccess 0 get", "/invalidaccess"},
      {"5 0 get", "/typecheck"},
      {"[1] (x) get", "/typecheck"},
      {"1 2 2 packedarray 0 5 put", "/invalidaccess"},
      {"[1] readonly 0 5 put", "/invalidaccess"},
      {"(a) 0 256 put", "/rangecheck"},
      {"(a) 0 -1 put", "/rangecheck"},
      {"(a) 0 (x) put", "/typecheck"},
      {"/foo 1 2 put", "/typecheck"},
      {"1 dict readonly /k 1 put", "/invalidaccess"},
      {"(abc) 2 2 getinterval", "/rangecheck"},
      {"(abc) -1 1 getinterval", "/rangecheck"},
      {"(abc) 0 -1 getinterval", "/rangecheck"},
      {"5 0 1 getinterval", "/typecheck"},
      {"(abc) 2 (xy) putinterval", "/rangecheck"},
      {"(abc) -1 (x) putinterval", "/rangecheck"},
      {"(abc) 0 [1] putinterval", "/typecheck"},
      {"[1 2] 0 (x) putinterval", "/typecheck"},
      {"1 2 2 packedarray 0 [1] putinterval", "/invalidaccess"},
      {"(abc) readonly 0 (x) putinterval", "/invalidaccess"},
      {"(abc) 2 string copy", "/rangecheck"},
      {"(abc) [1 2 3] copy", "/typecheck"},
      {"[1] 1 2 2 packedarray copy", "/invalidaccess"},
      {"(abc) noaccess 3 string copy", "/invalidaccess"},
      {"(a) 1 search", "/typecheck"},
      {"(a) noaccess (a) search", "/invalidaccess"},
      {"(a) (a) noaccess anchorsearch", "/invalidaccess"},
      {"5 length", "/typecheck"},
      {"(a) noaccess length", "/invalidaccess"},
  };
  // The program text is attached so the failing case can be identified.
  for (const StackCase& c : cases) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

TEST(CompositeOpsTest, PutIntoSystemdictByName) {
  // Stores into an existing entry while systemdict is writable (the
  // start-up); a missing key adds nothing. Once systemdict is read-only no
  // program changes it this way either.
  EXPECT_EQ(ps("/systemdict /foo 1 put systemdict /foo known"), "false");
  // The dup entry exists, so the put replaces it; /foo was missing and stayed missing.
  EXPECT_EQ(ps("/systemdict /dup 5 put systemdict /dup get"), "5");
  // After readonly, both the by-name form and a direct put on systemdict are refused.
  EXPECT_EQ(ps_error("systemdict readonly pop /systemdict /dup 5 put"), "/invalidaccess");
  EXPECT_EQ(ps_error("systemdict readonly /dup 5 put"), "/invalidaccess");
  // The dictionary fetched by systemdict /systemdict get takes the put and leaves the stack empty,
  // with no error raised.
  EXPECT_EQ(ps("systemdict /systemdict get /dup 5 put"), "");
}

// Counts the cells the save machinery is asked to record.
int recorded_cells = 0;
// The last cell passed to the recorder, so the test can check which cell was reported.
OBJ* last_recorded = nullptr;
// Matches the save_recorders.cell hook; the flag is not needed here.
void count_cell(OBJ* cell, bool) {
  ++recorded_cells;
  last_recorded = cell;
}

// Compares the recorded cell with the dup entry's cell found before the put.
TEST(CompositeOpsTest, PutIntoSystemdictByNameIsRecordedForRestore) {
  fresh_interpreter();
  OBJ* dup_cell = dict_get(roots.systemdict, name_obj("dup"));
  ASSERT_NE(dup_cell, nullptr);
  save_recorders.cell = count_cell;
  recorded_cells = 0;
  // The level goes to 1 only around the eval and back to 0 after, and the hook is cleared, so
  // later tests record nothing.
  vm_modes.level = 1;
  update_vm_modes();
  int status = eval("/systemdict /dup 5 put");
  vm_modes.level = 0;
  update_vm_modes();
  save_recorders.cell = nullptr;
  EXPECT_EQ(status, 0);
  // Exactly one cell is recorded for the single store, and it is systemdict's own dup cell.
  EXPECT_EQ(recorded_cells, 1);
  EXPECT_EQ(last_recorded, dup_cell);
  EXPECT_EQ(ps_text(*dup_cell), "5");
}

TEST(CompositeOpsTest, ManyElementStoresChangeNothingWhenOneIsRefused) {
  // A local string cannot go into a global array: astore, putinterval and
  // copy refuse before storing anything.
  fresh_interpreter();
  // The invalidaccess handler drops the offending object and stops with /refused, so after stopped
  // the name sits under true at opnd(2).
  eval("/s (local) def errordict /invalidaccess { pop /refused stop } put");
  // g is made in global VM so that the local string s cannot be stored into it.
  vm_modes.global_mode = true;
  update_vm_modes();
  eval("/g 3 array def");
  vm_modes.global_mode = false;
  update_vm_modes();
  for (const char* program :
       {"{ 1 s 3 g astore } stopped", "{ g 0 [ 7 s ] putinterval } stopped", "{ [ 8 s ] g copy } stopped"}) {
    op_clear();
    EXPECT_EQ(eval(program), 0);
    EXPECT_EQ(ps_text(*opnd(2)), "/refused") << program;
    eval("clear g");
    // g still holds its three nulls, so no element was stored before the refusal.
    EXPECT_EQ(stack_text(), "[null null null]") << program;
  }
}

// packedarray must give a read-only, literal array carrying the local VM bit, since the allocation
// VM is local after fresh_interpreter.
TEST(CompositeOpsTest, PackedArraysAreReadOnlyAndMadeInTheAllocationVm) {
  fresh_interpreter();
  eval("1 (x) 2 packedarray");
  EXPECT_EQ(opnd(1)->objtype(), PACKEDARRAY);
  EXPECT_EQ(opnd(1)->access(), ACCESS_READONLY);
  EXPECT_FALSE(opnd(1)->is_exec());
  EXPECT_NE(opnd(1)->vm & VM_LOCAL_VALUE, 0);
}

}  // namespace
}  // namespace q5::testing
