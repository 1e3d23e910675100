// Operators on the operand stack itself, and the stack forms of [ ] and
// copy.
#include <algorithm>

#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/FileNesting.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

void op_mark(OBJ*) { push_simple(MARK, 0); }

void op_array_from_mark(OBJ*) {
  std::int32_t n = count_to_mark();
  OBJ a = make_array(n, current_alloc_vm_byte());
  OBJ* cells = array_elements(a);
  // A local composite cannot go into a global array: refused before the
  // operands go.
  for (std::int32_t i = 0; i < n; ++i) save_store(&cells[i], *opnd(n - i));
  op_pop(n + 1);
  ps_push(a);
}

void op_pop_top(OBJ*) {
  check_stack_count(1);
  op_pop(1);
}

void op_exch(OBJ*) {
  check_stack_count(2);
  std::swap(*opnd(1), *opnd(2));
}

void op_dup(OBJ*) {
  check_stack_count(1);
  ps_dup_at(1);
}

void op_push_false(OBJ*) { push_bool(false); }

void op_index(OBJ*) {
  std::int32_t n = check_operand_type(1, xINT)->ivalue();
  if (n < 0 || n >= op_count() - 1) raise_rangecheck();
  *opnd(1) = *opnd(n + 2);
}

void op_roll(OBJ*) {
  check_stack_count(2);
  std::int32_t j = check_operand_type(1, xINT)->ivalue();
  std::int32_t n = check_operand_type(2, xINT)->ivalue();
  if (n < 0 || n > 32767) raise_rangecheck();
  if (op_count() - 2 < n) raise_stackunderflow();
  op_pop(2);
  if (n == 0) return;
  std::int32_t k = j % n;
  if (k == 0) return;
  if (k < 0) k += n;
  // A positive amount moves the top k objects to the bottom of the n.
  OBJ* first = opnd(n);
  OBJ* last = first + n;
  std::rotate(first, last - k, last);
}

void op_clear_stack(OBJ*) { op_clear(); }

void op_cleartomark(OBJ*) { op_pop(count_to_mark() + 1); }

void op_count(OBJ*) { push_int(op_count()); }

void op_counttomark(OBJ*) { push_int(count_to_mark()); }

void op_countexecstack(OBJ*) { push_int(exec_count()); }

void op_execstack(OBJ*) {
  OBJ* a = check_operand_type_access(1, ARRAY | NEED_WRITE);
  int n = exec_count();
  if (a->size < n) raise_rangecheck();
  OBJ* cells = array_elements(*a);
  for (int i = 0; i < n; ++i) check_store(cells[i].vm, *exec_entry(i + 1));
  for (int i = 0; i < n; ++i) {
    OBJ e = as_plain_object(*exec_entry(i + 1));
    // The loop machinery's markers come out as literals, so that running
    // the copy does not run them.
    if (is_internal_operator(e)) e.set_exec(false);
    save_store(&cells[i], e);
  }
  a->size = static_cast<std::uint16_t>(n);
}

void op_copy(OBJ*) {
  check_stack_count(1);
  OBJ* top = opnd(1);
  load_if_pdfref(top);
  if (top->objtype() != xINT) {
    copy_composite();
    return;
  }
  std::int32_t n = top->ivalue();
  if (n < 0) raise_rangecheck();
  if (op_count() - 1 < n) raise_stackunderflow();
  check_room(n - 1);
  op_pop(1);
  for (std::int32_t i = 0; i < n; ++i) ps_dup_at(n);
}

}  // namespace q5
