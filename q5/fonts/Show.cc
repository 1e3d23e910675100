// The show machinery and the show operators over glyph-procedure fonts.
//
// Every entry keeps the depths it found: show_char returns the graphics
// state stack and glyph_depth to their values at entry on any error, the
// show operators end their show state, charpath drops its level, so that
// a failing BuildChar leaves no glyph level, gsave or show behind.
#include "q5/fonts/Show.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/BinaryTokens.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/CFF.h"
#include "q5/fonts/CIDFonts.h"
#include "q5/fonts/Composite.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/InternalGlyphs.h"
#include "q5/fonts/TrueType.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

// Nesting depth of glyph builds, 0 outside any build. show_char raises it before writing
// glyph_levels[glyph_depth], so builds use slots 1 to MAX_GLYPH_DEPTH. need_glyph_level treats 0
// as "no glyph being built".
int glyph_depth = 0;
GLYPH_LEVEL glyph_levels[MAX_GLYPH_DEPTH + 1];
// Fonts saved by each show entry, restored to gstate.font on exit. show_top counts them and is
// raised before the write, so slot 0 is never filled. show_top is also the innermost show's slot,
// which register_show exposes through innermost_show_font.
OBJ show_stack[MAX_SHOW_DEPTH + 1];
int show_top = 0;

namespace {

// The keys every shown character looks up, found once: names made at
// start-up are never collected, and they go with the VM.
struct SHOW_KEYS {
  OBJ font_matrix, fid, encoding;
  bool found = false;
};
// Keys are looked up once and reused while found stays true; forget_show_keys clears it when the
// VM is reset.
SHOW_KEYS show_keys;

// found is set only when all three names are permanent. If any one is not, the lookup is still
// returned, but the next call looks all three up again rather than keeping a name that could be
// collected.
const SHOW_KEYS& keys() {
  if (show_keys.found) return show_keys;
  SHOW_KEYS k;
  k.font_matrix = key("FontMatrix");
  k.fid = key("FID");
  k.encoding = key("Encoding");
  k.found = true;
  for (const OBJ* o : {&k.font_matrix, &k.fid, &k.encoding})
    if (name_record(*o)->gc != NAME_PERMANENT) k.found = false;
  show_keys = k;
  return show_keys;
}

void forget_show_keys() { show_keys.found = false; }

// Raises nocurrentpoint on an empty path. The operators call it before popping, so a show with no
// current point leaves its operands on the stack.
POINT current_device_point() {
  if (path_empty(gstate.path)) raise_nocurrentpoint();
  return {gstate.path->position->x, gstate.path->position->y};
}

// The point is checked before the moveto is appended, so a point that fails the check changes
// nothing in the path.
void move_to_device(POINT p) {
  check_device_point(p.x, p.y);
  path_append_point(gstate.path, p, PK_MOVETO);
}

// Runs the font's glyph procedure; on the stack: font, character.
void show_by_buildproc(bool by_name) {
  // Adapts the character to the procedure the font has. By code with BuildGlyph, the code (masked
  // to 0..255, so 321 becomes 65) is replaced by its Encoding entry. By code with BuildChar, the
  // code passes through unchanged. By name with BuildGlyph, the name passes through. By name with
  // BuildChar, the name becomes the index of its first Encoding slot.
  const OBJ font = *opnd(2);
  OBJ* build_glyph = font_entry(font, "BuildGlyph");
  if (build_glyph && !is_proc(build_glyph)) raise_invalidfont();
  if (!by_name) {
    if (build_glyph) {
      OBJ* enc = font_entry(font, "Encoding");
      const std::int32_t code = opnd(1)->ivalue() & 255;
      // A code past the Encoding's end is invalidfont, not an empty glyph: code 200 with a
      // 100-entry Encoding fails here.
      if (!is_array(enc) || code >= enc->size) raise_invalidfont();
      *opnd(1) = array_elements(*enc)[code];
      interpret(*build_glyph);
      return;
    }
    OBJ* build_char = font_entry(font, "BuildChar");
    if (!is_proc(build_char)) raise_invalidfont();
    interpret(*build_char);
    return;
  }
  if (build_glyph) {
    interpret(*build_glyph);
    return;
  }
  OBJ* build_char = font_entry(font, "BuildChar");
  if (!is_proc(build_char)) raise_invalidfont();
  OBJ* enc = font_entry(font, "Encoding");
  if (!is_array(enc)) raise_invalidfont();
  const OBJ* e = array_elements(*enc);
  int found = -1;
  for (int i = 0; i < enc->size && found < 0; ++i)
    if (e[i].objtype() == LITNAME && e[i].value == opnd(1)->value) found = i;
  // A name absent from the Encoding warns and falls back to the first slot holding /.notdef; with
  // neither present the font is invalid.
  if (found < 0) {
    warn_missing_char(*opnd(1));
    const OBJ notdef = key(".notdef");
    for (int i = 0; i < enc->size && found < 0; ++i)
      if (e[i].objtype() == LITNAME && e[i].value == notdef.value) found = i;
    if (found < 0) raise_invalidfont();
  }
  *opnd(1) = int_obj(found);
  interpret(*build_char);
}

}  // namespace

