// The looping and error-catching operators. Each leaves a frame on the
// execution stack that ends in a continuation operator; the loop runs the
// continuation whenever the frame's top comes up again. exit and stop find
// their target by walking the execution stack.
#pragma once

#include "q5/core/vm/Obj.h"

namespace q5 {

// The marker and continuation operators, bound by function at start-up.
struct INTERNAL_OPS {
  OBJ exec_bottom, stopped_marker, superexec_marker, error_handler_marker, stopped;
  OBJ loop_continue, repeat_continue, ifor_continue, rfor_continue;
  OBJ arrayforall_continue, stringforall_continue, dictforall_continue;
};
extern INTERNAL_OPS internal_ops;
void bind_internal_operators();

// Whether the entry is one of the markers or continuations above: the
// execution stack's own machinery, which execstack hands out as literals.
bool is_internal_operator(const OBJ& e);

// Walks for exit: a loop frame is removed and true returned; this interpret
// call's bottom marker is removed and false returned. A stopped context on
// the way is an invalidexit (its marker left on top).
bool unwind_to_loop();
// Walks for stop: the stopped marker and everything above removed, true
// pushed, true returned; at the bottom marker that is removed, false.
bool unwind_to_stopped();

void op_exit(OBJ*);
void op_for(OBJ*);
void op_forall(OBJ*);
void op_loop(OBJ*);
void op_repeat(OBJ*);
void op_stop(OBJ*);
void op_stopped(OBJ*);
void op_superexec(OBJ*);

void op_loop_continue(OBJ*);
void op_repeat_continue(OBJ*);
void op_ifor_continue(OBJ*);
void op_rfor_continue(OBJ*);
void op_arrayforall_continue(OBJ*);
void op_stringforall_continue(OBJ*);
void op_dictforall_continue(OBJ*);
void op_stopped_marker(OBJ*);
void op_superexec_marker(OBJ*);
// Below a running error handler: a stop that reaches it on its way down is
// the error's, and the files it removes end by that error.
void op_error_handler_marker(OBJ*);

void register_control_operators();

}  // namespace q5
