/*
 * Tests the hashed dictionary store. The dictionary is a header followed by cells in two-cell
 * slots, and key_start_cell picks an even home cell for each key. Collisions probe one slot (two
 * cells) onward, and removal leaves deletion marks only where a later key in the run still needs
 * them. The tests cover creation limits and layout, the growth steps, equivalent keys (string and
 * name, integer and equal real), the text hash and start cells, the typed getters and their
 * errorinfo record, and access and local/global rules. They also cover magic and PDF reference
 * values, and a randomized check against std::map.
 */
#include "q5/core/vm/Dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <variant>

#include "q5/core/tests/ObjectsTestSupport.h"
#include "q5/core/vm/SaveStore.h"

namespace q5 {
namespace {

using testing::name;
using testing::new_dict;
using testing::ObjectsTest;
using testing::status_of;

class Dict : public ObjectsTest {};

// Reads the capacity, not the count, from the dictionary's header.
std::uint32_t capacity_of(const OBJ& d) { return dict_header(d)->capacity; }

TEST_F(Dict, CreationLimitsAndLayout) {
  // Sizes must lie in 0..65535; 65536 and -1 raise limitcheck.
  EXPECT_EQ(status_of([] { new_dict(65536); }), E_limitcheck);
  EXPECT_EQ(status_of([] { new_dict(-1); }), E_limitcheck);
  OBJ d0 = new_dict(0);
  // Even capacity 0 gets one slot, that is, two cells.
  EXPECT_EQ(dict_header(d0)->cells, 2u) << "capacity 0 has one slot";
  OBJ d5 = new_dict(5);
  // Capacity 5 gives 20 cells, i.e. ten two-cell slots.
  EXPECT_EQ(dict_header(d5)->cells, 20u);
  EXPECT_EQ(dict_header(d5)->count, 0u);
  EXPECT_EQ(d5.objtype(), DICT);
  // The dictionary takes the VM byte of the current allocation mode.
  EXPECT_EQ(d5.vm, vm_modes.alloc_vm_byte);
  // Header ids increase with each new dictionary.
  EXPECT_GT(dict_header(d5)->id, dict_header(d0)->id);
  // Every cell starts as a NULLTYPE holding EMPTY_MARK with the dictionary's VM byte, which
  // mark_at below reads as EMPTY.
  for (OBJ* c = dict_header(d5)->first_cell(); c < dict_header(d5)->end_cell(); ++c) {
    EXPECT_EQ(c->objtype(), NULLTYPE);
    EXPECT_EQ(c->value, EMPTY_MARK);
    EXPECT_EQ(c->vm, d5.vm);
  }
}

// Each case puts from+1 keys into a dictionary of capacity from, forcing exactly one growth. The
// pairs pin the steps: 0→10, 5→15 and 19→29 add 10, 20→40 and 199→398 double, 200→300 and
// 1000→1500 add half, and 50000→65535 stops at the maximum size.
TEST_F(Dict, GrowthTable) {
  struct Case {
    int from, to;
  } cases[] = {{0, 10}, {5, 15}, {19, 29}, {20, 40}, {199, 398}, {200, 300}, {1000, 1500}, {50000, 65535}};
  for (const Case& c : cases) {
    OBJ d = new_dict(c.from);
    for (int i = 0; i <= c.from; ++i) dict_put(d, int_obj(i), int_obj(-i), NEED_WRITE);
    EXPECT_EQ(capacity_of(d), static_cast<std::uint32_t>(c.to)) << c.from;
    EXPECT_EQ(dict_header(d)->count, static_cast<std::uint32_t>(c.from + 1));
    // Every key must survive the rehash into the larger table with its own value.
    for (int i = 0; i <= c.from; ++i) ASSERT_EQ(dict_get(d, int_obj(i))->ivalue(), -i);
  }
}

TEST_F(Dict, FullDictionaryOfMaximumSize) {
  OBJ d = new_dict(65535);
  for (int i = 0; i < 65535; ++i) dict_put(d, int_obj(i), int_obj(i), NEED_WRITE);
  // Once all 65535 entries are used, a new key is a limitcheck and the count is unchanged.
  EXPECT_EQ(status_of([&] { dict_put(d, int_obj(70000), int_obj(0), NEED_WRITE); }), E_limitcheck);
  EXPECT_EQ(dict_header(d)->count, 65535u);
  // Replacing an existing key needs no new slot, so it still succeeds at the maximum size.
  EXPECT_EQ(status_of([&] { dict_put(d, int_obj(5), int_obj(6), NEED_WRITE); }), 0) << "an existing key still takes";
  EXPECT_EQ(dict_get(d, int_obj(5))->ivalue(), 6);
}

TEST_F(Dict, EquivalentKeys) {
  OBJ d = new_dict(4);
  dict_put(d, make_string_from_bytes("abc", 3), int_obj(1), NEED_WRITE);
  // A string key is converted to a name on put, so the name finds it.
  EXPECT_EQ(dict_get(d, name("abc"))->ivalue(), 1) << "a string key is stored as the name";
  dict_put(d, name("abc"), int_obj(2), NEED_WRITE);
  EXPECT_EQ(dict_header(d)->count, 1u);
  EXPECT_EQ(dict_get(d, make_string_from_bytes("abc", 3))->ivalue(), 2);
  // The key cell at the name's home holds a LITNAME, which shows that the stored key is not the
  // string.
  EXPECT_EQ(dict_header(d)->first_cell()[key_start_cell(name("abc"), dict_header(d)->cells)].objtype(), LITNAME);

  dict_put(d, int_obj(1), int_obj(10), NEED_WRITE);
  // An integer and an equal real are the same key: the real 1.0 finds it, and putting it replaces
  // the value without adding an entry.
  EXPECT_EQ(dict_get(d, real_obj(1.0))->ivalue(), 10);
  dict_put(d, real_obj(1.0), int_obj(11), NEED_WRITE);
  EXPECT_EQ(dict_header(d)->count, 2u);
  EXPECT_EQ(dict_get(d, int_obj(1))->ivalue(), 11);
  EXPECT_EQ(dict_get(d, real_obj(1.5)), nullptr);

  // A real outside the integer range hashes to a fixed start and is found.
  OBJ big = real_obj(3e9);
  // 3e9 does not fit in an integer, so it takes the fixed start shown and is still stored and
  // found as a real.
  EXPECT_EQ(key_start_cell(big, dict_header(d)->cells), (0x1234567u % dict_header(d)->cells) & ~1u);
  dict_put(d, big, int_obj(3), NEED_WRITE);
  EXPECT_EQ(dict_get(d, real_obj(3e9))->ivalue(), 3);
  // A null key is a typecheck, as is a get on a non-dictionary.
  EXPECT_EQ(status_of([&] { dict_put(d, null_obj(), int_obj(0), NEED_WRITE); }), E_typecheck);
  OBJ not_dict = int_obj(0);
  EXPECT_EQ(status_of([&] { dict_get(not_dict, int_obj(0)); }), E_typecheck);
}

TEST(TextHash, KnownValues) {
  // The empty text yields the seed unchanged.
  EXPECT_EQ(text_hash("", 0), 0x12345678u);
  // One step by hand: h = 0x12345678 * 12345 + 'a', then h ^= h >> 16 (arithmetic).
  std::uint32_t h = 0x12345678u * 12345u + 'a';
  // The shift is done on the signed value, so for this input the high bits fill with copies of the
  // sign bit.
  h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(h) >> 16);
  EXPECT_EQ(text_hash("a", 1), h);
  // The hash depends on byte order, so anagrams differ.
  EXPECT_NE(text_hash("ab", 2), text_hash("ba", 2));
}

TEST_F(Dict, KeyStartCells) {
  // 22 cells, i.e. 11 slots. Every expected start is masked with ~1u so it falls on a slot's first
  // cell.
  const std::uint32_t C = 22;
  OBJ arr = make_array(7, vm_modes.local_byte);
  EXPECT_EQ(key_start_cell(bool_obj(true), C), (4725u % C) & ~1u);
  EXPECT_EQ(key_start_cell(bool_obj(false), C), 0u);
  EXPECT_EQ(key_start_cell(int_obj(-3), C), (static_cast<std::uint32_t>(-3) * 295u % C) & ~1u);
  // The real -3.7 starts where the integer -3 does: it is truncated toward zero.
  EXPECT_EQ(key_start_cell(real_obj(-3.7), C), (static_cast<std::uint32_t>(-3) * 295u % C) & ~1u);
  // An array keys on its size, here 7; an operator keys on its value, here 12, with another
  // multiplier.
  EXPECT_EQ(key_start_cell(arr, C), (7u * 295u % C) & ~1u);
  EXPECT_EQ(key_start_cell(make_obj(OPERATOR, 12), C), (12u * 920u % C) & ~1u);
  // A false boolean and a mark both start at cell 0.
  EXPECT_EQ(key_start_cell(make_obj(MARK, 0), C), 0u);
  EXPECT_EQ(key_start_cell(name("xyz"), C), (text_hash("xyz", 3) % C) & ~1u);
}

// Two integer keys with the same start cell in a table of `cells` cells.
std::pair<int, int> colliding_keys(std::uint32_t cells, int first) {
  // Scans upward from first+1 until a key with the same home appears. The loop has no bound, so it
  // relies on one existing.
  std::uint32_t home = key_start_cell(int_obj(first), cells);
  for (int k = first + 1;; ++k)
    if (key_start_cell(int_obj(k), cells) == home) return {first, k};
}

enum Mark { EMPTY, DELETED, USED };
// Classifies a slot by its key cell. A non-null key is USED, a null holding EMPTY_MARK is EMPTY,
// and any other null is a deletion mark.
Mark mark_at(const OBJ& d, std::uint32_t cell) {
  const OBJ* c = dict_header(d)->first_cell() + cell;
  if (c->objtype() != NULLTYPE) return USED;
  return c->value == EMPTY_MARK ? EMPTY : DELETED;
}

TEST_F(Dict, RemovalKeepsMarksThatProbesNeed) {
  OBJ d = new_dict(4);
  const std::uint32_t cells = dict_header(d)->cells;
  auto [a, b] = colliding_keys(cells, 1);
  std::uint32_t home = key_start_cell(int_obj(a), cells);
  // Probing moves one slot (two cells) forward and wraps modulo the cell count, so b lands here.
  std::uint32_t second = (home + 2) % cells;
  dict_put(d, int_obj(a), int_obj(100), NEED_WRITE);
  dict_put(d, int_obj(b), int_obj(200), NEED_WRITE);
  ASSERT_EQ(mark_at(d, home), USED);
  ASSERT_EQ(mark_at(d, second), USED);
  // b probed past a's slot: removing a leaves a deletion mark.
  dict_remove(d, int_obj(a), NEED_WRITE);
  // b was placed past a's slot, so a's slot must stay a deletion mark or b's probe would stop
  // early.
  EXPECT_EQ(mark_at(d, home), DELETED);
  EXPECT_EQ(dict_get(d, int_obj(b))->ivalue(), 200);
  EXPECT_EQ(dict_get(d, int_obj(a)), nullptr);
  // Removing b ends the run: both marks become empty slots again.
  dict_remove(d, int_obj(b), NEED_WRITE);
  // Removing b leaves no used slot past the mark, so both slots return to EMPTY.
  EXPECT_EQ(mark_at(d, home), EMPTY);
  EXPECT_EQ(mark_at(d, second), EMPTY);
  EXPECT_EQ(dict_header(d)->count, 0u);
  // Removing a missing key is no error.
  EXPECT_EQ(status_of([&, key = a] { dict_remove(d, int_obj(key), NEED_WRITE); }), 0);
}

TEST_F(Dict, RemovalOfAnUnneededMarkInTheMiddleOfARun) {
  OBJ d = new_dict(4);
  const std::uint32_t cells = dict_header(d)->cells;
  auto [a, b] = colliding_keys(cells, 1);
  std::uint32_t home = key_start_cell(int_obj(a), cells);
  // A key whose home is the slot after a's: removing it while a and b stay
  // must empty its slot only when nothing probes past it.
  int c = 0;
  while (key_start_cell(int_obj(c), cells) != (home + 4) % cells || c == a || c == b) ++c;
  // The search before this line found c, the first key other than a and b whose home is home+4, so
  // c sits directly after b's slot.
  dict_put(d, int_obj(a), int_obj(1), NEED_WRITE);  // home
  dict_put(d, int_obj(b), int_obj(2), NEED_WRITE);  // home + 2
  dict_put(d, int_obj(c), int_obj(3), NEED_WRITE);  // home + 4
  dict_remove(d, int_obj(c), NEED_WRITE);
  // No key probes past c's slot, so it is emptied at once instead of marked.
  EXPECT_EQ(mark_at(d, (home + 4) % cells), EMPTY) << "the last slot of a run is reclaimed at once";
  dict_remove(d, int_obj(a), NEED_WRITE);
  // b still lies past a's slot, so a's removal leaves a mark, and b stays reachable.
  EXPECT_EQ(mark_at(d, home), DELETED);
  EXPECT_EQ(dict_get(d, int_obj(b))->ivalue(), 2);
}

TEST_F(Dict, TypedLookupsAndErrorinfo) {
  OBJ d = new_dict(8);
  OBJ arr = make_array(2, vm_modes.local_byte);
  OBJ packed = arr;
  // The copy shares the array's storage but is typed as a read-only packed array.
  packed.type = PACKEDARRAY | ACCESS_READONLY;
  dict_put(d, name("Int"), int_obj(7), NEED_WRITE);
  dict_put(d, name("Real"), real_obj(2.5), NEED_WRITE);
  dict_put(d, name("Bool"), bool_obj(true), NEED_WRITE);
  dict_put(d, name("Packed"), packed, NEED_WRITE);

  EXPECT_EQ(dict_get_int(d, name("Int")), 7);
  EXPECT_EQ(dict_get_number(d, name("Int")), 7.0);
  EXPECT_EQ(dict_get_number(d, name("Real")), 2.5);
  EXPECT_TRUE(dict_get_bool_opt(d, name("Bool"), false));
  EXPECT_FALSE(dict_get_bool_opt(d, name("Missing"), false));
  EXPECT_EQ(dict_get_int_opt(d, name("Missing"), 42), 42);
  EXPECT_EQ(dict_get_int_range(d, name("Int"), 0, 7), 7);
  EXPECT_EQ(dict_get_int_range_opt(d, name("Missing"), 0, 1, 9), 9);
  EXPECT_EQ(dict_get_typed(d, name("Packed"), ARRAY)->objtype(), PACKEDARRAY) << "ARRAY accepts PACKEDARRAY";
  OBJ dflt = int_obj(5);
  // When the key is missing, the optional typed getter returns the default's own pointer.
  EXPECT_EQ(dict_get_typed_opt(d, name("Missing"), STRING, &dflt), &dflt);

  struct Case {
    const char* what;
    std::function<void()> call;
    int status;
    const char* key;
    bool value_null;
  } cases[] = {
      {"missing required", [&] { dict_get_required(d, name("Gone")); }, E_undefined, "Gone", true},
      {"missing typed", [&] { dict_get_int(d, name("Gone")); }, E_undefined, "Gone", true},
      {"wrong type", [&] { dict_get_int(d, name("Real")); }, E_typecheck, "Real", false},
      {"wrong optional type", [&] { dict_get_int_opt(d, name("Bool"), 0); }, E_typecheck, "Bool", false},
      {"out of range", [&] { dict_get_int_range(d, name("Int"), 8, 9); }, E_rangecheck, "Int", false},
      {"optional out of range", [&] { dict_get_int_range_opt(d, name("Int"), 0, 3, 0); }, E_rangecheck, "Int", false},
      {"not a number", [&] { dict_get_number(d, name("Bool")); }, E_typecheck, "Bool", false},
  };
  // Each failure must leave errorinfo as a two-element array [key value]. The value is null when
  // the key is missing, and otherwise it is the offending stored value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's record is removed first, so a stale record cannot satisfy the checks.
    dict_remove(error_dict, name("errorinfo"), NEED_WRITE);
    EXPECT_EQ(status_of(c.call), c.status);
    OBJ* info = errorinfo();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->objtype(), ARRAY);
    ASSERT_EQ(info->size, 2);
    OBJ* cells = array_elements(*info);
    OBJ key = name(c.key);
    EXPECT_TRUE(objects_equal(&cells[0], &key));
    if (c.value_null)
      EXPECT_EQ(cells[1].objtype(), NULLTYPE);
    else
      EXPECT_TRUE(objects_equal(&cells[1], dict_get(d, name(c.key))));
    EXPECT_FALSE(has_noted_key()) << "the throw clears the noted key";
  }
}

