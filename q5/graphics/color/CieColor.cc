/*
 * Reads CIE-based colour space and colour rendering dictionaries into compiled CIESPACE and CRD
 * objects, checking each entry's type, access, length and range, and then uses them to convert
 * colours. cie_decode takes a colour's components through the DEF(G) table stage when there is
 * one, then the ABC and LMN decoding stages, to X Y Z. cie_render takes X Y Z through MatrixPQR,
 * the TransformPQR procedures, the inverse matrix, the LMN and ABC encoding stages and an optional
 * RenderTable, or through a fixed sRGB conversion when no rendering dictionary is set. PostScript
 * procedures run one number at a time through the operand stack inside a FENCED_PROCEDURE_BATCH.
 * The operators, colour space hooks and collector marking of every object the compiled forms hold
 * are also registered and defined here.
 */
#include "q5/graphics/color/CieColor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/CieCompiled.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// A fresh name object for each lookup, used as a dictionary key.
OBJ key(const char* text) { return name_obj(text); }

// ---- reading dictionaries ----

OBJ array_at(const OBJ& array, int i) {
  // array_element takes a non-const pointer, so the const argument is copied first, and
  // load_if_pdfref is applied to the element before it is returned.
  OBJ a = array;
  OBJ e = *array_element(&a, i);
  load_if_pdfref(&e);
  return e;
}

