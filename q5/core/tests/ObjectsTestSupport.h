// Shared set-up of the object, VM and dictionary tests: a fresh VM, an empty
// name table and a dictionary stack of three small root dictionaries, with
// $error in systemdict.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Obj.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5::testing {

// The status an unwinding out of fn carried, or 0 when fn completed.
template <class Fn>
int status_of(Fn&& fn) {
  return run_framed(std::forward<Fn>(fn));
}

inline OBJ name(std::string_view text) { return name_obj(text); }

inline OBJ new_dict(int capacity) {
  OBJ d;
  dict_create(&d, capacity, current_alloc_vm_byte());
  return d;
}

class ObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    vm_reset();
    dictionaries_reset();
    op_clear();
    opstack.max = DEFAULT_MAX_OP_STACK;
    systemdict = new_dict(30);
    globaldict = new_dict(10);
    userdict = new_dict(10);
    error_dict = new_dict(10);
    dict_put(systemdict, name("$error"), error_dict, NEED_WRITE);
    dictstack_set_roots(systemdict, globaldict, userdict);
    dictstack_reset();
  }

  // $error's errorinfo entry, or null when there is none.
  OBJ* errorinfo() { return dict_get(error_dict, name("errorinfo")); }

  OBJ systemdict{}, globaldict{}, userdict{}, error_dict{};
};

}  // namespace q5::testing