TEST_F(Dict, OperandErrorsRecordNoErrorinfo) {
  // A key is noted first, so the test shows that operand-stack errors ignore it and record
  // nothing.
  dict_get_noted(systemdict, name("$error"));  // a key is noted
  EXPECT_EQ(status_of([] { check_operand_type(1, DICT); }), E_stackunderflow);
  EXPECT_EQ(errorinfo(), nullptr);
  push_int(1);
  EXPECT_EQ(status_of([] { check_operand_type(1, DICT); }), E_typecheck);
  EXPECT_EQ(errorinfo(), nullptr);
}

TEST_F(Dict, MissingErrorDictOnlyCostsTheRecord) {
  dict_remove(systemdict, name("$error"), NEED_WRITE);
  OBJ d = new_dict(1);
  ::testing::internal::CaptureStderr();
  // Without $error the lookup error is still raised; only the record is lost, with a message on
  // stderr.
  EXPECT_EQ(status_of([&] { dict_get_required(d, name("x")); }), E_undefined);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "$error not found in systemdict\n");
}

TEST_F(Dict, AccessRules) {
  OBJ d = new_dict(4);
  dict_put(d, name("k"), int_obj(1), NEED_WRITE);
  dict_set_access(dict_header(d), ACCESS_READONLY);
  EXPECT_EQ(status_of([&] { dict_put(d, name("k"), int_obj(2), NEED_WRITE); }), E_invalidaccess);
  EXPECT_EQ(dict_get(d, name("k"))->ivalue(), 1);
  // Access can be lowered but not raised: returning to unlimited is refused.
  EXPECT_EQ(status_of([&] { dict_set_access(dict_header(d), ACCESS_UNLIMITED); }), E_invalidaccess);
  dict_set_access(dict_header(d), ACCESS_NONE);
  EXPECT_EQ(status_of([&] { dict_get(d, name("k")); }), E_invalidaccess);
  // With no access even dict_get_any is refused.
  EXPECT_EQ(status_of([&] { dict_get_any(d, name("k")); }), E_invalidaccess) << "no access stops even that";
  // The access lives in the header: every copy of the object shares it.
  OBJ copy = d;
  // The copy sees ACCESS_NONE because the access lives in the shared header.
  EXPECT_FALSE(access_passes(copy, NEED_READ));
}

