// A core source that reaches up into the graphics layer.
#include "q5/core/vm/Obj.h"
#include "q5/graphics/state/GState.h"
