/*
 * Implements the operand stack declared in OpStack.h: pushing, clearing and moving the reach
 * floor, plus the checks operators run before they touch operands. Each check first makes sure the
 * depth exists, then loads a PDFREF in place, then tests the type or class and the access. Depth n
 * always counts from the top entry, and only entries above the floor are within reach.
 */
#include "q5/core/vm/OpStack.h"

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Checks.h"

namespace q5 {

OPSTACK opstack;

// Entries below the floor stay; only those within reach go.
void op_clear() { opstack.count = opstack.floor; }

void opstack_release() {
  opstack.store.free();
  opstack.count = 0;
  opstack.floor = 0;
}

// Example: count 10, floor 0, operands 3 gives floor 7, so op_count() is 3 until the destructor
// restores the saved floor.
OPERAND_FLOOR::OPERAND_FLOOR(std::int32_t operands) : previous_(opstack.floor) {
  Q5_CHECK(operands >= 0 && operands <= op_count());
  opstack.floor = opstack.count - operands;
}

void ps_push(const OBJ& o) {
  // A count that has dropped below the floor is reported and lifted back to the floor before the
  // new entry goes on.
  if (opstack.count < opstack.floor) {
    out_printf("opp: %d\n", op_count());
    opstack.count = opstack.floor;
  }
  // `o` may lie in the stack's own storage, which growing may move: copied
  // first.
  OBJ value = o;
  opstack.store.grow(static_cast<unsigned>(opstack.count));
  const int at = opstack.count++;
  opstack.base()[at] = value;
  // Loading a PDF object parses it on this stack, which may move it: the
  // cell is found again by its index (the reference stays on the stack,
  // reachable, while it loads).
  if (value.objtype() == PDFREF) {
    load_if_pdfref(&value);
    opstack.base()[at] = value;
  }
  if (opstack.count >= opstack.max) raise_stackoverflow();
}

void ps_dup_at(int n) {
  check_stack_count(n);
  OBJ copy = *opnd(n);
  ps_push(copy);
}

void push_int(std::int32_t v) { ps_push(int_obj(v)); }
void push_real(double d) { ps_push(real_obj(d)); }
void push_bool(bool b) { ps_push(bool_obj(b)); }
void push_simple(int type, std::uint32_t v) { ps_push(make_obj(type, v)); }

void check_room(int n) {
  // Adds in 64 bits so a large n cannot wrap. Example: count 99999, max 100000, n 1 gives 100000,
  // which raises stackoverflow.
  if (std::int64_t(opstack.count) + n >= opstack.max) raise_stackoverflow();
}

void check_stack_count(int n) {
  if (op_count() < n) raise_stackunderflow();
}

void check_object_type(OBJ* o, int type) {
  load_if_pdfref(o);
  if (o->objtype() != type) raise_typecheck();
}

OBJ* check_operand_type(int n, int type) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  check_object_type(o, type);
  return o;
}

void check_object_type_class(OBJ* o, int cls) {
  load_if_pdfref(o);
  if (o->objclass() != cls) raise_typecheck();
}

OBJ* check_operand_type_class(int n, int cls) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  check_object_type_class(o, cls);
  return o;
}

void check_object_access(const OBJ* o, int level) {
  if (!access_passes(*o, level)) raise_invalidaccess();
}

OBJ* check_operand_access(int n, int level) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  check_object_access(o, level);
  return o;
}

void check_object_type_access(OBJ* o, int type_and_level) {
  // Example: ARRAY | NEED_READ is 0x44, which splits into type 4 and level 0x40.
  check_object_type(o, type_and_level & TYPE_MASK);
  check_object_access(o, type_and_level & ACCESS_MASK);
}

OBJ* check_operand_type_access(int n, int type_and_level) {
  check_stack_count(n);
  OBJ* o = opnd(n);
  check_object_type_access(o, type_and_level);
  return o;
}

void check_numbers(int first, int count) {
  check_stack_count(first + count - 1);
  for (int n = first; n < first + count; ++n) check_number_operand(n);
}

std::int32_t pop_int() {
  std::int32_t v = check_operand_type(1, xINT)->ivalue();
  op_pop(1);
  return v;
}

std::int32_t get_index_operand(int n, std::int32_t limit) {
  std::int32_t v = check_operand_type(n, xINT)->ivalue();
  if (v < 0 || v >= limit) raise_rangecheck();
  return v;
}

// Both numeric types share this class: xINT 2 & 0x17 is 2, and REAL 10 & 0x17 is also 2.
void check_number_operand(int n) { check_operand_type_class(n, xINT & CLASS_MASK); }

void operand_to_real(int n) {
  // There is no depth check here; callers check first, as the two wrappers below do.
  OBJ* o = opnd(n);
  load_if_pdfref(o);
  if (o->objtype() == REAL) return;
  if (o->objtype() != xINT) raise_typecheck();
  set_real(*o, static_cast<double>(o->ivalue()));
}

void number_operand_to_real() {
  check_number_operand(1);
  operand_to_real(1);
}

void two_numbers_to_real() {
  check_numbers(1, 2);
  operand_to_real(1);
  operand_to_real(2);
}

OBJ* check_matrix_operand(int n, int level) {
  // PACKEDARRAY 12 & 0x17 is 4, the same as ARRAY, so packed arrays pass too.
  OBJ* o = check_operand_type_class(n, ARRAY & CLASS_MASK);
  check_object_access(o, level);
  if (o->size != 6) raise_rangecheck();
  return o;
}

std::int32_t count_to_mark() {
  // Example: a MARK at depth 3 returns 2. A mark below the floor is not seen.
  for (std::int32_t n = 1; n <= op_count(); ++n)
    if (opnd(n)->objtype() == MARK) return n - 1;
  raise_unmatchedmark();
}

}  // namespace q5
