// The execution stack and the execution loop.
//
// interpret() runs one object to completion: every piece of C code that runs
// PostScript calls it. Loops and stopped contexts are frames on the
// execution stack ending in an internal operator (Control.h), never C
// recursion, so the C stack only grows when C code itself calls interpret.
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

class FILTER;

// Cells 1..1000 hold entries; 0 stays unused, a top of 0 means empty.
constexpr int MAX_EXEC_STACK = 1000;
// Entries left when an error handler is started on a nearly full stack.
constexpr int EXEC_STACK_AFTER_OVERFLOW = 990;

struct EXECSTACK {
  OBJ cells[MAX_EXEC_STACK + 1];
  int top = 0;
};
extern EXECSTACK execstack;

inline int exec_count() { return execstack.top; }
inline OBJ* exec_entry(int i) { return &execstack.cells[i]; }
inline OBJ* exec_top() { return &execstack.cells[execstack.top]; }
// execstackoverflow when 1000 entries are present.
void exec_push(const OBJ& o);
inline void exec_pop(int n) { execstack.top -= n; }
// Drops entries down to `count`.
inline void exec_cut(int count) { execstack.top = count; }

// The stream the scanner last read a token from for the loop; null when no
// file is being run.
extern FILTER* current_scan_stream;

// Runs obj to completion. Returns U_terminated (31) when it completed or a
// Ctrl+C ended it; rethrows every unwinding it cannot handle (an exit or
// stop with no target inside this call, anything not of the language).
int interpret(const OBJ& obj);

// How many PostScript errors were handed to errordict in this process. A
// caller that must know a procedure ran as written (its result not made
// by a handler that returned in place of the failing step) compares the
// count before and after.
std::uint64_t errors_dispatched();

// The collector's entry, called when the VM threshold bit is set; until a
// collector is installed the bit is only cleared.
using COLLECT_HOOK = void (*)();
void set_collect_hook(COLLECT_HOOK hook);

// Operators.
void op_exec(OBJ*);
void op_token(OBJ*);
// The bottom marker of every interpret call.
void op_exec_bottom(OBJ*);

// The operand stack, execution stack and dictionary stack emptied (before
// the root dictionaries are made).
void reset_stacks();
// The execution loop's reset: progress switch, scanner stream, frames and
// interrupt flags cleared.
void exec_reset();
// Registers the reset hook and the scanner's hooks into the loop.
void register_exec();

}  // namespace q5
