// Arithmetic, mathematical functions, random numbers and clocks, and the
// registration of every number operator.
#include <time.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "common/Checked.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/language/Operators.h"

namespace q5 {

namespace {

// The rand state. srand sets it, rrand reads it and math_reset zeroes it, so rand repeats the same
// sequence after every reset.
std::uint32_t random_seed = 0;
// The tick_count value that usertime measures from. start_tick_taken lets only the first
// take_start_tick set it, so later resets keep the first value.
std::uint32_t start_tick = 0;
bool start_tick_taken = false;

// The real that an integer result becomes when it does not fit in 32 bits.
constexpr double kTwoTo31 = 2147483648.0;

// Two integers give the integer result when `fits` can compute it, else the
// real of the exact result; anything else is computed on reals.
template <class IntOp, class RealOp>
void int_or_real(IntOp fits, RealOp real) {
  check_numbers(1, 2);
  OBJ* a = opnd(2);
  OBJ* b = opnd(1);
  // Example: 2147483647 1 add fails CheckedAdd and pushes the real 2147483648.0, while 3 4 add
  // pushes the integer 7.
  if (a->objtype() == xINT && b->objtype() == xINT) {
    std::int32_t r;
    if (fits(a->ivalue(), b->ivalue(), r))
      replace_operands(2, int_obj(r));
    else
      replace_operands(2, real_obj(real(double(a->ivalue()), double(b->ivalue()))));
    return;
  }
  // two_numbers_to_real converts both operands in place, so a and b, still pointing at the same
  // stack slots, now read as reals. For example, 1 2.5 add gives 3.5.
  two_numbers_to_real();
  replace_operands(2, real_obj(real(real_value(*a), real_value(*b))));
}

// The top operand as a real, converted in place.
double real_operand() {
  // The conversion rewrites the stack slot, so a following replace_top_real replaces the converted
  // operand.
  number_operand_to_real();
  return real_value(*opnd(1));
}

void replace_top_real(double v) { replace_operands(1, real_obj(v)); }

// ceiling, floor, round, truncate: an integer stays as it is.
template <class Fn>
void integral_op(Fn fn) {
  check_number_operand(1);
  // An integer operand is left on the stack untouched, and a real stays a real, so 3.7 floor gives
  // 3.0, not 3.
  if (opnd(1)->objtype() == REAL) replace_top_real(fn(real_value(*opnd(1))));
}

// idiv and mod: two integers, the divisor not 0.
void check_integer_division() {
  check_stack_count(2);
  check_operand_type(1, xINT);
  check_operand_type(2, xINT);
  // The type checks run first, so the zero test is only reached with two integers.
  if (opnd(1)->ivalue() == 0) raise_undefinedresult();
}

// fmod keeps the sign of v, hence the fabs: -3 gives -1 and then 1. Even or non-integral values
// give something other than 1.
bool is_odd_integral(double v) { return std::fabs(std::fmod(v, 2.0)) == 1.0; }

}  // namespace

void op_add(OBJ*) {
  int_or_real([](std::int32_t a, std::int32_t b, std::int32_t& r) { return common::CheckedAdd(a, b, r); },
              [](double a, double b) { return a + b; });
}

void op_sub(OBJ*) {
  int_or_real([](std::int32_t a, std::int32_t b, std::int32_t& r) { return common::CheckedSub(a, b, r); },
              [](double a, double b) { return a - b; });
}

void op_mul(OBJ*) {
  int_or_real([](std::int32_t a, std::int32_t b, std::int32_t& r) { return common::CheckedMul(a, b, r); },
              [](double a, double b) { return a * b; });
}

void op_div(OBJ*) {
  two_numbers_to_real();
  double divisor = real_value(*opnd(1));
  // The test runs after conversion, so both 0 and 0.0 raise undefinedresult. The result is always
  // a real: 4 2 div gives 2.0.
  if (divisor == 0) raise_undefinedresult();
  replace_operands(2, real_obj(real_value(*opnd(2)) / divisor));
}

// The quotient of INT32_MIN by -1 does not fit: it becomes the real
// 2147483648.0, as neg and abs do (a plain division would trap).
void op_idiv(OBJ*) {
  check_integer_division();
  std::int32_t a = opnd(2)->ivalue(), b = opnd(1)->ivalue();
  // Integer division truncates toward zero, so -7 2 idiv gives -3.
  if (a == INT32_MIN && b == -1)
    replace_operands(2, real_obj(kTwoTo31));
  else
    replace_operands(2, int_obj(a / b));
}

void op_mod(OBJ*) {
  check_integer_division();
  std::int32_t a = opnd(2)->ivalue(), b = opnd(1)->ivalue();
  // Any integer divided by -1 leaves no remainder, so b == -1 gives 0 without evaluating INT32_MIN
  // % -1, which would trap like the division. The sign follows the dividend: -7 3 mod gives -1.
  replace_operands(2, int_obj(b == -1 ? 0 : a % b));
}

void op_neg(OBJ*) {
  check_number_operand(1);
  OBJ* o = opnd(1);
  if (o->objtype() == REAL) {
    o->size ^= 0x8000;  // the sign bit of the double
  } else if (o->ivalue() == INT32_MIN) {
    // -INT32_MIN does not fit in 32 bits, so the result is the real instead.
    replace_top_real(kTwoTo31);
  } else {
    replace_operands(1, int_obj(-o->ivalue()));
  }
}

void op_abs(OBJ*) {
  check_number_operand(1);
  OBJ* o = opnd(1);
  if (o->objtype() == REAL) {
    // Clearing the bit that neg flips gives the magnitude of a real; a non-negative integer is
    // left as it is.
    o->size &= 0x7FFF;
  } else if (o->ivalue() == INT32_MIN) {
    replace_top_real(kTwoTo31);
  } else if (o->ivalue() < 0) {
    replace_operands(1, int_obj(-o->ivalue()));
  }
}

void op_ceiling(OBJ*) { integral_op([](double v) { return std::ceil(v); }); }
void op_floor(OBJ*) { integral_op([](double v) { return std::floor(v); }); }
// Halves round up: 2.5 gives 3.0 and -2.5 gives -2.0.
void op_round(OBJ*) { integral_op([](double v) { return std::floor(v + 0.5); }); }
void op_truncate(OBJ*) { integral_op([](double v) { return std::trunc(v); }); }

void op_sqrt(OBJ*) {
  double v = real_operand();
  // real_operand has already converted an integer, so 4 sqrt gives the real 2.0.
  if (v < 0) raise_rangecheck();
  replace_top_real(std::sqrt(v));
}

void op_ln(OBJ*) {
  double v = real_operand();
  if (v <= 0) raise_rangecheck();
  replace_top_real(std::log(v));
}

void op_log(OBJ*) {
  double v = real_operand();
  if (v <= 0) raise_rangecheck();
  replace_top_real(std::log10(v));
}

void op_exp(OBJ*) {
  check_numbers(1, 2);
  operand_to_real(2);
  double base = real_value(*opnd(2));
  OBJ* e = opnd(1);
  double result;
  // Zero to a positive power is 0.0; a zero or negative exponent raises undefinedresult.
  if (base == 0) {
    operand_to_real(1);
    if (!(real_value(*e) > 0)) raise_undefinedresult();
    result = 0.0;
  } else if (base < 0) {
    double ev = get_number(e);
    if (e->objtype() == REAL && ev != std::trunc(ev)) raise_undefinedresult();
    result = std::pow(-base, ev);
    if (is_odd_integral(ev)) result = -result;
  } else {
    result = std::pow(base, get_number(e));
  }
  replace_operands(2, real_obj(result));
}

// Angles are in degrees: 90 sin gives 1.0.
void op_sin(OBJ*) { replace_top_real(std::sin(real_operand() * deg_to_rad)); }
void op_cos(OBJ*) { replace_top_real(std::cos(real_operand() * deg_to_rad)); }

void op_atan(OBJ*) {
  two_numbers_to_real();
  double num = real_value(*opnd(2)), den = real_value(*opnd(1));
  if (num == 0 && den == 0) raise_undefinedresult();
  double angle = std::atan2(num, den) * rad_to_deg;
  // atan2 gives -180 to 180, and negative results are moved up so the result lies in [0, 360). For
  // example, 0 -1 atan gives 180.0 and -1 0 atan gives 270.0.
  if (angle < 0) angle += 360;
  replace_operands(2, real_obj(angle));
}

// ---- Random numbers ----

void op_rand(OBJ*) {
  random_seed = random_seed * 22695477u + 1u;  // modulo 2^32
  // The low 15 bits of the state become bits 16 to 30 and the high 16 bits become bits 0 to 15.
  // Bit 31 is therefore always clear, and the pushed integer is never negative.
  std::uint32_t r = ((random_seed & 0x7FFFu) << 16) | (random_seed >> 16);
  push_int(static_cast<std::int32_t>(r));
}

// A negative seed is kept as its 32-bit pattern, which rrand then returns as that same negative
// integer.
void op_srand(OBJ*) { random_seed = static_cast<std::uint32_t>(pop_int()); }

void op_rrand(OBJ*) { push_int(static_cast<std::int32_t>(random_seed)); }

// ---- Clocks ----

std::uint32_t tick_count() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds are truncated to 32 bits, so the count wraps after about 49.7 days. usertime's
  // unsigned subtraction still gives the right difference across one wrap.
  std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

namespace {

void take_start_tick() {
  if (start_tick_taken) return;
  start_tick = tick_count();
  start_tick_taken = true;
}

// Times are 32-bit PostScript integers: they wrap in 2038 rather than
// overflow.
void push_time(std::int64_t seconds) { push_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds))); }

}  // namespace