// The array under the key, or null when absent; typecheck unless an array,
// rangecheck unless `length` long, invalidaccess when unreadable.
OBJ* array_entry(const OBJ& dict, const char* name, int length) {
  OBJ* o = dict_get_noted(dict, key(name));
  if (!o) return nullptr;
  if (o->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(o, NEED_READ);
  // The checks run in a fixed order, so a wrong type reports typecheck before an unreadable array
  // reports invalidaccess, and both come before a wrong length.
  if (o->size != length) raise_rangecheck();
  return o;
}

// n numbers of the array entry into out; false when absent.
bool numbers(const OBJ& dict, const char* name, int n, double* out) {
  OBJ* a = array_entry(dict, name, n);
  if (!a) return false;
  for (int i = 0; i < n; ++i) {
    OBJ e = array_at(*a, i);
    // A non-finite number raises undefinedresult here, so the clamps, matrices and procedures fed
    // from these entries never see infinity or NaN.
    out[i] = get_number(&e);
    if (!std::isfinite(out[i])) raise_undefinedresult();
  }
  return true;
}

// v holds six numbers, so n is at most 3. When the key is absent, out keeps the caller's defaults,
// as RangeA keeps {0, 1}; each pair read must have its low end strictly below its high end, so [0
// 1 1 1] fails on the second pair.
void ranges(const OBJ& dict, const char* name, int n, double out[][2]) {
  double v[6];
  if (!numbers(dict, name, 2 * n, v)) return;
  for (int i = 0; i < n; ++i) {
    if (!(v[2 * i] < v[2 * i + 1])) raise_rangecheck();
    out[i][0] = v[2 * i];
    out[i][1] = v[2 * i + 1];
  }
}

void matrix(const OBJ& dict, const char* name, CIE_STAGE& stage) {
  double v[9];
  if (!numbers(dict, name, 9, v)) return;
  // Row-major: the fifth number, v[4], lands in matrix[1][1] and v[5] in matrix[1][2]. An absent
  // key leaves the stage's matrix as it was.
  for (int i = 0; i < 9; ++i) stage.matrix[i / 3][i % 3] = v[i];
}

const OBJ& checked_procedure(const OBJ& p) {
  // A procedure must be an executable array with execute access; anything else is a typecheck or
  // invalidaccess.
  if (p.objclass() != (ARRAY & CLASS_MASK) || !p.is_exec()) raise_typecheck();
  check_object_access(&p, NEED_EXECUTE);
  return p;
}

void procedures(const OBJ& dict, const char* name, OBJ out[3]) {
  OBJ* a = array_entry(dict, name, 3);
  if (!a) return;
  for (int i = 0; i < 3; ++i) out[i] = checked_procedure(array_at(*a, i));
}

// A null object or a zero-length procedure counts as no procedure: cie_proc and cie_invert then
// pass their value through unchanged.
bool is_empty(const OBJ& proc) { return proc.objtype() == NULLTYPE || proc.size == 0; }

void finish_stage(CIE_STAGE& s) {
  // Cached so decode_stage, encode_stage and procs_of can skip work; identity needs exactly 1 on
  // the diagonal and exactly 0 elsewhere.
  s.no_procs = is_empty(s.procs[0]) && is_empty(s.procs[1]) && is_empty(s.procs[2]);
  s.identity = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s.identity = s.identity && s.matrix[i][j] == (i == j ? 1.0 : 0.0);
}

// Appends `count` strings of `each` bytes from an array to the table.
void append_strings(const OBJ& strings, int count, std::size_t each, DEF_TABLE& t) {
  if (strings.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&strings, NEED_READ);
  if (strings.size != count) raise_rangecheck();
  for (int i = 0; i < count; ++i) {
    OBJ str = array_at(strings, i);
    if (str.objtype() != STRING) raise_typecheck();
    check_object_access(&str, NEED_READ);
    if (static_cast<std::size_t>(str.size) != each) raise_rangecheck();
    const std::uint8_t* b = string_bytes(str);
    // Bytes go on in array order, so the table ends up laid out with its first index outermost,
    // the order def_lookup builds its index in.
    t.bytes.insert(t.bytes.end(), b, b + each);
  }
}

// The Table of a CIEBasedDEF(G) dictionary: [NH NI NJ strings] with NH
// strings of NI x NJ entries of 3 bytes, or [NH NI NJ NK arrays] with NH
// arrays of NI strings of NJ x NK entries.
void def_table(const OBJ& dict, DEF_TABLE& t) {
  const int n = t.n;
  // The Table array holds n sizes followed by one strings entry; without it the dictionary is
  // undefined.
  OBJ* a = array_entry(dict, "Table", n + 1);
  if (!a) raise_undefined();
  std::size_t entries = 1;
  for (int i = 0; i < n; ++i) {
    OBJ e = array_at(*a, i);
    if (e.objtype() != xINT) raise_typecheck();
    // Each size is 1 to 65535, and the running entry count is checked after every factor, so an
    // oversized table is refused before the next factor multiplies it further.
    if (e.ivalue() < 1 || e.ivalue() > 65535) raise_rangecheck();
    t.size[i] = static_cast<int>(e.ivalue());
    entries *= static_cast<std::size_t>(t.size[i]);
    if (entries * 3 > MAX_DEF_TABLE_BYTES) raise_limitcheck();
  }
  t.bytes.reserve(entries * 3);
  const OBJ outer = array_at(*a, n);
  if (n == 3) {
    // Three dimensions: NH strings of NI x NJ x 3 bytes; sizes 2 3 4 need two strings of 36 bytes
    // each.
    append_strings(outer, t.size[0], std::size_t{3} * t.size[1] * t.size[2], t);
    return;
  }
  // Four dimensions: an array of NH arrays, each holding NI strings of NJ x NK x 3 bytes.
  if (outer.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&outer, NEED_READ);
  if (outer.size != t.size[0]) raise_rangecheck();
  for (int h = 0; h < t.size[0]; ++h)
    append_strings(array_at(outer, h), t.size[1], std::size_t{3} * t.size[2] * t.size[3], t);
}

void def_stage(const OBJ& dict, bool four, DEF_TABLE& t) {
  // n is set first because every loop below and def_table read it.
  t.n = four ? 4 : 3;
  double v[8];
  if (numbers(dict, four ? "RangeDEFG" : "RangeDEF", 2 * t.n, v))
    for (int i = 0; i < t.n; ++i) t.range[i][0] = v[2 * i], t.range[i][1] = v[2 * i + 1];
  if (numbers(dict, four ? "RangeHIJK" : "RangeHIJ", 2 * t.n, v))
    for (int i = 0; i < t.n; ++i) t.hijk[i][0] = v[2 * i], t.hijk[i][1] = v[2 * i + 1];
  // Runs whether or not the ranges were read, so the values the table already held must also be
  // increasing.
  for (int i = 0; i < t.n; ++i)
    if (!(t.range[i][0] < t.range[i][1]) || !(t.hijk[i][0] < t.hijk[i][1])) raise_rangecheck();
  // DecodeDEF(G) is optional; when absent the procedures are left as they were.
  if (OBJ* a = array_entry(dict, four ? "DecodeDEFG" : "DecodeDEF", t.n))
    for (int i = 0; i < t.n; ++i) t.procs[i] = checked_procedure(array_at(*a, i));
  def_table(dict, t);
}

void white_and_black(const OBJ& dict, double white[3], double black[3]) {
  if (!numbers(dict, "WhitePoint", 3, white)) raise_undefined();
  // WhitePoint is required with X and Z positive and Y exactly 1; BlackPoint is optional, and only
  // its X and Z are checked for being non-negative.
  if (!(white[0] > 0 && white[1] == 1 && white[2] > 0)) raise_rangecheck();
  if (numbers(dict, "BlackPoint", 3, black) && !(black[0] >= 0 && black[2] >= 0)) raise_rangecheck();
}

std::uint32_t dict_id(const OBJ& dict) { return dict_header(dict)->id; }

// ---- running procedures ----

}  // namespace