TEST_F(Dict, CopiesAndReadOnlyCopies) {
  OBJ src = new_dict(3), dst = new_dict(1);
  for (int i = 0; i < 3; ++i) dict_put(src, int_obj(i), int_obj(i * i), NEED_WRITE);
  // dst has capacity 1 and must grow to take all three entries.
  dict_copy_entries(dst, src);
  EXPECT_EQ(dict_header(dst)->count, 3u);
  EXPECT_EQ(dict_get(dst, int_obj(2))->ivalue(), 4);

  OBJ ro = src;
  // A writable dictionary is left in place and false is returned.
  EXPECT_FALSE(dict_copy_if_readonly(&ro, 2));
  dict_set_access(dict_header(src), ACCESS_READONLY);
  // A read-only dictionary is replaced in *ro by a new, writable one with room for two more
  // entries: capacity 5 for the three entries. src itself is unchanged.
  EXPECT_TRUE(dict_copy_if_readonly(&ro, 2));
  EXPECT_NE(ro.value, src.value);
  EXPECT_EQ(capacity_of(ro), 5u);
  EXPECT_EQ(dict_header(ro)->access, ACCESS_UNLIMITED);
  EXPECT_EQ(dict_get(ro, int_obj(1))->ivalue(), 1);
}

TEST_F(Dict, LocalValuesStayOutOfGlobalDictionaries) {
  vm_modes.global_mode = true;
  update_vm_modes();
  OBJ g = new_dict(2);
  vm_modes.global_mode = false;
  update_vm_modes();
  OBJ local_string = make_string(3);
  // A dictionary made in global VM refuses a value from local VM, and the refused put leaves the
  // count at 0.
  EXPECT_EQ(status_of([&] { dict_put(g, name("s"), local_string, NEED_WRITE); }), E_invalidaccess);
  EXPECT_EQ(dict_header(g)->count, 0u) << "a refused put changes nothing";
  // A simple value made in local mode loses its local flag there.
  OBJ i = int_obj(3);
  // A simple value flagged local is stored with VM_LOCAL_VALUE cleared.
  i.vm = vm_modes.local_byte;
  dict_put(g, name("i"), i, NEED_WRITE);
  EXPECT_EQ(dict_get(g, name("i"))->vm & VM_LOCAL_VALUE, 0);
}

