// Patterns and forms: makepattern, setpattern, the painting of tiling
// patterns for devices that paint pixels, and execform.
//
// makepattern copies a pattern dictionary (one slot more), adds
// /Implementation [id gstate-object] holding the graphics state of pattern
// space (the CTM at makepattern with the pattern matrix, no clip, no path)
// and marks the copy's header with its kind: 1 coloured tiling, 2
// uncoloured tiling, 3 shading pattern. The copy is read-only.
//
// A device that paints pixels hands a fill with a pattern colour to
// pattern_fill, which clips to the filled area, installs the pattern's
// state and runs PaintProc once per cell of the lattice that can meet the
// area, each cell clipped to its BBox. The cells are counted before any
// runs: more than MAX_PATTERN_CELLS in one fill (nested fills included) is
// a limitcheck, since a tiny XStep over a page would otherwise ask for
// billions of PaintProc runs. Forms are run each time; nothing is cached.
//
// Every error after a gsave returns the graphics-state stack to its depth
// at entry before it is raised again.
#pragma once

#include <cstdint>

#include "q5/core/language/BBox.h"
#include "q5/core/vm/Obj.h"
#include "q5/graphics/paths/Sweep.h"

namespace q5 {

class OUTDEVICE;

// Kinds kept in an instantiated pattern's dictionary header.
constexpr std::uint8_t PATTERN_COLOURED = 1;
constexpr std::uint8_t PATTERN_UNCOLOURED = 2;
constexpr std::uint8_t PATTERN_SHADING = 3;

// The most cells one fill may paint, nested fills included (four million:
// a 1 pt step over a sheet of 1700 x 2400 points).
constexpr std::int64_t MAX_PATTERN_CELLS = 4 * 1024 * 1024;

struct PATTERN_CELL_STEPS {
  BBOX bbox;
  double xstep = 0, ystep = 0;
};

// Checks /BBox (a readable array of 4 numbers, llx < urx, lly < ury) and
// /XStep, /YStep (non-zero numbers) of a pattern dictionary.
PATTERN_CELL_STEPS pattern_check_dict(const OBJ& dict);

// The kind makepattern gave the dictionary, 0 when it is none of its copies.
int pattern_kind_of(const OBJ& dict);

// What makepattern kept in /Implementation: the instance's number (one per
// makepattern, so writers define each instance once) and the graphics state
// of pattern space. typecheck when the entry is not makepattern's.
std::int32_t pattern_instance_id(const OBJ& pattern);
OBJ pattern_state_object(const OBJ& pattern);
// The same state as a fill reads it: the lookup of /Implementation is
// noted for errorinfo, undefined when it is missing and typecheck when it
// is no array.
OBJ pattern_fill_state_object(const OBJ& pattern);

// For a writer that writes a tiling pattern's cell once instead of
// painting it: the pattern's state installed on `device`, where an
// uncoloured pattern keeps the current colour (the one it was set with)
// and sets no pattern.
void pattern_install_cell_state(const OBJ& state_object, OUTDEVICE* device, bool uncoloured);
// The clip becomes the cell's box under the CTM, whatever clipped the fill,
// and the current path goes.
void pattern_clip_to_cell(const BBOX& box);

// Paints the current path (RULE_EVENODD or RULE_NONZERO) with the current
// pattern on `device` (the current device when null). Nothing without a
// current path; a shading pattern goes to pattern_hooks.fill_shading.
void pattern_fill(int rule, OUTDEVICE* device);

// The pattern's own state (the gstate object of /Implementation) becomes
// current, on `device` (the current one when null) and clipped to the
// current clip. What belongs to the page device stays, so a pattern made
// before a setpagedevice never ends the page in mid-fill.
void pattern_install_state(const OBJ& state_object, OUTDEVICE* device);

// The shading renderer's entry for shading patterns (rule, device); until
// it is installed such patterns paint nothing.
struct PATTERN_HOOKS {
  void (*fill_shading)(int rule, OUTDEVICE* device) = nullptr;
};
extern PATTERN_HOOKS pattern_hooks;

// Cells pattern_fill has visited since start-up (tests and benchmarks).
std::int64_t pattern_cells_visited();

// Registers makepattern, setpattern and execform, and answers the colour
// code's question which dictionaries are patterns.
void register_pattern_operators();

}  // namespace q5
