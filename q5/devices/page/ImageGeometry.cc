/*
 * Matrix steps the document writers combine when placing an image's samples on the page.
 * image_fix1pix builds on image_inverse and image_delta to grow an image by a hair about its
 * centre. image_stretch_thin rescales one column of an image matrix about a fixed image line.
 */
#include "q5/devices/page/ImageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"

namespace q5 {

MATRIX image_inverse(const MATRIX& m) {
  // The negated comparison also rejects a NaN determinant.
  if (!(std::fabs(matrix_determinant(m)) > 1e-300)) raise_undefinedresult();
  MATRIX out;
  matrix_invert(m, out);
  return out;
}

POINT image_delta(const MATRIX& m, double x, double y) { return POINT{m.a * x + m.c * y, m.b * x + m.d * y}; }

BBOX image_mapped_box(const MATRIX& m, double x0, double y0, double x1, double y1) {
  BBOX b;
  b.set_empty();
  for (const POINT& p : {matrix_transform_point(m, x0, y0), matrix_transform_point(m, x1, y0),
                         matrix_transform_point(m, x1, y1), matrix_transform_point(m, x0, y1)})
    b.add_point(p.x, p.y);
  return b;
}

MATRIX image_one_sample(const MATRIX& m, int width, int height) {
  MATRIX out = m;
  out.a /= width, out.c /= width, out.tx /= width;
  out.b /= height, out.d /= height, out.ty /= height;
  return out;
}

void image_stretch_thin(double lo, double hi, double& a, double& b, double& e, double& f) {
  // Example: lo 1.8 and hi 2.5 give j = 2 and l = 0.5, so a and b scale by 0.55.
  if (!(hi - lo < 0.9)) return;
  double j = std::floor(hi), l;
  if (lo <= j) {
    l = std::max(hi - j, j - lo);
  } else {
    l = hi - lo;
    j = (lo - l * j) / (1 - l);
  }
  const double a0 = a, b0 = b;
  a *= l * 1.1;
  b *= l * 1.1;
  // The shift keeps image coordinate j at its old device place.
  e += j * a0 - j * a;
  f += j * b0 - j * b;
}

MATRIX image_fix1pix(const MATRIX& q, double columns, double rows) {
  const POINT d = image_delta(q, 0.004, 0.004);
  // l is the image-space length of a 0.004-point step on both axes, at most 0.01 samples.
  const double l = std::min(std::fabs(d.x) + std::fabs(d.y), 0.01);
  MATRIX n = image_inverse(q);
  const POINT g = image_delta(n, l, l);
  // Example: with 100 columns and l = 0.01, a and b scale by 1.0001, so the columns span 100.01
  // samples' width, and the half-growth shift centres the extra.
  n.tx -= g.x / 2, n.ty -= g.y / 2;
  n.a *= l / columns + 1, n.b *= l / columns + 1;
  n.c *= l / rows + 1, n.d *= l / rows + 1;
  return image_inverse(n);
}

bool image_source_is_filter(const OBJ& source, const char* name) {
  // Only a file object can be a filter; a null stream counts as no match.
  if (source.objtype() != PSFILE) return false;
  const FILTER* f = file_stream(source);
  return f && std::strcmp(f->name(), name) == 0;
}

}  // namespace q5
