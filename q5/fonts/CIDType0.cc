// CIDFontType 0: Type 1 charstrings found by CID, through the CID map in
// GlyphData or through GlyphDirectory, each run under the Private
// dictionary of the FD its entry names.
//
// GlyphData comes from font files: every count is checked (FDBytes 0..4,
// GDBytes and SDBytes 1..4) and every map entry, charstring and subroutine
// must lie inside the data (invalidfont), so a damaged font never reads
// past its strings.
#include <cstdint>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/MultiString.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// An integer entry within lo..hi: invalidfont when missing or outside.
std::int32_t int_entry(const OBJ& dict, const char* name, std::int32_t lo, std::int32_t hi) {
  OBJ* v = font_internal_entry(dict, name);
  if (!v || v->objtype() != xINT || v->ivalue() < lo || v->ivalue() > hi) raise_invalidfont();
  return v->ivalue();
}

// The bytes [start, end) of the data: invalidfont unless inside it.
std::vector<std::uint8_t> data_range(MULTI_STRING_READER& r, std::uint64_t start, std::uint64_t end) {
  if (start > end || end > r.size()) raise_invalidfont();
  r.seek(start);
  return r.read_exact(end - start);
}

// Two consecutive map entries of n bytes at `at`: an offset and the next.
void map_pair(MULTI_STRING_READER& r, std::uint64_t at, int skip, int n, std::uint64_t* first, std::uint64_t* next) {
  const std::uint64_t stride = static_cast<std::uint64_t>(skip) + n;
  if (at + 2 * stride > r.size()) raise_invalidfont();
  r.seek(at + skip);
  *first = r.big_endian(n);
  r.seek(at + stride + skip);
  *next = r.big_endian(n);
}

struct CID_GLYPH {
  std::int64_t fd = 0;
  std::vector<std::uint8_t> charstring;  // still encrypted
};

CID_GLYPH fetch(const OBJ& font, std::int32_t cid, int fd_bytes) {
  CID_GLYPH g;
  auto fd_of = [&](const std::uint8_t* p) {
    std::int64_t v = 0;
    for (int i = 0; i < fd_bytes; ++i) v = v << 8 | p[i];
    return v;
  };
  if (OBJ* dir = font_internal_entry(font, "GlyphDirectory")) {
    OBJ s = null_obj();
    if (dir->objtype() == DICT) {
      OBJ* e = font_internal_get(*dir, int_obj(cid));
      if (!e) e = font_internal_get(*dir, int_obj(0));
      if (!e) raise_invalidfont();
      s = *e;
    } else if (is_array(dir)) {
      if (cid < dir->size) s = array_elements(*dir)[cid];
      if (s.objtype() == NULLTYPE && dir->size > 0) s = array_elements(*dir)[0];
      if (s.objtype() == NULLTYPE) return g;
    } else {
      raise_invalidfont();
    }
    if (s.objtype() != STRING || s.size < fd_bytes) raise_invalidfont();
    g.fd = fd_of(string_bytes(s));
    g.charstring.assign(string_bytes(s) + fd_bytes, string_bytes(s) + s.size);
    return g;
  }
  const int gd_bytes = int_entry(font, "GDBytes", 1, 4);
  const std::int32_t map_offset = int_entry(font, "CIDMapOffset", 0, 0x7fffffff);
  OBJ* data = font_internal_entry(font, "GlyphData");
  if (!data) raise_invalidfont();
  MULTI_STRING_READER r(*data);
  const std::uint64_t at = static_cast<std::uint64_t>(map_offset) + static_cast<std::uint64_t>(cid) * (fd_bytes + gd_bytes);
  std::uint64_t start = 0, end = 0;
  map_pair(r, at, fd_bytes, gd_bytes, &start, &end);
  r.seek(at);
  std::uint8_t fd[4] = {};
  for (int i = 0; i < fd_bytes; ++i) fd[i] = r.byte();
  g.fd = fd_of(fd);
  g.charstring = data_range(r, start, end);
  return g;
}

}  // namespace

