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

// ---- Content operators ----

enum COP : std::uint8_t {
  C_NONE, C_q, C_Q, C_cm, C_w, C_J, C_j, C_M, C_d, C_i, C_ri, C_gs, C_m, C_l, C_c, C_v, C_y, C_h, C_re,
  C_S, C_s, C_f, C_F, C_fstar, C_B, C_Bstar, C_b, C_bstar, C_n, C_W, C_Wstar, C_CS, C_cs, C_SC, C_SCN, C_sc,
  C_scn, C_G, C_g, C_K, C_k, C_RG, C_rg, C_sh, C_Do, C_BI, C_ID, C_EI, C_BT, C_ET, C_TEXT, C_d0, C_d1,
  C_MARKED, C_BX, C_EX, C_setcenterrule, C_endstream, C_null, C_true, C_false, C_dash
};

struct COPNAME {
  const char* name;
  COP op;
};
constexpr COPNAME content_operators[] = {
    {"q", C_q},       {"Q", C_Q},       {"cm", C_cm},     {"w", C_w},       {"J", C_J},         {"j", C_j},
    {"M", C_M},       {"d", C_d},       {"i", C_i},       {"ri", C_ri},     {"gs", C_gs},       {"m", C_m},
    {"l", C_l},       {"c", C_c},       {"v", C_v},       {"y", C_y},       {"h", C_h},         {"re", C_re},
    {"S", C_S},       {"s", C_s},       {"f", C_f},       {"F", C_F},       {"f*", C_fstar},    {"B", C_B},
    {"B*", C_Bstar},  {"b", C_b},       {"b*", C_bstar},  {"n", C_n},       {"W", C_W},         {"W*", C_Wstar},
    {"CS", C_CS},     {"cs", C_cs},     {"SC", C_SC},     {"SCN", C_SCN},   {"sc", C_sc},       {"scn", C_scn},
    {"G", C_G},       {"g", C_g},       {"K", C_K},       {"k", C_k},       {"RG", C_RG},       {"rg", C_rg},
    {"sh", C_sh},     {"Do", C_Do},     {"BI", C_BI},     {"ID", C_ID},     {"EI", C_EI},       {"BT", C_BT},
    {"ET", C_ET},     {"Tc", C_TEXT},   {"Tw", C_TEXT},   {"Tz", C_TEXT},   {"TL", C_TEXT},     {"Tf", C_TEXT},
    {"Tr", C_TEXT},   {"Ts", C_TEXT},   {"Td", C_TEXT},   {"TD", C_TEXT},   {"Tm", C_TEXT},     {"T*", C_TEXT},
    {"Tj", C_TEXT},   {"TJ", C_TEXT},   {"'", C_TEXT},    {"\"", C_TEXT},   {"d0", C_d0},       {"d1", C_d1},
    {"BMC", C_MARKED}, {"BDC", C_MARKED}, {"EMC", C_MARKED}, {"MP", C_MARKED}, {"DP", C_MARKED}, {"BX", C_BX},
    {"EX", C_EX},     {"setcenterrule", C_setcenterrule}, {"endstream", C_endstream}, {"null", C_null},
    {"true", C_true}, {"false", C_false}, {"-", C_dash},
};

// The operator of each system name (C_NONE for the others).
const std::array<COP, SYSTEM_NAME_COUNT>& dispatch_table() {
  static const std::array<COP, SYSTEM_NAME_COUNT> table = [] {
    std::array<COP, SYSTEM_NAME_COUNT> t{};
    for (const COPNAME& c : content_operators) {
      int idx = system_name_index(c.name);
      if (idx < 0) assert_failure(c.name, "Q5pdfcontent", __LINE__);
      t[static_cast<std::size_t>(idx)] = c.op;
    }
    return t;
  }();
  return table;
}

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

