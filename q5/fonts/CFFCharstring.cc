// Type 2 charstrings and the glyphs of CFF fonts.
//
// A glyph reads the font's data again: the header, the Top DICT, the Font
// DICT its FDSelect entry names (CID-keyed data) and that Private DICT,
// which give the CharStrings INDEX, the local subroutines and the widths.
// The charstring then draws into the current path through the CTM.
#include <cmath>
#include <string_view>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/CFF.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// One glyph's reading of the font data and its Type 2 state.
struct CFF_GLYPH {
  CFF_FILE file;
  OBJ font = null_obj();
  CFF_INDEX charstrings, local_subrs;
  bool have_charstrings = false, have_local_subrs = false;
  std::int64_t fd_array = -1, fd_select = -1;
  std::int64_t private_size = -1, private_offset = -1;
  double default_width = 0, nominal_width = 0;

  double stack[CFF_ARGUMENT_STACK] = {};
  int count = 0;
  double transient[CFF_TRANSIENT_CELLS] = {};
  double current[2] = {};
  double origin[2] = {};  // where an accent component is drawn
  bool width_set = false;
  int seac = 0;  // 2 while the accent, 1 while the base of an endchar accent is drawn
  int hints = 0;
  std::uint32_t random = 0;
  int depth = 0;
  bool open_subpath = false;
  std::int64_t steps = 0;  // charstring bytes interpreted so far
};

[[noreturn]] void underflow() {
  out_printf("!!! charstack underflow !!!\n");
  raise_invalidfont();
}

std::int64_t offset_value(const CFF_GLYPH& g, double v) {
  if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v > static_cast<double>(g.file.data.size()))
    raise_invalidfont();
  return static_cast<std::int64_t>(v);
}

CFF_INDEX index_at(const CFF_GLYPH& g, std::int64_t offset) {
  MULTI_STRING_READER r = g.file.data;
  r.seek(static_cast<std::uint64_t>(offset));
  return cff_read_index(r);
}

// The Private DICT of (size, offset): its Subrs and widths.
void read_private(CFF_GLYPH& g, std::int64_t size, std::int64_t offset) {
  if (static_cast<std::uint64_t>(size) > g.file.data.size() - static_cast<std::uint64_t>(offset)) raise_invalidfont();
  g.have_local_subrs = false;
  g.default_width = g.nominal_width = 0;
  cff_dict_parse(g.file.data.sub(offset, size), [&](int op, const double* v, int n) {
    if (n < 1) return;
    switch (op) {
      case 19:
        g.local_subrs = index_at(g, offset_value(g, offset + v[n - 1]));
        g.have_local_subrs = true;
        break;
      case 20: g.default_width = v[n - 1]; break;
      case 21: g.nominal_width = v[n - 1]; break;
      default: break;
    }
  });
}

void read_private_entry(CFF_GLYPH& g, int op, const double* v, int n) {
  if (op != 18) return;
  if (n < 2) raise_invalidfont();
  g.private_size = offset_value(g, v[n - 2]);
  g.private_offset = offset_value(g, v[n - 1]);
}

void read_top_dict(CFF_GLYPH& g) {
  cff_dict_parse(cff_index_element(g.file.data, g.file.top_dicts, 0), [&](int op, const double* v, int n) {
    if (n < 1) return;
    switch (op) {
      case 17:
        g.charstrings = index_at(g, offset_value(g, v[n - 1]));
        g.have_charstrings = true;
        break;
      case CFF_ESCAPE + 36: g.fd_array = offset_value(g, v[n - 1]); break;
      case CFF_ESCAPE + 37: g.fd_select = offset_value(g, v[n - 1]); break;
      default: read_private_entry(g, op, v, n);
    }
  });
  if (!g.have_charstrings) raise_invalidfont();
}

