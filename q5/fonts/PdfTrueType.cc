// Simple TrueType fonts of PDF documents: codes to glyphs through the cmap
// subtable the font's kind calls for.
#include "q5/fonts/PdfTrueType.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/MultiString.h"
#include "q5/fonts/TrueType.h"

namespace q5 {

namespace {

// Mac OS Roman above ASCII (codes 0x80 to 0xFF); below, a name's code is
// its Unicode value.
constexpr const char* kMacRomanHigh[128] = {
    "Adieresis",   "Aring",        "Ccedilla",      "Eacute",       "Ntilde",         "Odieresis",   "Udieresis",
    "aacute",      "agrave",       "acircumflex",   "adieresis",    "atilde",         "aring",       "ccedilla",
    "eacute",      "egrave",       "ecircumflex",   "edieresis",    "iacute",         "igrave",      "icircumflex",
    "idieresis",   "ntilde",       "oacute",        "ograve",       "ocircumflex",    "odieresis",   "otilde",
    "uacute",      "ugrave",       "ucircumflex",   "udieresis",    "dagger",         "degree",      "cent",
    "sterling",    "section",      "bullet",        "paragraph",    "germandbls",     "registered",  "copyright",
    "trademark",   "acute",        "dieresis",      "notequal",     "AE",             "Oslash",      "infinity",
    "plusminus",   "lessequal",    "greaterequal",  "yen",          "mu",             "partialdiff", "summation",
    "product",     "pi",           "integral",      "ordfeminine",  "ordmasculine",   "Omega",       "ae",
    "oslash",      "questiondown", "exclamdown",    "logicalnot",   "radical",        "florin",      "approxequal",
    "Delta",       "guillemotleft", "guillemotright", "ellipsis",   "nbspace",        "Agrave",      "Atilde",
    "Otilde",      "OE",           "oe",            "endash",       "emdash",         "quotedblleft", "quotedblright",
    "quoteleft",   "quoteright",   "divide",        "lozenge",      "ydieresis",      "Ydieresis",   "fraction",
    "currency",    "guilsinglleft", "guilsinglright", "fi",         "fl",             "daggerdbl",   "periodcentered",
    "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex",    "Aacute",      "Edieresis",
    "Egrave",      "Iacute",       "Icircumflex",   "Idieresis",    "Igrave",         "Oacute",      "Ocircumflex",
    "apple",       "Ograve",       "Uacute",        "Ucircumflex",  "Ugrave",         "dotlessi",    "circumflex",
    "tilde",       "macron",       "breve",         "dotaccent",    "ring",           "cedilla",     "hungarumlaut",
    "ogonek",      "caron",
};

// Glyph list names to Unicode values, built once from the table the
// TrueType reader names glyphs with.
const std::unordered_map<std::string_view, std::uint32_t>& glyph_list() {
  static const std::unordered_map<std::string_view, std::uint32_t> table = [] {
    std::unordered_map<std::string_view, std::uint32_t> t;
    for (std::uint32_t u = 0; u < 0x10000; ++u)
      if (const char* n = unicode_glyph_name(u)) t.emplace(n, u);
    return t;
  }();
  return table;
}

// Hexadecimal digits only, 4 to 6 of them: the value; else nothing.
std::optional<std::uint32_t> hex_value(std::string_view digits) {
  if (digits.size() < 4 || digits.size() > 6) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;  // the glyph list's forms use upper case only
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::uint16_t u16(MULTI_STRING_READER& r) { return static_cast<std::uint16_t>(r.big_endian(2)); }

// One cmap subtable and the lookup of a code in it (formats 0, 4, 6 and
// 12; other formats map nothing). Reads are bounded by the subtable and
// raise invalidfont past the data.
class CMAP_SUBTABLE {
public:
  CMAP_SUBTABLE(const MULTI_STRING_READER& cmap, std::uint32_t offset) : r_(cmap.sub(offset, cmap.size())) {
    r_.seek(0);
    format_ = u16(r_);
    if (format_ == 4) {
      r_.seek(6);
      segments_ = u16(r_) / 2u;
    } else if (format_ == 6) {
      r_.seek(6);
      first_ = u16(r_);
      count_ = u16(r_);
    } else if (format_ == 12) {
      r_.seek(12);
      count_ = r_.big_endian(4);
      // Each group is 12 bytes: a count beyond the data is damage.
      if (count_ > r_.size() / 12) raise_invalidfont();
    }
  }

  // The glyph of the code, 0 when none.
  std::uint32_t glyph(std::uint32_t code) {
    switch (format_) {
      case 0:
        if (code > 255) return 0;
        r_.seek(6 + code);
        return r_.byte();
      case 4: return format4(code);
      case 6:
        if (code < first_ || code - first_ >= count_) return 0;
        r_.seek(10 + 2 * std::uint64_t{code - first_});
        return u16(r_);
      case 12: return format12(code);
      default: return 0;
    }
  }

private:
  std::uint32_t format4(std::uint32_t code) {
    if (code > 0xFFFF) return 0;
    // Binary search of the end codes (sorted in a sound font; a damaged
    // order only misses codes).
    std::uint32_t lo = 0, hi = segments_;
    while (lo < hi) {
      const std::uint32_t mid = (lo + hi) / 2;
      r_.seek(14 + 2 * std::uint64_t{mid});
      if (u16(r_) < code) lo = mid + 1;
      else hi = mid;
    }
    if (lo >= segments_) return 0;
    const std::uint64_t n = segments_;
    r_.seek(16 + 2 * n + 2 * lo);
    const std::uint32_t start = u16(r_);
    if (start > code) return 0;
    r_.seek(16 + 4 * n + 2 * lo);
    const std::uint32_t delta = u16(r_);
    const std::uint64_t offset_at = 16 + 6 * n + 2 * lo;
    r_.seek(offset_at);
    const std::uint32_t range_offset = u16(r_);
    if (range_offset == 0) return (code + delta) & 0xFFFF;
    r_.seek(offset_at + range_offset + 2 * std::uint64_t{code - start});
    const std::uint32_t g = u16(r_);
    return g == 0 ? 0 : (g + delta) & 0xFFFF;
  }

  std::uint32_t format12(std::uint32_t code) {
    std::uint32_t lo = 0, hi = count_;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      r_.seek(16 + 12 * std::uint64_t{mid});
      const std::uint32_t start = r_.big_endian(4), end = r_.big_endian(4), g = r_.big_endian(4);
      if (code < start) hi = mid;
      else if (code > end) lo = mid + 1;
      else return g + (code - start);
    }
    return 0;
  }

  MULTI_STRING_READER r_;
  std::uint32_t format_ = 0, segments_ = 0, first_ = 0, count_ = 0;
};

// The subtables the mapping uses, by platform and encoding.
struct CMAPS {
  std::optional<CMAP_SUBTABLE> windows_unicode, windows_symbol, mac_roman;
};

CMAPS read_cmaps(const TRUETYPE_FILE& file) {
  CMAPS c;
  std::optional<MULTI_STRING_READER> cmap = file.table("cmap");
  if (!cmap) return c;
  cmap->seek(2);
  const int n = std::min<int>(u16(*cmap), 64);
  for (int i = 0; i < n; ++i) {
    cmap->seek(4 + 8 * static_cast<std::uint64_t>(i));
    const int pid = u16(*cmap), eid = u16(*cmap);
    const std::uint32_t offset = cmap->big_endian(4);
    if (offset >= cmap->size()) continue;
    std::optional<CMAP_SUBTABLE>* slot = pid == 3 && eid == 1   ? &c.windows_unicode
                                         : pid == 3 && eid == 0 ? &c.windows_symbol
                                         : pid == 1 && eid == 0 ? &c.mac_roman
                                                                : nullptr;
    if (slot && !*slot) slot->emplace(*cmap, offset);
  }
  return c;
}

std::int32_t num_glyphs(const TRUETYPE_FILE& file) {
  std::optional<MULTI_STRING_READER> maxp = file.table("maxp");
  if (!maxp) raise_invalidfont();
  maxp->seek(4);
  return u16(*maxp);
}

bool is_array_like(const OBJ& o) { return o.objtype() == ARRAY || o.objtype() == PACKEDARRAY; }

// invalidfont when a table of the directory lies beyond the data (a
// program cut short): found now, not at the first glyph shown.
void check_tables_inside(const OBJ& sfnts) {
  MULTI_STRING_READER r(sfnts, MULTI_STRING_READER::MODE::sfnts);
  r.seek(4);
  const std::uint32_t n = u16(r);
  for (std::uint32_t i = 0; i < n; ++i) {
    r.seek(12 + 16 * std::uint64_t{i} + 8);
    const std::uint64_t offset = r.big_endian(4), length = r.big_endian(4);
    // The last table's pad byte may be missing.
    if (offset + length > r.size() + 1) raise_invalidfont();
  }
}

std::string_view name_text(const OBJ& name) {
  if (name.objtype() != LITNAME) return {};
  return name_record(name)->view();
}

}  // namespace

std::uint32_t glyph_name_unicode(std::string_view name) {
  // A suffix after a period names a variant of the same character.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  const auto& list = glyph_list();
  if (auto it = list.find(name); it != list.end()) return it->second;
  if (name.size() == 7 && name.substr(0, 3) == "uni")
    if (auto v = hex_value(name.substr(3))) return *v;
  if (name.size() >= 5 && name[0] == 'u')
    if (auto v = hex_value(name.substr(1)); v && *v <= 0x10FFFF) return *v;
  return 0;
}

int mac_roman_code(std::string_view name) {
  for (int i = 0; i < 128; ++i)
    if (name == kMacRomanHigh[i]) return 128 + i;
  const std::uint32_t u = glyph_name_unicode(name);
  return u >= 0x20 && u < 0x7F ? static_cast<int>(u) : -1;
}

std::array<std::int32_t, 256> pdf_truetype_glyphs(const OBJ& sfnts, bool symbolic, const OBJ& names,
                                                   const OBJ& own_names) {
  check_tables_inside(sfnts);
  const TRUETYPE_FILE file(sfnts);
  const std::int32_t glyphs = num_glyphs(file);
  CMAPS cmaps = read_cmaps(file);
  auto valid = [&](std::uint32_t g) { return g > 0 && g < static_cast<std::uint32_t>(glyphs); };
  const bool by_name = is_array_like(names) && names.size >= 256;

  std::array<std::int32_t, 256> out;
  out.fill(-1);
  for (std::uint32_t c = 0; c < 256; ++c) {
    std::uint32_t g = 0;
    const std::string_view name = by_name ? name_text(array_elements(names)[c]) : std::string_view();
    // A font flagged non-symbolic with neither subtable that names can
    // reach goes by code.
    if (!symbolic && by_name && (cmaps.windows_unicode || cmaps.mac_roman)) {
      if (name.empty() || name == ".notdef") continue;
      if (cmaps.windows_unicode) {
        if (const std::uint32_t u = glyph_name_unicode(name)) g = cmaps.windows_unicode->glyph(u);
      } else if (cmaps.mac_roman) {
        if (const int m = mac_roman_code(name); m >= 0) g = cmaps.mac_roman->glyph(static_cast<std::uint32_t>(m));
      }
    } else {
      // A symbolic font's /Differences name, when the font has a glyph of
      // that name, comes before its code.
      if (!name.empty() && own_names.objtype() == DICT)
        if (OBJ* v = dict_get(own_names, name_obj(name)); v && v->objtype() == xINT && valid(v->ivalue()))
          g = static_cast<std::uint32_t>(v->ivalue());
      if (!valid(g) && cmaps.windows_symbol)
        for (std::uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u})
          if (valid(g = cmaps.windows_symbol->glyph(base + c))) break;
      if (!valid(g) && cmaps.mac_roman) g = cmaps.mac_roman->glyph(c);
      if (!valid(g) && cmaps.windows_unicode)
        for (std::uint32_t base : {0u, 0xF000u})
          if (valid(g = cmaps.windows_unicode->glyph(base + c))) break;
      if (!valid(g) && !cmaps.windows_symbol && !cmaps.mac_roman && !cmaps.windows_unicode) g = c;
    }
    // A name the cmap cannot place may still be one of the font's own.
    if (!valid(g) && !name.empty() && own_names.objtype() == DICT)
      if (OBJ* v = dict_get(own_names, name_obj(name)); v && v->objtype() == xINT) g = static_cast<std::uint32_t>(v->ivalue());
    if (valid(g)) out[c] = static_cast<std::int32_t>(g);
  }
  return out;
}

