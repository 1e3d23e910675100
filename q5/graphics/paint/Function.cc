/*
 * Builds evaluable FUNCTION objects from function dictionaries and arrays and evaluates them.
 * create dispatches on the object: an array becomes an ARRAY_FUNCTION, and a dictionary becomes
 * FunctionType 0, 2 or 3. The builders validate keys through read_common and the number helpers,
 * and reach nested functions through create again, while a single FUNCTION_BUILD counts depth and
 * nodes for the whole tree. Each subclass's eval maps m doubles to n doubles and clips them to
 * Range when it is present. eval_on_stack connects eval to the operand stack, and the internal
 * evalfun operator builds, runs and discards one function per call.
 */
#include "q5/graphics/paint/Function.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "q5/core/filters/Filter.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

namespace {

// One build: how deep it is and how many functions it has made, so that
// neither a cycle nor a wide tree of references runs away.
struct FUNCTION_BUILD {
  // Nesting of builds in progress: raised around each create and lowered only when that create
  // returns normally.
  int depth = 0;
  // Every function begun in this build; never lowered.
  int nodes = 0;
};

std::unique_ptr<FUNCTION> create(OBJ object, FUNCTION_BUILD& build);

// The numbers of an array (a PDF reference loaded first): typecheck for a
// non-array or a non-number, rangecheck for one that is not finite.
std::vector<double> number_array(OBJ* array) {
  // A PDF reference is resolved before the type check, so an indirect array is accepted.
  load_if_pdfref(array);
  if (!is_array_object(array)) error_typecheck();
  check_object_access(array, NEED_READ);
  std::vector<double> v(array->size);
  for (int i = 0; i < array->size; ++i) {
    OBJ* e = array_element(array, i);
    v[i] = get_number(e);
    if (!std::isfinite(v[i])) error_rangecheck();
  }
  return v;
}

// An optional array of numbers of exactly `count` entries (rangecheck).
bool optional_numbers(const OBJ& dict, const char* name, std::size_t count, std::vector<double>& out) {
  OBJ* cell = dict_get_noted(dict, name_obj(name));
  if (!cell) return false;
  out = number_array(cell);
  // A key that is present with the wrong count is rangecheck; an absent key returns false and
  // leaves out untouched.
  if (out.size() != count) error_rangecheck();
  return true;
}

void check_pairs_ordered(const std::vector<double>& pairs) {
  // Pairs are lo, hi: equal values pass, and lo above hi is rangecheck.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (pairs[i] > pairs[i + 1]) error_rangecheck();
}

double clip(double v, const double* pair) { return std::clamp(v, pair[0], pair[1]); }

void clip_outputs(const FUNCTION& f, double* out) {
  // An empty range means outputs are not clipped.
  if (f.range.empty()) return;
  for (int j = 0; j < f.n; ++j) out[j] = clip(out[j], &f.range[2 * j]);
}

// Domain and Range, common to the dictionary kinds.
void read_common(FUNCTION& f, const OBJ& dict, bool range_required) {
  f.domain = number_array(dict_get_required(dict, name_obj("Domain")));
  // Domain must hold 1 to MAX_FUNCTION_INPUTS pairs, and exponential and stitching functions take
  // exactly one input.
  if (f.domain.empty() || f.domain.size() % 2 || f.domain.size() > 2 * MAX_FUNCTION_INPUTS) error_rangecheck();
  if ((f.kind == FUNCTION_EXPONENTIAL || f.kind == FUNCTION_STITCHING) && f.domain.size() != 2) error_rangecheck();
  check_pairs_ordered(f.domain);
  f.m = static_cast<int>(f.domain.size() / 2);
  // Range is required only for sampled functions. When it is absent, n stays 0 and the builder
  // sets it later.
  OBJ* range = range_required ? dict_get_required(dict, name_obj("Range")) : dict_get_noted(dict, name_obj("Range"));
  if (range) {
    f.range = number_array(range);
    if (f.range.size() < 2 || f.range.size() % 2) error_rangecheck();
    if (f.range.size() > 2 * MAX_FUNCTION_OUTPUTS) error_limitcheck();
    check_pairs_ordered(f.range);
    f.n = static_cast<int>(f.range.size() / 2);
  }
}

// ---- sampled ----

class SAMPLED final : public FUNCTION {
public:
  int eval(const double* in, double* out) override {
    for (int i = 0; i < m; ++i) {
      // Each input maps from its Domain pair onto its Encode pair. For example, Domain 0..1,
      // Encode 0..9 and input 0.5 give 4.5, that is index 4 with fraction 0.5.
      double e = function_interpolate(in[i], domain[2 * i], domain[2 * i + 1], encode[2 * i], encode[2 * i + 1]);
      if (!(e >= 0)) e = 0;  // NaN as well
      // Capping at the last grid point keeps index within 0..size-1.
      e = std::min(e, static_cast<double>(size[i] - 1));
      index[i] = static_cast<std::int32_t>(std::floor(e));
      fraction[i] = e - index[i];
    }
    for (int j = 0; j < n; ++j) {
      // The n outputs of one grid point lie next to each other, so output j begins j * bits into
      // each point.
      const std::int64_t base = std::int64_t{j} * bits;
      // Cubic interpolation is used only for Order 3 with at most MAX_CUBIC_INPUTS inputs.
      const double v = order == 3 && m <= MAX_CUBIC_INPUTS ? cubic(m - 1, base) : linear(m - 1, base);
      // The raw sample, 0..largest, is mapped onto output j's Decode pair.
      out[j] = function_interpolate(v, 0, largest, decode[2 * j], decode[2 * j + 1]);
    }
    clip_outputs(*this, out);
    return n;
  }

