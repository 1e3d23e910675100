/*
 * Implements makepattern, setpattern and execform, and paints tiling patterns cell by cell for
 * pattern_fill. makepattern stores a pattern-space graphics state in a read-only copy of the
 * dictionary, and every later fill installs that state over the fill's clip and page settings.
 * tile counts the lattice cells whose box can meet the clip's box before running any PaintProc. It
 * charges that count to cells_in_outer_fill, a budget shared through fill_nesting by a fill and
 * the fills its PaintProcs start. execform runs a form's PaintProc under its Matrix and BBox, then
 * cuts the operand stack back to just below the form.
 */
#include "q5/graphics/paint/Pattern.h"

#include <cmath>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/GStackDepth.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateObjects.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

PATTERN_HOOKS pattern_hooks;

namespace {

// Only ever incremented, once per cell paint_cells reaches (even one whose clip turns out empty),
// and read by pattern_cells_visited.
std::int64_t cells_visited = 0;
// Cells counted by the fills running now, outermost first; the budget of
// MAX_PATTERN_CELLS is shared by a fill and the fills its PaintProcs make.
std::int64_t cells_in_outer_fill = 0;
// Depth of pattern_fill calls now running; only the call that raises it from 0 resets the shared
// budget, and it is lowered on both normal and unwinding exits.
int fill_nesting = 0;
// Each makepattern takes the next value, so two instances made from one dictionary get different
// ids.
std::int32_t next_pattern_id = 1;

// The four numbers of a BBox entry: typecheck for a non-array or a
// non-number, invalidaccess for one that may not be read, rangecheck for
// another length.
BBOX box_entry(const OBJ& dict) {
  OBJ* array = dict_get_required(dict, name_obj("BBox"));
  if (!is_array_object(array)) error_typecheck();
  check_object_access(array, NEED_READ);
  if (array->size != 4) error_rangecheck();
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = get_number(&array_elements(*array)[i]);
    // A coordinate that is infinite or NaN is a rangecheck.
    if (!std::isfinite(v[i])) error_rangecheck();
  }
  BBOX box;
  box.llx = v[0];
  box.lly = v[1];
  box.urx = v[2];
  box.ury = v[3];
  return box;
}

double step_entry(const OBJ& dict, const char* name) {
  const double step = dict_get_number(dict, name_obj(name));
  // A zero step is refused because lattice_cells divides by both steps; a negative step passes,
  // since the lattice code orders the divided box with min and max.
  if (step == 0 || !std::isfinite(step)) error_rangecheck();
  return step;
}

void concat_to_ctm(const MATRIX& m) {
  // The pattern matrix goes in front of the CTM (m × CTM), as concat does.
  matrix_multiply(m, gstate.ctm, gstate.ctm);
  ctm_changed();
}

// ---- makepattern ----

void op_makepattern(OBJ*) {
  check_stack_count(2);
  OBJ dict = *check_operand_type(2, DICT);
  check_object_access(&dict, NEED_READ);
  OBJ* matrix_operand = check_matrix_operand(1, NEED_READ);
  const MATRIX matrix = matrix_from_array(matrix_operand);

  std::uint8_t kind = PATTERN_SHADING;
  // PatternType 2 keeps kind 3; for type 1 the PaintType (1 coloured, 2 uncoloured) becomes the
  // kind, and BBox and the steps are checked here, so a bad tiling dictionary fails at makepattern
  // rather than at its first fill.
  if (dict_get_int_range(dict, name_obj("PatternType"), 1, 2) == 1) {
    kind = static_cast<std::uint8_t>(dict_get_int_range(dict, name_obj("PaintType"), 1, 2));
    dict_get_int_range(dict, name_obj("TilingType"), 1, 3);
    pattern_check_dict(dict);
    dict_get_typed(dict, name_obj("PaintProc"), ARRAY);
  }

  OBJ copy;
  // The extra slot holds /Implementation.
  dict_create(&copy, static_cast<std::int32_t>(dict_header(dict)->count) + 1, current_alloc_vm_byte());
  STACKOBJECT held(copy);
  dict_copy_entries(copy, dict);
  // The slot exists before anything else is allocated.
  dict_put(copy, name_obj("Implementation"), null_obj(), NEED_WRITE);
  dict_header(copy)->kind = kind;

  // The gsave is never matched by a grestore here; the gstate object captured below is this
  // pattern-space state, and at_gstack_depth returns the stack to its entry depth.
  at_gstack_depth([&] {
    op_gsave();
    concat_to_ctm(matrix);
    path_release(gstate.path);
    gstate.path_flags &= ~1;
    // Pattern space has no clip: the fill's area becomes it.
    gstate.clip.reset();
    gstate.clip_outline.reset();
    gstate.clip_rule = 0;
    clip_update_size();
    OBJ implementation = make_array(2, current_alloc_vm_byte());
    STACKOBJECT held_implementation(implementation);
    array_elements(implementation)[0] = int_obj(next_pattern_id++);
    array_elements(implementation)[1] = make_gstate_object();
    dict_put(copy, name_obj("Implementation"), implementation, NEED_WRITE);
  });

  // Made read-only only after the last dict_put, which needs write access.
  dict_set_access(dict_header(copy), ACCESS_READONLY);
  // The operands are popped only once everything has succeeded, so an error leaves them on the
  // stack.
  op_pop(2);
  ps_push(copy);
}

