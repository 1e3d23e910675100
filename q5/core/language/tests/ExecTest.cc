// The execution loop, the control operators and the operator table, run
// through the in-process harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/host/Exit.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {
namespace {

// Facts of the language: each is checked here and against Ghostscript.
const StackCase language_cases[] = {
    {"{} exec", ""},
    {"{ 1 2 add } exec", "3"},
    {"{ {1} } exec", "{1}"},
    {"(1 2 add) cvx exec", "3"},
    {"0 1 4 {} for", "0 1 2 3 4"},
    {"4 -1 0 {} for", "4 3 2 1 0"},
    {"0 1 2.5 {} for", "0 1 2"},
    {"0 0.5 1 {} for", "0.0 0.5 1.0"},
    {"1 1 0 {} for", ""},
    {"3 { 7 } repeat", "7 7 7"},
    {"0 { 7 } repeat", ""},
    {"{ exit } loop 5", "5"},
    {"{ { exit } loop 1 } exec", "1"},
    {"0 { 1 add dup 4 eq { exit } if } loop", "4"},
    {"{ stop } stopped", "true"},
    {"{ 1 } stopped", "1 false"},
    {"{ 1 { 2 stop 3 } exec 4 } stopped", "1 2 true"},
    {"3 { { 1 exit } loop } repeat", "1 1 1"},
    {"[] { } forall 9", "9"},
    {"[1 2 3] { } forall", "1 2 3"},
    {"(AB) { } forall", "65 66"},
    {"0 [1 2 3] { add } forall", "6"},
    {"[1 2 3] { dup 2 eq { exit } if } forall", "1 2"},
    {"(a b) token", "(b) a true"},
    {"() token", "false"},
    {"( ) token", "false"},
    {"/x 5 def x /x load", "5 5"},
    {"5 /x exch def { x } exec", "5"},
    {"1 { 2 { 3 } exec } exec", "1 2 3"},
    {"{ (abc) } exec", "(abc)"},
};

// expect_stacks runs each program of the table in the harness and compares the text of the stack
// it leaves.
TEST(ExecTest, LanguageCases) { expect_stacks(language_cases); }

TEST(ExecTest, LanguageCasesAgreeWithGhostscript) { expect_ghostscript_stacks(language_cases); }

// interpret returns U_terminated on a normal end; an empty executable array must leave the
// execution stack as deep as before and push no operand.
TEST(ExecTest, EmptyProcedureLeavesExecutionStackUnchanged) {
  fresh_interpreter();
  int before = exec_count();
  OBJ p = make_array(0, current_alloc_vm_byte());
  p.set_exec(true);
  EXPECT_EQ(interpret(p), U_terminated);
  EXPECT_EQ(exec_count(), before);
  EXPECT_EQ(op_count(), 0);
}

TEST(ExecTest, RecordingHandlerContinuesAfterUndefinedName) {
  // The handler sees the stack as it was before the name, with the name
  // on top, and execution goes on after it.
  EXPECT_EQ(ps("errordict begin /undefined { /caught } def end 1 2 nosuchname 3"), "1 2 nosuchname /caught 3");
  // For an operator error the handler sees the operands (1 and (x)) followed by the failing
  // operator itself, --repeat--, and the program goes on with 4.
  EXPECT_EQ(ps("errordict begin /typecheck { /tc } def end 1 (x) repeat 4"), "1 (x) --repeat-- /tc 4");
}

// With the harness's usual errordict, a failing name is dropped and the run goes on: "1 nosuchname
// 2" leaves "1 2".
TEST(ExecTest, ErrorWithoutHandlerIsIgnored) {
  EXPECT_EQ(ps("1 nosuchname 2"), "1 2");
  // For a failing operator its operands stay on the stack while the operator itself does not.
  EXPECT_EQ(ps("-1 {} repeat 5"), "-1 {} 5");
}

TEST(ExecTest, SyntaxErrorInExecutableStringDoesNotLoop) {
  // The bad bytes are consumed; the rest of the string still runs.
  EXPECT_EQ(ps("errordict begin /syntaxerror { pop /bad } def end (1 \\) 2) cvx exec"), "1 /bad 2");
}

TEST(ExecTest, AStringScannedDuringTheScanOfAnotherLeavesItWhole) {
  // A comment procedure that runs strings of its own, met inside an
  // executable string and inside the string of token.
  struct HOOK {
    // The hook is swapped for one that runs each object through interpret, and the old hook is put
    // back by the destructor, so a failing EXPECT still leaves later tests with the usual hook.
    decltype(scanner_hooks.execute) was = scanner_hooks.execute;
    HOOK() { scanner_hooks.execute = [](const OBJ& o) { interpret(o); }; }
    ~HOOK() { scanner_hooks.execute = was; }
  } hook;
  // Trace of the %%Title procedure: pop drops its argument, "(9 10) cvx exec" pushes 9 10, "( 11
  // 12) token" pushes ( 12) 11 true, and "pop exch pop" keeps only 11, so each comment line leaves
  // 9 10 11.
  const std::string dsc =
      "userdict (%%DSCDict) cvn 1 dict dup (%%Title) cvn { pop (9 10) cvx exec ( 11 12) token pop exch pop } put put ";
  EXPECT_EQ(ps(dsc + "(1 2\n%%Title: x\n3 4) cvx exec"), "1 2 9 10 11 3 4");
  // The hook's 9 10 11 come first; token then reports the remainder (8), the token 7 and true.
  EXPECT_EQ(ps(dsc + "( %%Title: x\n7 8) token"), "9 10 11 (8) 7 true");
  EXPECT_EQ(ps(dsc + "(%%Title: a\n1 (%%Title: b\n2) cvx exec 3) cvx exec"), "9 10 11 1 9 10 11 2 3");
}

// r calls itself before pushing 0, so no 0 is ever pushed; the execution stack overflows, the
// handler drops the object and stops with /deep, and stopped adds true.
TEST(ExecTest, ExecStackOverflowRunsHandlerOnCutStack) {
  EXPECT_EQ(ps("errordict begin /execstackoverflow { pop /deep stop } def end /r { r 0 } def { r } stopped"),
            "/deep true");
}

TEST(ExecTest, StackOverflowRaisesLimitForTheHandler) {
  // The 100000th push raises the error; the handler gets the stack as it
  // was before that step, with room for the failing object and its own.
  ps("errordict begin /stackoverflow { pop count stop } def end { 1 1 200000 {} for } stopped");
  // The limit ends 256 above the default, as raised for the handler.
  EXPECT_EQ(opstack.max, DEFAULT_MAX_OP_STACK + 256);
  // Trace: 99999 control values were pushed before the failing step; the handler pops the object
  // it is given and count pushes 99999, then stopped adds true, 100001 entries in all.
  ASSERT_EQ(op_count(), 100001);
  EXPECT_EQ(ps_text(*opnd(1)), "true");
  EXPECT_EQ(ps_text(*opnd(2)), "99999");
  EXPECT_EQ(ps_text(*opnd(3)), "99999");
}

// An exit with no loop inside stopped is an invalidexit; here the handler stops, so stopped
// returns true.
TEST(ExecTest, ExitAndStopBoundaries) {
  EXPECT_EQ(ps("errordict begin /invalidexit { pop /ie stop } def end { exit } stopped"), "/ie true");
  // This handler does not stop, so the stopped returns false, 7 is pushed, and the outer loop's
  // exit ends the run normally.
  EXPECT_EQ(ps("errordict begin /invalidexit { pop /ie } def end { { exit } stopped 7 exit } loop"), "/ie false 7");
  // An exit or stop with nothing to catch it unwinds the whole run, which the harness reports as
  // "unwound" with the status name.
  EXPECT_EQ(ps("exit 1"), "unwound @exiting");
  EXPECT_EQ(ps("stop 1"), "unwound @stopping");
  EXPECT_EQ(ps("-1 {} repeat stop"), "unwound @stopping");
}

// The expected text is built by walking the slots directly: two cells per slot, key then value,
// and a slot whose key is NULLTYPE is empty. forall must visit the filled slots in that order;
// each value is the key's first character code, e.g. /a 97.
TEST(ExecTest, ForallOverDictionaryVisitsSlotsInOrder) {
  fresh_interpreter();
  OBJ d;
  dict_create(&d, 10, current_alloc_vm_byte());
  for (const char* k : {"a", "b", "c", "d", "e"}) dict_put(d, name_obj(name_lookup_or_add(k)), int_obj(k[0]), 0);
  std::string expected;
  DICTHDR* h = dict_header(d);
  for (std::uint32_t i = 0; i < h->slot_count(); ++i) {
    // first_cell() + 2*i is the key of slot i, and key[1] its value.
    OBJ* key = h->first_cell() + 2 * i;
    if (key->objtype() == NULLTYPE) continue;
    expected += (expected.empty() ? "/" : " /") + std::string(name_record(*key)->view()) + " " +
                std::to_string(key[1].ivalue());
  }
  ps_push(d);
  OBJ proc = make_array(0, current_alloc_vm_byte());
  proc.set_exec(true);
  ps_push(proc);
  // forall is fetched from systemdict and interpreted by itself on the pushed dictionary and empty
  // procedure, so the stack holds exactly what the traversal pushed.
  OBJ forall = *dict_get(roots.systemdict, name_obj(name_lookup_or_add("forall")));
  EXPECT_EQ(interpret(forall), U_terminated);
  EXPECT_EQ(stack_text(), expected);
  EXPECT_EQ(ps("0 dict {} forall 1"), "1");
}

// At the ends of the 32-bit range the loop stops after the limit value itself, without the control
// value wrapping round into another pass.
TEST(ExecTest, ForLimitsAndOverflow) {
  EXPECT_EQ(ps("2147483646 1 2147483647 {} for"), "2147483646 2147483647");
  EXPECT_EQ(ps("-2147483647 -1 -2147483648 {} for"), "-2147483647 -2147483648");
  // An integer start and increment keep integer control values even with a real limit: counting
  // down to -2.5 ends at -2.
  EXPECT_EQ(ps("0 -1 -2.5 {} for"), "0 -1 -2");
  // An increment of 0 runs until exit while the control is not above the
  // limit.
  EXPECT_EQ(ps("0 0 0 { 1 add exit } for"), "1");
  // The start 0 is already past the limit -1, so the body never runs and only 5 remains.
  EXPECT_EQ(ps("0 0 -1 { 1 add exit } for 5"), "5");
}

// The procedure given to cexec runs in a nested interpret; stop and exit inside it must unwind
// across that call to the stopped or loop outside.
TEST(ExecTest, UnwindingCrossesNestedInterpret) {
  EXPECT_EQ(ps("{ { 1 stop 2 } cexec 3 } stopped 4"), "1 true 4");
  EXPECT_EQ(ps("{ { 1 exit 2 } cexec 3 } loop 4"), "1 4");
  // The exit is caught by the loop inside the cexec procedure, so 2 and 3 still run and stopped
  // returns false.
  EXPECT_EQ(ps("{ { 1 { exit } loop 2 } cexec 3 } stopped"), "1 2 3 false");
  fresh_interpreter();
  OBJ stop = *dict_get(roots.systemdict, name_obj(name_lookup_or_add("stop")));
  // stop with no stopped around it unwinds to the frame of run_framed as U_stopping, leaving the
  // execution stack empty.
  int status = run_framed([&] { interpret(stop); });
  EXPECT_EQ(status, U_stopping);
  EXPECT_EQ(exec_count(), 0);
}

// With the Ctrl-C flag set, even an endless loop ends: interpret returns U_terminated with the
// execution stack emptied.
TEST(ExecTest, CtrlCEndsTheRun) {
  fresh_interpreter();
  set_interrupt(kInterruptCtrlC);
  OBJ text = make_string_from_bytes("{ } loop", 8);
  text.set_exec(true);
  EXPECT_EQ(interpret(text), U_terminated);
  EXPECT_EQ(exec_count(), 0);
  // The flags are cleared so that no later test sees the interrupt.
  interrupt_flags.store(0);
}

// The cancel flag, unlike Ctrl-C, does not end in a status from interpret; run_protected turns it
// into kExitError.
TEST(ExecTest, TheHostsGoingEndsTheRunWithStatusOne) {
  fresh_interpreter();
  set_interrupt(kInterruptCancel);
  OBJ text = make_string_from_bytes("{ } loop", 8);
  text.set_exec(true);
  EXPECT_EQ(run_protected([&] { return interpret(text); }), kExitError);
  interrupt_flags.store(0);
}

// Two fresh interpreters must register the same operators in the same order, shown by an equal
// checksum and count. Each index i must then be defined under its name in one of the four root
// dictionaries as an OPERATOR whose value is i.
TEST(OperatorTableTest, RegistrationIsDeterministic) {
  fresh_interpreter();
  std::uint32_t first = operator_table_checksum();
  int n = operator_count();
  fresh_interpreter();
  EXPECT_EQ(operator_table_checksum(), first);
  EXPECT_EQ(operator_count(), n);
  // Every operator is defined under its name with its own index.
  const OBJ* dicts[] = {&roots.systemdict, &roots.internaldict, &roots.statusdict, &roots.pdfsupport};
  int found = 0;
  for (int i = 0; i < n; ++i) {
    OBJ key = name_obj(name_lookup_or_add(operator_name_text(i)));
    for (const OBJ* d : dicts) {
      OBJ* v = dict_get(*d, key);
      if (v && v->objtype() == OPERATOR && v->value == static_cast<std::uint32_t>(i)) {
        ++found;
        break;
      }
    }
  }
  EXPECT_EQ(found, n);
  // A table in another order has another checksum.
  static const OPENTRY extra[] = {{"zzextra", standins::cexec}};
  register_operators(OPDICT::system, extra);
  collect_all_operators();
  EXPECT_NE(operator_table_checksum(), first);
  register_harness_operators();
  collect_all_operators();
  EXPECT_EQ(operator_table_checksum(), first);
}

TEST(OperatorTableTest, RootDictionaries) {
  EXPECT_EQ(ps("systemdict /systemdict known systemdict /nothing known"), "true false");
  EXPECT_EQ(ps("/userdict load /errordict load /statusdict load"), "-dict- -dict- -dict-");
  EXPECT_EQ(ps("statusdict begin platform end"), "(WIN32)");
  EXPECT_EQ(ps("true false"), "true false");
  fresh_interpreter();
  // A fresh interpreter starts with three dictionaries on the dictionary stack.
  EXPECT_EQ(dictstack_count(), 3);
  // The system_names array holds systemdict at ROOT_CELL_SYSTEMDICT; systemdict has vm 0, the
  // GlobalFontDirectory cell lacks VM_LOCAL_VALUE and the FontDirectory cell has it.
  EXPECT_EQ(array_elements(roots.system_names)[ROOT_CELL_SYSTEMDICT].value, roots.systemdict.value);
  EXPECT_EQ(roots.systemdict.vm, 0);
  EXPECT_EQ(array_elements(roots.system_names)[ROOT_CELL_GLOBALFONTDIRECTORY].vm & VM_LOCAL_VALUE, 0);
  EXPECT_NE(array_elements(roots.system_names)[ROOT_CELL_FONTDIRECTORY].vm & VM_LOCAL_VALUE, 0);
}

// define_string_array puts its strings into statusdict as a packed array that cannot be written.
TEST(OperatorTableTest, StatusDictStringArraysAreReadOnly) {
  fresh_interpreter();
  define_string_array("args", {"q5", "in.ps"});
  OBJ* a = dict_get(roots.statusdict, name_obj(name_lookup_or_add("args")));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->objtype(), PACKEDARRAY);
  EXPECT_EQ(ps_text(*a), "[(q5) (in.ps)]");
  EXPECT_FALSE(access_passes(*a, NEED_WRITE));
}

// setexitstatus sets the global exit_status, which is saved first and put back so later tests see
// its old value.
TEST(OperatorTableTest, SetExitStatus) {
  fresh_interpreter();
  std::int32_t was = exit_status;
  EXPECT_EQ(ps("7 statusdict begin setexitstatus end"), "");
  EXPECT_EQ(exit_status, 7);
  exit_status = was;
}

}  // namespace
}  // namespace q5::testing
