/*
 * Registration installs the dictionaries' reset hook and the fatal-end handler; that handler
 * closes the current output device, clears the operand stack, then resets the interpreter state.
 */
#include "q5/core/host/Shutdown.h"

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Exit.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

void register_objects() {
  register_reset_hook(dictionaries_reset, 1000);
  set_shutdown_handler(shutdown_interpreter);
}

void shutdown_interpreter() {
  // With no current output device there is nothing to close.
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
