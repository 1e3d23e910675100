// Shared pieces of the tests of the file-system, binary-encoding, digest
// and upgrade operators: registration of those operators next to the
// harness's, a few stand-ins for operators that other modules provide,
// and helpers that report errors by name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/files/FileSystemOps.h"
#include "q5/core/files/Resources.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Upgrade.h"
#include "q5/core/language/BinaryTokens.h"
#include "q5/core/language/Idioms.h"
#include "q5/core/language/Md5Ops.h"
#include "q5/core/language/Params.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/tests/PsHarness.h"
#include "q5/core/vm/Save.h"

namespace q5::testing {

namespace sysops_standins {
inline void string(OBJ*) {
  std::int32_t n = get_int(check_operand_type(1, xINT));
  OBJ s = make_string(n);
  op_pop(1);
  ps_push(s);
}
inline void length(OBJ*) {
  check_stack_count(1);
  OBJ o = *opnd(1);
  op_pop(1);
  push_int(o.size);
}
inline void get(OBJ*) {
  check_stack_count(2);
  OBJ c = *opnd(2), key = *opnd(1);
  OBJ result;
  if (c.objtype() == DICT) {
    OBJ* v = dict_get(c, key);
    if (!v) raise_undefined();
    result = *v;
  } else if (c.objtype() == STRING) {
    std::int32_t i = get_int(&key);
    if (i < 0 || i >= c.size) raise_rangecheck();
    result = int_obj(string_bytes(c)[i]);
  } else {
    result = *array_element(&c, get_int(&key));
  }
  op_pop(2);
  ps_push(result);
}
inline void noaccess(OBJ*) {
  check_stack_count(1);
  opnd(1)->set_access(ACCESS_NONE);
}
inline void packedarray_of(OBJ*) {  // array -> the same elements as a packed array
  OBJ* a = check_operand_type(1, ARRAY);
  a->type = static_cast<std::uint8_t>(PACKEDARRAY | (a->type & ~TYPE_MASK));
}
inline void copystring(OBJ*) {  // string -> a new string with the same bytes
  OBJ* s = check_operand_type(1, STRING);
  *s = make_string_from_bytes(string_bytes(*s), s->size);
}
inline void mark(OBJ*) { push_simple(MARK, 0); }
inline void null(OBJ*) { ps_push(null_obj()); }
inline const OPENTRY table[] = {
    {"mark", mark}, {"<<", mark}, {"null", null}, {"copystring", copystring}, {"string", string}, {"length", length}, {"get", get}, {"noaccess", noaccess}, {"topacked", packedarray_of},
};
}  // namespace sysops_standins

// Registers the operators under test once, before the first interpreter.
inline void register_system_operators() {
  static bool done = false;
  if (done) return;
  fresh_interpreter();  // registers the core and the harness's stand-ins
  register_program_settings();
  register_save();
  register_file_system_operators();
  register_binary_tokens();
  register_md5_operators();
  register_upgrade();
  register_params();
  register_resources();
  register_idioms();
  register_operators(OPDICT::internal, sysops_standins::table);
  done = true;
}

// A fresh interpreter with the stand-ins that systemdict lacks in userdict,
// internaldict reachable as "idict", and every error handled by stopping
// with the error's name: `{ ... } stopped` leaves "/name true".
inline void fresh_system_interpreter() {
  register_system_operators();
  fresh_interpreter();
  object_format = 0;
  for (const OPENTRY& e : sysops_standins::table) {
    OBJ key = name_obj(name_lookup_or_add(e.name));
    if (!dict_get(roots.systemdict, key)) dict_put(roots.userdict, key, *dict_get(roots.internaldict, key), NEED_WRITE);
  }
  dict_put(roots.userdict, name_obj("idict"), roots.internaldict, NEED_WRITE);
  std::string handlers = "errordict begin\n";
  for (int e = 1; e <= LAST_PS_ERROR; ++e)
    handlers += std::string("/") + error_name(e) + " { pop /" + error_name(e) + " stop } def\n";
  handlers += "end\n";
  EXPECT_EQ(eval(handlers), 0);
}

// The operand stack after the program, or "unwound <status>".
inline std::string run(std::string_view program) {
  fresh_system_interpreter();
  int status = eval(program);
  if (status) return std::string("unwound ") + error_name(status);
  return stack_text();
}

// The name of the error the program raises, or "none".
inline std::string error_of(std::string_view program) {
  std::string out = run("{ " + std::string(program) + " } stopped");
  if (out.size() >= 5 && out.compare(out.size() - 5, 5, " true") == 0) {
    std::size_t slash = out.rfind('/', out.size() - 6);
    if (slash != std::string::npos) return out.substr(slash + 1, out.size() - 5 - slash - 1);
  }
  return "none";
}

// What the interpreter writes to the standard output while fn runs.
template <class Fn>
std::string capture_stdout(Fn&& fn) {
  std::fflush(stdout);
  int saved = dup(1);
  std::FILE* tmp = std::tmpfile();
  dup2(fileno(tmp), 1);
  fn();
  stdout_stream()->flushfile();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  std::rewind(tmp);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

}  // namespace q5::testing
