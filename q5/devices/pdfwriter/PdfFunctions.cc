// PostScript procedures as PDF functions: tint transforms, transfer
// functions and halftone spot functions. A procedure that evaluates a
// function dictionary (the PDF input's sampled, exponential and stitching
// functions) is written as that function; one built only of numbers,
// booleans and the operators a calculator function allows is written as
// its own code (FunctionType 4); any other is sampled over its domain.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/paint/Function.h"

namespace q5 {

namespace {

// The operators of calculator functions.
constexpr std::string_view kCalculatorOperators[] = {
    "abs", "add",  "and",    "atan",  "bitshift", "ceiling", "copy", "cos",   "cvi",   "cvr",      "div",
    "dup", "eq",   "exch",   "exp",   "false",    "floor",   "ge",   "gt",    "idiv",  "if",       "ifelse",
    "index", "le", "ln",     "log",   "lt",       "mod",     "mul",  "ne",    "neg",   "not",      "or",
    "pop", "roll", "round",  "sin",   "sqrt",     "sub",     "true", "truncate", "xor"};

bool is_calculator_operator(std::string_view name) {
  return std::find(std::begin(kCalculatorOperators), std::end(kCalculatorOperators), name) !=
         std::end(kCalculatorOperators);
}

// A procedure flattened into the tokens of its code: names replaced by
// their values (a procedure value spliced in without braces), nested
// procedures between "{" and "}".
struct CALC_TOKENS {
  static constexpr int kMaxDepth = 32;
  static constexpr std::size_t kMaxTokens = 20000;
  std::vector<std::string> tokens;

  bool body(const OBJ& proc, int depth) {
    if (depth > kMaxDepth) return false;
    OBJ a = proc;
    for (int i = 0; i < proc.size; ++i)
      if (!element(*array_element(&a, i), depth, false)) return false;
    return true;
  }

  bool element(const OBJ& e, int depth, bool from_name) {
    if (tokens.size() > kMaxTokens) return false;
    switch (e.objtype()) {
      case xBOOL:
        tokens.emplace_back(e.value ? "true" : "false");
        return true;
      case xINT:
        tokens.push_back(std::to_string(e.ivalue()));
        return true;
      case REAL: {
        const double v = real_value(e);
        if (!std::isfinite(v)) return false;
        tokens.push_back(format_number(v));
        return true;
      }
      case OPERATOR: {
        const std::string_view name = operator_name_text(static_cast<int>(e.value));
        if (!is_calculator_operator(name)) return false;
        tokens.emplace_back(name);
        return true;
      }
      case LITNAME: {
        if (!e.is_exec() || from_name) return false;
        const OBJ* v = dictstack_lookup(e);
        if (!v) return false;
        if (v->objclass() == (ARRAY & CLASS_MASK)) return v->is_exec() && body(*v, depth + 1);
        return element(*v, depth + 1, true);
      }
      default:
        if (e.objclass() == (ARRAY & CLASS_MASK) && e.is_exec() && !from_name) {
          tokens.emplace_back("{");
          if (!body(e, depth + 1)) return false;
          tokens.emplace_back("}");
          return true;
        }
        return false;
    }
  }
};

// The index after the procedure that opens at `open`, or npos.
std::size_t after_procedure(const std::vector<std::string>& t, std::size_t open) {
  int level = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    if (t[i] == "{") ++level;
    if (t[i] == "}" && --level == 0) return i + 1;
  }
  return std::string::npos;
}

// A calculator function holds procedures only as the operands of "if"
// (one) and "ifelse" (two), directly before them.
bool well_formed(const std::vector<std::string>& t, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to;) {
    if (t[i] == "if" || t[i] == "ifelse" || t[i] == "}") return false;
    if (t[i] != "{") {
      ++i;
      continue;
    }
    const std::size_t end = after_procedure(t, i);
    if (end == std::string::npos || end > to || !well_formed(t, i + 1, end - 1)) return false;
    if (end < to && t[end] == "if") {
      i = end + 1;
      continue;
    }
    if (end >= to || t[end] != "{") return false;
    const std::size_t end2 = after_procedure(t, end);
    if (end2 == std::string::npos || end2 >= to || t[end2] != "ifelse" || !well_formed(t, end + 1, end2 - 1))
      return false;
    i = end2 + 1;
  }
  return true;
}

