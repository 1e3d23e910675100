/*
 * Provides the basic operations on object cells: type names, access tests, the packing of reals
 * into 48 bits, and a hook that loads PDF references. It also provides typed readers, array and
 * string builders, bounded array access and the equality used by eq.
 */
#include "q5/core/vm/Obj.h"

#include <bit>
#include <cstring>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

constexpr const char* type_names[NUM_OBJTYPES] = {
    "nulltype",        "booleantype", "integertype", "stringtype", "arraytype",   "dicttype",
    "nametype",        "savetype",    "marktype",    "operatortype", "realtype",  "filetype",
    "packedarraytype", "operatortype", "fonttype",   "magictype",  "gstatetype",  "pdfreftype",
};

// Null until set_pdfref_resolver is called; until then resolve_pdfref does nothing.
PDFREF_RESOLVER pdfref_resolver = nullptr;

constexpr std::int32_t MAX_COMPOSITE_LENGTH = 65535;

}  // namespace

const char* type_name(int type) { return type >= 0 && type < NUM_OBJTYPES ? type_names[type] : nullptr; }

bool access_passes(const OBJ& o, int level) {
  // A dictionary's access lives in its header, so every object for that dictionary shares it. The
  // test passes when the held access is not above level.
  int have = o.objtype() == DICT ? dict_header(o)->access : o.access();
  return have <= level;
}

// ---- Reals ----

void make_real(OBJ& o, double d) {
  auto bits = std::bit_cast<std::uint64_t>(d);
  auto lo = static_cast<std::uint32_t>(bits);
  auto hi = static_cast<std::uint32_t>(bits >> 32);
  // The top 48 bits of the double are kept: the upper 16 (sign, exponent, top mantissa bits) go to
  // size and the next 32 go to value. For example, 1.0 = 0x3FF0000000000000 gives size 0x3FF0 and
  // value 0.
  std::uint32_t value = (hi << 16) | (lo >> 16);
  // Round to nearest on the first dropped bit, but never carry into the
  // 16 bits kept in the size field.
  if ((lo & 0x8000u) && value != 0xFFFFFFFFu) ++value;
  o.value = value;
  o.size = static_cast<std::uint16_t>(hi >> 16);
}

void set_real(OBJ& o, double d) {
  // Bits of type outside TYPE_MASK are kept.
  o.type = static_cast<std::uint8_t>((o.type & ~TYPE_MASK) | REAL);
  make_real(o, d);
}

double real_value(const OBJ& o) {
  Q5_CHECK(o.objtype() == REAL);
  // The 16 dropped low bits come back as zero.
  std::uint64_t bits = (std::uint64_t(o.size) << 48) | (std::uint64_t(o.value) << 16);
  return std::bit_cast<double>(bits);
}

// ---- PDF references ----

void set_pdfref_resolver(PDFREF_RESOLVER fn) { pdfref_resolver = fn; }

void resolve_pdfref(OBJ* o) {
  if (pdfref_resolver && o->objtype() == PDFREF) pdfref_resolver(o);
}

// ---- Readers ----

bool get_bool(OBJ* o) {
  load_if_pdfref(o);
  if (o->objtype() != xBOOL) raise_typecheck();
  return o->value != 0;
}

std::int32_t get_int(OBJ* o) {
  load_if_pdfref(o);
  if (o->objtype() != xINT) raise_typecheck();
  return o->ivalue();
}

double get_number(OBJ* o) {
  load_if_pdfref(o);
  if (o->objtype() == xINT) return o->ivalue();
  if (o->objtype() == REAL) return real_value(*o);
  raise_typecheck();
}

// ---- Builders ----

OBJ make_array(int n, std::uint8_t vm_byte) {
  if (n < 0 || n > MAX_COMPOSITE_LENGTH) raise_limitcheck();
  auto* cells = static_cast<OBJ*>(vm_alloc(std::int64_t(n) * sizeof(OBJ), arena_for_vm_byte(vm_byte)));
  // Each cell starts as null carrying the array's VM byte, which check_store later reads from the
  // cell, as op_dictstack does.
  for (int i = 0; i < n; ++i) cells[i] = make_obj(NULLTYPE, 0, 0, vm_byte);
  return make_obj(ARRAY, vm_ref(cells), static_cast<std::uint16_t>(n), vm_byte);
}

OBJ make_string(int n) {
  if (n < 0 || n > MAX_COMPOSITE_LENGTH) raise_limitcheck();
  // Strings take the current allocation mode, unlike arrays, which take the VM byte they are
  // given.
  void* bytes = vm_alloc(n, current_alloc_arena());
  return make_obj(STRING, vm_ref(bytes), static_cast<std::uint16_t>(n), current_alloc_vm_byte());
}

