// CFF fonts: compact font data (a string or an array of strings) made into
// a font dictionary of FontType 2, or 102 when the data is CID-keyed, and
// its glyphs drawn from Type 2 charstrings.
//
// The font dictionary keeps the data itself (GlyphData) and what a program
// may look at: FontName, FontMatrix, FontBBox, Encoding, CharStrings (glyph
// name, or CID, to glyph index) and, for CID-keyed data, CIDSystemInfo and
// FDSelect. Each glyph reads the header, the Top DICT and the Private DICT
// again; nothing parsed is kept between glyphs, so a font never refers to
// state outside VM.
//
// Font data comes from customers' files: every read is bounded by the data
// (the INDEX offsets, DICT operands, charsets, encodings and charstrings),
// the charstring argument stack holds 96 numbers, subroutines nest at most
// 10 deep, the transient array has 32 cells and a glyph interprets at most
// a million charstring bytes; anything outside gives invalidfont.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "q5/core/vm/Obj.h"
#include "q5/fonts/MultiString.h"

namespace q5 {

// ---- Predefined data ----

constexpr int CFF_STANDARD_STRING_COUNT = 391;
// The standard strings, by SID.
extern const char* const CFF_STANDARD_STRINGS[CFF_STANDARD_STRING_COUNT];

// A run of consecutive SIDs of a predefined charset (glyphs 1, 2, ...).
struct CFF_SID_RUN {
  std::uint16_t first;
  std::uint16_t count;
};
extern const CFF_SID_RUN CFF_CHARSET_ISOADOBE[];
extern const std::size_t CFF_CHARSET_ISOADOBE_RUNS;
extern const CFF_SID_RUN CFF_CHARSET_EXPERT[];
extern const std::size_t CFF_CHARSET_EXPERT_RUNS;
extern const CFF_SID_RUN CFF_CHARSET_EXPERT_SUBSET[];
extern const std::size_t CFF_CHARSET_EXPERT_SUBSET_RUNS;

// ---- Limits ----

constexpr int CFF_ARGUMENT_STACK = 96;
constexpr int CFF_TRANSIENT_CELLS = 32;
constexpr int CFF_MAX_SUBR_DEPTH = 10;
constexpr int CFF_DICT_OPERANDS = 48;
// Charstring bytes one glyph may interpret, subroutines and accent
// components included: subroutines that call each other many times over
// would otherwise run (and grow the path) for ages within the depth limit.
constexpr std::int64_t CFF_MAX_GLYPH_STEPS = std::int64_t{1} << 20;

// ---- Data structures ----

// Where an INDEX lies: element i spans offset[i] .. offset[i + 1] counted
// from `data` (offsets start at 1).
struct CFF_INDEX {
  std::uint32_t count = 0;
  int off_size = 0;
  std::uint64_t offsets = 0;  // the offset array
  std::uint64_t data = 0;     // the position just before the first element
  std::uint64_t end = 0;      // just past the INDEX
};

// Reads the INDEX at r's position and leaves r just past it: invalidfont
// for an offSize outside 1..4 or an INDEX that runs past the data.
CFF_INDEX cff_read_index(MULTI_STRING_READER& r);
// Element i (invalidfont when i is not below count or its offsets are
// out of order or outside the data).
MULTI_STRING_READER cff_index_element(const MULTI_STRING_READER& data, const CFF_INDEX& index, std::uint32_t i);

// DICT operators: bytes 0..21 (and 22..27, 31), 12 x as 1200 + x.
constexpr int CFF_ESCAPE = 1200;

// Calls `each` with every operator of the DICT data and its operands (the
// operands in the order written). invalidfont for a bad number or real, more
// than 48 operands, or data that ends inside a number.
void cff_dict_parse(MULTI_STRING_READER dict, const std::function<void(int op, const double* v, int n)>& each);
// A real operand after its 30 byte, through the locale-free parser:
// invalidfont when the text is not a number or its magnitude exceeds 1e38.
double cff_dict_real(MULTI_STRING_READER& r);

// The header and the four INDEXes that follow it.
struct CFF_FILE {
  MULTI_STRING_READER data;
  CFF_INDEX names, top_dicts, strings, global_subrs;
};
// invalidfont for a major version other than 1, a header size or offSize
// above 4, or a bad INDEX.
CFF_FILE cff_read_file(const OBJ& glyph_data);
// The name of a SID: a standard string, or element SID - 391 of the String
// INDEX, taken whole (invalidfont when there is no such element).
std::string cff_sid_string(const CFF_FILE& file, double sid);

// ---- Glyphs ----

// Draws one glyph: on the stack the font and the character (a code or a
// name; the CID for a CID-keyed font); both are taken.
void cff_show_glyph(bool by_name);

// Registers CFFBuildfont in internaldict.
void register_cff();

}  // namespace q5
