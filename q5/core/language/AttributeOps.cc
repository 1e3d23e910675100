// Attributes of objects (executable or literal, access, type), the
// conditional operators, and the operators that prepare procedures: bind
// and makeoperator.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"

namespace q5 {

void (*bind_idiom_hook)(OBJ* proc) = nullptr;

namespace {

OBJ* any_operand() {
  check_stack_count(1);
  OBJ* o = opnd(1);
  load_if_pdfref(o);
  return o;
}

// Types whose access lives in the object itself.
bool has_object_access(int type, bool gstates) {
  switch (type) {
    case STRING:
    case ARRAY:
    case PACKEDARRAY:
    case PSFILE:
      return true;
    case PSGSTATE:
      return gstates;
    default:
      return false;
  }
}

// The access of an object that rcheck, wcheck and friends accept:
// typecheck for the others.
int checked_access(const OBJ& o) {
  if (o.objtype() == DICT) return dict_header(o)->access;
  if (!has_object_access(o.objtype(), true)) raise_typecheck();
  return o.access();
}

// A procedure operand: an executable array or packed array that may be
// executed.
OBJ* check_proc(int n) {
  OBJ* p = check_operand_type_class(n, ARRAY & CLASS_MASK);
  if (!p->is_exec()) raise_typecheck();
  check_object_access(p, NEED_EXECUTE);
  return p;
}

bool is_exec_array(const OBJ& o) { return o.is_exec() && o.objclass() == (ARRAY & CLASS_MASK); }

// Whether bind walks an array reached through this object: an array only
// while its access is unlimited, a packed array unless it may not be read.
bool bind_walks(const OBJ& o) {
  if (o.objtype() == ARRAY) return o.access() == ACCESS_UNLIMITED;
  return o.objtype() == PACKEDARRAY && o.access() <= ACCESS_READONLY;
}

void bind_element(OBJ* e) {
  OBJ* v = dictstack_lookup(*e);
  if (!v) return;
  if (v->objtype() == OPERATOR) {
    std::uint8_t vm = e->vm;
    *e = *v;
    e->vm = vm;
  } else if (v->objtype() == OPPROC) {
    // A local operator procedure cannot go into a global procedure: the
    // name stays, as for any other value.
    if ((e->vm & VM_LOCAL_RECORD) || !(v->vm & VM_LOCAL_VALUE)) save_store(e, *v);
  }
}

// Calls visit(cell) for every element of the procedure and of the arrays
// that visit asks to enter (by returning true). Each stretch of memory is
// entered once per walk: procedures shared many times over, or nested in
// themselves, would otherwise make the walk exponential or endless, and
// entering one again would change nothing. The walk keeps its own stack,
// so deep nesting cannot exhaust the C stack.
template <class Visit>
void walk_procedure(const OBJ& root, Visit&& visit) {
  std::unordered_set<std::uint64_t> entered;
  std::vector<OBJ> pending{root};
  while (!pending.empty()) {
    OBJ a = pending.back();
    pending.pop_back();
    if (!entered.insert((std::uint64_t(a.value) << 16) | a.size).second) continue;
    OBJ* cells = array_elements(a);
    for (int i = 0; i < a.size; ++i)
      if (visit(cells + i)) pending.push_back(cells[i]);
  }
}

}  // namespace

void op_cvlit(OBJ*) { any_operand()->set_exec(false); }
void op_cvx(OBJ*) { any_operand()->set_exec(true); }

void op_xcheck(OBJ*) {
  OBJ* o = any_operand();
  *o = bool_obj(o->is_exec());
}

void op_cvn(OBJ*) {
  OBJ* s = check_operand_type(1, STRING);
  check_object_access(s, NEED_READ);
  *s = name_obj(name_lookup_or_add(string_bytes(*s), s->size), s->is_exec());
}

void op_type(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  if (o->objtype() == PDFREF) out_printf("PDFREF type\n");
  load_if_pdfref(o);
  OBJ name = type_name_object(o->objtype());
  name.set_exec(true);
  *o = name;
}

void op_rcheck(OBJ*) {
  OBJ* o = any_operand();
  *o = bool_obj(checked_access(*o) <= ACCESS_READONLY);
}

void op_wcheck(OBJ*) {
  OBJ* o = any_operand();
  bool writable = checked_access(*o) == ACCESS_UNLIMITED && o->objtype() != PACKEDARRAY;
  *o = bool_obj(writable);
}

void op_readonly(OBJ*) {
  OBJ* o = any_operand();
  if (o->objtype() == DICT) {
    dict_set_access(dict_header(*o), ACCESS_READONLY);
    return;
  }
  if (!has_object_access(o->objtype(), true)) raise_typecheck();
  if (o->access() > ACCESS_READONLY) raise_invalidaccess();
  o->set_access(ACCESS_READONLY);
}

void op_executeonly(OBJ*) {
  OBJ* o = any_operand();
  if (!has_object_access(o->objtype(), false)) raise_typecheck();
  if (o->access() == ACCESS_NONE) raise_invalidaccess();
  o->set_access(ACCESS_EXECUTEONLY);
}

void op_noaccess(OBJ*) {
  OBJ* o = any_operand();
  if (o->objtype() == DICT) {
    // A read-only dictionary stays readable: otherwise a program could
    // take systemdict away from every program after it.
    if (dict_header(*o)->access == ACCESS_READONLY) raise_invalidaccess();
    dict_set_access(dict_header(*o), ACCESS_NONE);
    return;
  }
  if (!has_object_access(o->objtype(), true)) raise_typecheck();
  o->set_access(ACCESS_NONE);
}

void bind_procedure(OBJ* proc) {
  if (!bind_walks(*proc)) return;
  walk_procedure(*proc, [](OBJ* e) {
    if (!e->is_exec()) return false;
    if (e->objclass() == (ARRAY & CLASS_MASK)) return bind_walks(*e);
    if (e->objtype() == LITNAME) bind_element(e);
    return false;
  });
}

void op_bind(OBJ*) {
  OBJ* p = any_operand();
  if (p->objclass() != (ARRAY & CLASS_MASK)) return;
  bind_procedure(p);
  if (bind_idiom_hook) bind_idiom_hook(opnd(1));
}

void op_makeoperator(OBJ*) {
  OBJ* p = check_proc(1);
  if (p->size == 0) raise_rangecheck();
  if (array_elements(*p)[0].objtype() != LITNAME) raise_typecheck();
  walk_procedure(*p, [](OBJ* e) {
    if (!is_exec_array(*e) || e->access() > ACCESS_READONLY) return false;
    OBJ changed = *e;
    changed.set_access(ACCESS_EXECUTEONLY);
    save_store(e, changed);
    return true;
  });
  // The result keeps the procedure's VM byte: a local procedure stays
  // local, so it can never be stored into global VM and outlive a restore.
  p->type = static_cast<std::uint8_t>(OPPROC | EXEC_BIT | p->access());
}

void op_if(OBJ*) {
  OBJ proc = *check_proc(1);
  bool c = get_bool(check_operand_type(2, xBOOL));
  op_pop(2);
  if (c) exec_push(proc);
}

void op_ifelse(OBJ*) {
  OBJ no = *check_proc(1);
  OBJ yes = *check_proc(2);
  bool c = get_bool(check_operand_type(3, xBOOL));
  op_pop(3);
  exec_push(c ? yes : no);
}

void op_currentpacking(OBJ*) { push_bool(packing_mode); }

void op_setpacking(OBJ*) {
  packing_mode = get_bool(check_operand_type(1, xBOOL));
  op_pop(1);
}

}  // namespace q5
