// Arrays, strings and dictionaries as containers: making them, their
// elements, their intervals, copying and searching.
#include <algorithm>
#include <cstring>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// An array or string operand at depth n with the access; typecheck for
// anything else.
OBJ* check_sequence(int n, int level) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  load_if_pdfref(o);
  int t = o->objtype();
  if (t != ARRAY && t != PACKEDARRAY && t != STRING) raise_typecheck();
  check_object_access(o, level);
  return o;
}

// A writable ARRAY or STRING operand (packed arrays are typechecks).
OBJ* check_writable_sequence(int n) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  load_if_pdfref(o);
  // A packed array is an array that is never writable.
  if (o->objtype() == PACKEDARRAY) raise_invalidaccess();
  if (o->objtype() != ARRAY && o->objtype() != STRING) raise_typecheck();
  check_object_access(o, NEED_WRITE);
  return o;
}

// Strings of one string may overlap; an empty one may have no bytes at all.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n) std::memmove(to, from, n);
}

// Byte step of one element: getinterval advances an interval's value by index times this, so index
// 2 moves a string by 2 bytes and an array by 2 * sizeof(OBJ).
std::size_t element_size(const OBJ& o) { return o.objtype() == STRING ? 1 : sizeof(OBJ); }

// Stores n objects into consecutive cells; every store is checked against
// the local/global rule before the first one is made.
void store_objects(OBJ* cells, const OBJ* from, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) check_store(cells[i].vm, from[i]);
  // save_store records the old value of each cell, so a later restore can undo the stores; because
  // every check ran in the loop above, an error leaves the destination unchanged.
  for (std::int32_t i = 0; i < n; ++i) save_store(&cells[i], from[i]);
}

// The same where the source may overlap the cells (intervals of one array).
void store_objects_overlapping(OBJ* cells, const OBJ* from, std::int32_t n) {
  // The source is copied before any cell is written, so a source that overlaps the destination is
  // read whole first; moving an array's elements up by one within itself would otherwise store
  // values already overwritten.
  std::vector<OBJ> copy(from, from + n);
  store_objects(cells, copy.data(), n);
}

bool is_name_systemdict(const OBJ& o) {
  // Only a literal name whose text is exactly systemdict qualifies; an executable name of that
  // text is refused.
  return o.objtype() == LITNAME && name_record(o)->view() == "systemdict";
}

// Start-up procedures change systemdict entries by naming it. The change
// is made without an access check while systemdict is writable (the start-up
// makes it read-only when it ends, and no program may change it after), and
// recorded like every other store so that restore can undo it.
void put_into_systemdict_entry(const OBJ& key, const OBJ& value) {
  // Once start-up has lowered systemdict's access from unlimited, every such put is an
  // invalidaccess.
  if (dict_header(roots.systemdict)->access != ACCESS_UNLIMITED) raise_invalidaccess();
  OBJ* cell = dict_find_slot(roots.systemdict, key, ACCESS_NONE);
  // A key that systemdict lacks changes nothing and raises nothing; no new entry is made.
  if (!cell) return;
  // The value cell follows its key cell.
  save_store(cell + 1, value);
}

}  // namespace

void op_array(OBJ*) {
  std::int32_t n = check_operand_type(1, xINT)->ivalue();
  *opnd(1) = make_array(n, current_alloc_vm_byte());
}

void op_packedarray(OBJ*) {
  std::int32_t n = check_operand_type(1, xINT)->ivalue();
  // The 65535 bound matches the 16-bit size field of an array object.
  if (n < 0 || n > 65535) raise_limitcheck();
  if (op_count() - 1 < n) raise_stackunderflow();
  OBJ a = make_array(n, current_alloc_vm_byte());
  OBJ* cells = array_elements(a);
  // Operand n+1-i takes the objects bottom first: for n = 3, cells 0, 1 and 2 get operands 4, 3
  // and 2, so the array keeps the stack's order.
  for (std::int32_t i = 0; i < n; ++i) save_store(&cells[i], *opnd(n + 1 - i));
  a.type = PACKEDARRAY | ACCESS_READONLY;
  // Pops the n objects and the count below which the array is pushed.
  op_pop(n + 1);
  ps_push(a);
}

void op_astore(OBJ*) {
  OBJ* a = check_operand_type_access(1, ARRAY | NEED_WRITE);
  std::int32_t n = a->size;
  // n objects must lie below the array itself.
  if (op_count() - 1 < n) raise_stackunderflow();
  // Copied before the pop, because a points into the operand stack.
  OBJ array = *a;
  // The objects are read as one run from the deepest of them upward, so the array's cell 0 gets
  // the deepest object.
  store_objects(array_elements(array), opnd(n + 1), n);
  op_pop(n + 1);
  ps_push(array);
}

