// Painting code that saves graphics states as it goes runs inside
// at_gstack_depth, so that whatever ends it leaves the graphics-state stack
// as it found it.
#pragma once

#include "q5/core/language/Errors.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

// Runs body; an error returns the graphics-state stack to the depth it had
// before and is raised again. At the end the stack is back at that depth.
template <class Body>
void at_gstack_depth(Body&& body) {
  const int depth = gstack_depth();
  try {
    body();
  } catch (const PS_UNWIND&) {
    grestore_to(depth);
    throw;
  }
  grestore_to(depth);
}

}  // namespace q5
