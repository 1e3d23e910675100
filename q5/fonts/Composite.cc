// The descent through composite fonts.
//
// Every string byte passes one loop: a byte after a modal level may be its
// escape or shift code; a leaf level makes the byte the character; a
// composite level maps the byte (and for some map types the bytes after
// it) to a descendant and goes down. The string and the descent are both
// bounded, so the loop ends on any input.
#include "q5/fonts/Composite.h"

#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/fonts/CIDFonts.h"
#include "q5/fonts/CMap.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

bool is_composite(const OBJ& font) { return dict_header(font)->font_type == FONT_TYPE0; }
int map_type(const OBJ& font) { return dict_header(font)->map_type; }
bool escape_mapped(int mt) { return mt == 3 || mt == 7; }
bool modal_map_type(int mt) { return mt == 3 || mt == 7 || mt == 8; }

// A code byte of the font (escape or shift code): invalidfont unless an
// integer of 0..255.
std::int32_t code_entry(const OBJ& font, const char* name) {
  OBJ* v = font_entry(font, name);
  if (!v || v->objtype() != xINT || v->ivalue() < 0 || v->ivalue() > 255) raise_invalidfont();
  return v->ivalue();
}

bool parent_modal(const SHOWSTATE& s) { return s.level > 0 && s.modal[s.level - 1]; }

// The next string byte; rangecheck when the string has ended inside a code.
int next_byte(SHOWSTATE& s) {
  if (s.remaining == 0) raise_rangecheck();
  --s.remaining;
  return *s.text++;
}

// Selects descendant n of the current level's font, without descending
// further.
void select_one(SHOWSTATE& s, std::int32_t n) {
  const OBJ font = s.fonts[s.level];
  s.offset = n * 256;
  const int mt = map_type(font);
  if (escape_mapped(mt)) {
    if (!parent_modal(s)) s.escape = code_entry(font, "EscChar");
  } else if (mt == 8) {
    if (!parent_modal(s)) {
      s.shift_in = code_entry(font, "ShiftIn");
      s.shift_out = code_entry(font, "ShiftOut");
    }
  }
  s.modal[s.level] = modal_map_type(mt);
  OBJ* enc = font_entry(font, "Encoding");
  OBJ* deps = font_entry(font, "FDepVector");
  if (!is_array(enc) || !is_array(deps)) raise_invalidfont();
  if (n < 0 || n >= enc->size) raise_invalidfont();
  const OBJ& e = array_elements(*enc)[n];
  if (e.objtype() != xINT) raise_invalidfont();
  if (e.ivalue() < 0 || e.ivalue() >= deps->size) raise_rangecheck();
  const OBJ dep = array_elements(*deps)[e.ivalue()];
  check_font_dict(dep);
  if (s.level + 1 >= MAX_DESCENT) raise_limitcheck();
  ++s.level;
  s.fonts[s.level] = dep;
  s.modal[s.level] = 0;
}

// One code of the string decoded by the CMap of a map-type-9 level: the
// descendant it names becomes the leaf, and the character is the CID (a
// string destination gives its first byte, a name stays a name).
bool cmap_next_char(SHOWSTATE& s, const OBJ& font, OBJ* character) {
  if (s.pending >= 0) {
    // A byte a 1/7 or 9/7 level above gave back goes back to the string.
    s.pending = -1;
    --s.text;
    ++s.remaining;
  }
  if (s.remaining == 0) raise_rangecheck();
  OBJ* cmap = font_entry(font, "CMap");
  if (!cmap || cmap->objtype() != DICT) raise_invalidfont();
  std::size_t used = 0;
  const CMAP_VALUE v = cmap_decode(*cmap, s.text, s.remaining, &used);
  if (used == 0 || used > s.remaining) raise_rangecheck();
  s.text += used;
  s.remaining = static_cast<std::uint16_t>(s.remaining - used);
  OBJ ch;
  switch (v.kind) {
    case CMAP_VALUE::KIND::cid:
      ch = int_obj(v.cid);
      break;
    case CMAP_VALUE::KIND::string:
      ch = int_obj(v.bytes.empty() ? 0 : static_cast<std::uint8_t>(v.bytes[0]));
      break;
    case CMAP_VALUE::KIND::object:
      if (v.object.objtype() == STRING) ch = int_obj(v.object.size ? string_bytes(v.object)[0] : 0);
      else ch = v.object;
      break;
  }
  show_select_descendant(s, v.font);
  if (is_composite(s.fonts[s.level])) raise_invalidfont();
  const OBJ leaf = s.fonts[s.level];
  if (ch.objtype() == xINT) ch = int_obj(cid_within_count(leaf, ch.ivalue()));
  show_select_leaf(s);
  *character = ch;
  return true;
}

}  // namespace

