// Composite (Type 0) fonts: the string bytes select descendant fonts by
// each composite level's FMapType, down to a leaf font that shows the code.
//
// Levels whose font maps by escape or shift codes (FMapType 3, 7, 8) are
// modal: their selection stays for the following characters until another
// escape or shift code. The other levels are entered again from the nearest
// modal level (or the root) for every character. The descent holds at most
// MAX_DESCENT fonts: a deeper nesting, a font that names itself in its
// FDepVector included, is a limitcheck, never a loop.
#pragma once

#include <cstdint>

#include "q5/fonts/Show.h"

namespace q5 {

// The first descent of a show whose root font is composite.
void composite_begin(SHOWSTATE& state);
// The next character of the string under a composite root: its code, with
// gstate.font the leaf font under the matrices of its parents; false at the
// end. rangecheck when the string ends inside a code.
bool composite_next_char(SHOWSTATE& state, OBJ* character);

// Selects descendant n of the font at the current level, then descends
// through escape- and shift-mapped descendants to their descendant 0.
void show_select_descendant(SHOWSTATE& state, std::int32_t n);
void show_descend(SHOWSTATE& state);
// Makes the leaf at the current level the current font (under its parent's
// FontMatrix) and pops the levels the next character enters again.
void show_select_leaf(SHOWSTATE& state);
// The code that the SubsVector mapping reads from the first byte on, and
// the descendant it selects.
std::int32_t show_subsvector(SHOWSTATE& state, int first_byte, std::int32_t* descendant);

}  // namespace q5