void op_aload(OBJ*) {
  // Masking to the class accepts both ARRAY and PACKEDARRAY.
  OBJ* a = check_operand_type_class(1, ARRAY & CLASS_MASK);
  check_object_access(a, NEED_READ);
  std::int32_t n = a->size;
  // One slot is freed by the pop and n+1 pushed, so room for n more is enough.
  check_room(n);
  OBJ array = *a;
  op_pop(1);
  const OBJ* cells = array_elements(array);
  for (std::int32_t i = 0; i < n; ++i) ps_push(cells[i]);
  ps_push(array);
}

void op_string(OBJ*) {
  std::int32_t n = check_operand_type(1, xINT)->ivalue();
  *opnd(1) = make_string(n);
}

void op_length(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  load_if_pdfref(o);
  std::int32_t n;
  switch (o->objtype()) {
    case ARRAY:
    case PACKEDARRAY:
    case STRING:
      check_object_access(o, NEED_READ);
      n = o->size;
      break;
    case DICT:
      check_object_access(o, NEED_READ);
      n = static_cast<std::int32_t>(dict_header(*o)->count);
      break;
    case LITNAME:
      // A name's length needs no access check.
      n = name_record(*o)->length;
      break;
    default:
      raise_typecheck();
  }
  *opnd(1) = int_obj(n);
}

void op_get(OBJ*) {
  check_stack_count(2);
  OBJ* c = opnd(2);
  load_if_pdfref(c);
  switch (c->objtype()) {
    case ARRAY:
    case PACKEDARRAY: {
      check_object_access(c, NEED_READ);
      std::int32_t i = get_index_operand(1, c->size);
      OBJ e = array_elements(*c)[i];
      op_pop(2);
      ps_push(e);
      break;
    }
    case STRING: {
      check_object_access(c, NEED_READ);
      std::int32_t i = get_index_operand(1, c->size);
      std::int32_t byte = string_bytes(*c)[i];
      op_pop(2);
      push_int(byte);
      break;
    }
    case DICT: {
      OBJ* v = dict_get(*c, *opnd(1));
      // A key that is not in the dictionary is undefined.
      if (!v) raise_undefined();
      OBJ value = *v;
      op_pop(2);
      ps_push(value);
      break;
    }
    default:
      raise_typecheck();
  }
}

void op_put(OBJ*) {
  check_stack_count(3);
  OBJ* c = opnd(3);
  load_if_pdfref(c);
  switch (c->objtype()) {
    case ARRAY:
      check_object_access(c, NEED_WRITE);
      save_store(array_elements(*c) + get_index_operand(2, c->size), *opnd(1));
      break;
    case STRING: {
      check_object_access(c, NEED_WRITE);
      std::int32_t i = get_index_operand(2, c->size);
      std::int32_t byte = check_operand_type(1, xINT)->ivalue();
      if (byte < 0 || byte > 255) raise_rangecheck();
      string_bytes(*c)[i] = static_cast<std::uint8_t>(byte);
      break;
    }
    case DICT:
      dict_put(*c, *opnd(2), *opnd(1), NEED_WRITE);
      break;
    case PACKEDARRAY:
      raise_invalidaccess();  // never writable (the statusdict arrays among them)
    case LITNAME:
      // The name systemdict is the only name accepted, for start-up procedures; any other name is
      // a typecheck.
      if (!is_name_systemdict(*c)) raise_typecheck();
      put_into_systemdict_entry(*opnd(2), *opnd(1));
      break;
    default:
      raise_typecheck();
  }
  // Reached only by the cases that succeed, which all leave the container, key and value to be
  // popped.
  op_pop(3);
}

void op_getinterval(OBJ*) {
  OBJ* s = check_sequence(3, NEED_READ);
  std::int32_t index = check_operand_type(2, xINT)->ivalue();
  std::int32_t count = check_operand_type(1, xINT)->ivalue();
  // Summed in 64 bits so that index 2147483647 with count 1 is a rangecheck and does not overflow.
  if (index < 0 || count < 0 || std::int64_t(index) + count > s->size) raise_rangecheck();
  OBJ sub = *s;
  // The interval shares the storage of its string or array; only its start and size change.
  sub.value += static_cast<std::uint32_t>(index * element_size(sub));
  // count fits 16 bits because index + count is at most the size.
  sub.size = static_cast<std::uint16_t>(count);
  op_pop(3);
  ps_push(sub);
}

