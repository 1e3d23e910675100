/*
 * Holds the current graphics state and a fixed array stack of saved copies, with gsp pointing at
 * the first free slot. gsave and save both push through push_copy; save also marks its slot.
 * grestore and grestoreall restore from the stack but leave a marked slot in place, and a forced
 * pop such as gstate_restore_level's removes it. graphics_init empties the stack and pushes the
 * base save slot.
 */
#include "q5/graphics/GStateStack.h"

#include "q5/core/Checks.h"
#include "q5/core/Errors.h"
#include "q5/core/GraphicsLink.h"
#include "q5/core/OutDevice.h"
#include "q5/core/Operators.h"

namespace q5 {

GSTATE gstate;
GSTATE gstack[GSTACK_SLOTS];
GSTATE* gsp = gstack;
BLOCKPOOL edge_pool;

namespace {

void push_copy(bool by_save) {
  // With 63 slots in use this raises limitcheck before anything is written.
  if (gstack_depth() >= GSTACK_MAX_IN_USE) raise_limitcheck();
  *gsp = gstate;
  gsp->saved_by_save = by_save ? 1 : 0;
  ++gsp;
}

OUTDEVICE* current_device() { return gstate.outdev; }

const OPENTRY gstate_ops[] = {
    {"gsave", op_gsave},
    {"grestore", op_grestore},
    {"grestoreall", op_grestoreall},
};

}  // namespace

void op_gsave(OBJ*) { push_copy(false); }

void gstate_pop(bool force) {
  Q5_CHECK(gsp > gstack);
  GSTATE& top = gsp[-1];
  // The state is copied even when the slot stays, so grestore at a save slot still returns to the
  // saved copy.
  gstate = top;
  if (top.saved_by_save && !force) return;
  top = GSTATE{};
  --gsp;
}

void op_grestore(OBJ*) { gstate_pop(false); }

void op_grestoreall(OBJ*) {
  while (gsp > gstack && !gsp[-1].saved_by_save) gstate_pop(false);
  if (gsp > gstack) gstate_pop(false);
}

void grestore_to(int depth) {
  while (gstack_depth() > depth) {
    gstate_pop(false);
    // A marked slot is not popped, so without this break the depth would never drop and the loop
    // would not end.
    if (gstate.saved_by_save) break;
  }
}

void gstate_save() { push_copy(true); }

void gstate_restore_level() {
  if (gsp == gstack) return;  // the base slot is gone already (a finished job)
  op_grestoreall();
  // Forced, to remove the save slot that grestoreall left on top.
  gstate_pop(true);
}

void graphics_init() {
  gstate.devicemode = DEVICEMODE_PAGE;
  while (gsp > gstack) *--gsp = GSTATE{};
  edge_pool.free_all();
  gstate_save();  // the base slot, which grestore never pops
}

void start_output_device() {
  Q5_CHECK(gstate.outdev);
  gstate.outdev->begin_job();
}

void register_graphics_state() {
  register_operators(OPDICT::system, gstate_ops);
  graphics_link.save_gstate = gstate_save;
  graphics_link.restore_gstate = gstate_restore_level;
  graphics_link.init = graphics_init;
  graphics_link.release_edge_pool = [] { edge_pool.free_all(); };
  graphics_link.current_device = current_device;
}

}  // namespace q5
