/*
 * Checks Matrix arithmetic (rotation, inversion, the order Concat applies transforms in), how Push
 * turns the six numbers into an array of ints or reals on the stack, the text Write produces, and
 * how Read accepts or refuses an object.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdfio/Matrix.h"
#include "pdfio/Stack.h"

using namespace PDFIO;

namespace {

// Reads six values from the list without checking its size, so every call passes exactly a, b, c,
// d, e, f, and each is compared exactly, not within a tolerance.
void ExpectMatrix(const Matrix& m, std::initializer_list<double> v) {
  const double* want = v.begin();
  EXPECT_EQ(m.a, want[0]);
  EXPECT_EQ(m.b, want[1]);
  EXPECT_EQ(m.c, want[2]);
  EXPECT_EQ(m.d, want[3]);
  EXPECT_EQ(m.e, want[4]);
  EXPECT_EQ(m.f, want[5]);
}

}  // namespace

TEST(PdfioMatrix, ConcatRotateInvert) {
  Matrix m;
  m.Rotate(90);
  double x, y;
  m.TransformPoint(x, y, 1, 0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 1.0);

  Matrix half;
  half.Rotate(180);
  ExpectMatrix(half, {-1, 0, 0, -1, 0, 0});

  Matrix s(2, 0, 0, 2, 10, 20);
  s.Invert();
  // Inverting scale 2 with offset (10, 20) halves the scale and gives offset -10 × 0.5 = -5 and
  // -20 × 0.5 = -10.
  ExpectMatrix(s, {0.5, 0, 0, 0.5, -5, -10});
  Matrix singular(1, 2, 2, 4, 0, 0);
  // The determinant is 1 × 4 - 2 × 2 = 0, so Invert throws rather than divide by zero.
  EXPECT_THROW(singular.Invert(), PDFIO_ERROR_CODE);

  // m is applied first: translate, then scale.
  Matrix t(1, 0, 0, 1, 0, 0);
  t.Scale(2, 3);
  t.Concat(Matrix(1, 0, 0, 1, 5, 7));
  // The point (1, 1) moves by (5, 7) to (6, 8), then scales by (2, 3) to (12, 24).
  t.TransformPoint(x, y, 1, 1);
  EXPECT_EQ(x, 12.0);
  EXPECT_EQ(y, 24.0);
  // A vector ignores the offset, so (1, 1) only scales to (2, 3).
  t.TransformVector(x, y, 1, 1);
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(y, 3.0);
}

TEST(PdfioMatrix, PushWriteAndRead) {
  Matrix m(1, 0, 0, 1, 0.5, -3);
  m.Push();
  Object array;
  PopObject(array);
  ASSERT_EQ(array.GetCount(), 6);
  Object item;
  EXPECT_EQ(array.GetAt(item, 0).Type(), PDFOBJ_INT);
  EXPECT_EQ(array.GetAt(item, 4).Type(), PDFOBJ_REAL);
  EXPECT_EQ(array.GetAt(item, 5).IntValue(), -3);

  // -2.00000000001 is pushed as the int -2, 2.9999999999 stays real, and 3e9 is out of 32-bit
  // range, so it stays real.
  Matrix edges(-2.00000000001, 2.9999999999, 3e9, 0, 0, 0);
  edges.Push();
  PopObject(array);
  EXPECT_EQ(array.GetAt(item, 0).Type(), PDFOBJ_INT);
  EXPECT_EQ(item.IntValue(), -2);
  EXPECT_EQ(array.GetAt(item, 1).Type(), PDFOBJ_REAL);
  EXPECT_EQ(array.GetAt(item, 2).Type(), PDFOBJ_REAL);  // beyond 32 bits

  MemoryStream out;
  Matrix().Write(out);
  // The identity is written as six reals, each with ".0" and a trailing space.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Length()), "1.0 0.0 0.0 1.0 0.0 0.0 ");

  Matrix r;
  r.Read(Object::Int(5));  // not an array: unchanged
  ExpectMatrix(r, {1, 0, 0, 1, 0, 0});
  // Reads back the array pushed from edges, so the -2 that became an int still gives a = -2.
  r.Read(array);
  EXPECT_EQ(r.a, -2);
  EXPECT_EQ(r.c, 3e9);
  Object shortArray = Object::NewArray(5);
  EXPECT_THROW(r.Read(shortArray), PDFIO_ERROR_CODE);
}