// Runs one procedure on one number: the depth is noted before the push, the procedure must leave
// at least one value above it, the top is taken, and everything above the depth is popped, so
// extra results are dropped.
double cie_proc(const OBJ& proc, double v) {
  if (is_empty(proc)) return v;
  const OBJ procedure = proc;  // the push below may move an operand-stack `proc`
  const std::int32_t depth = op_count();
  check_room(1);
  push_real(v);
  run_fenced_color_procedure(procedure, 1);
  // The procedure left nothing new, having consumed its operand without a result.
  if (op_count() <= depth) raise_typecheck();
  const double r = get_number(opnd(1));
  op_pop(op_count() - depth);
  if (!std::isfinite(r)) raise_undefinedresult();
  return r;
}

namespace {

double run_proc(const OBJ& proc, double v) { return cie_proc(proc, v); }

// Row vector times matrix: component j of the result sums v[i] * m[i][j], so m[1][0] weighs v[1]
// into the new v[0]. All three are computed before any write-back because each uses the whole
// original vector.
void times(const double m[3][3], double v[3]) {
  const double x = v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0];
  const double y = v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1];
  const double z = v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2];
  v[0] = x, v[1] = y, v[2] = z;
}

void clamp_to(const double range[3][2], double v[3]) {
  // The ranges read through ranges() have low below high, as std::clamp requires.
  for (int i = 0; i < 3; ++i) v[i] = std::clamp(v[i], range[i][0], range[i][1]);
}

void procs_of(const CIE_STAGE& s, double v[3]) {
  if (s.no_procs) return;
  for (int i = 0; i < 3; ++i) v[i] = run_proc(s.procs[i], v[i]);
}

// A decoding stage: clamp, procedures, matrix.
void decode_stage(const CIE_STAGE& s, double v[3]) {
  clamp_to(s.range, v);
  procs_of(s, v);
  // Decoding applies the matrix last; encode_stage below applies it first, the reverse order.
  if (!s.identity) times(s.matrix, v);
}

// A rendering stage: matrix, encodings, clamp.
void encode_stage(const CIE_STAGE& s, double v[3]) {
  if (!s.identity) times(s.matrix, v);
  procs_of(s, v);
  clamp_to(s.range, v);
}

// An operand of TransformPQR: a read-only array of X Y Z P Q R, in global
// VM so that no restore takes it from the rendering object.
OBJ pqr_operand(const double xyz[3], const double m[3][3]) {
  // Six entries: X Y Z as given, then P Q R as X Y Z times the matrix; with an identity matrix the
  // array reads X Y Z X Y Z. Access is narrowed to read-only only after the entries are filled.
  OBJ a = make_array(6, 0);
  double pqr[3] = {xyz[0], xyz[1], xyz[2]};
  times(m, pqr);
  OBJ* e = array_elements(a);
  for (int i = 0; i < 3; ++i) e[i] = real_obj(xyz[i]), e[3 + i] = real_obj(pqr[i]);
  a.set_access(ACCESS_READONLY);
  return a;
}

// Trilinear lookup: each input is clamped to 0..1 and scaled to its grid, so with na = 5 an input
// of 0.3 gives p = 1.2, base 1 and frac 0.2; each of the eight corners takes the lower or upper
// line per axis by its bits, weighted by the product of the fractions.
double lookup_table(const RENDER_TABLE& t, const double in[3], int j) {
  const int sizes[3] = {t.na, t.nb, t.nc};
  int base[3];
  double frac[3];
  for (int i = 0; i < 3; ++i) {
    const double p = std::clamp(in[i], 0.0, 1.0) * (sizes[i] - 1);
    base[i] = static_cast<int>(std::floor(p));
    frac[i] = p - base[i];
  }
  double sum = 0;
  for (int corner = 0; corner < 8; ++corner) {
    double w = 1;
    int at[3];
    bool skip = false;
    for (int i = 0; i < 3; ++i) {
      const int up = (corner >> i) & 1;
      w *= up ? frac[i] : 1 - frac[i];
      at[i] = base[i] + up;
      skip = skip || at[i] >= sizes[i];
    }
    // A corner past the grid end arises only for an input of exactly 1, where base is the last
    // line and frac is 0, so skipping it drops nothing.
    if (w == 0 || skip) continue;
    sum += w * t.at(at[0], at[1], at[2], j);
  }
  // Table bytes run 0 to 255, so the result runs 0 to 1.
  return sum / 255.0;
}

