// The current transformation matrix as the matrix operators reach it.
//
// The graphics state owns the real CTM and recomputes what depends on it
// whenever it changes. It plugs itself in by pointing ctm_holder at its own
// members; until then a small holder of this module stands in (a CTM, an
// identity default matrix, and a change routine that only snaps tiny entries
// to zero), so that the matrix operators work on their own.
#pragma once

#include "q5/core/language/Matrix.h"

namespace q5 {

struct CTM_HOLDER {
  MATRIX* ctm;                   // the current CTM, changed in place
  const MATRIX* default_matrix;  // what defaultmatrix reports
  void (*changed)();             // recomputes what depends on the CTM
};
extern CTM_HOLDER ctm_holder;

// Points ctm_holder back at the stand-in, with the identity as its CTM.
void use_standin_ctm_holder();

inline const MATRIX& current_ctm() { return *ctm_holder.ctm; }
inline const MATRIX& current_default_matrix() { return *ctm_holder.default_matrix; }
// Whether all six entries are finite.
bool matrix_is_finite(const MATRIX& m);
// CTM := m, then the change recomputation. These three raise
// undefinedresult, changing nothing, when the new CTM would not be finite;
// callers pop their operands afterwards so that they stay on an error.
void set_ctm(const MATRIX& m);
// CTM := m × CTM, then the change recomputation.
void concat_ctm(const MATRIX& m);
// Moves the CTM's origin to the user point (tx, ty); the linear part stays,
// so nothing needs recomputing.
void translate_ctm(double tx, double ty);

}  // namespace q5
