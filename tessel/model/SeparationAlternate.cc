#include "tessel/model/SeparationAlternate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "common/Checked.h"
#include "common/Numbers.h"
#include "pdfio/Error.h"
#include "pdfio/Name.h"
#include "pdfio/Stream.h"
#include "tessel/model/PdfValues.h"

namespace tessel {
namespace {

using PDFIO::Object;
namespace NameId = PDFIO::NameId;

// Tint transforms are a few dozen operators; these bounds keep a hostile
// function to a bounded amount of work and memory.
constexpr std::size_t kMaxCodeBytes = 64 * 1024;
constexpr std::size_t kMaxStack = 100;
constexpr int kMaxNesting = 32;
constexpr long kMaxOperators = 100000;

// A value of calculator code. Integers are 32 bits wide, as in the
// converter's interpreter, which runs the same code when it draws the page:
// an integer result that does not fit becomes a real, and a real that an
// integer operand cannot hold is an error. A procedure is the range of
// tokens between a "{" and its "}".
struct CalcValue {
  enum Kind : std::uint8_t { kInteger, kReal, kBoolean, kProcedure };
  Kind kind = kReal;
  std::int32_t integer = 0;  // an integer; a boolean's 0 or 1
  double real = 0;
  std::size_t begin = 0, end = 0;  // a procedure's tokens [begin, end)

  static CalcValue Integer(std::int32_t i) { return {kInteger, i, 0, 0, 0}; }
  static CalcValue Real(double r) { return {kReal, 0, r, 0, 0}; }
  static CalcValue Boolean(bool b) { return {kBoolean, b ? 1 : 0, 0, 0, 0}; }
  static CalcValue Procedure(std::size_t begin, std::size_t end) { return {kProcedure, 0, 0, begin, end}; }
  bool IsNumber() const { return kind == kInteger || kind == kReal; }
  double Number() const { return kind == kInteger ? integer : real; }
};

// The real 2^31: the result of the one integer quotient, and the one
// negation, that does not fit 32 bits.
constexpr double kTwoTo31 = 2147483648.0;

// An integer result: the integer when it fits, else the real of the exact
// value (which a double holds for every sum, difference and product of two
// 32-bit integers).
CalcValue IntegerOrReal(std::int64_t exact) {
  std::int32_t fits;
  return common::CheckedCast(exact, fits) ? CalcValue::Integer(fits) : CalcValue::Real(static_cast<double>(exact));
}

// PostScript number syntax without radix numbers: an integer too large for
// 32 bits is read as a real.
bool ParseCalcNumber(std::string_view token, CalcValue& v) {
  if (const auto i = common::ParseInt32(token)) {
    v = CalcValue::Integer(*i);
    return true;
  }
  if (const auto r = common::ParseDouble(token)) {
    v = CalcValue::Real(*r);
    return true;
  }
  return false;
}

class Calculator {
public:
  explicit Calculator(std::vector<CalcValue>& stack) : stack_(stack) {}

  // Splits the code into tokens and matches the braces; the whole code must
  // be one procedure.
  bool Tokenize(std::string_view code) {
    std::vector<std::size_t> open;
    std::size_t i = 0;
    while (i < code.size()) {
      const char c = code[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '%') {
        while (i < code.size() && code[i] != '\n' && code[i] != '\r') ++i;
      } else if (c == '{' || c == '}') {
        if (c == '{') {
          if (open.size() >= static_cast<std::size_t>(kMaxNesting)) return false;
          open.push_back(tokens_.size());
        } else {
          if (open.empty()) return false;
          closing_[open.back()] = tokens_.size();
          open.pop_back();
        }
        tokens_.emplace_back(1, c);
        closing_.push_back(0);
        ++i;
      } else {
        std::size_t j = i;
        while (j < code.size() && !std::isspace(static_cast<unsigned char>(code[j])) && code[j] != '{' &&
               code[j] != '}' && code[j] != '%')
          ++j;
        tokens_.emplace_back(code.substr(i, j - i));
        closing_.push_back(0);
        i = j;
      }
    }
    return open.empty() && !tokens_.empty() && tokens_.front() == "{" && closing_.front() == tokens_.size() - 1;
  }

  bool RunWhole() { return Run(1, tokens_.size() - 1, 0); }

private:
  using Operator = bool (Calculator::*)();
  struct Entry {
    std::string_view name;
    Operator run;
  };