// sRGB's companding curve.
double srgb_curve(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

CIE_RESULT standard_render(const double xyz[3], const double white[3], std::int32_t process_model) {
  // The space's white becomes sRGB's (D65), component by component.
  static const double d65[3] = {0.9505, 1.0, 1.089};
  double v[3];
  // Each component is scaled by D65 over the space's own white, so a space whose white is D65
  // passes X Y Z through unchanged.
  for (int i = 0; i < 3; ++i) v[i] = xyz[i] * d65[i] / white[i];
  const double r = 3.2406 * v[0] - 1.5372 * v[1] - 0.4986 * v[2];
  const double g = -0.9689 * v[0] + 1.8758 * v[1] + 0.0415 * v[2];
  const double b = 0.0557 * v[0] - 0.2040 * v[1] + 1.0570 * v[2];
  CIE_RESULT out;
  out.family = color_families().rgb;
  out.values[0] = srgb_curve(r), out.values[1] = srgb_curve(g), out.values[2] = srgb_curve(b);
  // Under a gray process model the result is the curve of the scaled Y alone; the r g b values
  // computed above are overwritten.
  if (process_model == color_families().gray) {
    out.family = color_families().gray;
    out.values[0] = srgb_curve(v[1]);
  }
  return out;
}

// ---- the operators and hooks ----

void op_setcolorrendering(OBJ*) {
  check_stack_count(1);
  OBJ* dict = opnd(1);
  if (dict->objtype() != DICT) raise_typecheck();
  check_object_access(dict, NEED_READ);
  // crd_build raises before anything changes, so a bad dictionary leaves the current rendering and
  // the operand in place.
  common::Ref<CRD> crd = crd_build(*dict);
  gstate.crd = crd;
  // The current colour gets a new id once the rendering it is drawn under has changed.
  dcolor_new_id(gstate.color);
  op_pop(1);
}

void op_currentcolorrendering(OBJ*) {
  check_room(1);
  // The stored dictionary of the current rendering, or null when none is set.
  ps_push(gstate.crd ? gstate.crd->dict : null_obj());
}

void op_pdf_lab_finv(OBJ*) {
  check_stack_count(1);
  // The operand is read before it is popped, and the result is pushed in its place.
  const double y = pdf_lab_finv_value(get_number(opnd(1)));
  op_pop(1);
  push_real(y);
}

void install_space(int family, const OBJ& dict) {
  // Built before any state changes, so a failing dictionary leaves the current colour space as it
  // was.
  common::Ref<CIESPACE> space = ciespace_build(family, dict);
  gstate.cie = space;
  dcolor_set_family(gstate.color, family);
}

void set_color(int count) {
  double v[4];
  // The first component lies deepest: with count 3, v[0] is opnd(3) and v[2] is opnd(1). The
  // operands are not popped here.
  for (int i = 0; i < count && i < 4; ++i) v[i] = get_number(opnd(count - i));
  dcolor_set_values(gstate.color, v);
}

const OPENTRY cie_ops[] = {
    {"setcolorrendering", op_setcolorrendering},
    {"currentcolorrendering", op_currentcolorrendering},
};
const OPENTRY pdf_ops[] = {
    {"pdf_lab_finv", op_pdf_lab_finv},
};

}  // namespace

// Gauss-Jordan elimination with partial pivoting on m augmented by the identity; once the left
// half is reduced, the right half is the inverse.
bool invert_matrix3(const double m[3][3], double out[3][3]) {
  double a[3][6];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) a[i][j] = j < 3 ? m[i][j] : (j - 3 == i ? 1.0 : 0.0);
  double scale = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) scale = std::max(scale, std::fabs(m[i][j]));
  // scale is the largest entry's magnitude; an all-zero or non-finite matrix is refused outright.
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // A pivot below 1e-12 of the largest entry counts as singular, so a near-singular matrix gives
    // false instead of huge entries.
    if (std::fabs(a[pivot][col]) <= 1e-12 * scale) return false;
    std::swap(a[pivot], a[col]);
    const double p = a[col][col];
    for (double& v : a[col]) v /= p;
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int j = 0; j < 6; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][j + 3];
  return true;
}