// Names are printed as text; anything else is printed from its value as a CID in hex, padded to
// three digits, so CID 10 prints as 00A.
void warn_missing_char(const OBJ& character) {
  if (character.objtype() == LITNAME) {
    const std::string_view text = name_record(character)->view();
    console_warning("karakter hiányzik a fontból: %.*s!", static_cast<int>(text.size()), text.data());
  } else {
    console_warning("karakter hiányzik a fontból: CID:%03X!", character.value);
  }
}

// Builds or fetches one glyph at the current point, then moves the point by the glyph's device
// width. On any error, glyph_depth returns to its value at entry and the procedure fence is ended.
void show_char(const OBJ& character) {
  // The check happens before anything changes, so a limitcheck here leaves depth and graphics
  // state as they were.
  if (glyph_depth >= MAX_GLYPH_DEPTH) {
    out_printf("Show nesting\n");
    raise_limitcheck();
  }
  const OBJ font = gstate.font;
  if (font.objtype() != DICT) raise_invalidfont();
  const POINT entry = current_device_point();
  const int depth = glyph_depth;
  const SHOW_KEYS& k = keys();
  OBJ* fm = dict_get_any(font, k.font_matrix);
  if (!is_array(fm) || fm->size != 6) raise_invalidfont();
  // The glyph's matrix: the font matrix at the current point, the origin
  // snapped to the device pixel.
  MATRIX at = gstate.ctm;
  at.tx = entry.x;
  at.ty = entry.y;
  GLYPH_KEY glyph_ctm;
  matrix_multiply(matrix_from_array(fm), at, glyph_ctm);
  // Rounds to the nearest device pixel: a tx of 12.5 gives 13, and 12.49 gives 12.
  glyph_ctm.tx = std::floor(glyph_ctm.tx + 0.5);
  glyph_ctm.ty = std::floor(glyph_ctm.ty + 0.5);
  // The font type chooses the build routine below and whether an integer character is a CID.
  const int code = dict_header(font)->font_type;
  OBJ* fid = dict_get_any(font, k.fid);
  // A font lacking a FONTID entry or the font mark in its header is rejected before any build
  // runs.
  if (!fid || fid->objtype() != FONTID || dict_header(font)->font_mark != FONT_MARK) raise_invalidfont();
  bool by_name;
  std::int32_t selector;
  if (character.objtype() == xINT && is_cid_font_type(code)) {
    // A CID, given by glyphshow.
    by_name = false;
    selector = glyph_selector(character.ivalue(), false);
  } else if (character.objtype() == xINT) {
    if (code == FONT_TYPE0) raise_invalidfont();
    OBJ* enc = dict_get_any(font, k.encoding);
    if (!is_array(enc)) raise_invalidfont();
    // Only the low byte indexes the Encoding, so 300 selects slot 44. The slot must hold a literal
    // name even though the code, not the name, goes on.
    const std::int32_t index = character.ivalue() & 255;
    if (index >= enc->size || array_elements(*enc)[index].objtype() != LITNAME) raise_invalidfont();
    by_name = false;
    selector = glyph_selector(index, false);
  } else if (character.objtype() == LITNAME) {
    by_name = true;
    selector = glyph_selector(static_cast<std::int32_t>(character.value), true);
  } else {
    raise_typecheck();
  }
  // Glyphs inside another glyph's capture become part of its definition.
  const bool cached = charpath_acc.depth == 0 && gstate.devicemode != DEVICEMODE_GLYPH_CACHE && gstate.outdev &&
                      gstate.outdev->uses_glyph_cache();
  // The FID value, the selector and the rounded glyph matrix together form the glyph cache key.
  const std::int32_t font_number = static_cast<std::int32_t>(fid->value);
  // The glyph's procedure runs fenced: the show's state and the font's
  // objects stay as they are whatever it does. A cached glyph runs no
  // procedure and is shown without one.
  std::optional<PROCEDURE_FENCE> fence;
  try {
    ++glyph_depth;
    glyph_levels[glyph_depth] = GLYPH_LEVEL{};  // a build that sets no width advances by 0
    // Only an uncached show or a cache miss runs a build; a hit goes straight to the advance using
    // the level as it stands.
    if (!cached || !glyph_cache_lookup(selector, font_number, glyph_ctm)) {
      glyph_levels[glyph_depth] = GLYPH_LEVEL{};
      fence.emplace();
      // The build runs under the glyph matrix, so user-space widths and boxes it sets are in glyph
      // space.
      gstate.ctm = glyph_ctm;
      ctm_changed();
      // Font and character become opnd(2) and opnd(1), the two operands the build routines read.
      ps_push(font);
      ps_push(character);
      // The glyph's procedures reach only these two, not what the show
      // and the operators it serves keep below them.
      std::optional<OPERAND_FLOOR> floor(std::in_place, 2);
      switch (code) {
        case FONT_BUILDGLYPH:
        case FONT_BUILDCHAR:
          show_by_buildproc(by_name);
          break;
        case FONT_INTERNAL:
          build_char(by_name);
          break;
        case FONT_TYPE1:
          type1_show_glyph(by_name);
          break;
        case FONT_TYPE42:
          type42_show_glyph(by_name);
          break;
        case FONT_CID0:
          cidtype0_show_glyph();
          break;
        case FONT_CID1:
          cidfont1_build_glyph();
          break;
        case FONT_CID2:
          cidtype2_show_glyph();
          break;
        case FONT_CFF:
        case FONT_CID_CFF:
          cff_show_glyph(by_name);
          break;
        default:
          raise_invalidfont();
      }
      // The operand floor and the fence end in the reverse order of their making, and both before
      // the cache store.
      floor.reset();
      fence.reset();
      // A glyph is stored only when its build left the level capturing.
      if (cached && glyph_levels[glyph_depth].capturing) glyph_cache_store(selector, font_number, glyph_ctm);
    }
    // The reference stays valid after the decrement because glyph_levels is a static array; a
    // nested show will not overwrite this slot before the move.
    const GLYPH_LEVEL& level = glyph_levels[glyph_depth];
    --glyph_depth;
    move_to_device({entry.x + level.width[0], entry.y + level.width[1]});
  } catch (const PS_UNWIND&) {
    fence.reset();
    glyph_depth = depth;
    throw;
  }
}