// The Font DICT of the glyph from FDSelect: format 0 one byte per glyph,
// format 3 ranges; another format, or an index beyond FDArray, is FD 0.
std::uint32_t fd_of(const CFF_GLYPH& g, std::uint32_t gid, std::uint32_t fds) {
  MULTI_STRING_READER r = g.file.data;
  r.seek(static_cast<std::uint64_t>(g.fd_select));
  std::uint32_t fd = 0;
  const int format = r.byte();
  if (format == 0) {
    r.skip(gid);
    fd = r.byte();
  } else if (format == 3) {
    const std::uint32_t ranges = r.big_endian(2);
    std::uint32_t first = r.big_endian(2);
    for (std::uint32_t i = 0; i < ranges; ++i) {
      const std::uint32_t this_fd = r.byte();
      const std::uint32_t next = r.big_endian(2);
      if (gid >= first && gid < next) {
        fd = this_fd;
        break;
      }
      first = next;
    }
  }
  return fd < fds ? fd : 0;
}

void select_private(CFF_GLYPH& g, std::uint32_t gid) {
  if (g.fd_array >= 0 && g.fd_select >= 0) {
    const CFF_INDEX fds = index_at(g, g.fd_array);
    if (fds.count == 0) raise_invalidfont();
    g.private_offset = g.private_size = -1;
    cff_dict_parse(cff_index_element(g.file.data, fds, fd_of(g, gid, fds.count)),
                   [&](int op, const double* v, int n) { read_private_entry(g, op, v, n); });
  }
  if (g.private_offset >= 0) read_private(g, g.private_size, g.private_offset);
}

// ---- Drawing ----

void set_width(CFF_GLYPH& g, double w) {
  g.width_set = true;
  const POINT d = matrix_transform_delta(gstate.ctm, w, 0);
  glyph_levels[glyph_depth].width[0] = d.x;
  glyph_levels[glyph_depth].width[1] = d.y;
  if (charpath_acc.depth == 0 && gstate.devicemode == DEVICEMODE_NULL) throw GLYPH_WIDTH_ONLY{};
}

// A stack-clearing operator's leading width argument, present when
// `present`: the first such operator sets the width. Returns the index of
// the operator's first own argument.
int take_width(CFF_GLYPH& g, bool present) {
  if (g.seac == 0) {
    if (!g.width_set) set_width(g, present ? g.nominal_width + g.stack[0] : g.default_width);
    else if (present) out_printf("!!! CFF: Width doubly set!!!\n");
  }
  return present ? 1 : 0;
}

void append(CFF_GLYPH& g, double x, double y, std::uint8_t kind) {
  const POINT p = set_device_point(x + g.origin[0], y + g.origin[1]);
  check_device_point(p.x, p.y);
  path_append_point(gstate.path, p, kind);
}

void close_subpath(CFF_GLYPH& g) {
  if (g.open_subpath) path_close(gstate.path);
  g.open_subpath = false;
}

void rmoveto(CFF_GLYPH& g, double dx, double dy) {
  close_subpath(g);
  g.current[0] += dx;
  g.current[1] += dy;
  append(g, g.current[0], g.current[1], PK_MOVETO);
  g.open_subpath = true;
}

void start_subpath(CFF_GLYPH& g) {
  if (g.open_subpath) return;
  append(g, g.current[0], g.current[1], PK_MOVETO);
  g.open_subpath = true;
}

void rlineto(CFF_GLYPH& g, double dx, double dy) {
  start_subpath(g);
  g.current[0] += dx;
  g.current[1] += dy;
  append(g, g.current[0], g.current[1], PK_LINETO);
}

void rrcurveto(CFF_GLYPH& g, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  start_subpath(g);
  const double x1 = g.current[0] + dx1, y1 = g.current[1] + dy1;
  const double x2 = x1 + dx2, y2 = y1 + dy2;
  g.current[0] = x2 + dx3;
  g.current[1] = y2 + dy3;
  append(g, x1, y1, PK_CURVE1);
  append(g, x2, y2, PK_CURVE2);
  append(g, g.current[0], g.current[1], PK_CURVE3);
}

void leftover(int n) {
  if (n > 0) out_printf("!!! %d operands left on stack !!!\n", n);
}

// hlineto and vlineto: lines alternating between the axes.
void alternating_lines(CFF_GLYPH& g, const double* a, int n, bool horizontal) {
  for (int i = 0; i < n; ++i, horizontal = !horizontal) rlineto(g, horizontal ? a[i] : 0, horizontal ? 0 : a[i]);
}

