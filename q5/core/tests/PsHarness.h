// The in-process harness of the interpreter tests: evaluates PostScript text
// on a fresh interpreter (new VM, root dictionaries, every registered
// operator) and returns the operand stack as text, bottom first, written as
// the == operator writes objects ("1 2.5 /lit name (text) {1 2} [3] -mark-
// --exec-"). ghostscript_stack() runs the same text through Ghostscript
// and gives its stack in the same form, for facts the language fixes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/Numbers.h"
#include "q5/core/Arithmetic.h"
#include "q5/core/Dict.h"
#include "q5/core/DictStack.h"
#include "q5/core/Errors.h"
#include "q5/core/Exec.h"
#include "q5/core/Interrupts.h"
#include "q5/core/Names.h"
#include "q5/core/Operators.h"
#include "q5/core/OpStack.h"
#include "q5/core/Vm.h"
#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {

// Stand-ins for a few stack and arithmetic operators, so that programs can
// be written naturally before those operators exist. They live in
// internaldict and are copied into userdict only where systemdict has no
// operator of that name, so the real ones take over as they arrive.
namespace standins {
inline void pop(OBJ*) {
  check_stack_count(1);
  op_pop(1);
}
inline void dup(OBJ*) {
  check_stack_count(1);
  ps_dup_at(1);
}
inline void exch(OBJ*) {
  check_stack_count(2);
  std::swap(*opnd(1), *opnd(2));
}
inline void count(OBJ*) { push_int(op_count()); }
inline void clear(OBJ*) { op_clear(); }
inline void if_(OBJ*) {
  check_stack_count(2);
  bool c = get_bool(opnd(2));
  OBJ proc = *opnd(1);
  op_pop(2);
  if (c) exec_push(proc);
}
inline void cvx(OBJ*) {
  check_stack_count(1);
  opnd(1)->set_exec(true);
}
inline void mark(OBJ*) { push_simple(MARK, 0); }
inline void endarray(OBJ*) {
  std::int32_t n = count_to_mark();
  OBJ a = make_array(n, current_alloc_vm_byte());
  for (std::int32_t i = 0; i < n; ++i) array_elements(a)[i] = *opnd(n - i);
  op_pop(n + 1);
  ps_push(a);
}
// Runs its operand through a nested interpret call, as C code that runs
// PostScript (a font's glyph procedure) does.
inline void cexec(OBJ*) {
  check_stack_count(1);
  OBJ o = *opnd(1);
  op_pop(1);
  interpret(o);
}
inline const OPENTRY table[] = {
    {"pop", pop}, {"dup", dup}, {"exch", exch}, {"count", count},   {"clear", clear},
    {"if", if_},  {"cvx", cvx}, {"[", mark},    {"]", endarray}, {"cexec", cexec},
};
}  // namespace standins

// The operator lists of the harness, in their fixed order.
inline void register_harness_operators() {
  clear_operator_lists();
  register_core_operators();
  register_arithmetic_operators();
  register_operators(OPDICT::internal, standins::table);
}

// Makes a fresh interpreter with the core's operators.
inline void fresh_interpreter() {
  static bool registered = false;
  if (!registered) {
    register_harness_operators();
    registered = true;
  }
  build_fresh_interpreter();
  for (const OPENTRY& e : standins::table) {
    OBJ key = name_obj(name_lookup_or_add(e.name));
    if (!dict_get(roots.systemdict, key)) dict_put(roots.userdict, key, *dict_get(roots.internaldict, key), NEED_WRITE);
  }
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

// Ghostscript's operand stack after the program, in the form of ps().
inline std::string ghostscript_stack(const std::string& program) {
  std::string out = run_ghostscript(program + "\ncount array astore ==\n");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']') return out.substr(1, out.size() - 2);
  return "ghostscript said: " + out;
}

}  // namespace q5::testing
