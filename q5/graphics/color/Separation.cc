#include "q5/graphics/color/Separation.h"

#include <algorithm>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"

namespace q5 {

namespace {

OBJ separation_element(const OBJ& array, int i) {
  OBJ a = array;
  OBJ e = *array_element(&a, i);
  load_if_pdfref(&e);
  return e;
}

bool device_paints(NAMEREC* name) { return gstate.outdev && gstate.outdev->has_colorant(name->view()); }

// The set of the current space, private to the state before a change.
SEPARATION& own_separation() {
  if (gstate.separation->RefCount() > 1) gstate.separation = common::MakeRef<SEPARATION>(*gstate.separation);
  return *gstate.separation;
}

// The Separation or DeviceN array of the current space: the space itself,
// or the base of a Pattern space, or the base of an Indexed one.
OBJ tinted_space() {
  OBJ space = gstate.colorspace;
  if (gstate.pattern_kind != 0) space = separation_element(space, 1);
  if (gstate.indexed) space = separation_element(space, 1);
  return space;
}

// The n tints are the top operands: the transform runs on them and must
// leave at least as many numbers as the alternate space has components.
void run_tint_transform(int n) {
  const std::int32_t below = op_count() - n;
  run_fenced_color_procedure(separation_element(tinted_space(), 3), n);
  if (op_count() - below < dcolor_count(gstate.color)) raise_stackunderflow();
  set_base_color_from_stack();
}

}  // namespace

common::Ref<SEPARATION> separation_create(const OBJ& space) {
  OBJ s = space;
  if (s.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&s, NEED_READ);
  if (s.size != 4) raise_rangecheck();
  OBJ family = separation_element(s, 0);
  if (family.objtype() != LITNAME) raise_typecheck();
  const int f = name_record(family)->index;
  auto set = common::MakeRef<SEPARATION>();
  OBJ names = separation_element(s, 1);
  if (f == color_families().separation) {
    NAMEREC* name = colorspace_family_name(names);
    set->colorants.assign(1, 0);
    set->tints.assign(1, 1.0);
    set->none = name->view() == "None";
    if (device_paints(name)) {
      set->colorants[0] = name->index;
      set->direct = true;
    }
    return set;
  }
  if (f != color_families().devicen) raise_typecheck();
  if (names.objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(&names, NEED_READ);
  if (names.size < 1 || names.size > MAX_DEVICEN_COLORANTS) raise_rangecheck();
  set->colorants.assign(names.size, 0);
  set->tints.assign(names.size, 1.0);
  std::vector<NAMEREC*> records;
  for (int i = 0; i < names.size; ++i) records.push_back(colorspace_family_name(separation_element(names, i)));
  bool direct = true;
  for (int i = 0; i < names.size && direct; ++i) {
    direct = device_paints(records[i]);
    if (direct) set->colorants[i] = records[i]->index;
  }
  set->direct = direct;
  set->none = std::all_of(records.begin(), records.end(), [](NAMEREC* r) { return r->view() == "None"; });
  if (!direct) std::fill(set->colorants.begin(), set->colorants.end(), 0);
  return set;
}

bool separation_marks_nothing() { return gstate.separation && gstate.separation->none; }

bool separation_is_direct() { return gstate.separation && gstate.separation->direct; }

void separation_push_tints() {
  const SEPARATION& set = *gstate.separation;
  check_room(set.count());
  for (double t : set.tints) push_real(t);
}

void op_setcolor_components() {
  if (!gstate.separation) raise_undefined();
  const int n = gstate.separation->count();
  check_stack_count(n);
  double tints[MAX_DEVICEN_COLORANTS];
  for (int i = 0; i < n; ++i) tints[i] = get_unit_real(n - i);
  SEPARATION& set = own_separation();
  std::copy(tints, tints + n, set.tints.begin());
  if (set.direct) {
    op_pop(n);
    dcolor_new_id(gstate.color);
    return;
  }
  // The transform sees the tints as stored, so the alternate colour and
  // the tints agree.
  for (int i = 0; i < n; ++i) *opnd(n - i) = real_obj(tints[i]);
  run_tint_transform(n);
}

void tint_transform_run() {
  separation_push_tints();
  run_tint_transform(gstate.separation->count());
}

}  // namespace q5