// Only base and Type 0 fonts can show strings; CID fonts are rejected. The font goes onto
// show_stack before composite_begin, so show_end in the catch pops the entry a failed composite
// start made.
SHOWSTATE show_begin(const OBJ& string) {
  if (show_top >= MAX_SHOW_DEPTH) raise_limitcheck();
  const OBJ font = gstate.font;
  if (font.objtype() != DICT) raise_invalidfont();
  const int code = dict_header(font)->font_type;
  if (dict_header(font)->font_mark != FONT_MARK || is_cid_font_type(code)) raise_invalidfont();
  show_stack[++show_top] = font;
  SHOWSTATE s;
  // text points into the string's own bytes; run_show holds a RESTORE_FLOOR so they stay in place
  // while the show reads them.
  s.text = string_bytes(string);
  s.remaining = string.size;
  s.font = font;
  if (code == FONT_TYPE0) {
    try {
      composite_begin(s);
    } catch (const PS_UNWIND&) {
      show_end(s);
      throw;
    }
  }
  return s;
}

// A base font yields each byte as an integer 0..255 and returns false once the string is used up.
// A composite state decodes its own, possibly multi-byte, characters.
bool show_next_char(SHOWSTATE& state, OBJ* character) {
  if (state.composite) return composite_next_char(state, character);
  if (state.remaining == 0) return false;
  *character = int_obj(*state.text++);
  --state.remaining;
  return true;
}