void op_setpattern(OBJ*) {
  check_stack_count(1);
  colorspace_set_pattern();
}

// ---- pattern_fill ----

// The colour of an uncoloured pattern's fill, carried into pattern space.
struct BASE_COLOR {
  DCOLOR color;
  common::Ref<SEPARATION> separation;
  common::Ref<CIESPACE> cie;
  OBJ space;
  std::uint8_t indexed;
  std::int32_t index, hival;
};

BASE_COLOR take_base_color() {
  BASE_COLOR c{gstate.color, gstate.separation, gstate.cie, null_obj(), gstate.indexed, gstate.index, gstate.hival};
  OBJ space = gstate.colorspace;
  // [/Pattern base]: the base; [/Pattern] alone keeps the colour as it is.
  if (is_array_object(&space)) {
    check_object_access(&space, NEED_READ);
    if (space.size >= 2) c.space = *array_element(&space, 1);
  }
  // A device space is kept as no space, as setcolorspace keeps it, so that
  // currentcolorspace builds its array.
  if (!is_array_object(&c.space) || c.space.size < 2) c.space = null_obj();
  return c;
}

void put_base_color(const BASE_COLOR& c) {
  gstate.color = c.color;
  gstate.separation = c.separation;
  gstate.cie = c.cie;
  gstate.colorspace = c.space;
  gstate.indexed = c.indexed;
  gstate.index = c.index;
  gstate.hival = c.hival;
  gstate.pattern_kind = 0;
  gstate.pattern = null_obj();
  dcolor_new_id(gstate.color);
}

}  // namespace

void pattern_install_state(const OBJ& state_object, OUTDEVICE* device) {
  // Starts from the pattern's saved state and then takes the clip and every page-device field from
  // the current state, so the pattern paints within the fill's clip.
  GSTATE s = gstate_of(state_object);
  s.saved_by_save = gstate.saved_by_save;
  s.clip = gstate.clip;
  s.clip_outline = gstate.clip_outline;
  s.clip_rule = gstate.clip_rule;
  s.devicemode = gstate.devicemode;
  s.process_colormodel = gstate.process_colormodel;
  s.page_defaults = gstate.page_defaults;
  s.default_matrix = gstate.default_matrix;
  s.page_box = gstate.page_box;
  s.device_flags = gstate.device_flags;
  s.pagedevice = gstate.pagedevice;
  s.page_width = gstate.page_width;
  s.page_height = gstate.page_height;
  s.page_xoffset = gstate.page_xoffset;
  s.page_yoffset = gstate.page_yoffset;
  s.orientation = gstate.orientation;
  s.outdev = device ? device : gstate.outdev;
  gstate = std::move(s);
  clip_update_size();
}

