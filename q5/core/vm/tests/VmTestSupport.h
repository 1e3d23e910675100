// A fresh interpreter for the collector, save and VM image tests: the
// harness's core operators and stand-ins, with the collector's and the save
// machinery's operators registered too.
#pragma once

#include "q5/core/tests/PsHarness.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/VmImage.h"

namespace q5::testing {

inline void register_vm_test_operators() {
  clear_operator_lists();
  register_core_operators();
  register_general_operators();
  register_arithmetic_operators();
  register_collector();
  register_save();
  register_vm_image();
  register_operators(OPDICT::internal, standins::table);
}

inline void vm_interpreter() {
  static bool registered = false;
  if (!registered) {
    register_vm_test_operators();
    registered = true;
  }
  set_collect_every_poll(false);
  // User parameters of the collector as a new run has them.
  vm_modes.vm_threshold_param = 500000;
  vm_modes.vmreclaim_mode = 0;
  build_fresh_interpreter();
  for (const OPENTRY& e : standins::table) {
    OBJ key = name_obj(name_lookup_or_add(e.name));
    if (!dict_get(roots.systemdict, key)) dict_put(roots.userdict, key, *dict_get(roots.internaldict, key), NEED_WRITE);
  }
  // Errors leave the failing object and push their name, and the program
  // goes on.
  std::string handlers = "errordict begin";
  for (const char* e : {"invalidrestore", "limitcheck", "typecheck", "rangecheck", "invalidaccess", "stackunderflow",
                        "undefined", "undefinedresult"})
    handlers += std::string(" /") + e + " { /" + e + " } def";
  eval(handlers + " end");
}

// The program's stack on a fresh interpreter, or "unwound <status>".
inline std::string vm_ps(std::string_view program) {
  vm_interpreter();
  int status = eval(program);
  if (status) return std::string("unwound ") + error_name(status);
  return stack_text();
}

// The program's stack on the interpreter as it is (the stack emptied first).
inline std::string vm_ps_on_current(std::string_view program) {
  op_clear();
  int status = eval(program);
  if (status) return std::string("unwound ") + error_name(status);
  return stack_text();
}

// Runs the program from text outside the collected VM, so that the text
// itself is no object of a save level (eval's text is, and a restore of its
// level is refused while it runs).
inline int eval_outside_vm(std::string_view program) {
  auto* bytes = static_cast<char*>(static_arena_alloc(program.size()));
  std::memcpy(bytes, program.data(), program.size());
  OBJ text = make_obj(STRING | EXEC_BIT, vm_ref(bytes), static_cast<std::uint16_t>(program.size()));
  return run_framed([&] { interpret(text); });
}

// The object a name has in userdict (null when undefined).
inline OBJ user_value(const char* key) {
  OBJ* v = dict_get(roots.userdict, name_obj(name_lookup_or_add(key)));
  return v ? *v : null_obj();
}

}  // namespace q5::testing
