// Type 1 charstrings.
//
// Each charstring is decrypted into a buffer of its own before it runs:
// othersubrs run PostScript, and nothing they do to the font's arrays can
// then pull bytes from under the interpreter. Every byte read is checked
// against the buffer's end.
#include "q5/fonts/Type1.h"

#include <cmath>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// A charstring stack value that must be a whole number.
std::int32_t whole(double v) {
  // Throws invalidfont for NaN, infinities, fractions and magnitudes above 2147483647, so 3.0
  // gives 3 and 2.5 fails; callers use it for counts, indices and codes taken from the charstring
  // stack.
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) raise_invalidfont();
  return static_cast<std::int32_t>(v);
}

}  // namespace

OBJ* font_internal_get(const OBJ& dict, const OBJ& k) {
  // The slot found holds the key and the cell after it holds the value, which resolve_value_cell
  // turns into the stored object; a missing key gives null rather than an error.
  OBJ* cell = dict_find_slot(dict, k, ACCESS_NONE);
  return cell ? resolve_value_cell(cell + 1) : nullptr;
}

void run_with_font(const OBJ& font, const OBJ& proc) {
  // The dictionary stack depth is recorded so that both the normal and the unwinding path can pop
  // back to exactly this depth, whatever the procedure itself began or ended.
  const int dicts = dictstack_count();
  dictstack_push(roots.systemdict);
  dictstack_push(font);
  try {
    // The procedure runs with the font above systemdict, so names it uses resolve in the font
    // first.
    interpret(proc);
  } catch (const PS_UNWIND&) {
    while (dictstack_count() > dicts) op_end(nullptr);
    throw;
  }
  while (dictstack_count() > dicts) op_end(nullptr);
}

