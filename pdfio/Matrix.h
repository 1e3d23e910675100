// PDFIO::Matrix: a PDF transformation matrix [a b c d e f]; a point (x, y)
// maps to (a x + c y + e, b x + d y + f).
#pragma once

#include "pdfio/Object.h"
#include "pdfio/Stream.h"

namespace PDFIO {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Matrix() = default;
  Matrix(double a, double b, double c, double d, double e, double f) : a(a), b(b), c(c), d(d), e(e), f(f) {}

  // This becomes m x this: a point is mapped by m first, then by the old
  // matrix, as the cm operator combines matrices.
  void Concat(const Matrix& m);
  void Scale(double sx, double sy);
  void Rotate(double degrees);
  // Raises PDFIO_ERR_INVALID for a singular matrix.
  void Invert();
  // Components below 1e-8 in magnitude become exactly 0.
  void SnapTiny();
  void TransformPoint(double& xOut, double& yOut, double x, double y) const;
  void TransformVector(double& xOut, double& yOut, double x, double y) const;

  // One array of six numbers on the operand stack; whole values as integers.
  void Push() const;
  // The six numbers, each followed by a blank.
  void Write(Stream& out) const;
  // From an array of at least six numbers; a non-array changes nothing.
  void Read(const Object& object);
};

}  // namespace PDFIO