// hvcurveto and vhcurveto: curves starting alternately horizontal and
// vertical; the last may end with its final delta.
void alternating_curves(CFF_GLYPH& g, const double* a, int n, bool horizontal) {
  int i = 0;
  for (; n - i >= 4; horizontal = !horizontal) {
    const bool last = n - i == 5;
    const double df = last ? a[i + 4] : 0;
    if (horizontal) rrcurveto(g, a[i], 0, a[i + 1], a[i + 2], df, a[i + 3]);
    else rrcurveto(g, 0, a[i], a[i + 1], a[i + 2], a[i + 3], df);
    i += last ? 5 : 4;
  }
  leftover(n - i);
}

int type2_charstring_run(CFF_GLYPH& g, MULTI_STRING_READER r);

// The charstring of a glyph named by StandardEncoding code (an endchar
// accent's component).
MULTI_STRING_READER component(CFF_GLYPH& g, double code) {
  if (code != std::floor(code) || code < 0 || code > 255) raise_invalidfont();
  OBJ* std_enc = font_internal_entry(roots.systemdict, "StandardEncoding");
  if (!std_enc || (std_enc->objtype() != ARRAY && std_enc->objtype() != PACKEDARRAY) || code >= std_enc->size)
    raise_invalidfont();
  const OBJ name = array_elements(*std_enc)[static_cast<int>(code)];
  OBJ* cs = font_internal_entry(g.font, "CharStrings");
  OBJ* gid = cs && cs->objtype() == DICT ? font_internal_get(*cs, name) : nullptr;
  if (!gid) {
    warn_missing_char(name);
    gid = cs && cs->objtype() == DICT ? font_internal_get(*cs, key(".notdef")) : nullptr;
  }
  const std::int32_t index = gid && gid->objtype() == xINT ? gid->ivalue() : 0;
  if (index < 0) raise_invalidfont();
  return cff_index_element(g.file.data, g.charstrings, static_cast<std::uint32_t>(index));
}

void endchar_accent(CFF_GLYPH& g, double adx, double ady, double bchar, double achar) {
  if (g.seac != 0) raise_invalidfont();  // an accent inside an accent's component
  close_subpath(g);
  const MULTI_STRING_READER accent = component(g, achar), base = component(g, bchar);
  auto draw = [&](const MULTI_STRING_READER& cs, int flag, double x, double y) {
    g.seac = flag;
    g.count = 0;
    g.hints = 0;
    g.current[0] = g.current[1] = 0;
    g.origin[0] = x;
    g.origin[1] = y;
    type2_charstring_run(g, cs);
    close_subpath(g);
  };
  draw(accent, 2, adx, ady);
  draw(base, 1, 0, 0);
  g.seac = 0;
  glyph_outline_finish();
}

// Runs subroutine (index + bias): 0 when it ended the glyph with endchar.
int call_subroutine(CFF_GLYPH& g, bool global) {
  if (g.count < 1) underflow();
  const CFF_INDEX* subrs = global ? &g.file.global_subrs : (g.have_local_subrs ? &g.local_subrs : nullptr);
  if (!subrs) raise_invalidfont();
  const double v = g.stack[--g.count];
  const std::int64_t bias = subrs->count < 1240 ? 107 : subrs->count < 33900 ? 1131 : 32768;
  if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 65536) raise_invalidfont();
  const std::int64_t index = static_cast<std::int64_t>(v) + bias;
  if (index < 0 || index >= subrs->count) raise_invalidfont();
  if (g.depth >= CFF_MAX_SUBR_DEPTH) raise_invalidfont();
  ++g.depth;
  const int ended = type2_charstring_run(g, cff_index_element(g.file.data, *subrs, static_cast<std::uint32_t>(index)));
  --g.depth;
  return ended;
}

void push(CFF_GLYPH& g, double v) {
  if (g.count >= CFF_ARGUMENT_STACK) raise_invalidfont();
  g.stack[g.count++] = v;
}

