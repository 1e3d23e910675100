// Colour spaces: installing a space into the graphics state, setting and
// reading the current colour in it, and the overprint and centre-rule flags.
//
// A space is a family name or an array whose first element is one. Device
// spaces hold their colour in gstate.color; an Indexed space keeps its
// index in gstate.index and the looked-up base colour in gstate.color; a
// Separation or DeviceN space keeps its tints in gstate.separation and, on a
// device that does not paint its colorants, the alternate colour in
// gstate.color; a Pattern space keeps its pattern in gstate.pattern and,
// for uncoloured patterns, the base colour as above.
//
// Every operator here leaves the graphics state as it was when it fails,
// also when a lookup procedure or tint transform fails half-way.
#pragma once

#include <optional>

#include "q5/core/vm/Obj.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

struct NAMEREC;

// Which composite families colorspace_install accepts at a nesting level.
constexpr int COLORSPACE_ALLOW_INDEXED = 1;
constexpr int COLORSPACE_ALLOW_SEPARATION = 2;  // Separation and DeviceN
constexpr int COLORSPACE_ALLOW_PATTERN = 4;
// setcolorspace; the base of Indexed; the base of Pattern; the alternate
// space of Separation and DeviceN.
constexpr int COLORSPACE_TOP = 7;
constexpr int COLORSPACE_INDEXED_BASE = COLORSPACE_ALLOW_SEPARATION;
constexpr int COLORSPACE_PATTERN_BASE = COLORSPACE_ALLOW_INDEXED | COLORSPACE_ALLOW_SEPARATION;
constexpr int COLORSPACE_ALTERNATE = 0;

// The highest index an Indexed space may have.
constexpr int MAX_INDEXED_HIVAL = 4095;

// Installs `space` as the current colour space with its initial colour and
// gives the colour a new id. Errors: typecheck, invalidaccess, rangecheck,
// undefined (a family not allowed by `flags`, or unknown), undefinedresult
// (ICCBased); on any error the state is unchanged.
void colorspace_install(const OBJ& space, int flags);

// setpattern's work on the operands (a pattern, with the components under
// it for an uncoloured one): a space other than a Pattern space becomes
// [/Pattern current-space], then setcolor. On any error the colour state
// is as it was.
void colorspace_set_pattern();

// The family name of a colour-space element: a name as it is, a readable
// string as the name with its text, a PDF reference loaded first;
// typecheck for anything else.
NAMEREC* colorspace_family_name(const OBJ& element);

// Checks a colour-space operand without changing anything and gives its
// number of components (Indexed 1, Separation 1, DeviceN its names).
// Pattern and unknown families raise undefined, ICCBased undefinedresult.
int colorspace_component_count(const OBJ& space, int flags);

// The colour of Indexed entry `index` (clamped to 0..hival) of the current
// space. rangecheck for a lookup string too short for the entry.
void set_indexed_color(std::int32_t index);

// Pops as many numbers as gstate.color has components and makes them the
// current colour (device families clamped to 0..1), with a new id.
// stackunderflow for too few operands, typecheck for a non-number.
void set_base_color_from_stack();

// setcolor's work on the operands, in the current space (pattern or not).
void setcolor_from_stack();

// Runs a lookup procedure or tint transform to completion, keeping the
// stream the scanner reads the running program from. It reaches only its
// `operands` on top of the operand stack (OPERAND_FLOOR): what the caller
// keeps below them stays as it was. A Ctrl+C that ended the procedure ends
// the caller too (terminated).
void run_color_procedure(const OBJ& proc, int operands);

// run_color_procedure behind a PROCEDURE_FENCE, for the procedures the
// interpreter calls while it paints or sets up painting: CIE decode and
// encode procedures, TransformPQR, transfer, black generation and
// undercolour removal, spot functions, tint transforms. The C code around
// such a call holds the current path, clip, colour space and device state,
// so whatever the procedure does to the path, the clip, the stack of states
// and saves is undone at its return, and the page operators are refused.
void run_fenced_color_procedure(const OBJ& proc, int operands);

// Around a loop that runs procedures many times over (a transfer table's
// samples, a halftone cell, a compiled CIE table, a sampled function): the
// calls made at the loop's own level share one fence, opened at the first
// of them and left when the loop ends, instead of a fence (two copies of
// the whole state) each. What one call does stays for the next, and is
// undone at the end; a call made inside one of them fences itself.
class FENCED_PROCEDURE_BATCH {
public:
  FENCED_PROCEDURE_BATCH();
  ~FENCED_PROCEDURE_BATCH();
  FENCED_PROCEDURE_BATCH(const FENCED_PROCEDURE_BATCH&) = delete;
  FENCED_PROCEDURE_BATCH& operator=(const FENCED_PROCEDURE_BATCH&) = delete;

private:
  friend void run_fenced_color_procedure(const OBJ& proc, int operands);
  // The fences open at the batch's own level: those outside it, and its own.
  int level() const { return fences_outside_ + (fence_ ? 1 : 0); }
  std::optional<PROCEDURE_FENCE> fence_;
  int fences_outside_;  // fences open when the batch began
  FENCED_PROCEDURE_BATCH* outer_;
  bool joined_ = false;  // inside another batch at its level: that one serves
  static inline FENCED_PROCEDURE_BATCH* current_ = nullptr;
};

// Hooks of the later colour code; until installed, CIE-based spaces are
// undefined and no dictionary is a pattern.
struct COLOR_SPACE_HOOKS {
  // Installs a CIE-based space from its dictionary (family given).
  void (*cie_install)(int family, const OBJ& dict) = nullptr;
  // Sets the count CIE components from the top operands (not popped).
  void (*cie_set_color)(int count) = nullptr;
  // The paint type makepattern recorded in a pattern dictionary, 0 none.
  int (*pattern_paint_type)(const OBJ& dict) = nullptr;
};
extern COLOR_SPACE_HOOKS color_space_hooks;

// Registers setcolorspace, currentcolorspace, setcolor, currentcolor and
// the overprint and centre-rule operators, and installs the JPX decoder's
// question whether the current space is Indexed.
void register_color_space_operators();

}  // namespace q5
