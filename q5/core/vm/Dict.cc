/*
 * Implements PostScript dictionaries as open-addressing hash tables in VM. Each slot is a pair of
 * cells, key then value; a NULLTYPE key holding EMPTY_MARK or DELETE_MARK marks a free or deleted
 * slot. A lookup probes slot by slot from a start derived from the key's hash and stops at an
 * empty slot. A put reuses deleted slots and grows the table when count reaches capacity. Every
 * change goes through save_store or save_dict_header so that a restore can undo it. Removal turns
 * deletion marks that no probe needs back into empty slots.
 */
#include "q5/core/vm/Dict.h"

#include <cmath>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// Starts at 1; reset_dict_ids and set_next_dict_id let callers move it back.
std::uint32_t dict_id_counter = 1;

enum SLOTSTATE { SLOT_EMPTY, SLOT_DELETED, SLOT_USED };

// report_put only selects which message a damaged mark prints.
SLOTSTATE slot_state(const OBJ* key_cell, bool report_put) {
  if (key_cell->objtype() != NULLTYPE) return SLOT_USED;
  if (key_cell->value == EMPTY_MARK) return SLOT_EMPTY;
  if (key_cell->value != DELETE_MARK) {
    // A damaged mark: report it and treat the slot as deleted.
    if (report_put)
      out_printf("slot->x.delmark: %X\n", key_cell->value);
    else
      out_printf("obj->x.delmark: %lX\n", static_cast<unsigned long>(key_cell->value));
  }
  return SLOT_DELETED;
}

bool key_matches(const OBJ& key, const OBJ* cell) {
  // Names compare by value alone; every other type goes through objects_equal.
  if (key.objtype() == LITNAME) return cell->objtype() == LITNAME && cell->value == key.value;
  return objects_equal(&key, cell);
}

DICTHDR* checked_header(const OBJ& dict) {
  if (dict.objtype() != DICT) raise_typecheck();
  return dict_header(dict);
}

}  // namespace

OBJ* resolve_value_cell(OBJ* cell) {
  // A value cell may hold a placeholder. LOCALMAGIC resolves to another cell. A PDFREF is loaded,
  // and when loading yields a real object it replaces the cell through save_store, so later
  // lookups skip the load.
  if (cell->objtype() == LOCALMAGIC) return resolve_fontdirectory_magic(*cell);
  if (cell->objtype() == PDFREF) {
    OBJ loaded = *cell;
    resolve_pdfref(&loaded);
    if (loaded.objtype() != PDFREF) save_store(cell, loaded);
  }
  return cell;
}

std::uint32_t text_hash(const void* text, std::size_t length) {
  auto* p = static_cast<const std::uint8_t*>(text);
  std::uint32_t h = 0x12345678u;
  for (std::size_t i = 0; i < length; ++i) {
    h = h * 12345u + p[i];
    h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(h) >> 16);
  }
  return h;
}

std::uint32_t name_store_hash(const NAMEREC* n) { return n->hash; }

std::uint32_t key_start_cell(const OBJ& key, std::uint32_t cells) {
  std::uint32_t h;
  switch (key.objtype()) {
    case xBOOL:
      h = (key.value & 1u) * 4725u;
      break;
    case xINT:
      h = key.value * 295u;
      break;
    case REAL: {
      // Reals outside the int32 range, and NaN, share one start. Other reals hash like their
      // truncated integer, so 3.0 and 3 start at the same cell.
      double d = real_value(key);
      if (!(d >= -2147483648.0 && d <= 2147483647.0))
        h = 0x1234567u;
      else
        h = static_cast<std::uint32_t>(static_cast<std::int32_t>(d)) * 295u;
      break;
    }
    case STRING:
      h = text_hash(string_bytes(key), key.size);
      break;
    case LITNAME:
      h = name_record(key)->hash;
      break;
    case ARRAY:
    case PACKEDARRAY:
      h = std::uint32_t(key.size) * 295u;
      break;
    case OPERATOR:
      h = key.value * 920u;
      break;
    default:
      return 0;
  }
  // Rounded down to an even index so it lands on a key cell. Example: h = 1001 with 20 cells gives
  // 1001 % 20 = 1, which becomes 0.
  return (h % cells) & ~1u;
}

// ---- Primitives ----

std::uint32_t next_dict_id() { return dict_id_counter++; }
void reset_dict_ids() { dict_id_counter = 1; }
std::uint32_t peek_next_dict_id() { return dict_id_counter; }
void set_next_dict_id(std::uint32_t id) { dict_id_counter = id; }

