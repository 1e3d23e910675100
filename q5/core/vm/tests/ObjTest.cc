/*
 * Checks the object representation and its helpers. These cover reals packed into the value and
 * size fields, the type-name and simplicity tables, access levels, the array and string builders
 * with their VM byte and arena, the element access checks, equality, string comparison and the
 * typed readers. The Real, Types and Compare tests work on bare OBJ values. The Builders and
 * Readers fixtures derive from ObjectsTest because they allocate through vm_modes. Tests that
 * change vm_modes call update_vm_modes before allocating, so that the new level or global mode
 * takes effect.
 */
#include "q5/core/vm/Obj.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

using testing::ObjectsTest;
using testing::status_of;

// Gives the raw IEEE-754 bits of a double, so tests can compare exact patterns instead of values.
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// Each case gives the input bits, the expected value and size fields, and the bits that real_value
// reads back. For example, 0x3FF0000000008000 has bit 15 set, so value becomes 1 and the read-back
// is 0x3FF0000000010000.
TEST(Real, BitPatternTable) {
  struct Case {
    std::uint64_t in;
    std::uint32_t value;
    std::uint16_t size;
    std::uint64_t back;
  } cases[] = {
      // Exact: nothing in the low 16 bits.
      {0x3FF0000000000000, 0x00000000, 0x3FF0, 0x3FF0000000000000},
      {0xC004000000000000, 0x00000000, 0xC004, 0xC004000000000000},
      {0x0000000000000000, 0x00000000, 0x0000, 0x0000000000000000},
      {0x8000000000000000, 0x00000000, 0x8000, 0x8000000000000000},
      // Bits 16-47 go to value, 48-63 to size.
      {0x400921FB54442D18, 0x21FB5444, 0x4009, 0x400921FB54440000},
      // Bit 15 set: round up by one in the value field.
      {0x3FF0000000008000, 0x00000001, 0x3FF0, 0x3FF0000000010000},
      {0x3FB999999999999A, 0x9999999A, 0x3FB9, 0x3FB99999999A0000},
      // Bit 15 clear: truncate.
      {0x3FF0000000007FFF, 0x00000000, 0x3FF0, 0x3FF0000000000000},
      // Value all ones: no carry into the size field.
      {0x3FFFFFFFFFFF8000, 0xFFFFFFFF, 0x3FFF, 0x3FFFFFFFFFFF0000},
      // Infinity keeps its pattern.
      {0x7FF0000000000000, 0x00000000, 0x7FF0, 0x7FF0000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.in);
    // The object starts with the executable bit and a nonzero VM byte, so the test can see that
    // make_real rewrites only value and size.
    OBJ o = make_obj(REAL, 0, 0, 0x25);
    o.type |= EXEC_BIT;
    make_real(o, from_bits(c.in));
    EXPECT_EQ(o.value, c.value);
    EXPECT_EQ(o.size, c.size);
    EXPECT_EQ(o.type, REAL | EXEC_BIT) << "make_real keeps the type byte";
    EXPECT_EQ(o.vm, 0x25) << "and the VM byte";
    EXPECT_EQ(bits_of(real_value(o)), c.back);
  }
}

TEST(Real, ReadBackDiffersOnlyInTheDroppedBits) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    double d = from_bits(rng());
    // Infinities and NaNs are skipped, so only finite values are checked against the rounding
    // bound.
    if (!std::isfinite(d)) continue;
    OBJ o = real_obj(d);
    double back = real_value(o);
    // The low 16 bits of the read-back are always zero, because only the upper 48 bits are stored.
    EXPECT_EQ(bits_of(back) & 0xFFFF, 0u);
    // Rounded to nearest on bit 15: within half a unit of the kept part.
    std::uint64_t diff = bits_of(back) > bits_of(d) ? bits_of(back) - bits_of(d) : bits_of(d) - bits_of(back);
    ASSERT_LE(diff, 0x8000u) << std::hex << bits_of(d);
  }
}

TEST(Real, SetRealChangesTheTypeOnly) {
  OBJ o = int_obj(5);
  o.type |= EXEC_BIT | ACCESS_READONLY;
  // set_real switches the type to REAL, while the executable bit and the access level stay as they
  // were.
  set_real(o, 2.5);
  EXPECT_EQ(o.objtype(), REAL);
  EXPECT_TRUE(o.is_exec());
  EXPECT_EQ(o.access(), ACCESS_READONLY);
  EXPECT_EQ(real_value(o), 2.5);
}