// The 12 x arithmetic and storage operators.
void arithmetic(CFF_GLYPH& g, int op) {
  auto need = [&](int n) {
    if (g.count < n) underflow();
  };
  double* s = g.stack;
  int& n = g.count;
  switch (op) {
    case 3: need(2); s[n - 2] = (s[n - 2] != 0 && s[n - 1] != 0) ? 1 : 0; --n; break;  // and
    case 4: need(2); s[n - 2] = (s[n - 2] != 0 || s[n - 1] != 0) ? 1 : 0; --n; break;  // or
    case 5: need(1); s[n - 1] = s[n - 1] == 0 ? 1 : 0; break;                          // not
    case 9: need(1); s[n - 1] = std::fabs(s[n - 1]); break;                             // abs
    case 10: need(2); s[n - 2] += s[n - 1]; --n; break;                                 // add
    case 11: need(2); s[n - 2] -= s[n - 1]; --n; break;                                 // sub
    case 12:                                                                            // div
      need(2);
      if (s[n - 1] != 0) s[n - 2] /= s[n - 1];
      --n;
      break;
    case 14: need(1); s[n - 1] = -s[n - 1]; break;                                   // neg
    case 15: need(2); s[n - 2] = s[n - 2] == s[n - 1] ? 1 : 0; --n; break;           // eq
    case 18: need(1); --n; break;                                                    // drop
    case 20: {                                                                       // put
      need(2);
      const double i = s[n - 1];
      if (!(i >= 0 && i < CFF_TRANSIENT_CELLS)) raise_invalidfont();
      g.transient[static_cast<int>(i)] = s[n - 2];
      n -= 2;
      break;
    }
    case 21: {  // get
      need(1);
      const double i = s[n - 1];
      if (!(i >= 0 && i < CFF_TRANSIENT_CELLS)) raise_invalidfont();
      s[n - 1] = g.transient[static_cast<int>(i)];
      break;
    }
    case 22:  // ifelse
      need(4);
      s[n - 4] = s[n - 2] > s[n - 1] ? s[n - 3] : s[n - 4];
      n -= 3;
      break;
    case 23: {  // random
      g.random = g.random * 22695477u + 1u;
      const std::uint32_t r = ((g.random & 0x7FFFu) << 16) | (g.random >> 16);
      push(g, 1.0 - r / 2147483647.0);
      break;
    }
    case 24: need(2); s[n - 2] *= s[n - 1]; --n; break;      // mul
    case 26: need(1); s[n - 1] = std::sqrt(std::fabs(s[n - 1])); break;  // sqrt
    case 27:                                                   // dup
      need(1);
      if (n < CFF_ARGUMENT_STACK) {
        s[n] = s[n - 1];
        ++n;
      }
      break;
    case 28: need(2); std::swap(s[n - 2], s[n - 1]); break;  // exch
    case 29: {                                                // index
      need(1);
      const double i = s[n - 1];
      if (i >= 0 && i <= n - 2 && i == std::floor(i)) s[n - 1] = s[n - 2 - static_cast<int>(i)];
      break;
    }
    case 30:  // roll: reported, nothing moved
      need(2);
      out_printf("!!!!! %d %d roll !!!!!\n", static_cast<int>(s[n - 2]), static_cast<int>(s[n - 1]));
      n -= 2;
      break;
    default: break;
  }
}

