// TrueType fonts: the font dictionary from sfnts, and glyph outlines.
//
// Nothing is kept between glyphs: each glyph reads the table directory and
// sizes its work area anew; the glyph cache avoids repeated decoding.
#include "q5/fonts/TrueType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/CMap.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/Type1.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// Element type of kUnicodeNames, which read_cmap walks and unicode_glyph_name searches by code
// point.
struct UNICODE_NAME {
  std::uint16_t unicode;
  const char* name;
};
#include "q5/fonts/TrueTypeNames.h"

// Never returns, so callers use it where no value can be given back.
[[noreturn]] void invalid(const char* message) {
  out_printf("%s", message);
  raise_invalidfont();
}

std::int16_t s16(MULTI_STRING_READER& r) { return static_cast<std::int16_t>(r.big_endian(2)); }
std::uint16_t tt_u16(MULTI_STRING_READER& r) { return static_cast<std::uint16_t>(r.big_endian(2)); }
// Seeks to an absolute offset in the reader; an offset it cannot reach raises invalidfont instead
// of reading garbage.
std::uint16_t u16_at(MULTI_STRING_READER& r, std::uint64_t at) {
  if (!r.seek(at)) raise_invalidfont();
  return tt_u16(r);
}

// The Unicode glyph-name table as a hash of 1024 slots: slot (u x 55) &
// 1023, probing on to the next slot.
struct UNICODE_HASH {
  // Each slot holds an index into kUnicodeNames, or -1 when empty. Example: U+0041 hashes to (65 x
  // 55) & 1023 = 503.
  std::int16_t slot[1024];
  UNICODE_HASH() {
    std::fill(std::begin(slot), std::end(slot), -1);
    for (std::size_t i = 0; i < std::size(kUnicodeNames); ++i) {
      std::uint32_t s = (kUnicodeNames[i].unicode * 55u) & 1023u;
      while (slot[s] >= 0) s = (s + 1) & 1023u;
      slot[s] = static_cast<std::int16_t>(i);
    }
  }
};

}  // namespace

// The table is hashed once, on the first call. Lookup probes from the same slot insertion started
// at and gives up at the first empty slot. When two entries share a code, the earlier one sits
// earlier on the probe chain, so it is the one returned.
const char* unicode_glyph_name(std::uint32_t u) {
  static const UNICODE_HASH hash;
  for (std::uint32_t s = (u * 55u) & 1023u;; s = (s + 1) & 1023u) {
    const int i = hash.slot[s];
    if (i < 0) return nullptr;
    if (kUnicodeNames[i].unicode == u) return kUnicodeNames[i].name;
  }
}

// Glyph 0 is always .notdef; any other index is written in hexadecimal between dollar signs, so
// glyph 5 becomes "$05$" and glyph 0x1A3 becomes "$1A3$".
std::string truetype_synthetic_name(std::int32_t g) {
  if (g == 0) return ".notdef";
  char text[16];
  std::snprintf(text, sizeof text, "$%02X$", static_cast<unsigned>(g));
  return text;
}

// Indexes 1 to 257 are the standard Macintosh glyph order, 0 and below are .notdef, and anything
// higher gets a synthetic name.
std::string mac_glyph_name(std::int32_t i) {
  if (i < 1) return ".notdef";
  if (i <= 257) return kMacGlyphNames[i];
  return truetype_synthetic_name(i);
}

// The table directory starts with a 4-byte version and a 16-bit table count, followed by 16-byte
// records at offset 12: tag, checksum, offset and length. Working on a copy of data_ leaves the
// stored reader untouched.
TRUETYPE_FILE::TRUETYPE_FILE(const OBJ& sfnts) : data_(sfnts, MULTI_STRING_READER::MODE::sfnts) {
  MULTI_STRING_READER r = data_;
  r.skip(4);
  const int n = tt_u16(r);
  // Each entry is read before it is kept, so a count beyond the data ends
  // in invalidfont, not in a large allocation.
  for (int i = 0; i < n; ++i) {
    if (!r.seek(12 + 16 * static_cast<std::uint64_t>(i))) raise_invalidfont();
    ENTRY e;
    for (char& c : e.tag) c = static_cast<char>(r.byte());
    r.skip(4);  // checksum
    e.offset = r.big_endian(4);
    e.length = r.big_endian(4);
    entries_.push_back(e);
  }
}

// A linear search, so with a duplicated tag the first record wins.
std::optional<MULTI_STRING_READER> TRUETYPE_FILE::table(const char tag[4]) const {
  for (const ENTRY& e : entries_)
    if (std::memcmp(e.tag, tag, 4) == 0) return data_.sub(e.offset, e.length);
  return std::nullopt;
}

namespace {

// ---- Font building ----

// A cmap format 4 subtable's segments.
struct SEGMENTS {
  MULTI_STRING_READER r;
  std::uint32_t count = 0;
  std::vector<std::uint16_t> ends, starts, deltas, range_offsets;