namespace {

struct CELL_RANGE {
  std::int64_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
  // Empty when either range is inverted; the defaults (0, -1) give 0.
  std::int64_t count() const { return i1 < i0 || j1 < j0 ? 0 : (i1 - i0 + 1) * (j1 - j0 + 1); }
};

// The cells whose box can meet the clip's box, in lattice units (pattern
// space divided by the steps, as through the CTM with its rows scaled by
// them; dividing afterwards keeps tiny or huge steps from making that
// matrix singular in floating point).
CELL_RANGE lattice_cells(const PATTERN_CELL_STEPS& cs) {
  CELL_RANGE r;
  // Written as a negated comparison so a NaN determinant also yields the empty range.
  if (!(std::fabs(matrix_determinant(gstate.ctm)) > 1e-12)) return r;  // a collapsed pattern space paints nothing
  MATRIX inverse;
  matrix_invert(gstate.ctm, inverse);
  BBOX clip;
  for (const PATHNODE* n = gstate.clip ? gstate.clip->tail : nullptr; n; n = n->next) {
    if (n->kind == PK_MOVETO && (!n->next || n->next->kind == PK_MOVETO)) continue;  // a lone moveto
    const POINT p = matrix_transform_point(inverse, n->x, n->y);
    const double u = p.x / cs.xstep, v = p.y / cs.ystep;
    clip.llx = std::min(clip.llx, u);
    clip.lly = std::min(clip.lly, v);
    clip.urx = std::max(clip.urx, u);
    clip.ury = std::max(clip.ury, v);
  }
  if (clip.llx > clip.urx) return r;
  const double cx0 = cs.bbox.llx / cs.xstep, cx1 = cs.bbox.urx / cs.xstep;
  const double cy0 = cs.bbox.lly / cs.ystep, cy1 = cs.bbox.ury / cs.ystep;
  const BBOX cell{std::min(cx0, cx1), std::min(cy0, cy1), std::max(cx0, cx1), std::max(cy0, cy1)};
  // Cell i spans i + cell.llx to i + cell.urx, so it can meet the clip when i ≥ clip.llx −
  // cell.urx and i ≤ clip.urx − cell.llx. Example: BBox 0..10, XStep 10 gives a cell of 0..1; a
  // clip from u = 0.5 to 3.2 gives i0 = ceil(−0.5) = 0 and i1 = floor(3.2) = 3, so cells 0 to 3.
  const double i0 = std::ceil(clip.llx - cell.urx), i1 = std::floor(clip.urx - cell.llx);
  const double j0 = std::ceil(clip.lly - cell.ury), j1 = std::floor(clip.ury - cell.lly);
  if (i1 < i0 || j1 < j0) return r;
  // Cell numbers stay exact in doubles and their products in 64 bits.
  constexpr double kLimit = 1e15;
  // Computed in double so that a huge range is caught here rather than overflowing the 64-bit
  // product in count().
  const double wide = (i1 - i0 + 1) * (j1 - j0 + 1);
  if (!(std::fabs(i0) < kLimit && std::fabs(i1) < kLimit && std::fabs(j0) < kLimit && std::fabs(j1) < kLimit) ||
      wide > static_cast<double>(MAX_PATTERN_CELLS))
    raise_limitcheck();
  r.i0 = static_cast<std::int64_t>(i0);
  r.i1 = static_cast<std::int64_t>(i1);
  r.j0 = static_cast<std::int64_t>(j0);
  r.j1 = static_cast<std::int64_t>(j1);
  return r;
}

void paint_cells(const OBJ& pattern, const OBJ& proc, const PATTERN_CELL_STEPS& cs, const CELL_RANGE& r) {
  const MATRIX base = gstate.ctm;
  for (std::int64_t j = r.j0; j <= r.j1; ++j) {
    for (std::int64_t i = r.i0; i <= r.i1; ++i) {
      // Cells whose clip is empty run no PostScript, so the loop watches
      // Ctrl+C itself.
      if (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC) raise_terminated();
      ++cells_visited;
      at_gstack_depth([&] {
        PROCEDURE_FENCE fence;
        // Each cell's translation is computed afresh from the saved CTM, not accumulated, so no
        // rounding builds up across a row. Example: i = 2, XStep 10 and a = 1 move tx by 20.
        const double dx = static_cast<double>(i) * cs.xstep, dy = static_cast<double>(j) * cs.ystep;
        gstate.ctm.tx = base.tx + dx * base.a + dy * base.c;
        gstate.ctm.ty = base.ty + dx * base.b + dy * base.d;
        ctm_changed();
        path_release(gstate.path);
        clip_to_user_box(cs.bbox);
        // The cell box lies outside the fill's clip, so PaintProc is not run.
        if (path_empty(gstate.clip)) return;
        fence.seal();
        check_room(1);
        ps_push(pattern);
        run_color_procedure(proc, 1);
        fence.leave();
      });
    }
  }
}

void tile(int rule, OUTDEVICE* device, const OBJ& pattern) {
  // Read and checked before the gsave, so a malformed pattern fails with the stack untouched.
  const OBJ state_object = pattern_fill_state_object(pattern);
  STACKOBJECT proc(*dict_get_required(pattern, name_obj("PaintProc")));
  const PATTERN_CELL_STEPS cs = pattern_check_dict(pattern);

  op_gsave();
  clip_current_path(rule);
  // The filled area lies wholly outside the clip; the gsave is undone by the caller's
  // at_gstack_depth.
  if (path_empty(gstate.clip)) return;
  const bool uncoloured = gstate.pattern_kind == PATTERN_UNCOLOURED;
  BASE_COLOR base;
  STACKOBJECT base_space(null_obj());
  if (uncoloured) {
    // Taken before pattern_install_state replaces the whole graphics state; base_space keeps the
    // base space object on the stack meanwhile.
    base = take_base_color();
    base_space.obj = base.space;
  }
  pattern_install_state(state_object, device);
  if (uncoloured) put_base_color(base);

  const CELL_RANGE r = lattice_cells(cs);
  // Checked before any cell runs. Example: an outer fill has counted 3 million cells and a
  // PaintProc's fill asks for 2 million more; 5 million exceeds MAX_PATTERN_CELLS, which raises a
  // limitcheck.
  if (cells_in_outer_fill + r.count() > MAX_PATTERN_CELLS) raise_limitcheck();
  cells_in_outer_fill += r.count();
  paint_cells(pattern, proc.obj, cs, r);
}

// ---- execform ----

void op_execform(OBJ*) {
  check_stack_count(1);
  const OBJ form = *check_operand_type(1, DICT);
  check_object_access(&form, NEED_READ);
  dict_get_int_range(form, name_obj("FormType"), 1, 1);
  OBJ* box = dict_get_required(form, name_obj("BBox"));
  if (!is_array_object(box)) error_typecheck();
  check_object_access(box, NEED_READ);
  if (box->size != 4) error_rangecheck();
  BBOX bbox;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = get_number(&array_elements(*box)[i]);
  bbox.llx = v[0];
  bbox.lly = v[1];
  bbox.urx = v[2];
  bbox.ury = v[3];
  // XUID is optional but must be an array when present.
  dict_get_typed_opt(form, name_obj("XUID"), ARRAY, nullptr);
  OBJ* matrix = dict_get_required(form, name_obj("Matrix"));
  if (!is_array_object(matrix) || matrix->size != 6) error_typecheck();
  check_object_access(matrix, NEED_READ);
  const MATRIX m = matrix_from_array(matrix);
  STACKOBJECT proc(*dict_get_required(form, name_obj("PaintProc")));
  if (!proc.obj.is_exec()) error_typecheck();

  // PaintProc finds the form on the stack; whatever it leaves goes, the
  // form with it.
  const std::int32_t below = op_count() - 1;
  auto cut_stack = [below] {
    if (op_count() > below) op_pop(op_count() - below);
  };
  try {
    at_gstack_depth([&] {
      PROCEDURE_FENCE fence;
      concat_to_ctm(m);
      path_release(gstate.path);
      clip_to_user_box(bbox);
      fence.seal();
      // execform keeps nothing of its own below the form: the PaintProc
      // reaches what the program has there, as ever.
      run_color_procedure(proc.obj, op_count());
      fence.leave();
    });
  } catch (const PS_UNWIND&) {
    cut_stack();
    throw;
  }
  cut_stack();
}

const OPENTRY pattern_ops[] = {
    {"makepattern", op_makepattern},
    {"setpattern", op_setpattern},
    {"execform", op_execform},
};

}  // namespace

