// The interpreter harness with graphics, images and fonts joined, and the
// internal font operators reachable under their plain names.
#pragma once

#include "q5/core/vm/Collector.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {

inline void register_font_harness_modules() {
  register_save();
  register_collector();
  register_graphics_state();
  register_image_operators();
  register_fonts();
}

// An operator of internaldict put into userdict under its name.
inline void expose_internal_operator(const char* name) {
  const OBJ key = name_obj(std::string_view(name));
  dict_put(roots.userdict, key, *dict_get(roots.internaldict, key), NEED_WRITE);
}

}  // namespace q5::testing
