/*
 * Implements the colour-space operators: each space operand is split into a family and an array,
 * checked, counted without touching the state, or installed into gstate. Installing recurses first
 * into the base or alternate space, then sets the outer array and flags over what that call left.
 * Every operator that may fail wraps its work in COLOR_ROLLBACK, so on a PostScript error the
 * colour members return to their earlier values. Indexed lookups and tint transforms run
 * PostScript procedures through run_fenced_color_procedure. A FENCED_PROCEDURE_BATCH lets a run of
 * such calls share one PROCEDURE_FENCE instead of opening one per call.
 */
#include "q5/graphics/color/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "q5/core/filters/JpxDecode.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"

namespace q5 {

// Filled in by other code. Without cie_install the CIE families are undefined. Without
// pattern_paint_type a paint type of 0 is assumed, which setcolor rejects with typecheck.
COLOR_SPACE_HOOKS color_space_hooks;

namespace {

const COLOR_FAMILIES& families() { return color_families(); }

bool is_device_family(int f) {
  const COLOR_FAMILIES& c = families();
  return f == c.gray || f == c.rgb || f == c.cmyk;
}
// ICCBased counts as CIE here so that counting accepts it, but installing it raises
// undefinedresult.
bool is_cie_family(int f) {
  const COLOR_FAMILIES& c = families();
  return f == c.cie_a || f == c.cie_abc || f == c.cie_def || f == c.cie_defg || f == c.icc;
}

// A colour-space operand taken apart: the family and, for an array, the
// array (a bare name counts as an array of one).
struct SPACE {
  OBJ obj;
  int family;
  int length;
};

// A bare name gives length 1 and skips the access and size checks. An array must be readable and
// non-empty, with a name first. PDF references are resolved in both the operand and its first
// element.
SPACE parse_space(const OBJ& operand) {
  SPACE s{operand, 0, 1};
  load_if_pdfref(&s.obj);
  if (s.obj.objtype() == LITNAME) {
    s.family = name_record(s.obj)->index;
    return s;
  }
  if (s.obj.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&s.obj, NEED_READ);
  if (s.obj.size == 0) raise_rangecheck();
  s.length = s.obj.size;
  OBJ first = *array_element(&s.obj, 0);
  load_if_pdfref(&first);
  if (first.objtype() != LITNAME) raise_typecheck();
  s.family = name_record(first)->index;
  return s;
}

// Resolves a PDF reference in the element, so every check below sees the referenced object.
OBJ element(const OBJ& array, int i) {
  OBJ a = array;
  OBJ e = *array_element(&a, i);
  load_if_pdfref(&e);
  return e;
}

// An unknown family, or one the nesting level does not allow.
[[noreturn]] void family_undefined() { raise_undefined(); }

// The Indexed checks: hival and the lookup.
struct INDEXED_PARTS {
  std::int32_t hival;
  OBJ lookup;
};
// hival must be an integer in 0..MAX_INDEXED_HIVAL. A string lookup needs read access and an array
// (procedure) lookup needs execute access.
INDEXED_PARTS check_indexed(const SPACE& s, int flags) {
  if (!(flags & COLORSPACE_ALLOW_INDEXED)) family_undefined();
  if (s.length != 4) raise_rangecheck();
  OBJ hival = element(s.obj, 2);
  if (hival.objtype() != xINT) raise_typecheck();
  const std::int32_t h = get_int(&hival);
  if (h < 0 || h > MAX_INDEXED_HIVAL) raise_rangecheck();
  OBJ lookup = element(s.obj, 3);
  if (lookup.objtype() == STRING)
    check_object_access(&lookup, NEED_READ);
  else if (lookup.objclass() == (ARRAY & CLASS_MASK))
    check_object_access(&lookup, NEED_EXECUTE);
  else
    raise_typecheck();
  return {h, lookup};
}

// The Separation and DeviceN checks; the number of colorants.
int check_tinted(const SPACE& s, int flags) {
  if (!(flags & COLORSPACE_ALLOW_SEPARATION)) family_undefined();
  if (s.length != 4) raise_rangecheck();
  OBJ transform = element(s.obj, 3);
  if (transform.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&transform, NEED_EXECUTE);
  // A Separation name may be a name or a string. DeviceN needs an array of
  // 1..MAX_DEVICEN_COLORANTS names. colorspace_family_name checks each one and adds string names
  // to the name table.
  OBJ names = element(s.obj, 1);
  if (s.family == families().separation) {
    colorspace_family_name(names);
    return 1;
  }
  if (names.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&names, NEED_READ);
  if (names.size < 1 || names.size > MAX_DEVICEN_COLORANTS) raise_rangecheck();
  for (int i = 0; i < names.size; ++i) colorspace_family_name(element(names, i));
  return names.size;
}

// Returns the number of colour operands without changing gstate. The base or alternate space is
// still checked, under restricted flags. Example: [/Indexed /DeviceRGB 255 lookup] checks
// DeviceRGB (3) but returns 1. CIE families are not length-checked here, unlike in install_space.
int count_space(const OBJ& operand, int flags) {
  const SPACE s = parse_space(operand);
  const COLOR_FAMILIES& f = families();
  if (is_device_family(s.family)) {
    if (s.length != 1) raise_rangecheck();
    return color_components(s.family);
  }
  if (is_cie_family(s.family)) return color_components(s.family);
  if (s.family == f.indexed) {
    check_indexed(s, flags);
    count_space(element(s.obj, 1), COLORSPACE_INDEXED_BASE);
    return 1;
  }
  if (s.family == f.separation || s.family == f.devicen) {
    const int n = check_tinted(s, flags);
    count_space(element(s.obj, 2), COLORSPACE_ALTERNATE);
    return n;
  }
  family_undefined();
}

// pattern_kind is cleared first because an inner call for a Pattern base must not see the outer
// pattern state. Each branch then sets its own members.
void install_space(const OBJ& operand, int flags) {
  gstate.pattern_kind = 0;
  const SPACE s = parse_space(operand);
  const COLOR_FAMILIES& f = families();
  if (is_device_family(s.family)) {
    if (s.length != 1) raise_rangecheck();
    static const double initial[4] = {0, 0, 0, 1};
    const double* values = s.family == f.cmyk ? initial : initial + 1;
    dcolor_set_family(gstate.color, s.family);
    dcolor_set_values(gstate.color, values);
    gstate.indexed = 0;
    gstate.separation.reset();
    gstate.cie.reset();
    gstate.colorspace = null_obj();
  } else if (is_cie_family(s.family)) {
    // A CIE space must be exactly [family dict]. The hook builds and installs the space object
    // from the dictionary.
    if (s.length != 2) raise_rangecheck();
    OBJ dict = element(s.obj, 1);
    if (dict.objtype() != DICT) raise_typecheck();
    check_object_access(&dict, NEED_READ);
    // ICCBased has no component count of its own; the PDF reader
    // translates such spaces before they get here.
    if (s.family == f.icc) raise_undefinedresult();
    if (!color_space_hooks.cie_install) family_undefined();
    color_space_hooks.cie_install(s.family, dict);
    gstate.indexed = 0;
    gstate.separation.reset();
    gstate.colorspace = s.obj;
  } else if (s.family == f.indexed) {
    const INDEXED_PARTS parts = check_indexed(s, flags);
    gstate.separation.reset();
    // The base is installed with COLORSPACE_INDEXED_BASE, which leaves out
    // COLORSPACE_ALLOW_INDEXED and so rejects a nested Indexed space. The outer array then
    // replaces the colorspace the base left. Entry 0 becomes the colour, which may run the lookup
    // procedure.
    install_space(element(s.obj, 1), COLORSPACE_INDEXED_BASE);
    gstate.colorspace = s.obj;
    gstate.indexed = 1;
    gstate.hival = parts.hival;
    set_indexed_color(0);
  } else if (s.family == f.pattern) {
    if (!(flags & COLORSPACE_ALLOW_PATTERN)) family_undefined();
    // [/Pattern] alone has no underlying space. [/Pattern base] installs the base, whose colour
    // serves uncoloured patterns.
    if (s.length == 1) {
      gstate.indexed = 0;
      gstate.separation.reset();
      gstate.colorspace = null_obj();
    } else if (s.length == 2) {
      install_space(element(s.obj, 1), COLORSPACE_PATTERN_BASE);
      gstate.colorspace = s.obj;
    } else {
      raise_rangecheck();
    }
    gstate.pattern = null_obj();
    gstate.pattern_kind = 1;
  } else if (s.family == f.separation || s.family == f.devicen) {
    check_tinted(s, flags);
    // The separation object is made before the alternate space is installed. A space that is not
    // direct runs its tint transform at once to give the initial colour.
    common::Ref<SEPARATION> set = separation_create(s.obj);
    install_space(element(s.obj, 2), COLORSPACE_ALTERNATE);
    gstate.colorspace = s.obj;
    gstate.indexed = 0;
    gstate.separation = set;
    if (!set->direct) tint_transform_run();
  } else {
    family_undefined();
  }
  // A new id makes devices drop the colour they converted before.
  dcolor_new_id(gstate.color);
}

// The colour members of the state, put back when an operator fails
// (possibly inside a lookup procedure or tint transform).
class COLOR_ROLLBACK {
public:
  // Snapshots every colour member of gstate, sharing the handles, so put_back can restore them
  // exactly.
  COLOR_ROLLBACK()
      : color_(gstate.color),
        separation_(gstate.separation),
        cie_(gstate.cie),
        colorspace_(gstate.colorspace),
        pattern_(gstate.pattern),
        indexed_(gstate.indexed),
        pattern_kind_(gstate.pattern_kind),
        index_(gstate.index),
        hival_(gstate.hival) {}
  void put_back() {
    gstate.color = color_;
    gstate.separation = separation_;
    gstate.cie = cie_;
    gstate.colorspace = colorspace_.obj;
    gstate.pattern = pattern_.obj;
    gstate.indexed = indexed_;
    gstate.pattern_kind = pattern_kind_;
    gstate.index = index_;
    gstate.hival = hival_;
  }

private:
  DCOLOR color_;
  common::Ref<SEPARATION> separation_;
  common::Ref<CIESPACE> cie_;
  // Held where the collector sees them while PostScript runs.
  STACKOBJECT colorspace_, pattern_;
  std::uint8_t indexed_, pattern_kind_;
  std::int32_t index_, hival_;
};

// Only PS_UNWIND restores the state; it is then rethrown so the error still reaches the
// interpreter.
template <class Body>
void with_rollback(Body&& body) {
  COLOR_ROLLBACK saved;
  try {
    body();
  } catch (const PS_UNWIND&) {
    saved.put_back();
    throw;
  }
}

void check_not_glyph_cache() {
  if (gstate.devicemode == DEVICEMODE_GLYPH_CACHE) raise_undefined();
}

// The operand is popped only after a successful install, so on error it stays on the stack and the
// state is rolled back.
void op_setcolorspace(OBJ*) {
  check_stack_count(1);
  colorspace_install(*opnd(1), COLORSPACE_TOP);
  op_pop(1);
}

// A stored array is returned as it is. Device spaces and a bare Pattern get a new read-only
// one-element array in the current allocation VM. A family of 0 or below is reported as
// DeviceGray.
void op_currentcolorspace(OBJ*) {
  check_room(1);
  if (gstate.colorspace.objtype() != NULLTYPE) {
    ps_push(gstate.colorspace);
    return;
  }
  const int family = gstate.pattern_kind ? families().pattern : dcolor_family(gstate.color);
  NAMEREC* name = system_name(family > 0 ? family : families().gray);
  OBJ array = make_array(1, current_alloc_vm_byte());
  array_elements(array)[0] = name_obj(name);
  array.set_access(ACCESS_READONLY);
  ps_push(array);
}

// The Indexed operand: an integer, or a real clamped to 0..65536 and
// truncated.
std::int32_t index_operand() {
  // Integers are not clamped here; set_indexed_color clamps to 0..hival. Example: 3.7 gives 3,
  // -2.5 gives 0, and 1e9 gives 65536.
  OBJ* o = opnd(1);
  if (o->objtype() == xINT) return get_int(o);
  if (o->objtype() != REAL) raise_typecheck();
  const double v = get_number(o);
  if (std::isnan(v)) raise_undefinedresult();
  return static_cast<std::int32_t>(std::clamp(v, 0.0, 65536.0));
}

// The colour of the space under a pattern, or of a plain space.
void set_space_color() {
  if (gstate.indexed) {
    check_stack_count(1);
    const std::int32_t index = index_operand();
    // The operand leaves before a lookup procedure runs; an error puts it
    // back on the stack as it was.
    const OBJ operand = *opnd(1);
    // Example: at depth 5 with the operand on top, an error pops whatever is above 4 and pushes
    // the operand back. If the procedure left fewer than 4 items, the stack is left as it is.
    const std::int32_t depth = op_count();
    op_pop(1);
    try {
      set_indexed_color(index);
    } catch (const PS_UNWIND&) {
      if (op_count() >= depth - 1) {
        op_pop(op_count() - (depth - 1));
        ps_push(operand);
      }
      throw;
    }
    return;
  }
  // Separation and DeviceN take their tints through op_setcolor_components.
  if (gstate.separation) {
    op_setcolor_components();
    return;
  }
  set_base_color_from_stack();
}

void op_setcolor(OBJ*) {
  check_not_glyph_cache();
  with_rollback([] {
    if (gstate.pattern_kind == 0) {
      set_space_color();
      return;
    }
    // Cleared before the checks; the rollback restores it if any check fails.
    gstate.pattern_kind = 0;
    check_stack_count(1);
    OBJ* dict = opnd(1);
    if (dict->objtype() != DICT) raise_typecheck();
    check_object_access(dict, NEED_READ);
    const int paint_type = color_space_hooks.pattern_paint_type ? color_space_hooks.pattern_paint_type(*dict) : 0;
    // Paint types 1 and 3 install the dictionary itself as the colour. Type 2 also needs colour
    // operands for the underlying space.
    if (paint_type < 1 || paint_type > 3) raise_typecheck();
    if (paint_type == 2) {
      // An uncoloured pattern: the operands under it are its colour.
      const OBJ pattern = *dict;
      // The pattern leaves the stack before the colour operands under it are read, and is pushed
      // back if reading them fails.
      op_pop(1);
      try {
        gstate.pattern_kind = 2;
        set_space_color();
      } catch (const PS_UNWIND&) {
        ps_push(pattern);
        throw;
      }
      gstate.pattern = pattern;
    } else {
      gstate.pattern = *dict;
      gstate.pattern_kind = static_cast<std::uint8_t>(paint_type);
      op_pop(1);
    }
    dcolor_new_id(gstate.color);
  });
}

// setpattern: under a space that is not a Pattern space the space becomes
// [/Pattern current-space] first. An error puts the space back too.
void set_pattern() {
  // In a non-Pattern space the current space is pushed by op_currentcolorspace and wrapped as
  // [/Pattern space] before setcolor runs.
  with_rollback([] {
    if (gstate.pattern_kind == 0) {
      op_currentcolorspace(nullptr);
      // Held as a STACKOBJECT so the collector still sees it after it leaves the stack and while
      // make_array allocates.
      STACKOBJECT base(*opnd(1));
      op_pop(1);
      OBJ space = make_array(2, current_alloc_vm_byte());
      array_elements(space)[0] = name_obj(system_name(families().pattern));
      array_elements(space)[1] = base.obj;
      install_space(space, COLORSPACE_TOP);
    }
    op_setcolor(nullptr);
  });
}

// Pushes one real per component of a device or CIE colour. ICCBased raises undefinedresult; any
// other family writes a console note and raises undefined.
void push_base_color() {
  const COLOR_FAMILIES& f = families();
  const int family = dcolor_family(gstate.color);
  if (family == f.icc) raise_undefinedresult();
  if (!is_device_family(family) && !is_cie_family(family)) {
    err_puts("%%!current base color: " + std::to_string(family) + "!%%\n");
    raise_undefined();
  }
  const int n = dcolor_count(gstate.color);
  check_room(n);
  for (int i = 0; i < n; ++i) push_real(dcolor_value(gstate.color, i));
}

void op_currentcolor(OBJ*) {
  // Kind 0 pushes only the colour. Kind 2 pushes the colour and then the pattern. Kinds 1 and 3
  // push only the pattern.
  if (gstate.pattern_kind == 0 || gstate.pattern_kind == 2) {
    if (gstate.indexed) {
      check_room(1);
      push_int(gstate.index);
    } else if (gstate.separation) {
      separation_push_tints();
    } else {
      push_base_color();
    }
  }
  if (gstate.pattern_kind != 0) {
    check_room(1);
    ps_push(gstate.pattern);
  }
}

// A flag of the colour pipeline; the colour's id changes only when the
// value does, so devices keep their converted colour otherwise.
void set_render_flag(std::uint8_t& flag, bool value) {
  // Example: setting overprint to true while it is already 1 leaves the colour id unchanged, so
  // devices keep their cached colour.
  if ((flag != 0) != value) {
    flag = value ? 1 : 0;
    dcolor_new_id(gstate.color);
  }
}

void op_setoverprint(OBJ*) {
  check_stack_count(1);
  set_render_flag(gstate.overprint, get_bool(opnd(1)));
  op_pop(1);
}
void op_currentoverprint(OBJ*) { push_bool(gstate.overprint != 0); }

// A boolean here; the language's integer 0 or 1 is taken too.
void op_setoverprintmode(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  bool mode;
  // An integer other than 0 or 1 raises rangecheck; any other operand must be a boolean.
  if (o->objtype() == xINT) {
    const std::int32_t v = get_int(o);
    if (v != 0 && v != 1) raise_rangecheck();
    mode = v == 1;
  } else {
    mode = get_bool(o);
  }
  set_render_flag(gstate.overprint_mode, mode);
  op_pop(1);
}
void op_currentoverprintmode(OBJ*) { push_bool(gstate.overprint_mode != 0); }

void op_setcenterrule(OBJ*) {
  check_stack_count(1);
  // Unlike overprint, this does not change the colour id.
  gstate.centerrule = get_bool(opnd(1)) ? 1 : 0;
  op_pop(1);
}
void op_currentcenterrule(OBJ*) { push_bool(gstate.centerrule != 0); }

bool current_space_is_indexed() { return gstate.indexed != 0; }

const OPENTRY color_space_ops[] = {
    {"setcolorspace", op_setcolorspace},
    {"currentcolorspace", op_currentcolorspace},
    {"setcolor", op_setcolor},
    {"currentcolor", op_currentcolor},
    {"setoverprint", op_setoverprint},
    {"currentoverprint", op_currentoverprint},
    {"setoverprintmode", op_setoverprintmode},
    {"currentoverprintmode", op_currentoverprintmode},
    {"setcenterrule", op_setcenterrule},
    {"currentcenterrule", op_currentcenterrule},
};

}  // namespace

NAMEREC* colorspace_family_name(const OBJ& element) {
  OBJ e = element;
  load_if_pdfref(&e);
  if (e.objtype() == LITNAME) return name_record(e);
  if (e.objtype() != STRING) raise_typecheck();
  check_object_access(&e, NEED_READ);
  // A string is looked up in the name table, or added to it, so strings and names give the same
  // record.
  return name_lookup_or_add(string_bytes(e), e.size);
}

// The procedure object is held as a STACKOBJECT so the collector sees it while it runs.
// current_scan_stream is restored whether the procedure returns normally or unwinds.
void run_color_procedure(const OBJ& proc, int operands) {
  STACKOBJECT held(proc);
  FILTER* scanning = current_scan_stream;
  try {
    OPERAND_FLOOR floor(operands);
    interpret(held.obj);
  } catch (const PS_UNWIND&) {
    current_scan_stream = scanning;
    throw;
  }
  current_scan_stream = scanning;
  // A Ctrl+C ends the procedure without an error, as if it had returned:
  // the operator that called it must not take its half-made result and go
  // on calling it (a spot function's cell can take a million samples).
  if (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC) raise_terminated();
}

// Joins the enclosing batch when no fence has been opened since that batch began (its level equals
// the open count). Otherwise this batch becomes current, and its fence is opened only if a
// procedure runs.
FENCED_PROCEDURE_BATCH::FENCED_PROCEDURE_BATCH()
    : fences_outside_(PROCEDURE_FENCE::open_count()), outer_(current_) {
  if (outer_ && outer_->level() == fences_outside_) {
    joined_ = true;
    return;
  }
  current_ = this;
}

// A joined batch changes nothing. An owning batch restores the outer one and leaves its fence if
// it opened one.
FENCED_PROCEDURE_BATCH::~FENCED_PROCEDURE_BATCH() {
  if (joined_) return;
  current_ = outer_;
  if (fence_) fence_->leave();
}

void run_fenced_color_procedure(const OBJ& proc, int operands) {
  FENCED_PROCEDURE_BATCH* batch = FENCED_PROCEDURE_BATCH::current_;
  // At the batch's own level: no fence opened since it began, but its own.
  if (batch && PROCEDURE_FENCE::open_count() == batch->level()) {
    if (!batch->fence_) batch->fence_.emplace();
    // Calls the procedure makes in turn are not of the batch.
    struct OUTSIDE_BATCH {
      FENCED_PROCEDURE_BATCH* batch;
      ~OUTSIDE_BATCH() { FENCED_PROCEDURE_BATCH::current_ = batch; }
    } outside{batch};
    // Cleared while the procedure runs, so a procedure it calls in turn opens its own fence
    // instead of using the batch's. The guard puts the batch back even on error.
    FENCED_PROCEDURE_BATCH::current_ = nullptr;
    run_color_procedure(proc, operands);
    return;
  }
  PROCEDURE_FENCE fence;
  run_color_procedure(proc, operands);
  fence.leave();
}

void colorspace_set_pattern() { set_pattern(); }

int colorspace_component_count(const OBJ& space, int flags) { return count_space(space, flags); }

void colorspace_install(const OBJ& space, int flags) {
  with_rollback([&] { install_space(space, flags); });
}

void set_indexed_color(std::int32_t index) {
  // Example: with hival 255, index 300 becomes 255. The stored index is the clamped one, which is
  // what currentcolor reports.
  index = std::clamp(index, 0, gstate.hival);
  gstate.index = index;
  OBJ indexed = gstate.colorspace;
  // Under a pattern the colorspace is [/Pattern [/Indexed ...]], so the Indexed array is element
  // 1.
  if (gstate.pattern_kind != 0) indexed = element(indexed, 1);
  const int n = gstate.separation ? gstate.separation->count() : dcolor_count(gstate.color);
  const OBJ lookup = element(indexed, 3);
  if (lookup.objtype() != STRING) {
    check_room(1);
    const std::int32_t below = op_count();
    push_int(index);
    // Writers build their index tables through here in the middle of an image.
    run_fenced_color_procedure(lookup, 1);
    // The results must be the procedure's own, not operands under it.
    if (op_count() - below < n) raise_stackunderflow();
    if (gstate.separation)
      op_setcolor_components();
    else
      set_base_color_from_stack();
    return;
  }
  // The entry needs n * (index + 1) bytes, computed in 64 bits. Example: n = 3 and index 255 need
  // 768 bytes.
  if (static_cast<std::int64_t>(n) * (index + 1) > lookup.size) raise_rangecheck();
  const std::uint8_t* bytes = string_bytes(lookup) + static_cast<std::int64_t>(index) * n;
  if (gstate.separation) {
    check_room(n);
    // Bytes map to 0..1 by a factor of 1/255.
    for (int i = 0; i < n; ++i) push_real(bytes[i] * 0.00392156862745098);
    op_setcolor_components();
    return;
  }
  double values[4];
  for (int i = 0; i < n; ++i) values[i] = bytes[i] * 0.00392156862745098;
  dcolor_set_values(gstate.color, values);
  dcolor_new_id(gstate.color);
}

void set_base_color_from_stack() {
  const int family = dcolor_family(gstate.color);
  const int n = dcolor_count(gstate.color);
  check_stack_count(n);
  // CIE operands are only checked as numbers here; the hook reads all n from the stack and sets
  // the colour.
  if (is_cie_family(family) && family != families().icc && color_space_hooks.cie_set_color) {
    for (int i = 1; i <= n; ++i) graphics_number(i);
    color_space_hooks.cie_set_color(n);
  } else if (is_device_family(family)) {
    double values[4];
    // Operand n - i is read for values[i], so the deepest operand becomes the first component.
    // get_unit_real reads it as a unit value.
    for (int i = 0; i < n; ++i) values[i] = get_unit_real(n - i);
    dcolor_set_values(gstate.color, values);
  } else {
    err_puts("%%!set base color: " + std::to_string(family) + "!%%\n");
    raise_undefined();
  }
  dcolor_new_id(gstate.color);
  op_pop(n);
}

void setcolor_from_stack() { op_setcolor(nullptr); }

void register_color_space_operators() {
  register_operators(OPDICT::system, color_space_ops);
  // Lets the JPX decoder ask whether the current space is Indexed.
  jpx_current_space_is_indexed = current_space_is_indexed;
}

}  // namespace q5
