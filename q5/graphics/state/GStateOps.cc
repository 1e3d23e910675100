/*
 * Implements the systemdict operators that set and read single members of the global graphics
 * state: line width, cap, join, miter limit, dash, flatness, smoothness, stroke adjustment, device
 * colours and the font-cache parameters. Each setter reads and checks its operands through helpers
 * such as graphics_number, writes gstate and pops only at the end, so a raised error leaves the
 * stack and state as they were. The four device-colour setters share unit_operands and
 * set_device_color. The cache size lives in font_cache_size, and a reset hook puts it back.
 */
#include "q5/graphics/state/GStateOps.h"

#include <cmath>
#include <cstdlib>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

// Written by setcacheparams, read by currentcacheparams, and set back to this starting value by
// font_cache_reset.
int font_cache_size = 204800;

namespace {

// Only the colour setters reach this check, through unit_operands, so they raise undefined while
// rendering into the glyph cache.
void check_gstate_not_glyph_cache() {
  if (gstate.devicemode == DEVICEMODE_GLYPH_CACHE) raise_undefined();
}

// The small integer at depth n, 0..2, for line caps and joins.
std::uint8_t line_style_operand() {
  check_stack_count(1);
  std::int32_t v = get_int(opnd(1));
  // For example, 3 is rangecheck and 2 is returned as 2; the caller pops the operand only after
  // storing it.
  if (v < 0 || v > 2) raise_rangecheck();
  return static_cast<std::uint8_t>(v);
}

void op_setlinewidth(OBJ*) {
  check_stack_count(1);
  // The sign is dropped, so -2 setlinewidth stores 2.
  gstate.linewidth = std::fabs(graphics_number(1));
  op_pop(1);
}
void op_currentlinewidth(OBJ*) { push_real(gstate.linewidth); }

void op_setlinecap(OBJ*) {
  gstate.linecap = line_style_operand();
  op_pop(1);
}
void op_currentlinecap(OBJ*) { push_int(gstate.linecap); }

void op_setlinejoin(OBJ*) {
  gstate.linejoin = line_style_operand();
  op_pop(1);
}
void op_currentlinejoin(OBJ*) { push_int(gstate.linejoin); }

void op_setmiterlimit(OBJ*) {
  check_stack_count(1);
  // Unlike the line styles, any finite value is stored here, including zero or a negative one.
  gstate.miterlimit = graphics_number(1);
  op_pop(1);
}
void op_currentmiterlimit(OBJ*) { push_real(gstate.miterlimit); }

// The array is checked in full before anything is stored, so a refused
// dash never reaches the state (where every later stroke would trip on it).
void op_setdash(OBJ*) {
  check_stack_count(2);
  double offset = graphics_number(1);
  // The offset sits on top at depth 1 and the array under it at depth 2, so "[3 2] 0 setdash" is
  // read as offset 0 and array [3 2].
  OBJ* array = check_operand_type_class(2, ARRAY & CLASS_MASK);
  check_object_access(array, NEED_READ);
  if (array->size > MAX_DASH_ELEMENTS) raise_limitcheck();
  const OBJ* elements = array_elements(*array);
  for (int i = 0; i < array->size; ++i) {
    OBJ e = elements[i];
    double v = get_number(&e);
    if (!std::isfinite(v)) raise_undefinedresult();
    if (v < 0) raise_rangecheck();
  }
  gstate.dash = *array;
  gstate.dash_offset = offset;
  op_pop(2);
}
void op_currentdash(OBJ*) {
  // Room for both results is checked before either push, so a stackoverflow never leaves half of
  // the answer on the stack.
  check_room(2);
  ps_push(gstate.dash);
  push_real(gstate.dash_offset);
}

// A dictionary operand (a halftone dictionary of some drivers) is taken
// and ignored.
void op_setflat(OBJ*) {
  check_stack_count(1);
  // Out-of-range values are clamped, not refused: 0.05 stores 0.2 and 500 stores 100. A dictionary
  // operand is still popped.
  if (opnd(1)->objtype() != DICT) gstate.flatness = std::clamp(graphics_number(1), 0.2, 100.0);
  op_pop(1);
}
void op_currentflat(OBJ*) { push_real(gstate.flatness); }

void op_setsmoothness(OBJ*) {
  check_stack_count(1);
  double v = graphics_number(1);
  // Unlike setflat, a value outside 0..1 is refused with rangecheck, and the state is left
  // unchanged.
  if (v < 0 || v > 1) raise_rangecheck();
  gstate.smoothness = v;
  op_pop(1);
}
void op_currentsmoothness(OBJ*) { push_real(gstate.smoothness); }

void op_setstrokeadjust(OBJ*) {
  check_stack_count(1);
  gstate.strokeadjust = get_bool(opnd(1)) ? 1 : 0;
  op_pop(1);
}
void op_currentstrokeadjust(OBJ*) { push_bool(gstate.strokeadjust != 0); }

// What every device-colour operator does besides the values: the plain
// device space, no Indexed, pattern or built colour-space object.
void set_device_color(void (*set)(const double*), const double* values, int n) {
  gstate.indexed = 0;
  gstate.pattern_kind = 0;
  gstate.colorspace = null_obj();
  gstate.pattern = null_obj();
  gstate.separation.reset();
  set(values);
  // A fresh colour id after the values change lets whatever caches by id see that the colour
  // differs; the pop comes last so earlier errors leave the operands in place.
  dcolor_new_id(gstate.color);
  op_pop(n);
}

// n operands clamped to 0..1, the deepest first.
void unit_operands(int n, double* out) {
  check_gstate_not_glyph_cache();
  check_stack_count(n);
  // With n = 3 the operand at depth 3 (the first pushed, e.g. red in "r g b setrgbcolor") goes to
  // out[0]; 1.5 is stored as 1 and -0.2 as 0.
  for (int i = 0; i < n; ++i) out[i] = get_unit_real(n - i);
}

void op_setgray(OBJ*) {
  double v[1];
  unit_operands(1, v);
  set_device_color(gstate_set_gray, v, 1);
}

void op_setrgbcolor(OBJ*) {
  double v[3];
  unit_operands(3, v);
  set_device_color(gstate_set_rgb, v, 3);
}

void op_sethsbcolor(OBJ*) {
  double hsb[3], rgb[3];
  unit_operands(3, hsb);
  // The HSB operands are turned into RGB here, so the state only ever holds the RGB result.
  hsb_to_rgb(hsb[0], hsb[1], hsb[2], rgb);
  set_device_color(gstate_set_rgb, rgb, 3);
}

void op_setcmykcolor(OBJ*) {
  double v[4];
  unit_operands(4, v);
  set_device_color(gstate_set_cmyk, v, 4);
}

void push_reals(const double* v, int n) {
  // Room for all n values is checked first, so a stackoverflow leaves no partial result.
  check_room(n);
  for (int i = 0; i < n; ++i) push_real(v[i]);
}

void op_currentgray(OBJ*) { push_real(color_gray(gstate)); }

void op_currentrgbcolor(OBJ*) {
  RGB_VALUE c = color_rgb(gstate);
  const double v[3] = {c.r, c.g, c.b};
  push_reals(v, 3);
}

void op_currenthsbcolor(OBJ*) {
  RGB_VALUE c = color_rgb(gstate);
  double hsb[3];
  rgb_to_hsb(c.r, c.g, c.b, hsb);
  push_reals(hsb, 3);
}

void op_currentcmykcolor(OBJ*) {
  CMYK_VALUE c = color_cmyk(gstate);
  const double v[4] = {c.c, c.m, c.y, c.k};
  push_reals(v, 4);
}

void op_setcachelimit(OBJ*) {
  check_stack_count(1);
  user_params.MaxFontItem = get_int(opnd(1));
  op_pop(1);
}

// Counts the operands above the mark: the topmost is the upper limit, the
// next the lower limit, the next the cache size. All are checked first.
void op_setcacheparams(OBJ*) {
  const std::int32_t n = count_to_mark();
  // This first pass only reads the values, so a wrongly typed operand raises before anything is
  // stored.
  for (int i = 1; i <= std::min(n, 3); ++i) get_int(opnd(i));
  if (n >= 1) user_params.MaxFontItem = get_int(opnd(1));
  if (n >= 2) user_params.MinFontCompress = get_int(opnd(2));
  if (n >= 3) font_cache_size = get_int(opnd(3));
  // The mark is popped too; with more than three operands the extras below are popped without
  // being used. Example: "mark 400000 10 2000" sets MaxFontItem 2000, MinFontCompress 10 and the
  // size 400000.
  op_pop(n + 1);
}

void op_currentcacheparams(OBJ*) {
  check_room(4);
  // The pushes follow the order setcacheparams reads, so the result can be passed straight back to
  // it.
  ps_push(make_obj(MARK, 0));
  push_int(font_cache_size);
  push_int(user_params.MinFontCompress);
  push_int(user_params.MaxFontItem);
}

// Run as a reset hook so each reset starts again from the size assigned at the definition of
// font_cache_size.
void font_cache_reset() { font_cache_size = 204800; }

const OPENTRY gstate_ops[] = {
    {"gsave", op_gsave},
    {"grestore", op_grestore},
    {"grestoreall", op_grestoreall},
    {"initgraphics", op_initgraphics},
    {"erasepage", op_erasepage},
    {"setlinewidth", op_setlinewidth},
    {"currentlinewidth", op_currentlinewidth},
    {"setlinecap", op_setlinecap},
    {"currentlinecap", op_currentlinecap},
    {"setlinejoin", op_setlinejoin},
    {"currentlinejoin", op_currentlinejoin},
    {"setmiterlimit", op_setmiterlimit},
    {"currentmiterlimit", op_currentmiterlimit},
    {"setdash", op_setdash},
    {"currentdash", op_currentdash},
    {"setflat", op_setflat},
    {"currentflat", op_currentflat},
    {"setsmoothness", op_setsmoothness},
    {"currentsmoothness", op_currentsmoothness},
    {"setstrokeadjust", op_setstrokeadjust},
    {"currentstrokeadjust", op_currentstrokeadjust},
    {"setgray", op_setgray},
    {"setrgbcolor", op_setrgbcolor},
    {"sethsbcolor", op_sethsbcolor},
    {"setcmykcolor", op_setcmykcolor},
    {"currentgray", op_currentgray},
    {"currentrgbcolor", op_currentrgbcolor},
    {"currenthsbcolor", op_currenthsbcolor},
    {"currentcmykcolor", op_currentcmykcolor},
    {"setcachelimit", op_setcachelimit},
    {"setcacheparams", op_setcacheparams},
    {"currentcacheparams", op_currentcacheparams},
    {"initmatrix", op_initmatrix},
    {"nulldevice", op_nulldevice},
};

}  // namespace

