// Matrix routines and the matrix operators, on matrix operands and on the
// stand-in CTM.
#include <gtest/gtest.h>

#include <set>

#include "q5/core/language/Ctm.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/language/tests/NumberTestSupport.h"

namespace q5::testing {
namespace {

// matrix_multiply(a, b, out) applies a first: scale then move keeps the translation 10 20, while
// move then scale scales it to 20 60.
TEST(MatrixTest, MultiplyAppliesTheFirstMatrixFirst) {
  MATRIX scale{2, 0, 0, 3, 0, 0}, move{1, 0, 0, 1, 10, 20}, out;
  matrix_multiply(scale, move, out);
  EXPECT_EQ(out, (MATRIX{2, 0, 0, 3, 10, 20}));
  matrix_multiply(move, scale, out);
  EXPECT_EQ(out, (MATRIX{2, 0, 0, 3, 20, 60}));
  // (1, 1) under the second product: x = 2*1 + 20 = 22, y = 3*1 + 60 = 63.
  POINT p = matrix_transform_point(out, 1, 1);
  EXPECT_EQ(p.x, 22);
  EXPECT_EQ(p.y, 63);
}

TEST(MatrixTest, InvertUndoesTheMatrix) {
  MATRIX m{2, 1, -1, 3, 5, 7}, inv, product;
  // The determinant is a*d - b*c = 2*3 - 1*(-1) = 7.
  EXPECT_EQ(matrix_determinant(m), 7);
  matrix_invert(m, inv);
  matrix_multiply(m, inv, product);
  EXPECT_NEAR(product.a, 1, 1e-12);
  EXPECT_NEAR(product.b, 0, 1e-12);
  EXPECT_NEAR(product.c, 0, 1e-12);
  EXPECT_NEAR(product.d, 1, 1e-12);
  EXPECT_NEAR(product.tx, 0, 1e-12);
  EXPECT_NEAR(product.ty, 0, 1e-12);
  // The determinant is 1*4 - 2*2 = 0, so inverting raises undefinedresult.
  MATRIX singular{1, 2, 2, 4, 0, 0};
  EXPECT_EQ(run_framed([&] { matrix_invert(singular, inv); }), E_undefinedresult);
}

// A rotation by 90 maps (x, y) to (-y, x) up to rounding: the corners (0,0) and (10,20) give x
// from -20 to 0 and y from 0 to 10. The tiny terms left by cos 90 must be dropped so that llx, lly
// and urx come out exact.
TEST(MatrixTest, TransformedBoxDropsRoundingNoise) {
  MATRIX r;
  matrix_set_rotation(r, 90);
  BBOX box;
  box.add_point(0, 0);
  box.add_point(10, 20);
  BBOX out = transform_bbox(r, box);
  EXPECT_EQ(out.llx, -20);
  EXPECT_EQ(out.lly, 0);  // 10 * cos 90 degrees is noise, not a coordinate
  EXPECT_EQ(out.urx, 0);
  EXPECT_NEAR(out.ury, 10, 1e-12);
}

// pop_matrix_values takes the six numbers off the stack as reals, leaving the array at opnd(1) for
// matrix_from_array and array_store_matrix.
TEST(MatrixTest, ArraysAndOperandValues) {
  fresh_numbers();
  ASSERT_EQ(run_numbers("[1 2 3.5 4 5 6] 1 2 3 4 5 6"), "[1 2 3.5 4 5 6] 1 2 3 4 5 6");
  MATRIX popped = pop_matrix_values();
  EXPECT_EQ(popped, (MATRIX{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(matrix_from_array(opnd(1)), (MATRIX{1, 2, 3.5, 4, 5, 6}));
  array_store_matrix(*opnd(1), MATRIX{});
  EXPECT_EQ(number_text(*opnd(1)), "[1.0 0.0 0.0 1.0 0.0 0.0]");
  ps_push(int_obj(1));
  ps_push(make_string_from_bytes("x", 1));
  for (int i = 0; i < 4; ++i) ps_push(int_obj(i));
  // The string is the second of the six operands wanted; the typecheck comes before anything is
  // popped, so all seven entries (the array, 1, (x) and 0 to 3) remain.
  EXPECT_EQ(run_framed([] { pop_matrix_values(); }), E_typecheck);
  EXPECT_EQ(op_count(), 7);  // nothing popped
}

// Each program runs through calc on a fresh interpreter with an identity CTM; a failing one leaves
// its operands and "/!<error>".
const NumberCase matrix_cases[] = {
    {"matrix", "[1.0 0.0 0.0 1.0 0.0 0.0]"},
    {"[9 9 9 9 9 9] identmatrix", "[1.0 0.0 0.0 1.0 0.0 0.0]"},
    {"10 20 matrix translate", "[1.0 0.0 0.0 1.0 10.0 20.0]"},
    {"2 3 matrix scale", "[2.0 0.0 0.0 3.0 0.0 0.0]"},
    {"90 matrix rotate", "[6.12323E-17 1.0 -1.0 6.12323E-17 0.0 0.0]"},
    {"30 matrix rotate", "[0.866025 0.5 -0.5 0.866025 0.0 0.0]"},
    {"[2 0 0 2 0 0] [1 0 0 1 5 5] matrix concatmatrix", "[2.0 0.0 0.0 2.0 5.0 5.0]"},
    {"[1 0 0 1 5 5] [2 0 0 2 0 0] matrix concatmatrix", "[2.0 0.0 0.0 2.0 10.0 10.0]"},
    {"[2 0 0 4 6 8] matrix invertmatrix", "[0.5 0.0 0.0 0.25 -3.0 -2.0]"},
    {"[1 2 2 4 0 0] matrix invertmatrix", "[1 2 2 4 0 0] [1.0 0.0 0.0 1.0 0.0 0.0] /!undefinedresult"},
    {"1 1 [2 0 0 2 5 5] transform", "7.0 7.0"},
    {"1 1 [2 0 0 2 5 5] dtransform", "2.0 2.0"},
    {"7 7 [2 0 0 2 5 5] itransform", "1.0 1.0"},
    {"2 2 [2 0 0 2 5 5] idtransform", "1.0 1.0"},
    {"1 2 [0 1 -1 0 0 0] transform", "-2.0 1.0"},
    {"1 1 [0 0 0 0 0 0] itransform", "1.0 1.0 [0 0 0 0 0 0] /!undefinedresult"},
    // The CTM forms.
    {"matrix currentmatrix", "[1.0 0.0 0.0 1.0 0.0 0.0]"},
    {"matrix defaultmatrix", "[1.0 0.0 0.0 1.0 0.0 0.0]"},
    {"10 20 translate matrix currentmatrix", "[1.0 0.0 0.0 1.0 10.0 20.0]"},
    {"2 3 scale 10 20 translate matrix currentmatrix", "[2.0 0.0 0.0 3.0 20.0 60.0]"},
    {"10 20 translate 2 3 scale matrix currentmatrix", "[2.0 0.0 0.0 3.0 10.0 20.0]"},
    {"90 rotate matrix currentmatrix", "[0.0 1.0 -1.0 0.0 0.0 0.0]"},
    {"[2 0 0 2 5 5] setmatrix matrix currentmatrix", "[2.0 0.0 0.0 2.0 5.0 5.0]"},
    {"[2 0 0 2 5 5] setmatrix [1 0 0 1 1 1] concat matrix currentmatrix", "[2.0 0.0 0.0 2.0 7.0 7.0]"},
    {"[5e-9 1 1 5e-9 0 0] setmatrix matrix currentmatrix", "[0.0 1.0 1.0 0.0 0.0 0.0]"},
    {"[2 0 0 2 5 5] setmatrix 1 1 transform", "7.0 7.0"},
    {"[2 0 0 2 5 5] setmatrix 1 1 dtransform", "2.0 2.0"},
    {"[2 0 0 2 5 5] setmatrix 7 7 itransform", "1.0 1.0"},
    {"[2 0 0 2 5 5] setmatrix 2 2 idtransform", "1.0 1.0"},
    {"0 0 scale 1 1 itransform", "1.0 1.0 /!undefinedresult"},
    // Operand checks.
    {"[1 2 3] identmatrix", "[1 2 3] /!rangecheck"},
    {"1 identmatrix", "1 /!typecheck"},
    {"[1 2 3 4 5 (x)] setmatrix", "[1 2 3 4 5 (x)] /!typecheck"},
    {"1 2 [1 2] transform", "1 2 [1 2] /!rangecheck"},
    {"1 (a) transform", "1 (a) /!typecheck"},
    {"(a) matrix scale", "(a) [1.0 0.0 0.0 1.0 0.0 0.0] /!stackunderflow"},
    {"(a) 1 matrix scale", "(a) 1 [1.0 0.0 0.0 1.0 0.0 0.0] /!typecheck"},
    {"[1 0 0 1 0 0] 1 concatmatrix", "[1 0 0 1 0 0] 1 /!stackunderflow"},
};

// The program is streamed after a failed expectation so the table row can be found.
TEST(MatrixTest, Operators) {
  for (const NumberCase& c : matrix_cases) EXPECT_EQ(calc(c.program), c.stack) << c.program;
}

// A read-only packed array serves as an input matrix, but used as the result of identmatrix or
// invertmatrix it gives invalidaccess and stays as it was.
TEST(MatrixTest, PackedArraysAreReadButNeverWritten) {
  fresh_numbers();
  OBJ packed = make_array(6, current_alloc_vm_byte());
  array_store_matrix(packed, MATRIX{2, 0, 0, 2, 1, 1});
  // The type is set only after array_store_matrix has filled it, since a writable array is needed
  // for that step.
  packed.type = PACKEDARRAY | ACCESS_READONLY;
  dict_put(roots.userdict, name_obj(name_lookup_or_add("pm")), packed, NEED_WRITE);
  EXPECT_EQ(run_numbers("1 1 pm transform"), "3.0 3.0");
  op_clear();
  EXPECT_EQ(run_numbers("pm setmatrix matrix currentmatrix"), "[2.0 0.0 0.0 2.0 1.0 1.0]");
  op_clear();
  EXPECT_EQ(run_numbers("pm identmatrix"), "[2.0 0.0 0.0 2.0 1.0 1.0] /!invalidaccess");
  op_clear();
  EXPECT_EQ(run_numbers("matrix pm invertmatrix"),
            "[1.0 0.0 0.0 1.0 0.0 0.0] [2.0 0.0 0.0 2.0 1.0 1.0] /!invalidaccess");
}

TEST(MatrixTest, InstalledHolderReceivesTheChanges) {
  // The graphics state plugs its own CTM in; the operators then work on it
  // and call its change routine.
  static MATRIX ctm, default_matrix{1, 0, 0, -1, 0, 100};
  // Static, so the capture-less lambda in the holder can count calls without capturing anything.
  static int changes;
  fresh_numbers();
  ctm = MATRIX{};
  changes = 0;
  ctm_holder = CTM_HOLDER{&ctm, &default_matrix, [] { ++changes; }};
  EXPECT_EQ(run_numbers("2 2 scale 10 10 translate 45 rotate [1 0 0 1 0 0] concat matrix defaultmatrix"),
            "[1.0 0.0 0.0 -1.0 0.0 100.0]");
  EXPECT_EQ(changes, 3);  // translate keeps the linear part
  // After 2 2 scale, translating by 10 10 moves the origin by 20 20; the rotate and the identity
  // concat leave tx and ty alone.
  EXPECT_EQ(ctm.tx, 20);
  EXPECT_EQ(ctm.ty, 20);
  use_standin_ctm_holder();
}

TEST(MatrixTest, AgreesWithGhostscript) {
  // Ghostscript gives exact values for right angles, keeps its own default
  // matrix, and only clamps a singular CTM.
  const std::set<std::string> not_fixed = {"90 matrix rotate", "matrix defaultmatrix",
                                           "[5e-9 1 1 5e-9 0 0] setmatrix matrix currentmatrix",
                                           "0 0 scale 1 1 itransform"};
  // The setup string gives each Ghostscript program an identity CTM, as fresh_numbers does here.
  expect_ghostscript_agrees(programs_of(matrix_cases, not_fixed), "[1 0 0 1 0 0] setmatrix");
}

}  // namespace
}  // namespace q5::testing