PATTERN_CELL_STEPS pattern_check_dict(const OBJ& dict) {
  PATTERN_CELL_STEPS cs;
  cs.bbox = box_entry(dict);
  // The negated form also rejects NaN; an equal or inverted pair of edges is a rangecheck.
  if (!(cs.bbox.llx < cs.bbox.urx && cs.bbox.lly < cs.bbox.ury)) raise_rangecheck();
  cs.xstep = step_entry(dict, "XStep");
  cs.ystep = step_entry(dict, "YStep");
  return cs;
}

int pattern_kind_of(const OBJ& dict) {
  if (dict.objtype() != DICT) return 0;
  const std::uint8_t kind = dict_header(dict)->kind;
  // A header kind outside 1..3 counts as no pattern.
  return kind >= PATTERN_COLOURED && kind <= PATTERN_SHADING ? kind : 0;
}

namespace {

OBJ implementation_element(const OBJ& pattern, int index) {
  const OBJ* implementation = dict_get(pattern, name_obj("Implementation"));
  if (!implementation || !is_array_object(implementation) || implementation->size != 2)
    raise_typecheck();
  OBJ a = *implementation;
  return *array_element(&a, index);
}

}  // namespace

std::int32_t pattern_instance_id(const OBJ& pattern) {
  const OBJ id = implementation_element(pattern, 0);
  if (id.objtype() != xINT) raise_typecheck();
  return id.ivalue();
}

