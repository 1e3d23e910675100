// CFF data: INDEXes, DICTs, strings, charsets and encodings, and the font
// dictionary CFFBuildfont makes of them.
#include "q5/fonts/CFF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/fonts/FontEntries.h"
#include "q5/fonts/TrueType.h"
#include "q5/fonts/Type1.h"

namespace q5 {

namespace {

// A DICT operand used as a count, offset or SID: a whole number in range.
std::int64_t whole(double v, double lo, double hi) {
  // Rejects NaN, infinities, fractions and values outside lo..hi with invalidfont, so callers can
  // cast the result without further checks.
  if (!std::isfinite(v) || v != std::floor(v) || v < lo || v > hi) raise_invalidfont();
  return static_cast<std::int64_t>(v);
}

OBJ number_obj(double v) {
  // Whole numbers within ±2147483647 become integer objects and anything else a real. For example
  // 500.0 gives the integer 500 and 0.001 gives a real.
  if (v == std::floor(v) && std::fabs(v) <= 2147483647.0) return int_obj(static_cast<std::int32_t>(v));
  return real_obj(v);
}

// With packed_exec the array becomes a read-only executable packed array, which is how FontBBox is
// stored. FontMatrix stays a plain array.
OBJ array_of(const double* v, int n, bool packed_exec) {
  OBJ a = make_array(n, current_alloc_vm_byte());
  for (int i = 0; i < n; ++i) array_elements(a)[i] = number_obj(v[i]);
  if (packed_exec) {
    a.type = PACKEDARRAY | ACCESS_READONLY;
    a.set_exec(true);
  }
  return a;
}

OBJ string_obj(const std::string& s) { return make_string_from_bytes(s.data(), s.size()); }

}  // namespace

// ---- INDEX ----

CFF_INDEX cff_read_index(MULTI_STRING_READER& r) {
  CFF_INDEX x;
  x.count = r.big_endian(2);
  // An empty INDEX is only its 2-byte count: there is no offSize or offset array, so every
  // position is the current one and the reader stays just past the count.
  if (x.count == 0) {
    x.end = x.offsets = x.data = r.tell();
    return x;
  }
  x.off_size = r.byte();
  // offSize outside 1..4 cannot be read by big_endian, so it is rejected before any offsets are
  // read.
  if (x.off_size < 1 || x.off_size > 4) raise_invalidfont();
  x.offsets = r.tell();
  const std::uint64_t array_bytes = static_cast<std::uint64_t>(x.count + 1) * x.off_size;
  r.skip(array_bytes);
  // Offsets count from 1, so data is one byte before the first data byte. For example, with count
  // 2, offSize 1 and offsets at 3, the offset array ends at 6 and data is 5, so offset 1 names
  // byte 6.
  x.data = r.tell() - 1;
  // The last offset gives the end of the data.
  r.seek(x.offsets + static_cast<std::uint64_t>(x.count) * x.off_size);
  const std::uint32_t last = r.big_endian(x.off_size);
  // The last offset must be at least 1 and must not reach past the reader's end, so the end
  // position stays inside the data.
  if (last < 1 || last - 1 > r.size() - (x.data + 1)) raise_invalidfont();
  x.end = x.data + last;
  // The reader is left at the end of the INDEX, where cff_read_file expects the next INDEX to
  // begin.
  r.seek(x.end);
  return x;
}

// Returns a reader over element i alone, built from a copy of data so the caller's reader does not
// move.
MULTI_STRING_READER cff_index_element(const MULTI_STRING_READER& data, const CFF_INDEX& index, std::uint32_t i) {
  if (i >= index.count) raise_invalidfont();
  MULTI_STRING_READER r = data;
  r.seek(index.offsets + static_cast<std::uint64_t>(i) * index.off_size);
  // Element i runs from offset i to offset i+1. Decreasing offsets, offsets below 1, or an end
  // past the INDEX raise invalidfont.
  const std::uint32_t from = r.big_endian(index.off_size);
  const std::uint32_t to = r.big_endian(index.off_size);
  if (from < 1 || to < from || index.data + to > index.end) raise_invalidfont();
  return data.sub(index.data + from, to - from);
}

// ---- DICT ----

double cff_dict_real(MULTI_STRING_READER& r) {
  // Each nibble of a real operand maps to text: digits, '.', 'E', 'E-', '-', and 15, which ends
  // the number. Bytes E2 A2 5F spell "-2.25".
  static const char* const nibble_text[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                              "8", "9", ".", "E", "E-", "?", "-", ""};
  std::string text;
  for (;;) {
    const std::uint8_t b = r.byte();
    const int hi = b >> 4, lo = b & 15;
    if (hi == 15) break;
    text += nibble_text[hi];
    if (lo == 15) break;
    text += nibble_text[lo];
    // The 64-character limit bounds how much an unterminated real can read.
    if (text.size() > 64) raise_invalidfont();
  }
  // The parser wants a digit on each side of the point.
  std::string fixed;
  // A '0' is added before or after a point that lacks a digit on that side, so ".5" becomes "0.5",
  // "-.5" becomes "-0.5" and "5." becomes "5.0".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))) fixed += '0';
    fixed += c;
    if (c == '.' && (i + 1 == text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1])))) fixed += '0';
  }
  const std::optional<double> v = common::ParseDouble(fixed);
  // Values that do not parse, are not finite, or whose magnitude exceeds 1e38 are rejected.
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e38) raise_invalidfont();
  return *v;
}

