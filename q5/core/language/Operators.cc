/*
 * Gathers the operator tables registered for each dictionary into one indexed table, creates the
 * root dictionaries and the system name array, and fills systemdict and the other roots.
 * Registration fills op_lists; collect_all_operators, run from create_system_names, flattens them
 * into global_ops, and an operator object holds only its index into that table.
 * enter_all_operators walks the lists in the same dictionary, list and entry order, so each name
 * is bound to the index of its own entry. build_fresh_interpreter creates everything anew, while
 * rebind_root_objects recovers the roots from the system name array and systemdict.
 */
#include "q5/core/language/Operators.h"

#include <cstring>

#include "q5/core/filters/FilterOp.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace detail {
// Filled by collect_all_operators. Operator objects index into it, so its order must stay the same
// between collecting and entering.
OPENTRY global_ops[MAX_OPERATORS];
}
using detail::global_ops;

// The root objects are set by create_root_dicts and build_interpreter, or recovered by
// rebind_root_objects.
ROOTS roots;

namespace {

// A registered table is kept by pointer and count, not copied, so it must stay alive while the
// lists are collected and entered.
struct OPLIST {
  const OPENTRY* table;
  int count;
};
// One list per OPDICT value, in registration order.
std::vector<OPLIST> op_lists[OPDICT_COUNT];
// Which dictionary each collected entry belongs to (for the checksum).
std::uint8_t entry_dict[MAX_OPERATORS];
int total_operators = 0;

OBJ type_name_objects[NUM_OBJTYPES];
OBJ error_name_objects[LAST_PS_ERROR + 1];

// Sets the allocation mode for the call to fn and restores the previous mode afterwards, calling
// update_vm_modes after each change.
void with_global_mode(bool global, void (*fn)()) {
  bool was = vm_modes.global_mode;
  vm_modes.global_mode = global;
  update_vm_modes();
  fn();
  vm_modes.global_mode = was;
  update_vm_modes();
}

OBJ new_dict(int capacity) {
  OBJ d;
  dict_create(&d, capacity, current_alloc_vm_byte());
  return d;
}

OBJ* name_cell(int cell) { return array_elements(roots.system_names) + cell; }

void define(const OBJ& dict, const char* key, const OBJ& value) {
  dict_put(dict, name_obj(name_lookup_or_add(key)), value, NEED_WRITE);
}

// A missing key gives a null object instead of an error.
OBJ lookup_root(const char* key) {
  OBJ* v = dict_get(roots.systemdict, name_obj(name_lookup_or_add(key)));
  return v ? *v : null_obj();
}

}  // namespace

void register_operator_list(OPDICT dict, const OPENTRY* table, int count) {
  op_lists[static_cast<int>(dict)].push_back({table, count});
}

void clear_operator_lists() {
  for (auto& l : op_lists) l.clear();
}

void collect_all_operators() {
  // Resetting the count makes a second call rebuild the table from the lists rather than append to
  // it.
  total_operators = 0;
  for (int d = 0; d < OPDICT_COUNT; ++d) {
    for (const OPLIST& list : op_lists[d]) {
      // The check runs per list, before any of its entries are copied, so a list that would not
      // fit fails without writing past the array.
      if (!(MAX_OPERATORS >= total_operators + list.count))
        assert_failure("DIM(global_ops) >= total_operators+list->dim", "Q5build", 780);
      for (int i = 0; i < list.count; ++i) {
        entry_dict[total_operators] = static_cast<std::uint8_t>(d);
        global_ops[total_operators++] = list.table[i];
      }
    }
  }
}

int operator_count() { return total_operators; }
const OPENTRY& operator_entry(int index) { return global_ops[index]; }
const char* operator_name_text(int index) { return global_ops[index].name; }

std::uint32_t operator_table_checksum() {
  std::uint32_t h = 2166136261u;
  auto mix = [&h](std::uint8_t b) {
    h ^= b;
    h *= 16777619u;
  };
  for (int i = 0; i < total_operators; ++i) {
    // FNV-1a over each entry's dictionary byte, its name and a zero byte as separator. Renaming,
    // reordering or moving an operator to another dictionary changes the result, and the separator
    // keeps names ab,c apart from a,bc.
    mix(entry_dict[i]);
    for (const char* p = global_ops[i].name; *p; ++p) mix(static_cast<std::uint8_t>(*p));
    mix(0);
  }
  return h;
}