double graphics_number(int n) {
  double v = get_number(opnd(n));
  // Both NaN and the infinities are refused here, so no caller has to test for them again.
  if (!std::isfinite(v)) raise_undefinedresult();
  return v;
}

// Clamped rather than refused: 1.5 gives 1 and -0.2 gives 0.
double get_unit_real(int n) { return std::clamp(graphics_number(n), 0.0, 1.0); }

int gcd(int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  // Euclid's loop on the absolute values: gcd(-12, 18) goes 12,18 to 18,12 to 12,6 to 6,0 and
  // returns 6; gcd(0, 0) returns 0.
  while (b) {
    int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

void hsb_to_rgb(double h, double s, double v, double rgb[3]) {
  // k picks the hue sextant and f the place within it; h = 1 gives k = 6, and k % 6 maps it back
  // to row 0, so hue 1 and hue 0 both give red.
  const int k = static_cast<int>(6 * h);
  const double f = 6 * h - k;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s + s * f);
  const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  const double* row = table[k % 6];
  for (int i = 0; i < 3; ++i) rgb[i] = row[i];
}

// The hexcone model, the inverse of hsb_to_rgb: the hue is the position
// along the six edges red, yellow, green, cyan, blue, magenta. Between
// magenta and red the hue runs up to 1, so pure red reports 1, not 0.
void rgb_to_hsb(double r, double g, double b, double hsb[3]) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  hsb[2] = max;
  // Near-gray colours report hue and saturation 0, which also keeps d from being a near-zero
  // divisor.
  if (max - min <= 1e-6) {
    hsb[0] = hsb[1] = 0;
    return;
  }
  const double d = max - min, rr = r - min, gg = g - min, bb = b - min;
  double sixths;
  // The zero channel names the edge: yellow (1,1,0) has bb = 0 and r at max, so sixths = gg / d =
  // 1 and the hue is 1/6.
  if (rr == 0)
    sixths = g == max ? 2 + bb / d : 4 - gg / d;
  else if (gg == 0)
    sixths = r == max ? 6 - bb / d : 4 + rr / d;
  else
    sixths = r == max ? gg / d : 2 - rr / d;
  hsb[0] = sixths / 6;
  // Saturation is the share of max not held by min: (1, 0.5, 0.5) gives 0.5.
  hsb[1] = 1 - min / max;
}

void register_gstate_operators() {
  register_operators(OPDICT::system, gstate_ops);
  // The reset hook restores the initial cache size at every reset.
  register_reset_hook(font_cache_reset, 1000);
}

}  // namespace q5