  // segCountX2 at offset 6 gives the count. endCode starts at 14, and a 2-byte pad puts startCode
  // at 16 + 2 x count; idDelta and idRangeOffset follow at steps of 2 x count.
  explicit SEGMENTS(const MULTI_STRING_READER& sub) : r(sub) {
    count = u16_at(r, 6) / 2;
    auto array = [&](std::uint64_t at) {
      std::vector<std::uint16_t> v(count);
      if (!r.seek(at)) raise_invalidfont();
      for (std::uint16_t& x : v) x = tt_u16(r);
      return v;
    };
    ends = array(14);
    starts = array(16 + 2 * count);
    deltas = array(16 + 4 * count);
    range_offsets = array(16 + 6 * count);
  }
  // With a zero range offset the glyph is code plus delta mod 65536: code 0x41 with delta 0xFFE3
  // gives 0x24. Otherwise the offset counts from the segment's own idRangeOffset word, 2 x (code -
  // start) further on. A glyph of 0 found there stays 0.
  std::uint32_t glyph(std::uint32_t i, std::uint32_t code) {
    if (range_offsets[i] == 0) return (code + deltas[i]) & 0xFFFF;
    const std::uint64_t at = 16 + 6 * std::uint64_t{count} + 2 * i + range_offsets[i] + 2 * (code - starts[i]);
    const std::uint32_t g = u16_at(r, at);
    return g == 0 ? 0 : (g + deltas[i]) & 0xFFFF;
  }
  // The segment holding the code, or count.
  std::uint32_t find(std::uint32_t code) const {
    const auto it = std::lower_bound(ends.begin(), ends.end(), code);
    const std::uint32_t i = static_cast<std::uint32_t>(it - ends.begin());
    return i < count && starts[i] <= code ? i : count;
  }
};

// codes maps each one-byte character code to a glyph index, 0 when none. unicode holds a name per
// glyph and must be sized to num_glyphs before read_cmap runs.
struct FONT_NAMES {
  std::int32_t num_glyphs = 0;
  std::uint32_t codes[256] = {};
  bool have_cmap = false;
  bool have_unicode = false;
  std::vector<const char*> unicode;  // per glyph, or null
};

// Subtables visited at most: fonts have a handful; a cmap of thousands of
// records over the same large subtable would cost their product.
constexpr int TT_MAX_CMAP_SUBTABLES = 64;

// Each subtable of format 0, 4 or 6 writes over the codes of those before it. Reading stops after
// the first such subtable from the requested platform, so that subtable has the last word. A
// platform of -1 never matches, so every subtable is read.
void read_cmap(MULTI_STRING_READER cmap, int platform, FONT_NAMES& f) {
  const int n = std::min<int>(u16_at(cmap, 2), TT_MAX_CMAP_SUBTABLES);
  for (int i = 0; i < n; ++i) {
    if (!cmap.seek(4 + 8 * static_cast<std::uint64_t>(i))) raise_invalidfont();
    const int pid = tt_u16(cmap), eid = tt_u16(cmap);
    const std::uint32_t offset = cmap.big_endian(4);
    MULTI_STRING_READER sub = cmap.sub(offset, cmap.size());
    const int format = u16_at(sub, 0);
    auto set = [&](std::uint32_t code, std::uint32_t g) {
      // A glyph index outside the font is treated as no glyph.
      f.codes[code] = g < static_cast<std::uint32_t>(f.num_glyphs) ? g : 0;
    };
    if (format == 0) {
      // After the 2-byte format, the length and language fields take 4 bytes, and the 256 one-byte
      // glyph indexes follow.
      sub.skip(4);
      for (std::uint32_t c = 0; c < 256; ++c) set(c, sub.byte());
    } else if (format == 4) {
      SEGMENTS s(sub);
      // Symbol fonts map their codes at F000, F100 or F200.
      std::uint32_t base = 0;
      // Example: a first segment starting at 0xF020 sets the base to 0xF000, so character code
      // 0x41 is looked up as 0xF041.
      if (s.count > 0 && (s.starts[0] >> 8) >= 0xF0 && (s.starts[0] >> 8) <= 0xF2) base = s.starts[0] & 0xFF00;
      // Each code looked up in its segment, so overlapping segments cost no
      // more than sound ones. A code mapped to glyph 0 has no glyph here:
      // an earlier subtable's glyph for it stays.
      for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint32_t k = s.find(base + c);
        if (k == s.count) continue;
        if (const std::uint32_t g = s.glyph(k, base + c)) set(c, g);
      }
      // Glyph names from Unicode values come only from a (3,1) subtable, and only when platform 3
      // was asked for.
      if (platform == 3 && pid == 3 && eid == 1) {
        // Through the name table's values, so a font's huge segments cost
        // no more than its small ones; a later value takes the glyph.
        for (const UNICODE_NAME& u : kUnicodeNames) {
          const std::uint32_t k = s.find(u.unicode);
          if (k == s.count) continue;
          const std::uint32_t g = s.glyph(k, u.unicode);
          if (g > 0 && g < static_cast<std::uint32_t>(f.num_glyphs)) {
            f.unicode[g] = u.name;
            f.have_unicode = true;
          }
        }
      }
    } else if (format == 6) {
      // firstCode sits at offset 6 and entryCount follows it; codes at 256 and above are ignored.
      const std::uint32_t first = u16_at(sub, 6), count = tt_u16(sub);
      for (std::uint32_t k = 0; k < count && first + k < 256; ++k) set(first + k, tt_u16(sub));
    } else {
      continue;
    }
    if (pid == platform) break;
  }
}

