// Equality, ordering, the logical and bitwise operators and bitshift.
#include <cstdint>

#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"

namespace q5 {

namespace {

void check_readable_if_string(const OBJ* o) {
  if (o->objtype() == STRING) check_object_access(o, NEED_READ);
}

void equality(bool want_equal) {
  check_stack_count(2);
  check_readable_if_string(opnd(1));
  check_readable_if_string(opnd(2));
  bool same = objects_equal(opnd(2), opnd(1));
  replace_operands(2, bool_obj(same == want_equal));
}

template <class T>
int three_way(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// and, or, xor: two booleans or two integers, the same operation on both.
template <class Fn>
void logical(Fn fn) {
  check_stack_count(2);
  OBJ* a = opnd(2);
  OBJ* b = opnd(1);
  int t = a->objtype();
  if (t != b->objtype() || (t != xBOOL && t != xINT)) raise_typecheck();
  replace_operands(2, make_obj(t, fn(a->value, b->value)));
}

}  // namespace

int compare_operands() {
  check_stack_count(2);
  OBJ* first = opnd(2);
  OBJ* second = opnd(1);
  if (first->objtype() == STRING && second->objtype() == STRING) {
    check_object_access(first, NEED_READ);
    check_object_access(second, NEED_READ);
    return compare_strings(string_bytes(*first), first->size, string_bytes(*second), second->size);
  }
  check_numbers(1, 2);
  if (first->objtype() == xINT && second->objtype() == xINT) return three_way(first->ivalue(), second->ivalue());
  two_numbers_to_real();
  return three_way(real_value(*first), real_value(*second));
}

void op_eq(OBJ*) { equality(true); }
void op_ne(OBJ*) { equality(false); }

void op_ge(OBJ*) { replace_operands(2, bool_obj(compare_operands() >= 0)); }
void op_gt(OBJ*) { replace_operands(2, bool_obj(compare_operands() > 0)); }
void op_le(OBJ*) { replace_operands(2, bool_obj(compare_operands() <= 0)); }
void op_lt(OBJ*) { replace_operands(2, bool_obj(compare_operands() < 0)); }

void op_and(OBJ*) { logical([](std::uint32_t a, std::uint32_t b) { return a & b; }); }
void op_or(OBJ*) { logical([](std::uint32_t a, std::uint32_t b) { return a | b; }); }
void op_xor(OBJ*) { logical([](std::uint32_t a, std::uint32_t b) { return a ^ b; }); }

// The logical negation of a boolean, the bitwise complement of an integer.
void op_not(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  if (o->objtype() == xINT)
    replace_operands(1, int_obj(~o->ivalue()));
  else
    replace_operands(1, bool_obj(check_operand_type(1, xBOOL)->value == 0));
}

// Left for a positive shift, zero-filling right for a negative one; a shift
// of 32 or more places in either direction leaves nothing.
void op_bitshift(OBJ*) {
  check_stack_count(2);
  std::int32_t shift = check_operand_type(1, xINT)->ivalue();
  auto v = static_cast<std::uint32_t>(check_operand_type(2, xINT)->ivalue());
  std::uint32_t r = 0;
  if (shift >= 0 && shift <= 31)
    r = v << shift;
  else if (shift < 0 && shift >= -31)
    r = v >> -shift;
  replace_operands(2, int_obj(static_cast<std::int32_t>(r)));
}

}  // namespace q5