std::vector<std::uint8_t> cid_subr_bytes(const T1_CONTEXT& ctx, std::int32_t index) {
  if (index < 0 || index >= ctx.subr_count) raise_invalidfont();
  MULTI_STRING_READER r(ctx.glyph_data);
  std::uint64_t start = 0, end = 0;
  map_pair(r, static_cast<std::uint64_t>(ctx.subr_map_offset) + static_cast<std::uint64_t>(index) * ctx.sd_bytes, 0,
           ctx.sd_bytes, &start, &end);
  const std::vector<std::uint8_t> bytes = data_range(r, start, end);
  return t1_decrypt_charstring(bytes.data(), bytes.size(), ctx.len_iv);
}

void cidtype0_show_glyph() {
  const OBJ font = *opnd(2);
  if (opnd(1)->objtype() != xINT) raise_typecheck();
  std::int32_t cid = opnd(1)->ivalue();
  OBJ* count = font_internal_entry(font, "CIDCount");
  if (cid < 0 || (count && count->objtype() == xINT && cid >= count->ivalue())) cid = 0;
  const int fd_bytes = int_entry(font, "FDBytes", 0, 4);
  OBJ* fds = font_internal_entry(font, "FDArray");
  if (!is_array(fds) || fds->size == 0) raise_invalidfont();
  // A CID without a charstring is not in the font: CID 0 in its place.
  CID_GLYPH g = fetch(font, cid, fd_bytes);
  if (g.charstring.empty() && cid != 0) g = fetch(font, 0, fd_bytes);
  const OBJ fd = array_elements(*fds)[g.fd < 0 || g.fd >= fds->size ? 0 : g.fd];
  if (fd.objtype() != DICT) raise_invalidfont();
  OBJ* priv = font_internal_entry(fd, "Private");
  if (!priv || priv->objtype() != DICT) raise_invalidfont();

  T1_CONTEXT ctx;
  ctx.font = font;
  ctx.glyph_name = int_obj(cid);
  ctx.priv = *priv;
  if (OBJ* o = font_internal_entry(*priv, "OtherSubrs")) ctx.othersubrs = *o;
  if (OBJ* l = font_internal_entry(*priv, "lenIV")) {
    if (l->objtype() != xINT) raise_invalidfont();
    ctx.len_iv = l->ivalue();
  }
  OBJ* data = font_internal_entry(font, "GlyphData");
  if (data && !font_internal_entry(font, "GlyphDirectory") && font_internal_entry(*priv, "SubrMapOffset")) {
    ctx.glyph_data = *data;
    ctx.subr_map_offset = int_entry(*priv, "SubrMapOffset", 0, 0x7fffffff);
    ctx.sd_bytes = int_entry(*priv, "SDBytes", 1, 4);
    ctx.subr_count = int_entry(*priv, "SubrCount", 0, 0x7fffffff);
  } else if (OBJ* s = font_internal_entry(*priv, "Subrs")) {
    ctx.subrs = *s;
  }
  op_pop(2);
  if (g.charstring.empty()) return;  // no glyph at all: nothing drawn, no advance
  // The FD's own matrix, as font files give their glyphs in 1000 units
  // under an identity CIDFont matrix.
  if (OBJ* m = font_internal_entry(fd, "FontMatrix"); is_array(m) && m->size == 6) {
    MATRIX product;
    matrix_multiply(matrix_from_array(m), gstate.ctm, product);
    gstate.ctm = product;
    ctm_changed();
  }
  ctx.opstack_base = op_count();
  ctx.gstack_base = gstack_depth();
  const std::vector<std::uint8_t> bytes = t1_decrypt_charstring(g.charstring.data(), g.charstring.size(), ctx.len_iv);
  try {
    type1_charstring_run(ctx, bytes);
  } catch (const GLYPH_WIDTH_ONLY&) {
  }
  if (op_count() > ctx.opstack_base) op_pop(op_count() - ctx.opstack_base);
}

}  // namespace q5