// The code of the procedure, or empty when it is not one.
std::string calculator_text(const OBJ& p) {
  if (p.objclass() != (ARRAY & CLASS_MASK) || !p.is_exec()) return {};
  CALC_TOKENS calc;
  bool ok = false;
  // An unreadable procedure (execute-only, say) is simply not a calculator one.
  if (run_framed([&] { ok = calc.body(p, 0); }) != 0 || !ok) return {};
  if (!well_formed(calc.tokens, 0, calc.tokens.size())) return {};
  std::string code = "{";
  for (const std::string& t : calc.tokens) code += t == "{" ? t : t + " ";
  code += "}";
  return code;
}

std::string number_pairs(int count, const char* pair) {
  std::string s;
  for (int i = 0; i < count; ++i) s += pair;
  return s;
}

void put_sample(std::string& data, double unit) {
  const int v = static_cast<int>(std::trunc(std::clamp(unit, 0.0, 1.0) * 65535));
  data.push_back(static_cast<char>(v >> 8));
  data.push_back(static_cast<char>(v & 0xFF));
}

// The numbers a procedure leaves for the inputs: the last `count` results,
// deepest first; 0 for a result it did not leave, is not a number, or for
// every result when it fails.
void run_for_results(const OBJ& proc, const double* in, int nin, double* out, int count) {
  std::fill(out, out + count, 0.0);
  const int depth = op_count();
  run_framed([&] {
    for (int i = 0; i < nin; ++i) push_real(in[i]);
    run_fenced_color_procedure(proc, nin);
    const int have = op_count() - depth;
    for (int j = 0; j < count && j < have; ++j) {
      const OBJ v = *opnd(std::min(have, count) - j);
      const double x = v.objtype() == xINT ? v.ivalue() : v.objtype() == REAL ? real_value(v) : 0;
      out[j] = std::isfinite(x) ? x : 0;
    }
  });
  if (op_count() > depth) op_pop(op_count() - depth);
}

// A stream object holding the procedure as calculator code; null when it
// is not calculator code.
std::unique_ptr<PDFOBJ> calculator_function(const OBJ& proc) {
  const std::string code = calculator_text(proc);
  if (code.empty()) return nullptr;
  auto function = PDFFILE::new_unnumbered_stream_object();
  *function->dict() += "/FunctionType 4\r\n";
  function->put(code + "\r\n");
  return function;
}

const OBJ* entry(const OBJ& dict, const char* key) { return dict_get(dict, name_obj(key)); }

// "/Key[n n ...]" and CR LF for an array of numbers; nothing when absent.
std::string numbers_entry_text(const OBJ& dict, const char* key) {
  const OBJ* a = entry(dict, key);
  if (!a) return {};
  if (a->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  OBJ list = *a;
  std::string text = std::string("/") + key + "[";
  for (int i = 0; i < list.size; ++i) {
    const OBJ* v = array_element(&list, i);
    const double x = v->objtype() == xINT ? v->ivalue() : v->objtype() == REAL ? real_value(*v) : NAN;
    if (!std::isfinite(x)) raise_typecheck();
    text += format_number(x) + " ";
  }
  return text + "]\r\n";
}

double number_entry(const OBJ& dict, const char* key, double absent) {
  const OBJ* v = entry(dict, key);
  if (!v) return absent;
  return v->objtype() == xINT ? v->ivalue() : v->objtype() == REAL ? real_value(*v) : absent;
}

}  // namespace

std::int32_t PDFWRITER::write_function(const OBJ& function) { return write_function_at(function, 0); }

