// Graphics-state objects: gstate, currentgstate and setgstate.
//
// An object is a small VM cell (its type PSGSTATE) that refers to a whole
// GSTATE on the C++ heap, since the state's counted members cannot live in
// VM. Each state is released exactly once: by the restore that frees the
// cell's save level, or by the collector when nothing reaches the cell.
// Changing an object made under an older save level records its contents
// first, and restore puts them back.
#pragma once

#include "q5/core/vm/Obj.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

// A new object holding a copy of the current graphics state (invalidaccess
// in global allocation mode).
OBJ make_gstate_object();
// The state an object holds (the operand must be a PSGSTATE object).
GSTATE& gstate_of(const OBJ& o);
// Copies `source` into the object, recording its old contents when the
// object was made or last recorded under an older save level.
void gstate_copy(const OBJ& o, const GSTATE& source);

// How many objects hold a state now (tests).
std::size_t gstate_objects_alive();

// Forgets (releases) every object: the VM is being reset.
void gstate_objects_reset();

void register_gstate_objects();

}  // namespace q5
