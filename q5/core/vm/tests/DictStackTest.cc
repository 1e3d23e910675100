/*
 * Tests the dictionary-stack operators and the name-lookup cache. They cover begin and end within
 * their limits, def, store, load, where, known, undef, dict, maxlength and dictstack, and cvmagic.
 * Each test drives an operator through the fixture's run, which pushes the operands and reports
 * the raised status. The results are then checked on the operand stack or with dictstack_lookup.
 * The cache tests check that a name's cached cell follows the topmost definition across begin,
 * end, removal, dictionary growth and a wrap of the cache generation.
 */
#include "q5/core/vm/DictStack.h"

#include <gtest/gtest.h>

#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

using testing::name;
using testing::new_dict;
using testing::ObjectsTest;
using testing::status_of;

class DictStack : public ObjectsTest {
protected:
  // Runs an operator on the given operands; returns its error status.
  template <class... Operands>
  int run(void (*op)(OBJ*), Operands... operands) {
    (ps_push(operands), ...);
    // Operands are pushed left to right, so the last argument ends on top. The operator is called
    // with nullptr, and status_of turns a raised error into its code, with 0 on success.
    return status_of([&] { op(nullptr); });
  }
  // opnd(1) is the topmost operand. pop reads it before dropping it, so the returned copy stays
  // valid.
  OBJ top() { return *opnd(1); }
  OBJ pop() {
    OBJ o = *opnd(1);
    op_pop(1);
    return o;
  }
};

TEST_F(DictStack, BeginEndAndTheirLimits) {
  // The stack starts with three permanent dictionaries, and end cannot pop below them.
  EXPECT_EQ(dictstack_count(), 3);
  EXPECT_EQ(run(op_end), E_dictstackunderflow);
  EXPECT_EQ(dictstack_count(), 3);
  OBJ d = new_dict(1);
  // Starting from 3, each begin of the same dictionary adds one entry, which fills the stack
  // exactly to MAX_DICT_STACK.
  for (int i = 4; i <= MAX_DICT_STACK; ++i) ASSERT_EQ(run(op_begin, d), 0) << i;
  EXPECT_EQ(dictstack_count(), MAX_DICT_STACK);
  EXPECT_EQ(run(op_begin, d), E_dictstackoverflow) << "the 501st dictionary";
  // A failed begin leaves its dictionary operand on the stack, which is why op_clear follows.
  EXPECT_EQ(op_count(), 1) << "the operand stays for the handler";
  op_clear();
  EXPECT_EQ(run(op_countdictstack), 0);
  EXPECT_EQ(pop().ivalue(), MAX_DICT_STACK);
  // cleardictstack pops back to the three permanent dictionaries, not to zero.
  op_cleardictstack(nullptr);
  EXPECT_EQ(dictstack_count(), 3);
  EXPECT_EQ(run(op_currentdict), 0);
  // After clearing, the current (topmost) dictionary is userdict.
  EXPECT_EQ(pop().value, userdict.value);
  // A non-dictionary operand is a typecheck; the operand stays and is cleared next.
  EXPECT_EQ(run(op_begin, int_obj(1)), E_typecheck);
  op_clear();
  // Access is set in the dictionary's header, so begin refuses every later use of d.
  dict_set_access(dict_header(d), ACCESS_NONE);
  EXPECT_EQ(run(op_begin, d), E_invalidaccess);
}

