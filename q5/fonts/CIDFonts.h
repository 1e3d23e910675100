// CID-keyed fonts: finding CMap and CIDFont files, composefont (a Type 0
// font of map type 9 over a CMap and CIDFonts) and the glyphs of
// CIDFontType 1 (BuildGlyph procedures).
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

// On the stack the CIDFont and the CID; both are taken. The font's
// BuildGlyph runs with them (invalidfont when it has none).
void cidfont1_build_glyph();

// The CID a CID-keyed leaf font shows for cid: CID 0 for one at or beyond
// the font's CIDCount (when it has one).
std::int32_t cid_within_count(const OBJ& font, std::int32_t cid);

// Registers findresourcefile (internaldict) and composefont (systemdict).
void register_cid_fonts();

}  // namespace q5
