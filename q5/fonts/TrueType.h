// TrueType outlines: Type 42 fonts and CIDFontType 2 (FontType 11) fonts
// whose sfnts array holds the TrueType file.
//
// T42Buildfont (internaldict) makes the font dictionary from sfnts, naming
// the glyphs from the cmap and post tables; type42_show_glyph and
// cidtype2_show_glyph draw one glyph, simple or composite, unhinted, into
// the current path and finish it through glyph_outline_finish.
//
// The file comes from customers' documents, so every read is bounded by its
// table and by the data (invalidfont past either), the glyph work area is
// sized from maxp and checked on every appended point and contour,
// composite glyphs nest at most TT_MAX_COMPONENT_DEPTH deep, load at most
// TT_MAX_COMPONENTS components and may not refer to a glyph still being
// loaded, and point numbers must name points already loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "q5/core/vm/Obj.h"
#include "q5/fonts/MultiString.h"

namespace q5 {

constexpr int TT_MAX_COMPONENT_DEPTH = 8;
// Components loaded for one glyph, at all depths together.
constexpr int TT_MAX_COMPONENTS = 4096;

// The table directory of an sfnts and the tables found through it.
class TRUETYPE_FILE {
public:
  explicit TRUETYPE_FILE(const OBJ& sfnts);
  // The table with the tag, or nothing.
  std::optional<MULTI_STRING_READER> table(const char tag[4]) const;

private:
  MULTI_STRING_READER data_;
  struct ENTRY {
    char tag[4];
    std::uint32_t offset, length;
  };
  std::vector<ENTRY> entries_;
};

// One glyph point in font units, with its TrueType flag byte (bit 0: on
// the curve).
struct TT_POINT {
  double x, y;
  std::uint8_t flags;
};

// A glyph loaded into its work area, before conversion to the path.
struct TT_GLYPH {
  std::vector<TT_POINT> points;
  std::vector<std::uint16_t> contour_ends;  // index of each contour's last point
  double advance = 0;                       // font units
  double units_per_em = 0;
};

// Loads glyph g of the sfnts (its outline and advance): the per-glyph
// steps of drawing, without the path. Messages and invalidfont as in
// drawing.
TT_GLYPH truetype_load_glyph(const OBJ& sfnts, std::int32_t g);

// The synthetic name of glyph g ("$%02X$"; .notdef for glyph 0).
std::string truetype_synthetic_name(std::int32_t g);
// The standard Macintosh name of index i (.notdef below 1, synthetic above
// 257).
std::string mac_glyph_name(std::int32_t i);
// The glyph name of a Unicode value in the table of 557, or null.
const char* unicode_glyph_name(std::uint32_t u);

// Builds glyph g of the font on the path: width, outline, finish.
void t42_build_font(const OBJ& font, std::int32_t g);
// On the stack the font and the character (a code, or a name when
// by_name); both are taken.
void type42_show_glyph(bool by_name);
// The glyph index of a CID in a CIDFontType 2 font: through its
// CIDToGIDMap (the form a PDF font takes here), else its CIDMap (strings of
// GDBytes a CID, a dictionary of CIDs, or an integer added to the CID), else
// the CID itself. A CID past the map shows glyph 0.
std::int32_t cidtype2_glyph_index(const OBJ& font, std::int32_t cid);
// On the stack the font and the CID; both are taken.
void cidtype2_show_glyph();

// Registers T42Buildfont in internaldict.
void register_truetype();

}  // namespace q5