void dict_alloc_slots(DICTHDR* h, std::uint8_t vm_attribute) {
  // Slots are max(2 * capacity, capacity + 1), so a full dictionary is at most half occupied and
  // still has a free slot. Capacity 0 gives 1 slot; capacity 5 gives 10 slots, which is 20 cells.
  std::uint32_t slots = h->capacity * 2 > h->capacity + 1 ? h->capacity * 2 : h->capacity + 1;
  std::uint32_t cells = slots * 2;
  auto* first = static_cast<OBJ*>(vm_alloc(std::int64_t(cells) * sizeof(OBJ), arena_for_vm_byte(vm_attribute)));
  for (std::uint32_t i = 0; i < cells; ++i) first[i] = make_obj(NULLTYPE, EMPTY_MARK, 0, vm_attribute);
  h->slots = vm_ref(first);
  h->slots_end = vm_ref(first + cells);
  h->cells = cells;
  h->count = 0;
}

void dict_create(OBJ* out, std::int32_t capacity, std::uint8_t vm_attribute) {
  // A negative capacity becomes a huge unsigned value and is refused as well.
  if (static_cast<std::uint32_t>(capacity) > MAX_DICT_CAPACITY) raise_limitcheck();
  auto* h = static_cast<DICTHDR*>(vm_alloc(sizeof(DICTHDR), arena_for_vm_byte(vm_attribute)));
  h->capacity = static_cast<std::uint32_t>(capacity);
  h->access = ACCESS_UNLIMITED;
  h->vm_attribute = vm_attribute;
  h->id = next_dict_id();
  dict_alloc_slots(h, vm_attribute);
  *out = make_obj(DICT, vm_ref(h), 0, vm_attribute);
}

void check_dict_access(const DICTHDR* h, int level) {
  if (h->access > level) raise_invalidaccess();
}

void dict_set_access(DICTHDR* h, int level) {
  check_dict_access(h, level);
  save_dict_header(h);
  h->access = static_cast<std::uint8_t>(level);
  // Setting a level above ACCESS_READONLY on a dictionary that is on the dictionary stack bumps
  // the name cache generation, so lookups cached through it are redone.
  if (level > ACCESS_READONLY && dict_on_stack(h)) bump_name_cache_generation();
}

OBJ* dict_find_slot(const OBJ& dict, const OBJ& key, int level) {
  DICTHDR* h = checked_header(dict);
  if (key.objtype() == NULLTYPE) raise_typecheck();
  check_dict_access(h, level);
  // Probing steps one slot (two cells) and wraps around. The do-while stops after one full cycle,
  // so even a table with no empty slot ends the search.
  std::uint32_t cells = h->cells;
  if (cells == 0) return nullptr;
  OBJ* first = h->first_cell();
  std::uint32_t start = key_start_cell(key, cells);
  std::uint32_t i = start;
  do {
    OBJ* cell = first + i;
    SLOTSTATE st = slot_state(cell, false);
    // An empty slot ends the probe, which relies on no key being stored past an empty slot on its
    // own path.
    if (st == SLOT_EMPTY) return nullptr;
    if (st == SLOT_USED && key_matches(key, cell)) return cell;
    i += 2;
    if (i >= cells) i = 0;
  } while (i != start);
  return nullptr;
}

OBJ* dict_get(const OBJ& dict, const OBJ& key) {
  OBJ* cell = dict_find_slot(dict, key, NEED_READ);
  // cell + 1 is the value cell paired with the key cell that was found.
  return cell ? resolve_value_cell(cell + 1) : nullptr;
}

OBJ* dict_get_any(const OBJ& dict, const OBJ& key) {
  OBJ* cell = dict_find_slot(dict, key, NEED_EXECUTE);
  return cell ? resolve_value_cell(cell + 1) : nullptr;
}

OBJ* dict_get_noted(const OBJ& dict, const OBJ& key) {
  OBJ* v = dict_get(dict, key);
  note_lookup(key, v);
  return v;
}

OBJ* dict_get_required(const OBJ& dict, const OBJ& key) {
  OBJ* v = dict_get_noted(dict, key);
  if (!v) error_undefined();
  return v;
}

// ---- Typed lookups ----

namespace {
void check_typed(const OBJ* v, int type) {
  int t = v->objtype();
  // A request for ARRAY also accepts a packed array.
  if (t == type || (type == ARRAY && t == PACKEDARRAY)) return;
  error_typecheck();
}
}  // namespace

