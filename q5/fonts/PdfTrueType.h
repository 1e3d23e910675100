// The codes of a simple TrueType font embedded in a PDF document, mapped
// to glyphs the way the PDF standard describes for its cmap subtables.
//
// A non-symbolic font goes by glyph name: each code's name (its /Encoding
// with /Differences applied) becomes a Unicode value through the glyph list
// and is looked up in the (3,1) subtable, else becomes a Mac OS Roman code
// for the (1,0) subtable; a name the cmap cannot place is looked up among
// the font's own glyph names. A symbolic font, and a non-symbolic one with
// neither subtable, goes by code (a name the font has a glyph of first): the (3,0)
// subtable at the code, then at 0xF000, 0xF100 and 0xF200 past it, else the
// (1,0) subtable, else the (3,1) one, else the code is the glyph index.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "q5/core/vm/Obj.h"

namespace q5 {

// The Unicode value of a glyph name: the glyph list, "uniXXXX" and
// "uXXXX" to "uXXXXXX"; 0 when the name has none.
std::uint32_t glyph_name_unicode(std::string_view name);

// The code of a glyph name in Mac OS Roman, or -1.
int mac_roman_code(std::string_view name);

// The glyph of each code (-1: none) of the TrueType data `sfnts` (a string
// or an array of strings). `names`: the 256 glyph names by code, or null
// for a symbolic font without /Encoding; `own_names`: the font's own glyph
// names (a dictionary of name to glyph index, or null).
std::array<std::int32_t, 256> pdf_truetype_glyphs(const OBJ& sfnts, bool symbolic, const OBJ& names,
                                                   const OBJ& own_names);

// Registers pdfsupport_truetypemap and pdfsupport_truetypemaxp in
// PDFSupport (the second: data -> data' true, TrueType data without a
// maxp table given one made from loca and glyf; other data -> data false):
//   sfnts charstrings symbolic names-or-null pdfsupport_truetypemap
//     -> charstrings' encoding
// charstrings' holds glyph names of the form gN (glyph N) and /.notdef;
// encoding names them by code, and the codes without a glyph
// /.pdfmissing, which the caller defines.
void register_pdf_truetype();

}  // namespace q5
