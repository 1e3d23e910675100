// The show machinery: show_char places and builds one glyph, the show state
// walks a string, and the show operators, stringwidth, charpath and the
// metrics operators run on them. Glyphs are built by the font's own
// procedures (BuildGlyph, BuildChar) inside a gsave whose CTM has the
// font matrix and an origin on a whole device pixel.
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

// Nested glyph builds and nested shows allowed.
constexpr int MAX_GLYPH_DEPTH = 4;
constexpr int MAX_SHOW_DEPTH = 5;

// One glyph build level.
struct GLYPH_LEVEL {
  double box[4] = {};
  double origin[2] = {};
  double width[2] = {};
  double vertical_offset[2] = {};
  std::uint8_t capturing = 0;
  std::uint8_t vertical = 0;
};

// 0 outside a glyph build; images read it.
extern int glyph_depth;
extern GLYPH_LEVEL glyph_levels[MAX_GLYPH_DEPTH + 1];
// Fonts current at the start of each running show; show_top 0 when none.
extern OBJ show_stack[MAX_SHOW_DEPTH + 1];
extern int show_top;

// Fonts of one descent through composite fonts: the root, then one
// selected descendant per composite level.
constexpr int MAX_DESCENT = 5;

struct SHOWSTATE {
  const std::uint8_t* text = nullptr;
  std::uint16_t remaining = 0;
  OBJ font = null_obj();  // the root font
  // The descent through a composite root (Composite.h).
  OBJ fonts[MAX_DESCENT];
  int level = 0;
  std::int32_t escape = -1, shift_in = -1, shift_out = -1;
  // Font number x 256 (x 128 for the 1/7 mapping) of the last selection:
  // widthshow compares it plus the code with its character.
  std::int32_t offset = 0;
  std::uint8_t modal[MAX_DESCENT] = {};
  std::int32_t pending = -1;  // a byte the 1/7 and 9/7 mappings give back
  bool composite = false;
};

// Shows one character (an integer code or a name) at the current point and
// advances it by the glyph's width.
void show_char(const OBJ& character);
// Starts a show over the string (limitcheck on a sixth nested show;
// invalidfont for a CID-keyed root font, which this module does not walk
// yet). A composite root takes its first descent here. show_next_char gives
// each character as an integer object (with gstate.font set to its leaf
// font under a composite root), false at the end; show_end pops the show
// stack into gstate.font.
SHOWSTATE show_begin(const OBJ& string);
bool show_next_char(SHOWSTATE& state, OBJ* character);
void show_end(SHOWSTATE& state);
// Adds a user-space displacement to the current point.
void show_advance(double dx, double dy);

// Prints that the character is missing from the font.
void warn_missing_char(const OBJ& character);

// Registers the show operators and the reset of the show state.
void register_show();

}  // namespace q5
