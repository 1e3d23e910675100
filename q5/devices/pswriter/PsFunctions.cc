// PDF functions as PostScript code for the page files. The PDF input makes
// a tint transform or transfer function of a function dictionary the
// procedure { function evalfun }, whose operator only this interpreter
// knows; the printer gets code that computes the same values instead.
// Exponential and stitching functions become their formulas; sampled
// functions and arrays of functions become a table of their values over
// the domain, interpolated linearly between its points (at the points of a
// sampled function's own grid the values are its samples).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/graphics/paint/Function.h"

namespace q5 {

namespace {

// Grid points for a function of one input; with more inputs the grid is
// as fine as this many table values allow, and at least two points a side.
constexpr int kPointsOneInput = 256;
constexpr std::int64_t kMaxTableValues = 8192;
constexpr int kMaxPointsPerInput = 33;
// Code longer than this is written as one table.
constexpr std::size_t kMaxCodeBytes = 100000;

// The code's text, in lines of at most about 200 characters (a table runs
// to thousands of numbers).
struct CODE {
  static constexpr std::size_t kLine = 200;
  std::string text;
  std::size_t line_start = 0;
  void number(double v) { word(ps_number_text(v)); }
  void word(const std::string& w) {
    if (text.size() - line_start + w.size() > kLine) {
      text += "\r\n";
      line_start = text.size();
    }
    text += w + " ";
  }
};

OBJ loaded(OBJ o) {
  load_if_pdfref(&o);
  return o;
}

// An array entry's numbers (function_create has checked them already);
// `absent` when the key is missing.
std::vector<double> numbers(const OBJ& dict, const char* key, std::vector<double> absent = {}) {
  const OBJ* v = dict_get(dict, name_obj(key));
  if (!v) return absent;
  OBJ a = loaded(*v);
  if (!is_array_object(&a)) raise_typecheck();
  std::vector<double> out(a.size);
  for (int i = 0; i < a.size; ++i) out[i] = get_number(array_element(&a, i));
  return out;
}

double number(const OBJ& dict, const char* key, double absent) {
  const OBJ* v = dict_get(dict, name_obj(key));
  if (!v) return absent;
  OBJ o = loaded(*v);
  return get_number(&o);
}

// The one input clipped to the domain.
void clip_input(CODE& c, const std::vector<double>& domain) {
  if (domain.size() < 2) raise_rangecheck();
  c.number(domain[0]);
  c.word("max");
  c.number(domain[1]);
  c.word("min");
}

// The n results on the stack each clipped to its Range pair.
void clip_outputs(CODE& c, const std::vector<double>& range) {
  const int n = static_cast<int>(range.size() / 2);
  for (int j = 0; j < n; ++j) {
    if (n > 1) c.word(std::to_string(n) + " -1 roll");
    c.number(range[2 * j]);
    c.word("max");
    c.number(range[2 * j + 1]);
    c.word("min");
  }
}

void write_body(CODE& c, const OBJ& function, int depth);

// C0 + x^N (C1 - C0) for each output.
void write_exponential(CODE& c, const OBJ& f) {
  clip_input(c, numbers(f, "Domain"));
  const std::vector<double> c0 = numbers(f, "C0", {0}), c1 = numbers(f, "C1", {1});
  if (c0.size() != c1.size() || c0.empty()) raise_rangecheck();
  const double n = number(f, "N", 1);
  if (n != 1) {
    c.number(n);
    c.word("exp");
  }
  for (std::size_t j = 0; j < c0.size(); ++j) {
    const bool last = j + 1 == c0.size();
    if (!last) c.word("dup");
    c.number(c1[j] - c0[j]);
    c.word("mul");
    c.number(c0[j]);
    c.word("add");
    if (!last) c.word("exch");
  }
  clip_outputs(c, numbers(f, "Range"));
}

// The part whose interval holds the input, over its Encode pair.
void write_stitching(CODE& c, const OBJ& f, int depth) {
  const std::vector<double> domain = numbers(f, "Domain");
  const std::vector<double> bounds = numbers(f, "Bounds"), encode = numbers(f, "Encode");
  const OBJ* parts_entry = dict_get(f, name_obj("Functions"));
  if (!parts_entry) raise_typecheck();
  OBJ parts = loaded(*parts_entry);
  const std::size_t k = static_cast<std::size_t>(parts.size);
  if (!is_array_object(&parts) || k == 0 || bounds.size() + 1 != k || encode.size() != 2 * k) raise_rangecheck();
  clip_input(c, domain);
  for (std::size_t i = 0; i < k; ++i) {
    if (i + 1 < k) {
      c.word("dup");
      c.number(bounds[i]);
      c.word("lt {");
    }
    const double lo = i == 0 ? domain[0] : bounds[i - 1], hi = i + 1 == k ? domain[1] : bounds[i];
    if (hi == lo) {
      c.word("pop");
      c.number(encode[2 * i]);
    } else {
      c.number(lo);
      c.word("sub");
      c.number((encode[2 * i + 1] - encode[2 * i]) / (hi - lo));
      c.word("mul");
      c.number(encode[2 * i]);
      c.word("add");
    }
    write_body(c, *array_element(&parts, static_cast<int>(i)), depth + 1);
    if (i + 1 < k) c.word("} {");
  }
  for (std::size_t i = 1; i < k; ++i) c.word("} ifelse");
  clip_outputs(c, numbers(f, "Range"));
}

// A function of m inputs and n outputs as a table over a grid of its
// domain, with m-linear interpolation between the grid points around the
// inputs.
// `fine`: as many points as the table allows, for a function of one input
// too.
void write_table(CODE& c, int m, int n, const std::vector<double>& domain, const TABLE_EVAL& eval, bool fine) {
  if (m < 1 || n < 1 || domain.size() < static_cast<std::size_t>(2 * m)) raise_rangecheck();
  int points = fine ? static_cast<int>(kMaxTableValues / n) : kPointsOneInput;
  if (m > 1) {
    points = 2;
    while (points < kMaxPointsPerInput && std::pow(points + 1.0, m) * n <= static_cast<double>(kMaxTableValues))
      ++points;
  }
  std::int64_t nodes = 1;
  for (int i = 0; i < m; ++i) nodes *= points;
  std::vector<double> values(static_cast<std::size_t>(nodes * n));
  std::vector<double> in(m), out(MAX_FUNCTION_OUTPUTS);
  for (std::int64_t node = 0; node < nodes; ++node) {
    std::int64_t rest = node;
    for (int i = 0; i < m; ++i) {
      const double d0 = domain[2 * i], d1 = domain[2 * i + 1];
      in[i] = d0 + (d1 - d0) * static_cast<double>(rest % points) / (points - 1);
      rest /= points;
    }
    eval(in.data(), out.data());
    std::copy(out.begin(), out.begin() + n, values.begin() + node * n);
  }
  // A private dictionary holds the inputs, the base index and the weights.
  c.word(std::to_string(2 * m + 4) + " dict begin");
  c.word(std::to_string(m) + " array astore /x exch def /b 0 def");
  std::int64_t stride = 1;
  for (int i = 0; i < m; ++i) {
    const double d0 = domain[2 * i], d1 = domain[2 * i + 1];
    c.word("x " + std::to_string(i) + " get");
    c.number(d0);
    c.word("max");
    c.number(d1);
    c.word("min");
    c.number(d0);
    c.word("sub");
    c.number(d1 == d0 ? 0.0 : (points - 1) / (d1 - d0));
    c.word("mul dup cvi dup " + std::to_string(points - 2) + " gt { pop " + std::to_string(points - 2) + " } if");
    c.word("dup " + std::to_string(stride * n) + " mul b add /b exch def");
    c.word("sub dup /f" + std::to_string(i) + " exch def 1 exch sub /g" + std::to_string(i) + " exch def");
    stride *= points;
  }
  c.word("/t {");
  for (double v : values) c.number(v);
  c.word("} def");
  const int corners = 1 << m;
  for (int j = 0; j < n; ++j) {
    for (int corner = 0; corner < corners; ++corner) {
      std::int64_t offset = j, corner_stride = n;
      std::string weight;
      for (int i = 0; i < m; ++i) {
        const bool high = (corner >> i & 1) != 0;
        if (high) offset += corner_stride;
        corner_stride *= points;
        weight += (high ? "f" : "g") + std::to_string(i) + (i > 0 ? " mul " : " ");
      }
      c.word("/t load b " + std::to_string(offset) + " add get " + weight + "mul");
      if (corner > 0) c.word("add");
    }
  }
  c.word("end");
}

void write_table(CODE& c, const OBJ& function, bool fine = false) {
  std::unique_ptr<FUNCTION> f = function_create(function);
  write_table(c, f->m, f->n, f->domain, [&](const double* in, double* out) { f->eval(in, out); }, fine);
}

void write_body(CODE& c, const OBJ& function_in, int depth) {
  if (depth >= MAX_FUNCTION_DEPTH) raise_limitcheck();
  const OBJ function = loaded(function_in);
  STACKOBJECT held(function);
  if (function.objtype() == DICT) {
    const double type = number(function, "FunctionType", -1);
    if (type == 2) return write_exponential(c, function);
    if (type == 3) return write_stitching(c, function, depth);
  }
  write_table(c, function);
}

}  // namespace

bool ps_function_procedure(OUTSTREAM& out, const OBJ& proc, bool braces) {
  const OBJ* function = evaluated_function(proc);
  if (!function) return false;
  // Checked whole (types, sizes, nesting) before any of it is written.
  function_create(loaded(*function));
  CODE c;
  write_body(c, *function, 0);
  if (c.text.size() > kMaxCodeBytes) {
    // Formulas of many parts (a stitching function of sampled ones, say):
    // one fine table of the whole instead.
    c = CODE{};
    write_table(c, *function, true);
  }
  if (braces) c.text = "{" + c.text + "} ";
  out.write(c.text);
  return true;
}

void ps_sampled_procedure(OUTSTREAM& out, int inputs, int outputs, const std::vector<double>& domain,
                          const TABLE_EVAL& eval) {
  if (outputs > MAX_FUNCTION_OUTPUTS) raise_limitcheck();
  CODE c;
  write_table(c, inputs, outputs, domain, eval, false);
  out.write("{" + c.text + "} ");
}

}  // namespace q5