// The 12 x flex operators.
void flex(CFF_GLYPH& g, int op) {
  const double* a = g.stack;
  const int n = g.count;
  switch (op) {
    case 34:  // hflex
      if (n < 7) underflow();
      rrcurveto(g, a[0], 0, a[1], a[2], a[3], 0);
      rrcurveto(g, a[4], 0, a[5], -a[2], a[6], 0);
      leftover(n - 7);
      break;
    case 35:  // flex: the depth is not used
      if (n < 13) underflow();
      rrcurveto(g, a[0], a[1], a[2], a[3], a[4], a[5]);
      rrcurveto(g, a[6], a[7], a[8], a[9], a[10], a[11]);
      leftover(n - 13);
      break;
    case 36:  // hflex1
      if (n < 9) underflow();
      rrcurveto(g, a[0], a[1], a[2], a[3], a[4], 0);
      rrcurveto(g, a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
      leftover(n - 9);
      break;
    case 37: {  // flex1: the last delta goes along the larger displacement
      if (n < 11) underflow();
      double dx = 0, dy = 0;
      for (int i = 0; i < 10; i += 2) {
        dx += a[i];
        dy += a[i + 1];
      }
      rrcurveto(g, a[0], a[1], a[2], a[3], a[4], a[5]);
      if (std::fabs(dx) > std::fabs(dy)) rrcurveto(g, a[6], a[7], a[8], a[9], a[10], -dy);
      else rrcurveto(g, a[6], a[7], a[8], a[9], -dx, a[10]);
      leftover(n - 11);
      break;
    }
  }
}

// Stems and masks: the pairs count as hints; the masks' bytes are skipped.
void hints(CFF_GLYPH& g, MULTI_STRING_READER& r, bool mask) {
  const int first = take_width(g, g.count % 2 == 1);
  g.hints += (g.count - first) / 2;
  if (mask) r.skip(static_cast<std::uint64_t>((g.hints + 7) / 8));
}

// rlineto, hlineto, vlineto, rrcurveto, vvcurveto, hhcurveto, vhcurveto,
// hvcurveto.
bool takes_repeated_groups(int op) {
  return (op >= 5 && op <= 8) || op == 26 || op == 27 || op == 30 || op == 31;
}

// Interprets a charstring or subroutine: 1 at return or at the end of the
// data, 0 at endchar.
int type2_charstring_run(CFF_GLYPH& g, MULTI_STRING_READER r) {
  for (int v; (v = r.getc()) >= 0;) {
    if (++g.steps > CFF_MAX_GLYPH_STEPS) raise_invalidfont();
    if (v >= 32 || v == 28) {
      double number;
      if (v == 28) number = static_cast<std::int16_t>(r.big_endian(2));
      else if (v <= 246) number = v - 139;
      else if (v <= 250) number = (v - 247) * 256 + r.byte() + 108;
      else if (v <= 254) number = -(v - 251) * 256 - r.byte() - 108;
      else number = static_cast<std::int32_t>(r.big_endian(4)) / 65536.0;
      push(g, number);
      continue;
    }
    const double* a = g.stack;
    const int n = g.count;
    // The line and curve operators take their operands as a repeated group:
    // with none at all they draw nothing (some font converters write such an
    // operator twice); a group cut short is still damage.
    if (n == 0 && takes_repeated_groups(v)) continue;
    switch (v) {
      case 1: case 3: case 18: case 23:  // hstem vstem hstemhm vstemhm
        hints(g, r, false);
        break;
      case 19: case 20:  // hintmask cntrmask
        hints(g, r, true);
        break;
      case 21: {  // rmoveto
        const int i = take_width(g, n > 2);
        if (n - i < 2) underflow();
        rmoveto(g, a[i], a[i + 1]);
        leftover(n - i - 2);
        break;
      }
      case 22: case 4: {  // hmoveto vmoveto
        const int i = take_width(g, n > 1);
        if (n - i < 1) underflow();
        rmoveto(g, v == 22 ? a[i] : 0, v == 22 ? 0 : a[i]);
        leftover(n - i - 1);
        break;
      }
      case 5: {  // rlineto
        if (n < 2) underflow();
        int i = 0;
        for (; n - i >= 2; i += 2) rlineto(g, a[i], a[i + 1]);
        leftover(n - i);
        break;
      }
      case 6: case 7:  // hlineto vlineto
        if (n < 1) underflow();
        alternating_lines(g, a, n, v == 6);
        break;
      case 8: {  // rrcurveto
        if (n < 6) underflow();
        int i = 0;
        for (; n - i >= 6; i += 6) rrcurveto(g, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        leftover(n - i);
        break;
      }
      case 24: {  // rcurveline
        if (n < 8) underflow();
        int i = 0;
        for (; n - i >= 8; i += 6) rrcurveto(g, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        rlineto(g, a[i], a[i + 1]);
        leftover(n - i - 2);
        break;
      }
      case 25: {  // rlinecurve
        if (n < 8) underflow();
        int i = 0;
        for (; n - i >= 8; i += 2) rlineto(g, a[i], a[i + 1]);
        rrcurveto(g, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
        leftover(n - i - 6);
        break;
      }
      case 26: case 27: {  // vvcurveto hhcurveto
        if (n < 4) underflow();
        int i = n % 2;
        double d1 = i ? a[0] : 0;
        for (; n - i >= 4; i += 4, d1 = 0) {
          if (v == 26) rrcurveto(g, d1, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
          else rrcurveto(g, a[i], d1, a[i + 1], a[i + 2], a[i + 3], 0);
        }
        leftover(n - i);
        break;
      }
      case 30: case 31:  // vhcurveto hvcurveto
        if (n < 4) underflow();
        alternating_curves(g, a, n, v == 31);
        break;
      case 10: case 29:  // callsubr callgsubr: the arguments stay for the subroutine
        if (call_subroutine(g, v == 29) == 0) return 0;
        continue;
      case 11:  // return
        return 1;
      case 14: {  // endchar
        const bool accent = n >= 4;
        const int i = take_width(g, n == 1 || n == 5);
        if (accent) {
          endchar_accent(g, a[i], a[i + 1], a[i + 2], a[i + 3]);
        } else if (g.seac == 0) {
          close_subpath(g);
          glyph_outline_finish();
        }
        g.count = 0;
        return 0;
      }
      case 12: {
        const int op = r.byte();
        if (op == 8 || op == 13 || op == 17) {
          out_printf("!!! obsolete operator !!!\n");
        } else if (op >= 34 && op <= 37) {
          flex(g, op);
        } else if (op != 0) {  // dotsection aside, the arithmetic keeps the stack
          arithmetic(g, op);
          continue;
        }
        break;
      }
      default:  // reserved
        break;
    }
    g.count = 0;
  }
  return 1;
}

// The CharStrings value of the character: a glyph index or a procedure.
OBJ glyph_of(const OBJ& font, const OBJ& character) {
  OBJ* cs = font_internal_entry(font, "CharStrings");
  if (!cs || cs->objtype() != DICT) raise_invalidfont();
  if (OBJ* v = font_internal_get(*cs, character)) return *v;
  warn_missing_char(character);
  if (OBJ* v = font_internal_get(*cs, key(".notdef"))) return *v;
  return int_obj(0);
}

}  // namespace

void cff_show_glyph(bool by_name) {
  const OBJ font = *opnd(2);
  OBJ character = *opnd(1);
  OBJ* enc = font_internal_entry(font, "Encoding");
  OBJ* data = font_internal_entry(font, "GlyphData");
  if (!enc || !font_internal_entry(font, "CharStrings") || !data) raise_invalidfont();
  const bool cid_keyed = dict_header(font)->font_type == FONT_CID_CFF;
  CFF_GLYPH g;
  g.font = font;
  g.file = cff_read_file(*data);
  gstate.flatness = 0.2;
  read_top_dict(g);
  if (!by_name && !cid_keyed) {
    if (enc->objtype() != ARRAY && enc->objtype() != PACKEDARRAY) raise_invalidfont();
    const std::int32_t code = character.ivalue() & 255;
    if (code >= enc->size) raise_invalidfont();
    character = array_elements(*enc)[code];
  }
  const OBJ glyph = glyph_of(font, character);
  if (is_proc(&glyph)) {
    *opnd(1) = character;
    run_with_font(font, glyph);
    return;
  }
  if (glyph.objtype() != xINT || glyph.ivalue() < 0) raise_invalidfont();
  const std::uint32_t gid = static_cast<std::uint32_t>(glyph.ivalue());
  select_private(g, gid);
  const MULTI_STRING_READER charstring = cff_index_element(g.file.data, g.charstrings, gid);
  op_pop(2);
  path_release(gstate.path);
  try {
    const int ended = type2_charstring_run(g, charstring);
    if (!g.width_set) set_width(g, g.default_width);
    if (ended != 0) {  // the data ended without endchar: what was drawn is the glyph
      close_subpath(g);
      glyph_outline_finish();
    }
  } catch (const GLYPH_WIDTH_ONLY&) {
  }
}

}  // namespace q5