std::int32_t PDFWRITER::write_function_at(const OBJ& function_in, int depth) {
  if (depth >= MAX_FUNCTION_DEPTH) raise_limitcheck();
  OBJ function = function_in;
  load_if_pdfref(&function);
  STACKOBJECT held(function);
  if (function.objclass() == (ARRAY & CLASS_MASK)) {
    std::string text = "[";
    for (int i = 0; i < held.obj.size; ++i)
      text += " " + std::to_string(write_function_at(*array_element(&held.obj, i), depth + 1)) + " 0 R";
    auto object = PDFFILE::new_unnumbered_object();
    object->put(text + "]\r\n");
    return file_.register_object(std::move(object));
  }
  if (function.objtype() != DICT) raise_typecheck();
  const int type = static_cast<int>(number_entry(function, "FunctionType", -1));
  std::string d = "/FunctionType " + std::to_string(type) + "\r\n" + numbers_entry_text(function, "Domain") +
                  numbers_entry_text(function, "Range");
  if (type == 0) {
    // The samples the sizes call for, from a string or from a file that
    // holds them all (data longer than a string).
    const OBJ* size = entry(function, "Size");
    const OBJ* range = entry(function, "Range");
    if (!size || !range || size->objclass() != (ARRAY & CLASS_MASK) || range->objclass() != (ARRAY & CLASS_MASK))
      raise_typecheck();
    const int bits = static_cast<int>(number_entry(function, "BitsPerSample", 8));
    if (bits < 1 || bits > 32) raise_rangecheck();
    std::int64_t samples = range->size / 2;
    OBJ sizes = *size;
    for (int i = 0; i < sizes.size; ++i) {
      const OBJ* v = array_element(&sizes, i);
      const std::int64_t s = v->objtype() == xINT ? v->ivalue() : 0;
      if (s < 1) raise_rangecheck();
      samples *= s;
      if (samples > MAX_FUNCTION_SAMPLES) raise_limitcheck();
    }
    const std::int64_t bytes = (samples * bits + 7) / 8;
    const OBJ* source = entry(function, "DataSource");
    if (!source) raise_typecheck();
    const std::uint8_t* data = nullptr;
    std::int64_t have = 0;
    if (source->objtype() == STRING) {
      data = string_bytes(*source);
      have = source->size;
    } else if (source->objtype() == PSFILE) {
      FILTER* stream = check_stream(*source);
      if (stream->writing()) raise_invalidaccess();
      data = stream->get_ptr;
      have = stream->put_ptr - stream->get_ptr;
    } else {
      raise_typecheck();
    }
    if (have < bytes) raise_rangecheck();
    d += "/BitsPerSample " + std::to_string(bits) + "\r\n" + numbers_entry_text(function, "Size");
    if (number_entry(function, "Order", 1) == 3) d += "/Order 3\r\n";
    d += numbers_entry_text(function, "Encode") + numbers_entry_text(function, "Decode");
    auto object = PDFFILE::new_unnumbered_stream_object();
    *object->dict() += d;
    object->exact_length = true;
    object->buffer().assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(bytes));
    return file_.register_object(std::move(object));
  }
  if (type == 2) {
    d += numbers_entry_text(function, "C0") + numbers_entry_text(function, "C1") + "/N " +
         format_number(number_entry(function, "N", 1));
  } else if (type == 3) {
    d += numbers_entry_text(function, "Encode") + numbers_entry_text(function, "Bounds") + "/Functions[";
    const OBJ* parts = entry(function, "Functions");
    if (!parts || parts->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
    STACKOBJECT list(*parts);
    for (int i = 0; i < list.obj.size; ++i)
      d += " " + std::to_string(write_function_at(*array_element(&list.obj, i), depth + 1)) + " 0 R";
    d += "]";
  } else {
    raise_rangecheck();
  }
  auto object = PDFFILE::new_unnumbered_object();
  object->put("<<" + d + ">>\r\n");
  return file_.register_object(std::move(object));
}

bool PDFWRITER::is_function_procedure(const OBJ& p) {
  const OBJ* f = evaluated_function(p);
  return f && f->objtype() == DICT;
}

bool PDFWRITER::is_calculator_procedure(const OBJ& p) { return !calculator_text(p).empty(); }

std::string PDFWRITER::write_calculator_code(const OBJ& p) { return calculator_text(p); }

int PDFWRITER::sample_grid_points(int inputs) {
  if (inputs < 1) return 0;
  int points = inputs == 1 ? 256 : inputs == 2 ? 33 : 9;
  // The table stays small: fewer points per input for many inputs, and a
  // procedure of more inputs than two points each allow is not sampled.
  auto total = [&](int p) {
    double t = 1;
    for (int i = 0; i < inputs; ++i) t *= p;
    return t;
  };
  while (points > 2 && total(points) > kMaxSampledPoints) --points;
  return total(points) > kMaxSampledPoints ? 0 : points;
}

