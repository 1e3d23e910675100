/*
 * Turns procedures into digest names and uses them to swap a procedure for a registered
 * replacement. object_digest_text hashes an array's elements with MD5, descending into nested
 * arrays, and encodes the 16-byte result as a name. fill_table keys each IdiomSet [template
 * replacement] pair by its template's digest. idiom_lookup digests the procedure on the operand
 * stack and looks that name up, first in the local table and then in the global one. The tables
 * start filling only when @idiomschanged runs, and the lookup runs only from the bind hook while
 * IdiomRecognition is on.
 */
#include "q5/core/language/Idioms.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "pdfio/crypto/MD5.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// Arrays nested more than ten levels inside the top array add only their type byte to the digest.
constexpr int DIGEST_DEPTH = 10;
// 64 characters, one for each six-bit value; the 65th byte is the terminator.
constexpr char kDigestAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz|ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
static_assert(sizeof kDigestAlphabet == 65, "six bits per character");

template <class T>
void add_bytes(PDFIO::MD5Context& c, T value) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &value, sizeof b);  // the machine's order, low-order byte first
  PDFIO::MD5Update(&c, b, sizeof b);
}

void add_type(PDFIO::MD5Context& c, int type) { add_bytes(c, static_cast<std::uint8_t>(type)); }

// Each element adds its content bytes, then one type byte. A name counts as a string with its
// text, a packed array counts as an array, and null or mark add only the type, so such pairs
// digest alike.
void serialise(PDFIO::MD5Context& c, const OBJ& array, int depth) {
  const OBJ* e = array_elements(array);
  for (int i = 0; i < array.size; ++i) {
    const OBJ& o = e[i];
    int type = o.objtype();
    switch (type) {
      case NULLTYPE:
      case MARK:
        break;
      case xBOOL:
        add_bytes(c, static_cast<std::uint8_t>(o.value & 1));
        break;
      case STRING:
        PDFIO::MD5Update(&c, string_bytes(o), o.size);
        break;
      case LITNAME:
        PDFIO::MD5Update(&c, name_record(o)->chars(), name_record(o)->length);
        type = STRING;
        break;
      case ARRAY:
      case PACKEDARRAY:
        if (depth > 0) serialise(c, o, depth - 1);
        type = ARRAY;
        break;
      case REAL: {
        double d = real_value(o);
        // A whole real in int32 range is hashed as an integer: 2.0 adds the four bytes of 2 with
        // type xINT, like 2, while 2.5 adds its eight double bytes with type REAL.
        if (d == std::floor(d) && d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max()) {
          add_bytes(c, static_cast<std::int32_t>(d));
          type = xINT;
        } else {
          add_bytes(c, d);
        }
        break;
      }
      case PDFREF:
        add_bytes(c, o.value);
        add_bytes(c, o.size);
        break;
      default:
        // An out-of-range type skips the type byte too, so the element adds nothing.
        if (type >= NUM_OBJTYPES) {
          err_printf("Error hashing type %X\n", static_cast<unsigned>(type));
          continue;
        }
        add_bytes(c, o.value);
        break;
    }
    add_type(c, type);
  }
}

// Equal contents give one interned name, which is why the digest can key a dictionary.
OBJ digest_name(const OBJ& obj) {
  std::string text = object_digest_text(obj);
  return name_obj(name_lookup_or_add(text));
}

OBJ root_cell(int cell) { return array_elements(roots.system_names)[cell]; }

// Empties an idiom table; restore brings its old contents back.
void empty_table(const OBJ& table) {
  DICTHDR* h = dict_header(table);
  save_dict_header(h);
  for (OBJ* c = h->first_cell(); c && c < h->end_cell(); ++c)
    if (c->objtype() != NULLTYPE || c->value != 0) save_store(c, null_obj());
  h->count = 0;
}