namespace {

void need_width(const T1_CONTEXT& ctx) {
  if (!ctx.have_width) raise_invalidfont();
}

void append(T1_CONTEXT& ctx, double x, double y, std::uint8_t kind) {
  // Points arrive in character space; the path holds device coordinates, while ctx.current keeps
  // the character-space position for the next relative command.
  const POINT p = set_device_point(x, y);
  check_device_point(p.x, p.y);
  path_append_point(gstate.path, p, kind);
  // Only on-curve points move the current point: the two control points of a curve leave it at the
  // previous end until the curve's last point arrives.
  if (kind != PK_CURVE1 && kind != PK_CURVE2) {
    ctx.current[0] = x;
    ctx.current[1] = y;
  }
}

void rmoveto(T1_CONTEXT& ctx, double dx, double dy) {
  // Drawing before hsbw or sbw has no origin to be relative to, so it is an invalidfont.
  need_width(ctx);
  append(ctx, ctx.current[0] + dx, ctx.current[1] + dy, PK_MOVETO);
}

void rlineto(T1_CONTEXT& ctx, double dx, double dy) {
  need_width(ctx);
  append(ctx, ctx.current[0] + dx, ctx.current[1] + dy, PK_LINETO);
}

void rrcurveto(T1_CONTEXT& ctx, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  need_width(ctx);
  // Each delta is relative to the point before it: from current (10,0) the deltas 5,0,5,5,0,5 give
  // (15,0), (20,5) and (20,10).
  const double x1 = ctx.current[0] + dx1, y1 = ctx.current[1] + dy1;
  const double x2 = x1 + dx2, y2 = y1 + dy2;
  const double x3 = x2 + dx3, y3 = y2 + dy3;
  append(ctx, x1, y1, PK_CURVE1);
  append(ctx, x2, y2, PK_CURVE2);
  append(ctx, x3, y3, PK_CURVE3);
}

// The CharStrings entry of a glyph name, or .notdef's with the missing
// glyph's warning; undefined when neither is there.
OBJ* charstring_of(const OBJ& font, const OBJ& name) {
  OBJ* cs = font_internal_entry(font, "CharStrings");
  // CharStrings must be a dictionary; a glyph missing from it falls back to .notdef after a
  // warning.
  if (!cs || cs->objtype() != DICT) raise_invalidfont();
  if (OBJ* v = font_internal_get(*cs, name)) return v;
  warn_missing_char(name);
  if (OBJ* v = font_internal_get(*cs, key(".notdef"))) return v;
  raise_undefined();
}

std::vector<std::uint8_t> charstring_bytes(const T1_CONTEXT& ctx, const OBJ& s) {
  if (s.objtype() != STRING) raise_invalidfont();
  // A negative lenIV means the bytes are copied as they are; otherwise they are decrypted and the
  // first lenIV bytes dropped.
  return t1_decrypt_charstring(string_bytes(s), s.size, ctx.len_iv);
}

void set_char_width(T1_CONTEXT& ctx) {
  double wx = ctx.width[0], wy = ctx.width[1];
  // A number in the font's Metrics dictionary under this glyph name overrides the charstring's
  // width and makes it horizontal only.
  if (OBJ* metrics = entry(ctx.font, "Metrics"); metrics && metrics->objtype() == DICT) {
    if (OBJ* m = font_internal_get(*metrics, ctx.glyph_name)) {
      if (!is_number(m)) raise_invalidfont();
      wx = get_number(m);
      wy = 0;
    }
  }
  // The width is a distance, so only the matrix's linear part applies; it is stored for the glyph
  // level now being built.
  const POINT w = matrix_transform_delta(gstate.ctm, wx, wy);
  glyph_levels[glyph_depth].width[0] = w.x;
  glyph_levels[glyph_depth].width[1] = w.y;
}

void side_bearing_and_width(T1_CONTEXT& ctx, double sbx, double sby, double wx, double wy) {
  ctx.side_bearing[0] = sbx;
  ctx.side_bearing[1] = sby;
  ctx.width[0] = wx;
  ctx.width[1] = wy;
  ctx.current[0] = sbx;
  ctx.current[1] = sby;
  // Only the outermost charstring sets the glyph's width and clears the path; the base and accent
  // of a seac, run with accent_depth above zero, keep both.
  if (ctx.accent_depth == 0) {
    set_char_width(ctx);
    path_release(gstate.path);
    // With no charpath under way and a null device, the width is all that is wanted, so the
    // outline is skipped; the show functions catch this throw.
    if (charpath_acc.depth == 0 && gstate.devicemode == DEVICEMODE_NULL) throw GLYPH_WIDTH_ONLY{};
  }
  ctx.have_width = true;
  // The side bearing becomes the first point, so the outline starts from it.
  append(ctx, sbx, sby, PK_MOVETO);
}

// gsave, currentpoint, newpath, moveto: the flex othersubrs' start.
void flex_start(T1_CONTEXT& ctx) {
  // The current point in device space is the point the flex starts from.
  if (path_empty(gstate.path)) raise_invalidfont();
  const POINT p{gstate.path->position->x, gstate.path->position->y};
  // Each flex start adds one graphics state above ctx.gstack_base; flex_end_state checks the count
  // against flex_depth.
  op_gsave();
  ++ctx.flex_depth;
  path_release(gstate.path);
  path_append_point(gstate.path, p, PK_MOVETO);
}

void flex_end_state(T1_CONTEXT& ctx, int saves) {
  // The flex procedure must leave the graphics stack where the flex found it.
  ctx.flex_depth -= saves;
  // The graphics stack must sit exactly flex_depth saves above where the charstring began.
  if (gstack_depth() != ctx.gstack_base + ctx.flex_depth) raise_invalidfont();
}

void call_othersubr(T1_CONTEXT& ctx) {
  if (ctx.count < 2) raise_invalidfont();
  // The charstring pushes its arguments, then their count, then the othersubr number, so the
  // number is on top.
  const std::int32_t which = whole(ctx.stack[ctx.count - 1]);
  const std::int32_t n = whole(ctx.stack[ctx.count - 2]);
  ctx.count -= 2;
  if (n < 0 || n > ctx.count) raise_invalidfont();
  check_room(n);
  // The last argument goes deepest.
  for (int i = ctx.count - 1; i >= ctx.count - n; --i) {
    const double v = ctx.stack[i];
    if (v == std::floor(v) && std::fabs(v) < 2147483647.0) push_int(static_cast<std::int32_t>(v));
    else push_real(v);
  }
  ctx.count -= n;
  switch (which) {
    case 0: {
      if (ctx.flex_depth <= 0) raise_invalidfont();
      OBJ* proc = font_internal_entry(roots.internaldict, "FlxProc");
      if (!proc) raise_undefinedresult();
      const OBJ p = *proc;
      // FlxProc ends the flex; one gsave from the flex is counted off afterwards.
      interpret(p);
      flex_end_state(ctx, 1);
      break;
    }
    case 1:
      flex_start(ctx);
      break;
    case 2: {
      if (ctx.flex_depth <= 0 || path_empty(gstate.path)) raise_invalidfont();
      // The point just reached is handed to the PostScript program in user space, then the flex's
      // graphics state is restored and a new one begun from the same spot.
      const POINT p = itransform_point(gstate.path->position->x, gstate.path->position->y);
      push_real(p.x);
      push_real(p.y);
      op_grestore();
      --ctx.flex_depth;
      flex_start(ctx);
      break;
    }
    case 3:
      // Othersubr 3 does nothing here; its arguments stay on the PostScript stack for a following
      // pop.
      break;
    case 12:
    case 13:
      op_pop(n);
      break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: {
      // Othersubrs 14 to 18 blend into 1, 2, 3, 4 and 6 values.
      static const int results[] = {1, 2, 3, 4, 6};
      mm_weightvector_blend(ctx, n, results[which - 14]);
      break;
    }
    default: {
      if (!is_array(&ctx.othersubrs) || which < 0 || which >= ctx.othersubrs.size) raise_invalidfont();
      const OBJ proc = array_elements(ctx.othersubrs)[which];
      const int saves = gstack_depth();
      run_with_font(ctx.font, proc);
      // An othersubr from the font may not leave the graphics stack deeper or shallower than it
      // found it.
      if (gstack_depth() != saves) raise_invalidfont();
    }
  }
}

void seac(T1_CONTEXT& ctx, const double* v) {
  // A seac inside a seac's components is refused.
  if (ctx.accent_depth != 0) raise_invalidfont();
  const double asb = v[0], adx = v[1], ady = v[2];
  const std::int32_t bchar = whole(v[3]), achar = whole(v[4]);
  OBJ* std_enc = font_internal_get(roots.systemdict, key("StandardEncoding"));
  if (!is_array(std_enc)) raise_invalidfont();
  auto component = [&](std::int32_t code) {
    // Codes name glyphs through StandardEncoding and must lie within 0 to 255 and the array.
    if (code < 0 || code >= 256 || code >= std_enc->size) raise_invalidfont();
    const OBJ name = array_elements(*std_enc)[code];
    if (name.objtype() != LITNAME) raise_invalidfont();
    return charstring_bytes(ctx, *charstring_of(ctx.font, name));
  };
  // Both components are decrypted into buffers of their own before either runs.
  const std::vector<std::uint8_t> base = component(bchar);
  const std::vector<std::uint8_t> accent = component(achar);
  const double sbx = ctx.side_bearing[0], sby = ctx.side_bearing[1];
  // Two endchars are expected, one from each component; each lowers accent_depth instead of
  // finishing the outline.
  ctx.accent_depth = 2;
  ctx.count = 0;
  type1_charstring_run(ctx, base);
  const MATRIX kept = gstate.ctm;
  // The accent's origin moves by adx minus asb, plus the base's side bearing: with asb 20, adx 100
  // and side bearing (30,0), it moves 110 units in x.
  const POINT shift = matrix_transform_delta(gstate.ctm, adx - asb + sbx, ady + sby);
  gstate.ctm.tx += shift.x;
  gstate.ctm.ty += shift.y;
  ctm_changed();
  ctx.count = 0;
  try {
    type1_charstring_run(ctx, accent);
  } catch (...) {
    // The matrix is put back even when the accent fails, so the shift does not outlive the glyph.
    gstate.ctm = kept;
    ctm_changed();
    throw;
  }
  gstate.ctm = kept;
  ctm_changed();
  ctx.accent_depth = 0;
  // Base and accent now share one path, painted once.
  glyph_outline_finish();
}

// Takes the top n numbers, in the order pushed.
const double* take(T1_CONTEXT& ctx, int n) {
  if (ctx.count < n) raise_invalidfont();
  ctx.count -= n;
  // The pointer names the oldest of the n values: with count 5, take 2 leaves count 3, and a[0] is
  // the fourth pushed; it stays valid until the next push overwrites it.
  return ctx.stack + ctx.count;
}

void push_number(T1_CONTEXT& ctx, double v) {
  // Numbers pushed past T1_STACK_SIZE are dropped.
  if (ctx.count < T1_STACK_SIZE) ctx.stack[ctx.count++] = v;
}

}  // namespace