// Glyph names from a version 2 post table, or nothing when its glyph
// count is not the font's. The names are no part of the outlines, so a
// table cut short (documents' subsets keep only its 32-byte header) gives
// nothing, or the names it holds, never an error.
std::optional<std::vector<std::string>> post_names(MULTI_STRING_READER post, std::int32_t num_glyphs) {
  // Needs the 32-byte header, the glyph count at 32, and a 2-byte index per glyph. An index past
  // the standard names plus one string per glyph is treated as index 0.
  if (post.size() < 34 + 2 * static_cast<std::uint64_t>(num_glyphs) || u16_at(post, 32) != num_glyphs)
    return std::nullopt;
  std::vector<std::uint16_t> index(num_glyphs);
  for (std::uint16_t& x : index) {
    x = tt_u16(post);
    if (x >= num_glyphs + 258) x = 0;
  }
  std::vector<std::string> strings;
  // The name strings are length-prefixed. A length of 128 or more, or one that runs past the data,
  // ends the list; the names read so far are kept.
  while (!post.at_end()) {
    const std::uint8_t length = post.byte();
    if (length >= 128 || post.remaining() < length) break;
    const std::vector<std::uint8_t> bytes = post.read_exact(length);
    strings.emplace_back(bytes.begin(), bytes.end());
  }
  // A name goes to the first glyph that uses it (through its index, or
  // through another string of the same text); the others get their own
  // synthetic names.
  std::unordered_set<std::string> used;
  std::vector<std::string> names(num_glyphs);
  for (std::int32_t g = 0; g < num_glyphs; ++g) {
    const std::uint32_t i = index[g];
    std::string n;
    if (i < 258) n = mac_glyph_name(static_cast<std::int32_t>(i));
    else if (i - 258 < strings.size()) n = strings[i - 258];
    // Example: if glyphs 4 and 9 both resolve to "A", glyph 4 keeps "A" and glyph 9 becomes
    // "$09$".
    names[g] = !n.empty() && used.insert(n).second ? n : truetype_synthetic_name(g);
  }
  if (num_glyphs > 0) names[0] = ".notdef";
  return names;
}

OBJ literal_name(std::string_view text) { return name_obj(text); }

// Builds the array in the current allocation VM, then marks it as a read-only packed array with
// the requested executable flag.
OBJ packed(std::initializer_list<OBJ> items, bool executable) {
  OBJ a = make_array(static_cast<int>(items.size()), current_alloc_vm_byte());
  std::copy(items.begin(), items.end(), array_elements(a));
  a.type = PACKEDARRAY | ACCESS_READONLY;
  a.set_exec(executable);
  return a;
}

// numGlyphs is at offset 4 of maxp.
std::int32_t read_num_glyphs(const TRUETYPE_FILE& file) {
  std::optional<MULTI_STRING_READER> maxp = file.table("maxp");
  if (!maxp) invalid("maxp table missing\n");
  return u16_at(*maxp, 4);
}

// data is the sfnts string, or an array of strings. An integer selector keeps its low four bits as
// the preferred cmap platform. A string, array or name selector instead marks the font as
// CID-keyed, and the string or array is stored as CIDToGIDMap. Both operands stay on the stack
// until the finished font replaces them.
void op_T42Buildfont(OBJ*) {
  check_stack_count(2);
  const OBJ data = *opnd(2), selector = *opnd(1);
  if (data.objtype() != STRING && !is_array(&data)) raise_typecheck();
  int platform = -1;
  bool cid_selector = false;
  switch (selector.objtype()) {
    case xINT: platform = selector.ivalue() & 15; break;
    case STRING: case ARRAY: case PACKEDARRAY: case LITNAME: cid_selector = true; break;
    default: raise_typecheck();
  }
  const TRUETYPE_FILE file(data);
  FONT_NAMES f;
  f.num_glyphs = read_num_glyphs(file);
  f.unicode.assign(f.num_glyphs, nullptr);
  if (std::optional<MULTI_STRING_READER> cmap = file.table("cmap")) {
    f.have_cmap = true;
    read_cmap(*cmap, platform, f);
  } else {
    // Without a cmap, each code below the glyph count shows the glyph with the same index, and
    // every other code shows glyph 0.
    for (std::uint32_t c = 0; c < 256; ++c) f.codes[c] = c < static_cast<std::uint32_t>(f.num_glyphs) ? c : 0;
  }

  OBJ charstrings;
  // Room for one key per glyph plus .notdef, capped at 65535.
  dict_create(&charstrings, std::min(f.num_glyphs + 1, 65535), current_alloc_vm_byte());
  std::vector<std::string> names(f.num_glyphs);  // the Encoding's name of each glyph
  bool gnames = false;
  std::optional<MULTI_STRING_READER> post = f.have_cmap ? file.table("post") : std::nullopt;
  // The post table is read only when there is a cmap. Its version is the 32-bit value at offset 0,
  // and any version other than 1 or 2 gives no post names.
  const std::uint32_t version = post ? (post->seek(0), post->big_endian(4)) : 0;
  std::optional<std::vector<std::string>> v2;
  if (version == 0x00020000) v2 = post_names(*post, f.num_glyphs);
  if (version == 0x00010000) {
    for (std::int32_t g = 0; g < f.num_glyphs; ++g) names[g] = mac_glyph_name(g);
  } else if (v2) {
    // The post names, then the Unicode names over them.
    names = std::move(*v2);
    // Every post name is entered first, and then the Unicode names are added on top. A glyph can
    // thus be found by both names, while the Encoding uses the Unicode name.
    for (std::int32_t g = 0; g < f.num_glyphs; ++g) dict_put(charstrings, literal_name(names[g]), int_obj(g), NEED_WRITE);
    for (std::int32_t g = 0; g < f.num_glyphs; ++g)
      if (f.unicode[g]) {
        names[g] = f.unicode[g];
        dict_put(charstrings, literal_name(names[g]), int_obj(g), NEED_WRITE);
      }
  } else if (f.have_unicode) {
    // With only Unicode names, glyphs without one become .notdef, and the loop below skips them.
    for (std::int32_t g = 0; g < f.num_glyphs; ++g) names[g] = f.unicode[g] ? f.unicode[g] : ".notdef";
  } else {
    for (std::int32_t g = 0; g < f.num_glyphs; ++g) names[g] = truetype_synthetic_name(g);
    // GNames marks a font whose names are all synthetic.
    gnames = true;
  }
  // For names that repeat, the later glyph replaces the earlier one in CharStrings.
  if (!v2)
    for (std::int32_t g = 0; g < f.num_glyphs; ++g)
      if (names[g] != ".notdef") dict_put(charstrings, literal_name(names[g]), int_obj(g), NEED_WRITE);
  // Entered last, so .notdef always maps to glyph 0 whatever the loops above stored.
  dict_put(charstrings, literal_name(".notdef"), int_obj(0), NEED_WRITE);

  OBJ encoding = make_array(256, current_alloc_vm_byte());
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t g = f.codes[c];
    // A code whose glyph has an empty name is encoded as .notdef.
    const std::string& n = g < names.size() ? names[g] : std::string();
    array_elements(encoding)[c] = literal_name(n.empty() ? ".notdef" : n);
  }

  OBJ font;
  dict_create(&font, 12, current_alloc_vm_byte());
  if (selector.objtype() != xINT && selector.objtype() != LITNAME)
    dict_put(font, key("CIDToGIDMap"), selector, NEED_WRITE);
  dict_put(font, key("PaintType"), int_obj(0), NEED_WRITE);
  // A single string is wrapped in a one-element packed array, so sfnts is always an array.
  dict_put(font, key("sfnts"), data.objtype() == STRING ? packed({data}, false) : data, NEED_WRITE);
  dict_put(font, key("FontMatrix"),
           packed({int_obj(1), int_obj(0), int_obj(0), int_obj(1), int_obj(0), int_obj(0)}, false), NEED_WRITE);
  dict_put(font, key("FontBBox"), packed({int_obj(0), int_obj(0), int_obj(0), int_obj(0)}, true), NEED_WRITE);
  dict_put(font, key("CharStrings"), charstrings, NEED_WRITE);
  dict_put(font, key("Encoding"), encoding, NEED_WRITE);
  if (gnames) dict_put(font, key("GNames"), bool_obj(true), NEED_WRITE);
  // Type 11 when there is no cmap or the selector is CID-keyed, otherwise 42.
  dict_put(font, key("FontType"), int_obj(!f.have_cmap || cid_selector ? 11 : 42), NEED_WRITE);
  op_pop(2);
  ps_push(font);
}