TEST(Types, NamesSimplicityAndClasses) {
  const char* names[] = {"nulltype",     "booleantype",     "integertype",  "stringtype", "arraytype",
                         "dicttype",     "nametype",        "savetype",     "marktype",   "operatortype",
                         "realtype",     "filetype",        "packedarraytype", "operatortype", "fonttype",
                         "magictype",    "gstatetype",      "pdfreftype"};
  // Names are indexed by type number, and operatortype appears at both 9 and 13. One past the
  // table has no name.
  for (int t = 0; t < NUM_OBJTYPES; ++t) EXPECT_STREQ(type_name(t), names[t]) << t;
  EXPECT_EQ(type_name(18), nullptr);
  // These are the expected is_simple_table flags, in type order.
  const bool simple[] = {1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int t = 0; t < NUM_OBJTYPES; ++t) EXPECT_EQ(is_simple_table[t], simple[t]) << t;
  // Classes merge numbers, arrays, and strings with files.
  EXPECT_EQ(make_obj(xINT, 0).objclass(), make_obj(REAL, 0).objclass());
  EXPECT_EQ(make_obj(ARRAY, 0).objclass(), make_obj(PACKEDARRAY, 0).objclass());
  EXPECT_EQ(make_obj(STRING, 0).objclass(), make_obj(PSFILE, 0).objclass());
  EXPECT_NE(make_obj(xINT, 0).objclass(), make_obj(ARRAY, 0).objclass());
}

TEST(Types, AccessLevels) {
  struct Case {
    int have, need;
    bool passes;
  } cases[] = {
      {ACCESS_UNLIMITED, NEED_WRITE, true},   {ACCESS_READONLY, NEED_WRITE, false},
      {ACCESS_READONLY, NEED_READ, true},     {ACCESS_EXECUTEONLY, NEED_READ, false},
      {ACCESS_EXECUTEONLY, NEED_EXECUTE, true}, {ACCESS_NONE, NEED_EXECUTE, false},
  };
  // Each case sets one access level on a fresh array and asks access_passes about one need. A
  // weaker level fails a stronger need, as read-only fails NEED_WRITE.
  for (const Case& c : cases) {
    OBJ o = make_obj(ARRAY, 0);
    o.set_access(c.have);
    EXPECT_EQ(access_passes(o, c.need), c.passes) << c.have << " " << c.need;
  }
}

class Builders : public ObjectsTest {};

TEST_F(Builders, SizeLimits) {
  // Lengths from 65536 upward and negative lengths give E_limitcheck for both arrays and strings,
  // while a string of 65535 bytes is accepted.
  EXPECT_EQ(status_of([] { make_array(65536, vm_modes.local_byte); }), E_limitcheck);
  EXPECT_EQ(status_of([] { make_array(-1, vm_modes.local_byte); }), E_limitcheck);
  EXPECT_EQ(status_of([] { make_string(65536); }), E_limitcheck);
  EXPECT_EQ(status_of([] { make_string(-5); }), E_limitcheck);
  EXPECT_EQ(status_of([] { make_string(65535); }), 0);
  // A zero-length array is still a valid ARRAY object, and it is literal rather than executable.
  OBJ empty = make_array(0, vm_modes.local_byte);
  EXPECT_EQ(empty.objtype(), ARRAY);
  EXPECT_EQ(empty.size, 0);
  EXPECT_FALSE(empty.is_exec());
}

TEST_F(Builders, ArraysAreNullFilledWithTheirVmByte) {
  // Every element starts as null and carries the array's own VM byte, here 0x60.
  OBJ a = make_array(5, vm_modes.local_byte);
  EXPECT_EQ(a.vm, 0x60);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(array_elements(a)[i].objtype(), NULLTYPE);
    EXPECT_EQ(array_elements(a)[i].vm, 0x60);
  }
  EXPECT_EQ(find_vm_block(array_elements(a))->arena, local_arena_of(0));
  // A VM byte of 0 puts the elements in GLOBAL_ARENA_0.
  OBJ g = make_array(2, 0);
  EXPECT_EQ(find_vm_block(array_elements(g))->arena, GLOBAL_ARENA_0);
}