OBJ make_string_from_bytes(const void* bytes, std::size_t length) {
  if (length > std::size_t(MAX_COMPOSITE_LENGTH)) raise_limitcheck();
  OBJ s = make_string(static_cast<int>(length));
  if (length) std::memcpy(string_bytes(s), bytes, length);
  return s;
}

// ---- Composite access ----

std::uint8_t* string_bytes(const OBJ& s) { return vm_ptr<std::uint8_t>(s.value); }
OBJ* array_elements(const OBJ& a) { return vm_ptr<OBJ>(a.value); }

OBJ* array_element(OBJ* array, std::int32_t i) {
  load_if_pdfref(array);
  if (array->objclass() != ARRAY) raise_typecheck();
  if (array->access() > NEED_READ) raise_invalidaccess();
  // The unsigned cast folds a negative index into the same test: -1 becomes 4294967295 and is a
  // rangecheck.
  if (static_cast<std::uint32_t>(i) >= array->size) raise_rangecheck();
  return array_elements(*array) + i;
}

void array_put(OBJ* array, std::int32_t i, const OBJ& obj) {
  if (array->objtype() != ARRAY) raise_typecheck();
  if (array->access() > NEED_WRITE) raise_invalidaccess();
  if (static_cast<std::uint32_t>(i) >= array->size) raise_rangecheck();
  save_store(array_elements(*array) + i, obj);
}

bool is_array_object(const OBJ* o) {
  return o && (o->objtype() == ARRAY || o->objtype() == PACKEDARRAY);
}

static bool is_array_of(const OBJ* o, int length) {
  if (!is_array_object(o)) return false;
  // An array of the wrong length raises rangecheck instead of returning false; a non-array returns
  // false.
  if (o->size != length) raise_rangecheck();
  return true;
}

bool is_matrix_object(const OBJ* o) { return is_array_of(o, 6); }
bool is_quad_object(const OBJ* o) { return is_array_of(o, 4); }

// ---- Comparison ----

int compare_strings(const std::uint8_t* a, std::size_t alen, const std::uint8_t* b, std::size_t blen) {
  std::size_t n = alen < blen ? alen : blen;
  // memcmp covers only the common prefix and is skipped when that prefix is empty. For example,
  // "ab" against "abc" ties on 2 bytes, and the shorter one sorts first, giving -1.
  if (n) {
    int c = std::memcmp(a, b, n);
    if (c) return c;
  }
  return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

namespace {

// The bytes of a string or a name, for the string-name equality of eq.
bool text_of(const OBJ* o, const std::uint8_t** text, std::size_t* length) {
  if (o->objtype() == STRING) {
    *text = string_bytes(*o);
    *length = o->size;
    return true;
  }
  if (o->objtype() == LITNAME) {
    const NAMEREC* n = name_record(*o);
    *text = reinterpret_cast<const std::uint8_t*>(n->chars());
    *length = n->length;
    return true;
  }
  return false;
}

bool is_number_type(int t) { return t == xINT || t == REAL; }

double number_of(const OBJ* o) { return o->objtype() == xINT ? o->ivalue() : real_value(*o); }

}  // namespace

bool objects_equal(const OBJ* a, const OBJ* b) {
  int ta = a->objtype(), tb = b->objtype();
  if (is_number_type(ta) && is_number_type(tb)) {
    // Two integers compare exactly; any pair that includes a real compares as doubles, so 1 equals
    // 1.0.
    if (ta == xINT && tb == xINT) return a->value == b->value;
    return number_of(a) == number_of(b);
  }
  if ((ta == STRING || ta == LITNAME) && (tb == STRING || tb == LITNAME)) {
    // Names are unique per text, so two names compare by record, while a string and a name compare
    // by their bytes.
    if (ta == LITNAME && tb == LITNAME) return a->value == b->value;
    const std::uint8_t *x, *y;
    std::size_t xl, yl;
    text_of(a, &x, &xl);
    text_of(b, &y, &yl);
    return compare_strings(x, xl, y, yl) == 0;
  }
  if (ta != tb) return false;
  switch (ta) {
    case NULLTYPE:
    case MARK:
      return true;
    case xBOOL:
    case DICT:
    case SAVE:
    case OPERATOR:
    case PSFILE:
      return a->value == b->value;
    case ARRAY:
    case PACKEDARRAY:
    case OPPROC:
      // Arrays are equal when they share length and start; two empty ones are equal whatever their
      // value.
      return a->size == b->size && (a->size == 0 || a->value == b->value);
    default:
      // Types without a case here are a typecheck.
      raise_typecheck();
  }
}

const char* string_to_cstring(const OBJ* s) {
  // One static buffer serves every call, so each result holds only until the next call; texts
  // longer than 127 bytes are a limitcheck.
  static char buffer[128];
  if (s->size > sizeof buffer - 1) raise_limitcheck();
  if (s->size) std::memcpy(buffer, string_bytes(*s), s->size);
  buffer[s->size] = 0;
  return buffer;
}

}  // namespace q5