// Fills the table from the IdiomSet instances of the resource directory
// kept in internaldict under dir_name.
void fill_table(const OBJ& table, const char* dir_name) {
  empty_table(table);
  OBJ* dir = dict_get(roots.internaldict, name_obj(dir_name));
  if (!dir || dir->objtype() != DICT) return;
  OBJ* sets = dict_get(*dir, name_obj("IdiomSet"));
  if (!sets) return;
  if (sets->objtype() != DICT) raise_typecheck();
  check_object_access(sets, NEED_READ);
  OBJ set_dict = *sets;
  // Only literal-name keys count. Each value must be a readable dictionary whose non-null entries
  // are two-element arrays with an array or packed array first; every pair is stored under its
  // template's digest.
  dict_for_each(set_dict, [&](OBJ* key, OBJ* value) {
    if (key->objtype() != LITNAME) return;
    if (value->objtype() != DICT) raise_typecheck();
    check_object_access(value, NEED_READ);
    dict_for_each(*value, [&](OBJ*, OBJ* pair) {
      if (pair->objtype() == NULLTYPE) return;
      if (pair->objtype() != ARRAY) raise_typecheck();
      if (pair->size != 2) raise_rangecheck();
      const OBJ& tmpl = array_elements(*pair)[0];
      if (tmpl.objclass() != ARRAY) raise_typecheck();
      dict_put(table, digest_name(tmpl), *pair, NEED_WRITE);
    });
  });
}

// The replacement registered in the table for the digest, or null.
const OBJ* replacement_in(const OBJ& table, const OBJ& digest) {
  OBJ* pair = dict_get_any(table, digest);
  // Anything but a two-element array counts as no replacement; the result points at the second
  // element.
  if (!pair || pair->objtype() != ARRAY || pair->size != 2) return nullptr;
  return array_elements(*pair) + 1;
}

}  // namespace

std::string object_digest_text(const OBJ& obj) {
  PDFIO::MD5Context c;
  PDFIO::MD5Init(&c);
  // A non-array hashes no bytes, so every non-array gets the same digest.
  if (obj.objclass() == ARRAY) serialise(c, obj, DIGEST_DEPTH);
  std::uint8_t digest[16];
  PDFIO::MD5Final(digest, &c);
  std::string text;
  // Each byte is shifted into the accumulator, and each six bits emit one character from the low
  // bits; 128 bits give 21 characters and the 2 left over make a 22nd.
  std::uint32_t acc = 0x55;
  int bits = 0;
  for (std::uint8_t b : digest) {
    acc = acc * 256 + b;  // a 32-bit accumulator: the high bits fall away
    bits += 8;
    while (bits >= 6) {
      text.push_back(kDigestAlphabet[acc & 63]);
      acc = static_cast<std::uint32_t>(static_cast<std::int32_t>(acc) >> 6);
      bits -= 6;
    }
  }
  text.push_back(kDigestAlphabet[acc & 63]);
  return text;
}

void idiom_lookup() {
  check_stack_count(1);
  OBJ* proc = opnd(1);
  OBJ digest = digest_name(*proc);
  // In global mode only the global table is consulted. A local hit returns even when it is
  // refused, so the global table is then not tried.
  if (!vm_modes.global_mode) {
    if (const OBJ* r = replacement_in(root_cell(ROOT_CELL_LOCALIDIOMLOOKUP), digest)) {
      // A local replacement cannot stand in for a procedure in global VM.
      if (!((r->vm & VM_LOCAL_VALUE) && !(proc->vm & VM_LOCAL_VALUE))) *proc = *r;
      return;
    }
  }
  if (const OBJ* r = replacement_in(root_cell(ROOT_CELL_GLOBALIDIOMS), digest)) *proc = *r;
}

void op_arraytoname(OBJ*) {
  check_stack_count(1);
  *opnd(1) = digest_name(*opnd(1));
}

void op_rebuild_idiom_tables(OBJ*) {
  // A resource directory missing from internaldict, or lacking IdiomSet, leaves its table empty.
  fill_table(root_cell(ROOT_CELL_LOCALIDIOMLOOKUP), "ResourceDir");
  fill_table(root_cell(ROOT_CELL_GLOBALIDIOMS), "GlobalResourceDir");
}

namespace {
const OPENTRY internal_ops_table[] = {
    {"arraytoname", op_arraytoname},
    {"@idiomschanged", op_rebuild_idiom_tables},
};
}  // namespace

void register_idioms() {
  register_operators(OPDICT::internal, internal_ops_table);
  // IdiomRecognition is read on each bind, so changing it takes effect without registering again.
  bind_idiom_hook = [](OBJ*) {
    if (user_params.IdiomRecognition) idiom_lookup();
  };
}

}  // namespace q5
