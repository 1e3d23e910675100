/*
 * Two-dimensional affine transforms as six numbers. The code composes, scales, rotates and inverts
 * them, maps points and vectors, and moves them to and from PDF arrays. Each composition and
 * inversion ends by snapping near-zero parts to 0.
 */
#include "pdfio/Matrix.h"

#include <cmath>

#include "pdfio/Stack.h"

namespace PDFIO {
namespace {

constexpr double kTiny = 1e-8;

double Snap(double v) { return std::fabs(v) < kTiny ? 0.0 : v; }

}  // namespace

// For this = translate(10, 0) and m = scale(2, 2), r has a = 2 and e = 10, so x = 1 maps to 12.
void Matrix::Concat(const Matrix& m) {
  Matrix r(m.a * a + m.b * c, m.a * b + m.b * d, m.c * a + m.d * c, m.c * b + m.d * d, m.e * a + m.f * c + e,
           m.e * b + m.f * d + f);
  *this = r;
  SnapTiny();
}

void Matrix::Scale(double sx, double sy) { Concat(Matrix(sx, 0, 0, sy, 0, 0)); }

void Matrix::Rotate(double degrees) {
  // atan2(1, 0) is pi/2, making this pi/180. At 90 degrees the cosine is near 6e-17, which the
  // snap in Concat turns into 0.
  static const double kRadiansPerDegree = std::atan2(1.0, 0.0) / 90.0;
  const double theta = degrees * kRadiansPerDegree;
  const double cs = std::cos(theta), sn = std::sin(theta);
  Concat(Matrix(cs, sn, -sn, cs, 0, 0));
}

void Matrix::Invert() {
  const double det = a * d - b * c;
  if (det == 0) ThrowInvalid();
  // For x mapped to 2x + 10 (a = 2, e = 10, d = 1), det is 2 and the inverse has a = 0.5, e = -5.
  Matrix r(d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det);
  *this = r;
  SnapTiny();
}

void Matrix::SnapTiny() {
  a = Snap(a);
  b = Snap(b);
  c = Snap(c);
  d = Snap(d);
  e = Snap(e);
  f = Snap(f);
}

void Matrix::TransformPoint(double& xOut, double& yOut, double x, double y) const {
  xOut = a * x + c * y + e;
  yOut = b * x + d * y + f;
}

void Matrix::TransformVector(double& xOut, double& yOut, double x, double y) const {
  xOut = a * x + c * y;
  yOut = b * x + d * y;
}

void Matrix::Push() const {
  PushMark();
  for (double v : {a, b, c, d, e, f}) {
    const double whole = std::trunc(v);
    // 3.000000001 is pushed as the integer 3, and values outside int32 stay reals.
    if (v >= -2147483648.0 && v <= 2147483647.0 && std::fabs(v - whole) < kTiny)
      PushInt(static_cast<std::int32_t>(whole));
    else
      PushReal(v);
  }
  MakeArray();
}

void Matrix::Write(Stream& out) const {
  for (double v : {a, b, c, d, e, f}) {
    out.WriteReal(v);
    out.PutC(' ');
  }
}

void Matrix::Read(const Object& object) {
  Object array(object);
  if (Object::Resolve(array) != PDFOBJ_ARRAY) return;
  if (array.GetCount() < 6) ThrowRangeError();
  double v[6];
  for (int i = 0; i < 6; ++i) {
    Object item;
    array.GetAt(item, i);
    v[i] = item.GetNumber();
  }
  *this = Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace PDFIO