void cff_dict_parse(MULTI_STRING_READER dict, const std::function<void(int op, const double* v, int n)>& each) {
  double operands[CFF_DICT_OPERANDS];
  int n = 0;
  auto push = [&](double v) {
    if (n >= CFF_DICT_OPERANDS) raise_invalidfont();
    operands[n++] = v;
  };
  // getc returns a negative value at the end of the DICT, which ends the loop. Operands left
  // without an operator are dropped.
  for (int b0; (b0 = dict.getc()) >= 0;) {
    // Bytes 0..27 other than 28 are operators. 12 is an escape whose next byte is added to
    // CFF_ESCAPE. Each operator receives the operands gathered since the last one, and the count
    // then restarts at zero.
    if (b0 <= 27 && b0 != 28) {
      const int op = b0 == 12 ? CFF_ESCAPE + dict.byte() : b0;
      each(op, operands, n);
      n = 0;
    } else if (b0 == 28) {
      // 28 is followed by a signed 16-bit operand, and 29 and 255 by a signed 32-bit one.
      push(static_cast<std::int16_t>(dict.big_endian(2)));
    } else if (b0 == 29 || b0 == 255) {
      push(static_cast<std::int32_t>(dict.big_endian(4)));
    } else if (b0 == 30) {
      push(cff_dict_real(dict));
    } else if (b0 == 31) {
      // Byte 31 is handed to the callback as an operator with its pending operands, like bytes
      // 0..27.
      each(b0, operands, n);
      n = 0;
    } else if (b0 <= 246) {
      // 32..246 encode -107..107 in one byte. 247..250 encode 108..1131, so F7 00 is 108. 251..254
      // encode the same magnitudes negated.
      push(b0 - 139);
    } else if (b0 <= 250) {
      push((b0 - 247) * 256 + dict.byte() + 108);
    } else {
      push(-(b0 - 251) * 256 - dict.byte() - 108);
    }
  }
}

// ---- Header and strings ----

CFF_FILE cff_read_file(const OBJ& glyph_data) {
  CFF_FILE f;
  f.data = MULTI_STRING_READER(glyph_data);
  MULTI_STRING_READER r = f.data;
  // The header is major version, minor version (skipped), header size and offSize.
  const int major = r.byte();
  r.byte();
  const int header_size = r.byte();
  const int off_size = r.byte();
  // The header's offSize is no reader's concern: writers leave 0 there too.
  if (major != 1 || header_size > 4 || header_size < 4 || off_size > 4) raise_invalidfont();
  // Seeking to header_size puts the reader at the Name INDEX. The Name, Top DICT, String and
  // Global Subr INDEXes follow one another in that order.
  r.seek(header_size);
  f.names = cff_read_index(r);
  f.top_dicts = cff_read_index(r);
  f.strings = cff_read_index(r);
  f.global_subrs = cff_read_index(r);
  // Only the first name and the first Top DICT are used later, so both INDEXes must have at least
  // one element.
  if (f.names.count == 0 || f.top_dicts.count == 0) raise_invalidfont();
  return f;
}

