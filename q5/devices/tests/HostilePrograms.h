// Hostile PostScript for procedures that run while a writer is in the
// middle of an object: the operators a procedure must not run there, the
// places such procedures stand (a pattern cell, a form's pattern, a glyph,
// an image's data), and restores from inside a glyph to an older save.
// The writers' table test and the fuzz target that drives the same places
// share them.
#pragma once

#include <iterator>
#include <string>
#include <vector>

namespace q5::testing {

// The operators, each run as `{ Op } stopped pop` where the context puts it.
struct OPERATOR {
  const char* text;
  bool page;  // a page operator, refused inside the fence
};
// The last takes an operand below its own (what the operator that painted
// keeps there) and saves in its place.
inline const std::vector<OPERATOR> kOperators = {
    {"grestore grestore grestore", false}, {"grestoreall", false}, {"save pop", false},   {"showpage", true},
    {"copypage", true},                    {"erasepage", true},    {"<< >> setpagedevice", true},
    {"pop save", false}};

inline const char* const kHostilePrelude = R"(
/Hostile { { Op } stopped pop } def
/Cell << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50
  /PaintProc { pop 1 0 0 setrgbcolor 0 0 25 25 rectfill Hostile 0 0 1 setrgbcolor 25 25 25 25 rectfill } >>
  matrix makepattern def
/Form << /FormType 1 /BBox [0 0 200 200] /Matrix matrix
  /PaintProc { pop Cell setpattern 0 0 200 200 rectfill } >> def
/Glyphs << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000]
  /Encoding 256 array dup 65 /A put dup 66 /B put
  /BuildChar { exch pop 1000 0 setcharwidth 66 eq { Hostile 0 0 1 setrgbcolor } { Cell setpattern } ifelse
    0 0 800 800 rectfill } >> definefont pop
)";

struct CONTEXT {
  const char* name;
  const char* drawing;  // runs Hostile somewhere inside
  bool cell;            // inside a pattern cell
};

inline const CONTEXT kContexts[] = {
    {"pattern cell", "gsave Cell setpattern 50 50 200 200 rectfill grestore", true},
    {"pattern in a form", "gsave 50 50 translate Form execform grestore", true},
    {"pattern as a glyph's fill", "/Glyphs findfont 100 scalefont setfont 50 50 moveto (AA) show", true},
    {"glyph procedure", "/Glyphs findfont 100 scalefont setfont 50 50 moveto (BB) show", false},
    {"image data procedure",
     "gsave 50 50 translate 200 200 scale /N 0 def 2 2 8 [2 0 0 2 0 0]\n"
     "  { /N N 1 add def N 1 eq { Hostile } if <00FF80C0> } image grestore", false},
    {"imagemask data procedure",
     "gsave 50 50 translate 200 200 scale /N 0 def 0.2 setgray 16 2 true [16 0 0 2 0 0]\n"
     "  { /N N 1 add def N 1 eq { Hostile } if <F0F00F0F> } imagemask grestore", false},
};

// restore to a save made before the show, from inside the glyph: by
// BuildChar, BuildGlyph, glyphshow, a composite font and charpath. Each is
// refused; a collection afterwards finds every object where it was.
inline const char* const kRestorePrelude = R"(
/Build { 1000 0 0 0 800 800 setcachedevice { S restore } stopped { pop (refused) = } if 0 0 800 800 rectfill } def
/ByChar << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000]
  /Encoding StandardEncoding /BuildChar { pop pop Build } >> definefont pop
/ByGlyph << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000]
  /Encoding StandardEncoding /BuildGlyph { pop pop Build }
  /BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } >> definefont pop
/Composite << /FontType 0 /FMapType 2 /FontMatrix matrix /Encoding [0] /FDepVector [/ByChar findfont] >>
  definefont pop
)";

inline const char* const kRestoreShows[] = {
    "/ByChar findfont 100 scalefont setfont 100 100 moveto (AB) show",
    "/ByGlyph findfont 100 scalefont setfont 100 100 moveto (AB) show",
    "/ByGlyph findfont 100 scalefont setfont 100 100 moveto /A glyphshow",
    "/Composite findfont 100 scalefont setfont 100 100 moveto (\\000A\\000B) show",
    "/ByChar findfont 100 scalefont setfont 100 100 moveto (AB) true charpath fill",
};

}  // namespace q5::testing