TEST_F(Builders, StringsFollowTheAllocationMode) {
  OBJ s = make_string(10);
  EXPECT_EQ(s.vm, 0x60);
  EXPECT_EQ(find_vm_block(string_bytes(s))->arena, local_arena_of(0));
  // New strings are zero-filled.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(string_bytes(s)[i], 0);
  // update_vm_modes is called after the flag changes, so that make_string picks up global mode.
  vm_modes.global_mode = true;
  update_vm_modes();
  OBJ g = make_string(3);
  EXPECT_EQ(g.vm, 0);
  EXPECT_EQ(find_vm_block(string_bytes(g))->arena, GLOBAL_ARENA_0);
}

TEST_F(Builders, ArenasFollowTheSaveLevel) {
  struct Case {
    int level;
    bool global;
    int arena;
    std::uint8_t vm;
  } cases[] = {{0, false, 2, 0x60}, {2, false, 4, 0x62}, {0, true, 0, 0}, {2, true, 1, 1}, {28, false, 30, 0x7C}};
  for (const Case& c : cases) {
    vm_modes.level = c.level;
    vm_modes.global_mode = c.global;
    update_vm_modes();
    OBJ s = make_string(4);
    // The array takes the byte current_alloc_vm_byte reports, so the array and the string are
    // checked against the same expected arena.
    OBJ a = make_array(1, current_alloc_vm_byte());
    EXPECT_EQ(s.vm, c.vm) << c.level << c.global;
    EXPECT_EQ(a.vm, c.vm);
    EXPECT_EQ(find_vm_block(string_bytes(s))->arena, c.arena);
    EXPECT_EQ(find_vm_block(array_elements(a))->arena, c.arena);
  }
}

TEST_F(Builders, ArrayElementChecks) {
  OBJ a = make_array(3, vm_modes.local_byte);
  EXPECT_EQ(status_of([&] { array_element(&a, -1); }), E_rangecheck);
  EXPECT_EQ(status_of([&] { array_element(&a, 3); }), E_rangecheck);
  EXPECT_EQ(status_of([&] { array_element(&a, 2); }), 0);
  OBJ x = a;
  x.set_access(ACCESS_EXECUTEONLY);
  EXPECT_EQ(status_of([&] { array_element(&x, -1); }), E_invalidaccess) << "access is judged before the index";
  OBJ i = int_obj(1);
  EXPECT_EQ(status_of([&] { array_element(&i, 0); }), E_typecheck);
  OBJ p = a;
  // A packed array can be read through array_element, but array_put refuses it with E_typecheck. A
  // plain read-only array is refused with E_invalidaccess instead.
  p.type = PACKEDARRAY | ACCESS_READONLY;
  EXPECT_EQ(status_of([&] { array_element(&p, 0); }), 0);
  EXPECT_EQ(status_of([&] { array_put(&p, 0, int_obj(1)); }), E_typecheck);
  OBJ r = a;
  r.set_access(ACCESS_READONLY);
  EXPECT_EQ(status_of([&] { array_put(&r, 0, int_obj(1)); }), E_invalidaccess);
  array_put(&a, 1, int_obj(9));
  EXPECT_EQ(array_elements(a)[1].ivalue(), 9);
}

TEST_F(Builders, MatrixAndQuadShapes) {
  OBJ six = make_array(6, vm_modes.local_byte), four = make_array(4, vm_modes.local_byte);
  OBJ n = int_obj(0);
  // is_matrix_object accepts a six-element array and answers false for a non-array or a null
  // pointer. An array of the wrong length raises E_rangecheck rather than returning false, and
  // is_quad_object behaves the same way for four elements.
  EXPECT_TRUE(is_matrix_object(&six));
  EXPECT_FALSE(is_matrix_object(&n));
  EXPECT_FALSE(is_matrix_object(nullptr));
  EXPECT_TRUE(is_quad_object(&four));
  EXPECT_EQ(status_of([&] { is_matrix_object(&four); }), E_rangecheck);
  EXPECT_EQ(status_of([&] { is_quad_object(&six); }), E_rangecheck);
}

