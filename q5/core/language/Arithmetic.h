// The number operators: integer arithmetic that turns to reals on overflow,
// real arithmetic on 48-bit reals, angles in degrees, the relational and
// logical operators, the conversions to numbers and to text, the random
// number generator, the clocks, and the matrix operators.
//
// Operators check every operand before they change anything; the only change
// a failing operator may leave is an integer operand turned into the real of
// the same value, in place, on its way to a real computation.
#pragma once

#include <cstdint>
#include <string>

#include "q5/core/vm/Obj.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

// The module's reset: random seed 0, start tick taken on the first call.
void math_reset();
// Registers the reset hook and the operator lists (the program's list).
void register_arithmetic();
// Registers the operator lists only (test harnesses build their own list).
void register_arithmetic_operators();

// The result of an operator that consumed the top n operands.
inline void replace_operands(int n, const OBJ& result) {
  *opnd(n) = result;
  op_pop(n - 1);
}

// Three-way comparison of the operand below the top with the top one: two
// strings by their bytes (both need read access), else two numbers
// (typecheck otherwise), integers exactly, anything else as reals.
int compare_operands();
// An integer or real as it is; a readable string scanned for one token,
// which must be a number (no token: syntaxerror; another token: typecheck);
// any other type typecheck.
OBJ convert_to_number(const OBJ& obj);
// The text cvs writes for an object that is not a string.
std::string cvs_text(const OBJ& obj);

// Milliseconds of a monotonic clock, modulo 2^32.
std::uint32_t tick_count();

void op_add(OBJ*);
void op_sub(OBJ*);
void op_mul(OBJ*);
void op_div(OBJ*);
void op_idiv(OBJ*);
void op_mod(OBJ*);
void op_neg(OBJ*);
void op_abs(OBJ*);
void op_ceiling(OBJ*);
void op_floor(OBJ*);
void op_round(OBJ*);
void op_truncate(OBJ*);
void op_sqrt(OBJ*);
void op_ln(OBJ*);
void op_log(OBJ*);
void op_exp(OBJ*);
void op_sin(OBJ*);
void op_cos(OBJ*);
void op_atan(OBJ*);
void op_rand(OBJ*);
void op_srand(OBJ*);
void op_rrand(OBJ*);
void op_usertime(OBJ*);
void op_realtime(OBJ*);
void op_utime(OBJ*);
void op_ltime(OBJ*);

void op_eq(OBJ*);
void op_ne(OBJ*);
void op_ge(OBJ*);
void op_gt(OBJ*);
void op_le(OBJ*);
void op_lt(OBJ*);
void op_and(OBJ*);
void op_or(OBJ*);
void op_xor(OBJ*);
void op_not(OBJ*);
void op_bitshift(OBJ*);

void op_cvi(OBJ*);
void op_cvr(OBJ*);
void op_cvs(OBJ*);
void op_cvrs(OBJ*);

void op_matrix(OBJ*);
void op_identmatrix(OBJ*);
void op_currentmatrix(OBJ*);
void op_defaultmatrix(OBJ*);
void op_setmatrix(OBJ*);
void op_translate(OBJ*);
void op_scale(OBJ*);
void op_rotate(OBJ*);
void op_concat(OBJ*);
void op_concatmatrix(OBJ*);
void op_invertmatrix(OBJ*);
void op_transform(OBJ*);
void op_dtransform(OBJ*);
void op_itransform(OBJ*);
void op_idtransform(OBJ*);

}  // namespace q5