namespace {

std::int16_t s16_at(MULTI_STRING_READER& r, std::uint64_t at) {
  if (!r.seek(at)) raise_invalidfont();
  return static_cast<std::int16_t>(u16(r));
}

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}

// A maxp table (version 1.0) for data that has none, from loca and glyf:
// the glyph count is loca's entries less one; the point and contour
// maxima are those of the simple glyphs, and a font with composite glyphs
// gets the largest composite a glyph's 16-bit point numbers allow.
// Nothing when head or loca is missing too.
std::optional<std::array<std::uint8_t, 32>> made_maxp(const TRUETYPE_FILE& file) {
  std::optional<MULTI_STRING_READER> head = file.table("head"), loca = file.table("loca");
  if (!head || !loca) return std::nullopt;
  std::optional<MULTI_STRING_READER> glyf = file.table("glyf");
  const bool long_loca = s16_at(*head, 50) != 0;
  const std::uint64_t entry = long_loca ? 4 : 2;
  const std::uint32_t glyphs =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(loca->size() / entry, 1) - 1, 65535));
  std::uint32_t points = 0, contours = 0;
  bool composites = false;
  loca->seek(0);
  std::uint64_t start = long_loca ? loca->big_endian(4) : 2 * std::uint64_t{u16(*loca)};
  for (std::uint32_t g = 0; g < glyphs && glyf; ++g) {
    const std::uint64_t end = long_loca ? loca->big_endian(4) : 2 * std::uint64_t{u16(*loca)};
    if (end > start && start + 10 <= glyf->size()) {
      const int n = s16_at(*glyf, start);
      if (n < 0) {
        composites = true;
      } else if (n > 0 && start + 10 + 2 * static_cast<std::uint64_t>(n) <= glyf->size()) {
        contours = std::max<std::uint32_t>(contours, static_cast<std::uint32_t>(n));
        points = std::max<std::uint32_t>(points, static_cast<std::uint16_t>(s16_at(*glyf, start + 8 + 2 * n)) + 1u);
      }
    }
    start = end;
  }
  std::array<std::uint8_t, 32> maxp{};
  put32(&maxp[0], 0x00010000);
  put16(&maxp[4], glyphs);
  put16(&maxp[6], std::min<std::uint32_t>(points, 65535));
  put16(&maxp[8], contours);
  put16(&maxp[10], composites ? 65535 : 0);
  put16(&maxp[12], composites ? 65535 : 0);
  put16(&maxp[14], 2);  // maxZones
  return maxp;
}

