// Type 1 fonts: the charstring interpreter, glyph fetching by name or code,
// and the common end of every outline glyph.
//
// Hints are read and dropped: the interpreter builds the unhinted outline
// in the current path, through the glyph's CTM (font matrix concatenated).
// Font programs come from customers' files, so every read and count is
// bounded: a charstring that runs out of bytes before endchar or return, a
// seac inside seac, a blend whose argument count is not results times the
// weight vector's length, a negative othersubr count or a division by zero
// is invalidfont, never a read past the data or a loop without end.
#pragma once

#include <cstdint>
#include <vector>

#include "q5/core/vm/Obj.h"

namespace q5 {

constexpr int T1_STACK_SIZE = 30;     // numbers kept; more are dropped
constexpr int T1_MAX_SUBR_DEPTH = 30; // callsubr nesting stays below this
constexpr std::uint16_t T1_CHARSTRING_KEY = 4330;
// Bytes one glyph may interpret, subroutines included: subroutines calling
// each other several times over reach billions of steps within the nesting
// limit, so a damaged or hostile font must stop somewhere.
constexpr std::int64_t T1_MAX_GLYPH_STEPS = std::int64_t{1} << 22;

// One glyph's interpreter state.
struct T1_CONTEXT {
  double stack[T1_STACK_SIZE] = {};
  std::int32_t count = 0;
  std::int32_t depth = 0;
  OBJ font = null_obj();
  OBJ subrs = null_obj();
  OBJ othersubrs = null_obj();
  OBJ glyph_name = null_obj();
  OBJ priv = null_obj();
  double current[2] = {};
  double side_bearing[2] = {};
  double width[2] = {};
  std::int32_t dotsection = 0;
  std::int32_t len_iv = 4;
  std::int32_t accent_depth = 0;
  // Not in the format: guards of this implementation.
  std::int32_t flex_depth = 0;   // gsaves the flex othersubrs hold open
  std::int32_t gstack_base = 0;  // graphics stack depth at the glyph's start
  std::int32_t opstack_base = 0; // operand stack count at the glyph's start
  bool have_width = false;       // hsbw or sbw seen
  std::int64_t steps = 0;        // charstring bytes read, subroutines included
  // CIDFontType 0 with GlyphData: callsubr reads the FD's subroutine map
  // (subr_map_offset below 0: the Subrs array).
  OBJ glyph_data = null_obj();
  std::int64_t subr_map_offset = -1;
  std::int32_t sd_bytes = 0;
  std::int32_t subr_count = 0;
};

// Decrypts a charstring (lenIV bytes skipped; negative lenIV: taken as it
// is). invalidfont when shorter than lenIV.
std::vector<std::uint8_t> t1_decrypt_charstring(const std::uint8_t* bytes, std::size_t length, int len_iv);

// Interprets decrypted charstring bytes: 1 when a return ended a
// subroutine, 0 at endchar or after seac.
int type1_charstring_run(T1_CONTEXT& ctx, const std::vector<std::uint8_t>& bytes);

// Builds the glyph: on the stack the font and the character (a code, or a
// name when by_name); both are taken.
void type1_show_glyph(bool by_name);

// A font dictionary's entry, or null. Font internals (Private, CharStrings,
// the charstrings) are usually noaccess to programs, never to the
// interpreter.
OBJ* font_internal_get(const OBJ& dict, const OBJ& key);

// Runs a PostScript object (a glyph procedure found in CharStrings) with
// systemdict and the font on the dictionary stack; the stack is put back
// however it ends.
void run_with_font(const OBJ& font, const OBJ& proc);

// The end of an outline glyph: charpath collection, or paint type set-up,
// exact box, cache device, fill or stroke.
void glyph_outline_finish();

// Replaces n blend arguments on the operand stack by k results.
void mm_weightvector_blend(T1_CONTEXT& ctx, int n, int k);

// font_internal_get by the entry's name.
OBJ* font_internal_entry(const OBJ& dict, const char* name);

// Thrown by an outline interpreter once the width is known when nothing
// more is needed (stringwidth under the null device): the glyph ends there.
struct GLYPH_WIDTH_ONLY {};

// Subroutine index of a CIDFontType 0 font, read through the FD's
// subroutine map in GlyphData and decrypted: invalidfont for an index at or
// beyond SubrCount, or a map entry or offset outside GlyphData (CIDType0.cc).
std::vector<std::uint8_t> cid_subr_bytes(const T1_CONTEXT& ctx, std::int32_t index);

// Builds CIDFontType 0 glyph: on the stack the font and the CID; both are
// taken (CIDType0.cc).
void cidtype0_show_glyph();

// Registers CCRun, eCCRun and fontnop in internaldict.
void register_type1();

}  // namespace q5