OBJ operator_object(int index) {
  return make_obj(OPERATOR | EXEC_BIT, static_cast<std::uint32_t>(index));
}

bool bind_internal_operator(OBJ* out, OPFUNC fn) {
  // This is a linear search. When one function is registered under several names, the first index
  // wins.
  for (int i = 0; i < total_operators; ++i) {
    if (global_ops[i].fn == fn) {
      *out = operator_object(i);
      return true;
    }
  }
  return false;
}

void enter_all_operators() {
  // d selects both the list and the dictionary, so this array pairs each OPDICT value with its
  // dictionary.
  const OBJ* dicts[OPDICT_COUNT] = {&roots.systemdict, &roots.internaldict, &roots.statusdict, &roots.pdfsupport};
  int index = 0;
  for (int d = 0; d < OPDICT_COUNT; ++d)
    for (const OPLIST& list : op_lists[d])
      for (int i = 0; i < list.count; ++i, ++index) define(*dicts[d], list.table[i].name, operator_object(index));
}

const OBJ& type_name_object(int type) { return type_name_objects[type]; }
const OBJ& error_name_object(int code) { return error_name_objects[code]; }

void create_root_dicts() {
  // systemdict and the system name array are allocated in local mode. The block below switches to
  // global mode only for globaldict and the three global cells.
  vm_modes.global_mode = false;
  update_vm_modes();
  roots.system_names = make_array(SYSTEM_NAME_ARRAY_CELLS, current_alloc_vm_byte());
  roots.systemdict = new_dict(300);
  roots.systemdict.vm = 0;
  with_global_mode(true, [] {
    roots.globaldict = new_dict(256);
    *name_cell(ROOT_CELL_RESOURCECATEGORIES) = new_dict(25);
    *name_cell(ROOT_CELL_GLOBALFONTDIRECTORY) = new_dict(50);
    *name_cell(ROOT_CELL_GLOBALIDIOMS) = new_dict(50);
  });
  roots.userdict = new_dict(100);
  roots.errordict = new_dict(50);
  OBJ fontdirectory = new_dict(50);
  roots.internaldict = new_dict(100);
  roots.statusdict = new_dict(150);
  roots.pdfsupport = new_dict(50);
  *name_cell(ROOT_CELL_SYSTEMDICT) = roots.systemdict;
  *name_cell(ROOT_CELL_INTERNALDICT) = roots.internaldict;
  *name_cell(ROOT_CELL_FONTDIRECTORY) = fontdirectory;
  *name_cell(ROOT_CELL_PDFSUPPORT) = roots.pdfsupport;
  *name_cell(ROOT_CELL_LOCALIDIOMLOOKUP) = new_dict(50);
  // systemdict's FontDirectory entry is a magic object, not this dictionary; the dictionary itself
  // is reached through this variable and its cell.
  font_directory_root = fontdirectory;
  global_font_directory_root = *name_cell(ROOT_CELL_GLOBALFONTDIRECTORY);
}

void create_system_names() {
  make_system_names();
  OBJ* cells = array_elements(roots.system_names);
  for (int i = 0; i < SYSTEM_NAME_COUNT; ++i)
    if (NAMEREC* n = system_name(i)) cells[i] = name_obj(n);
  for (int t = 0; t < NUM_OBJTYPES; ++t) type_name_objects[t] = name_obj(name_lookup_or_add(type_name(t)));
  // Error codes start at 1, and entry 0 is never set.
  for (int e = 1; e <= LAST_PS_ERROR; ++e) error_name_objects[e] = name_obj(name_lookup_or_add(error_name(e)));
  // The table is collected here, after the names exist and before bind_internal_operators runs.
  collect_all_operators();
  bind_internal_operators();
}