std::string cff_sid_string(const CFF_FILE& file, double sid) {
  const std::int64_t s = whole(sid, 0, 65535);
  // SIDs below CFF_STANDARD_STRING_COUNT name built-in strings. Higher SIDs index the String INDEX
  // after subtracting that count.
  if (s < CFF_STANDARD_STRING_COUNT) return CFF_STANDARD_STRINGS[s];
  MULTI_STRING_READER e =
      cff_index_element(file.data, file.strings, static_cast<std::uint32_t>(s - CFF_STANDARD_STRING_COUNT));
  const std::vector<std::uint8_t> bytes = e.read_exact(e.size());
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// What CFFBuildfont takes from the Top DICT.
struct TOP_DICT {
  // Offsets of -1 and base_font_name -1 mean the operator was absent. charset and encoding default
  // to 0, which for_each_charset_glyph and build_encoding treat as predefined tables.
  double bbox[4] = {0, 0, 0, 0};
  bool have_bbox = false;
  std::int64_t charset = 0, encoding = 0, charstrings = -1, fd_array = -1, fd_select = -1;
  // The default FontMatrix is a 1/1000 scale, used when neither the Top DICT nor a Font DICT gives
  // one.
  double matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool have_matrix = false;
  bool cid_keyed = false;
  double ros[3] = {};
  double base_font_name = -1, cid_font_version = 0, uid_base = 0;
  bool have_cid_font_version = false, have_uid_base = false;
};

// out = a then b: the matrix of a point transformed by a, then by b.
void concat_font_matrices(const double* a, const double* b, double* out) {
  // Row-vector composition: with a the identity and b a 0.001 scale, out is b.
  out[0] = a[0] * b[0] + a[1] * b[2];
  out[1] = a[0] * b[1] + a[1] * b[3];
  out[2] = a[2] * b[0] + a[3] * b[2];
  out[3] = a[2] * b[1] + a[3] * b[3];
  out[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  out[5] = a[4] * b[1] + a[5] * b[3] + b[5];
}

// n operands needed by an operator (invalidfont when fewer).
void need(int n, int have) {
  if (have < n) raise_invalidfont();
}

void read_top_entry(TOP_DICT& t, const MULTI_STRING_READER& data, int op, const double* v, int n) {
  // The offsets read here are bounded by the data size, so a later seek cannot start past the end.
  const double size = static_cast<double>(data.size());
  switch (op) {
    case 5:
      need(4, n);
      // Only the last operands are taken (v[n - 4 + i]), so surplus leading operands are ignored.
      for (int i = 0; i < 4; ++i) t.bbox[i] = v[n - 4 + i];
      t.have_bbox = true;
      break;
    case 15: need(1, n); t.charset = whole(v[n - 1], 0, size); break;
    case 16: need(1, n); t.encoding = whole(v[n - 1], 0, size); break;
    case 17: need(1, n); t.charstrings = whole(v[n - 1], 0, size); break;
    case CFF_ESCAPE + 7:
      need(6, n);
      for (int i = 0; i < 6; ++i) t.matrix[i] = v[n - 6 + i];
      t.have_matrix = true;
      break;
    // The BaseFontName SID is not checked here; cff_sid_string validates it when the font is
    // built.
    case CFF_ESCAPE + 22: need(1, n); t.base_font_name = v[n - 1]; break;
    case CFF_ESCAPE + 30:
      need(3, n);
      for (int i = 0; i < 3; ++i) t.ros[i] = v[n - 3 + i];
      // The presence of ROS is what makes the data CID-keyed.
      t.cid_keyed = true;
      break;
    case CFF_ESCAPE + 31: need(1, n); t.cid_font_version = v[n - 1]; t.have_cid_font_version = true; break;
    case CFF_ESCAPE + 35: need(1, n); t.uid_base = v[n - 1]; t.have_uid_base = true; break;
    case CFF_ESCAPE + 36: need(1, n); t.fd_array = whole(v[n - 1], 0, size); break;
    case CFF_ESCAPE + 37: need(1, n); t.fd_select = whole(v[n - 1], 0, size); break;
    default: break;
  }
}

// Calls glyph(gid, sid) for glyphs 1.. of the charset, stopping at count.
void for_each_charset_glyph(const CFF_FILE& file, std::int64_t offset, std::uint32_t count,
                            const std::function<void(std::uint32_t, std::uint32_t)>& glyph) {
  // The predefined charsets are runs of consecutive SIDs, handed out from glyph 1 until count is
  // reached.
  auto runs = [&](const CFF_SID_RUN* r, std::size_t n) {
    std::uint32_t gid = 1;
    for (std::size_t i = 0; i < n; ++i)
      for (std::uint32_t k = 0; k < r[i].count && gid < count; ++k) glyph(gid++, r[i].first + k);
  };
  // Offsets 0, 1 and 2 name predefined charsets rather than positions in the data.
  if (offset == 0) return runs(CFF_CHARSET_ISOADOBE, CFF_CHARSET_ISOADOBE_RUNS);
  if (offset == 1) return runs(CFF_CHARSET_EXPERT, CFF_CHARSET_EXPERT_RUNS);
  if (offset == 2) return runs(CFF_CHARSET_EXPERT_SUBSET, CFF_CHARSET_EXPERT_SUBSET_RUNS);
  MULTI_STRING_READER r = file.data;
  r.seek(static_cast<std::uint64_t>(offset));
  const int format = r.byte();
  // An unknown format is reported and no glyphs are given SIDs, so all glyphs but 0 keep null keys
  // and get no CharStrings entry.
  if (format > 2) {
    out_printf("Bad charset type: %02X\n", format);
    return;
  }
  std::uint32_t gid = 1;
  while (gid < count) {
    const std::uint32_t first = r.big_endian(2);
    if (format == 0) {
      glyph(gid++, first);
      continue;
    }
    // Formats 1 and 2 store runs whose count field holds one or two bytes. A run covers
    // first..first+left inclusive, so first 100 with left 2 gives SIDs 100, 101 and 102.
    const std::uint32_t left = r.big_endian(format == 1 ? 1 : 2);
    for (std::uint32_t k = 0; k <= left && gid < count; ++k) glyph(gid++, first + k);
  }
}

OBJ lookup_encoding(const OBJ& dict, const char* name) {
  OBJ* v = font_internal_entry(dict, name);
  // A missing entry or one that is not an array raises invalidfont.
  if (!v || (v->objtype() != ARRAY && v->objtype() != PACKEDARRAY)) raise_invalidfont();
  return *v;
}

OBJ build_encoding(const CFF_FILE& file, std::int64_t offset, const std::vector<OBJ>& glyph_keys) {
  // Offset 0 selects StandardEncoding and offset 1 the expert encoding. Any other value is a
  // position in the data.
  if (offset == 0) return lookup_encoding(roots.systemdict, "StandardEncoding");
  if (offset == 1) {
    // The expert encoding is the PDF reader's.
    OBJ* support = font_internal_entry(roots.systemdict, "PDFSupport");
    if (!support || support->objtype() != DICT) raise_invalidfont();
    return lookup_encoding(*support, "ExpertEncoding");
  }
  OBJ enc = make_array(256, current_alloc_vm_byte());
  const OBJ notdef = key(".notdef");
  for (int i = 0; i < 256; ++i) array_elements(enc)[i] = notdef;
  auto set = [&](std::uint32_t code, std::uint32_t gid) {
    // Only name keys are placed. The integer keys of CID-keyed data and the null keys of glyphs
    // the charset never reached leave .notdef. Masking the code keeps the index within 0..255.
    if (gid < glyph_keys.size() && glyph_keys[gid].objtype() == LITNAME)
      array_elements(enc)[code & 255] = glyph_keys[gid];
  };
  MULTI_STRING_READER r = file.data;
  r.seek(static_cast<std::uint64_t>(offset));
  const int format = r.byte();
  if ((format & 0x7f) == 0) {
    const int n = r.byte();
    // Format 0 lists one code for each glyph from 1 to n. Format 1 lists ranges of consecutive
    // codes given to consecutive glyphs, so first 65 with left 1 maps codes 65 and 66 to glyphs k
    // and k+1.
    for (int gid = 1; gid <= n; ++gid) set(r.byte(), gid);
  } else if ((format & 0x7f) == 1) {
    const int ranges = r.byte();
    std::uint32_t gid = 1;
    for (int i = 0; i < ranges; ++i) {
      const int first = r.byte(), left = r.byte();
      for (int k = 0; k <= left; ++k) set(first + k, gid++);
    }
  } else {
    out_printf("Bad encoding type: %02X\n", format);
    // An unknown format is reported and the all-.notdef array is returned, without reading
    // supplements.
    return enc;
  }
  // The high bit of the format marks supplements: extra code-to-SID pairs that override the mapped
  // names.
  if (format & 0x80) {
    const int n = r.byte();
    for (int i = 0; i < n; ++i) {
      const int code = r.byte();
      const std::uint32_t sid = r.big_endian(2);
      array_elements(enc)[code] = name_obj(std::string_view(cff_sid_string(file, sid)));
    }
  }
  return enc;
}

// The CFF table of an OpenType font's data (it begins "OTTO"), in strings
// of at most 65534 bytes; any other data as it is. The glyphs are read
// from GlyphData later, so it must hold the CFF data itself.
OBJ cff_data_of(const OBJ& data) {
  MULTI_STRING_READER r(data);
  std::uint8_t tag[4] = {};
  // Data shorter than 4 bytes, or not starting with "OTTO", is taken to be CFF data already.
  if (r.read(tag, 4) != 4 || std::memcmp(tag, "OTTO", 4) != 0) return data;
  const TRUETYPE_FILE file(data);
  std::optional<MULTI_STRING_READER> table = file.table("CFF ");
  if (!table) raise_invalidfont();
  const std::vector<std::uint8_t> bytes = table->read_exact(table->size());
  // The table's bytes are copied into a new multi-string object.
  return make_multi_string(bytes.data(), bytes.size());
}

// data CFFBuildfont font : CFF data, or an OpenType font with CFF outlines.
void op_CFFBuildfont(OBJ*) {
  check_stack_count(1);
  if (opnd(1)->objtype() != STRING && opnd(1)->objtype() != ARRAY && opnd(1)->objtype() != PACKEDARRAY)
    raise_typecheck();
  *opnd(1) = cff_data_of(*opnd(1));
  const OBJ data = *opnd(1);
  const CFF_FILE file = cff_read_file(data);

  TOP_DICT top;
  // Only the first Top DICT is read.
  cff_dict_parse(cff_index_element(file.data, file.top_dicts, 0),
                 [&](int op, const double* v, int n) { read_top_entry(top, file.data, op, v, n); });
  // A font without a CharStrings offset or without glyphs raises invalidfont.
  if (top.charstrings < 0) raise_invalidfont();
  MULTI_STRING_READER at = file.data;
  at.seek(static_cast<std::uint64_t>(top.charstrings));
  const CFF_INDEX charstrings = cff_read_index(at);
  if (charstrings.count == 0) raise_invalidfont();
  // A Font DICT's FontMatrix applies before the Top DICT's, when the Top
  // DICT gives one (a font may put [0.001 0 0 0.001 0 0] there and the
  // identity in its Font DICT), and replaces the default one otherwise.
  if (top.fd_array >= 0) {
    at.seek(static_cast<std::uint64_t>(top.fd_array));
    const CFF_INDEX fds = cff_read_index(at);
    // outer keeps the Top DICT's own matrix, so each Font DICT's matrix is combined with it and
    // not with an earlier result. Each Font DICT with a FontMatrix overwrites top.matrix, so the
    // last one in the FDArray decides. For example, identity in a Font DICT and 0.001 in the Top
    // DICT give 0.001.
    const TOP_DICT outer = top;
    for (std::uint32_t i = 0; i < fds.count; ++i)
      cff_dict_parse(cff_index_element(file.data, fds, i), [&](int op, const double* v, int n) {
        if (op != CFF_ESCAPE + 7) return;
        TOP_DICT fd;
        read_top_entry(fd, file.data, op, v, n);
        if (outer.have_matrix)
          concat_font_matrices(fd.matrix, outer.matrix, top.matrix);
        else
          std::copy(fd.matrix, fd.matrix + 6, top.matrix);
      });
  }

  // The CharStrings keys by glyph index: names, or CIDs in CID-keyed data.
  std::vector<OBJ> glyph_keys(charstrings.count, null_obj());
  // Glyph 0 is never reported by the charset, so its key is set here: CID 0 or .notdef.
  glyph_keys[0] = top.cid_keyed ? int_obj(0) : key(".notdef");
  for_each_charset_glyph(file, top.charset, charstrings.count, [&](std::uint32_t gid, std::uint32_t sid) {
    glyph_keys[gid] = top.cid_keyed ? int_obj(static_cast<std::int32_t>(sid))
                                    : name_obj(std::string_view(cff_sid_string(file, sid)));
  });
  OBJ charstrings_dict;
  // Values are glyph indexes, not charstring data. The outlines are found later through GlyphData.
  dict_create(&charstrings_dict, static_cast<std::int32_t>(charstrings.count), current_alloc_vm_byte());
  for (std::uint32_t gid = 0; gid < charstrings.count; ++gid) {
    const OBJ& k = glyph_keys[gid];
    if (k.objtype() == NULLTYPE || dict_get(charstrings_dict, k)) continue;  // the first glyph of a name keeps it
    dict_put(charstrings_dict, k, int_obj(static_cast<std::int32_t>(gid)), NEED_WRITE);
  }
  // Built after glyph_keys is filled, because custom encodings map codes through those keys.
  const OBJ encoding = build_encoding(file, top.encoding, glyph_keys);

  // The FontName comes from the first element of the Name INDEX.
  MULTI_STRING_READER name_reader = cff_index_element(file.data, file.names, 0);
  const std::vector<std::uint8_t> name_bytes = name_reader.read_exact(name_reader.size());
  const std::string font_name(name_bytes.begin(), name_bytes.end());  // never a null pointer, also when empty

  OBJ font;
  dict_create(&font, 20, current_alloc_vm_byte());
  auto put = [&](const char* k, const OBJ& v) { dict_put(font, key(k), v, NEED_WRITE); };
  put("FontName", name_obj(std::string_view(font_name)));
  put("PaintType", int_obj(0));
  put("GlyphData", data);
  put("FontBBox", array_of(top.bbox, 4, true));
  put("FontMatrix", array_of(top.matrix, 6, false));
  put("CharStrings", charstrings_dict);
  put("Encoding", encoding);
  if (top.base_font_name >= 0)
    put("BaseFontName", name_obj(std::string_view(cff_sid_string(file, top.base_font_name))));
  if (top.cid_keyed) {
    OBJ info;
    dict_create(&info, 3, current_alloc_vm_byte());
    dict_put(info, key("Registry"), string_obj(cff_sid_string(file, top.ros[0])), NEED_WRITE);
    dict_put(info, key("Ordering"), string_obj(cff_sid_string(file, top.ros[1])), NEED_WRITE);
    dict_put(info, key("Supplement"), number_obj(top.ros[2]), NEED_WRITE);
    put("CIDSystemInfo", info);
  }
  if (top.have_cid_font_version) put("CIDFontVersion", number_obj(top.cid_font_version));
  if (top.have_uid_base) put("UIDBase", number_obj(top.uid_base));
  // FDSelect is stored as its offset into the data, as a number. The FDArray offset is not put in
  // the font.
  if (top.fd_select >= 0) put("FDSelect", number_obj(static_cast<double>(top.fd_select)));
  // CID-keyed data gives FontType 102 and all other data FontType 2.
  put("FontType", int_obj(top.cid_keyed ? 102 : 2));
  *opnd(1) = font;
}

const OPENTRY cff_internal_ops[] = {
    {"CFFBuildfont", op_CFFBuildfont},
};

}  // namespace

// Adds CFFBuildfont to the internal operator dictionary.
void register_cff() { register_operators(OPDICT::internal, cff_internal_ops); }

}  // namespace q5