// ---- Glyph loading ----

struct GLYPH_LOADER {
  MULTI_STRING_READER glyf, loca, hmtx;
  bool long_loca = false;
  std::int32_t num_glyphs = 0, num_hmetrics = 0;
  std::size_t point_capacity = 0, contour_capacity = 0;
  TT_GLYPH& out;
  std::vector<std::int32_t> loading;  // the glyphs being loaded, outermost first
  // Counts every component at every depth of one glyph, so TT_MAX_COMPONENTS bounds the whole
  // tree.
  int components = 0;                 // loaded so far for this glyph

  explicit GLYPH_LOADER(TT_GLYPH& o) : out(o) {}

  // Each hmtx record takes 4 bytes, starting with the advance. Glyphs from num_hmetrics on reuse
  // the last advance: with 3 records, glyph 10 reads the record at byte 8. Missing data gives an
  // advance of 0.
  double advance_of(std::int32_t g) {
    if (num_hmetrics <= 0) return 0;
    const std::uint64_t at = 4 * static_cast<std::uint64_t>(std::min(g, num_hmetrics - 1));
    if (hmtx.size() < at + 2) return 0;
    hmtx.seek(at);
    return s16(hmtx);
  }

  [[noreturn]] static void too_many(std::size_t count, std::size_t capacity) {
    out_printf("bad number of contours (%d > %d)\n", static_cast<int>(count), static_cast<int>(capacity));
    raise_invalidfont();
  }

