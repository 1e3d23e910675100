// Font dictionaries and the font operators: accepting a font (dodefinefont),
// the font directories, derived fonts (makefont, scalefont) with their
// cache, the current font and selectfont.
//
// A defined font is a read-only dictionary whose header carries the font
// mark, its internal type code and, for a composite font, its map type;
// its FID is a FONTID holding the dictionary's id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// Internal font type codes (FontType, or 9 + CIDFontType for a CIDFont).
constexpr int FONT_TYPE0 = 0;
constexpr int FONT_TYPE1 = 1;
constexpr int FONT_CFF = 2;
constexpr int FONT_BUILDGLYPH = 3;
constexpr int FONT_BUILDCHAR = 4;
constexpr int FONT_CID0 = 9;
constexpr int FONT_CID1 = 10;
constexpr int FONT_CID2 = 11;
constexpr int FONT_TYPE42 = 42;
constexpr int FONT_CID_CFF = 102;
constexpr int FONT_INTERNAL = 54321;

// typecheck unless a dictionary, invalidfont unless a defined font.
void check_font_dict(const OBJ& obj);
// Whether the type code is that of a CIDFont (9..11, 102).
bool is_cid_font_type(int code);

// Replaces the font at the top of the stack by the font derived with matrix
// m (FontMatrix x m), through the cache: the same font with an equal
// combined matrix gives the identical dictionary.
void makefont_core(const MATRIX& m);

// The makefont cache, for tests and the benchmark: its node count, and the
// nodes whose memory a restore would discard are gone after it.
std::size_t makefont_cache_size();

// The show stack's view that rootfont needs: the font the innermost show
// started with, or null outside a show. The show machinery sets it.
extern const OBJ* (*innermost_show_font)();

// Operators.
void op_definefont(OBJ*);
void op_undefinefont(OBJ*);
void op_findfont(OBJ*);
void op_makefont(OBJ*);
void op_scalefont(OBJ*);
void op_setfont(OBJ*);
void op_currentfont(OBJ*);
void op_rootfont(OBJ*);
void op_selectfont(OBJ*);
void op_dodefinefont(OBJ*);
void op_doundefinefont(OBJ*);

// Registers the operators, the cache's marking and its restore callback.
void register_fonts();

}  // namespace q5