void op_usertime(OBJ*) {
  take_start_tick();
  // This is the elapsed time since the first take_start_tick, not processor time.
  push_int(static_cast<std::int32_t>(tick_count() - start_tick));
}

// The raw count is reinterpreted as signed, so realtime can be negative once the count passes
// 2^31.
void op_realtime(OBJ*) { push_int(static_cast<std::int32_t>(tick_count())); }

// The local standard time shifted by seven hours, plus an hour while
// daylight saving time is in force.
void op_utime(OBJ*) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // standard_offset plus dst is tm_gmtoff again, so the value pushed is now + tm_gmtoff + 25200.
  // At UTC-5 in winter, tm_gmtoff is -18000 and the result is now + 7200.
  long dst = local.tm_isdst > 0 ? 3600 : 0;
  long standard_offset = local.tm_gmtoff - dst;
  push_time(std::int64_t(now) + standard_offset + 25200 + dst);
}

// The seconds from std::time, cut to their low 32 bits by push_time.
void op_ltime(OBJ*) { push_time(std::time(nullptr)); }

// ---- Registration ----

void math_reset() {
  // Zeroing the seed makes rand restart its sequence. take_start_tick does nothing once the start
  // tick has been taken.
  random_seed = 0;
  take_start_tick();
}

namespace {

// The entries are not only arithmetic: logical, comparison, conversion and matrix operators are
// listed beside it, and all of them go into the system dictionary.
const OPENTRY system_ops[] = {
    {"abs", op_abs},
    {"add", op_add},
    {"and", op_and},
    {"atan", op_atan},
    {"bitshift", op_bitshift},
    {"ceiling", op_ceiling},
    {"concat", op_concat},
    {"concatmatrix", op_concatmatrix},
    {"cos", op_cos},
    {"currentmatrix", op_currentmatrix},
    {"cvi", op_cvi},
    {"cvr", op_cvr},
    {"cvrs", op_cvrs},
    {"cvs", op_cvs},
    {"defaultmatrix", op_defaultmatrix},
    {"div", op_div},
    {"dtransform", op_dtransform},
    {"eq", op_eq},
    {"exp", op_exp},
    {"floor", op_floor},
    {"ge", op_ge},
    {"gt", op_gt},
    {"identmatrix", op_identmatrix},
    {"idiv", op_idiv},
    {"idtransform", op_idtransform},
    {"invertmatrix", op_invertmatrix},
    {"itransform", op_itransform},
    {"le", op_le},
    {"ln", op_ln},
    {"log", op_log},
    {"lt", op_lt},
    {"matrix", op_matrix},
    {"mod", op_mod},
    {"mul", op_mul},
    {"ne", op_ne},
    {"neg", op_neg},
    {"not", op_not},
    {"or", op_or},
    {"rand", op_rand},
    {"realtime", op_realtime},
    {"rotate", op_rotate},
    {"round", op_round},
    {"rrand", op_rrand},
    {"scale", op_scale},
    {"setmatrix", op_setmatrix},
    {"sin", op_sin},
    {"sqrt", op_sqrt},
    {"srand", op_srand},
    {"sub", op_sub},
    {"transform", op_transform},
    {"translate", op_translate},
    {"truncate", op_truncate},
    {"usertime", op_usertime},
    {"xor", op_xor},
};

const OPENTRY status_ops[] = {
    {"utime", op_utime},
    {"ltime", op_ltime},
};

}  // namespace

void register_arithmetic_operators() {
  register_operators(OPDICT::system, system_ops);
  register_operators(OPDICT::status, status_ops);
}

void register_arithmetic() {
  // math_reset is registered as a reset hook rather than called here.
  register_reset_hook(math_reset, 1000);
  register_arithmetic_operators();
}

}  // namespace q5