  // Contour ends must not decrease, and the last one fixes the point count: ends {3, 7} mean 8
  // points. Flag bit 8 repeats a flag by the count in the next byte. Coordinates are deltas summed
  // in 16 bits. A short delta is one byte, added when the same bit is set and subtracted when
  // clear. A long delta is absent when the same bit is set, leaving the value unchanged.
  void simple(MULTI_STRING_READER& r, int contours) {
    const std::size_t first_point = out.points.size();
    if (out.contour_ends.size() + contours > contour_capacity)
      too_many(out.contour_ends.size() + contours, contour_capacity);
    std::vector<std::uint16_t> ends(contours);
    for (int i = 0; i < contours; ++i) {
      ends[i] = tt_u16(r);
      if (i > 0 && ends[i] < ends[i - 1]) raise_invalidfont();
    }
    const std::size_t n = ends.back() + std::size_t{1};
    if (first_point + n > point_capacity) too_many(first_point + n, point_capacity);
    r.skip(tt_u16(r));  // instructions
    std::vector<std::uint8_t> flags(n);
    for (std::size_t i = 0; i < n;) {
      const std::uint8_t f = r.byte();
      flags[i++] = f;
      if (f & 8) {
        const std::size_t repeat = r.byte();
        if (i + repeat > n) invalid("Error decoding flags\n");
        for (std::size_t k = 0; k < repeat; ++k) flags[i++] = f;
      }
    }
    auto coordinates = [&](std::uint8_t short_bit, std::uint8_t same_bit, double TT_POINT::*field) {
      std::int16_t v = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t f = flags[i];
        if (f & short_bit) {
          const int d = r.byte();
          v = static_cast<std::int16_t>(v + ((f & same_bit) ? d : -d));
        } else if (!(f & same_bit)) {
          v = static_cast<std::int16_t>(v + s16(r));
        }
        out.points[first_point + i].*field = v;
      }
    };
    out.points.resize(first_point + n);
    for (std::size_t i = 0; i < n; ++i) out.points[first_point + i].flags = flags[i];
    coordinates(2, 16, &TT_POINT::x);
    coordinates(4, 32, &TT_POINT::y);
    // Ends are shifted by first_point, so they index the whole point list shared by every
    // component.
    for (std::uint16_t e : ends) out.contour_ends.push_back(static_cast<std::uint16_t>(first_point + e));
  }

  // Each component has flags, a glyph index and two arguments. The arguments are 16-bit when bit 1
  // is set, 8-bit otherwise, and signed only with bit 2. The component's points are transformed,
  // then moved. Bit 0x20 continues the list.
  void composite(MULTI_STRING_READER& r, int depth, double& advance) {
    const std::size_t first_point = out.points.size();
    bool first = true;
    std::uint16_t flags;
    do {
      flags = tt_u16(r);
      const std::int32_t component = tt_u16(r);
      std::int32_t a1, a2;
      if (flags & 1) {
        a1 = tt_u16(r);
        a2 = tt_u16(r);
        if (flags & 2) {
          a1 = static_cast<std::int16_t>(a1);
          a2 = static_cast<std::int16_t>(a2);
        }
      } else {
        a1 = r.byte();
        a2 = r.byte();
        if (flags & 2) {
          a1 = static_cast<std::int8_t>(a1);
          a2 = static_cast<std::int8_t>(a2);
        }
      }
      double xx = 1, m01 = 0, m10 = 0, yy = 1;
      auto f2dot14 = [&] { return s16(r) / 16384.0; };
      if (flags & 8) {
        // Bit 8 gives one scale for both axes, bit 0x40 separate x and y scales, and bit 0x80 a
        // full 2x2 matrix, read in the order xx, m01, m10, yy.
        xx = yy = f2dot14();
      } else if (flags & 0x40) {
        xx = f2dot14();
        yy = f2dot14();
      } else if (flags & 0x80) {
        xx = f2dot14();
        m01 = f2dot14();
        m10 = f2dot14();
        yy = f2dot14();
      }
      // Components of empty glyphs add no points, so the capacity check
      // alone would let nested composites multiply without end.
      if (++components > TT_MAX_COMPONENTS) raise_invalidfont();
      const std::size_t before = out.points.size();
      double component_advance = 0;
      load(component, depth + 1, component_advance);
      // Bit 0x200 on the first component replaces the composite's own advance with that
      // component's. On later components it has no effect.
      if (first && (flags & 0x200)) advance = component_advance;
      first = false;
      // The matrix acts only on the points this component added, before any offset.
      for (std::size_t i = before; i < out.points.size(); ++i) {
        TT_POINT& p = out.points[i];
        const double x = p.x, y = p.y;
        p.x = xx * x + m10 * y;
        p.y = m01 * x + yy * y;
      }
      double dx, dy;
      if (flags & 2) {
        dx = a1;
        dy = a2;
      } else {
        // Point matching: a point of the glyph so far onto one of the
        // component's.
        const std::size_t parent = first_point + static_cast<std::size_t>(a1);
        const std::size_t child = before + static_cast<std::size_t>(a2);
        if (parent >= before || child >= out.points.size()) raise_invalidfont();
        dx = out.points[parent].x - out.points[child].x;
        dy = out.points[parent].y - out.points[child].y;
      }
      // With bit 4 on offset-style arguments, each moved coordinate is rounded after the offset is
      // added.
      const bool round = (flags & 2) && (flags & 4);
      for (std::size_t i = before; i < out.points.size(); ++i) {
        TT_POINT& p = out.points[i];
        p.x += dx;
        p.y += dy;
        if (round) {
          p.x = std::round(p.x);
          p.y = std::round(p.y);
        }
      }
    } while (flags & 0x20);
  }

  // The advance is set before any checks, so an empty or out-of-range glyph still reports its
  // metrics. A glyph already on the loading stack raises invalidfont, which stops cycles between
  // composites.
  void load(std::int32_t g, int depth, double& advance) {
    if (depth > TT_MAX_COMPONENT_DEPTH) raise_invalidfont();
    if (std::find(loading.begin(), loading.end(), g) != loading.end()) raise_invalidfont();
    advance = advance_of(g);
    if (g < 0 || g >= num_glyphs) return;
    std::uint64_t start, end;
    if (long_loca) {
      if (loca.size() < 4 * static_cast<std::uint64_t>(g) + 8) return;
      loca.seek(4 * static_cast<std::uint64_t>(g));
      start = loca.big_endian(4);
      end = loca.big_endian(4);
    } else {
      if (loca.size() < 2 * static_cast<std::uint64_t>(g) + 4) return;
      loca.seek(2 * static_cast<std::uint64_t>(g));
      // The short loca format stores offsets divided by 2.
      start = 2 * std::uint64_t{tt_u16(loca)};
      end = 2 * std::uint64_t{tt_u16(loca)};
    }
    // A glyph with no bytes, or one whose 10-byte header does not fit in glyf, has no outline.
    if (end <= start || start + 10 > glyf.size()) return;
    MULTI_STRING_READER r = glyf.sub(start, end - start);
    const int contours = s16(r);
    r.skip(8);  // the box
    loading.push_back(g);
    // A contour count of 0, or a negative count other than -1, adds nothing.
    if (contours > 0) simple(r, contours);
    else if (contours == -1) composite(r, depth, advance);
    loading.pop_back();
  }
};

}  // namespace