// data pdfsupport_truetypemaxp -> data' true | data false : TrueType data
// without a maxp table (which documents' subsets sometimes leave out) with
// one made from its loca and glyf tables added, and true; other data as
// it is, and false.
void op_pdfsupport_truetypemaxp(OBJ*) {
  check_stack_count(1);
  const OBJ data = *opnd(1);
  if (data.objtype() != STRING && !is_array_like(data)) raise_typecheck();
  const TRUETYPE_FILE file(data);
  std::optional<std::array<std::uint8_t, 32>> maxp;
  if (!file.table("maxp")) maxp = made_maxp(file);
  if (!maxp) {
    ps_push(bool_obj(false));
    return;
  }
  // The directory grows by one entry: every table moves 16 bytes on, and
  // maxp follows the last byte, on a four-byte boundary.
  MULTI_STRING_READER r(data, MULTI_STRING_READER::MODE::sfnts);
  const std::vector<std::uint8_t> old = r.read_exact(r.size());
  const std::uint32_t tables = static_cast<std::uint32_t>(old[4]) << 8 | old[5];
  const std::size_t directory = 12 + 16 * std::size_t{tables};
  if (tables >= 65535 || old.size() < directory) raise_invalidfont();
  const std::size_t maxp_at = (old.size() + 16 + 3) / 4 * 4;
  std::vector<std::uint8_t> out(maxp_at + maxp->size(), 0);
  std::copy(old.begin(), old.begin() + 12, out.begin());
  put16(&out[4], tables + 1);
  for (std::uint32_t i = 0; i < tables; ++i) {
    std::uint8_t* e = &out[12 + 16 * std::size_t{i}];
    std::copy_n(old.begin() + 12 + 16 * std::size_t{i}, 16, e);
    const std::uint32_t offset = static_cast<std::uint32_t>(e[8]) << 24 | e[9] << 16 | e[10] << 8 | e[11];
    put32(e + 8, offset + 16);
  }
  std::uint8_t* e = &out[directory];
  std::copy_n("maxp", 4, e);
  put32(e + 8, static_cast<std::uint32_t>(maxp_at));
  put32(e + 12, static_cast<std::uint32_t>(maxp->size()));
  std::copy(old.begin() + static_cast<std::ptrdiff_t>(directory), old.end(), out.begin() + directory + 16);
  std::copy(maxp->begin(), maxp->end(), out.begin() + maxp_at);
  *opnd(1) = make_multi_string(out.data(), out.size());
  ps_push(bool_obj(true));
}