TEST_F(Dict, MagicAndPdfReferenceValues) {
  font_directory_root = new_dict(1);
  vm_modes.global_mode = true;
  update_vm_modes();
  global_font_directory_root = new_dict(1);
  vm_modes.global_mode = false;
  update_vm_modes();
  OBJ d = new_dict(4);
  // The stored magic is resolved on each get to the local or global font directory root, according
  // to the mode at that moment.
  dict_put(d, name("FontDirectory"), make_obj(LOCALMAGIC, FONTDIRECTORY_MAGIC), NEED_WRITE);
  EXPECT_EQ(dict_get(d, name("FontDirectory"))->value, font_directory_root.value);
  vm_modes.global_mode = true;
  update_vm_modes();
  EXPECT_EQ(dict_get(d, name("FontDirectory"))->value, global_font_directory_root.value);
  vm_modes.global_mode = false;
  update_vm_modes();
  // A magic value that is not registered is stored without complaint but fails on get with
  // unregistered.
  dict_put(d, name("Bad"), make_obj(LOCALMAGIC, 5), NEED_WRITE);
  EXPECT_EQ(status_of([&] { dict_get(d, name("Bad")); }), E_unregistered);

  // The resolver replaces a PDFREF with its value plus 1000, so reference 12 loads as 1012.
  set_pdfref_resolver([](OBJ* o) { *o = int_obj(static_cast<std::int32_t>(o->value) + 1000); });
  dict_put(d, name("Ref"), make_obj(PDFREF, 12), NEED_WRITE);
  EXPECT_EQ(dict_get(d, name("Ref"))->ivalue(), 1012);
  set_pdfref_resolver(nullptr);
  // With the resolver gone the value is still an integer, because the first load wrote the
  // resolved value into the dictionary.
  EXPECT_EQ(dict_get(d, name("Ref"))->objtype(), xINT) << "the loaded value was stored back";
}