// The required tables are listed in alphabetical order, so tables[1] is head, tables[2] is hhea
// and tables[5] is maxp.
TT_GLYPH truetype_load_glyph(const OBJ& sfnts, std::int32_t g) {
  const TRUETYPE_FILE file(sfnts);
  // truetype_check_tables: every missing table is named before the error.
  static const char* const required[] = {"glyf", "head", "hhea", "hmtx", "loca", "maxp"};
  std::optional<MULTI_STRING_READER> tables[6];
  bool missing = false;
  for (int i = 0; i < 6; ++i) {
    tables[i] = file.table(required[i]);
    if (!tables[i]) {
      out_printf("%s table missing\n", required[i]);
      missing = true;
    }
  }
  if (missing) raise_invalidfont();
  MULTI_STRING_READER& head = *tables[1];
  MULTI_STRING_READER& maxp = *tables[5];
  TT_GLYPH glyph;
  // unitsPerEm is at offset 18 of head, and t42_build_font divides by it.
  glyph.units_per_em = u16_at(head, 18);
  if (glyph.units_per_em == 0) raise_invalidfont();
  GLYPH_LOADER loader(glyph);
  if (!head.seek(50)) raise_invalidfont();
  // indexToLocFormat at offset 50 of head picks 32-bit loca entries when nonzero.
  loader.long_loca = s16(head) != 0;
  loader.num_glyphs = u16_at(maxp, 4);
  if (g < 0 || g >= loader.num_glyphs) invalid("Bad glyph index\n");
  // After numGlyphs, maxp holds maxPoints, maxContours, maxCompositePoints and
  // maxCompositeContours in order. The larger of each pair bounds every glyph, and simple()
  // enforces the bound.
  const std::size_t max_points = tt_u16(maxp), max_contours = tt_u16(maxp);
  const std::size_t max_composite_points = tt_u16(maxp), max_composite_contours = tt_u16(maxp);
  loader.point_capacity = std::max(max_points, max_composite_points);
  loader.contour_capacity = std::max(max_contours, max_composite_contours);
  glyph.points.reserve(loader.point_capacity);
  glyph.contour_ends.reserve(loader.contour_capacity);
  // numberOfHMetrics is at offset 34 of hhea.
  loader.num_hmetrics = u16_at(*tables[2], 34);
  loader.glyf = *tables[0];
  loader.hmtx = *tables[3];
  loader.loca = *tables[4];
  loader.load(g, 0, glyph.advance);
  return glyph;
}

namespace {

void append_point(double x, double y, std::uint8_t kind) {
  const POINT p = set_device_point(x, y);
  check_device_point(p.x, p.y);
  path_append_point(gstate.path, p, kind);
}

// One contour, reversed, with quadratic pieces as cubics.
void contour_path(const TT_POINT* p, std::size_t n, double s) {
  auto on = [](const TT_POINT& q) { return (q.flags & 1) != 0; };
  TT_POINT start;
  std::vector<TT_POINT> rest;  // the points after the start, backwards, ending at the start
  rest.reserve(n + 1);
  if (on(p[0])) {
    start = p[0];
    for (std::size_t i = n - 1; i >= 1; --i) rest.push_back(p[i]);
  } else if (on(p[n - 1])) {
    start = p[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) rest.push_back(p[i]);
  } else {
    start = {(p[n - 1].x + p[0].x) / 2, (p[n - 1].y + p[0].y) / 2, 1};
    for (std::size_t i = n; i-- > 0;) rest.push_back(p[i]);
  }
  rest.push_back(start);
  append_point(start.x * s, start.y * s, PK_MOVETO);
  TT_POINT current = start;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const TT_POINT& q = rest[i];
    if (on(q)) {
      // The final point is the start again, so no line is drawn to it; path_close closes the
      // contour.
      if (i + 1 < rest.size()) append_point(q.x * s, q.y * s, PK_LINETO);
      current = q;
      continue;
    }
    TT_POINT end;
    // The last element of rest is the on-curve start, so any off-curve point has a next element.
    const TT_POINT& next = rest[i + 1];  // the last element is on the curve
    if (on(next)) {
      end = next;
      // Skips the on-curve point just used as the end, so it does not also draw a line.
      ++i;
    } else {
      end = {(q.x + next.x) / 2, (q.y + next.y) / 2, 1};
    }
    append_point((current.x + 2 * q.x) / 3 * s, (current.y + 2 * q.y) / 3 * s, PK_CURVE1);
    append_point((2 * q.x + end.x) / 3 * s, (2 * q.y + end.y) / 3 * s, PK_CURVE2);
    append_point(end.x * s, end.y * s, PK_CURVE3);
    current = end;
  }
  path_close(gstate.path);
}

}  // namespace