// Finds the x at which the component's procedure gives y, starting from y and the range's other
// end b. An empty procedure returns y itself.
double cie_invert(const CIE_STAGE& stage, int component, double y, double b) {
  const OBJ& proc = stage.procs[component];
  if (is_empty(proc)) return y;
  auto f = [&](double x) { return run_proc(proc, x) - y; };
  double x0 = y, x1 = b, f0 = f(x0), f1 = f(x1);
  // Residuals are measured relative to the width between y and b, so the 0.000004 tolerance scales
  // with the range.
  const double inv = std::fabs(1 / (y - b));
  double x = x0;
  for (int step = 1; step <= 64; ++step) {
    // Odd steps bisect while the two points bracket the root; otherwise a secant step is taken,
    // or, when both values are equal, a step past x0 away from x1.
    if ((step & 1) && f1 * f0 < 0)
      x = (x0 + x1) / 2;
    else if (f0 == f1)
      x = 3 * x0 - 2 * x1;
    else
      x = x0 - f0 * (x1 - x0) / (f1 - f0);
    const double fn = f(x);
    if (std::fabs(fn) * inv < 0.000004) return x;
    // The old x0 becomes x1 when the new point's sign differs from f0's and the pair was
    // bracketing or f0 was the better point, or when nothing brackets and f1 is the worse;
    // otherwise x1 stays.
    if (((fn < 0) != (f0 < 0) && (f1 * f0 < 0 || std::fabs(f0) < std::fabs(f1))) ||
        (fn * f0 >= 0 && fn * f1 >= 0 && std::fabs(f1) > std::fabs(f0)))
      x1 = x0, f1 = f0;
    x0 = x, f0 = fn;
  }
  // After 64 steps without meeting the tolerance the last estimate is returned with a console
  // message.
  err_puts(" CIE invert iteration error\n");
  return x;
}

common::Ref<CIESPACE> ciespace_build(std::int32_t family, const OBJ& dict) {
  const COLOR_FAMILIES& f = color_families();
  auto space = common::MakeRef<CIESPACE>();
  space->family = family;
  space->dict = dict;
  // The dictionary's id shifted left, with the family's lowest bit in bit 0.
  space->id = (dict_id(dict) << 1) | (static_cast<std::uint32_t>(family) & 1);
  white_and_black(dict, space->white, space->black);
  if (family == f.cie_a) {
    double range[1][2] = {{0, 1}};
    ranges(dict, "RangeA", 1, range);
    space->abc.range[0][0] = range[0][0], space->abc.range[0][1] = range[0][1];
    double row[3] = {1, 1, 1};
    numbers(dict, "MatrixA", 3, row);
    // MatrixA fills the first row of the ABC matrix and leaves the other rows zero, so only A
    // reaches L M N; the unused second and third inputs contribute nothing.
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) space->abc.matrix[i][j] = i == 0 ? row[j] : 0.0;
    // DecodeA is a single procedure, not an array of three, and goes into the first slot only.
    if (OBJ* decode = dict_get_noted(dict, key("DecodeA"))) space->abc.procs[0] = checked_procedure(*decode);
  } else if (family == f.cie_abc || family == f.cie_def || family == f.cie_defg) {
    // DEF and DEFG spaces read their table stage first; the ABC stage is read for all three
    // families.
    if (family != f.cie_abc) def_stage(dict, family == f.cie_defg, space->def);
    ranges(dict, "RangeABC", 3, space->abc.range);
    matrix(dict, "MatrixABC", space->abc);
    procedures(dict, "DecodeABC", space->abc.procs);
  }
  // Every family has the LMN stage, and CIEBasedA relies on it after its single-input A stage.
  ranges(dict, "RangeLMN", 3, space->lmn.range);
  matrix(dict, "MatrixLMN", space->lmn);
  procedures(dict, "DecodeLMN", space->lmn.procs);
  finish_stage(space->abc);
  finish_stage(space->lmn);
  if (family == f.cie_a) space->abc.identity = false;
  return space;
}