OBJ* dict_get_typed(const OBJ& dict, const OBJ& key, int type) {
  OBJ* v = dict_get_required(dict, key);
  check_typed(v, type);
  return v;
}

OBJ* dict_get_typed_opt(const OBJ& dict, const OBJ& key, int type, OBJ* dflt) {
  OBJ* v = dict_get_noted(dict, key);
  if (!v) return dflt;
  check_typed(v, type);
  return v;
}

bool dict_get_bool_opt(const OBJ& dict, const OBJ& key, bool dflt) {
  OBJ* v = dict_get_typed_opt(dict, key, xBOOL, nullptr);
  return v ? v->value != 0 : dflt;
}

std::int32_t dict_get_int(const OBJ& dict, const OBJ& key) { return dict_get_typed(dict, key, xINT)->ivalue(); }

std::int32_t dict_get_int_opt(const OBJ& dict, const OBJ& key, std::int32_t dflt) {
  OBJ* v = dict_get_typed_opt(dict, key, xINT, nullptr);
  return v ? v->ivalue() : dflt;
}

std::int32_t dict_get_int_range(const OBJ& dict, const OBJ& key, std::int32_t lo, std::int32_t hi) {
  std::int32_t v = dict_get_int(dict, key);
  if (v < lo || v > hi) error_rangecheck();
  return v;
}

std::int32_t dict_get_int_range_opt(const OBJ& dict, const OBJ& key, std::int32_t lo, std::int32_t hi,
                                    std::int32_t dflt) {
  OBJ* v = dict_get_typed_opt(dict, key, xINT, nullptr);
  if (!v) return dflt;
  if (v->ivalue() < lo || v->ivalue() > hi) error_rangecheck();
  return v->ivalue();
}

double dict_get_number(const OBJ& dict, const OBJ& key) {
  OBJ* v = dict_get_required(dict, key);
  if (v->objtype() == xINT) return v->ivalue();
  if (v->objtype() == REAL) return real_value(*v);
  error_typecheck();
}

// ---- Changes ----

void dict_put(const OBJ& dict, const OBJ& key_in, const OBJ& value, int level) {
  DICTHDR* h = checked_header(dict);
  OBJ key = key_in;
  // A readable string key is turned into the name with the same text and the same executable flag,
  // so (abc) and /abc reach the same entry.
  if (key.objtype() == STRING) {
    if (key.access() > NEED_READ) raise_invalidaccess();
    bool exec = key.is_exec();
    key = name_obj(name_lookup_or_add(string_bytes(key), key.size), exec);
  }
  OBJ* cell = dict_find_slot(dict, key, level);
  // Refuse a local composite for a global dictionary before anything moves.
  check_store(h->vm_attribute, key);
  check_store(h->vm_attribute, value);
  if (cell) {
    save_store(cell + 1, value);
    return;
  }
  // Only a new key added to a full dictionary makes it grow; replacing a value never does. The
  // probe below then runs over the new cells.
  if (h->count == h->capacity) dict_grow(dict, level);
  save_dict_header(h);
  h->count++;
  OBJ* first = h->first_cell();
  std::uint32_t i = key_start_cell(key, h->cells);
  // The first slot that is not in use ends the search, and that may be a deleted one. The key was
  // not found, so this is the first free slot later probes for it will reach.
  while (slot_state(first + i, true) == SLOT_USED) {
    i += 2;
    if (i >= h->cells) i = 0;
  }
  cell = first + i;
  save_store(cell, key);
  save_store(cell + 1, value);
  // A name stored into the dictionary on top of the dictionary stack caches its value cell under
  // the current cache generation. A store into any other dictionary clears the name's cache, so
  // its next lookup searches again.
  if (key.objtype() == LITNAME) {
    NAMEREC* n = name_record(key);
    if (dictstack_count() > 0 && current_dict()->value == dict.value) {
      n->cache_cell = vm_ref(cell + 1);
      n->cache_gen = name_cache_generation;
    } else {
      n->cache_gen = 0;
    }
  }
}

