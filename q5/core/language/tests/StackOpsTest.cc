// The operand-stack operators, attributes and conditionals, run through the
// in-process harness; the facts the language fixes are also checked against
// Ghostscript.
#include <gtest/gtest.h>

#include "q5/core/language/GeneralOps.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {
namespace {

// Each is checked here and against Ghostscript.
const StackCase stack_language_cases[] = {
    {"1 2 pop", "1"},
    {"1 2 exch", "2 1"},
    {"1 dup", "1 1"},
    {"(a) (b) (c) 1 index", "(a) (b) (c) (b)"},
    {"(a) (b) (c) 0 index", "(a) (b) (c) (c)"},
    {"(a) (b) (c) 3 -1 roll", "(b) (c) (a)"},
    {"(a) (b) (c) 3 2 roll", "(b) (c) (a)"},
    {"(a) (b) (c) 3 1 roll", "(c) (a) (b)"},
    {"(a) (b) (c) 3 7 roll", "(c) (a) (b)"},
    {"(a) (b) (c) 3 -4 roll", "(b) (c) (a)"},
    {"(a) (b) (c) 2 1 roll", "(a) (c) (b)"},
    {"(a) (b) 0 5 roll", "(a) (b)"},
    {"(a) (b) 2 0 roll", "(a) (b)"},
    {"1 2 3 2 copy", "1 2 3 2 3"},
    {"1 2 0 copy", "1 2"},
    {"1 2 3 clear", ""},
    {"1 mark 2 3 cleartomark", "1"},
    {"1 2 count", "1 2 2"},
    {"mark 1 2 counttomark", "-mark- 1 2 2"},
    {"[ 1 2 ] length", "2"},
    {"[ ]", "[]"},
    {"mark", "-mark-"},
    {"{ 1 } cvlit", "[1]"},
    {"[ 1 ] cvx", "{1}"},
    {"/a cvx xcheck /a xcheck", "true false"},
    {"(abc) cvn", "/abc"},
    {"(abc) cvx cvn xcheck", "true"},
    {"1 type 1.5 type (s) type /n type [] type true type mark type",
     "integertype realtype stringtype nametype arraytype booleantype marktype"},
    {"1 type xcheck", "true"},
    {"(s) rcheck (s) wcheck (s) readonly wcheck (s) readonly rcheck", "true true false true"},
    {"(s) executeonly rcheck (s) noaccess rcheck", "false false"},
    {"[1] readonly wcheck 1 dict dup readonly pop wcheck", "false false"},
    {"true { 1 } if false { 2 } if", "1"},
    {"true { 1 } { 2 } ifelse false { 1 } { 2 } ifelse", "1 2"},
    {"currentpacking", "false"},
    {"true setpacking { 1 } type false setpacking { 1 } type", "packedarraytype arraytype"},
    {"{ 1 { 2 } } bind", "{1 {2}}"},
};

TEST(StackOpsTest, LanguageCases) { expect_stacks(stack_language_cases); }

TEST(StackOpsTest, LanguageCasesAgreeWithGhostscript) { expect_ghostscript_stacks(stack_language_cases); }

TEST(StackOpsTest, BindLeavesOtherObjectsAlone) {
  // Unlike some interpreters, bind of a non-procedure is no error.
  EXPECT_EQ(ps("5 bind (s) bind"), "5 (s)");
}

TEST(StackOpsTest, Errors) {
  const StackCase cases[] = {
      {"pop", "/stackunderflow"},
      {"1 exch", "/stackunderflow"},
      {"dup", "/stackunderflow"},
      {"1 2 2 index", "/rangecheck"},
      {"1 2 -1 index", "/rangecheck"},
      {"1 (x) index", "/typecheck"},
      {"1 2 3 -1 1 roll", "/rangecheck"},
      {"1 2 3 4 1 roll", "/stackunderflow"},
      {"1 2 -1 copy", "/rangecheck"},
      {"1 2 3 copy", "/stackunderflow"},
      {"1 2 cleartomark", "/unmatchedmark"},
      {"counttomark", "/unmatchedmark"},
      {"1 ]", "/unmatchedmark"},
      {"5 rcheck", "/typecheck"},
      {"/n wcheck", "/typecheck"},
      {"1 dict executeonly", "/typecheck"},
      {"(s) noaccess readonly", "/invalidaccess"},
      {"(s) noaccess executeonly", "/invalidaccess"},
      {"1 dict noaccess readonly", "/invalidaccess"},
      {"1 { } if", "/typecheck"},
      {"true [1] if", "/typecheck"},
      {"true { } noaccess if", "/invalidaccess"},
      {"[1] makeoperator", "/typecheck"},
      {"{ } makeoperator", "/rangecheck"},
      {"{ 1 2 } makeoperator", "/typecheck"},
      {"1 setpacking", "/typecheck"},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

TEST(StackOpsTest, RollOfMoreThan32767IsRangecheckWhateverTheStack) {
  EXPECT_EQ(ps_error("1 1 40000 { } for 40000 0 roll"), "/rangecheck");
  fresh_interpreter();
  eval("1 1 40000 { } for 32767 1 roll");
  ASSERT_EQ(op_count(), 40000);
  // The top of the 32767 rolled to their bottom: 7234 is now 40000.
  EXPECT_EQ(ps_text(*opnd(32767)), "40000");
  EXPECT_EQ(ps_text(*opnd(1)), "39999");
  EXPECT_EQ(ps_text(*opnd(32768)), "7233");
}

TEST(StackOpsTest, CopyChecksRoomBeforeCopying) {
  fresh_interpreter();
  opstack.max = 10;
  EXPECT_EQ(eval("errordict /stackoverflow { pop /so stop } put 1 2 3 4 5 { 5 copy } stopped"), 0);
  EXPECT_EQ(stack_text(), "1 2 3 4 5 5 /so true");
}

// Loading a PDF object parses it on the operand stack, which may move the
// stack's storage while a reference is pushed; and an object pushed from
// the stack itself (dup at the edge of the storage) is read before it moves.
TEST(StackOpsTest, PushingSurvivesTheStackMovingUnderIt) {
  fresh_interpreter();
  set_pdfref_resolver([](OBJ* o) {
    const std::int32_t n = static_cast<std::int32_t>(o->value);
    for (int i = 0; i < 5000; ++i) ps_push(int_obj(i));
    op_pop(5000);
    *o = int_obj(n * 10);
  });
  for (int i = 0; i < 20; ++i) ps_push(make_obj(PDFREF, 7 + i, 0));
  set_pdfref_resolver(nullptr);
  ASSERT_EQ(op_count(), 20);
  EXPECT_EQ(ps_text(*opnd(1)), "260");
  EXPECT_EQ(ps_text(*opnd(20)), "70");
  op_clear();
  ps_push(int_obj(42));
  for (int i = 0; i < 20000; ++i) ps_push(*opnd(1));
  EXPECT_EQ(ps_text(*opnd(20001)), "42");
  EXPECT_EQ(ps_text(*opnd(1)), "42");
}

TEST(StackOpsTest, ExecStackAndItsCount) {
  // Inside a procedure run by exec: the bottom marker, the running
  // procedure is gone (its last element is being run), and the stack
  // shows what is left.
  EXPECT_EQ(ps("countexecstack"), "2");
  EXPECT_EQ(ps("10 array execstack length"), "2");
  EXPECT_EQ(ps_error("0 array execstack"), "/rangecheck");
  EXPECT_EQ(ps_error("[1 2 3] readonly execstack"), "/invalidaccess");
  fresh_interpreter();
  eval("10 array execstack 0 get");
  EXPECT_EQ(ps_text(*opnd(1)), "--@exec_bottom--");
}

TEST(StackOpsTest, BindReplacesOperatorsInPlace) {
  // The name becomes the operator; a procedure read-only from the start is
  // left alone; nested procedures are bound; literal names stay names.
  EXPECT_EQ(ps("{ add /add { dup } } bind"), "{--add-- /add {--dup--}}");
  EXPECT_EQ(ps("{ add } readonly bind"), "{add}");
  EXPECT_EQ(ps("/p { dup } def { p } bind"), "{p}");
  // A user redefinition of an operator name wins over systemdict.
  EXPECT_EQ(ps("/dup { 9 } def { dup } bind"), "{dup}");
  // Nested read-only procedures are not entered, packed ones are.
  EXPECT_EQ(ps("{ 1 { dup } } dup dup 1 get readonly 1 exch put bind"), "{1 {dup}}");
  EXPECT_EQ(ps("true setpacking { { dup } } false setpacking bind"), "{{--dup--}}");
  // bind keeps the procedure's own access.
  EXPECT_EQ(ps("{ dup } bind wcheck"), "true");
}

TEST(StackOpsTest, BindEndsOnSelfContainingAndWidelySharedProcedures) {
  // A procedure that contains itself.
  EXPECT_EQ(ps("/p { dup 0 } def /p load 1 /p load put /p load bind 0 get"), "--dup--");
  // Forty levels, each holding the one below twice: a walk per reference
  // would take 2^40 steps.
  std::string inner;
  for (int i = 0; i < 40; ++i) inner += "0 get ";
  EXPECT_EQ(ps("/p { dup } def 1 1 40 { pop /p [ /p load dup ] cvx def } for /p load bind " + inner + "0 get"),
            "--dup--");
}

TEST(StackOpsTest, BindAndMakeOperatorDoNotExhaustTheStackOnDeepNesting) {
  // A million procedures, each holding the next; the innermost holds dup.
  fresh_interpreter();
  constexpr int depth = 1000000;
  eval("{ dup }");
  OBJ inner = *opnd(1);
  op_pop(1);
  for (int i = 0; i < depth; ++i) {
    OBJ outer = make_array(1, current_alloc_vm_byte());
    array_elements(outer)[0] = inner;
    outer.set_exec(true);
    inner = outer;
  }
  ps_push(inner);
  EXPECT_EQ(eval("bind dup 0 get type"), 0);
  EXPECT_EQ(ps_text(*opnd(1)), "arraytype");
  // Walk down to the innermost procedure.
  OBJ o = *opnd(2);
  for (int i = 0; i < depth; ++i) o = array_elements(o)[0];
  EXPECT_EQ(ps_text(array_elements(o)[0]), "--dup--");
  // makeoperator makes every nested procedure execute-only.
  OBJ top = make_array(2, current_alloc_vm_byte());
  array_elements(top)[0] = name_obj("deep");
  array_elements(top)[1] = inner;
  top.set_exec(true);
  op_clear();
  ps_push(top);
  EXPECT_EQ(eval("makeoperator type"), 0);
  EXPECT_EQ(stack_text(), "operatortype");
  o = inner;
  for (int i = 0; i < depth; ++i) o = array_elements(o)[0];
  EXPECT_EQ(o.access(), ACCESS_EXECUTEONLY);
}

TEST(StackOpsTest, MakeOperator) {
  // The outer procedure becomes an operator procedure (type name
  // operatortype), nested ones execute-only; running it runs the body.
  EXPECT_EQ(ps("{ /myop { 1 } 2 } makeoperator type"), "operatortype");
  EXPECT_EQ(ps("{ /myop { 1 } 2 } dup makeoperator pop 1 get rcheck"), "false");
  EXPECT_EQ(ps("{ /myop 1 2 } makeoperator exec"), "1 2");
  EXPECT_EQ(ps("/o { /myop 3 } makeoperator def o o"), "3 3");
  // The result stays as local as its procedure.
  fresh_interpreter();
  eval("{ /myop 3 } makeoperator");
  EXPECT_NE(opnd(1)->vm & VM_LOCAL_VALUE, 0);
  // A procedure that contains itself ends.
  EXPECT_EQ(ps("{ /me 0 } dup dup 1 exch put makeoperator type"), "operatortype");
}

TEST(StackOpsTest, ArrayFromMarkKeepsLocalOutOfGlobal) {
  fresh_interpreter();
  eval("/s (local) def errordict /invalidaccess { pop /ia stop } put");
  vm_modes.global_mode = true;
  update_vm_modes();
  EXPECT_EQ(eval("{ [ 1 s ] } stopped"), 0);
  vm_modes.global_mode = false;
  update_vm_modes();
  EXPECT_EQ(stack_text(), "-mark- 1 (local) /ia true");
}

}  // namespace
}  // namespace q5::testing
