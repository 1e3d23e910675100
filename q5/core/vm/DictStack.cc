/*
 * Keeps the dictionary stack in a fixed array used from index 1 to dcount, with the top entry as
 * the current dictionary, and implements the dictionary operators over it. Literal-name lookups go
 * through each name's cached value cell, which is valid only while its stored generation equals
 * name_cache_generation. Pushing, popping and resetting the stack bump that generation, which
 * drops every cache at once. def and store write a cached cell directly when it lies in the right
 * dictionary; otherwise they search with dict_find_slot or insert with dict_put.
 */
#include "q5/core/vm/DictStack.h"

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

// Zero means no cache is current, because name_cache_current also requires a nonzero generation.
// After dictionaries_reset no cache counts until the first bump makes the generation 1.
std::uint32_t name_cache_generation = 0;
OBJ font_directory_root = null_obj();
OBJ global_font_directory_root = null_obj();

namespace {

OBJ dstack[MAX_DICT_STACK + 1];  // entries 1..count; cell 0 unused
int dcount = 0;

void fill_cache(NAMEREC* n, OBJ* value_cell) {
  n->cache_cell = vm_ref(value_cell);
  n->cache_gen = name_cache_generation;
}

// The value cell of the name's cache when the cache is current and the cell
// lies in the current dictionary.
OBJ* cached_cell_in_current(const OBJ& key) {
  if (key.objtype() != LITNAME) return nullptr;
  NAMEREC* n = name_record(key);
  if (!name_cache_current(n)) return nullptr;
  OBJ* cell = vm_ptr<OBJ>(n->cache_cell);
  // def must write the current dictionary, so a cached cell that lies in a lower one is not used.
  return dict_header(*current_dict())->holds_cell(cell) ? cell : nullptr;
}

void def_in_current(const OBJ& key, const OBJ& value) {
  // The key already has a slot here, so no slot is added and the generation is not bumped.
  if (OBJ* cell = cached_cell_in_current(key)) {
    DICTHDR* h = dict_header(*current_dict());
    check_dict_access(h, NEED_WRITE);
    check_store(h->vm_attribute, value);
    save_store(cell, value);
    return;
  }
  dict_put(*current_dict(), key, value, NEED_WRITE);
}

}  // namespace

void bump_name_cache_generation() {
  // Bumping from 0xFFFFFFFF wraps to 0, where old cache_gen values could start matching again. So
  // every cache is cleared and counting restarts at 1.
  if (++name_cache_generation == 0) clear_name_caches();
}

void clear_name_caches() {
  for_each_name([](NAMEREC* n) { n->cache_gen = 0; });
  name_cache_generation = 1;
}

int dictstack_count() { return dcount; }
OBJ* dictstack_entry(int i) { return &dstack[i]; }

void dictstack_set_roots(const OBJ& systemdict, const OBJ& globaldict, const OBJ& userdict) {
  dstack[1] = systemdict;
  dstack[2] = globaldict;
  dstack[3] = userdict;
}

void dictstack_reset() {
  dcount = PERMANENT_DICTS;
  bump_name_cache_generation();
}

bool dict_on_stack(const DICTHDR* h) {
  VMREF r = vm_ref(h);
  for (int i = dcount; i >= 1; --i)
    if (dstack[i].value == r) return true;
  return false;
}

void dictstack_push(const OBJ& dict) {
  if (dcount >= MAX_DICT_STACK) raise_dictstackoverflow();
  dstack[++dcount] = dict;
  bump_name_cache_generation();
}

OBJ* resolve_fontdirectory_magic(const OBJ& value) {
  if (value.value != FONTDIRECTORY_MAGIC) raise_unregistered();
  return vm_modes.global_mode ? &global_font_directory_root : &font_directory_root;
}

OBJ* dictstack_lookup(const OBJ& key) {
  if (key.objtype() == NULLTYPE) raise_typecheck();
  // Keys other than literal names bypass the cache and are searched top down with dict_get.
  if (key.objtype() != LITNAME) {
    for (int i = dcount; i >= 1; --i)
      if (OBJ* v = dict_get(dstack[i], key)) return v;
    return nullptr;
  }
  NAMEREC* n = name_record(key);
  if (name_cache_current(n)) return resolve_value_cell(vm_ptr<OBJ>(n->cache_cell));
  for (int i = dcount; i >= 1; --i) {
    DICTHDR* h = dict_header(dstack[i]);
    // Access is checked before the search, so an unreadable dictionary above the definition raises
    // invalidaccess rather than being skipped.
    check_dict_access(h, NEED_READ);
    if (h->cells == 0) continue;
    if (OBJ* cell = dict_find_slot(dstack[i], key, NEED_READ)) {
      fill_cache(n, cell + 1);
      return resolve_value_cell(cell + 1);
    }
  }
  return nullptr;
}

void lookup_name_value(OBJ* o) {
  OBJ* v = dictstack_lookup(*o);
  if (!v) raise_undefined();
  *o = *v;
}

void dictionaries_reset() {
  dcount = 0;
  for (OBJ& d : dstack) d = null_obj();
  names_reset();
  clear_noted_key();
  name_cache_generation = 0;
  reset_dict_ids();
  font_directory_root = null_obj();
  global_font_directory_root = null_obj();
}