void op_putinterval(OBJ*) {
  OBJ* dest = check_writable_sequence(3);
  std::int32_t index = check_operand_type(2, xINT)->ivalue();
  check_stack_count(1);
  OBJ* src = opnd(1);
  load_if_pdfref(src);
  bool strings = dest->objtype() == STRING;
  // A string destination takes only a string; an array destination takes an array or a packed
  // array.
  if (strings ? src->objtype() != STRING : src->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  if (index < 0 || std::int64_t(index) + src->size > dest->size) raise_rangecheck();
  if (strings)
    copy_bytes(string_bytes(*dest) + index, string_bytes(*src), src->size);
  else
    store_objects_overlapping(array_elements(*dest) + index, array_elements(*src), src->size);
  op_pop(3);
}

// Replaces the two operands by the destination, sized to what was copied: copying a 3-byte string
// into a 10-byte string pushes the destination's first 3 bytes, which share its storage.
void copy_composite() {
  check_stack_count(2);
  OBJ* dest = opnd(1);
  OBJ* src = opnd(2);
  load_if_pdfref(src);
  switch (dest->objtype()) {
    case STRING: {
      check_object_type(src, STRING);
      check_object_access(dest, NEED_WRITE);
      check_object_access(src, NEED_READ);
      if (dest->size < src->size) raise_rangecheck();
      copy_bytes(string_bytes(*dest), string_bytes(*src), src->size);
      break;
    }
    case ARRAY:
    case PACKEDARRAY: {
      // The source may be packed, but the destination needs write access.
      check_object_type_class(src, ARRAY & CLASS_MASK);
      check_object_access(src, NEED_READ);
      check_object_access(dest, NEED_WRITE);
      if (dest->size < src->size) raise_rangecheck();
      store_objects_overlapping(array_elements(*dest), array_elements(*src), src->size);
      break;
    }
    case DICT:
      check_object_type(src, DICT);
      dict_copy_entries(*dest, *src);
      *src = *dest;
      op_pop(1);
      return;
    default:
      raise_typecheck();
  }
  OBJ result = *dest;
  // src is read before op_pop, while it still points at the live operand.
  result.size = src->size;
  op_pop(2);
  ps_push(result);
}

namespace {

struct TEXT {
  const std::uint8_t* bytes;
  std::int32_t length;
};

// The string's bytes and length, read only after the read-access check.
TEXT readable_string(int n) {
  OBJ* s = check_operand_type(n, STRING);
  check_object_access(s, NEED_READ);
  return {string_bytes(*s), s->size};
}

// Replaces the string operand at depth 2 by its part [from, from + count).
OBJ substring(const OBJ& s, std::int32_t from, std::int32_t count) {
  OBJ sub = s;
  sub.value += static_cast<std::uint32_t>(from);
  sub.size = static_cast<std::uint16_t>(count);
  return sub;
}

}  // namespace

void op_anchorsearch(OBJ*) {
  TEXT seek = readable_string(1);
  TEXT text = readable_string(2);
  // Kept because both operand cells are overwritten below.
  OBJ s = *opnd(2);
  // An empty seek always matches, leaving the whole string as the rest.
  if (seek.length <= text.length && (seek.length == 0 || std::memcmp(text.bytes, seek.bytes, seek.length) == 0)) {
    // The result is the rest, then the match, then true: one slot more than the operands.
    check_room(1);
    *opnd(2) = substring(s, seek.length, text.length - seek.length);
    *opnd(1) = substring(s, 0, seek.length);
    push_bool(true);
  } else {
    op_pop(1);
    push_bool(false);
  }
}

void op_search(OBJ*) {
  TEXT seek = readable_string(1);
  TEXT text = readable_string(2);
  OBJ s = *opnd(2);
  const std::uint8_t* end = text.bytes + text.length;
  // std::search returns the start for an empty pattern, so an empty seek matches at 0, even in an
  // empty string where start equals end.
  const std::uint8_t* at = std::search(text.bytes, end, seek.bytes, seek.bytes + seek.length);
  if (at == end && seek.length > 0) {
    op_pop(1);
    push_bool(false);
    return;
  }
  // Results are the part after the match, the match, the part before it and true: two slots more
  // than the operands. Searching abcde for cd gives pre 2, then e, cd, ab and true.
  check_room(2);
  auto pre = static_cast<std::int32_t>(at - text.bytes);
  *opnd(2) = substring(s, pre + seek.length, text.length - pre - seek.length);
  *opnd(1) = substring(s, pre, seek.length);
  ps_push(substring(s, 0, pre));
  push_bool(true);
}

}  // namespace q5