void dict_grow(const OBJ& dict, int level) {
  DICTHDR* h = checked_header(dict);
  // The cells that the cached lookups of a stacked dictionary point at are about to move.
  if (dict_on_stack(h)) bump_name_cache_generation();
  std::uint32_t cap = h->capacity;
  if (cap > MAX_DICT_CAPACITY - 1) raise_limitcheck();
  save_dict_header(h);
  std::uint32_t grown;
  // Example: capacity 15 becomes 25, 100 becomes 200, and 400 becomes 600, each capped at
  // MAX_DICT_CAPACITY.
  if (cap < 20)
    grown = cap + 10;
  else if (cap < 200)
    grown = cap * 2;
  else
    grown = cap * 3 / 2;
  if (grown > MAX_DICT_CAPACITY - 1) grown = MAX_DICT_CAPACITY;
  OBJ* old_first = h->first_cell();
  OBJ* old_end = h->end_cell();
  h->capacity = grown;
  dict_alloc_slots(h, h->vm_attribute);
  // dict_alloc_slots zeroed count, and the re-puts count the entries back in. The larger capacity
  // keeps them from growing the table again.
  for (OBJ* c = old_first; c && c < old_end; c += 2)
    if (c->objtype() != NULLTYPE) dict_put(dict, c[0], c[1], level);
}

void dict_remove(const OBJ& dict, const OBJ& key, int level) {
  OBJ* cell = dict_find_slot(dict, key, level);
  if (!cell) return;
  DICTHDR* h = dict_header(dict);
  // The key cell holds the name even when a string found it: that name's
  // cache may point at the value cell that is about to be cleared.
  if (cell->objtype() == LITNAME) name_record(*cell)->cache_gen = 0;
  save_dict_header(h);
  h->count--;
  save_store(cell, make_obj(NULLTYPE, DELETE_MARK));
  save_store(cell + 1, null_obj());

  // Turn back into empty slots the deletion marks that no probe needs, so
  // that searches for missing keys stay short after many removals.
  OBJ* first = h->first_cell();
  const std::uint32_t nslots = h->slot_count();
  auto state = [&](std::uint32_t s) { return slot_state(first + 2 * s, false); };
  auto next = [&](std::uint32_t s) { return s + 1 == nslots ? 0 : s + 1; };
  auto prev = [&](std::uint32_t s) { return s == 0 ? nslots - 1 : s - 1; };
  // A deleted slot d is needed when a used slot t, found before the next empty slot, has a home at
  // or before d in probe order, so its probe passes d. Example with 8 slots: home 6, t = 1, d = 7
  // gives (7+8-6)%8 = 1, which is less than (1+8-6)%8 = 3, so d is needed.
  auto needed = [&](std::uint32_t d) {
    for (std::uint32_t t = next(d); t != d; t = next(t)) {
      SLOTSTATE st = state(t);
      if (st == SLOT_EMPTY) return false;
      if (st == SLOT_USED) {
        std::uint32_t home = key_start_cell(first[2 * t], h->cells) / 2;
        // Does the probe for t's key, from its home slot, pass d?
        if ((d + nslots - home) % nslots < (t + nslots - home) % nslots) return true;
      }
    }
    return false;
  };
  const std::uint32_t removed = static_cast<std::uint32_t>((cell - first) / 2);
  std::uint32_t f = removed;
  while (prev(f) != removed && state(prev(f)) == SLOT_DELETED) f = prev(f);
  std::uint32_t s = f;
  // Scans forward from f until an empty slot or a full cycle, emptying each deletion mark that no
  // probe needs.
  do {
    SLOTSTATE st = state(s);
    if (st == SLOT_EMPTY) break;
    if (st == SLOT_DELETED && !needed(s)) save_store(first + 2 * s, make_obj(NULLTYPE, EMPTY_MARK));
    s = next(s);
  } while (s != f);
}

void dict_copy_entries(const OBJ& dst, const OBJ& src) {
  check_dict_access(checked_header(dst), NEED_WRITE);
  check_dict_access(checked_header(src), NEED_READ);
  dict_for_each(src, [&](OBJ* k, OBJ* v) { dict_put(dst, *k, *v, NEED_WRITE); });
}

bool dict_copy_if_readonly(OBJ* dict, std::int32_t extra) {
  DICTHDR* h = checked_header(*dict);
  // Only a dictionary at read-only or stricter access is copied. The copy is created with the
  // current local VM byte, unlimited access and room for count + extra entries, then replaces
  // *dict.
  if (h->access < ACCESS_READONLY) return false;
  std::int64_t capacity = std::int64_t(h->count) + extra;
  // extra may be negative; a total below 0 or above the limit is refused.
  if (capacity < 0 || capacity > MAX_DICT_CAPACITY) raise_limitcheck();
  OBJ copy;
  dict_create(&copy, static_cast<std::int32_t>(capacity), vm_modes.local_byte);
  dict_for_each(*dict, [&](OBJ* k, OBJ* v) { dict_put(copy, *k, *v, NEED_WRITE); });
  *dict = copy;
  return true;
}

}  // namespace q5