TEST_F(DictStack, TheCacheMovesToTheTopmostDefinition) {
  dict_put(systemdict, name("x"), int_obj(1), NEED_WRITE);
  OBJ* v = dictstack_lookup(name("x"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ivalue(), 1);
  // A successful lookup leaves the name's cache marked current.
  EXPECT_TRUE(name_cache_current(name_record(name("x"))));
  // Defined in userdict (the current dictionary): found there at once.
  EXPECT_EQ(run(op_def, name("x"), int_obj(2)), 0);
  // The def on the previous line put x into userdict, which sits above systemdict, so the cache
  // must now yield 2 and not the cached systemdict cell.
  EXPECT_EQ(dictstack_lookup(name("x"))->ivalue(), 2);
  // A dictionary on top that defines it too takes over after begin.
  OBJ d = new_dict(2);
  dict_put(d, name("x"), int_obj(3), NEED_WRITE);
  EXPECT_EQ(run(op_begin, d), 0);
  // d now shadows userdict, and end removes the shadow again.
  EXPECT_EQ(dictstack_lookup(name("x"))->ivalue(), 3);
  EXPECT_EQ(run(op_end), 0);
  EXPECT_EQ(dictstack_lookup(name("x"))->ivalue(), 2);
  // A definition in a dictionary below the top invalidates the cache.
  EXPECT_EQ(run(op_begin, d), 0);
  dict_remove(d, name("x"), NEED_WRITE);
  // The name was still cached to d's cell. Because removal clears that cache, the lookup falls
  // through to userdict's 2 instead of reading the vacated cell.
  EXPECT_EQ(dictstack_lookup(name("x"))->ivalue(), 2) << "a removal clears the name's cache";
  dict_put(globaldict, name("y"), int_obj(5), NEED_WRITE);
  EXPECT_EQ(dictstack_lookup(name("y"))->ivalue(), 5);
  // userdict is below d but above globaldict, so this later definition must replace the cached
  // globaldict answer of 5 with 6.
  dict_put(userdict, name("y"), int_obj(6), NEED_WRITE);
  EXPECT_EQ(dictstack_lookup(name("y"))->ivalue(), 6);
}

TEST_F(DictStack, RemovalThroughAStringKeyClearsTheNamesCache) {
  EXPECT_EQ(run(op_def, name("z"), int_obj(1)), 0);
  dict_put(systemdict, name("z"), int_obj(9), NEED_WRITE);
  EXPECT_EQ(dictstack_lookup(name("z"))->ivalue(), 1);
  // The string key is equivalent to the name z, so removing by string must clear the name's cache
  // as well. The lookup then reaches systemdict's 9.
  dict_remove(userdict, make_string_from_bytes("z", 1), NEED_WRITE);
  EXPECT_EQ(dictstack_lookup(name("z"))->ivalue(), 9);
}

// d starts at capacity 1, and 40 integer definitions force it to grow while a is cached.
TEST_F(DictStack, GrowthOnTheStackMovesCells) {
  OBJ d = new_dict(1);
  EXPECT_EQ(run(op_begin, d), 0);
  EXPECT_EQ(run(op_def, name("a"), int_obj(1)), 0);
  EXPECT_EQ(dictstack_lookup(name("a"))->ivalue(), 1);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(run(op_def, int_obj(i), int_obj(i)), 0);
  EXPECT_GT(dict_header(d)->capacity, 1u);
  // The cached cell moved with the growth: the lookup must not read the old one.
  EXPECT_EQ(dictstack_lookup(name("a"))->ivalue(), 1);
  // holds_cell checks that the returned pointer lies inside d's current cell storage.
  EXPECT_TRUE(dict_header(d)->holds_cell(dictstack_lookup(name("a"))));
  // def after the growth must write into d's new storage, as the dict_get check confirms.
  EXPECT_EQ(run(op_def, name("a"), int_obj(7)), 0);
  EXPECT_EQ(dict_get(d, name("a"))->ivalue(), 7);
}

TEST_F(DictStack, DefStoreLoadWhereKnownUndef) {
  dict_put(systemdict, name("s"), int_obj(1), NEED_WRITE);
  EXPECT_EQ(run(op_load, name("s")), 0);
  EXPECT_EQ(pop().ivalue(), 1);
  // load of an undefined name raises undefined and leaves the literal name operand in place.
  EXPECT_EQ(run(op_load, name("nothing")), E_undefined);
  EXPECT_EQ(pop().objtype(), LITNAME) << "the key stays on failure";

  // store replaces the topmost definition where it is.
  OBJ d = new_dict(4);
  EXPECT_EQ(run(op_begin, d), 0);
  // store searches the whole stack: s is found only in systemdict, so it is replaced there and d
  // stays without it.
  EXPECT_EQ(run(op_store, name("s"), int_obj(2)), 0);
  EXPECT_EQ(dict_get(systemdict, name("s"))->ivalue(), 2);
  EXPECT_EQ(dict_get(d, name("s")), nullptr);
  // store of a name defined nowhere defines it in the current dictionary.
  EXPECT_EQ(run(op_store, name("fresh"), int_obj(3)), 0);
  // A name defined nowhere goes into the current dictionary, d.
  EXPECT_EQ(dict_get(d, name("fresh"))->ivalue(), 3);

  EXPECT_EQ(run(op_where, name("s")), 0);
  // where pushes the dictionary and then true, so the boolean is popped first.
  EXPECT_TRUE(pop().value);
  EXPECT_EQ(pop().value, systemdict.value);
  EXPECT_EQ(run(op_where, name("fresh")), 0);  // answered from the cache
  EXPECT_TRUE(pop().value);
  EXPECT_EQ(pop().value, d.value);
  EXPECT_EQ(run(op_where, name("nowhere")), 0);
  // When the name is found nowhere, where pushes only false, so no dictionary is left beneath it.
  EXPECT_FALSE(pop().value);
  EXPECT_EQ(op_count(), 0);

  EXPECT_EQ(run(op_known, d, name("fresh")), 0);
  EXPECT_TRUE(pop().value);
  // known accepts a string key as equivalent to the name.
  EXPECT_EQ(run(op_known, d, make_string_from_bytes("fresh", 5)), 0);
  EXPECT_TRUE(pop().value);
  EXPECT_EQ(run(op_undef, d, name("fresh")), 0);
  EXPECT_EQ(run(op_known, d, name("fresh")), 0);
  EXPECT_FALSE(pop().value);
  EXPECT_EQ(run(op_undef, d, name("fresh")), 0) << "undef of a missing key is no error";
  // The first operand must be a dictionary. op_clear drops the operands left by the error.
  EXPECT_EQ(run(op_known, int_obj(1), name("x")), E_typecheck);
  op_clear();

  // def into a read-only current dictionary.
  dict_set_access(dict_header(d), ACCESS_READONLY);
  EXPECT_EQ(run(op_def, name("q"), int_obj(1)), E_invalidaccess);
  // A def refused for access leaves both its key and value on the stack.
  EXPECT_EQ(op_count(), 2);
}

TEST_F(DictStack, DictMaxlengthDictstack) {
  EXPECT_EQ(run(op_dict, int_obj(7)), 0);
  OBJ d = pop();
  EXPECT_EQ(d.objtype(), DICT);
  EXPECT_EQ(run(op_maxlength, d), 0);
  EXPECT_EQ(pop().ivalue(), 7);
  // dict accepts sizes from 0 to 65535; both bounds just outside are limitcheck.
  EXPECT_EQ(run(op_dict, int_obj(-1)), E_limitcheck);
  EXPECT_EQ(run(op_dict, int_obj(65536)), E_limitcheck);
  op_clear();
  EXPECT_EQ(run(op_dict, real_obj(1)), E_typecheck);
  op_clear();

  // The array has five elements and dictstack fills only the first three, bottom first.
  OBJ arr = make_array(5, vm_modes.local_byte);
  EXPECT_EQ(run(op_dictstack, arr), 0);
  OBJ sub = pop();
  // The result is a subarray sized to the stack depth, with systemdict at index 0 and userdict at
  // index 2.
  EXPECT_EQ(sub.size, 3);
  EXPECT_EQ(array_elements(sub)[0].value, systemdict.value);
  EXPECT_EQ(array_elements(sub)[2].value, userdict.value);
  OBJ small = make_array(2, vm_modes.local_byte);
  // An array shorter than the stack depth of 3 is a rangecheck.
  EXPECT_EQ(run(op_dictstack, small), E_rangecheck);
}

TEST_F(DictStack, Cvmagic) {
  // cvmagic maps the registered name to a LOCALMAGIC object carrying FONTDIRECTORY_MAGIC; any
  // other name is unregistered.
  EXPECT_EQ(run(op_cvmagic, name("FontDirectory")), 0);
  OBJ m = pop();
  EXPECT_EQ(m.objtype(), LOCALMAGIC);
  EXPECT_EQ(m.value, FONTDIRECTORY_MAGIC);
  EXPECT_EQ(run(op_cvmagic, name("Other")), E_unregistered);
}

TEST_F(DictStack, GenerationWrapClearsEveryCache) {
  dict_put(systemdict, name("w"), int_obj(1), NEED_WRITE);
  dictstack_lookup(name("w"));
  EXPECT_TRUE(name_cache_current(name_record(name("w"))));
  // Both the global generation and the record's generation are set to the maximum, so the bump
  // must wrap.
  name_cache_generation = 0xFFFFFFFFu;
  name_record(name("w"))->cache_gen = 0xFFFFFFFFu;
  bump_name_cache_generation();
  // The wrap skips 0 and resets the record's generation to 0, so the old cache can no longer match
  // and reads as stale.
  EXPECT_EQ(name_cache_generation, 1u);
  EXPECT_EQ(name_record(name("w"))->cache_gen, 0u);
  EXPECT_FALSE(name_cache_current(name_record(name("w"))));
}

}  // namespace
}  // namespace q5
