// The interpreter harness with the graphics state joined: every fresh
// interpreter has the graphics operators, the default page geometry, the
// stand-in page-device hooks and a recording device as the current device.
#pragma once

#include "q5/core/language/Params.h"
#include "q5/core/tests/PsHarness.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Save.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5::testing {

inline RecordingDevice& harness_device() {
  static RecordingDevice device;
  return device;
}

inline void start_graphics_harness() {
  gstate = GSTATE{};
  user_params = USERPARAMS{};
  font_cache_size = 204800;
  geometry_reset();
  use_standin_page_device_hooks();
  gstate.outdev = &harness_device();
  graphics_init();
  harness_device().clear();
}

// Joins the graphics state to the harness; call before the first ps().
inline void use_graphics_harness() {
  harness_module.register_module = [] {
    register_save();
    register_collector();
    register_graphics_state();
  };
  harness_module.start = start_graphics_harness;
}

// The harness has no << and >> of its own; a key given twice keeps its
// later value, as with the language's >>.
inline const std::string kDictSyntax =
    "(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin "
    "{currentdict 2 index known {pop pop} {def} ifelse} repeat pop currentdict end} def ";

// A program run with errors that stop (the harness's own handlers only
// report), so that "{ ... } stopped" sees them.
inline std::string ps_stopping(const std::string& program) { return ps(stopping_error_handlers(false) + program); }

// Each case through ps_stopping.
inline void expect_stopping_stacks(std::span<const StackCase> cases) {
  for (const StackCase& c : cases) EXPECT_EQ(ps_stopping(c.program), c.stack) << c.program;
}

}  // namespace q5::testing
