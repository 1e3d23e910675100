#include "q5/core/language/Ctm.h"

#include <cmath>

#include "q5/core/language/Errors.h"

namespace q5 {

namespace {

MATRIX standin_ctm;
const MATRIX standin_default;

// Entries that are only rounding noise of a rotation become exact zeros, so
// that axis-aligned matrices stay exactly axis-aligned.
void standin_changed() {
  for (double* v : {&standin_ctm.a, &standin_ctm.b, &standin_ctm.c, &standin_ctm.d})
    if (std::abs(*v) < 1e-8) *v = 0;
}

}  // namespace

CTM_HOLDER ctm_holder{&standin_ctm, &standin_default, standin_changed};

void use_standin_ctm_holder() {
  standin_ctm = MATRIX{};
  ctm_holder = CTM_HOLDER{&standin_ctm, &standin_default, standin_changed};
}

bool matrix_is_finite(const MATRIX& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
    if (!std::isfinite(v)) return false;
  return true;
}

// A CTM that would stop being finite is refused before it is stored: every
// path point and the scan converter downstream rely on finite numbers.
void set_ctm(const MATRIX& m) {
  if (!matrix_is_finite(m)) raise_undefinedresult();
  *ctm_holder.ctm = m;
  ctm_holder.changed();
}

void concat_ctm(const MATRIX& m) {
  MATRIX product;
  matrix_multiply(m, *ctm_holder.ctm, product);
  set_ctm(product);
}

void translate_ctm(double tx, double ty) {
  MATRIX c = *ctm_holder.ctm;
  c.tx += c.a * tx + c.c * ty;
  c.ty += c.b * tx + c.d * ty;
  if (!matrix_is_finite(c)) raise_undefinedresult();
  *ctm_holder.ctm = c;
}

}  // namespace q5