OBJ pattern_state_object(const OBJ& pattern) {
  const OBJ state = implementation_element(pattern, 1);
  if (state.objtype() != PSGSTATE) raise_typecheck();
  return state;
}

OBJ pattern_fill_state_object(const OBJ& pattern) {
  OBJ* implementation = dict_get_typed(pattern, name_obj("Implementation"), ARRAY);
  if (implementation->size != 2) error_typecheck();
  const OBJ state_object = array_elements(*implementation)[1];
  if (state_object.objtype() != PSGSTATE) error_typecheck();
  return state_object;
}

void pattern_install_cell_state(const OBJ& state_object, OUTDEVICE* device, bool uncoloured) {
  // Only the colour value is kept; separation, CIE and colour-space fields come from the pattern's
  // state.
  const DCOLOR base = gstate.color;
  pattern_install_state(state_object, device);
  if (!uncoloured) return;
  gstate.color = base;
  gstate.pattern_kind = 0;
  gstate.pattern = null_obj();
  dcolor_new_id(gstate.color);
}

void pattern_clip_to_cell(const BBOX& b) {
  PATHREF box;
  // Each corner goes through the CTM separately, so under rotation or skew the clip is a
  // parallelogram in device space.
  const double corners[4][2] = {{b.llx, b.lly}, {b.urx, b.lly}, {b.urx, b.ury}, {b.llx, b.ury}};
  for (int k = 0; k < 4; ++k)
    path_append_point(box, matrix_transform_point(gstate.ctm, corners[k][0], corners[k][1]), k ? PK_LINETO : PK_MOVETO);
  path_close(box);
  // Replaces the clip outright instead of intersecting it with the current clip.
  gstate.clip = box;
  gstate.clip_outline.reset();
  gstate.clip_rule = 0;
  clip_update_size();
  path_release(gstate.path);
}

void pattern_fill(int rule, OUTDEVICE* device) {
  if (path_empty(gstate.path)) return;
  // A Pattern space's initial colour, the null pattern, paints nothing.
  if (pattern_kind_of(gstate.pattern) == 0) return;
  if (gstate.pattern_kind == PATTERN_SHADING) {
    if (pattern_hooks.fill_shading) pattern_hooks.fill_shading(rule, device);
    return;
  }
  STACKOBJECT pattern(gstate.pattern);
  // Only the outermost fill resets the budget; nested fills add to it.
  if (fill_nesting++ == 0) cells_in_outer_fill = 0;
  try {
    at_gstack_depth([&] { tile(rule, device, pattern.obj); });
  } catch (const PS_UNWIND&) {
    --fill_nesting;
    throw;
  }
  --fill_nesting;
}

std::int64_t pattern_cells_visited() { return cells_visited; }

void register_pattern_operators() {
  register_operators(OPDICT::system, pattern_ops);
  // Lets colour-space code ask for a dictionary's pattern kind through pattern_kind_of.
  color_space_hooks.pattern_paint_type = pattern_kind_of;
}

}  // namespace q5
