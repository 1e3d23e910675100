// The 8-byte PostScript object and the small routines that read, build,
// compare and check objects.
//
// Every value of the interpreter is one OBJ, copied by value between the
// stacks, array elements and dictionary slots. A composite value does not
// hold a native pointer: it holds a 32-bit offset into the one VM region
// (see Vm.h), so the record stays 8 bytes on a 64-bit machine and arrays,
// dictionary slots and binary object sequences keep their 8-byte cells.
#pragma once

#include <cstdint>
#include <cstring>

namespace q5 {

// A 32-bit reference into the VM region; 0 is the null reference.
using VMREF = std::uint32_t;

extern char* vm_base;  // the region's base (Vm.h); never moves

template <class T = void>
inline T* vm_ptr(VMREF r) {
  return r ? reinterpret_cast<T*>(vm_base + r) : nullptr;
}
inline VMREF vm_ref(const void* p) {
  return p ? static_cast<VMREF>(static_cast<const char*>(p) - vm_base) : 0;
}

enum OBJTYPE : std::uint8_t {
  NULLTYPE = 0,
  xBOOL = 1,
  xINT = 2,
  STRING = 3,
  ARRAY = 4,
  DICT = 5,
  LITNAME = 6,
  SAVE = 7,
  MARK = 8,
  OPERATOR = 9,
  REAL = 10,
  PSFILE = 11,
  PACKEDARRAY = 12,
  OPPROC = 13,
  FONTID = 14,
  LOCALMAGIC = 15,
  PSGSTATE = 16,
  PDFREF = 17,
};
constexpr int NUM_OBJTYPES = 18;

// Type byte: bits 0-4 the type code, 0x20 executable, bits 6-7 access.
constexpr std::uint8_t TYPE_MASK = 0x1F;
constexpr std::uint8_t EXEC_BIT = 0x20;
constexpr std::uint8_t ACCESS_MASK = 0xC0;
// The type class puts xINT with REAL, ARRAY with PACKEDARRAY and STRING with
// PSFILE: checks that accept any number or any array compare classes.
constexpr std::uint8_t CLASS_MASK = 0x17;

// Access levels, in increasing restriction. A check for a required level
// passes when the object's level is not above it.
constexpr std::uint8_t ACCESS_UNLIMITED = 0x00;
constexpr std::uint8_t ACCESS_READONLY = 0x40;
constexpr std::uint8_t ACCESS_EXECUTEONLY = 0x80;
constexpr std::uint8_t ACCESS_NONE = 0xC0;
// Required levels for the three kinds of use.
constexpr int NEED_WRITE = 0x00;
constexpr int NEED_READ = 0x40;
constexpr int NEED_EXECUTE = 0x80;

// VM byte: bits 0-4 the save level; 0x20 the record lies in local VM; 0x40
// the value is a local composite; 0x80 the image relocation mark.
constexpr std::uint8_t VM_LEVEL_MASK = 0x1F;
constexpr std::uint8_t VM_LOCAL_RECORD = 0x20;
constexpr std::uint8_t VM_LOCAL_VALUE = 0x40;
constexpr std::uint8_t VM_RELOC_MARK = 0x80;

// The one FONTID-like magic value: FontDirectory of the allocation mode.
constexpr std::uint32_t FONTDIRECTORY_MAGIC = 197;

struct OBJ {
  std::uint32_t value;
  std::uint16_t size;
  std::uint8_t type;
  std::uint8_t vm;