// Guarded at 0, so an extra call cannot underflow show_top.
void show_end(SHOWSTATE&) {
  if (show_top > 0) gstate.font = show_stack[show_top--];
}

// Adds the user-space displacement, taken through the CTM, to the current point. ashow with ax=2
// under a scale-3 CTM moves 6 device units.
void show_advance(double dx, double dy) {
  const POINT c = current_device_point();
  const POINT d = matrix_transform_delta(gstate.ctm, dx, dy);
  move_to_device({c.x + d.x, c.y + d.y});
}

namespace {

// Runs each(character) or each(character, state) over the string under a
// show state that ends on any error.
template <class Fn>
void run_show(const OBJ& string, Fn&& each) {
  // The show reads the string's bytes in place, and procedures run between
  // its characters (cshow, a glyph's own).
  RESTORE_FLOOR held;
  SHOWSTATE s = show_begin(string);
  try {
    OBJ ch;
    while (show_next_char(s, &ch)) {
      // The body chosen at compile time depends on whether the callable also takes the show state,
      // which widthshow needs for its offset.
      if constexpr (std::is_invocable_v<Fn, const OBJ&, const SHOWSTATE&>) each(ch, s);
      else each(ch);
    }
  } catch (const PS_UNWIND&) {
    show_end(s);
    throw;
  }
  show_end(s);
}

// Operand n must be a readable string; it is returned by value so the caller can pop it.
OBJ readable_string(int n) {
  OBJ* s = opnd(n);
  if (s->objtype() != STRING) raise_typecheck();
  check_object_access(s, NEED_READ);
  return *s;
}

// The current point is checked before the pop, so a failure keeps the string on the stack.
void op_show(OBJ*) {
  check_stack_count(1);
  const OBJ s = readable_string(1);
  current_device_point();
  op_pop(1);
  run_show(s, [](const OBJ& ch) { show_char(ch); });
}

void op_ashow(OBJ*) {
  check_stack_count(3);
  const OBJ s = readable_string(1);
  if (!is_number(opnd(3)) || !is_number(opnd(2))) raise_typecheck();
  const double ax = get_number(opnd(3)), ay = get_number(opnd(2));
  current_device_point();
  op_pop(3);
  run_show(s, [&](const OBJ& ch) {
    show_char(ch);
    show_advance(ax, ay);
  });
}

// Operand layout is cx cy char [ax ay] string, with the string on top. For awidthshow (n=6):
// opnd(6)=cx, opnd(5)=cy, opnd(4)=char, opnd(3)=ax, opnd(2)=ay. All but char must be numbers, and
// char must be an integer.
void widthshow_common(bool with_a) {
  const int n = with_a ? 6 : 4;
  check_stack_count(n);
  const OBJ s = readable_string(1);
  for (int i = 2; i <= n; ++i)
    if (i != n - 2 && !is_number(opnd(i))) raise_typecheck();
  if (opnd(n - 2)->objtype() != xINT) raise_typecheck();
  const double cx = get_number(opnd(n)), cy = get_number(opnd(n - 1));
  const std::int32_t target = opnd(n - 2)->ivalue();
  const double ax = with_a ? get_number(opnd(3)) : 0, ay = with_a ? get_number(opnd(2)) : 0;
  current_device_point();
  op_pop(n);
  // Under a composite font the character is font number x 256 (x 128 for
  // the 1/7 mapping) plus the code.
  run_show(s, [&](const OBJ& ch, const SHOWSTATE& state) {
    show_char(ch);
    // The cx,cy extra goes only after the matching character. ax,ay goes after every character,
    // and after cx,cy when both apply.
    if (state.offset + ch.ivalue() == target) show_advance(cx, cy);
    if (with_a) show_advance(ax, ay);
  });
}
void op_widthshow(OBJ*) { widthshow_common(false); }
void op_awidthshow(OBJ*) { widthshow_common(true); }

// After each byte except the last, the procedure runs with that byte and the next one pushed. A
// one-byte string therefore never runs it.
void op_kshow(OBJ*) {
  check_stack_count(2);
  const OBJ s = readable_string(1);
  OBJ proc = *opnd(2);
  if (!is_proc(&proc)) raise_typecheck();
  current_device_point();
  if (gstate.font.objtype() != DICT) raise_invalidfont();
  if (dict_header(gstate.font)->font_type == FONT_TYPE0) raise_invalidfont();
  op_pop(2);
  RESTORE_FLOOR held;  // the string's bytes are read in place
  const std::uint8_t* bytes = string_bytes(s);
  try {
    for (int i = 0; i < s.size; ++i) {
      show_char(int_obj(bytes[i]));
      if (i + 1 < s.size) {
        push_int(bytes[i]);
        push_int(bytes[i + 1]);
        interpret(proc);
      }
    }
  } catch (const PS_UNWIND& u) {
    // An exit from the procedure ends the kshow without error; any other unwind propagates.
    if (u.status != U_exiting) throw;
  }
}

// stringwidth's work: the string shown under the null device from the
// user origin, the advance in user space.
POINT string_width(const OBJ& s) {
  // Shows the string under a gsave with the null device and no clip, starting at the user origin.
  // grestore_to returns to the saved depth on success and on error alike.
  const int slot = gstack_depth();
  POINT result;
  try {
    op_gsave();
    path_release(gstate.path);
    move_to_device(set_device_point(0, 0));
    gstate.devicemode = DEVICEMODE_NULL;
    gstate.clip = PATHREF();
    gstate.clip_outline = PATHREF();
    run_show(s, [](const OBJ& ch) { show_char(ch); });
    const POINT end = current_device_point();
    const POINT origin = set_device_point(0, 0);
    const POINT d = {end.x - origin.x, end.y - origin.y};
    MATRIX inv;
    // Brings the device advance back into user space. Under a CTM scaling by 2, a device advance
    // of 20 gives a width of 10.
    matrix_invert(gstate.ctm, inv);
    result = matrix_transform_delta(inv, d.x, d.y);
  } catch (const PS_UNWIND&) {
    grestore_to(slot);
    throw;
  }
  grestore_to(slot);
  return result;
}

void op_stringwidth(OBJ*) {
  check_stack_count(1);
  const OBJ s = readable_string(1);
  const POINT w = string_width(s);
  op_pop(1);
  push_real(w.x);
  push_real(w.y);
}

// Accepts the procedure and the string in either order. For each character, it pushes the code
// (low byte), then the width of that one byte as a string, and runs the procedure.
void op_cshow(OBJ*) {
  check_stack_count(2);
  OBJ a = *opnd(2), b = *opnd(1);
  OBJ proc, s;
  if (is_proc(&a) && b.objtype() == STRING) {
    proc = a;
    s = b;
  } else if (a.objtype() == STRING && is_proc(&b)) {
    proc = b;
    s = a;
  } else {
    raise_typecheck();
  }
  check_object_access(&s, NEED_READ);
  op_pop(2);
  try {
    run_show(s, [&](const OBJ& ch) {
      const std::uint8_t byte = static_cast<std::uint8_t>(ch.ivalue() & 255);
      OBJ one = make_string_from_bytes(&byte, 1);
      const POINT w = string_width(one);
      push_int(byte);
      push_real(w.x);
      push_real(w.y);
      interpret(proc);
    });
  } catch (const PS_UNWIND&) {
    ps_push(a);
    ps_push(b);
    throw;
  }
}

// The numbers of an array or an encoded number string.
std::vector<double> displacement_numbers(const OBJ& nums) {
  std::vector<double> v;
  if (is_array(&nums)) {
    check_object_access(&nums, NEED_READ);
    const OBJ* e = array_elements(nums);
    for (int i = 0; i < nums.size; ++i) {
      if (!is_number(&e[i])) raise_typecheck();
      v.push_back(get_number(const_cast<OBJ*>(&e[i])));
    }
    return v;
  }
  if (nums.objtype() != STRING) raise_typecheck();
  const int base = op_count();
  ps_push(nums);
  try {
    push_number_string();
  } catch (const PS_UNWIND&) {
    op_cut(base);
    throw;
  }
  const int n = count_to_mark();
  for (int i = n; i >= 1; --i) v.push_back(get_number(opnd(i)));
  op_cut(base);
  return v;
}

void xyshow_common(int kind) {  // 0 xshow, 1 yshow, 2 xyshow
  check_stack_count(2);
  const OBJ s = readable_string(2);
  const OBJ nums = *opnd(1);
  current_device_point();
  const std::vector<double> v = displacement_numbers(nums);
  const std::size_t per = kind == 2 ? 2 : 1;
  // A composite font's characters may take several bytes: it is counted
  // character by character below.
  if (gstate.font.objtype() == DICT && dict_header(gstate.font)->font_type != FONT_TYPE0 && v.size() < per * s.size)
    raise_rangecheck();
  const OBJ kept_string = *opnd(2);
  op_pop(2);
  std::size_t at = 0;
  try {
    run_show(s, [&](const OBJ& ch) {
      if (at + per > v.size()) raise_rangecheck();
      const POINT before = current_device_point();
      show_char(ch);
      // xshow takes v[at] as dx with dy 0. yshow takes v[at] as dy, since per is 1. xyshow takes
      // v[at] and v[at+1].
      const double dx = kind == 1 ? 0 : v[at], dy = kind == 0 ? 0 : v[at + per - 1];
      at += per;
      const POINT d = matrix_transform_delta(gstate.ctm, dx, dy);
      // The move is measured from the point before the glyph, so the number replaces the glyph's
      // own width rather than adding to it.
      move_to_device({before.x + d.x, before.y + d.y});
    });
  } catch (const PS_UNWIND&) {
    ps_push(kept_string);
    ps_push(nums);
    throw;
  }
}
void op_xshow(OBJ*) { xyshow_common(0); }
void op_yshow(OBJ*) { xyshow_common(1); }
void op_xyshow(OBJ*) { xyshow_common(2); }

// Shows one glyph by name, or by integer only under a CID font. It saves the font on show_stack
// directly, without a show state, and pops it on both paths.
void op_glyphshow(OBJ*) {
  check_stack_count(1);
  const OBJ ch = *opnd(1);
  if (ch.objtype() != LITNAME && ch.objtype() != xINT) raise_typecheck();
  current_device_point();
  if (gstate.font.objtype() != DICT) raise_invalidfont();
  const int code = dict_header(gstate.font)->font_type;
  if (code == FONT_TYPE0) raise_invalidfont();
  if (ch.objtype() == xINT && !is_cid_font_type(code)) raise_typecheck();
  op_pop(1);
  if (show_top >= MAX_SHOW_DEPTH) raise_limitcheck();
  show_stack[++show_top] = gstate.font;
  try {
    show_char(ch);
  } catch (const PS_UNWIND&) {
    gstate.font = show_stack[show_top--];
    throw;
  }
  gstate.font = show_stack[show_top--];
}

// Width and cache operators are undefined outside a glyph build.
void need_glyph_level() {
  if (glyph_depth <= 0) raise_undefined();
}

// The width goes through the CTM, which during a build is the glyph matrix, so it lands in device
// units on the current level.
void set_width(double wx, double wy) {
  const POINT w = matrix_transform_delta(gstate.ctm, wx, wy);
  glyph_levels[glyph_depth].width[0] = w.x;
  glyph_levels[glyph_depth].width[1] = w.y;
}

void check_numbers_on_stack(int n) {
  check_stack_count(n);
  for (int i = 1; i <= n; ++i)
    if (!is_number(opnd(i))) raise_typecheck();
}

void op_setcharwidth(OBJ*) {
  need_glyph_level();
  check_numbers_on_stack(2);
  set_width(get_number(opnd(2)), get_number(opnd(1)));
  op_pop(2);
}

// Reads wx wy llx lly urx ury from opnd(6) down to opnd(1). The box is set and the cache device
// prepared only outside a charpath and when the level is not already capturing.
void setcachedevice_core() {
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = get_number(opnd(6 - i));
  set_width(v[0], v[1]);
  // A second setcachedevice in a capture keeps the box being captured.
  if (charpath_acc.depth == 0 && !glyph_levels[glyph_depth].capturing) {
    BBOX box;
    box.llx = v[2];
    box.lly = v[3];
    box.urx = v[4];
    box.ury = v[5];
    const BBOX b = transform_bbox(gstate.ctm, box);
    GLYPH_LEVEL& level = glyph_levels[glyph_depth];
    level.box[0] = b.llx;
    level.box[1] = b.lly;
    level.box[2] = b.urx;
    level.box[3] = b.ury;
    cache_device_setup();
  }
  op_pop(6);
}

void op_setcachedevice(OBJ*) {
  need_glyph_level();
  check_numbers_on_stack(6);
  setcachedevice_core();
}

// Takes 10 operands: w0x w0y llx lly urx ury w1x w1y vx vy. Under WMode 1, w1 replaces w0, and the
// CTM origin moves back by v so the glyph's vertical origin sits at the current point. Dropping
// the top four then leaves the six that setcachedevice_core reads.
void op_setcachedevice2(OBJ*) {
  need_glyph_level();
  check_numbers_on_stack(10);
  OBJ* wmode = font_entry(gstate.font, "WMode");
  if (wmode && wmode->objtype() == xINT && wmode->ivalue() == 1) {
    *opnd(10) = *opnd(4);
    *opnd(9) = *opnd(3);
    const double vx = get_number(opnd(2)), vy = get_number(opnd(1));
    const POINT v = matrix_transform_delta(gstate.ctm, vx, vy);
    gstate.ctm.tx -= v.x;
    gstate.ctm.ty -= v.y;
    ctm_changed();
    GLYPH_LEVEL& level = glyph_levels[glyph_depth];
    level.vertical_offset[0] = v.x;
    level.vertical_offset[1] = v.y;
    level.vertical = 1;
  }
  op_pop(4);
  setcachedevice_core();
}

// The boolean is on top and the string below it. charpath_abort on error undoes the begin so no
// charpath level is left behind.
void op_charpath(OBJ*) {
  check_stack_count(2);
  if (opnd(1)->objtype() != xBOOL) raise_typecheck();
  const OBJ s = readable_string(2);
  const bool stroke_outline = opnd(1)->value != 0;
  current_device_point();
  op_pop(2);
  charpath_begin(stroke_outline);
  try {
    run_show(s, [](const OBJ& ch) { show_char(ch); });
  } catch (const PS_UNWIND&) {
    charpath_abort();
    throw;
  }
  charpath_end();
}

// Clears the depths and the saved fonts, so no font object is kept by a stale slot.
void show_reset() {
  show_top = 0;
  glyph_depth = 0;
  for (OBJ& o : show_stack) o = null_obj();
}

const OPENTRY show_ops[] = {
    {"show", op_show},
    {"ashow", op_ashow},
    {"widthshow", op_widthshow},
    {"awidthshow", op_awidthshow},
    {"kshow", op_kshow},
    {"cshow", op_cshow},
    {"xshow", op_xshow},
    {"yshow", op_yshow},
    {"xyshow", op_xyshow},
    {"glyphshow", op_glyphshow},
    {"stringwidth", op_stringwidth},
    {"charpath", op_charpath},
    {"setcharwidth", op_setcharwidth},
    {"setcachedevice", op_setcachedevice},
    {"setcachedevice2", op_setcachedevice2},
};

}  // namespace

void register_show() {
  register_operators(OPDICT::system, show_ops);
  register_reset_hook(show_reset, 1001);
  // The static flag registers the VM-reset hook once even if register_show runs again.
  static bool hooked = false;
  if (!hooked) {
    on_vm_reset(forget_show_keys);
    hooked = true;
  }
  innermost_show_font = [] { return show_top > 0 ? static_cast<const OBJ*>(&show_stack[show_top]) : nullptr; };
  // Images inside a glyph build are drawn even on a page outside the
  // selection: the glyph may be kept and shown on a later page.
  image_hooks.show_depth = [] { return glyph_depth; };
}

}  // namespace q5
