// The matrix operators. Each form that takes a matrix operand writes its
// result into that array; the other forms work on the CTM.
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// A matrix operand that receives a result: a writable array of 6. Packed
// arrays can be read as matrices but never written.
OBJ* matrix_target(int n) {
  OBJ* m = check_matrix_operand(n, NEED_WRITE);
  if (m->objtype() == PACKEDARRAY) raise_invalidaccess();
  return m;
}

MATRIX matrix_operand(int n) { return matrix_from_array(check_matrix_operand(n, NEED_READ)); }

// Whether the top operand is a matrix (an array; rangecheck unless of 6).
bool matrix_on_top() {
  check_stack_count(1);
  return is_matrix_object(opnd(1));
}

// The matrix on top receives the result, which replaces n operands.
void store_result(int n, const MATRIX& m) {
  OBJ* target = matrix_target(1);
  array_store_matrix(*target, m);
  replace_operands(n, *target);
}

// scale and rotate: with a matrix on top it becomes the transformation, else
// the transformation is concatenated to the CTM. `numbers` operands below.
template <class Build>
void transformation_op(int numbers, Build build) {
  int first = matrix_on_top() ? 2 : 1;
  if (first == 2) matrix_target(1);
  check_numbers(first, numbers);
  MATRIX m;
  build(m, first);
  if (first == 2) {
    store_result(numbers + 1, m);
  } else {
    concat_ctm(m);
    op_pop(numbers);
  }
}

enum class MAPPING { point, delta };

// x y [matrix] -> x' y', through the matrix operand or the CTM, or through
// their inverse.
void map_operands(MAPPING mapping, bool inverse) {
  MATRIX m;
  int n;
  if (matrix_on_top()) {
    OBJ* mo = check_matrix_operand(1, NEED_READ);
    check_numbers(2, 2);
    m = matrix_from_array(mo);
    n = 3;
  } else {
    check_numbers(1, 2);
    m = current_ctm();
    n = 2;
  }
  operand_to_real(n);
  operand_to_real(n - 1);
  if (inverse) matrix_invert(m, m);
  double x = real_value(*opnd(n)), y = real_value(*opnd(n - 1));
  POINT p = mapping == MAPPING::point ? matrix_transform_point(m, x, y) : matrix_transform_delta(m, x, y);
  *opnd(n) = real_obj(p.x);
  *opnd(n - 1) = real_obj(p.y);
  op_pop(n - 2);
}

}  // namespace

void op_matrix(OBJ*) {
  OBJ m = make_array(6, current_alloc_vm_byte());
  array_store_matrix(m, MATRIX{});
  ps_push(m);
}

void op_identmatrix(OBJ*) { store_result(1, MATRIX{}); }
void op_currentmatrix(OBJ*) { store_result(1, current_ctm()); }
void op_defaultmatrix(OBJ*) { store_result(1, current_default_matrix()); }

void op_setmatrix(OBJ*) {
  MATRIX m = matrix_operand(1);
  set_ctm(m);
  op_pop(1);
}

// The CTM form moves the origin only: the linear part, and so everything
// derived from it, stays.
void op_translate(OBJ*) {
  if (matrix_on_top()) {
    matrix_target(1);
    check_numbers(2, 2);
    MATRIX m;
    matrix_set_translation(m, get_number(opnd(3)), get_number(opnd(2)));
    store_result(3, m);
  } else {
    check_numbers(1, 2);
    double tx = get_number(opnd(2)), ty = get_number(opnd(1));
    translate_ctm(tx, ty);
    op_pop(2);
  }
}

void op_scale(OBJ*) {
  transformation_op(2, [](MATRIX& m, int first) {
    matrix_set_scale(m, get_number(opnd(first + 1)), get_number(opnd(first)));
  });
}

void op_rotate(OBJ*) {
  transformation_op(1, [](MATRIX& m, int first) { matrix_set_rotation(m, get_number(opnd(first))); });
}

void op_concat(OBJ*) {
  MATRIX m = matrix_operand(1);
  concat_ctm(m);
  op_pop(1);
}

void op_concatmatrix(OBJ*) {
  check_stack_count(3);
  matrix_target(1);
  MATRIX b = matrix_operand(2);
  MATRIX a = matrix_operand(3);
  MATRIX product;
  matrix_multiply(a, b, product);
  store_result(3, product);
}

void op_invertmatrix(OBJ*) {
  check_stack_count(2);
  matrix_target(1);
  MATRIX m = matrix_operand(2);
  matrix_invert(m, m);
  store_result(2, m);
}

void op_transform(OBJ*) { map_operands(MAPPING::point, false); }
void op_dtransform(OBJ*) { map_operands(MAPPING::delta, false); }
void op_itransform(OBJ*) { map_operands(MAPPING::point, true); }
void op_idtransform(OBJ*) { map_operands(MAPPING::delta, true); }

}  // namespace q5