void PDFREADER::set_extgstate() {
  check_stack_count(1);
  if (opnd(1)->objtype() == LITNAME) lookup_resource("ExtGState");
  OBJ* operand = opnd(1);
  load_if_pdfref(operand);
  if (operand->objtype() != DICT) raise_typecheck();
  check_object_access(operand, NEED_READ);
  STACKOBJECT gs(*operand);
  op_pop(1);
  bool seen_op = false, seen_bg2 = false, seen_ucr2 = false, seen_tr2 = false;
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
    const std::string_view key = name_record(keycell)->view();
    auto number = [&] { return get_number(opnd(1)); };
    auto boolean = [&] {
      if (opnd(1)->objtype() != xBOOL) raise_typecheck();
      return opnd(1)->value != 0;
    };
    if (key == "LW") {
      ps(PS_setlinewidth);
    } else if (key == "LC") {
      ps(PS_setlinecap);
    } else if (key == "LJ") {
      ps(PS_setlinejoin);
    } else if (key == "ML") {
      ps(PS_setmiterlimit);
    } else if (key == "FL") {
      ps(PS_setflat);
    } else if (key == "SA") {
      ps(PS_setstrokeadjust);
    } else if (key == "SM") {
      ps(PS_setsmoothness);
    } else if (key == "D") {
      OBJ d = *opnd(1);
      if (!is_array_object(&d) || d.size != 2) raise_typecheck();
      op_pop(1);
      ps_push(*array_element(&d, 0));
      ps_push(*array_element(&d, 1));
      ps(PS_setdash);
    } else if (key == "OP") {
      state.stroke_overprint = boolean();
      if (!seen_op) state.fill_overprint = state.stroke_overprint;
    } else if (key == "op") {
      state.fill_overprint = boolean();
      seen_op = true;
    } else if (key == "OPM") {
      if (opnd(1)->objtype() != xINT) raise_typecheck();
      state.overprint_mode = opnd(1)->ivalue();
    } else if (key == "Font") {
      OBJ f = *opnd(1);
      if (!is_array_object(&f) || f.size != 2) raise_typecheck();
      OBJ font = *array_element(&f, 0);
      OBJ size = *array_element(&f, 1);
      load_if_pdfref(&size);
      if (size.objtype() != xINT && size.objtype() != REAL) raise_typecheck();
      use_font(font, get_number(&size));
    } else if (key == "BG" || key == "BG2" || key == "UCR" || key == "UCR2") {
      bool bg = key[0] == 'B';
      bool second = key.back() == '2';
      bool& seen = bg ? seen_bg2 : seen_ucr2;
      if (second) seen = true;
      if (opnd(1)->objtype() != LITNAME && !(seen && !second) &&
          pdfsupport_call(bg ? "PDFtranslateblackgeneration" : "PDFtranslateundercolorremoval"))
        ps(bg ? PS_setblackgeneration : PS_setundercolorremoval);
    } else if (key == "TR" || key == "TR2") {
      if (key == "TR2") seen_tr2 = true;
      if (key == "TR2" || !seen_tr2) pdfsupport_call("PDFtranslatetransfer");
    } else if (key == "HT") {
      if (opnd(1)->objtype() == LITNAME) {
        if (!is_name(*opnd(1), "Default")) out_printf("Halftone: %s\n", name_record(*opnd(1))->chars());
      } else if (pdfsupport_call("PDFtranslatehalftone")) {
        ps(PS_sethalftone);
      }
    } else if (key == "Type") {
      if (!is_name(*opnd(1), "ExtGState")) raise_typecheck();
    } else if (key == "BM") {
      if (opnd(1)->objtype() == LITNAME) {
        state.blend_mode = name_record(*opnd(1))->index;
        if (!is_name(*opnd(1), "Normal") && !is_name(*opnd(1), "Compatible"))
          pdf_transparency_flags |= TRANSPARENCY_BLEND;
      } else {
        state.blend_mode = -1;
        pdf_transparency_flags |= TRANSPARENCY_BLEND;
      }
    } else if (key == "SMask") {
      if (is_name(*opnd(1), "None")) {
        state.soft_mask = null_obj();
      } else {
        state.soft_mask = *opnd(1);
        pdf_transparency_flags |= TRANSPARENCY_BLEND;
      }
    } else if (key == "CA" || key == "ca") {
      double a = number();
      (key == "CA" ? state.stroke_alpha : state.fill_alpha) = a;
      if (a != 1.0) pdf_transparency_flags |= TRANSPARENCY_ALPHA;
    } else if (key == "AIS") {
      state.alpha_is_shape = boolean();
    } else if (key == "TK") {
      state.text_knockout = boolean();
    }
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

void unknown_operator(PDFREADER& r, const OBJ& name) {
  const NAMEREC* rec = name_record(name);
  bool system = rec->index >= 0 && rec->index < SYSTEM_NAME_COUNT && system_name(rec->index) == rec;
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

// Stack slots a page's q never takes (see C_q).
constexpr int DEVICE_GSTACK_SLOTS = 8;

void content_op(PDFREADER& r, COP op, const OBJ& name, FILTER* f) {
  switch (op) {
    case C_q:
      need_empty("q");
      // The deepest q leaves the last slots of the stack to the devices:
      // a writer that begins a page, runs PSBeginPage or a colour procedure
      // behind a fence needs one, and without it the page would fail on
      // one device and not on another.
      if (gstack_depth() >= GSTACK_MAX_IN_USE - DEVICE_GSTACK_SLOTS) raise_limitcheck();
      ps(PS_gsave);
      r.push_state();
      break;
    case C_Q:
      need_empty("Q");
      // A Q without its q would take the page's own state (its matrix and
      // clip) away: it is dropped.
      if (r.saved_states.size() <= r.q_floor) break;
      r.pop_state();
      ps(PS_grestore);
      break;
    case C_cm: {
      check_stack_count(6);
      check_numbers(1, 6);
      MATRIX m;
      m.ty = pop_number(), m.tx = pop_number(), m.d = pop_number(), m.c = pop_number(), m.b = pop_number(),
      m.a = pop_number();
      concat_ctm(m);
      break;
    }
    case C_w: ps(PS_setlinewidth); break;
    case C_J: ps(PS_setlinecap); break;
    case C_j: ps(PS_setlinejoin); break;
    case C_M: ps(PS_setmiterlimit); break;
    case C_d: ps(PS_setdash); break;
    case C_i: ps(PS_setflat); break;
    case C_ri:
      check_stack_count(1);
      op_pop(1);
      break;
    case C_gs: r.set_extgstate(); break;
    case C_m: ps(PS_moveto); break;
    case C_l: ps(PS_lineto); break;
    case C_c: ps(PS_curveto); break;
    case C_v: {
      check_stack_count(4);
      check_numbers(1, 4);
      ps(PS_currentpoint);
      // x2 y2 x3 y3 x0 y0 -> x0 y0 x2 y2 x3 y3
      OBJ x0 = *opnd(2), y0 = *opnd(1);
      for (int i = 1; i <= 4; ++i) *opnd(i) = *opnd(i + 2);
      *opnd(6) = x0;
      *opnd(5) = y0;
      ps(PS_curveto);
      break;
    }
    case C_y:
      check_stack_count(4);
      ps_dup_at(2);
      ps_dup_at(2);
      ps(PS_curveto);
      break;
    case C_h:
      need_empty("h");
      ps(PS_closepath);
      break;
    case C_re: {
      check_stack_count(4);
      check_numbers(1, 4);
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
      break;
    }
    case C_S: need_empty("S"), r.paint_path(PAINT_STROKE); break;
    case C_s: need_empty("s"), r.paint_path(PAINT_STROKE | PAINT_CLOSE); break;
    case C_f: need_empty("f"), r.paint_path(PAINT_FILL); break;
    case C_F: need_empty("F"), r.paint_path(PAINT_FILL); break;
    case C_fstar: need_empty("f*"), r.paint_path(PAINT_FILL | PAINT_EOFILL); break;
    case C_B: need_empty("B"), r.paint_path(PAINT_FILL | PAINT_STROKE); break;
    case C_Bstar: need_empty("B*"), r.paint_path(PAINT_FILL | PAINT_STROKE | PAINT_EOFILL); break;
    case C_b: need_empty("b"), r.paint_path(PAINT_FILL | PAINT_STROKE | PAINT_CLOSE); break;
    case C_bstar: need_empty("b*"), r.paint_path(PAINT_FILL | PAINT_STROKE | PAINT_EOFILL | PAINT_CLOSE); break;
    case C_n: need_empty("n"), r.paint_path(PAINT_END); break;
    case C_W: need_empty("W"), r.paint_path(PAINT_CLIP); break;
    case C_Wstar: r.paint_path(PAINT_CLIP | PAINT_EOCLIP); break;
    case C_CS: r.set_colorspace(STROKE_SLOT); break;
    case C_cs: r.set_colorspace(FILL_SLOT); break;
    case C_SC:
    case C_SCN: r.set_color(STROKE_SLOT); break;
    case C_sc:
    case C_scn: r.set_color(FILL_SLOT); break;
    case C_G: device_color(r, "DeviceGray", STROKE_SLOT); break;
    case C_g: device_color(r, "DeviceGray", FILL_SLOT); break;
    case C_K: device_color(r, "DeviceCMYK", STROKE_SLOT); break;
    case C_k: device_color(r, "DeviceCMYK", FILL_SLOT); break;
    case C_RG: device_color(r, "DeviceRGB", STROKE_SLOT); break;
    case C_rg: device_color(r, "DeviceRGB", FILL_SLOT); break;
    case C_sh: {
      r.lookup_resource("Shading");
      STACKOBJECT shading(*opnd(1));
      // The page keeps the translated shading: a mesh whose data is a file
      // reads it from its start at every use.
      if (shading.obj.objtype() == DICT)
        if (OBJ* source = dict_get_any(shading.obj, name_obj("DataSource")); source && source->objtype() == PSFILE)
          check_stream(*source)->resetfile();
      if (OUTDEVICE* device = gstate.outdev) device->shfill(shading.obj);
      if (op_count() > stream_base) op_pop(1);
      break;
    }
    case C_Do: r.do_xobject(); break;
    case C_BI:
      need_empty("BI");
      push_simple(MARK, 0);
      break;
    case C_ID:
      r.inline_image(f, stream_base);
      skip_inline_image(f);
      break;
    case C_EI:
      need_empty("EI");
      break;
    case C_BT:
      need_empty("BT");
      r.begin_text();
      break;
    case C_ET:
      need_empty("ET");
      r.end_text();
      break;
    case C_TEXT: run_text_operator(r, name_record(name)->view()); break;
    case C_d0: ps(PS_setcharwidth); break;
    case C_d1: ps(PS_setcachedevice); break;
    case C_MARKED: cut_to_base(); break;
    case C_BX:
      need_empty("BX");
      ++r.compat_depth;
      break;
    case C_EX:
      cut_to_base();
      if (r.compat_depth > 0) --r.compat_depth;
      break;
    case C_setcenterrule: ps(PS_setcenterrule); break;
    case C_endstream: f->flushfile(); break;
    case C_null: ps_push(null_obj()); break;
    case C_true: ps_push(bool_obj(true)); break;
    case C_false: ps_push(bool_obj(false)); break;
    case C_dash: break;
    case C_NONE: unknown_operator(r, name); break;
  }
}

// The operator being carried out, named in the report of its error.
const NAMEREC* running_operator = nullptr;

void content_loop(PDFREADER& r, FILTER* f) {
  const auto& table = dispatch_table();
  for (;;) {
    poll_content_interrupts();
    scanner.input = f;
    running_operator = nullptr;
    if (!scan_data_token()) return;
    const OBJ top = *opnd(1);
    if (top.objtype() != LITNAME || !top.is_exec()) continue;
    op_pop(1);
    int idx = name_record(top)->index;
    COP op = idx >= 0 && idx < SYSTEM_NAME_COUNT && system_name(idx) == name_record(top)
                 ? table[static_cast<std::size_t>(idx)]
                 : C_NONE;
    running_operator = name_record(top);
    content_op(r, op, top, f);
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
