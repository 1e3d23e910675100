// The content-stream interpreter: content streams are read token by token
// with the data scanner, their operands land on the operand stack, and each
// content operator is carried out by the interpreter's own operators from
// systemdict. What PDF has and PostScript lacks (separate fill and stroke
// colours, ExtGState entries, resources with inheritance) lives in the
// reader's PDFSTATE and resource stack; PDF objects that must become
// PostScript ones go through the procedures of the PDFSupport dictionary.
//
// Text operators are carried out in PdfText.cc, XObjects and inline images
// in PdfImages.cc. Shadings and patterns are translated by the PDFSupport
// procedures PDFtranslateshading and PDFtranslatepattern (a missing one
// ends the stream with "Missing from PDFsupport: ..." and undefined).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/state/GState.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/PdfReader.h"

namespace q5 {

std::uint32_t pdf_transparency_flags = 0;
int pdf_stream_nesting = 0;
int pdf_pending_clip = 0;
int pdf_last_paint_type = 0;

void PDFSTATE::init() {
  fill_color = stroke_color = fill_space = stroke_space = font = soft_mask = null_obj();
  static constexpr double identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(text_line_matrix, identity, sizeof identity);
  std::memcpy(text_matrix, identity, sizeof identity);
  std::memcpy(text_space_matrix, identity, sizeof identity);
  leading = char_spacing = rise = word_spacing = 0;
  horizontal_scale = 1.0;
  fill_alpha = stroke_alpha = 1.0;
  fill_overprint = stroke_overprint = 0;
  text_render = 0;
  overprint_mode = 0;
  alpha_is_shape = 0;
  text_knockout = 1;
  static const int normal = system_name_index("Normal");
  blend_mode = normal;
}

namespace {

// ---- The interpreter's operators ----

enum PSOP : int {
  PS_gsave, PS_grestore, PS_setlinewidth, PS_setlinecap, PS_setlinejoin, PS_setmiterlimit, PS_setdash,
  PS_setflat, PS_setstrokeadjust, PS_setsmoothness, PS_moveto, PS_lineto, PS_curveto, PS_closepath,
  PS_currentpoint, PS_newpath, PS_fill, PS_eofill, PS_stroke, PS_clip, PS_eoclip, PS_setcolorspace, PS_setcolor,
  PS_currentcolor, PS_currentcolorspace, PS_setcharwidth, PS_setcachedevice, PS_setcenterrule,
  PS_setblackgeneration, PS_setundercolorremoval, PS_sethalftone, PS_setpattern, PS_restore, PS_save,
  PS_showpage, PS_COUNT
};
constexpr const char* ps_op_names[PS_COUNT] = {
    "gsave", "grestore", "setlinewidth", "setlinecap", "setlinejoin", "setmiterlimit", "setdash",
    "setflat", "setstrokeadjust", "setsmoothness", "moveto", "lineto", "curveto", "closepath",
    "currentpoint", "newpath", "fill", "eofill", "stroke", "clip", "eoclip", "setcolorspace", "setcolor",
    "currentcolor", "currentcolorspace", "setcharwidth", "setcachedevice", "setcenterrule",
    "setblackgeneration", "setundercolorremoval", "sethalftone", "setpattern", "restore", "save",
    "showpage"};

OBJ ps_ops[PS_COUNT];

}  // namespace

void bind_pdf_ps_operators() {
  for (int i = 0; i < PS_COUNT; ++i) {
    OBJ* v = roots.systemdict.objtype() == DICT ? dict_get_any(roots.systemdict, name_obj(ps_op_names[i])) : nullptr;
    ps_ops[i] = v ? *v : null_obj();
  }
}

namespace {

// Runs obj for the reader. A Ctrl+C that ended it ends the file: the
// reader's code after the call takes what the procedure left on the stack,
// and a procedure cut short left nothing.
void run_for_reader(const OBJ& obj) {
  interpret(obj);
  if (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC) throw_unwind(U_terminated);
}

// Runs one of them; undefined when this interpreter has none.
void ps(PSOP op) {
  if (ps_ops[op].objtype() == NULLTYPE) {
    bind_pdf_ps_operators();
    if (ps_ops[op].objtype() == NULLTYPE) raise_undefined();
  }
  run_for_reader(ps_ops[op]);
}

}  // namespace

void run_ps_operator(const char* name) {
  for (int i = 0; i < PS_COUNT; ++i)
    if (std::strcmp(ps_op_names[i], name) == 0) return ps(static_cast<PSOP>(i));
  OBJ* v = dict_get_any(roots.systemdict, name_obj(name));
  if (!v) raise_undefined();
  run_for_reader(*v);
}

bool pdfsupport_call(const char* name) {
  OBJ* proc = roots.pdfsupport.objtype() == DICT ? dict_get_any(roots.pdfsupport, name_obj(name)) : nullptr;
  if (!proc) {
    out_printf("Missing from PDFsupport: %s\n", name);
    return false;
  }
  STACKOBJECT held(*proc);
  run_for_reader(held.obj);
  return true;
}

void forget_error_report() {
  if (roots.error_info.objtype() == DICT) dict_put(roots.error_info, name_obj("newerror"), bool_obj(false), NEED_WRITE);
}

namespace {

// The operand stack height at which the running stream began: operators
// that take no operands check against it, and errors cut back to it.
std::int32_t stream_base = 0;

void cut_to_base() {
  if (op_count() > stream_base) op_pop(op_count() - stream_base);
}

void need_empty(const char* name) {
  if (op_count() > stream_base) {
    console_plain_error("stack not empty at %s", name);
    cut_to_base();
  }
}

double pop_number() {
  check_stack_count(1);
  double v = get_number(opnd(1));
  op_pop(1);
  return v;
}

void push_numbers(std::initializer_list<double> values) {
  for (double v : values) push_real(v);
}

// The current scanner input is given back when a stream is done.
struct SCANNER_INPUT_KEEP {
  FILTER* saved = scanner.input;
  ~SCANNER_INPUT_KEEP() { scanner.input = saved; }
};

// Skips what is left of an inline image's data once the image has read
// what it needs: up to the first "EI" that stands between white space (or
// the end of the data) and white space (or the end of the data).
void skip_inline_image(FILTER* f) {
  auto white = [](int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  int prev = ' ', before = 0;
  for (int c = f->getc(); c >= 0; c = f->getc()) {
    if (before && prev == 'E' && c == 'I') {
      int next = f->getc();
      if (next < 0 || white(next)) return;
      f->ungetc(next);
    }
    before = white(prev);
    prev = c;
  }
}

// The operand stack's objects from `height` up, as a new array (popped).
OBJ pop_into_array(std::int32_t n) {
  OBJ a = make_array(n, current_alloc_vm_byte());
  OBJ* e = array_elements(a);
  for (std::int32_t i = 0; i < n; ++i) e[i] = *opnd(n - i);
  op_pop(n);
  return a;
}

OBJ& slot_color(PDFSTATE& st, int slot) { return slot == FILL_SLOT ? st.fill_color : st.stroke_color; }
OBJ& slot_space(PDFSTATE& st, int slot) { return slot == FILL_SLOT ? st.fill_space : st.stroke_space; }

bool is_name(const OBJ& o, const char* text) { return o.objtype() == LITNAME && name_record(o)->view() == text; }

}  // namespace

// ---- The state stack ----

void PDFREADER::push_state() { saved_states.push_back(state); }

void PDFREADER::pop_state() {
  if (saved_states.empty()) return;
  state = saved_states.back();
  saved_states.pop_back();
}

void PDFREADER::reset_pdf_state() {
  saved_states.clear();
  q_floor = 0;
  reset_text();
  compat_depth = 0;
  pdf_stream_nesting = 0;
  pdf_pending_clip = 0;
  pdf_last_paint_type = 0;
  transparency_noted = false;
  state.init();
  std::int32_t height = op_count();
  set_colorspace_by_name("DeviceGray", FILL_SLOT);
  if (op_count() > height) op_pop(op_count() - height);
  state.stroke_space = state.fill_space;
  state.stroke_color = state.fill_color;
}

// ---- Paths ----

void PDFREADER::paint_path(int flags) {
  if (flags & PAINT_CLOSE) ps(PS_closepath);
  if ((flags & ~(PAINT_CLOSE | PAINT_EOCLIP)) == PAINT_CLIP) {
    pdf_pending_clip = flags & (PAINT_CLIP | PAINT_EOCLIP);
    return;
  }
  flags |= pdf_pending_clip;
  int remaining = flags & (PAINT_FILL | PAINT_STROKE | PAINT_CLIP);
  while (remaining) {
    bool more = (remaining & (remaining - 1)) != 0;
    PATHREF kept;
    if (more) kept = gstate.path;
    if (remaining & PAINT_FILL) {
      install_color(FILL_SLOT);
      ps(flags & PAINT_EOFILL ? PS_eofill : PS_fill);
      remaining &= ~PAINT_FILL;
    } else if (remaining & PAINT_STROKE) {
      install_color(STROKE_SLOT);
      ps(PS_stroke);
      remaining &= ~PAINT_STROKE;
    } else {
      ps(flags & PAINT_EOCLIP ? PS_eoclip : PS_clip);
      remaining &= ~PAINT_CLIP;
    }
    if (more) {
      ps(PS_newpath);
      gstate.path = kept;
    }
  }
  ps(PS_newpath);
  pdf_pending_clip = 0;
}

// ---- Colours ----

void PDFREADER::install_color(int slot) {
  if (gstate.devicemode == DEVICEMODE_GLYPH_CACHE) return;
  if (pdf_stream_nesting > 0 && pdf_last_paint_type >= 2) return;
  gstate.overprint = static_cast<std::uint8_t>((slot == FILL_SLOT ? state.fill_overprint : state.stroke_overprint) != 0);
  gstate.overprint_mode = static_cast<std::uint8_t>(state.overprint_mode != 0);
  ps_push(slot_space(state, slot));
  ps(PS_setcolorspace);
  const OBJ color = slot_color(state, slot);
  switch (color.objtype()) {
    case xINT:
    case REAL:
    case DICT:
      ps_push(color);
      break;
    case ARRAY:
    case PACKEDARRAY:
      for (std::int32_t i = 0; i < color.size; ++i) ps_push(*array_element(const_cast<OBJ*>(&color), i));
      break;
    default:
      out_printf("installcolor: %d\n", color.objtype());
      raise_typecheck();
  }
  ps(op_count() > 0 && opnd(1)->objtype() == DICT ? PS_setpattern : PS_setcolor);
  pdf_last_paint_type = gstate.pattern_kind;
  double alpha = slot == FILL_SLOT ? state.fill_alpha : state.stroke_alpha;
  static const int normal = system_name_index("Normal");
  if ((alpha != 1.0 || state.blend_mode != normal) && !transparency_noted) {
    transparency_noted = true;
    out_printf("BM: %d, alpha: %g\n", state.blend_mode, alpha);
  }
}

void PDFREADER::set_colorspace(int slot) {
  check_stack_count(1);
  if (opnd(1)->objtype() != LITNAME) raise_typecheck();
  lookup_resource("ColorSpace");
  slot_space(state, slot) = *opnd(1);
  ps(PS_setcolorspace);
  capture_color(slot);
}

void PDFREADER::set_colorspace_by_name(const char* name, int slot) {
  ps_push(name_obj(name));
  set_colorspace(slot);
}

void PDFREADER::set_color(int slot) {
  ps_push(slot_space(state, slot));
  ps(PS_setcolorspace);
  if (op_count() > 0 && opnd(1)->objtype() == LITNAME) {
    lookup_resource("Pattern");
    translate_pattern();
    ps(PS_setpattern);
  } else {
    ps(PS_setcolor);
  }
  capture_color(slot);
}

void PDFREADER::capture_color(int slot) {
  push_simple(MARK, 0);
  ps(PS_currentcolor);
  std::int32_t n = count_to_mark();
  if (n < 2) {
    slot_color(state, slot) = *opnd(1);
    op_pop(n + 1);
  } else {
    slot_color(state, slot) = pop_into_array(n);
    op_pop(1);
  }
}

// PDFtranslatepattern makes the pattern on the stack a PostScript one in
// the space of the content using it. The result is kept for the page under
// /MappedPattern in the top resource dictionary, with that space: a pattern
// used again in the same space is the same pattern, translated once (and
// written once per page by the writers).
void PDFREADER::translate_pattern() {
  check_stack_count(1);
  STACKOBJECT pattern(*opnd(1));
  const bool kept_by_space = has_content_matrix && pattern.obj.objtype() == DICT;
  const MATRIX& c = content_matrix;
  const OBJ space[6] = {real_obj(c.a), real_obj(c.b), real_obj(c.c), real_obj(c.d), real_obj(c.tx), real_obj(c.ty)};
  const OBJ mapped_cat = name_obj("MappedPattern");
  if (kept_by_space) {
    if (OBJ* kept = find_resource(pattern.obj, mapped_cat); kept && is_array_object(kept) && kept->size == 7) {
      OBJ entry = *kept;
      bool same = true;
      for (int i = 0; i < 6; ++i) same = same && real_value(*array_element(&entry, i)) == real_value(space[i]);
      if (same) {
        *opnd(1) = *array_element(&entry, 6);
        return;
      }
    }
  }
  if (!pdfsupport_call("PDFtranslatepattern")) raise_undefined();
  if (!kept_by_space) return;
  check_stack_count(1);
  STACKOBJECT made(*opnd(1));
  check_room(7);
  for (const OBJ& v : space) ps_push(v);
  ps_push(made.obj);
  store_resource(pattern.obj, pop_into_array(7), mapped_cat);
}

// ---- Resources ----

OBJ* PDFREADER::find_resource(const OBJ& key, const OBJ& category) {
  for (std::size_t i = resources.size(); i-- > 0;) {
    if (resources[i].objtype() != DICT) continue;
    OBJ* group = get_key(resources[i], category);
    if (!group || group->objtype() != DICT) continue;
    if (OBJ* v = get_key(*group, key)) return v;
  }
  return nullptr;
}

void PDFREADER::store_resource(const OBJ& key, const OBJ& value, const OBJ& category) {
  if (resources.empty()) raise_undefined();
  const OBJ top = resources.back();
  OBJ* group = dict_get_any(top, category);
  OBJ g;
  if (group && group->objtype() == DICT) {
    g = *group;
  } else {
    dict_create(&g, 10, current_alloc_vm_byte());
    dict_put(top, category, g, NEED_WRITE);
  }
  dict_put(g, key, value, NEED_WRITE);
}

// Pops a name and pushes its resource:
// - Pattern, Font, ExtGState, XObject: the first level of the resource
//   stack, from the top, whose category dictionary has the key;
// - ColorSpace: a device name is first replaced by /DefaultGray,
//   /DefaultRGB or /DefaultCMYK when the resources have one, a name by its
//   ColorSpace resource; the result is translated by PDFtranslatecolorspace
//   once per page and kept under /MappedColorSpace;
// - Shading: translated by PDFtranslateshading, kept under /MappedShading.
// A missing resource is undefined.
void PDFREADER::lookup_resource(const char* category) {
  check_stack_count(1);
  if (opnd(1)->objtype() != LITNAME) raise_typecheck();
  STACKOBJECT key(*opnd(1));
  op_pop(1);
  std::string_view cat(category);
  if (cat == "ColorSpace") {
    STACKOBJECT space(key.obj);
    static constexpr std::pair<const char*, const char*> defaults[] = {
        {"DeviceGray", "DefaultGray"}, {"DeviceRGB", "DefaultRGB"}, {"DeviceCMYK", "DefaultCMYK"}};
    const OBJ colorspace_cat = name_obj("ColorSpace");
    for (const auto& [device, dflt] : defaults)
      if (is_name(space.obj, device))
        if (OBJ* d = find_resource(name_obj(dflt), colorspace_cat)) space.obj = *d;
    if (space.obj.objtype() == LITNAME)
      if (OBJ* named = find_resource(space.obj, colorspace_cat)) space.obj = *named;
    const OBJ mapped_cat = name_obj("MappedColorSpace");
    if (OBJ* mapped = find_resource(space.obj, mapped_cat)) {
      ps_push(*mapped);
      return;
    }
    ps_push(space.obj);
    if (!pdfsupport_call("PDFtranslatecolorspace")) raise_undefined();
    ps(PS_setcolorspace);
    ps(PS_currentcolorspace);
    STACKOBJECT installed(*opnd(1));
    op_pop(1);
    store_resource(space.obj, installed.obj, mapped_cat);
    ps_push(installed.obj);
    return;
  }
  if (cat == "Shading") {
    OBJ* shading = find_resource(key.obj, name_obj("Shading"));
    if (!shading) raise_undefined();
    STACKOBJECT sh(*shading);
    const OBJ mapped_cat = name_obj("MappedShading");
    if (OBJ* mapped = find_resource(sh.obj, mapped_cat)) {
      ps_push(*mapped);
      return;
    }
    ps_push(sh.obj);
    if (!pdfsupport_call("PDFtranslateshading")) raise_undefined();
    check_stack_count(1);
    STACKOBJECT made(*opnd(1));
    op_pop(1);
    store_resource(sh.obj, made.obj, mapped_cat);
    ps_push(made.obj);
    return;
  }
  if (cat != "Pattern" && cat != "Font" && cat != "ExtGState" && cat != "XObject") raise_undefinedresult();
  OBJ* found = find_resource(key.obj, name_obj(category));
  if (!found) raise_undefined();
  ps_push(*found);
}

// ---- ExtGState ----

namespace {

// What the entries of one ExtGState applied so far: the second forms BG2,
// UCR2 and TR2 win over BG, UCR and TR, and op over OP for the fill,
// whatever order the dictionary holds them in.
struct EXTGSTATE_SEEN {
  bool op = false, bg2 = false, ucr2 = false, tr2 = false;
};

// An entry's setter finds the value on the operand stack; what it leaves
// there goes.
struct EXTGSTATE_ENTRY {
  std::string_view key;
  void (*apply)(PDFREADER& r, EXTGSTATE_SEEN& seen);
};

bool bool_value() {
  if (opnd(1)->objtype() != xBOOL) raise_typecheck();
  return opnd(1)->value != 0;
}

// Entries the interpreter's own operators take as they stand.
template <PSOP op>
void extgstate_ps_operator(PDFREADER&, EXTGSTATE_SEEN&) {
  ps(op);
}

// D [array phase]
void extgstate_dash(PDFREADER&, EXTGSTATE_SEEN&) {
  OBJ d = *opnd(1);
  if (!is_array_object(&d) || d.size != 2) raise_typecheck();
  op_pop(1);
  ps_push(*array_element(&d, 0));
  ps_push(*array_element(&d, 1));
  ps(PS_setdash);
}

void extgstate_stroke_overprint(PDFREADER& r, EXTGSTATE_SEEN& seen) {
  r.state.stroke_overprint = bool_value();
  if (!seen.op) r.state.fill_overprint = r.state.stroke_overprint;
}

void extgstate_fill_overprint(PDFREADER& r, EXTGSTATE_SEEN& seen) {
  r.state.fill_overprint = bool_value();
  seen.op = true;
}

void extgstate_overprint_mode(PDFREADER& r, EXTGSTATE_SEEN&) {
  if (opnd(1)->objtype() != xINT) raise_typecheck();
  r.state.overprint_mode = opnd(1)->ivalue();
}

// Font [font size]
void extgstate_font(PDFREADER& r, EXTGSTATE_SEEN&) {
  OBJ f = *opnd(1);
  if (!is_array_object(&f) || f.size != 2) raise_typecheck();
  OBJ font = *array_element(&f, 0);
  OBJ size = *array_element(&f, 1);
  load_if_pdfref(&size);
  if (size.objtype() != xINT && size.objtype() != REAL) raise_typecheck();
  r.use_font(font, get_number(&size));
}

// BG, BG2 (black generation), UCR, UCR2 (undercolour removal). A name
// leaves the function as it is.
template <bool black_generation, bool second>
void extgstate_colour_function(PDFREADER&, EXTGSTATE_SEEN& seen) {
  bool& seen_second = black_generation ? seen.bg2 : seen.ucr2;
  if (second) seen_second = true;
  if (opnd(1)->objtype() != LITNAME && !(seen_second && !second) &&
      pdfsupport_call(black_generation ? "PDFtranslateblackgeneration" : "PDFtranslateundercolorremoval"))
    ps(black_generation ? PS_setblackgeneration : PS_setundercolorremoval);
}

// TR, TR2
template <bool second>
void extgstate_transfer(PDFREADER&, EXTGSTATE_SEEN& seen) {
  if (second) seen.tr2 = true;
  if (second || !seen.tr2) pdfsupport_call("PDFtranslatetransfer");
}

void extgstate_halftone(PDFREADER&, EXTGSTATE_SEEN&) {
  if (opnd(1)->objtype() == LITNAME) {
    if (!is_name(*opnd(1), "Default")) out_printf("Halftone: %s\n", name_record(*opnd(1))->chars());
  } else if (pdfsupport_call("PDFtranslatehalftone")) {
    ps(PS_sethalftone);
  }
}

void extgstate_type(PDFREADER&, EXTGSTATE_SEEN&) {
  if (!is_name(*opnd(1), "ExtGState")) raise_typecheck();
}

void extgstate_blend_mode(PDFREADER& r, EXTGSTATE_SEEN&) {
  if (opnd(1)->objtype() == LITNAME) {
    r.state.blend_mode = name_record(*opnd(1))->index;
    if (!is_name(*opnd(1), "Normal") && !is_name(*opnd(1), "Compatible")) pdf_transparency_flags |= TRANSPARENCY_BLEND;
  } else {
    r.state.blend_mode = -1;
    pdf_transparency_flags |= TRANSPARENCY_BLEND;
  }
}

void extgstate_soft_mask(PDFREADER& r, EXTGSTATE_SEEN&) {
  if (is_name(*opnd(1), "None")) {
    r.state.soft_mask = null_obj();
  } else {
    r.state.soft_mask = *opnd(1);
    pdf_transparency_flags |= TRANSPARENCY_BLEND;
  }
}

// CA (stroke), ca (fill)
template <bool stroke>
void extgstate_alpha(PDFREADER& r, EXTGSTATE_SEEN&) {
  double a = get_number(opnd(1));
  (stroke ? r.state.stroke_alpha : r.state.fill_alpha) = a;
  if (a != 1.0) pdf_transparency_flags |= TRANSPARENCY_ALPHA;
}

void extgstate_alpha_is_shape(PDFREADER& r, EXTGSTATE_SEEN&) { r.state.alpha_is_shape = bool_value(); }

void extgstate_text_knockout(PDFREADER& r, EXTGSTATE_SEEN&) { r.state.text_knockout = bool_value(); }

// The entries gs applies; others are passed over.
constexpr EXTGSTATE_ENTRY extgstate_entries[] = {
    {"LW", extgstate_ps_operator<PS_setlinewidth>},
    {"LC", extgstate_ps_operator<PS_setlinecap>},
    {"LJ", extgstate_ps_operator<PS_setlinejoin>},
    {"ML", extgstate_ps_operator<PS_setmiterlimit>},
    {"FL", extgstate_ps_operator<PS_setflat>},
    {"SA", extgstate_ps_operator<PS_setstrokeadjust>},
    {"SM", extgstate_ps_operator<PS_setsmoothness>},
    {"D", extgstate_dash},
    {"OP", extgstate_stroke_overprint},
    {"op", extgstate_fill_overprint},
    {"OPM", extgstate_overprint_mode},
    {"Font", extgstate_font},
    {"BG", extgstate_colour_function<true, false>},
    {"BG2", extgstate_colour_function<true, true>},
    {"UCR", extgstate_colour_function<false, false>},
    {"UCR2", extgstate_colour_function<false, true>},
    {"TR", extgstate_transfer<false>},
    {"TR2", extgstate_transfer<true>},
    {"HT", extgstate_halftone},
    {"Type", extgstate_type},
    {"BM", extgstate_blend_mode},
    {"SMask", extgstate_soft_mask},
    {"CA", extgstate_alpha<true>},
    {"ca", extgstate_alpha<false>},
    {"AIS", extgstate_alpha_is_shape},
    {"TK", extgstate_text_knockout},
};

void apply_extgstate_entry(PDFREADER& r, std::string_view key, EXTGSTATE_SEEN& seen) {
  for (const EXTGSTATE_ENTRY& e : extgstate_entries)
    if (e.key == key) return e.apply(r, seen);
}

}  // namespace

// The dictionary's entries are applied in the order it holds them.
void PDFREADER::set_extgstate() {
  check_stack_count(1);
  if (opnd(1)->objtype() == LITNAME) lookup_resource("ExtGState");
  OBJ* operand = opnd(1);
  load_if_pdfref(operand);
  if (operand->objtype() != DICT) raise_typecheck();
  check_object_access(operand, NEED_READ);
  STACKOBJECT gs(*operand);
  op_pop(1);
  EXTGSTATE_SEEN seen;
  // Keys and values are read one at a time: what runs for one entry may
  // load objects, so no cell address is kept across it.
  DICTHDR* h = dict_header(gs.obj);
  for (std::uint32_t i = 0; i < h->slot_count(); ++i) {
    OBJ keycell = h->first_cell()[2 * i];
    if (keycell.objtype() != LITNAME) continue;
    OBJ* value = get_key(gs.obj, keycell);
    if (!value) continue;
    const std::int32_t height = op_count();
    ps_push(*value);
    apply_extgstate_entry(*this, name_record(keycell)->view(), seen);
    if (op_count() > height) op_pop(op_count() - height);
  }
}

// ---- The loop ----

namespace {

void poll_content_interrupts() {
  std::uint32_t flags = interrupt_flags.load(std::memory_order_relaxed);
  if (!flags) return;
  if (flags & kInterruptCtrlC) throw_unwind(U_terminated);
  if (flags & kInterruptHeartbeat) {
    if (!driver_flags.silent)
      if (ProgressSource source = progress_source()) {
        ProgressReading r = source();
        print_progress(r.position, r.total);
      }
    clear_interrupt(kInterruptHeartbeat);
  }
}

bool is_system_name(const NAMEREC* rec) {
  return rec->index >= 0 && rec->index < SYSTEM_NAME_COUNT && system_name(rec->index) == rec;
}

void unknown_operator(PDFREADER& r, const OBJ& name) {
  const NAMEREC* rec = name_record(name);
  bool system = is_system_name(rec);
  err_printf(system ? "content: %s\n" : "NEWOP: %s\n", rec->chars());
  cut_to_base();
  if (r.compat_depth <= 0) raise_undefined();
}

void device_color(PDFREADER& r, const char* space, int slot) {
  if (gstate.devicemode == DEVICEMODE_GLYPH_CACHE) {
    // A glyph kept in the cache has no colour of its own.
    check_stack_count(1);
    op_pop(1);
    return;
  }
  r.set_colorspace_by_name(space, slot);
  r.set_color(slot);
}

// ---- Content operators ----

// One content operator being carried out: the reader, the operator's name
// as the stream has it, and the stream.
struct CONTENT_CALL {
  PDFREADER& r;
  const OBJ& name;
  FILTER* f;
};

// What an operator asks of the operand stack before it runs.
enum OPERANDS : std::uint8_t {
  ANY_OPERANDS,      // nothing, or the operator asks for itself
  NO_OPERANDS,       // none above the stream's base: any there are reported and go
  COUNTED_OPERANDS,  // at least `count`
  NUMBER_OPERANDS,   // at least `count`, the top `count` of them numbers
};

struct CONTENT_OPERATOR {
  const char* name;
  void (*run)(const CONTENT_CALL&);
  OPERANDS operands = ANY_OPERANDS;
  std::uint8_t count = 0;
};

void check_operands(const CONTENT_OPERATOR& op) {
  switch (op.operands) {
    case ANY_OPERANDS: break;
    case NO_OPERANDS: need_empty(op.name); break;
    case COUNTED_OPERANDS: check_stack_count(op.count); break;
    case NUMBER_OPERANDS:
      check_stack_count(op.count);
      check_numbers(1, op.count);
      break;
  }
}

// Stack slots a page's q never takes (see save_state).
constexpr int DEVICE_GSTACK_SLOTS = 8;

// q
void save_state(const CONTENT_CALL& c) {
  // The deepest q leaves the last slots of the stack to the devices:
  // a writer that begins a page, runs PSBeginPage or a colour procedure
  // behind a fence needs one, and without it the page would fail on
  // one device and not on another.
  if (gstack_depth() >= GSTACK_MAX_IN_USE - DEVICE_GSTACK_SLOTS) raise_limitcheck();
  ps(PS_gsave);
  c.r.push_state();
}

// Q
void restore_state(const CONTENT_CALL& c) {
  // A Q without its q would take the page's own state (its matrix and
  // clip) away: it is dropped.
  if (c.r.saved_states.size() <= c.r.q_floor) return;
  c.r.pop_state();
  ps(PS_grestore);
}

// a b c d e f cm
void concat_matrix(const CONTENT_CALL&) {
  MATRIX m;
  m.ty = pop_number(), m.tx = pop_number(), m.d = pop_number(), m.c = pop_number(), m.b = pop_number(),
  m.a = pop_number();
  concat_ctm(m);
}

// x2 y2 x3 y3 v: the current point is the first control point.
void curve_from_current_point(const CONTENT_CALL&) {
  ps(PS_currentpoint);
  // x2 y2 x3 y3 x0 y0 -> x0 y0 x2 y2 x3 y3
  OBJ x0 = *opnd(2), y0 = *opnd(1);
  for (int i = 1; i <= 4; ++i) *opnd(i) = *opnd(i + 2);
  *opnd(6) = x0;
  *opnd(5) = y0;
  ps(PS_curveto);
}

// x1 y1 x3 y3 y: the end point is the second control point.
void curve_to_end_point(const CONTENT_CALL&) {
  ps_dup_at(2);
  ps_dup_at(2);
  ps(PS_curveto);
}

// x y w h re
void append_rectangle(const CONTENT_CALL&) {
  double h = pop_number(), w = pop_number(), y = pop_number(), x = pop_number();
  push_numbers({x, y});
  ps(PS_moveto);
  push_numbers({x + w, y});
  ps(PS_lineto);
  push_numbers({x + w, y + h});
  ps(PS_lineto);
  push_numbers({x, y + h});
  ps(PS_lineto);
  ps(PS_closepath);
}

// name sh
void paint_shading(const CONTENT_CALL& c) {
  c.r.lookup_resource("Shading");
  STACKOBJECT shading(*opnd(1));
  // The page keeps the translated shading: a mesh whose data is a file
  // reads it from its start at every use.
  if (shading.obj.objtype() == DICT)
    if (OBJ* source = dict_get_any(shading.obj, name_obj("DataSource")); source && source->objtype() == PSFILE)
      check_stream(*source)->resetfile();
  if (OUTDEVICE* device = gstate.outdev) device->shfill(shading.obj);
  if (op_count() > stream_base) op_pop(1);
}

// ID: the image, then what is left of its data up to EI.
void inline_image_data(const CONTENT_CALL& c) {
  c.r.inline_image(c.f, stream_base);
  skip_inline_image(c.f);
}

// BX
void begin_compatibility(const CONTENT_CALL& c) { ++c.r.compat_depth; }

// EX
void end_compatibility(const CONTENT_CALL& c) {
  cut_to_base();
  if (c.r.compat_depth > 0) --c.r.compat_depth;
}

// Operators the interpreter's own operators carry out as they stand.
template <PSOP op>
void ps_operator(const CONTENT_CALL&) {
  ps(op);
}

template <int flags>
void paint_current_path(const CONTENT_CALL& c) {
  c.r.paint_path(flags);
}

template <int slot>
void set_slot_colorspace(const CONTENT_CALL& c) {
  c.r.set_colorspace(slot);
}

template <int slot>
void set_slot_color(const CONTENT_CALL& c) {
  c.r.set_color(slot);
}

constexpr char kDeviceGray[] = "DeviceGray";
constexpr char kDeviceRGB[] = "DeviceRGB";
constexpr char kDeviceCMYK[] = "DeviceCMYK";

template <const char* space, int slot>
void set_device_color(const CONTENT_CALL& c) {
  device_color(c.r, space, slot);
}

void run_text(const CONTENT_CALL& c) { run_text_operator(c.r, name_record(c.name)->view()); }

template <bool value>
void push_bool(const CONTENT_CALL&) {
  ps_push(bool_obj(value));
}

// Marked content marks nothing here: its operands go.
void skip_marked_content(const CONTENT_CALL&) { cut_to_base(); }

void no_action(const CONTENT_CALL&) {}

// Every operator the content interpreter knows, with what it asks of the
// operand stack. null, true and false reach the loop as names and become
// their values.
constexpr CONTENT_OPERATOR content_operators[] = {
    // General graphics state
    {"q", save_state, NO_OPERANDS},
    {"Q", restore_state, NO_OPERANDS},
    {"cm", concat_matrix, NUMBER_OPERANDS, 6},
    {"w", ps_operator<PS_setlinewidth>},
    {"J", ps_operator<PS_setlinecap>},
    {"j", ps_operator<PS_setlinejoin>},
    {"M", ps_operator<PS_setmiterlimit>},
    {"d", ps_operator<PS_setdash>},
    {"i", ps_operator<PS_setflat>},
    {"ri", [](const CONTENT_CALL&) { op_pop(1); }, COUNTED_OPERANDS, 1},
    {"gs", [](const CONTENT_CALL& c) { c.r.set_extgstate(); }},
    // Paths
    {"m", ps_operator<PS_moveto>},
    {"l", ps_operator<PS_lineto>},
    {"c", ps_operator<PS_curveto>},
    {"v", curve_from_current_point, NUMBER_OPERANDS, 4},
    {"y", curve_to_end_point, COUNTED_OPERANDS, 4},
    {"h", ps_operator<PS_closepath>, NO_OPERANDS},
    {"re", append_rectangle, NUMBER_OPERANDS, 4},
    {"S", paint_current_path<PAINT_STROKE>, NO_OPERANDS},
    {"s", paint_current_path<PAINT_STROKE | PAINT_CLOSE>, NO_OPERANDS},
    {"f", paint_current_path<PAINT_FILL>, NO_OPERANDS},
    {"F", paint_current_path<PAINT_FILL>, NO_OPERANDS},
    {"f*", paint_current_path<PAINT_FILL | PAINT_EOFILL>, NO_OPERANDS},
    {"B", paint_current_path<PAINT_FILL | PAINT_STROKE>, NO_OPERANDS},
    {"B*", paint_current_path<PAINT_FILL | PAINT_STROKE | PAINT_EOFILL>, NO_OPERANDS},
    {"b", paint_current_path<PAINT_FILL | PAINT_STROKE | PAINT_CLOSE>, NO_OPERANDS},
    {"b*", paint_current_path<PAINT_FILL | PAINT_STROKE | PAINT_EOFILL | PAINT_CLOSE>, NO_OPERANDS},
    {"n", paint_current_path<PAINT_END>, NO_OPERANDS},
    {"W", paint_current_path<PAINT_CLIP>, NO_OPERANDS},
    {"W*", paint_current_path<PAINT_CLIP | PAINT_EOCLIP>},
    // Colour
    {"CS", set_slot_colorspace<STROKE_SLOT>},
    {"cs", set_slot_colorspace<FILL_SLOT>},
    {"SC", set_slot_color<STROKE_SLOT>},
    {"SCN", set_slot_color<STROKE_SLOT>},
    {"sc", set_slot_color<FILL_SLOT>},
    {"scn", set_slot_color<FILL_SLOT>},
    {"G", set_device_color<kDeviceGray, STROKE_SLOT>},
    {"g", set_device_color<kDeviceGray, FILL_SLOT>},
    {"K", set_device_color<kDeviceCMYK, STROKE_SLOT>},
    {"k", set_device_color<kDeviceCMYK, FILL_SLOT>},
    {"RG", set_device_color<kDeviceRGB, STROKE_SLOT>},
    {"rg", set_device_color<kDeviceRGB, FILL_SLOT>},
    // Shadings, XObjects, inline images
    {"sh", paint_shading},
    {"Do", [](const CONTENT_CALL& c) { c.r.do_xobject(); }},
    {"BI", [](const CONTENT_CALL&) { push_simple(MARK, 0); }, NO_OPERANDS},
    {"ID", inline_image_data},
    {"EI", no_action, NO_OPERANDS},
    // Text (PdfText.cc) and Type 3 glyphs
    {"BT", [](const CONTENT_CALL& c) { c.r.begin_text(); }, NO_OPERANDS},
    {"ET", [](const CONTENT_CALL& c) { c.r.end_text(); }, NO_OPERANDS},
    {"Tc", run_text}, {"Tw", run_text}, {"Tz", run_text}, {"TL", run_text}, {"Tf", run_text},
    {"Tr", run_text}, {"Ts", run_text}, {"Td", run_text}, {"TD", run_text}, {"Tm", run_text},
    {"T*", run_text}, {"Tj", run_text}, {"TJ", run_text}, {"'", run_text},  {"\"", run_text},
    {"d0", ps_operator<PS_setcharwidth>},
    {"d1", ps_operator<PS_setcachedevice>},
    // Marked content, compatibility sections
    {"BMC", skip_marked_content}, {"BDC", skip_marked_content}, {"EMC", skip_marked_content},
    {"MP", skip_marked_content},  {"DP", skip_marked_content},
    {"BX", begin_compatibility, NO_OPERANDS},
    {"EX", end_compatibility},
    // Names that are no PDF operators
    {"setcenterrule", ps_operator<PS_setcenterrule>},
    {"endstream", [](const CONTENT_CALL& c) { c.f->flushfile(); }},
    {"null", [](const CONTENT_CALL&) { ps_push(null_obj()); }},
    {"true", push_bool<true>},
    {"false", push_bool<false>},
    {"-", no_action},
};

constexpr bool names_are_distinct(const CONTENT_OPERATOR* ops, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = i + 1; k < n; ++k)
      if (std::string_view(ops[i].name) == ops[k].name) return false;
  return true;
}
static_assert(names_are_distinct(content_operators, std::size(content_operators)),
              "a content operator stands in the table once");
static_assert(std::size(content_operators) < 256, "entries are numbered in a byte");

// ---- Dispatch ----

using DISPATCH_TABLE = std::array<std::uint8_t, SYSTEM_NAME_COUNT>;

// The entry of each system name in content_operators, plus one (0 for a
// name that is no content operator): an operator is found by one index.
const DISPATCH_TABLE& dispatch_table() {
  static const DISPATCH_TABLE table = [] {
    DISPATCH_TABLE t{};
    for (std::size_t k = 0; k < std::size(content_operators); ++k) {
      const char* name = content_operators[k].name;
      int idx = system_name_index(name);
      if (idx < 0) assert_failure(name, "Q5pdfcontent", __LINE__);
      t[static_cast<std::size_t>(idx)] = static_cast<std::uint8_t>(k + 1);
    }
    return t;
  }();
  return table;
}

const CONTENT_OPERATOR* content_operator_of(const DISPATCH_TABLE& table, const NAMEREC* rec) {
  if (!is_system_name(rec)) return nullptr;
  const std::uint8_t entry = table[static_cast<std::size_t>(rec->index)];
  return entry ? &content_operators[entry - 1] : nullptr;
}

// The operator being carried out, named in the report of its error.
const NAMEREC* running_operator = nullptr;

void content_loop(PDFREADER& r, FILTER* f) {
  const DISPATCH_TABLE& table = dispatch_table();
  for (;;) {
    poll_content_interrupts();
    scanner.input = f;
    running_operator = nullptr;
    if (!scan_data_token()) return;
    const OBJ top = *opnd(1);
    if (top.objtype() != LITNAME || !top.is_exec()) continue;
    op_pop(1);
    running_operator = name_record(top);
    if (const CONTENT_OPERATOR* op = content_operator_of(table, running_operator)) {
      if (op->operands != ANY_OPERANDS) check_operands(*op);  // most ask nothing: no call for them
      op->run({r, top, f});
    } else {
      unknown_operator(r, top);
    }
  }
}

// Progress of the content stream being read.
struct {
  FILTER* stream = nullptr;
} content_progress;

}  // namespace

int PDFREADER::run_content(const OBJ& stream_in, int weight) {
  SCANNER_INPUT_KEEP keep;
  struct BASE_KEEP {
    std::int32_t saved = stream_base;
    ~BASE_KEEP() { stream_base = saved; }
  } base_keep;
  stream_base = op_count();
  STACKOBJECT stream(stream_in);
  STACKOBJECT file(null_obj());
  FILTER* f = nullptr;
  FILTER* progress_before = content_progress.stream;
  // A stream that is missing or cannot be opened ends like a stream with
  // an error in it: the page goes on.
  struct OPERATOR_KEEP {
    const NAMEREC* saved = running_operator;
    ~OPERATOR_KEEP() { running_operator = saved; }
  } operator_keep;
  running_operator = nullptr;
  int status = run_framed([&] {
    resolve(&stream.obj);
    if (stream.obj.objtype() != DICT) raise_typecheck();
    check_object_access(&stream.obj, NEED_READ);
    open_stream(&file.obj, stream.obj, weight);
    f = file_stream(file.obj);
    content_progress.stream = f;
    content_loop(*this, f);
  });
  content_progress.stream = progress_before;
  if (f) run_framed([&] { f->close(); });
  // A stop signal is no fault of the stream: the run reports the stop.
  if (status && status != U_terminated) {
    if (running_operator)
      err_printf("interpret error: %s (page %d, at %s)\n", pdf_error_text(status).c_str(), page_number,
                 running_operator->chars());
    else
      err_printf("interpret error: %s (page %d)\n", pdf_error_text(status).c_str(), page_number);
  }
  if (status) {
    forget_error_report();
    cut_to_base();
    // An interrupt ends the whole file, not just this stream.
    if (status == U_terminated) throw_unwind(U_terminated);
  }
  return status;
}

// ---- PDFSupport operators ----

namespace {

PDFREADER& reader() {
  if (!curpdf) raise_undefined();
  return *curpdf;
}

void op_pdfsupport_pusharray(OBJ*) {
  PDFREADER& r = reader();
  OBJ a = make_array(static_cast<int>(r.resources.size()), current_alloc_vm_byte());
  std::copy(r.resources.begin(), r.resources.end(), array_elements(a));
  a.set_access(ACCESS_READONLY);
  ps_push(a);
}

void op_pdfsupport_runstream(OBJ*) {
  PDFREADER& r = reader();
  OBJ* operand = check_operand_type_access(1, DICT | NEED_READ);
  STACKOBJECT stream(*operand);
  op_pop(1);
  const std::size_t depth = r.resources.size();
  const MATRIX matrix = r.content_matrix;
  const bool had = r.has_content_matrix;
  const std::size_t floor = r.q_floor;
  const std::int32_t height = op_count();
  struct PUT_BACK {
    PDFREADER& r;
    std::size_t depth, floor;
    MATRIX matrix;
    bool had;
    ~PUT_BACK() {
      if (r.resources.size() > depth) r.resources.resize(depth);
      r.content_matrix = matrix;
      r.has_content_matrix = had;
      r.q_floor = floor;
    }
  } put_back{r, depth, floor, matrix, had};
  r.push_resources(stream.obj);
  r.content_matrix = gstate.ctm;
  r.has_content_matrix = true;
  r.q_floor = r.saved_states.size();
  r.run_content(stream.obj, 0);
  if (op_count() != height) err_printf("execute stream end stack (operand stack: %d)\n", static_cast<int>(op_count()));
}

// The streams execstream is running, innermost last. A stream that would
// run inside itself (a pattern drawn in its own cell) is refused with
// limitcheck, as is nesting deeper than MAX_EXEC_STREAMS, since neither
// would ever end.
constexpr std::size_t MAX_EXEC_STREAMS = 32;
std::vector<decltype(OBJ::value)> running_streams;

void op_pdfsupport_execstream(OBJ* self) {
  PDFREADER& r = reader();
  check_operand_type_access(1, DICT | NEED_READ);
  const auto id = opnd(1)->value;
  if (running_streams.size() >= MAX_EXEC_STREAMS ||
      std::find(running_streams.begin(), running_streams.end(), id) != running_streams.end())
    raise_limitcheck();
  running_streams.push_back(id);
  ++pdf_stream_nesting;
  r.push_state();
  try {
    op_pdfsupport_runstream(self);
  } catch (...) {
    r.pop_state();
    --pdf_stream_nesting;
    running_streams.pop_back();
    throw;
  }
  r.pop_state();
  --pdf_stream_nesting;
  running_streams.pop_back();
}

void op_pdfsupport_restorematrix(OBJ*) {
  if (!curpdf || !curpdf->has_content_matrix) return;
  set_ctm(curpdf->content_matrix);
}

void op_pdfsupport_streamfile(OBJ*) {
  PDFREADER& r = reader();
  OBJ* operand = check_operand_type_access(1, DICT | NEED_READ);
  OBJ file;
  r.open_stream(&file, *operand);
  *opnd(1) = file;
}

void op_pdfsupport_readall(OBJ*) {
  check_stack_count(1);
  OBJ* operand = opnd(1);
  load_if_pdfref(operand);
  if (operand->objtype() == STRING) return;
  if (operand->objtype() == DICT) {
    PDFREADER& r = reader();
    check_object_access(operand, NEED_READ);
    OBJ file;
    r.open_stream(&file, *operand);
    *opnd(1) = file;
  }
  OBJ* fileop = check_operand_type_access(1, PSFILE | NEED_READ);
  FILTER* f = file_stream(*fileop);
  STACKOBJECT source(*fileop);
  // Full pieces of 65520 bytes, then the rest (empty when the data filled
  // the last full piece exactly).
  constexpr std::size_t kPiece = 65520;
  std::vector<std::uint8_t> buffer(kPiece);
  std::int32_t height = op_count();
  for (;;) {
    std::size_t got = 0;
    while (got < kPiece) {
      std::size_t n = f->read(buffer.data() + got, kPiece - got);
      if (n == 0) break;
      got += n;
    }
    ps_push(make_string_from_bytes(buffer.data(), got));
    if (got < kPiece) break;
  }
  std::int32_t n = op_count() - height;
  if (n == 1) {
    *opnd(2) = *opnd(1);
    op_pop(1);
    return;
  }
  OBJ a = pop_into_array(n);
  *opnd(1) = a;
}

const OPENTRY pdfsupport_ops[] = {
    {"pdfsupport_pusharray", op_pdfsupport_pusharray},
    {"pdfsupport_execstream", op_pdfsupport_execstream},
    {"pdfsupport_runstream", op_pdfsupport_runstream},
    {"pdfsupport_restorematrix", op_pdfsupport_restorematrix},
    {"pdfsupport_streamfile", op_pdfsupport_streamfile},
    {"pdfsupport_readall", op_pdfsupport_readall},
};

const OPENTRY system_ops[] = {
    {"runpdf", op_runpdf},
};

}  // namespace

FILTER* pdf_content_progress_stream() { return content_progress.stream; }

void register_pdf_content_operators() {
  register_operators(OPDICT::system, system_ops);
  register_operators(OPDICT::pdfsupport, pdfsupport_ops);
}

}  // namespace q5
