// The interpreter the graphics and font fuzz targets run their inputs in:
// the operators registered once per process, and before each input a fresh
// graphics state painting on the target's own device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5_fuzz {

// The core and graphics operators, and the target's own (`more`, such as
// the font operators), once per process.
inline void register_graphics_world(void (*more)() = nullptr) {
  q5::register_core_operators();
  q5::register_general_operators();
  q5::register_arithmetic_operators();
  q5::register_save();
  q5::register_collector();
  q5::register_graphics_state();
  if (more) more();
  quiet_sandbox();
}

// A fresh graphics state on `device`, with the page geometry and the
// stand-in page-device hooks.
inline void reset_graphics(q5::OUTDEVICE& device) {
  q5::gstate = q5::GSTATE{};
  q5::charpath_acc = q5::CHARPATH_ACCUMULATOR{};
  q5::user_params = q5::USERPARAMS{};
  q5::geometry_reset();
  q5::use_standin_page_device_hooks();
  q5::gstate.outdev = &device;
  q5::graphics_init();
}

// Fonts are defined by the acceptance operator itself (there are no
// resource categories here); the show state starts empty.
inline void reset_fonts() {
  const q5::OBJ define = q5::name_obj(std::string_view("dodefinefont"));
  q5::dict_put(q5::roots.userdict, q5::name_obj(std::string_view("definefont")),
               *q5::dict_get(q5::roots.internaldict, define), q5::NEED_WRITE);
  q5::glyph_depth = 0;
  q5::show_top = 0;
}

// Bytes as a PostScript hexadecimal string, "<...>".
inline std::string hex_string(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "<";
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s + ">";
}

// Runs one input's program in the world of the graphics and font operators
// (registered with the first input), bounded by `limit`, after `start` has
// made the fresh state; the stack of graphics states is emptied afterwards,
// since it keeps paths alive between inputs otherwise.
inline void run_in_font_world(const std::uint8_t* program, std::size_t size, std::chrono::milliseconds limit,
                              void (*start)()) {
  static const bool ready = [] {
    register_graphics_world(q5::register_fonts);
    return true;
  }();
  (void)ready;
  run_bounded_program(program, size, limit, start);
  q5::gstate = q5::GSTATE{};
  while (q5::gsp > q5::gstack) *--q5::gsp = q5::GSTATE{};
}
inline void run_in_font_world(const std::string& program, std::chrono::milliseconds limit, void (*start)()) {
  run_in_font_world(reinterpret_cast<const std::uint8_t*>(program.data()), program.size(), limit, start);
}

}  // namespace q5_fuzz
