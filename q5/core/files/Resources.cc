/*
 * Carries out the resource operators by running a named procedure of the category's implementation
 * dictionary through resource_call. That dictionary replaces the category operand and is begun on
 * the dictionary stack. The internal forall operator runs inside such a procedure. It looks up
 * Category, sets the category dictionary aside, and runs the caller's procedure over matching keys
 * of the local instance dictionary (in local mode) and then the global one. Errors from category
 * procedures restore the operator's operands before going on.
 */
#include "q5/core/files/Resources.h"

#include <cstring>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// At most three operands are restored: the callers pass 3, 2 or 0.
constexpr int MAX_RESTORED = 3;

bool is_resource_procedure(const OBJ& o) { return o.objclass() == ARRAY && o.is_exec(); }

// The category is always operand 1 and the key sits at key_depth. A null key is a typecheck.
void check_resource_operands(int key_depth) {
  check_stack_count(key_depth);
  OBJ* category = opnd(1);
  load_if_pdfref(category);
  if (category->objtype() != LITNAME) raise_typecheck();
  OBJ* key = opnd(key_depth);
  load_if_pdfref(key);
  if (key->objtype() == NULLTYPE) raise_typecheck();
}

// Runs the category's procedure with its implementation dictionary in place
// of the category operand and begun. When an error comes out, the operand
// stack is put back as the operator found it (its n operands restored) and
// the dictionary ended before the error goes on.
void resource_call(const char* procedure, int n) {
  OBJ* impl = dict_get(resource_categories(), *opnd(1));
  if (!impl) raise_undefined();
  if (impl->objtype() != DICT) raise_typecheck();
  OBJ saved[MAX_RESTORED];
  for (int i = 0; i < n; ++i) saved[i] = *opnd(n - i);
  STACKOBJECT held[MAX_RESTORED] = {STACKOBJECT(null_obj()), STACKOBJECT(null_obj()), STACKOBJECT(null_obj())};
  for (int i = 0; i < n; ++i) held[i].obj = saved[i];
  // Everything above base is cut on error, including whatever the procedure pushed.
  std::int32_t base = op_count() - n;
  OBJ implementation = *impl;
  *opnd(1) = implementation;
  dictstack_push(implementation);
  int status = run_framed([&] { interpret(name_obj(name_lookup_or_add(procedure), true)); });
  const OBJ* top = current_dict();
  // The dictionary is ended only if it is still on top above the first three entries, so a
  // procedure that already ended it is left alone.
  if (dictstack_count() > 3 && top->objtype() == DICT && top->value == implementation.value) op_end(nullptr);
  // On success or U_terminated the stack stays as the procedure left it. Any other status restores
  // the n operands and is thrown on.
  if (status == 0 || status == U_terminated) return;
  if (n > 0) {
    op_cut(base);
    for (int i = 0; i < n; ++i) ps_push(held[i].obj);
  }
  throw_unwind(status);
}

// One instance dictionary of the enumeration; false when proc ran exit.
bool enumerate_instances(const OBJ& instances, std::string_view tmpl, const OBJ& proc, const OBJ& scratch) {
  if (instances.objtype() != DICT) raise_typecheck();
  check_object_access(&instances, NEED_READ);
  // The keys are taken first: proc may change the dictionary.
  DICTHDR* h = dict_header(instances);
  STACKOBJECT keys(make_array(static_cast<int>(h->count), vm_modes.local_byte));
  int n = 0;
  dict_for_each(instances, [&](OBJ* key, OBJ*) {
    if (n < keys.obj.size) array_elements(keys.obj)[n++] = *key;
  });
  // With template "*", keys that are neither strings nor names are pushed unchanged.
  bool everything = tmpl == "*";
  int status = run_framed([&] {
    for (int i = 0; i < n; ++i) {
      OBJ key = array_elements(keys.obj)[i];
      std::string_view text;
      if (key.objtype() == STRING)
        text = {reinterpret_cast<const char*>(string_bytes(key)), key.size};
      else if (key.objtype() == LITNAME)
        text = name_record(key)->view();
      else if (!everything)
        continue;
      if (key.objtype() == STRING || key.objtype() == LITNAME) {
        if (!resource_template_match(tmpl, text)) continue;
        if (text.size() > scratch.size) raise_rangecheck();
        // Each matching key is copied into the same scratch string, so proc sees it overwritten on
        // the next key.
        std::memcpy(string_bytes(scratch), text.data(), text.size());
        key = scratch;
        key.size = static_cast<std::uint16_t>(text.size());
      }
      ps_push(key);
      interpret(proc);
    }
  });
  // Returning false lets the caller skip the global dictionary after an exit in the local one.
  if (status == U_exiting) return false;
  if (status != 0) throw_unwind(status);
  return true;
}

OBJ* internal_entry(const char* name) { return dict_get(roots.internaldict, name_obj(name)); }

