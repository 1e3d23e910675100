#include "q5/core/Shutdown.h"

#include "q5/core/DictStack.h"
#include "q5/core/Exit.h"
#include "q5/core/GraphicsLink.h"
#include "q5/core/OutDevice.h"
#include "q5/core/OpStack.h"
#include "q5/core/ResetHooks.h"
#include "q5/core/Vm.h"

namespace q5 {

void register_objects() {
  register_reset_hook(dictionaries_reset, 1000);
  set_shutdown_handler(shutdown_interpreter);
}

void shutdown_interpreter() {
  if (OUTDEVICE* device = current_output_device()) device->close_output();
  op_clear();
  reset_interpreter_state();
}

void reset_interpreter_state() {
  for (int arena = 0; arena < NUM_ARENAS; ++arena) free_arena(arena);
  opstack_release();
  run_reset_hooks();
}

}  // namespace q5
