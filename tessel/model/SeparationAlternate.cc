#include "tessel/model/SeparationAlternate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <utility>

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

struct Calculator {
  std::vector<std::string> tokens;
  std::vector<std::size_t> closing;  // for "{": the index of its "}"
  std::vector<double>& stack;
  long operators = 0;

  explicit Calculator(std::vector<double>& s) : stack(s) {}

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
          open.push_back(tokens.size());
        } else {
          if (open.empty()) return false;
          closing[open.back()] = tokens.size();
          open.pop_back();
        }
        tokens.emplace_back(1, c);
        closing.push_back(0);
        ++i;
      } else {
        std::size_t j = i;
        while (j < code.size() && !std::isspace(static_cast<unsigned char>(code[j])) && code[j] != '{' &&
               code[j] != '}' && code[j] != '%')
          ++j;
        tokens.emplace_back(code.substr(i, j - i));
        closing.push_back(0);
        i = j;
      }
    }
    return open.empty() && !tokens.empty() && tokens.front() == "{" && closing.front() == tokens.size() - 1;
  }

  bool Push(double v) {
    if (stack.size() >= kMaxStack || !std::isfinite(v)) return false;
    stack.push_back(v);
    return true;
  }
  bool Pop(double& v) {
    if (stack.empty()) return false;
    v = stack.back();
    stack.pop_back();
    return true;
  }

  static bool Number(const std::string& t, double& v) {
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && !t.empty();
  }

  static bool Among(const std::string& op, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), op) != names.end();
  }

  // Each group returns false for an operator it does not know, before
  // taking any operand.
  bool Unary(const std::string& op) {
    if (!Among(op, {"abs", "neg", "ceiling", "floor", "round", "truncate", "cvi", "cvr", "sqrt", "sin", "cos",
                    "ln", "log", "not"}))
      return false;
    double a;
    if (!Pop(a)) return false;
    double r;
    if (op == "abs") r = std::fabs(a);
    else if (op == "neg") r = -a;
    else if (op == "ceiling") r = std::ceil(a);
    else if (op == "floor") r = std::floor(a);
    else if (op == "round") r = std::floor(a + 0.5);
    else if (op == "truncate" || op == "cvi") r = std::trunc(a);
    else if (op == "cvr") r = a;
    else if (op == "sqrt") r = a < 0 ? NAN : std::sqrt(a);
    else if (op == "sin") r = std::sin(a * M_PI / 180);
    else if (op == "cos") r = std::cos(a * M_PI / 180);
    else if (op == "ln") r = a <= 0 ? NAN : std::log(a);
    else if (op == "log") r = a <= 0 ? NAN : std::log10(a);
    else if (op == "not") r = (a == 0 || a == 1) ? 1 - a : static_cast<double>(~static_cast<std::int64_t>(a));
    else return false;
    return Push(r);
  }

  bool Binary(const std::string& op) {
    if (!Among(op, {"add", "sub", "mul", "div", "idiv", "mod", "exp", "atan", "eq", "ne", "gt", "ge", "lt", "le",
                    "and", "or", "xor", "bitshift"}))
      return false;
    double b, a;
    if (!Pop(b) || !Pop(a)) return false;
    const auto ia = static_cast<std::int64_t>(a), ib = static_cast<std::int64_t>(b);
    double r;
    if (op == "add") r = a + b;
    else if (op == "sub") r = a - b;
    else if (op == "mul") r = a * b;
    else if (op == "div") r = b == 0 ? NAN : a / b;
    else if (op == "idiv") { if (ib == 0) return false; r = static_cast<double>(ia / ib); }
    else if (op == "mod") { if (ib == 0) return false; r = static_cast<double>(ia % ib); }
    else if (op == "exp") r = std::pow(a, b);
    else if (op == "atan") r = std::fmod(std::atan2(a, b) * 180 / M_PI + 360, 360);
    else if (op == "eq") r = a == b;
    else if (op == "ne") r = a != b;
    else if (op == "gt") r = a > b;
    else if (op == "ge") r = a >= b;
    else if (op == "lt") r = a < b;
    else if (op == "le") r = a <= b;
    else if (op == "and") r = static_cast<double>(ia & ib);
    else if (op == "or") r = static_cast<double>(ia | ib);
    else if (op == "xor") r = static_cast<double>(ia ^ ib);
    else if (op == "bitshift") r = ib >= 0 ? static_cast<double>(ia << std::min<std::int64_t>(ib, 31))
                                           : static_cast<double>(ia >> std::min<std::int64_t>(-ib, 31));
    else return false;
    return Push(r);
  }

  bool Stack(const std::string& op) {
    double a;
    if (op == "pop") return Pop(a);
    if (op == "dup") return !stack.empty() && Push(stack.back());
    if (op == "exch") {
      if (stack.size() < 2) return false;
      std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
      return true;
    }
    if (op == "index") {
      if (!Pop(a) || a < 0 || a >= static_cast<double>(stack.size())) return false;
      return Push(stack[stack.size() - 1 - static_cast<std::size_t>(a)]);
    }
    if (op == "copy") {
      if (!Pop(a) || a < 0 || a > static_cast<double>(stack.size())) return false;
      const std::size_t n = static_cast<std::size_t>(a), from = stack.size() - n;
      for (std::size_t k = 0; k < n; ++k)
        if (!Push(stack[from + k])) return false;
      return true;
    }
    if (op == "roll") {
      double j, n;
      if (!Pop(j) || !Pop(n) || n < 0 || n > static_cast<double>(stack.size())) return false;
      const auto count = static_cast<std::int64_t>(n);
      if (count == 0) return true;
      std::int64_t shift = static_cast<std::int64_t>(j) % count;
      if (shift < 0) shift += count;
      std::rotate(stack.end() - count, stack.end() - shift, stack.end());
      return true;
    }
    return false;
  }

  // False for an unknown operator or one that fails (a failure ends the
  // whole run, so a partly used stack does not matter).
  bool Apply(const std::string& op) { return Unary(op) || Binary(op) || Stack(op); }

  // Runs the tokens in [begin, end).
  bool Run(std::size_t begin, std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> blocks;  // pending procedure bodies
    for (std::size_t i = begin; i < end; ++i) {
      if (++operators > kMaxOperators) return false;
      const std::string& t = tokens[i];
      double v;
      if (t == "{") {
        blocks.emplace_back(i + 1, closing[i]);
        i = closing[i];
      } else if (t == "if") {
        double c;
        if (blocks.empty() || !Pop(c)) return false;
        const auto body = blocks.back();
        blocks.pop_back();
        if (c != 0 && !Run(body.first, body.second)) return false;
      } else if (t == "ifelse") {
        double c;
        if (blocks.size() < 2 || !Pop(c)) return false;
        const auto no = blocks.back();
        blocks.pop_back();
        const auto yes = blocks.back();
        blocks.pop_back();
        const auto& body = c != 0 ? yes : no;
        if (!Run(body.first, body.second)) return false;
      } else if (t == "true" || t == "false") {
        if (!Push(t == "true" ? 1 : 0)) return false;
      } else if (Number(t, v)) {
        if (!Push(v)) return false;
      } else if (!Apply(t)) {
        return false;
      }
    }
    return blocks.empty();
  }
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
  Calculator calculator(stack);
  if (!calculator.Tokenize(code)) return false;
  return calculator.Run(1, calculator.tokens.size() - 1);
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