  // The sample at a bit offset: big-endian, most significant bit first.
  double sample(std::int64_t bit) const {
    // Example with bits = 12 at bit 12: skip = 4, bytes = (4 + 12 + 7) / 8 = 2, the two bytes are
    // joined, the value is shifted right by 16 - 4 - 12 = 0, and the low 12 bits are kept.
    const std::uint8_t* p = data + (bit >> 3);
    const int skip = static_cast<int>(bit & 7);
    const int bytes = (skip + bits + 7) / 8;
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
    v >>= bytes * 8 - skip - bits;
    return static_cast<double>(v & ((std::uint64_t{1} << bits) - 1));
  }

  // Dimension d and below around the sample at `bit`.
  double linear(int d, std::int64_t bit) const {
    // Recurses from the last input down to the first, adding index * stride at each level; d < 0
    // means the offset is complete and the sample is read.
    if (d < 0) return sample(bit);
    const std::int64_t at = bit + index[d] * stride[d];
    const double v0 = linear(d - 1, at);
    // A zero fraction or the last grid point needs no upper neighbour, which also keeps reads
    // inside the grid.
    if (fraction[d] == 0 || index[d] >= size[d] - 1) return v0;
    const double v1 = linear(d - 1, at + stride[d]);
    return v0 + (v1 - v0) * fraction[d];
  }

  // Catmull-Rom spline through four neighbours along dimension d. Neighbours beyond the grid are
  // clamped to its edge, and the interval from p1 to p2 is evaluated at t.
  double cubic(int d, std::int64_t bit) const {
    if (d < 0) return sample(bit);
    const std::int32_t last = size[d] - 1;
    auto at = [&](std::int32_t k) { return cubic(d - 1, bit + std::clamp(k, 0, last) * stride[d]); };
    const double p1 = at(index[d]);
    if (fraction[d] == 0 || index[d] >= last) return p1;
    const double p0 = at(index[d] - 1), p2 = at(index[d] + 1), p3 = at(index[d] + 2), t = fraction[d];
    return p1 + t * ((p2 - p0) / 2 + t * ((p0 - 2.5 * p1 + 2 * p2 - p3 / 2) + t * (1.5 * (p1 - p2) + (p3 - p0) / 2)));
  }

