// The in-process harness of the interpreter tests: evaluates PostScript text
// on a fresh interpreter (new VM, root dictionaries, every registered
// operator) and returns the operand stack as text, bottom first, written as
// the == operator writes objects ("1 2.5 /lit name (text) {1 2} [3] -mark-
// --exec-"). ghostscript_stack() runs the same text through Ghostscript
// and gives its stack in the same form, for facts the language fixes.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/tests/ScanTestSupport.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5::testing {

// Operators of the harness itself. They live in internaldict and are
// copied into userdict where systemdict has no operator of that name.
namespace standins {
// Runs its operand through a nested interpret call, as C code that runs
// PostScript (a font's glyph procedure) does.
inline void cexec(OBJ*) {
  check_stack_count(1);
  OBJ o = *opnd(1);
  op_pop(1);
  interpret(o);
}
inline const OPENTRY table[] = {
    {"cexec", cexec},
};
}  // namespace standins

// A module above the core that joins the harness (a graphics or device
// test): its registration, run once after the core's operator lists, and
// its start-up, run on every fresh interpreter. Set before the first one.
struct HARNESS_MODULE {
  void (*register_module)() = nullptr;
  void (*start)() = nullptr;
};
inline HARNESS_MODULE harness_module;

// The operator lists of the harness, in their fixed order.
inline void register_harness_operators() {
  clear_operator_lists();
  register_core_operators();
  register_general_operators();
  register_arithmetic_operators();
  if (harness_module.register_module) harness_module.register_module();
  register_operators(OPDICT::internal, standins::table);
}

// Makes a fresh interpreter with the core's operators, as a new job finds
// it: what the console said once a run, a file or a page is forgotten.
inline void fresh_interpreter() {
  static bool registered = false;
  if (!registered) {
    register_harness_operators();
    registered = true;
  }
  for (CONSOLE_SCOPE scope : {CONSOLE_SCOPE::run, CONSOLE_SCOPE::file, CONSOLE_SCOPE::page}) console_scope_begins(scope);
  build_fresh_interpreter();
  for (const OPENTRY& e : standins::table) {
    OBJ key = name_obj(name_lookup_or_add(e.name));
    if (!dict_get(roots.systemdict, key)) dict_put(roots.userdict, key, *dict_get(roots.internaldict, key), NEED_WRITE);
  }
  if (harness_module.start) harness_module.start();
}

// One object as == writes it.
inline std::string ps_text(const OBJ& o) {
  switch (o.objtype()) {
    case NULLTYPE:
      return "null";
    case xBOOL:
      return o.value ? "true" : "false";
    case xINT:
      return std::to_string(o.ivalue());
    case REAL: {
      std::string s = common::FormatShortest(real_value(o));
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s;
    }
    case LITNAME:
      return (o.is_exec() ? "" : "/") + std::string(name_record(o)->view());
    case STRING:
      return "(" + std::string(reinterpret_cast<const char*>(string_bytes(o)), o.size) + ")";
    case ARRAY:
    case PACKEDARRAY: {
      std::string s = o.is_exec() ? "{" : "[";
      for (int i = 0; i < o.size; ++i) s += (i ? " " : "") + ps_text(array_elements(o)[i]);
      return s + (o.is_exec() ? "}" : "]");
    }
    case MARK:
      return "-mark-";
    case DICT:
      return "-dict-";
    case OPERATOR:
      return std::string("--") + operator_name_text(static_cast<int>(o.value)) + "--";
    case PSFILE:
      return "-file-";
    default:
      return std::string("-") + type_name(o.objtype()) + "-";
  }
}

inline std::string stack_text() {
  std::string s;
  for (int i = op_count(); i >= 1; --i) s += (s.empty() ? "" : " ") + ps_text(*opnd(i));
  return s;
}

// Runs the program on the interpreter as it is; the status of an unwinding
// that left the outermost interpret call, else 0.
inline int eval(std::string_view program) {
  OBJ text = make_string_from_bytes(program.data(), program.size());
  text.set_exec(true);
  return run_framed([&] { interpret(text); });
}

// Runs the program on a fresh interpreter; the operand stack afterwards, or
// "unwound <status>" when an unwinding left the outermost interpret call.
inline std::string ps(std::string_view program) {
  fresh_interpreter();
  int status = eval(program);
  if (status) return std::string("unwound ") + error_name(status);
  return stack_text();
}

// The error a program raises, as "/<name>": the program runs on a fresh
// interpreter under stopped, with an errordict handler for every error that
// leaves the error's name and stops. Anything else gives the stack text.
// errordict handlers that make every error stop, leaving the error's name
// on the stack when `leave_name` is set (the command is dropped).
inline std::string stopping_error_handlers(bool leave_name) {
  std::string handlers;
  for (int e = 1; e <= LAST_PS_ERROR; ++e)
    handlers += std::string("/") + error_name(e) + " { pop " + (leave_name ? std::string("/") + error_name(e) : "") +
                " stop } def ";
  return "errordict begin " + handlers + "end ";
}

inline std::string ps_error(const std::string& program) {
  std::string out = ps(stopping_error_handlers(true) + "{ " + program + " } stopped pop");
  std::size_t at = out.rfind(' ');
  return at == std::string::npos ? out : out.substr(at + 1);
}

// Ghostscript's operand stack after the program, in the form of ps().
inline std::string ghostscript_stack(const std::string& program) {
  std::string out = run_ghostscript(program + "\ncount array astore ==\n");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']') return out.substr(1, out.size() - 2);
  return "ghostscript said: " + out;
}

// Ghostscript's operand stack after each program, in one Ghostscript run:
// each program runs inside its own save and restore, with the operand stack
// cleared and packing off after it. Programs must not raise errors there.
inline std::vector<std::string> ghostscript_stacks(const std::vector<std::string>& programs) {
  std::string text;
  for (const std::string& p : programs)
    text += "/q5save save def\n" + p + "\ncount array astore == clear false setpacking q5save restore\n";
  std::string out = run_ghostscript(text);
  std::vector<std::string> stacks;
  std::size_t at = 0;
  while (at < out.size() && stacks.size() < programs.size()) {
    std::size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(at, nl - at);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      stacks.push_back(line.substr(1, line.size() - 2));
    else
      stacks.push_back("ghostscript said: " + line);
    at = nl + 1;
  }
  stacks.resize(programs.size(), "ghostscript said nothing");
  return stacks;
}

// A program and the operand stack it leaves, in the form of ps().
struct StackCase {
  const char* program;
  const char* stack;
};

// Runs each case here, on a fresh interpreter.
inline void expect_stacks(std::span<const StackCase> cases) {
  for (const StackCase& c : cases) EXPECT_EQ(ps(c.program), c.stack) << c.program;
}

// Runs every case through Ghostscript, in one run, for the facts the
// language fixes.
inline void expect_ghostscript_stacks(std::span<const StackCase> cases) {
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  std::vector<std::string> programs;
  for (const StackCase& c : cases) programs.push_back(c.program);
  std::vector<std::string> stacks = ghostscript_stacks(programs);
  for (std::size_t i = 0; i < programs.size(); ++i) EXPECT_EQ(stacks[i], cases[i].stack) << programs[i];
}

}  // namespace q5::testing