// The enumeration's procedure runs with the caller's dictionary stack (its
// def lands where the caller's would): the category's dictionary, begun to
// run the category's procedures, is ended while it runs and begun again
// after, however the enumeration ends, for the resource operator to end.
class CATEGORY_SET_ASIDE {
public:
  CATEGORY_SET_ASIDE() {
    const OBJ* top = current_dict();
    // Only a dictionary holding Category, above the first three stack entries, is set aside.
    if (dictstack_count() <= 3 || top->objtype() != DICT || !dict_get(*top, name_obj("Category"))) return;
    dict_ = *top;
    op_end(nullptr);
    aside_ = true;
  }
  ~CATEGORY_SET_ASIDE() {
    // Pushed back only while the stack has room, on every way out, including errors.
    if (aside_ && dictstack_count() < MAX_DICT_STACK) dictstack_push(dict_);
  }
  CATEGORY_SET_ASIDE(const CATEGORY_SET_ASIDE&) = delete;
  CATEGORY_SET_ASIDE& operator=(const CATEGORY_SET_ASIDE&) = delete;

private:
  OBJ dict_{};
  bool aside_ = false;
};

}  // namespace

// Case-sensitive, with no backslash or space rules. For "a*c" against "abxc": a matches, the star
// records resume 1, c fails on b and x (resume 2, then 3), then matches c, and all of p is used,
// so it is true. The p[i] != '*' test stops a star from matching a literal star in t.
bool resource_template_match(std::string_view p, std::string_view t) {
  // Greedy matching that backs up to the last star: at most |p| x |t| steps
  // and no memory, whatever the lengths.
  std::size_t i = 0, j = 0, star = std::string_view::npos, resume = 0;
  while (j < t.size()) {
    if (i < p.size() && (p[i] == '?' || (p[i] != '*' && p[i] == t[j]))) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      star = i++;
      resume = j;
    } else if (star != std::string_view::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

OBJ resource_categories() { return array_elements(roots.system_names)[ROOT_CELL_RESOURCECATEGORIES]; }

void op_defineresource(OBJ*) {
  check_resource_operands(3);
  resource_call("DefineResource", 3);
}

void op_findresource(OBJ*) {
  check_resource_operands(2);
  resource_call("FindResource", 2);
}

void op_resourcestatus(OBJ*) {
  check_resource_operands(2);
  resource_call("ResourceStatus", 2);
}

void op_undefineresource(OBJ*) {
  check_resource_operands(2);
  resource_call("UndefineResource", 2);
}

namespace {
void check_forall_operands() {
  check_stack_count(4);
  OBJ* tmpl = check_operand_type(4, STRING);
  check_object_access(tmpl, NEED_READ);
  if (!is_resource_procedure(*check_operand_type_class(3, ARRAY))) raise_typecheck();
  OBJ* scratch = check_operand_type(2, STRING);
  check_object_access(scratch, NEED_WRITE);
}
}  // namespace

// n is 0 here, so an error does not restore the four operands.
void op_resourceforall(OBJ*) {
  check_forall_operands();
  if (opnd(1)->objtype() != LITNAME) raise_typecheck();
  resource_call("ResourceForAll", 0);
}

void op_resourceforall_core(OBJ*) {
  check_stack_count(3);
  OBJ* tmpl_operand = check_operand_type(3, STRING);
  check_object_access(tmpl_operand, NEED_READ);
  if (!is_resource_procedure(*check_operand_type_class(2, ARRAY))) raise_typecheck();
  OBJ* scratch_operand = check_operand_type(1, STRING);
  check_object_access(scratch_operand, NEED_WRITE);
  // Category is found on the dictionary stack, so this runs only inside a category procedure.
  OBJ* category = dictstack_lookup(name_obj("Category"));
  if (!category) raise_undefined();
  // Held before op_pop so that the popped operands are still used afterwards.
  STACKOBJECT tmpl(*tmpl_operand), proc(*opnd(2)), scratch(*scratch_operand), name(*category);
  op_pop(3);
  CATEGORY_SET_ASIDE aside;
  std::string_view pattern(reinterpret_cast<const char*>(string_bytes(tmpl.obj)), tmpl.obj.size);
  if (!vm_modes.global_mode) {
    OBJ* dir = internal_entry("ResourceDir");
    if (!dir) raise_undefined();
    if (dir->objtype() != DICT) raise_typecheck();
    // A category missing from the local directory is skipped, while one missing from the global
    // directory is undefined.
    if (OBJ* local = dict_get(*dir, name.obj))
      if (!enumerate_instances(*local, pattern, proc.obj, scratch.obj)) return;
  }
  OBJ* dir = internal_entry("GlobalResourceDir");
  if (!dir) raise_undefined();
  if (dir->objtype() != DICT) raise_typecheck();
  OBJ* global = dict_get(*dir, name.obj);
  if (!global) raise_undefined();
  enumerate_instances(*global, pattern, proc.obj, scratch.obj);
}

namespace {
const OPENTRY resource_system_ops[] = {
    {"defineresource", op_defineresource},   {"findresource", op_findresource},
    {"resourceforall", op_resourceforall},   {"resourcestatus", op_resourcestatus},
    {"undefineresource", op_undefineresource},
};
// Both internal names share one implementation.
const OPENTRY resource_internal_ops[] = {
    {"genericresourceforall", op_resourceforall_core},
    {"implicitresourceforall", op_resourceforall_core},
};
}  // namespace

void register_resources() {
  register_operators(OPDICT::system, resource_system_ops);
  register_operators(OPDICT::internal, resource_internal_ops);
}

}  // namespace q5