// ---- Operators ----

void op_begin(OBJ*) {
  // The operand is popped only after the push, so a dictstackoverflow leaves it on the stack.
  OBJ* d = check_operand_type(1, DICT);
  check_dict_access(dict_header(*d), NEED_READ);
  dictstack_push(*d);
  op_pop(1);
}

void op_cleardictstack(OBJ*) { dictstack_reset(); }

void op_countdictstack(OBJ*) { push_int(dcount); }

void op_currentdict(OBJ*) { ps_push(*current_dict()); }

void op_def(OBJ*) {
  check_stack_count(2);
  def_in_current(*opnd(2), *opnd(1));
  op_pop(2);
}

void op_dict(OBJ*) {
  // A negative count reaches dict_create, which takes it as unsigned: -1 becomes 4294967295, which
  // is above 65535 and raises limitcheck.
  std::int32_t n = check_operand_type(1, xINT)->ivalue();
  OBJ d;
  dict_create(&d, n, current_alloc_vm_byte());
  *opnd(1) = d;
}

void op_dictstack(OBJ*) {
  OBJ* a = check_operand_type_access(1, ARRAY | NEED_WRITE);
  if (a->size < dcount) raise_rangecheck();
  OBJ* cells = array_elements(*a);
  // All store checks run before any write, so a failure leaves the array unchanged.
  for (int i = 1; i <= dcount; ++i) check_store(cells[i - 1].vm, dstack[i]);
  for (int i = 1; i <= dcount; ++i) save_store(&cells[i - 1], dstack[i]);
  // The operand becomes the result, with its length cut to the stack depth.
  a->size = static_cast<std::uint16_t>(dcount);
}

void op_end(OBJ*) {
  if (dcount <= PERMANENT_DICTS) raise_dictstackunderflow();
  dstack[dcount--] = null_obj();
  bump_name_cache_generation();
}

void op_known(OBJ*) {
  check_stack_count(2);
  OBJ* d = check_operand_type(2, DICT);
  bool found = dict_find_slot(*d, *opnd(1), NEED_READ) != nullptr;
  op_pop(2);
  push_bool(found);
}

void op_load(OBJ*) {
  check_stack_count(1);
  OBJ* v = dictstack_lookup(*opnd(1));
  if (!v) raise_undefined();
  *opnd(1) = *v;
}

void op_maxlength(OBJ*) {
  OBJ* d = check_operand_type(1, DICT);
  DICTHDR* h = dict_header(*d);
  check_dict_access(h, NEED_READ);
  *opnd(1) = int_obj(static_cast<std::int32_t>(h->capacity));
}

void op_store(OBJ*) {
  check_stack_count(2);
  OBJ key = *opnd(2);
  OBJ value = *opnd(1);
  // When the name's cached cell lies in the current dictionary, the store goes there through
  // def_in_current. Otherwise the dictionaries are searched top down, and the first that holds the
  // key takes the value.
  if (!cached_cell_in_current(key)) {
    for (int i = dcount; i >= 1; --i) {
      OBJ* cell = dict_find_slot(dstack[i], key, ACCESS_NONE);
      if (!cell) continue;
      DICTHDR* h = dict_header(dstack[i]);
      check_dict_access(h, NEED_WRITE);
      check_store(h->vm_attribute, value);
      save_store(cell + 1, value);
      if (cell->objtype() == LITNAME && key.objtype() == LITNAME) fill_cache(name_record(key), cell + 1);
      op_pop(2);
      return;
    }
  }
  def_in_current(key, value);
  op_pop(2);
}

void op_undef(OBJ*) {
  check_stack_count(2);
  OBJ* d = check_operand_type(2, DICT);
  dict_remove(*d, *opnd(1), NEED_WRITE);
  op_pop(2);
}

void op_where(OBJ*) {
  check_stack_count(1);
  check_room(1);
  OBJ key = *opnd(1);
  if (key.objtype() == LITNAME && name_cache_current(name_record(key))) {
    // The cached cell is traced back to its dictionary by asking each entry, top down, whether its
    // slot array holds the cell.
    OBJ* cell = vm_ptr<OBJ>(name_record(key)->cache_cell);
    for (int i = dcount; i >= 1; --i) {
      if (dict_header(dstack[i])->holds_cell(cell)) {
        *opnd(1) = dstack[i];
        push_bool(true);
        return;
      }
    }
  }
  for (int i = dcount; i >= 1; --i) {
    if (OBJ* cell = dict_find_slot(dstack[i], key, NEED_READ)) {
      if (key.objtype() == LITNAME) fill_cache(name_record(key), cell + 1);
      *opnd(1) = dstack[i];
      push_bool(true);
      return;
    }
  }
  op_pop(1);
  push_bool(false);
}

void op_cvmagic(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  if (o->objtype() != LITNAME || name_record(*o)->view() != "FontDirectory") raise_unregistered();
  *o = make_obj(LOCALMAGIC, FONTDIRECTORY_MAGIC);
}

}  // namespace q5