void t42_build_font(const OBJ& font, std::int32_t g) {
  OBJ* sfnts = entry(font, "sfnts");
  if (!sfnts) invalid("sfnts missing\n");
  path_release(gstate.path);
  const TT_GLYPH glyph = truetype_load_glyph(*sfnts, g);
  // The FontMatrix is the identity, so outlines are scaled from font units to one unit per em
  // here. The width stored in the current glyph level is in device space.
  const double s = 1 / glyph.units_per_em;
  const POINT w = matrix_transform_delta(gstate.ctm, glyph.advance * s, 0);
  glyph_levels[glyph_depth].width[0] = w.x;
  glyph_levels[glyph_depth].width[1] = w.y;
  // stringwidth under the null device needs the width only.
  if (charpath_acc.depth == 0 && gstate.devicemode == DEVICEMODE_NULL) return;
  std::size_t first = 0;
  for (std::uint16_t last : glyph.contour_ends) {
    // Equal successive ends give a contour with no points: for ends {3, 3}, the second has first =
    // 4 and last = 3, and is skipped.
    if (last >= first) contour_path(&glyph.points[first], last - first + 1, s);
    first = std::size_t{last} + 1;
  }
  glyph_outline_finish();
}

// The operands are the font and a character, given as a code or as a name. A code is reduced to
// its low byte (0x141 becomes 0x41) and named through the Encoding. An unknown name falls back to
// .notdef, and to glyph 0 if that is missing too. A procedure in CharStrings is run instead of an
// outline, with the name in place of the code.
void type42_show_glyph(bool by_name) {
  const OBJ font = *opnd(2);
  OBJ name = *opnd(1);
  OBJ* charstrings = entry(font, "CharStrings");
  if (!charstrings || charstrings->objtype() != DICT) invalid("missing CharStrings\n");
  if (!by_name) {
    OBJ* encoding = entry(font, "Encoding");
    if (!is_array(encoding)) invalid("missing Encoding\n");
    const std::int32_t code = name.ivalue() & 255;
    if (code >= encoding->size) raise_invalidfont();
    name = array_elements(*encoding)[code];
  }
  if (name.objtype() != LITNAME) raise_invalidfont();
  OBJ* value = font_internal_get(*charstrings, name);
  if (!value) {
    warn_missing_char(name);
    value = font_internal_get(*charstrings, key(".notdef"));
  }
  std::int32_t g = 0;
  if (value) {
    if (is_proc(value)) {
      *opnd(1) = name;
      run_with_font(font, *value);
      return;
    }
    if (value->objtype() != xINT) invalid("typecheck reading CharStrings\n");
    g = value->ivalue();
  }
  op_pop(2);
  t42_build_font(font, g);
}

namespace {

// The font's Unicode subtable of format 4 ((3,1), else (0,x)), or nothing.
std::optional<SEGMENTS> unicode_segments(const TRUETYPE_FILE& file) {
  std::optional<MULTI_STRING_READER> cmap = file.table("cmap");
  if (!cmap) return std::nullopt;
  std::optional<SEGMENTS> found;
  const int n = std::min<int>(u16_at(*cmap, 2), TT_MAX_CMAP_SUBTABLES);
  for (int i = 0; i < n; ++i) {
    if (!cmap->seek(4 + 8 * static_cast<std::uint64_t>(i))) raise_invalidfont();
    const int pid = tt_u16(*cmap), eid = tt_u16(*cmap);
    const std::uint32_t offset = cmap->big_endian(4);
    if (!(pid == 3 && eid == 1) && pid != 0) continue;
    MULTI_STRING_READER sub = cmap->sub(offset, cmap->size());
    if (u16_at(sub, 0) != 4) continue;
    found.emplace(sub);
    if (pid == 3) break;
  }
  return found;
}

// The Unicode value of a ToUnicode destination (UTF-16BE), 0 for none. A
// CID-keyed CMap named as a ToUnicode one (Identity-H, as some writers do)
// gives the value itself.
std::uint32_t first_unicode(const CMAP_VALUE& v) {
  if (v.kind == CMAP_VALUE::KIND::cid) return v.cid > 0 ? static_cast<std::uint32_t>(v.cid) : 0;
  if (v.kind != CMAP_VALUE::KIND::string || v.bytes.size() < 2) return 0;
  const auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(v.bytes[i]) << 8 | static_cast<std::uint8_t>(v.bytes[i + 1]));
  };
  const std::uint32_t u = unit(0);
  if (u >= 0xD800 && u < 0xDC00 && v.bytes.size() >= 4) return 0x10000 + ((u - 0xD800) << 10) + (unit(2) - 0xDC00);
  return u;
}

