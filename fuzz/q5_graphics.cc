// Arbitrary bytes run as a PostScript program with the graphics operators on
// a fresh interpreter and graphics state, a recording device current (its
// log emptied each run). Paths, arcs, flattening, reversal, enumeration and
// stroke outlines must end in a result or an error of the language, never
// in a crash, a hang or unbounded memory; endless loops end through the
// Ctrl+C bit, and a collection hook ends a run whose VM grows too big.
// Seeds: graphics programs; fuzz/q5_graphics.dict lists the operator names.
#include <cstdint>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/Arithmetic.h"
#include "q5/core/Collector.h"
#include "q5/core/GeneralOps.h"
#include "q5/core/Params.h"
#include "q5/core/Save.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/GStateOps.h"
#include "q5/graphics/PageGeometry.h"
#include "q5/graphics/Path.h"

using namespace q5;

namespace {

q5::testing::RecordingDevice& device() {
  static q5::testing::RecordingDevice d;
  return d;
}

void start_graphics() {
  gstate = GSTATE{};
  charpath_acc = CHARPATH_ACCUMULATOR{};
  user_params = USERPARAMS{};
  geometry_reset();
  use_standin_page_device_hooks();
  gstate.outdev = &device();
  graphics_init();
  device().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    register_save();
    register_collector();
    register_graphics_state();
    q5_fuzz::quiet_sandbox();
    return true;
  }();
  (void)ready;
  q5_fuzz::run_bounded_program(data, size, std::chrono::milliseconds(50), start_graphics);
  // The stack of states keeps paths alive between runs otherwise.
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
  return 0;
}
