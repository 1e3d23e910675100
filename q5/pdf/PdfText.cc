// The text operators of content streams. A font dictionary becomes a
// PostScript font made for size 1 (PDFtranslatefont of the start-up
// PostScript, kept per page under /MappedFont), and each show runs under a
// CTM that carries the whole text rendering matrix (Tsm x Tm x CTM). The
// glyphs are drawn by the interpreter's show machinery one at a time; where
// the next one goes is the reader's decision: the text matrix advances by
// the PDF widths with character and word spacing, horizontal scaling and
// the TJ adjustments, whatever the font's own widths say.
//
// The clipping modes collect glyph outlines into the text clip, which
// becomes the clip at ET. A text object opened inside another one (a Type 3
// glyph whose procedure has BT and ET) keeps the outer one's text CTM and
// clip aside until its own ET.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Checked.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/PdfReader.h"

namespace q5 {

namespace {

bool is_array(const OBJ* o) { return o && (o->objtype() == ARRAY || o->objtype() == PACKEDARRAY); }
bool is_number(const OBJ* o) { return o && (o->objtype() == xINT || o->objtype() == REAL); }

MATRIX to_matrix(const double m[6]) { return MATRIX{m[0], m[1], m[2], m[3], m[4], m[5]}; }

void set_identity(double m[6]) {
  static constexpr double identity[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(m, identity, sizeof identity);
}

double pop_text_number() {
  check_stack_count(1);
  if (!is_number(opnd(1))) raise_typecheck();
  double v = get_number(opnd(1));
  op_pop(1);
  return v;
}

// The text space matrix from the horizontal scale, size and rise.
void update_text_space(PDFSTATE& st) {
  st.text_space_matrix[0] = st.horizontal_scale * st.text_space_matrix[3];
  st.text_space_matrix[5] = st.rise;
}

void newpath() {
  gstate.path.reset();
  gstate.path_flags = 0;
}

void moveto_device(double x, double y) {
  check_device_point(x, y);
  path_append_point(gstate.path, {x, y}, PK_MOVETO);
}

}  // namespace

// ---- Text objects ----

// Joining each glyph's outline to one growing path would walk that path at
// every join (quadratic in the glyphs of a text object): the outlines are
// kept as parts whose sizes halve from the oldest on, and a part joins its
// elder when it grows to half its size, so each node is joined O(log n)
// times.
void TEXT_CLIP::add(PATHREF glyph) {
  if (path_empty(glyph)) return;
  parts.push_back(std::move(glyph));
  while (parts.size() >= 2 && parts[parts.size() - 2]->count <= 2 * parts.back()->count) {
    PATHREF last = std::move(parts.back());
    parts.pop_back();
    path_concat(parts.back(), last);
  }
}

PATHREF TEXT_CLIP::take() {
  while (parts.size() >= 2) {
    PATHREF last = std::move(parts.back());
    parts.pop_back();
    path_concat(parts.back(), last);
  }
  PATHREF all = parts.empty() ? PATHREF() : std::move(parts.back());
  parts.clear();
  return all;
}

void PDFREADER::begin_text() {
  set_identity(state.text_line_matrix);
  set_identity(state.text_matrix);
  if (++bt_depth == 2) {
    saved_text_ctm = text_ctm;
    saved_text_clip = std::move(text_clip);
  }
  text_clip = TEXT_CLIP{};
}

void PDFREADER::end_text() {
  set_identity(state.text_line_matrix);
  set_identity(state.text_matrix);
  if (!text_clip.empty()) {
    gstate.path = text_clip.take();
    run_ps_operator("clip");
    newpath();
  }
  if (bt_depth > 0 && --bt_depth == 1) {
    text_ctm = saved_text_ctm;
    text_clip = std::move(saved_text_clip);
    saved_text_clip = TEXT_CLIP{};
  }
}

void PDFREADER::reset_text() {
  bt_depth = 0;
  text_clip = TEXT_CLIP{};
  saved_text_clip = TEXT_CLIP{};
  text_ctm = saved_text_ctm = MATRIX{};
}

// ---- Text state and position ----

void PDFREADER::set_font() {
  check_stack_count(2);
  const double size = pop_text_number();
  if (opnd(1)->objtype() != LITNAME) raise_typecheck();
  lookup_resource("Font");
  STACKOBJECT font(*opnd(1));
  op_pop(1);
  use_font(font.obj, size);
}

void PDFREADER::use_font(const OBJ& font_in, double size) {
  STACKOBJECT font(font_in);
  load_if_pdfref(&font.obj);
  if (font.obj.objtype() != DICT) raise_typecheck();
  state.text_space_matrix[3] = size;
  update_text_space(state);
  state.font = font.obj;
  const OBJ mapped_cat = name_obj("MappedFont");
  if (OBJ* mapped = find_resource(font.obj, mapped_cat)) {
    ps_push(*mapped);
  } else {
    ps_push(font.obj);
    if (!pdfsupport_call("PDFtranslatefont")) raise_undefined();
    check_stack_count(1);
    if (opnd(1)->objtype() != DICT) raise_typecheck();
    // Kept for the rest of the page where the resources allow it.
    if (!resources.empty() && resources.back().objtype() == DICT) store_resource(font.obj, *opnd(1), mapped_cat);
  }
  run_ps_operator("setfont");
}

void PDFREADER::move_text(double tx, double ty) {
  double* m = state.text_line_matrix;
  m[4] += tx * m[0] + ty * m[2];
  m[5] += tx * m[1] + ty * m[3];
  std::memcpy(state.text_matrix, m, sizeof state.text_matrix);
}

void PDFREADER::next_line() { move_text(0, -state.leading); }

// ---- Showing ----

void PDFREADER::text_advance(double x, double y) {
  translate_ctm(x, y);
  const double xt = x * state.text_space_matrix[0], yt = y * state.text_space_matrix[3];
  double* m = state.text_matrix;
  m[4] += xt * m[0] + yt * m[2];
  m[5] += xt * m[1] + yt * m[3];
}

void PDFREADER::warn_widths_overflow(const OBJ& font, std::int32_t first) {
  if (!console_first_time(CONSOLE_SCOPE::file, "widths of font " + std::to_string(font.value))) return;
  std::string name = "(unnamed)";
  if (OBJ* base = get_key(font, name_obj("BaseFont")); base && base->objtype() == LITNAME)
    name = std::string(name_record(*base)->view());
  console_warning("font %s: /FirstChar %d overflows its /Widths; the font's own widths are used", name.c_str(),
                  static_cast<int>(first));
}

void PDFREADER::font_widths(FONTWIDTHS& w) {
  const OBJ font = state.font;
  w = FONTWIDTHS{};
  if (OBJ* widths = get_key(font, name_obj("Widths"))) {
    if (!is_array(widths)) raise_typecheck();
    w.widths = *widths;
    w.has_widths = true;
    w.first = 0;
    if (OBJ* first = get_key(font, name_obj("FirstChar"))) {
      if (first->objtype() != xINT) raise_typecheck();
      w.first = first->ivalue();
      if (w.first < 0) raise_rangecheck();
    }
    if (!common::CheckedAdd(w.first, std::int32_t{widths->size} - 1, w.last)) {
      // Widths no code can reach: the font's own advances are used, and
      // the page goes on.
      warn_widths_overflow(font, w.first);
      w.widths = null_obj();
      w.has_widths = false;
    } else if (OBJ* last = get_key(font, name_obj("LastChar"))) {
      if (last->objtype() != xINT) raise_typecheck();
      w.last = last->ivalue();
    }
    if (OBJ* descriptor = get_key(font, name_obj("FontDescriptor")); descriptor && descriptor->objtype() == DICT)
      if (OBJ* missing = get_key(*descriptor, name_obj("MissingWidth")); is_number(missing))
        w.missing_width = get_number(missing);
  } else if (OBJ* descendants = get_key(font, name_obj("DescendantFonts"))) {
    if (!is_array(descendants)) raise_typecheck();
    if (descendants->size < 1) raise_rangecheck();
    OBJ first = array_elements(*descendants)[0];
    load_if_pdfref(&first);
    if (first.objtype() == DICT) {
      // A descendant without /W gives every CID its /DW (else 1000).
      w.descendant = first;
      w.has_widths = true;
      w.first = w.last = CID_WIDTHS;
      if (OBJ* cw = get_key(first, name_obj("W"))) {
        if (!is_array(cw)) raise_typecheck();
        w.widths = *cw;
      }
    }
  }
  const double size = state.text_space_matrix[3];
  w.word_extra = size != 0 ? (state.char_spacing + state.word_spacing) / size : 0;
  w.char_extra = size != 0 ? state.char_spacing / size : 0;
  OBJ* subtype = get_key(font, name_obj("Subtype"));
  if (subtype && subtype->objtype() == LITNAME && name_record(*subtype)->view() == "Type3") {
    if (OBJ* fm = get_key(font, name_obj("FontMatrix")); is_array(fm) && fm->size == 6) {
      for (int i = 0; i < 6; ++i) {
        OBJ e = array_elements(*fm)[i];
        load_if_pdfref(&e);
        if (!is_number(&e)) raise_typecheck();
        w.glyph_matrix[i] = get_number(&e);
      }
    }
    if (OBJ* res = get_key(font, name_obj("Resources")); res && res->objtype() == DICT) {
      resources.push_back(*res);
      w.pushed_resources = true;
    }
  }
}

double PDFREADER::cid_width(const OBJ& w_array, std::int32_t cid, const OBJ& descendant) {
  OBJ a = w_array;
  const std::int32_t n = is_array(&a) ? a.size : 0;
  auto element = [&](std::int32_t i) {
    OBJ e = array_elements(a)[i];
    load_if_pdfref(&e);
    return e;
  };
  for (std::int32_t i = 0; i + 1 < n;) {
    const OBJ first = element(i);
    if (first.objtype() != xINT) break;
    const OBJ second = element(i + 1);
    if (is_array(&second)) {
      const std::int64_t k = std::int64_t{cid} - first.ivalue();
      if (k >= 0 && k < second.size) {
        OBJ v = array_elements(second)[k];
        load_if_pdfref(&v);
        if (is_number(&v)) return get_number(&v);
        break;
      }
      i += 2;
    } else if (second.objtype() == xINT) {
      if (i + 2 >= n) break;
      if (first.ivalue() <= cid && cid <= second.ivalue()) {
        OBJ v = element(i + 2);
        if (is_number(&v)) return get_number(&v);
        break;
      }
      i += 3;
    } else {
      break;
    }
  }
  if (descendant.objtype() == DICT)
    if (OBJ* dw = get_key(descendant, name_obj("DW")); is_number(dw)) return get_number(dw);
  return 1000;
}

void PDFREADER::stroke_text_path() {
  set_ctm(text_ctm);
  install_color(STROKE_SLOT);
  run_ps_operator("stroke");
}

void PDFREADER::show_string(const OBJ& string_in, const FONTWIDTHS& w) {
  STACKOBJECT string(string_in);
  newpath();
  const int mode = state.text_render;
  const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  const bool clip = mode >= 4 && mode <= 7;
  // Without widths the glyph itself says how far to go: when nothing
  // paints it, its outline is collected for its advance.
  const bool outline = stroke || clip || (!w.has_widths && !fill);
  if (fill) install_color(FILL_SLOT);
  SHOWSTATE s = show_begin(string.obj);
  try {
    OBJ ch;
    for (;;) {
      const std::uint8_t* const at = s.text;
      if (!show_next_char(s, &ch)) break;
      // Word spacing is for the one-byte code 32 only: a composite font's
      // iterator gives the CID, and a two-byte code 32 is no space.
      const bool space = s.text == at + 1 && *at == 32;
      const std::int32_t code = ch.ivalue();
      push_state();
      const MATRIX origin = gstate.ctm;
      moveto_device(origin.tx, origin.ty);
      if (fill) show_char(ch);
      if (outline) {
        if (charpath_acc.depth >= CHARPATH_LEVELS) raise_limitcheck();
        const int slot = gstack_depth();
        op_gsave();
        newpath();
        moveto_device(origin.tx, origin.ty);
        charpath_begin(false);
        try {
          show_char(ch);
        } catch (const PS_UNWIND&) {
          charpath_abort();
          grestore_to(slot);
          throw;
        }
        charpath_end();
        PATHREF glyph = gstate.path;
        const bool keep_point = !w.has_widths && !fill && !path_empty(glyph);
        POINT end{};
        if (keep_point) end = {glyph->position->x, glyph->position->y};
        grestore_to(slot);
        if (keep_point) moveto_device(end.x, end.y);
        if (stroke || clip) {
          op_gsave();
          newpath();
          if (stroke) {
            gstate.path = glyph;
            stroke_text_path();
          }
          if (clip) text_clip.add(std::move(glyph));
          grestore_to(slot);
        }
      }
      pop_state();
      double advance;
      if (w.first == CID_WIDTHS) {
        advance = cid_width(w.widths, code, w.descendant) * w.glyph_matrix[0];
      } else if (w.has_widths) {
        const std::int64_t i = std::int64_t{code} - w.first;
        OBJ v = null_obj();
        if (i >= 0 && i <= std::int64_t{w.last} - w.first && i < w.widths.size) {
          v = array_elements(w.widths)[i];
          load_if_pdfref(&v);
        }
        advance = (is_number(&v) ? get_number(&v) : w.missing_width) * w.glyph_matrix[0];
      } else {
        if (path_empty(gstate.path)) raise_nocurrentpoint();
        MATRIX inverse;
        matrix_invert(gstate.ctm, inverse);
        const POINT d = matrix_transform_delta(inverse, gstate.path->position->x - origin.tx,
                                               gstate.path->position->y - origin.ty);
        advance = d.x;
      }
      advance += space ? w.word_extra : w.char_extra;
      newpath();
      text_advance(advance, 0);
    }
  } catch (const PS_UNWIND&) {
    show_end(s);
    throw;
  }
  show_end(s);
}

void PDFREADER::show_text(int kind) {
  check_stack_count(kind == '"' ? 3 : 1);
  STACKOBJECT operand(*opnd(1));
  load_if_pdfref(&operand.obj);
  op_pop(1);
  if (kind == '"') {
    state.char_spacing = pop_text_number();
    state.word_spacing = pop_text_number();
  }
  if (kind == '\'' || kind == '"') next_line();
  const int type = operand.obj.objtype();
  if (type != STRING && !is_array(&operand.obj)) raise_typecheck();
  if (kind == 'J' && type == STRING) raise_typecheck();
  if (kind != 'J' && type != STRING) raise_typecheck();
  if (state.font.objtype() != DICT) raise_invalidfont();
  const int slot = gstack_depth();
  const std::size_t depth = resources.size();
  FONTWIDTHS w;
  try {
    op_gsave();
    text_ctm = gstate.ctm;
    MATRIX text_space;
    matrix_multiply(to_matrix(state.text_space_matrix), to_matrix(state.text_matrix), text_space);
    MATRIX m;
    matrix_multiply(text_space, text_ctm, m);
    set_ctm(m);
    font_widths(w);
    STACKOBJECT widths(w.widths), descendant(w.descendant);
    if (type == STRING) {
      show_string(operand.obj, w);
    } else {
      for (std::int32_t i = 0; i < operand.obj.size; ++i) {
        OBJ e = array_elements(operand.obj)[i];
        load_if_pdfref(&e);
        if (e.objtype() == STRING) {
          show_string(e, w);
        } else if (is_number(&e)) {
          text_advance(-get_number(&e) / 1000.0, 0);
        } else {
          raise_typecheck();
        }
      }
    }
  } catch (const PS_UNWIND&) {
    if (resources.size() > depth) resources.resize(depth);
    grestore_to(slot);
    throw;
  }
  if (resources.size() > depth) resources.resize(depth);
  grestore_to(slot);
}

// ---- The operators ----

void run_text_operator(PDFREADER& r, std::string_view op) {
  PDFSTATE& st = r.state;
  if (op == "Tj") return r.show_text('j');
  if (op == "TJ") return r.show_text('J');
  if (op == "Td" || op == "TD") {
    check_stack_count(2);
    const double ty = pop_text_number(), tx = pop_text_number();
    if (op == "TD") st.leading = -ty;
    return r.move_text(tx, ty);
  }
  if (op == "Tm") {
    check_stack_count(6);
    check_numbers(1, 6);
    double m[6];
    for (int i = 5; i >= 0; --i) m[i] = pop_text_number();
    std::memcpy(st.text_matrix, m, sizeof m);
    std::memcpy(st.text_line_matrix, m, sizeof m);
    return;
  }
  if (op == "T*") return r.next_line();
  if (op == "'") return r.show_text('\'');
  if (op == "\"") return r.show_text('"');
  if (op == "Tf") return r.set_font();
  if (op == "Tr") {
    check_stack_count(1);
    if (opnd(1)->objtype() != xINT) raise_typecheck();
    const std::int32_t mode = opnd(1)->ivalue();
    if (mode < 0 || mode > 7) raise_rangecheck();
    op_pop(1);
    st.text_render = mode;
    return;
  }
  const double v = pop_text_number();
  if (op == "Tc") {
    st.char_spacing = v;
  } else if (op == "Tw") {
    st.word_spacing = v;
  } else if (op == "TL") {
    st.leading = v;
  } else if (op == "Tz") {
    st.horizontal_scale = v * 0.01;
    update_text_space(st);
  } else if (op == "Ts") {
    st.rise = v;
    update_text_space(st);
  } else {
    raise_undefined();
  }
}

}  // namespace q5