OBJ* font_internal_entry(const OBJ& dict, const char* name) { return font_internal_get(dict, key(name)); }


std::vector<std::uint8_t> t1_decrypt_charstring(const std::uint8_t* bytes, std::size_t length, int len_iv) {
  // Output is length minus lenIV bytes: 10 bytes with lenIV 4 give 6.
  if (len_iv < 0) return std::vector<std::uint8_t>(bytes, bytes + length);
  if (length < static_cast<std::size_t>(len_iv)) raise_invalidfont();
  std::vector<std::uint8_t> plain;
  plain.reserve(length - len_iv);
  std::uint16_t r = T1_CHARSTRING_KEY;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = bytes[i];
    const std::uint8_t p = static_cast<std::uint8_t>(c ^ (r >> 8));
    // The key state advances from the encrypted byte, not the plain one, so every byte, including
    // the dropped ones, must be processed in order.
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    if (i >= static_cast<std::size_t>(len_iv)) plain.push_back(p);
  }
  return plain;
}

// Returns 0 when the glyph ended (endchar or seac) and 1 on return from a subroutine; ctx.steps is
// shared by every nested run and caps the work for one glyph.
int type1_charstring_run(T1_CONTEXT& ctx, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t {
    if (at >= bytes.size()) raise_invalidfont();  // ran out before endchar or return
    if (++ctx.steps > T1_MAX_GLYPH_STEPS) raise_invalidfont();
    return bytes[at++];
  };
  for (;;) {
    const std::uint8_t v = next();
    if (v >= 32) {
      double n;
      if (v <= 246) {
        // One-byte numbers: 139 is 0, 32 is -107 and 246 is 107.
        n = v - 139;
      } else if (v <= 250) {
        // Two-byte positive numbers: 247 then 0 gives 108; 250 then 255 gives 3*256+255+108 =
        // 1131.
        n = (v - 247) * 256 + next() + 108;
      } else if (v <= 254) {
        // Two-byte negatives mirror the positives: 251 then 0 gives -108.
        n = -(v - 251) * 256 - next() - 108;
      } else {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u = (u << 8) | next();
        // The four following bytes are a big-endian signed 32-bit value.
        n = static_cast<std::int32_t>(u);
      }
      push_number(ctx, n);
      continue;
    }
    // An escape byte 12 maps its second byte to 32 and up: 12 6 is 38 (seac), 12 16 is 48
    // (callothersubr).
    const int command = v == 12 ? 32 + next() : v;
    switch (command) {
      case 1:  // hstem
      case 3:  // vstem
        // Hints are not used for unhinted drawing, so their arguments are only removed.
        take(ctx, 2);
        break;
      case 33:  // vstem3
      case 34:  // hstem3
        take(ctx, 6);
        break;
      case 32:  // dotsection
        ctx.dotsection ^= 1;
        break;
      case 4: {  // vmoveto
        const double* a = take(ctx, 1);
        rmoveto(ctx, 0, a[0]);
        break;
      }
      case 22: {  // hmoveto
        const double* a = take(ctx, 1);
        rmoveto(ctx, a[0], 0);
        break;
      }
      case 21: {  // rmoveto
        const double* a = take(ctx, 2);
        rmoveto(ctx, a[0], a[1]);
        break;
      }
      case 5: {  // rlineto
        const double* a = take(ctx, 2);
        rlineto(ctx, a[0], a[1]);
        break;
      }
      case 6: {  // hlineto
        const double* a = take(ctx, 1);
        rlineto(ctx, a[0], 0);
        break;
      }
      case 7: {  // vlineto
        const double* a = take(ctx, 1);
        rlineto(ctx, 0, a[0]);
        break;
      }
      case 8: {  // rrcurveto
        const double* a = take(ctx, 6);
        rrcurveto(ctx, a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      }
      case 30: {  // vhcurveto
        const double* a = take(ctx, 4);
        rrcurveto(ctx, 0, a[0], a[1], a[2], a[3], 0);
        break;
      }
      case 31: {  // hvcurveto
        const double* a = take(ctx, 4);
        rrcurveto(ctx, a[0], 0, a[1], a[2], 0, a[3]);
        break;
      }
      case 9:  // closepath: the current point stays where it is
        need_width(ctx);
        path_close(gstate.path);
        break;
      case 13: {  // hsbw
        const double* a = take(ctx, 2);
        side_bearing_and_width(ctx, a[0], 0, a[1], 0);
        break;
      }
      case 39: {  // sbw
        const double* a = take(ctx, 4);
        side_bearing_and_width(ctx, a[0], a[1], a[2], a[3]);
        break;
      }
      case 65: {  // setcurrentpoint
        const double* a = take(ctx, 2);
        ctx.current[0] = a[0];
        ctx.current[1] = a[1];
        break;
      }
      case 10: {  // callsubr
        const std::int32_t index = whole(*take(ctx, 1));
        // A non-negative subr_map_offset means subroutines come through cid_subr_bytes rather than
        // the Subrs array.
        const bool mapped = ctx.subr_map_offset >= 0;
        if (!mapped && (!is_array(&ctx.subrs) || index < 0 || index >= ctx.subrs.size)) raise_invalidfont();
        if (ctx.depth + 1 >= T1_MAX_SUBR_DEPTH) raise_invalidfont();
        const std::vector<std::uint8_t> sub =
            mapped ? cid_subr_bytes(ctx, index) : charstring_bytes(ctx, array_elements(ctx.subrs)[index]);
        ctx.steps += static_cast<std::int64_t>(sub.size());  // decrypting it was work too
        ++ctx.depth;
        const int ended = type1_charstring_run(ctx, sub);
        --ctx.depth;
        // Any return value other than 0 resumes this charstring after the call.
        if (ended == 0) return 0;  // endchar inside a subroutine ends the glyph
        break;
      }
      case 11:  // return
        if (ctx.depth == 0) raise_invalidfont();
        return 1;
      case 14:  // endchar
        // A flex still open at endchar is an invalidfont.
        if (ctx.flex_depth != 0) raise_invalidfont();
        if (ctx.accent_depth > 0) --ctx.accent_depth;
        else glyph_outline_finish();
        return 0;
      case 38: {  // seac
        const double* a = take(ctx, 5);
        double v5[5] = {a[0], a[1], a[2], a[3], a[4]};
        seac(ctx, v5);
        // seac runs both components to their end, so the glyph is finished.
        return 0;
      }
      case 44: {  // div
        const double* a = take(ctx, 2);
        if (a[1] == 0) raise_invalidfont();
        push_number(ctx, a[0] / a[1]);
        break;
      }
      case 48:  // callothersubr
        call_othersubr(ctx);
        break;
      case 49: {  // pop: the PostScript stack's top, within this glyph's part
        // The operand must lie above opstack_base, so pop cannot reach values the program pushed
        // before the glyph began.
        if (op_count() <= ctx.opstack_base || !is_number(opnd(1))) raise_invalidfont();
        const double n = get_number(opnd(1));
        op_pop(1);
        push_number(ctx, n);
        break;
      }
      default:
        // Unknown commands are ignored.
        break;
    }
  }
}

void mm_weightvector_blend(T1_CONTEXT& ctx, int n, int k) {
  OBJ* wv = font_internal_entry(ctx.font, "WeightVector");
  if (!is_array(wv) || wv->size == 0) raise_invalidfont();
  const int m = wv->size;
  // Exactly k arguments per master are needed, all above the glyph's part of the stack.
  if (n != k * m || op_count() - ctx.opstack_base < n) raise_invalidfont();
  const OBJ* w = array_elements(*wv);
  for (int j = 0; j < m; ++j)
    if (!is_number(&w[j])) raise_invalidfont();
  // The first argument is on top.
  auto arg = [&](int i) {
    OBJ* o = opnd(i + 1);
    if (!is_number(o)) raise_invalidfont();
    return get_number(o);
  };
  double result[6];
  for (int i = 0; i < k; ++i) {
    double r = arg(i);
    // arg(0) is the top; each result starts from its own base value and adds each later master's
    // delta scaled by its weight: with two masters and one result, r = arg(0) + w[1]*arg(1).
    for (int j = 1; j < m; ++j) r += get_number(const_cast<OBJ*>(&w[j])) * arg(k + i * (m - 1) + (j - 1));
    result[i] = r;
  }
  op_pop(n);
  // Results are pushed in reverse so that result 0 ends on top.
  for (int i = k - 1; i >= 0; --i) push_real(result[i]);
}

void glyph_outline_finish() {
  if (charpath_acc.depth > 0) {
    // Inside charpath the outline is collected rather than painted.
    charpath_collect_fill();
    return;
  }
  const OBJ font = gstate.font;
  std::int32_t paint_type = 0;
  if (OBJ* pt = font_internal_entry(font, "PaintType")) {
    // Only PaintType 0 (fill) and 2 (stroke) are accepted.
    if (pt->objtype() != xINT || (pt->ivalue() != 0 && pt->ivalue() != 2)) raise_invalidfont();
    paint_type = pt->ivalue();
  }
  if (paint_type == 2) {
    OBJ* sw = font_internal_entry(font, "StrokeWidth");
    if (!is_number(sw)) raise_invalidfont();
    path_close_all(gstate.path);
    // Stroked fonts get fixed stroke settings, with the width from StrokeWidth.
    gstate.linewidth = std::fabs(get_number(sw));
    gstate.miterlimit = 2.1;
    gstate.linecap = 0;
    gstate.linejoin = 0;
    gstate.dash = initgraphics_dash();
    gstate.dash_offset = 0;
    gstate.strokeadjust = 1;
  }
  BBOX box{0, 0, 0, 0};
  // An empty outline gets an all-zero box.
  if (!path_empty(gstate.path)) box = path_bbox_exact(gstate.path->tail);
  if (paint_type == 2) {
    const MATRIX& c = gstate.ctm;
    // The box grows by 2.1 line widths scaled by the matrix: with a of 10, c of 0 and line width
    // 5, x grows by 105 each side.
    const double grow_x = std::hypot(c.a, c.c) * 2.1 * gstate.linewidth;
    const double grow_y = std::hypot(c.b, c.d) * 2.1 * gstate.linewidth;
    box.llx -= grow_x;
    box.urx += grow_x;
    box.lly -= grow_y;
    box.ury += grow_y;
  }
  GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  level.box[0] = box.llx;
  level.box[1] = box.lly;
  level.box[2] = box.urx;
  level.box[3] = box.ury;
  // The cache set-up clears the path (it clips with the box): keep it.
  PATHREF outline = gstate.path;
  cache_device_setup();
  gstate.path = outline;
  if (level.capturing && gstate.devicemode == DEVICEMODE_GLYPH_CACHE && !path_empty(gstate.path)) {
    // In the glyph cache the outline is moved so the box's lower-left, rounded down, is at the
    // origin: llx 12.7 moves points by 12.
    const double fx = std::floor(box.llx), fy = std::floor(box.lly);
    path_unshare(gstate.path);
    for (PATHNODE* p = gstate.path->tail; p; p = p->next) {
      p->x -= fx;
      p->y -= fy;
    }
  }
  gstate.flatness = 0.2;
  // Painting goes through systemdict's operator, not any name the font may redefine.
  OBJ* paint = font_internal_get(roots.systemdict, key(paint_type == 2 ? "stroke" : "fill"));
  if (!paint || paint->objtype() != OPERATOR) raise_invalidfont();
  call_operator(paint);
}

void type1_show_glyph(bool by_name) {
  const OBJ font = *opnd(2);
  OBJ name = *opnd(1);
  if (!by_name) {
    OBJ* enc = font_internal_entry(font, "Encoding");
    if (!is_array(enc)) raise_invalidfont();
    // A code uses its low byte only and must fall inside Encoding.
    const std::int32_t code = name.ivalue() & 255;
    if (code >= enc->size) raise_invalidfont();
    name = array_elements(*enc)[code];
  }
  if (name.objtype() != LITNAME) raise_invalidfont();
  T1_CONTEXT ctx;
  ctx.font = font;
  ctx.glyph_name = name;
  OBJ* priv = font_internal_entry(font, "Private");
  if (!priv || priv->objtype() != DICT) raise_invalidfont();
  ctx.priv = *priv;
  if (OBJ* s = font_internal_entry(*priv, "Subrs")) ctx.subrs = *s;
  if (OBJ* o = font_internal_entry(*priv, "OtherSubrs")) ctx.othersubrs = *o;
  if (OBJ* l = font_internal_entry(*priv, "lenIV")) {
    if (l->objtype() != xINT) raise_invalidfont();
    ctx.len_iv = l->ivalue();
  }
  const OBJ glyph = *charstring_of(font, name);
  if (is_proc(&glyph)) {
    *opnd(1) = name;
    run_with_font(font, glyph);
    return;
  }
  if (glyph.objtype() != STRING) raise_invalidfont();
  op_pop(2);
  // Operands and graphics states below these bases belong to the program, not to the glyph.
  ctx.opstack_base = op_count();
  ctx.gstack_base = gstack_depth();
  const std::vector<std::uint8_t> bytes = charstring_bytes(ctx, glyph);
  try {
    type1_charstring_run(ctx, bytes);
  } catch (const GLYPH_WIDTH_ONLY&) {
  }
  // What the othersubrs left behind is not the program's.
  if (op_count() > ctx.opstack_base) op_pop(op_count() - ctx.opstack_base);
}

namespace {

// font code charstring private CCRun -> : a charstring of the current font
// run under another Private.
void op_CCRun(OBJ*) {
  check_stack_count(4);
  const OBJ font = *opnd(4), code = *opnd(3), cs = *opnd(2), priv = *opnd(1);
  if (font.objtype() != DICT || code.objtype() != xINT || priv.objtype() != DICT) raise_typecheck();
  if (cs.objtype() != STRING && !is_proc(&cs)) raise_typecheck();
  // CCRun works only while a glyph of the current font is being built.
  if (gstate.font.objtype() != DICT || gstate.font.value != font.value || glyph_depth <= 0) raise_invalidfont();
  T1_CONTEXT ctx;
  ctx.font = font;
  // The code stands in the glyph name's place, so a Metrics lookup uses the code.
  ctx.glyph_name = code;
  ctx.priv = priv;
  if (OBJ* s = font_internal_entry(priv, "Subrs")) ctx.subrs = *s;
  if (OBJ* o = font_internal_entry(priv, "OtherSubrs")) ctx.othersubrs = *o;
  if (OBJ* l = font_internal_entry(priv, "lenIV")) {
    if (l->objtype() != xINT) raise_invalidfont();
    ctx.len_iv = l->ivalue();
  }
  op_pop(4);
  if (is_proc(&cs)) {
    // A procedure is run with the font and code on the stack, as a BuildChar would see them.
    ps_push(font);
    ps_push(code);
    run_with_font(font, cs);
    return;
  }
  ctx.opstack_base = op_count();
  ctx.gstack_base = gstack_depth();
  const std::vector<std::uint8_t> bytes = charstring_bytes(ctx, cs);
  try {
    type1_charstring_run(ctx, bytes);
  } catch (const GLYPH_WIDTH_ONLY&) {
  }
  if (op_count() > ctx.opstack_base) op_pop(op_count() - ctx.opstack_base);
}

void op_eCCRun(OBJ*) {
  out_printf("eCCRun not implemented\n");
  raise_undefinedresult();
}

void op_fontnop(OBJ*) {}

const OPENTRY type1_internal_ops[] = {
    {"CCRun", op_CCRun},
    {"eCCRun", op_eCCRun},
    {"fontnop", op_fontnop},
};

}  // namespace

// Makes CCRun, eCCRun and fontnop available in internaldict's operator set.
void register_type1() { register_operators(OPDICT::internal, type1_internal_ops); }

}  // namespace q5