  std::vector<std::int32_t> size;  // grid points per input
  // Bits between adjacent grid points of input i: n * bits for input 0, then multiplied by each
  // earlier Size.
  std::vector<std::int64_t> stride;  // bits per step of each input
  std::vector<double> encode, decode;
  int order = 1, bits = 8;
  // 2^bits - 1, the value Decode's upper bound stands for.
  double largest = 255;
  const std::uint8_t* data = nullptr;
  // Scratch that eval fills and linear and cubic read, shared by one evaluation.
  std::int32_t index[MAX_FUNCTION_INPUTS] = {};
  double fraction[MAX_FUNCTION_INPUTS] = {};
};

// The BitsPerSample values accepted for sampled functions.
bool known_sample_bits(int bits) {
  switch (bits) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// The bytes of a DataSource: a string's, or those a file holds now.
const std::uint8_t* source_bytes(OBJ* source, std::int64_t* length) {
  // A PDF reference is resolved first.
  load_if_pdfref(source);
  if (source->objtype() == STRING) {
    check_object_access(source, NEED_READ);
    *length = source->size;
    // String bytes are used in place, with the whole string as the data.
    return string_bytes(*source);
  }
  if (source->objtype() == PSFILE) {
    check_object_access(source, NEED_READ);
    FILTER* stream = check_stream(*source);
    if (stream->writing()) raise_invalidaccess();
    *length = stream->put_ptr - stream->get_ptr;
    // A file gives the bytes between get_ptr and put_ptr, which its buffer already holds; they are
    // used in place and not consumed.
    return stream->get_ptr;
  }
  error_typecheck();
}

std::unique_ptr<FUNCTION> build_sampled(const OBJ& dict) {
  auto f = std::make_unique<SAMPLED>();
  f->kind = FUNCTION_SAMPLED;
  read_common(*f, dict, true);
  OBJ* size = dict_get_required(dict, name_obj("Size"));
  load_if_pdfref(size);
  if (!is_array_object(size)) error_typecheck();
  check_object_access(size, NEED_READ);
  // Size needs one entry per input, each 1..32767.
  if (size->size != f->m) error_rangecheck();
  for (int i = 0; i < f->m; ++i) {
    const std::int32_t s = get_int(array_element(size, i));
    if (s < 1) error_rangecheck();
    if (s > 32767) error_limitcheck();
    f->size.push_back(s);
  }
  // Order 2 passes the range check and interpolates linearly, like 1.
  f->order = dict_get_int_range_opt(dict, name_obj("Order"), 1, 3, 1) == 3 ? 3 : 1;
  OBJ* source = dict_get_required(dict, name_obj("DataSource"));
  const std::int32_t bits = dict_get_int_range(dict, name_obj("BitsPerSample"), 1, 32);
  if (!known_sample_bits(bits)) {
    out_printf("bitspersample: %d\n", bits);
    error_rangecheck();
  }
  f->bits = bits;
  // For 32 bits the shift would reach the width of the type's range limit, so 2^32 - 1 is written
  // out. For example, bits = 8 gives 255.
  f->largest = bits == 32 ? 4294967295.0 : static_cast<double>((std::uint64_t{1} << bits) - 1);
  // samples starts at n and stride at n * bits, and each Size multiplies both. For example, n = 3,
  // bits = 8 and Size [2 4] give strides 24 and 48 and 24 samples; the cap is checked after every
  // product.
  std::int64_t samples = f->n, stride = std::int64_t{f->n} * bits;
  for (int i = 0; i < f->m; ++i) {
    f->stride.push_back(stride);
    samples *= f->size[i];
    if (samples > MAX_FUNCTION_SAMPLES) error_limitcheck();
    stride *= f->size[i];
  }
  if (!optional_numbers(dict, "Encode", 2 * f->m, f->encode))
    for (int i = 0; i < f->m; ++i) f->encode.insert(f->encode.end(), {0.0, f->size[i] - 1.0});
  // The default Decode is the Range.
  if (!optional_numbers(dict, "Decode", 2 * f->n, f->decode)) f->decode = f->range;
  std::int64_t available = 0;
  f->data = source_bytes(source, &available);
  // The source must hold ceil(samples * bits / 8) bytes; for example, 24 samples of 8 bits need
  // 24.
  if ((samples * bits + 7) / 8 > available) error_rangecheck();
  return f;
}

// ---- exponential ----

class EXPONENTIAL final : public FUNCTION {
public:
  int eval(const double* in, double* out) override {
    const double x = clip(in[0], domain.data());
    // x = 0 with a positive exponent gives 0 without calling pow. For example, N = 2 and x = 0.5
    // give p = 0.25, so each output is C0 + 0.25 (C1 - C0).
    const double p = x == 0 && exponent > 0 ? 0.0 : std::pow(x, exponent);
    for (int j = 0; j < n; ++j) out[j] = c0[j] + p * (c1[j] - c0[j]);
    clip_outputs(*this, out);
    return n;
  }
  std::vector<double> c0, c1;
  double exponent = 1;
};

std::vector<double> coefficients(const OBJ& dict, const char* name) {
  OBJ* cell = dict_get_required(dict, name_obj(name));
  load_if_pdfref(cell);
  // A single number is accepted in place of an array and gives one coefficient.
  if (cell->objclass() == (REAL & CLASS_MASK)) {
    const double v = get_number(cell);
    if (!std::isfinite(v)) error_rangecheck();
    return {v};
  }
  std::vector<double> v = number_array(cell);
  // One to 16 coefficients.
  if (v.empty() || v.size() > 16) error_rangecheck();
  return v;
}

std::unique_ptr<FUNCTION> build_exponential(const OBJ& dict) {
  auto f = std::make_unique<EXPONENTIAL>();
  f->kind = FUNCTION_EXPONENTIAL;
  read_common(*f, dict, false);
  f->c0 = coefficients(dict, "C0");
  f->c1 = coefficients(dict, "C1");
  if (f->c1.size() != f->c0.size()) error_rangecheck();
  // When Range was given, its pair count must equal C0's length.
  if (f->n && static_cast<std::size_t>(f->n) != f->c0.size()) error_rangecheck();
  f->n = static_cast<int>(f->c0.size());
  f->exponent = dict_get_number(dict, name_obj("N"));
  if (!std::isfinite(f->exponent)) error_rangecheck();
  const double lo = f->domain[0], hi = f->domain[1];
  // A non-integer N needs a Domain that does not go below 0, and a negative N needs a Domain that
  // excludes 0, so pow stays finite.
  if (f->exponent != std::floor(f->exponent) && lo < 0) error_rangecheck();
  if (f->exponent < 0 && lo <= 0 && hi >= 0) error_rangecheck();
  return f;
}

// ---- stitching and arrays ----

class STITCHING final : public FUNCTION {
public:
  int eval(const double* in, double* out) override {
    const double x = clip(in[0], domain.data());
    const int k = static_cast<int>(parts.size());
    int d = 0;
    // x at the start of the Domain takes Encode's first value without a search.
    double t = encode[0];
    if (x != domain[0]) {
      while (d < k - 1 && !(x < bounds[d + 1])) ++d;
      t = function_interpolate(x, bounds[d], bounds[d + 1], encode[2 * d], encode[2 * d + 1]);
    }
    // The part writes straight into out, and the result is then clipped to this function's own
    // Range.
    parts[d]->eval(&t, out);
    clip_outputs(*this, out);
    return n;
  }
  std::vector<std::unique_ptr<FUNCTION>> parts;
  std::vector<double> bounds;  // k + 1: Domain0, Bounds..., Domain1
  std::vector<double> encode;
};

// The functions of an array, each built one level deeper.
std::vector<std::unique_ptr<FUNCTION>> build_parts(OBJ* array, FUNCTION_BUILD& build) {
  load_if_pdfref(array);
  if (!is_array_object(array)) error_typecheck();
  check_object_access(array, NEED_READ);
  if (array->size == 0) error_rangecheck();
  // The array is held where the collector sees it while its elements are built, and it is read
  // through the held copy.
  STACKOBJECT hold(*array);
  std::vector<std::unique_ptr<FUNCTION>> parts;
  for (int i = 0; i < hold.obj.size; ++i) parts.push_back(create(*array_element(&hold.obj, i), build));
  return parts;
}

std::unique_ptr<FUNCTION> build_stitching(const OBJ& dict, FUNCTION_BUILD& build) {
  auto f = std::make_unique<STITCHING>();
  f->kind = FUNCTION_STITCHING;
  read_common(*f, dict, false);
  f->parts = build_parts(dict_get_required(dict, name_obj("Functions")), build);
  const int k = static_cast<int>(f->parts.size());
  // Every part must take one input and give as many outputs as the first part.
  const int outputs = f->parts[0]->n;
  for (const auto& p : f->parts)
    if (p->m != 1 || p->n != outputs) error_typecheck();
  if (f->n == 0) f->n = outputs;
  if (f->n != outputs) error_typecheck();
  // Stitching requires Encode with 2k numbers and Bounds with k - 1. Either key missing is
  // undefined, and a wrong size is rangecheck.
  if (!optional_numbers(dict, "Encode", 2 * k, f->encode)) error_undefined();
  std::vector<double> inner;
  if (!optional_numbers(dict, "Bounds", k - 1, inner)) error_undefined();
  f->bounds.push_back(f->domain[0]);
  f->bounds.insert(f->bounds.end(), inner.begin(), inner.end());
  f->bounds.push_back(f->domain[1]);
  // The bounds, from the Domain start through the inner Bounds to the Domain end, must not
  // decrease.
  for (int i = 0; i < k; ++i)
    if (f->bounds[i] > f->bounds[i + 1]) error_rangecheck();
  // With a Range, each part's range is narrowed to its intersection with that Range, or set to it
  // when the part has none; an empty intersection is typecheck.
  if (!f->range.empty())
    for (auto& p : f->parts) {
      if (p->range.empty()) {
        p->range = f->range;
        continue;
      }
      for (int j = 0; j < f->n; ++j) {
        p->range[2 * j] = std::max(p->range[2 * j], f->range[2 * j]);
        p->range[2 * j + 1] = std::min(p->range[2 * j + 1], f->range[2 * j + 1]);
        if (p->range[2 * j] > p->range[2 * j + 1]) error_typecheck();
      }
    }
  return f;
}

class ARRAY_FUNCTION final : public FUNCTION {
public:
  int eval(const double* in, double* out) override {
    // Every part gets all m inputs and writes one output into its own slot.
    for (int j = 0; j < n; ++j) parts[j]->eval(in, &out[j]);
    return n;
  }
  std::vector<std::unique_ptr<FUNCTION>> parts;
};

std::unique_ptr<FUNCTION> build_array(OBJ* array, FUNCTION_BUILD& build) {
  auto f = std::make_unique<ARRAY_FUNCTION>();
  f->kind = FUNCTION_ARRAY;
  f->parts = build_parts(array, build);
  // At most MAX_FUNCTION_OUTPUTS parts, each with one output and the first part's input count; the
  // array takes the first part's domain.
  if (f->parts.size() > static_cast<std::size_t>(MAX_FUNCTION_OUTPUTS)) error_limitcheck();
  f->m = f->parts[0]->m;
  for (const auto& p : f->parts)
    if (p->n != 1 || p->m != f->m) error_rangecheck();
  f->n = static_cast<int>(f->parts.size());
  f->domain = f->parts[0]->domain;
  return f;
}

std::unique_ptr<FUNCTION> create(OBJ object, FUNCTION_BUILD& build) {
  // The check comes before depth rises, so a tree MAX_FUNCTION_DEPTH levels deep is allowed. Nodes
  // count every function begun, which stops a reference cycle at MAX_FUNCTION_DEPTH and a wide
  // tree at MAX_FUNCTION_NODES.
  if (build.depth >= MAX_FUNCTION_DEPTH || ++build.nodes > MAX_FUNCTION_NODES) raise_limitcheck();
  load_if_pdfref(&object);
  // The loaded object is held for the collector while its parts are built.
  STACKOBJECT hold(object);
  ++build.depth;
  std::unique_ptr<FUNCTION> f;
  if (is_array_object(&object)) {
    check_object_access(&object, NEED_READ);
    f = build_array(&hold.obj, build);
  } else {
    if (object.objtype() != DICT) error_typecheck();
    check_object_access(&object, NEED_READ);
    const std::int32_t type = dict_get_int_range(object, name_obj("FunctionType"), 0, 4);
    switch (type) {
      case 0: f = build_sampled(object); break;
      case 2: f = build_exponential(object); break;
      case 3: f = build_stitching(object, build); break;
      // FunctionType 1 is printed and refused; 4 and any other value reach default and are
      // rangecheck.
      case 1:
        out_printf("functiontype: %d\n", type);
        raise_rangecheck();
      default: raise_rangecheck();
    }
  }
  // Depth is restored only on normal return; each function_create starts a fresh FUNCTION_BUILD,
  // so an error cannot carry a count into the next build.
  --build.depth;
  return f;
}

// dict-or-array -> outputs, over the inputs under it.
void op_eval_function(OBJ*) {
  check_stack_count(1);
  OBJ* operand = opnd(1);
  load_if_pdfref(operand);
  if (operand->objtype() != DICT && !is_array_object(operand)) raise_typecheck();
  check_object_access(operand, NEED_READ);
  // The operand is held and popped before evaluation, so the inputs under it are on top. If
  // evaluation raises, the function object is pushed back so the operand is on the stack again,
  // and f is freed as the error unwinds.
  STACKOBJECT hold(*operand);
  std::unique_ptr<FUNCTION> f = function_create(hold.obj);
  op_pop(1);
  try {
    f->eval_on_stack();
  } catch (const PS_UNWIND&) {
    check_room(1);
    ps_push(hold.obj);
    throw;
  }
}

const OPENTRY function_ops[] = {
    {"evalfun", op_eval_function},
};

}  // namespace

const OBJ* evaluated_function(const OBJ& proc) {
  // Matches exactly a two-element executable array holding a dictionary or array and then the
  // evalfun operator.
  if (proc.objclass() != (ARRAY & CLASS_MASK) || !proc.is_exec() || proc.size != 2) return nullptr;
  OBJ p = proc;
  const OBJ* f = array_element(&p, 0);
  const OBJ* op = array_element(&p, 1);
  if (op->objtype() != OPERATOR) return nullptr;
  if (std::string_view(operator_name_text(static_cast<int>(op->value))) != "evalfun") return nullptr;
  if (f->objtype() != DICT && f->objclass() != (ARRAY & CLASS_MASK)) return nullptr;
  return f;
}

double function_interpolate(double x, double x0, double x1, double y0, double y1) {
  // A zero-width interval returns y0; otherwise the mapping is linear, so x = 2 in 0..4 onto
  // 10..20 gives 15.
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

int FUNCTION::eval_on_stack() {
  // All inputs are read before any pop, so a typecheck leaves the stack as it was. in[0] is the
  // deepest of the m operands.
  if (op_count() < m) raise_stackunderflow();
  double in[MAX_FUNCTION_INPUTS];
  for (int i = 0; i < m; ++i) {
    OBJ* o = opnd(m - i);
    if (o->objclass() != (REAL & CLASS_MASK)) raise_typecheck();
    in[i] = get_number(o);
  }
  double out[MAX_FUNCTION_OUTPUTS];
  eval(in, out);
  // The inputs are popped only after eval; outputs are pushed in order, so output 0 ends up
  // deepest.
  op_pop(m);
  check_room(n);
  for (int j = 0; j < n; ++j) push_real(out[j]);
  return n;
}

std::unique_ptr<FUNCTION> function_create(const OBJ& function) {
  FUNCTION_BUILD build;
  return create(function, build);
}

void register_function_operators() { register_operators(OPDICT::internal, function_ops); }

}  // namespace q5