std::int32_t PDFWRITER::procedure_function(const OBJ& proc, int nin, int nout, const SAMPLED_OUTPUTS* outputs) {
  if (nin < 1 || nout < 1) return 0;
  // A function of the PDF input is written as it came when it is one
  // function of these inputs and outputs (a tint transform or transfer
  // function may not be an array of functions); else it is sampled.
  const int written = outputs ? outputs->count : nout;
  if (outputs && (written < 1 || outputs->ranges.size() != 2 * static_cast<std::size_t>(written))) return 0;
  if (const OBJ* f = evaluated_function(proc); !outputs && f && f->objtype() == DICT) {
    std::int32_t written = 0;
    const int status = run_framed([&] {
      const std::unique_ptr<FUNCTION> record = function_create(*f);
      if (record->m == nin && record->n == nout) written = write_function(*f);
    });
    if (status == 0 && written != 0) return written;
  }
  std::unique_ptr<PDFOBJ> function = outputs ? nullptr : calculator_function(proc);
  if (!function) {
    function = PDFFILE::new_unnumbered_stream_object();
    std::string& d = *function->dict();
    const int points = sample_grid_points(nin);
    if (points == 0) return 0;
    d += "/FunctionType 0/Size[";
    for (int i = 0; i < nin; ++i) d += std::to_string(points) + " ";
    d += "]/BitsPerSample 16\r\n";
    std::int64_t total = 1;
    for (int i = 0; i < nin; ++i) total *= points;
    std::string data;
    data.reserve(static_cast<std::size_t>(total * written * 2));
    std::vector<double> in(static_cast<std::size_t>(nin)), out(static_cast<std::size_t>(nout)),
        values(static_cast<std::size_t>(written));
    FENCED_PROCEDURE_BATCH batch;
    for (std::int64_t k = 0; k < total; ++k) {
      std::int64_t rest = k;
      // The first input varies fastest.
      for (int i = 0; i < nin; ++i) {
        in[static_cast<std::size_t>(i)] = static_cast<double>(rest % points) / (points - 1);
        rest /= points;
      }
      run_for_results(proc, in.data(), nin, out.data(), nout);
      if (!outputs) {
        for (double v : out) put_sample(data, v);
        continue;
      }
      if (outputs->convert) outputs->convert(out.data(), values.data());
      else std::copy(out.begin(), out.begin() + written, values.begin());
      for (int j = 0; j < written; ++j) {
        const double low = outputs->ranges[2 * j], high = outputs->ranges[2 * j + 1];
        put_sample(data, high > low ? (values[static_cast<std::size_t>(j)] - low) / (high - low) : 0);
      }
    }
    function->exact_length = true;
    function->buffer() = std::move(data);
  }
  std::string range = number_pairs(nout, "0 1 ");
  if (outputs) {
    range.clear();
    for (double v : outputs->ranges) range += format_number(v) + " ";
  }
  *function->dict() += "/Domain[" + number_pairs(nin, "0 1 ") + "]\r\n/Range[" + range + "]\r\n";
  return file_.register_object(std::move(function));
}

std::int32_t PDFWRITER::spot_function(const OBJ& proc) {
  std::unique_ptr<PDFOBJ> function = calculator_function(proc);
  if (!function) {
    function = PDFFILE::new_unnumbered_stream_object();
    // The spot function over one period of the cell, 32 x 32, smoothed
    // over each point's neighbours (the grid wraps around), with the
    // first row and column repeated at the far edges.
    constexpr int kCells = 32;
    std::vector<double> s(kCells * kCells);
    FENCED_PROCEDURE_BATCH batch;
    for (int i = 0; i < kCells; ++i) {
      for (int j = 0; j < kCells; ++j) {
        const double xy[2] = {j / 16.0 - 1, i / 16.0 - 1};
        run_for_results(proc, xy, 2, &s[static_cast<std::size_t>(i * kCells + j)], 1);
      }
    }
    auto at = [&](int i, int j) {
      return s[static_cast<std::size_t>(((i + kCells) % kCells) * kCells + (j + kCells) % kCells)];
    };
    std::string data;
    for (int i = 0; i <= kCells; ++i) {
      for (int j = 0; j <= kCells; ++j) {
        double sum = 0;
        for (int di = -1; di <= 1; ++di)
          for (int dj = -1; dj <= 1; ++dj)
            sum += at(i + di, j + dj) * (di == 0 && dj == 0 ? 0.619347 : di == 0 || dj == 0 ? 0.0838195 : 0.0113437);
        put_sample(data, (sum + 1) / 2);
      }
    }
    *function->dict() += "/FunctionType 0/Size[33 33]/BitsPerSample 16\r\n";
    function->exact_length = true;
    function->buffer() = std::move(data);
  }
  *function->dict() += "/Domain[-1 1 -1 1 ]\r\n/Range[-1 1 ]\r\n";
  return file_.register_object(std::move(function));
}

}  // namespace q5