TEST_F(Builders, Equality) {
  OBJ abc = make_string_from_bytes("abc", 3), abd = make_string_from_bytes("abd", 3);
  OBJ a1 = make_array(2, vm_modes.local_byte), a2 = make_array(2, vm_modes.local_byte);
  OBJ e1 = make_array(0, vm_modes.local_byte), e2 = make_array(0, vm_modes.local_byte);
  OBJ one = int_obj(1), onef = real_obj(1.0), two = int_obj(2), n_abc = testing::name("abc");
  OBJ d1 = testing::new_dict(1), d2 = testing::new_dict(1);
  struct Case {
    OBJ a, b;
    bool equal;
  } cases[] = {
      {one, onef, true},       {onef, one, true},   {one, two, false},  {abc, n_abc, true},
      {n_abc, abc, true},      {abc, abd, false},   {a1, a2, false},    {a1, a1, true},
      {e1, e2, true},          {d1, d1, true},      {d1, d2, false},    {null_obj(), null_obj(), true},
      {make_obj(MARK, 0), make_obj(MARK, 0), true}, {bool_obj(true), bool_obj(false), false},
      {one, bool_obj(true), false},                 {n_abc, testing::name("abd"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(objects_equal(&c.a, &c.b), c.equal) << c.a.objtype() << " " << c.b.objtype();
  // FONTID and PDFREF objects cannot be compared and raise E_typecheck, even against themselves.
  OBJ f = make_obj(FONTID, 3);
  EXPECT_EQ(status_of([&] { objects_equal(&f, &f); }), E_typecheck);
  OBJ g = make_obj(PDFREF, 3);
  EXPECT_EQ(status_of([&] { objects_equal(&g, &g); }), E_typecheck);
}

TEST(Compare, StringsByBytesThenLength) {
  auto cmp = [](const char* a, const char* b) {
    return compare_strings(reinterpret_cast<const std::uint8_t*>(a), std::strlen(a),
                           reinterpret_cast<const std::uint8_t*>(b), std::strlen(b));
  };
  // Comparison goes byte by byte and then by length, so a proper prefix sorts first and the empty
  // string comes before any other.
  EXPECT_EQ(cmp("abc", "abc"), 0);
  EXPECT_LT(cmp("ab", "abc"), 0);
  EXPECT_GT(cmp("abd", "abc"), 0);
  EXPECT_LT(cmp("", "a"), 0);
  EXPECT_GT(cmp("\xff", "a"), 0) << "bytes compare unsigned";
}

class Readers : public ObjectsTest {};

TEST_F(Readers, TypesAndPdfReferences) {
  OBJ i = int_obj(-4), b = bool_obj(true), r = real_obj(0.5);
  // get_number accepts both ints and reals and widens ints to double, while get_int and get_bool
  // accept only their own type.
  EXPECT_EQ(get_int(&i), -4);
  EXPECT_TRUE(get_bool(&b));
  EXPECT_EQ(get_number(&i), -4.0);
  EXPECT_EQ(get_number(&r), 0.5);
  EXPECT_EQ(status_of([&] { get_int(&r); }), E_typecheck);
  EXPECT_EQ(status_of([&] { get_bool(&i); }), E_typecheck);
  OBJ s = make_string(1);
  EXPECT_EQ(status_of([&] { get_number(&s); }), E_typecheck);

  // A PDF reference is loaded in place before its type is judged.
  set_pdfref_resolver([](OBJ* o) { *o = int_obj(static_cast<std::int32_t>(o->value) * 10); });
  OBJ ref = make_obj(PDFREF, 7, 0);
  EXPECT_EQ(get_int(&ref), 70);
  EXPECT_EQ(ref.objtype(), xINT);
  set_pdfref_resolver(nullptr);
  // With no resolver installed, the reference stays as it is and is rejected with E_typecheck.
  OBJ unresolved = make_obj(PDFREF, 7, 0);
  EXPECT_EQ(status_of([&] { get_int(&unresolved); }), E_typecheck);
}

TEST_F(Readers, CStringsAreNeverCut) {
  // A 127-byte string is converted whole, ending with a NUL, while a 128-byte one raises
  // E_limitcheck instead of yielding a shortened copy.
  OBJ ok = make_string(127), longer = make_string(128);
  std::memset(string_bytes(ok), 'a', 127);
  EXPECT_EQ(std::strlen(string_to_cstring(&ok)), 127u);
  EXPECT_EQ(status_of([&] { string_to_cstring(&longer); }), E_limitcheck);
}

}  // namespace
}  // namespace q5