  int objtype() const { return type & TYPE_MASK; }
  int objclass() const { return type & CLASS_MASK; }
  bool is_exec() const { return (type & EXEC_BIT) != 0; }
  int access() const { return type & ACCESS_MASK; }
  void set_exec(bool on) { type = on ? (type | EXEC_BIT) : (type & ~EXEC_BIT); }
  void set_access(int level) { type = std::uint8_t((type & ~ACCESS_MASK) | (level & ACCESS_MASK)); }
  std::int32_t ivalue() const { return static_cast<std::int32_t>(value); }
};
static_assert(sizeof(OBJ) == 8, "an OBJ is one 8-byte cell");

constexpr OBJ make_obj(int type, std::uint32_t value, std::uint16_t size = 0, std::uint8_t vm = 0) {
  return OBJ{value, size, static_cast<std::uint8_t>(type), vm};
}
constexpr OBJ null_obj() { return make_obj(NULLTYPE, 0); }
constexpr OBJ int_obj(std::int32_t v) { return make_obj(xINT, static_cast<std::uint32_t>(v)); }
constexpr OBJ bool_obj(bool v) { return make_obj(xBOOL, v ? 1u : 0u); }

// Which types keep their whole value inside the record. A simple value may be
// stored anywhere; a composite flagged local may not go into global VM.
constexpr bool is_simple_table[NUM_OBJTYPES] = {
    true,  true,  true,  false, false, false, true,  false, true,
    true,  true,  false, false, false, true,  true,  false, false,
};
static_assert(is_simple_table[NULLTYPE] && is_simple_table[xBOOL] && is_simple_table[xINT] &&
              !is_simple_table[STRING] && !is_simple_table[ARRAY] && !is_simple_table[DICT] &&
              is_simple_table[LITNAME] && !is_simple_table[SAVE] && is_simple_table[MARK] &&
              is_simple_table[OPERATOR] && is_simple_table[REAL] && !is_simple_table[PSFILE] &&
              !is_simple_table[PACKEDARRAY] && !is_simple_table[OPPROC] && is_simple_table[FONTID] &&
              is_simple_table[LOCALMAGIC] && !is_simple_table[PSGSTATE] && !is_simple_table[PDFREF]);

inline bool is_simple(const OBJ& o) {
  int t = o.objtype();
  return t >= NUM_OBJTYPES || is_simple_table[t];
}

// The name the type operator reports for a type code ("operatortype" for
// OPPROC too); null for a code outside the table.
const char* type_name(int type);

// Whether an object's access passes a required level (dictionaries keep the
// access in their header, so this looks there for a DICT).
bool access_passes(const OBJ& o, int level);

// ---- Reals: the top 48 bits of an IEEE double ----

void make_real(OBJ& o, double d);  // keeps the type byte and the VM byte
void set_real(OBJ& o, double d);
double real_value(const OBJ& o);
inline OBJ real_obj(double d) {
  OBJ o = make_obj(REAL, 0);
  make_real(o, d);
  return o;
}

// ---- PDF references ----
// The PDF reader loads a PDFREF in place; until one is installed a PDFREF
// stays as it is and is judged by its own type.
using PDFREF_RESOLVER = void (*)(OBJ* o);
void set_pdfref_resolver(PDFREF_RESOLVER fn);
void resolve_pdfref(OBJ* o);
inline void load_if_pdfref(OBJ* o) {
  if (o->objtype() == PDFREF) resolve_pdfref(o);
}

// ---- Readers (a PDFREF is loaded first; typecheck for another type) ----

bool get_bool(OBJ* o);
std::int32_t get_int(OBJ* o);
double get_number(OBJ* o);

// ---- Builders ----

// n records of NULLTYPE with the VM byte; local arena of the current level
// when the byte has 0x20, else the global arena. limitcheck outside 0..65535.
OBJ make_array(int n, std::uint8_t vm_byte);
// n zero bytes in the current allocation arena; limitcheck outside 0..65535.
OBJ make_string(int n);
// A new string holding a copy of the bytes (limitcheck above 65535).
OBJ make_string_from_bytes(const void* bytes, std::size_t length);

// ---- Composite access ----

std::uint8_t* string_bytes(const OBJ& s);
OBJ* array_elements(const OBJ& a);
// The address of element i: typecheck unless of the array class,
// invalidaccess when execute-only or no access, rangecheck unless i < count.
OBJ* array_element(OBJ* array, std::int32_t i);
// Stores obj as element i of a writable ARRAY through save_store.
void array_put(OBJ* array, std::int32_t i, const OBJ& obj);

bool is_array_object(const OBJ* o);
// False for a non-array; true for an array of 6 (4) elements; rangecheck
// for an array of another length.
bool is_matrix_object(const OBJ* o);
bool is_quad_object(const OBJ* o);

// ---- Comparison ----

// Bytes over the shorter length, then the lengths: 0 equal, <0 a first.
int compare_strings(const std::uint8_t* a, std::size_t alen, const std::uint8_t* b, std::size_t blen);
// The semantics of eq.
bool objects_equal(const OBJ* a, const OBJ* b);

// The bytes of a string operand as a NUL-terminated C string in one static
// buffer (overwritten by the next call); names longer than 127 bytes give
// limitcheck rather than being cut to a different name.
const char* string_to_cstring(const OBJ* s);

}  // namespace q5
