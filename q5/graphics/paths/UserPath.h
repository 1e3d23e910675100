// User paths (paths given as one operand), the insideness tests and the
// rectangle operators.
//
// Every operator here sets aside what it changes (the current path, the CTM
// through gsave) and puts it back when an error ends it, so an error leaves
// the graphics state and the operands as they were.
#pragma once

#include "q5/core/vm/Obj.h"
#include "q5/graphics/paths/Path.h"

namespace q5 {

// Appends the user path `upath` (ordinary or encoded) to the current path
// through the CTM. typecheck for a malformed user path, invalidaccess for
// one that may not be read. On an error the current path is put back as it
// was before the call.
void upath_interpret(const OBJ& upath);

// 1 when the inside of the current path (even-odd with flag bit 0, else
// nonzero) and the inside of `other` (even-odd with bit 1) overlap. The
// other path is consumed.
bool paths_intersect(int flags, PATHREF& other);

// The size of a point's aperture in the insideness tests: the device pixel
// holding the point, shrunk so that a point on a pixel's right or top edge
// tests the next pixel.
constexpr double APERTURE_SIDE = 0.9999990463256836;

// Registers the user-path, insideness and rectangle operators in systemdict.
void register_user_path_operators();

}  // namespace q5