common::Ref<CRD> crd_build(const OBJ& dict) {
  auto crd = common::MakeRef<CRD>();
  crd->dict = dict;
  crd->id = dict_id(dict);
  // Only rendering type 1 is accepted.
  if (dict_get_int(dict, key("ColorRenderingType")) != 1) raise_rangecheck();
  white_and_black(dict, crd->white, crd->black);
  ranges(dict, "RangePQR", 3, crd->pqr.range);
  ranges(dict, "RangeLMN", 3, crd->lmn.range);
  ranges(dict, "RangeABC", 3, crd->abc.range);
  matrix(dict, "MatrixPQR", crd->pqr);
  matrix(dict, "MatrixLMN", crd->lmn);
  matrix(dict, "MatrixABC", crd->abc);
  procedures(dict, "EncodeLMN", crd->lmn.procs);
  procedures(dict, "EncodeABC", crd->abc.procs);
  // TransformPQR is required, and array_entry checks it is three long before procedures reads it.
  if (!array_entry(dict, "TransformPQR", 3)) raise_undefined();
  procedures(dict, "TransformPQR", crd->transform_pqr);
  // A permutation or any other regular MatrixPQR inverts; a singular one
  // could only give infinities.
  if (!invert_matrix3(crd->pqr.matrix, crd->pqr_inverse)) raise_rangecheck();

  if (OBJ* t = dict_get_noted(dict, key("RenderTable"))) {
    if (t->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
    check_object_access(t, NEED_READ);
    // [NA NB NC strings m procedures...]: the length must be 8 or 9, and below it must equal 5
    // plus m, so m = 3 needs eight elements.
    if (t->size != 8 && t->size != 9) raise_rangecheck();
    RENDER_TABLE& table = crd->table;
    int* sizes[4] = {&table.na, &table.nb, &table.nc, &table.m};
    // Elements 0 to 2 go to na, nb, nc and element 4 to m; element 3 is the strings array, read
    // after the sizes are checked.
    for (int i : {0, 1, 2, 4}) {
      OBJ e = array_at(*t, i);
      if (e.objtype() != xINT) raise_typecheck();
      *sizes[i == 4 ? 3 : i] = e.ivalue();
    }
    for (int i = 0; i < 3; ++i)
      if (*sizes[i] < 2 || *sizes[i] > 128) raise_rangecheck();
    if (table.m < 3 || table.m > 4 || t->size != 5 + table.m) raise_rangecheck();
    OBJ strings = array_at(*t, 3);
    if (strings.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
    check_object_access(&strings, NEED_READ);
    if (strings.size != table.na) raise_rangecheck();
    // Each string holds NB x NC x m bytes: a 2 x 2 x 2 table with m = 3 needs two strings of 12
    // bytes.
    const std::size_t each = static_cast<std::size_t>(table.nb) * table.nc * table.m;
    table.bytes.reserve(each * table.na);
    for (int a = 0; a < table.na; ++a) {
      OBJ s = array_at(strings, a);
      if (s.objtype() != STRING) raise_typecheck();
      check_object_access(&s, NEED_READ);
      if (static_cast<std::size_t>(s.size) != each) raise_rangecheck();
      table.bytes.insert(table.bytes.end(), string_bytes(s), string_bytes(s) + each);
    }
    // One procedure per output, from element 5 on.
    for (int j = 0; j < table.m; ++j) table.procs[j] = checked_procedure(array_at(*t, 5 + j));
    table.no_procs = true;
    for (int j = 0; j < table.m; ++j) table.no_procs = table.no_procs && is_empty(table.procs[j]);
    for (int i = 0; i < 3; ++i) {
      table.in_low[i] = crd->abc.range[i][0];
      // Maps RangeABC onto 0..1 for lookup_table: a range of [0 2] gives low 0 and scale 0.5.
      // normalise stays set only when some range differs from [0 1].
      table.in_scale[i] = 1 / (crd->abc.range[i][1] - crd->abc.range[i][0]);
      table.normalise = table.normalise || crd->abc.range[i][0] != 0 || crd->abc.range[i][1] != 1;
    }
    crd->has_table = true;
  } else {
    // Without a table the ABC values are the final outputs, so each range is narrowed to within
    // 0..1: [-1 2] becomes [0 1].
    for (auto& r : crd->abc.range) r[0] = std::max(r[0], 0.0), r[1] = std::min(r[1], 1.0);
  }
  finish_stage(crd->pqr);
  finish_stage(crd->lmn);
  finish_stage(crd->abc);
  for (CIE_STAGE* s : {&crd->lmn, &crd->abc})
    for (int i = 0; i < 3; ++i) {
      // The values whose encodings land on each range end; the min and max keep the pair ordered
      // when the procedure decreases.
      double lo = cie_invert(*s, i, s->range[i][0], s->range[i][1]);
      double hi = cie_invert(*s, i, s->range[i][1], s->range[i][0]);
      s->inverse_range[i][0] = std::min(lo, hi);
      s->inverse_range[i][1] = std::max(lo, hi);
    }
  // Made last: no PostScript runs between here and the installation.
  crd->operands[2] = pqr_operand(crd->white, crd->pqr.matrix);
  crd->operands[3] = pqr_operand(crd->black, crd->pqr.matrix);
  return crd;
}

namespace {

// Where a DEF(G) component falls on the table's grid: clamped to RangeDEF(G),
// decoded, clamped to RangeHIJ(K); the grid line below and the weight of
// the one above.
void def_position(const DEF_TABLE& t, int i, double in, int* low, double* frac) {
  // Example: with RangeHIJ [0 1] and 5 lines, a decoded 0.6 gives position 2.4, low 2 and frac
  // 0.4; a decoded 1 gives position 4, low 3 and frac 1, so the top line gets all the weight. A
  // one-line axis keeps low 0 and frac 0.
  double v = std::clamp(in, t.range[i][0], t.range[i][1]);
  v = std::clamp(cie_proc(t.procs[i], v), t.hijk[i][0], t.hijk[i][1]);
  const double position = (v - t.hijk[i][0]) / (t.hijk[i][1] - t.hijk[i][0]) * (t.size[i] - 1);
  *low = std::min(static_cast<int>(position), std::max(t.size[i] - 2, 0));
  *frac = t.size[i] > 1 ? position - *low : 0;
}

// The table's entries at the grid positions, looked up multilinearly: the
// A B C in table units (0 to 255 over RangeABC).
void def_lookup(const DEF_TABLE& t, const int low[4], const double frac[4], double sum[3]) {
  sum[0] = sum[1] = sum[2] = 0;
  // 2^n corners; each bit picks the lower or upper line on its axis.
  for (int corner = 0; corner < (1 << t.n); ++corner) {
    double weight = 1;
    std::size_t index = 0;
    for (int i = 0; i < t.n; ++i) {
      const bool high = (corner >> i & 1) != 0;
      weight *= high ? frac[i] : 1 - frac[i];
      index = index * static_cast<std::size_t>(t.size[i]) + static_cast<std::size_t>(low[i] + (high && t.size[i] > 1));
    }
    if (weight == 0) continue;
    for (int c = 0; c < 3; ++c) sum[c] += weight * t.bytes[index * 3 + c];
  }
}

// The table stage of a DEF(G) colour: its A B C.
void def_decode(const CIESPACE& space, const double* in, double abc[3]) {
  const DEF_TABLE& t = space.def;
  int low[4] = {0, 0, 0, 0};
  double frac[4] = {0, 0, 0, 0};
  for (int i = 0; i < t.n; ++i) def_position(t, i, in[i], &low[i], &frac[i]);
  double sum[3];
  def_lookup(t, low, frac, sum);
  for (int c = 0; c < 3; ++c) {
    const double* r = space.abc.range[c];
    // Table units map onto RangeABC: 0 gives the low end and 255 the high end.
    abc[c] = r[0] + sum[c] / 255 * (r[1] - r[0]);
  }
}

}  // namespace

void cie_decode(const CIESPACE& space, const double* in, double xyz[3]) {
  // Every procedure run by the stages below runs inside this one batch.
  FENCED_PROCEDURE_BATCH batch;
  if (space.def.n > 0) {
    def_decode(space, in, xyz);
  } else {
    // Without a DEF(G) table the components go straight into the ABC stage.
    for (int i = 0; i < 3; ++i) xyz[i] = in[i];
  }
  decode_stage(space.abc, xyz);
  decode_stage(space.lmn, xyz);
}

// Precomputes each component's grid line and weight for every sample level, mapping level v to
// from + (to - from) * v / (levels - 1) over the decode range, 0 to 1 by default: with 256 levels,
// level 128 maps to 128/255.
void DEF_SAMPLER::build(const common::Ref<CIESPACE>& space, const double* decode, int levels) {
  space_ = space;
  const DEF_TABLE& t = space->def;
  for (int i = 0; i < t.n; ++i) {
    low_[i].resize(static_cast<std::size_t>(levels));
    frac_[i].resize(static_cast<std::size_t>(levels));
    const double from = decode ? decode[2 * i] : 0, to = decode ? decode[2 * i + 1] : 1;
    for (int v = 0; v < levels; ++v)
      def_position(t, i, from + (to - from) * v / (levels - 1), &low_[i][static_cast<std::size_t>(v)],
                   &frac_[i][static_cast<std::size_t>(v)]);
  }
}

void DEF_SAMPLER::abc(const std::uint16_t* samples, double out[3]) const {
  const DEF_TABLE& t = space_->def;
  int low[4] = {0, 0, 0, 0};
  double frac[4] = {0, 0, 0, 0};
  for (int i = 0; i < t.n; ++i) {
    // A sample past the last level is clamped to it.
    const std::size_t v = std::min<std::size_t>(samples[i], low_[i].size() - 1);
    low[i] = low_[i][v], frac[i] = frac_[i][v];
  }
  // The result stays in table units, 0 to 255; it is not scaled to RangeABC as def_decode does.
  def_lookup(t, low, frac, out);
}

void cie_transform(const CRD& crd_ref, const double white[3], const double black[3], double v[3]) {
  const CRD* crd = &crd_ref;
  // Runs only when some TransformPQR procedure is non-empty.
  if (!is_empty(crd->transform_pqr[0]) || !is_empty(crd->transform_pqr[1]) || !is_empty(crd->transform_pqr[2])) {
    const double points[6] = {white[0], white[1], white[2], black[0], black[1], black[2]};
    // The first two operands describe the source white and black, so they are rebuilt only when
    // those points differ from the last call's.
    if (!std::equal(points, points + 6, crd->source_points)) {
      crd->operands[0] = pqr_operand(white, crd->pqr.matrix);
      crd->operands[1] = pqr_operand(black, crd->pqr.matrix);
      std::copy(points, points + 6, crd->source_points);
    }
    for (int i = 0; i < 3; ++i) {
      if (is_empty(crd->transform_pqr[i])) continue;
      const std::int32_t depth = op_count();
      check_room(5);
      // Each procedure receives the operand arrays and then the value, five operands in all, and
      // must leave a result as in cie_proc.
      for (const OBJ& o : crd->operands) ps_push(o);
      push_real(v[i]);
      run_fenced_color_procedure(crd->transform_pqr[i], 5);
      if (op_count() <= depth) raise_typecheck();
      v[i] = get_number(opnd(1));
      op_pop(op_count() - depth);
      if (!std::isfinite(v[i])) raise_undefinedresult();
    }
  }
}

CIE_RESULT cie_render(const CRD* crd, const double xyz[3], const double white[3], const double black[3],
                      std::int32_t process_model) {
  FENCED_PROCEDURE_BATCH batch;
  if (!crd) return standard_render(xyz, white, process_model);
  double v[3] = {xyz[0], xyz[1], xyz[2]};
  times(crd->pqr.matrix, v);
  // Clamped before and after TransformPQR, so the procedures get and give values within RangePQR.
  clamp_to(crd->pqr.range, v);
  cie_transform(*crd, white, black, v);
  clamp_to(crd->pqr.range, v);
  times(crd->pqr_inverse, v);
  encode_stage(crd->lmn, v);
  encode_stage(crd->abc, v);
  CIE_RESULT out;
  const COLOR_FAMILIES& f = color_families();
  if (!crd->has_table) {
    // Without a table the encoded ABC values are the device values; under a gray process model the
    // first of them is read as gray.
    out.family = process_model == f.gray ? f.gray : f.rgb;
    for (int i = 0; i < 3; ++i) out.values[i] = v[i];
    return out;
  }
  const RENDER_TABLE& t = crd->table;
  if (t.normalise)
    for (int i = 0; i < 3; ++i) v[i] = (v[i] - t.in_low[i]) * t.in_scale[i];
  out.family = t.m == 3 ? f.rgb : f.cmyk;
  // Three outputs give RGB and four give CMYK; each output's table value then goes through its own
  // procedure.
  for (int j = 0; j < t.m; ++j) out.values[j] = run_proc(t.procs[j], lookup_table(t, v, j));
  return out;
}

CIE_RESULT cie_color_result(const GSTATE& gs) {
  const CIESPACE& space = *gs.cie;
  // Components the colour lacks start at -1, and the first stage's clamp moves them into range.
  double in[4] = {-1, -1, -1, -1};
  for (int i = 0; i < dcolor_count(gs.color) && i < 4; ++i) in[i] = dcolor_value(gs.color, i);
  double xyz[3];
  cie_decode(space, in, xyz);
  return cie_render(gs.crd.get(), xyz, space.white, space.black, gs.process_colormodel);
}

double pdf_lab_finv_value(double x) {
  // Piecewise: the cube at and above the threshold, a straight line below it.
  if (x >= 0.20689655172413793) return x * x * x;
  return 0.12841854934601662 * (x - 0.13793103448275862);
}

namespace {
void mark(const OBJ& o) {
  // Null slots, unset procedures and operands, are skipped.
  if (o.objtype() != NULLTYPE) gc_mark_object(o);
}
}  // namespace

void cie_gc_mark(const CIESPACE* space) {
  if (!space) return;
  // Marks the dictionary and every procedure the compiled space holds, so they stay alive while it
  // is in use.
  mark(space->dict);
  for (const OBJ& p : space->def.procs) mark(p);
  for (const CIE_STAGE* s : {&space->abc, &space->lmn})
    for (const OBJ& p : s->procs) mark(p);
}

void crd_gc_mark(const CRD* crd) {
  if (!crd) return;
  mark(crd->dict);
  for (const CIE_STAGE* s : {&crd->lmn, &crd->abc})
    for (const OBJ& p : s->procs) mark(p);
  for (const OBJ& p : crd->transform_pqr) mark(p);
  // The operand arrays are made by pqr_operand and held only by the rendering object, so they must
  // be marked here.
  for (const OBJ& o : crd->operands) mark(o);
  for (const OBJ& p : crd->table.procs) mark(p);
}

void register_cie_operators() {
  register_operators(OPDICT::system, cie_ops);
  register_operators(OPDICT::pdfsupport, pdf_ops);
  // The colour space code reaches install_space and set_color through these hooks.
  color_space_hooks.cie_install = install_space;
  color_space_hooks.cie_set_color = set_color;
  register_cie_compiled();
}

}  // namespace q5