void show_descend(SHOWSTATE& s) {
  while (is_composite(s.fonts[s.level]) && modal_map_type(map_type(s.fonts[s.level]))) select_one(s, 0);
}

void show_select_descendant(SHOWSTATE& s, std::int32_t n) {
  select_one(s, n);
  show_descend(s);
}

void show_select_leaf(SHOWSTATE& s) {
  OBJ* fm = font_entry(s.fonts[s.level - 1], "FontMatrix");
  if (!is_array(fm) || fm->size != 6) raise_invalidfont();
  const MATRIX parent = matrix_from_array(fm);
  const OBJ leaf = s.fonts[s.level];
  while (s.level > 0 && !s.modal[s.level - 1]) --s.level;
  ps_push(leaf);
  try {
    makefont_core(parent);
  } catch (const PS_UNWIND&) {
    op_pop(1);
    throw;
  }
  gstate.font = *opnd(1);
  op_pop(1);
}

std::int32_t show_subsvector(SHOWSTATE& s, int first_byte, std::int32_t* descendant) {
  OBJ* sv = font_entry(s.fonts[s.level], "SubsVector");
  if (!sv || sv->objtype() != STRING || sv->size == 0) raise_invalidfont();
  const std::uint8_t* v = string_bytes(*sv);
  const int k = v[0];
  if (k >= 4) raise_invalidfont();
  std::uint32_t code = static_cast<std::uint32_t>(first_byte);
  for (int i = 0; i < k; ++i) code = (code << 8) | static_cast<std::uint32_t>(next_byte(s));
  std::int32_t d = 0;
  for (int at = 1; at < sv->size; at += k + 1) {
    if (at + k + 1 > sv->size) raise_rangecheck();
    std::uint32_t size = 0;
    for (int i = 0; i <= k; ++i) size = (size << 8) | v[at + i];
    if (code < size) break;
    code -= size;
    ++d;
  }
  *descendant = d;
  return static_cast<std::int32_t>(code);
}

void composite_begin(SHOWSTATE& s) {
  s.composite = true;
  s.fonts[0] = s.font;
  s.level = 0;
  s.modal[0] = 0;
  show_descend(s);
}

bool composite_next_char(SHOWSTATE& s, OBJ* character) {
  if (s.pending < 0 && s.remaining == 0) return false;
  for (;;) {
    const OBJ font = s.fonts[s.level];
    if (is_composite(font) && map_type(font) == 9) return cmap_next_char(s, font, character);
    int byte;
    if (s.pending >= 0) {
      byte = s.pending;
      s.pending = -1;
    } else {
      byte = next_byte(s);
    }
    if (parent_modal(s)) {
      const int above = s.level - 1;
      const int mt = map_type(s.fonts[above]);
      if (escape_mapped(mt) && byte == s.escape) {
        s.level = above;
        continue;
      }
      if (mt == 8 && (byte == s.shift_in || byte == s.shift_out)) {
        s.level = above;
        show_select_descendant(s, byte == s.shift_in ? 0 : 1);
        continue;
      }
    }
    if (!is_composite(font)) {
      show_select_leaf(s);
      *character = int_obj(byte);
      return true;
    }
    switch (map_type(font)) {
      case 2:
      case 3:
        show_select_descendant(s, byte);
        break;
      case 4:
        show_select_descendant(s, byte >> 7);
        s.offset = (byte >> 7) * 128;
        s.pending = byte & 127;
        break;
      case 5: {
        const int g = next_byte(s);
        show_select_descendant(s, (byte * 2 + (g >> 7)) & 511);
        s.pending = g & 127;
        break;
      }
      case 6: {
        std::int32_t d = 0;
        const std::int32_t code = show_subsvector(s, byte, &d);
        show_select_descendant(s, d);
        // A composite below a SubsVector font has no byte to map.
        if (is_composite(s.fonts[s.level])) raise_invalidfont();
        show_select_leaf(s);
        *character = int_obj(code);
        return true;
      }
      case 7:
        if (byte == s.escape) show_select_descendant(s, next_byte(s) + 256);
        else show_select_descendant(s, byte);
        break;
      default:
        console_plain_error("FMapType %d", map_type(font));
        raise_invalidfont();
    }
  }
}

}  // namespace q5