// fontcmap tounicode data TTcidmap -> map | null : the CIDToGIDMap of a
// TrueType font standing in for a CIDFont that is not embedded: every
// one- and two-byte code the font's CMap gives a CID shows the glyph of
// the character its ToUnicode CMap names (two-byte glyph indexes by CID,
// in strings of at most 65534 bytes); null when no code finds a glyph.
void op_TTcidmap(OBJ*) {
  check_stack_count(3);
  const OBJ font_cmap = *check_operand_type(3, DICT), to_unicode = *check_operand_type(2, DICT);
  const OBJ data = *opnd(1);
  if (data.objtype() != STRING && !is_array(&data)) raise_typecheck();
  const TRUETYPE_FILE file(data);
  const std::int32_t num_glyphs = read_num_glyphs(file);
  std::optional<SEGMENTS> segments = unicode_segments(file);
  std::vector<std::uint16_t> map;
  if (segments) {
    // All 256 one-byte codes and all 65536 two-byte codes are tried. Both CMaps must use exactly
    // that many bytes. The CID must be 0 to 65535, and the character must be in the Basic
    // Multilingual Plane, the range a format 4 subtable covers. When two codes give the same CID,
    // the later one sets its glyph.
    for (std::size_t length = 1; length <= 2; ++length) {
      for (std::uint32_t code = 0; code < (1u << (8 * length)); ++code) {
        // The high byte comes first: code 0x8140 is tried as the bytes 0x81, 0x40. A one-byte code
        // uses only the first byte.
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(length == 2 ? code >> 8 : code),
                                       static_cast<std::uint8_t>(code)};
        std::size_t used = 0;
        const CMAP_VALUE cid = cmap_decode(font_cmap, bytes, length, &used);
        if (used != length || cid.kind != CMAP_VALUE::KIND::cid || cid.cid < 0 || cid.cid > 0xFFFF) continue;
        const std::uint32_t u = first_unicode(cmap_decode(to_unicode, bytes, length, &used));
        if (used != length || u == 0 || u > 0xFFFF) continue;
        const std::uint32_t k = segments->find(u);
        if (k == segments->count) continue;
        const std::uint32_t g = segments->glyph(k, u);
        if (g == 0 || g >= static_cast<std::uint32_t>(num_glyphs)) continue;
        // The map grows to the largest CID found, and CIDs with no glyph keep index 0.
        if (map.size() <= static_cast<std::size_t>(cid.cid)) map.resize(static_cast<std::size_t>(cid.cid) + 1, 0);
        map[static_cast<std::size_t>(cid.cid)] = static_cast<std::uint16_t>(g);
      }
    }
  }
  if (map.empty()) {
    op_pop(3);
    ps_push(null_obj());
    return;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * map.size());
  for (std::uint16_t g : map) {
    bytes.push_back(static_cast<std::uint8_t>(g >> 8));
    bytes.push_back(static_cast<std::uint8_t>(g));
  }
  // An even piece size keeps every two-byte glyph index within one string. Example: 40000 CIDs
  // make 80000 bytes, split as 65534 and 14466.
  constexpr std::size_t piece = 65534;
  const int n = static_cast<int>((bytes.size() + piece - 1) / piece);
  OBJ pieces = make_array(n, current_alloc_vm_byte());
  *opnd(3) = pieces;  // reachable while the strings are made
  for (int i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * piece;
    array_elements(pieces)[i] = make_string_from_bytes(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  op_pop(2);
}

}  // namespace

// A CIDMap that is an integer offsets every CID. A dictionary maps CIDs one by one, and a string
// or array holds GDBytes bytes per CID, 2 by default. Example: with GDBytes 2, CID 5 reads bytes
// 10 and 11.
std::int32_t cidtype2_glyph_index(const OBJ& font, std::int32_t cid) {
  // The map a PDF font's CIDToGIDMap became (two bytes a CID) comes first;
  // a font of a PostScript program has its CIDMap.
  OBJ* map = entry(font, "CIDToGIDMap");
  int bytes = 2;
  if (!map || (map->objtype() != STRING && !is_array(map))) {
    map = entry(font, "CIDMap");
    // No map: the glyph index is the CID.
    if (!map) return cid;
    if (map->objtype() == xINT) {
      const std::int64_t g = std::int64_t{cid} + map->ivalue();
      // Example: CIDMap -3 maps CID 10 to glyph 7, while CID 1 gives -2, which falls outside the
      // range and becomes glyph 0.
      return g >= 0 && g <= INT32_MAX ? static_cast<std::int32_t>(g) : 0;
    }
    if (map->objtype() == DICT) {
      const OBJ* g = dict_get(*map, int_obj(cid));
      return g && g->objtype() == xINT && g->ivalue() >= 0 ? g->ivalue() : 0;
    }
    if (map->objtype() != STRING && !is_array(map)) raise_invalidfont();
    if (const OBJ* gd = entry(font, "GDBytes")) {
      if (gd->objtype() != xINT || gd->ivalue() < 1 || gd->ivalue() > 4) raise_invalidfont();
      bytes = gd->ivalue();
    }
  }
  MULTI_STRING_READER r(*map);
  const std::uint64_t at = static_cast<std::uint64_t>(bytes) * static_cast<std::uint64_t>(cid);
  // A CID past the map's end shows glyph 0.
  if (at + static_cast<std::uint64_t>(bytes) > r.size() || !r.seek(at)) return 0;
  // A 4-byte value above INT32_MAX is capped there.
  return static_cast<std::int32_t>(std::min<std::uint32_t>(r.big_endian(bytes), INT32_MAX));
}

void cidtype2_show_glyph() {
  const OBJ font = *opnd(2);
  if (opnd(1)->objtype() != xINT) raise_typecheck();
  // A negative CID is treated as CID 0.
  const std::int32_t g = cidtype2_glyph_index(font, std::max(0, opnd(1)->ivalue()));
  op_pop(2);
  t42_build_font(font, g);
}

namespace {
const OPENTRY truetype_internal_ops[] = {
    {"T42Buildfont", op_T42Buildfont},
    {"TTcidmap", op_TTcidmap},
};
}  // namespace

// Registered in internaldict, alongside the other internal font operators.
void register_truetype() { register_operators(OPDICT::internal, truetype_internal_ops); }

}  // namespace q5