// sfnts charstrings symbolic names pdfsupport_truetypemap -> charstrings' encoding
void op_pdfsupport_truetypemap(OBJ*) {
  check_stack_count(4);
  const OBJ sfnts = *opnd(4), own = *opnd(3), symbolic = *opnd(2), names = *opnd(1);
  if (sfnts.objtype() != STRING && !is_array_like(sfnts)) raise_typecheck();
  if (own.objtype() != DICT && own.objtype() != NULLTYPE) raise_typecheck();
  if (symbolic.objtype() != xBOOL) raise_typecheck();
  if (names.objtype() != NULLTYPE && !is_array_like(names)) raise_typecheck();
  const std::array<std::int32_t, 256> glyphs = pdf_truetype_glyphs(sfnts, symbolic.value != 0, names, own);

  OBJ charstrings;
  dict_create(&charstrings, 257, current_alloc_vm_byte());
  dict_put(charstrings, name_obj(".notdef"), int_obj(0), NEED_WRITE);
  OBJ encoding = make_array(256, current_alloc_vm_byte());
  const OBJ missing_name = name_obj(".pdfmissing");
  for (int c = 0; c < 256; ++c) {
    if (glyphs[c] < 0) {
      array_elements(encoding)[c] = missing_name;
      continue;
    }
    const OBJ k = name_obj("g" + std::to_string(glyphs[c]));
    dict_put(charstrings, k, int_obj(glyphs[c]), NEED_WRITE);
    array_elements(encoding)[c] = k;
  }
  op_pop(4);
  ps_push(charstrings);
  ps_push(encoding);
}

const OPENTRY pdf_truetype_ops[] = {
    {"pdfsupport_truetypemap", op_pdfsupport_truetypemap},
    {"pdfsupport_truetypemaxp", op_pdfsupport_truetypemaxp},
};

}  // namespace

void register_pdf_truetype() { register_operators(OPDICT::pdfsupport, pdf_truetype_ops); }

}  // namespace q5