// The randomized model check: puts, removals and lookups on one dictionary
// (growing from capacity 0) against std::map, with keys that collide often.
TEST_F(Dict, RandomOperationsAgreeWithAModel) {
  using Key = std::variant<int, std::string>;
  // The std::map model is keyed by the logical key, so an int and its equal real, or a string and
  // its name, are one entry.
  std::map<Key, int> model;
  OBJ d = new_dict(0);
  std::mt19937 rng(12345);
  // Each call draws a fresh representation, so one key goes in and out in different but equivalent
  // forms.
  auto key_obj = [&](const Key& k) -> OBJ {
    if (std::holds_alternative<int>(k)) {
      int v = std::get<int>(k);
      // Some integer keys go in and out as equal reals.
      return (rng() % 4 == 0) ? real_obj(v) : int_obj(v);
    }
    const std::string& s = std::get<std::string>(k);
    return (rng() % 3 == 0) ? make_string_from_bytes(s.data(), s.size()) : name(s);
  };
  auto random_key = [&]() -> Key {
    // Integers span -50..349 and names n0..n299, a range small enough for keys to repeat and
    // collide often.
    if (rng() % 2) return static_cast<int>(rng() % 400) - 50;
    return "n" + std::to_string(rng() % 300);
  };
  for (int step = 0; step < 100000; ++step) {
    Key k = random_key();
    OBJ ko = key_obj(k);
    // About 40% puts, 30% removals and 30% lookups.
    int op = static_cast<int>(rng() % 10);
    if (op < 4) {
      int v = static_cast<int>(rng());
      dict_put(d, ko, int_obj(v), NEED_WRITE);
      model[k] = v;
    } else if (op < 7) {
      dict_remove(d, ko, NEED_WRITE);
      model.erase(k);
    } else {
      OBJ* v = dict_get(d, ko);
      auto it = model.find(k);
      if (it == model.end()) {
        ASSERT_EQ(v, nullptr) << step;
      } else {
        ASSERT_NE(v, nullptr) << step;
        ASSERT_EQ(v->ivalue(), it->second) << step;
      }
    }
    // The count must match after every step, including removals of missing keys and puts that
    // replace.
    ASSERT_EQ(dict_header(d)->count, model.size()) << step;
  }
  // Every key of the model is there; every used slot is a key of the model.
  for (const auto& [k, v] : model) ASSERT_EQ(dict_get(d, key_obj(k))->ivalue(), v);
  std::size_t used = 0;
  // dict_for_each visits only used slots; matching the model's size means no extra entries remain.
  dict_for_each(d, [&](OBJ*, OBJ*) { ++used; });
  EXPECT_EQ(used, model.size());
}

TEST_F(Dict, ManyRemovalsLeaveNoStrandedMarks) {
  // After every key is removed, reclaiming must have turned every mark that
  // no probe needs back into an empty slot: with no keys left, none is needed.
  OBJ d = new_dict(50);
  std::mt19937 rng(5);
  std::vector<int> keys;
  // Keys may repeat; a repeated put replaces, and a second removal finds nothing.
  for (int i = 0; i < 50; ++i) keys.push_back(static_cast<int>(rng() % 1000));
  for (int k : keys) dict_put(d, int_obj(k), int_obj(k), NEED_WRITE);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (int k : keys) dict_remove(d, int_obj(k), NEED_WRITE);
  // Only even cells are key cells, so each slot is checked once.
  for (std::uint32_t c = 0; c < dict_header(d)->cells; c += 2) ASSERT_EQ(mark_at(d, c), EMPTY) << c;
}

}  // namespace
}  // namespace q5
