// Fonts of the internal type 54321: each CharStrings entry is a procedure
// or a compact glyph program, a byte code of path operations whose numbers
// are big-endian words biased by 32768 or bytes biased by 128.
//
// A program may place other glyphs of the font as components, each under
// its own translation and scale; components nest at most
// MAX_GLYPH_COMPONENT_DEPTH deep ("BuildInternal nesting", limitcheck).
// Programs come from font files, so every read is checked against the end
// of its string: a program that runs past it is invalidfont; one that runs
// more than MAX_GLYPH_PROGRAM_STEPS operations is a limitcheck.
#pragma once

#include <cstdint>

namespace q5 {

constexpr int MAX_GLYPH_COMPONENT_DEPTH = 4;
// Operations one glyph may run, its components' included: components that
// each place many others would otherwise multiply into years of work.
constexpr std::int32_t MAX_GLYPH_PROGRAM_STEPS = 1 << 20;

// Glyph program opcodes.
enum GLYPH_OP : std::uint8_t {
  GOP_WIDTH = 0,       // word: the advance width
  GOP_SETWIDTH = 1,    // 8 bytes (unused box): setcharwidth, newpath
  GOP_MOVETO = 2,      // 2 words
  GOP_LINETO = 3,      // 2 words
  GOP_CURVETO = 4,     // 6 words
  GOP_COMPONENT = 5,   // 4 words a b c d, length byte, name
  GOP_VLINE_W = 6,     // word: rlineto 0 v
  GOP_HLINE_W = 7,     // word: rlineto v 0
  GOP_VLINE_B = 8,     // byte: rlineto 0 v
  GOP_HLINE_B = 9,     // byte: rlineto v 0
  GOP_RLINETO_B = 10,  // 2 bytes
  GOP_RCURVETO_B = 11, // 6 bytes
  GOP_END = 15,        // end of the glyph or of a component
  GOP_RLINETO_W = 19,  // 2 words
  GOP_RCURVETO_W = 20, // 6 words
};

// Builds the glyph of a type 54321 font; on the stack the font and the
// character (a code, or a name when by_name); both are taken.
void build_char(bool by_name);

}  // namespace q5