void build_interpreter() {
  clear_name_caches();
  dictstack_set_roots(roots.systemdict, roots.globaldict, roots.userdict);
  // The dictionary stack is reset against the roots set just before.
  dictstack_reset();
  create_system_names();
  const OBJ& sd = roots.systemdict;
  OBJ* cells = array_elements(roots.system_names);
  define(sd, "systemdict", sd);
  define(sd, "globaldict", roots.globaldict);
  define(sd, "shareddict", roots.globaldict);
  define(sd, "userdict", roots.userdict);
  define(sd, "errordict", roots.errordict);
  define(sd, "FontDirectory", make_obj(LOCALMAGIC, FONTDIRECTORY_MAGIC));
  define(sd, "GlobalFontDirectory", cells[ROOT_CELL_GLOBALFONTDIRECTORY]);
  define(sd, "SharedFontDirectory", cells[ROOT_CELL_GLOBALFONTDIRECTORY]);
  define(sd, "statusdict", roots.statusdict);
  // Operators are entered after the root dictionaries' own names and before true and false.
  enter_all_operators();
  define(sd, "false", bool_obj(false));
  define(sd, "true", bool_obj(true));
  define(sd, "ResourceCategories", cells[ROOT_CELL_RESOURCECATEGORIES]);
  define(sd, "LocalIdiomLookup", cells[ROOT_CELL_LOCALIDIOMLOOKUP]);
  define(sd, "PDFSupport", cells[ROOT_CELL_PDFSUPPORT]);
  // Errors record their errorinfo in $error, so it must exist before any
  // PostScript runs; the start-up procedures fill in the rest.
  roots.error_info = new_dict(30);
  define(sd, "$error", roots.error_info);
  define(roots.statusdict, "platform", make_string_from_bytes("WIN32", 5));
}

void build_fresh_interpreter() {
  reset_interrupts();
  vm_reset();
  dictionaries_reset();
  op_clear();
  // A fresh build also restores the default operand stack limit and empties the execution stack.
  opstack.max = DEFAULT_MAX_OP_STACK;
  exec_cut(0);
  create_root_dicts();
  build_interpreter();
  // As after any build: what exists now stays for the whole run.
  mark_names_permanent();
}

void rebind_root_objects() {
  // The system names are remade first. The roots that live in cells are read from the array, the
  // rest are looked up by name in the systemdict just read, and only then is the dictionary stack
  // rebuilt on them.
  create_system_names();
  OBJ* cells = array_elements(roots.system_names);
  roots.systemdict = cells[ROOT_CELL_SYSTEMDICT];
  roots.internaldict = cells[ROOT_CELL_INTERNALDICT];
  roots.pdfsupport = cells[ROOT_CELL_PDFSUPPORT];
  font_directory_root = cells[ROOT_CELL_FONTDIRECTORY];
  global_font_directory_root = cells[ROOT_CELL_GLOBALFONTDIRECTORY];
  roots.userdict = lookup_root("userdict");
  roots.errordict = lookup_root("errordict");
  roots.statusdict = lookup_root("statusdict");
  roots.globaldict = lookup_root("globaldict");
  roots.error_info = lookup_root("$error");
  dictstack_set_roots(roots.systemdict, roots.globaldict, roots.userdict);
  dictstack_reset();
}

void define_string_array(const char* name, const std::vector<std::string>& strings) {
  OBJ a = make_array(static_cast<int>(strings.size()), current_alloc_vm_byte());
  OBJ* e = array_elements(a);
  for (std::size_t i = 0; i < strings.size(); ++i) e[i] = make_string_from_bytes(strings[i].data(), strings[i].size());
  // The array is retyped as a read-only packed array only after its elements are filled.
  a.type = PACKEDARRAY | ACCESS_READONLY;
  define(roots.statusdict, name, a);
}

void op_set_exit_status(OBJ*) {
  // The operand is type-checked before the pop, so a non-integer leaves the stack as it was.
  exit_status = get_int(check_operand_type(1, xINT));
  op_pop(1);
}

namespace {

const OPENTRY general_system_ops[] = {
    {"exec", op_exec},
    {"token", op_token},
    {"begin", op_begin},
    {"cleardictstack", op_cleardictstack},
    {"countdictstack", op_countdictstack},
    {"currentdict", op_currentdict},
    {"def", op_def},
    {"dict", op_dict},
    {"dictstack", op_dictstack},
    {"end", op_end},
    {"known", op_known},
    {"load", op_load},
    {"maxlength", op_maxlength},
    {"store", op_store},
    {"undef", op_undef},
    {"where", op_where},
};

const OPENTRY core_internal_ops[] = {
    {"cvmagic", op_cvmagic},
};

const OPENTRY general_status_ops[] = {
    {"setexitstatus", op_set_exit_status},
};

}  // namespace

void register_core_operators() {
  // The order of these calls sets the order of the system list, and with it the operator indices
  // and the checksum.
  register_operators(OPDICT::system, general_system_ops);
  register_control_operators();
  register_filter_operators();
  register_operators(OPDICT::internal, core_internal_ops);
  register_operators(OPDICT::status, general_status_ops);
}

}  // namespace q5
