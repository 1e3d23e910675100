// Affine matrices: six doubles a b c d tx ty, mapping (x, y) to
// (a x + c y + tx, b x + d y + ty), in PostScript's row-vector convention,
// and their exchange with 6-element PostScript arrays.
#pragma once

#include <numbers>

#include "q5/core/language/BBox.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

struct MATRIX {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const MATRIX&) const = default;
};

struct POINT {
  double x, y;
};

// Degrees to radians and back.
constexpr double deg_to_rad = std::numbers::pi / 180;
constexpr double rad_to_deg = 180 / std::numbers::pi;

void matrix_identity(MATRIX& m);
void matrix_set_scale(MATRIX& m, double sx, double sy);
// A rotation by `angle` degrees counter-clockwise.
void matrix_set_rotation(MATRIX& m, double angle);
void matrix_set_translation(MATRIX& m, double tx, double ty);
// out := a × b (first a, then b); out may be a or b.
void matrix_multiply(const MATRIX& a, const MATRIX& b, MATRIX& out);
double matrix_determinant(const MATRIX& m);
// undefinedresult when src is singular (dst unchanged); dst may be src.
void matrix_invert(const MATRIX& src, MATRIX& dst);
POINT matrix_transform_point(const MATRIX& m, double x, double y);
// The linear part only (a distance, not a position).
POINT matrix_transform_delta(const MATRIX& m, double dx, double dy);
// The bounding box of the four transformed corners; coordinates whose
// magnitude is below 0.00001 become 0, so that rounding noise of a rotation
// does not grow a box by a hair.
BBOX transform_bbox(const MATRIX& m, const BBOX& box);

// Reads a 6-element array of numbers (typecheck for another element; a
// PDF reference element is loaded first). The array's type, access and
// length are the caller's checks.
MATRIX matrix_from_array(OBJ* array);
// Stores the six values as reals through save_store; rangecheck unless the
// array has 6 elements.
void array_store_matrix(const OBJ& array, const MATRIX& m);
// Pops six numbers a b c d tx ty (tx ty on top); typecheck for a non-number
// (nothing popped then).
MATRIX pop_matrix_values();

}  // namespace q5
