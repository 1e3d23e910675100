/*
 * Builds, combines, inverts and applies affine matrices, and copies them between MATRIX values,
 * 6-element PostScript arrays and the operand stack.
 */
#include "q5/core/language/Matrix.h"

#include <cmath>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"

namespace q5 {

void matrix_identity(MATRIX& m) { m = MATRIX{}; }

void matrix_set_scale(MATRIX& m, double sx, double sy) { m = MATRIX{sx, 0, 0, sy, 0, 0}; }

void matrix_set_rotation(MATRIX& m, double angle) {
  double t = angle * deg_to_rad;
  double c = std::cos(t), s = std::sin(t);
  // At 90 degrees cos gives about 6e-17 rather than 0, which is the kind of noise transform_bbox
  // later clears.
  m = MATRIX{c, s, -s, c, 0, 0};
}

void matrix_set_translation(MATRIX& m, double tx, double ty) { m = MATRIX{1, 0, 0, 1, tx, ty}; }

void matrix_multiply(const MATRIX& a, const MATRIX& b, MATRIX& out) {
  // The product is built in a local first, so out may be a or b without the later terms reading
  // values that were already overwritten.
  MATRIX r;
  r.a = a.a * b.a + a.b * b.c;
  r.b = a.a * b.b + a.b * b.d;
  r.c = a.c * b.a + a.d * b.c;
  r.d = a.c * b.b + a.d * b.d;
  r.tx = a.tx * b.a + a.ty * b.c + b.tx;
  r.ty = a.tx * b.b + a.ty * b.d + b.ty;
  out = r;
}

double matrix_determinant(const MATRIX& m) { return m.a * m.d - m.b * m.c; }

void matrix_invert(const MATRIX& src, MATRIX& dst) {
  double det = matrix_determinant(src);
  if (det == 0) raise_undefinedresult();
  double k = 1 / det;
  const MATRIX& m = src;
  // The whole new matrix is built from src before dst is assigned, so dst may alias src. Example:
  // the translation 5 7 inverts to the translation -5 -7, and the scale 2 4 inverts to the scale
  // 0.5 0.25.
  dst = MATRIX{m.d * k, -m.b * k, -m.c * k, m.a * k, (m.c * m.ty - m.tx * m.d) * k, (m.b * m.tx - m.ty * m.a) * k};
}

POINT matrix_transform_point(const MATRIX& m, double x, double y) {
  return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

POINT matrix_transform_delta(const MATRIX& m, double dx, double dy) {
  return {m.a * dx + m.c * dy, m.b * dx + m.d * dy};
}

BBOX transform_bbox(const MATRIX& m, const BBOX& box) {
  BBOX out;
  const double xs[2] = {box.llx, box.urx}, ys[2] = {box.lly, box.ury};
  for (double x : xs)
    for (double y : ys) {
      POINT p = matrix_transform_point(m, x, y);
      out.add_point(p.x, p.y);
    }
  for (double* v : {&out.llx, &out.lly, &out.urx, &out.ury})
    if (std::abs(*v) < 0.00001) *v = 0;
  return out;
}

MATRIX matrix_from_array(OBJ* array) {
  OBJ* e = array_elements(*array);
  return MATRIX{get_number(e), get_number(e + 1), get_number(e + 2),
                get_number(e + 3), get_number(e + 4), get_number(e + 5)};
}

void array_store_matrix(const OBJ& array, const MATRIX& m) {
  if (array.size != 6) raise_rangecheck();
  OBJ* e = array_elements(array);
  const double values[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
  for (int i = 0; i < 6; ++i) save_store(e + i, real_obj(values[i]));
}

MATRIX pop_matrix_values() {
  check_numbers(1, 6);
  MATRIX m{get_number(opnd(6)), get_number(opnd(5)), get_number(opnd(4)),
           get_number(opnd(3)), get_number(opnd(2)), get_number(opnd(1))};
  // All six numbers are read before anything is popped; opnd(6), the deepest, becomes a.
  op_pop(6);
  return m;
}

}  // namespace q5