  // Runs the tokens in [begin, end); `depth` procedures are running around
  // them (a procedure on the stack can be run by one it runs itself).
  bool Run(std::size_t begin, std::size_t end, int depth) {
    if (depth > kMaxNesting) return false;
    for (std::size_t i = begin; i < end; ++i) {
      if (++operators_ > kMaxOperators) return false;
      const std::string& t = tokens_[i];
      CalcValue v;
      if (t == "{") {
        if (!Push(CalcValue::Procedure(i + 1, closing_[i]))) return false;
        i = closing_[i];
      } else if (t == "if" || t == "ifelse") {
        CalcValue chosen;
        if (!PopChoice(t == "ifelse", chosen) || !Run(chosen.begin, chosen.end, depth + 1)) return false;
      } else if (ParseCalcNumber(t, v)) {
        if (!Push(v)) return false;
      } else {
        const Operator op = Find(t);
        if (!op || !(this->*op)()) return false;
      }
    }
    return true;
  }

  static Operator Find(std::string_view name) {
    // Sorted by name.
    static constexpr Entry kOperators[] = {
        {"abs", &Calculator::Abs},       {"add", &Calculator::Add},         {"and", &Calculator::And},
        {"atan", &Calculator::Atan},     {"bitshift", &Calculator::Bitshift}, {"ceiling", &Calculator::Ceiling},
        {"copy", &Calculator::Copy},     {"cos", &Calculator::Cos},         {"cvi", &Calculator::Cvi},
        {"cvr", &Calculator::Cvr},       {"div", &Calculator::Div},         {"dup", &Calculator::Dup},
        {"eq", &Calculator::Eq},         {"exch", &Calculator::Exch},       {"exp", &Calculator::Exp},
        {"false", &Calculator::False},   {"floor", &Calculator::Floor},     {"ge", &Calculator::Ge},
        {"gt", &Calculator::Gt},         {"idiv", &Calculator::Idiv},       {"index", &Calculator::Index},
        {"le", &Calculator::Le},         {"ln", &Calculator::Ln},           {"log", &Calculator::Log},
        {"lt", &Calculator::Lt},         {"mod", &Calculator::Mod},         {"mul", &Calculator::Mul},
        {"ne", &Calculator::Ne},         {"neg", &Calculator::Neg},         {"not", &Calculator::Not},
        {"or", &Calculator::Or},         {"pop", &Calculator::PopOperator}, {"roll", &Calculator::Roll},
        {"round", &Calculator::Round},   {"sin", &Calculator::Sin},         {"sqrt", &Calculator::Sqrt},
        {"sub", &Calculator::Sub},       {"true", &Calculator::True},       {"truncate", &Calculator::Truncate},
        {"xor", &Calculator::Xor},
    };
    const auto at = std::lower_bound(std::begin(kOperators), std::end(kOperators), name,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
    return at != std::end(kOperators) && at->name == name ? at->run : nullptr;
  }

  // ---- The operand stack. A failure ends the whole run, so what a failing
  // operator leaves on the stack does not matter.

  bool Push(const CalcValue& v) {
    if (stack_.size() >= kMaxStack || (v.kind == CalcValue::kReal && !std::isfinite(v.real))) return false;
    stack_.push_back(v);
    return true;
  }
  bool Pop(CalcValue& v) {
    if (stack_.empty()) return false;
    v = stack_.back();
    stack_.pop_back();
    return true;
  }
  bool PopKind(CalcValue::Kind kind, CalcValue& v) { return Pop(v) && v.kind == kind; }
  bool PopNumber(CalcValue& v) { return Pop(v) && v.IsNumber(); }
  bool PopNumbers(CalcValue& a, CalcValue& b) { return PopNumber(b) && PopNumber(a); }
  bool PopIntegers(std::int32_t& a, std::int32_t& b) {
    CalcValue va, vb;
    if (!PopKind(CalcValue::kInteger, vb) || !PopKind(CalcValue::kInteger, va)) return false;
    a = va.integer;
    b = vb.integer;
    return true;
  }
  // The procedure that "if" (bool proc) or "ifelse" (bool proc1 proc2)
  // runs; an "if" whose condition is false runs the empty procedure.
  bool PopChoice(bool twoWays, CalcValue& chosen) {
    CalcValue no = CalcValue::Procedure(0, 0), yes, condition;
    if (twoWays && !PopKind(CalcValue::kProcedure, no)) return false;
    if (!PopKind(CalcValue::kProcedure, yes) || !PopKind(CalcValue::kBoolean, condition)) return false;
    chosen = condition.integer ? yes : no;
    return true;
  }

  // ---- Arithmetic

  // A real from a number operand, through `f`; failing when `f` has no
  // result (NaN) for it.
  template <class F>
  bool RealOf(F f) {
    CalcValue a;
    return PopNumber(a) && Push(CalcValue::Real(f(a.Number())));
  }
  // ceiling, floor, round, truncate: an integer stays as it is.
  template <class F>
  bool Integral(F f) {
    CalcValue a;
    if (!PopNumber(a)) return false;
    return Push(a.kind == CalcValue::kInteger ? a : CalcValue::Real(f(a.real)));
  }
  // add, sub, mul: two integers give an integer, or the real of the exact
  // result when it does not fit.
  template <class F>
  bool Arithmetic(F f) {
    CalcValue a, b;
    if (!PopNumbers(a, b)) return false;
    if (a.kind == CalcValue::kInteger && b.kind == CalcValue::kInteger)
      return Push(IntegerOrReal(f(std::int64_t{a.integer}, std::int64_t{b.integer})));
    return Push(CalcValue::Real(f(a.Number(), b.Number())));
  }
  template <class F>
  bool Compare(F f) {
    CalcValue a, b;
    return PopNumbers(a, b) && Push(CalcValue::Boolean(f(a.Number(), b.Number())));
  }
  // and, or, xor: two booleans or two integers.
  template <class F>
  bool Bitwise(F f) {
    CalcValue a, b;
    if (!Pop(b) || !Pop(a) || a.kind != b.kind || (a.kind != CalcValue::kInteger && a.kind != CalcValue::kBoolean))
      return false;
    const auto bits = f(static_cast<std::uint32_t>(a.integer), static_cast<std::uint32_t>(b.integer));
    return Push(a.kind == CalcValue::kBoolean ? CalcValue::Boolean(bits != 0)
                                              : CalcValue::Integer(static_cast<std::int32_t>(bits)));
  }
  static bool Equal(const CalcValue& a, const CalcValue& b) {
    if (a.IsNumber() && b.IsNumber()) return a.Number() == b.Number();
    if (a.kind != b.kind) return false;
    return a.kind == CalcValue::kBoolean ? a.integer == b.integer : a.begin == b.begin && a.end == b.end;
  }

  bool Abs() {
    CalcValue a;
    if (!PopNumber(a)) return false;
    return Push(a.kind == CalcValue::kInteger ? IntegerOrReal(std::abs(std::int64_t{a.integer}))
                                              : CalcValue::Real(std::fabs(a.real)));
  }
  bool Neg() {
    CalcValue a;
    if (!PopNumber(a)) return false;
    return Push(a.kind == CalcValue::kInteger ? IntegerOrReal(-std::int64_t{a.integer}) : CalcValue::Real(-a.real));
  }
  bool Add() { return Arithmetic([](auto a, auto b) { return a + b; }); }
  bool Sub() { return Arithmetic([](auto a, auto b) { return a - b; }); }
  bool Mul() { return Arithmetic([](auto a, auto b) { return a * b; }); }
  bool Div() {
    CalcValue a, b;
    return PopNumbers(a, b) && b.Number() != 0 && Push(CalcValue::Real(a.Number() / b.Number()));
  }
  // Two integers, the divisor not 0. The quotient of the smallest integer
  // by -1 is the real 2^31; its remainder is 0.
  bool Idiv() {
    std::int32_t a, b;
    if (!PopIntegers(a, b) || b == 0) return false;
    return Push(a == INT32_MIN && b == -1 ? CalcValue::Real(kTwoTo31) : CalcValue::Integer(a / b));
  }
  bool Mod() {
    std::int32_t a, b;
    if (!PopIntegers(a, b) || b == 0) return false;
    return Push(CalcValue::Integer(b == -1 ? 0 : a % b));
  }
  bool Ceiling() { return Integral([](double v) { return std::ceil(v); }); }
  bool Floor() { return Integral([](double v) { return std::floor(v); }); }
  bool Round() { return Integral([](double v) { return std::floor(v + 0.5); }); }
  bool Truncate() { return Integral([](double v) { return std::trunc(v); }); }
  // A real truncated; one outside the integers is an error.
  bool Cvi() {
    CalcValue a;
    if (!PopNumber(a)) return false;
    if (a.kind == CalcValue::kInteger) return Push(a);
    const double t = std::trunc(a.real);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
    return Push(CalcValue::Integer(static_cast<std::int32_t>(t)));
  }
  bool Cvr() { return RealOf([](double v) { return v; }); }
  bool Sqrt() { return RealOf([](double v) { return v < 0 ? NAN : std::sqrt(v); }); }
  bool Ln() { return RealOf([](double v) { return v <= 0 ? NAN : std::log(v); }); }
  bool Log() { return RealOf([](double v) { return v <= 0 ? NAN : std::log10(v); }); }
  bool Sin() { return RealOf([](double v) { return std::sin(v * M_PI / 180); }); }
  bool Cos() { return RealOf([](double v) { return std::cos(v * M_PI / 180); }); }
  // 0 to a power not above 0, and a negative base to a power that is no
  // whole number, have no result.
  bool Exp() {
    CalcValue a, b;
    if (!PopNumbers(a, b)) return false;
    const double base = a.Number(), power = b.Number();
    if ((base == 0 && !(power > 0)) || (base < 0 && power != std::trunc(power))) return false;
    return Push(CalcValue::Real(std::pow(base, power)));
  }
  // Degrees from 0 up to 360; no angle for 0 0.
  bool Atan() {
    CalcValue a, b;
    if (!PopNumbers(a, b) || (a.Number() == 0 && b.Number() == 0)) return false;
    double angle = std::atan2(a.Number(), b.Number()) * 180 / M_PI;
    if (angle < 0) angle += 360;
    return Push(CalcValue::Real(angle));
  }

  // ---- Relations, logic and bits

  bool Eq() {
    CalcValue a, b;
    return Pop(b) && Pop(a) && Push(CalcValue::Boolean(Equal(a, b)));
  }
  bool Ne() {
    CalcValue a, b;
    return Pop(b) && Pop(a) && Push(CalcValue::Boolean(!Equal(a, b)));
  }
  bool Gt() { return Compare([](double a, double b) { return a > b; }); }
  bool Ge() { return Compare([](double a, double b) { return a >= b; }); }
  bool Lt() { return Compare([](double a, double b) { return a < b; }); }
  bool Le() { return Compare([](double a, double b) { return a <= b; }); }
  bool And() { return Bitwise([](std::uint32_t a, std::uint32_t b) { return a & b; }); }
  bool Or() { return Bitwise([](std::uint32_t a, std::uint32_t b) { return a | b; }); }
  bool Xor() { return Bitwise([](std::uint32_t a, std::uint32_t b) { return a ^ b; }); }
  bool Not() {
    CalcValue a;
    if (!Pop(a)) return false;
    if (a.kind == CalcValue::kBoolean) return Push(CalcValue::Boolean(!a.integer));
    return a.kind == CalcValue::kInteger && Push(CalcValue::Integer(~a.integer));
  }
  // Left for a positive shift, zero-filling right for a negative one; 32
  // places or more either way leave nothing.
  bool Bitshift() {
    std::int32_t value, shift;
    if (!PopIntegers(value, shift)) return false;
    const auto bits = static_cast<std::uint32_t>(value);
    std::uint32_t r = 0;
    if (shift >= 0 && shift <= 31) r = bits << shift;
    else if (shift < 0 && shift >= -31) r = bits >> -shift;
    return Push(CalcValue::Integer(static_cast<std::int32_t>(r)));
  }
  bool True() { return Push(CalcValue::Boolean(true)); }
  bool False() { return Push(CalcValue::Boolean(false)); }

  // ---- Stack operators; counts are integers.

  bool PopOperator() {
    CalcValue a;
    return Pop(a);
  }
  bool Dup() { return !stack_.empty() && Push(CalcValue(stack_.back())); }
  bool Exch() {
    if (stack_.size() < 2) return false;
    std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
    return true;
  }
  bool Index() {
    CalcValue n;
    if (!PopKind(CalcValue::kInteger, n) || n.integer < 0 || static_cast<std::size_t>(n.integer) >= stack_.size())
      return false;
    return Push(CalcValue(stack_[stack_.size() - 1 - static_cast<std::size_t>(n.integer)]));
  }
  bool Copy() {
    CalcValue n;
    if (!PopKind(CalcValue::kInteger, n) || n.integer < 0 || static_cast<std::size_t>(n.integer) > stack_.size())
      return false;
    const std::size_t from = stack_.size() - static_cast<std::size_t>(n.integer);
    for (std::size_t k = 0; k < static_cast<std::size_t>(n.integer); ++k)
      if (!Push(CalcValue(stack_[from + k]))) return false;
    return true;
  }
  // n j roll: the top n values turned by j places, upward for a positive j.
  bool Roll() {
    std::int32_t n, j;
    if (!PopIntegers(n, j) || n < 0 || static_cast<std::size_t>(n) > stack_.size()) return false;
    if (n == 0) return true;
    std::int32_t shift = j % n;
    if (shift < 0) shift += n;
    std::rotate(stack_.end() - n, stack_.end() - shift, stack_.end());
    return true;
  }

  std::vector<CalcValue>& stack_;
  std::vector<std::string> tokens_;
  std::vector<std::size_t> closing_;  // for "{": the index of its "}"
  long operators_ = 0;
};

double Clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

bool Numbers(const Object& array, std::vector<double>& out) {
  if (array.Type() != PDFOBJ_ARRAY) return false;
  for (int k = 0, n = array.GetCount(); k < n && k < 8; ++k) {
    const Object v = pdf::At(array, k);
    if (v.Type() == PDFOBJ_INT) out.push_back(v.IntValue());
    else if (v.Type() == PDFOBJ_REAL) out.push_back(v.RealValue());
    else return false;
  }
  return true;
}

bool Evaluate(const Object& function, CmykAlternate& cmyk) {
  if (function.Type() != PDFOBJ_DICT) return false;
  const Object type = pdf::Resolved(function, NameId::kFunctionType);
  if (type.Type() != PDFOBJ_INT) return false;
  std::vector<double> out;
  if (type.IntValue() == 2) {
    // At tint 1 an exponential function is its C1, whatever its exponent.
    const Object c1 = pdf::Resolved(function, NameId::kC1);
    if (c1.IsNull()) out = {1};
    else if (!Numbers(c1, out)) return false;
  } else if (type.IntValue() == 4) {
    if (!function.DictValue() || !function.DictValue()->stream) return false;
    Object stream(function);
    std::unique_ptr<PDFIO::Stream> in(Object::OpenStream(stream, 1));
    std::string code;
    char buffer[4096];
    for (;;) {
      const std::int64_t got = in->Read(buffer, sizeof buffer);
      if (got <= 0) break;
      code.append(buffer, static_cast<std::size_t>(got));
      if (code.size() > kMaxCodeBytes) return false;
    }
    out = {1};
    if (!RunCalculator(code, out)) return false;
  } else {
    return false;
  }
  if (out.size() != 4) return false;
  for (int k = 0; k < 4; ++k) cmyk[k] = Clamp01(out[k]);
  return true;
}

}  // namespace

bool RunCalculator(std::string_view code, std::vector<double>& stack) {
  if (code.size() > kMaxCodeBytes || stack.size() > kMaxStack) return false;
  std::vector<CalcValue> values;
  for (double v : stack) values.push_back(CalcValue::Real(v));
  Calculator calculator(values);
  if (!calculator.Tokenize(code) || !calculator.RunWhole()) return false;
  stack.clear();
  for (const CalcValue& v : values) {
    if (!v.IsNumber()) return false;
    stack.push_back(v.Number());
  }
  return true;
}

bool SeparationAlternate(const PDFIO::Object& space, std::string& name, CmykAlternate& cmyk) {
  try {
    if (space.Type() != PDFOBJ_ARRAY || space.GetCount() != 4) return false;
    const Object family = pdf::At(space, 0), colorant = pdf::At(space, 1), alternate = pdf::At(space, 2);
    if (family.Type() != PDFOBJ_NAME || family.AtomValue()->View() != "Separation") return false;
    if (colorant.Type() != PDFOBJ_NAME) return false;
    if (alternate.Type() != PDFOBJ_NAME || alternate.AtomValue()->View() != "DeviceCMYK") return false;
    if (!Evaluate(pdf::At(space, 3), cmyk)) return false;
    name = std::string(colorant.AtomValue()->View());
    return true;
  } catch (PDFIO_ERROR_CODE) {
    return false;
  }
}

}  // namespace tessel
