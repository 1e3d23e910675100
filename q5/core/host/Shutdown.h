// Putting the interpreter's memory back to the start of a run: the
// registration of the object layer's reset hook and the shutdown that a
// fatal end of the run goes through.
#pragma once

namespace q5 {

// Registers the dictionaries' reset hook and installs shutdown_interpreter
// as the handler of a fatal end. Called once from the program's
// registration list.
void register_objects();

// Empties the operand stack and resets the interpreter state.
void shutdown_interpreter();
// Frees every VM block and the operand stack's storage, then runs the
// reset hooks (which empty the dictionary stack and the name table).
void reset_interpreter_state();

}  // namespace q5
