// PostScript errors and the unwinding of the interpreter.
//
// An error is raised by throwing PS_UNWIND with its status; it travels up
// the C++ stack to the innermost EXECROOT frame's owner, which undoes what
// it must and handles the status or raises it again. EXECROOT is an RAII
// frame: it is innermost from its construction to its destruction, so by the
// time the owner's catch clause runs, the previous frame is innermost again.
// When no frame is open the program prints "Fatal: <name>" and ends with
// status 1.
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

enum PSERROR : int {
  E_configurationerror = 1,
  E_dictfull,
  E_dictstackoverflow,
  E_dictstackunderflow,
  E_execstackoverflow,
  E_handleerror,
  E_interrupt,
  E_invalidaccess,
  E_invalidcontext,
  E_invalidexit,
  E_invalidfileaccess,
  E_invalidfont,
  E_invalidid,
  E_invalidrestore,
  E_ioerror,
  E_limitcheck,
  E_nocurrentpoint,
  E_rangecheck,
  E_stackoverflow,
  E_stackunderflow,
  E_syntaxerror,
  E_timeout,
  E_typecheck,
  E_undefined,
  E_undefinedfilename,
  E_undefinedresource,
  E_undefinedresult,
  E_unmatchedmark,
  E_unregistered,
  E_VMerror,
  // Internal unwinds, not errors of the language.
  U_terminated = 31,
  U_exiting = 32,
  U_stopping = 33,
};
constexpr int LAST_PS_ERROR = E_VMerror;
constexpr int LAST_UNWIND = U_stopping;

// The name of a status ("typecheck", "@exiting"); "unknownerror" outside 1..33.
const char* error_name(int status);

// What is thrown. Deliberately not derived from std::exception, so that no
// generic handler swallows an unwinding by accident.
struct PS_UNWIND {
  int status;
};

class STACKOBJECT;

// One error and unwind frame on the C stack.
class EXECROOT {
public:
  EXECROOT() : prev(exec_root_), stack(nullptr), status(0) { exec_root_ = this; }
  ~EXECROOT() { exec_root_ = prev; }
  EXECROOT(const EXECROOT&) = delete;
  EXECROOT& operator=(const EXECROOT&) = delete;

  static EXECROOT* innermost() { return exec_root_; }
  // The execution reset forgets every frame (nothing may be open then).
  static void reset() { exec_root_ = nullptr; }

  EXECROOT* prev;
  STACKOBJECT* stack;  // holders registered while this frame was innermost
  int status;          // status of the last unwinding caught here

private:
  static inline EXECROOT* exec_root_ = nullptr;
};

inline EXECROOT* exec_root() { return EXECROOT::innermost(); }

// Runs body under a frame of its own. Returns 0 when body completed, else the
// status of the unwinding that the frame caught (the frame is closed by
// then). Anything that is not a PostScript unwinding passes through.
template <class Body>
int run_framed(Body&& body) {
  try {
    EXECROOT frame;
    body();
    return 0;
  } catch (const PS_UNWIND& u) {
    return u.status;
  }
}

// ---- The noted key: errorinfo of the last dictionary lookup ----

// Records the key and the cell a lookup found (null when it found nothing).
void note_lookup(const OBJ& key, const OBJ* result);
void clear_noted_key();
bool has_noted_key();

// ---- Raising ----

// Records errorinfo for codes 1-30 when a key is noted, then unwinds to the
// innermost frame, or prints "Fatal: <name>" and ends the run when none is
// open. Never returns.
[[noreturn]] void raise_ps_error(int status);
// As raise_ps_error without errorinfo (the noted key is cleared).
[[noreturn]] void throw_unwind(int status);
// Clears the noted key, then raise_ps_error.
[[noreturn]] void raise_error_code(int status);

// Raisers that keep the noted key, so that errorinfo names the dictionary
// entry whose value was wrong.
[[noreturn]] void error_configurationerror();
[[noreturn]] void error_invalidaccess();
[[noreturn]] void error_limitcheck();
[[noreturn]] void error_rangecheck();
[[noreturn]] void error_typecheck();
[[noreturn]] void error_undefined();

// Raisers without errorinfo.
[[noreturn]] void raise_configurationerror();
[[noreturn]] void raise_dictstackoverflow();
[[noreturn]] void raise_dictstackunderflow();
[[noreturn]] void raise_execstackoverflow();
[[noreturn]] void raise_invalidaccess();
[[noreturn]] void raise_invalidexit();
[[noreturn]] void raise_invalidfileaccess();
[[noreturn]] void raise_invalidfont();
[[noreturn]] void raise_invalidrestore();
[[noreturn]] void raise_ioerror();
[[noreturn]] void raise_limitcheck();
[[noreturn]] void raise_nocurrentpoint();
[[noreturn]] void raise_rangecheck();
[[noreturn]] void raise_stackoverflow();  // first adds 256 to MaxOpStack
[[noreturn]] void raise_stackunderflow();
[[noreturn]] void raise_syntaxerror();
[[noreturn]] void raise_typecheck();
[[noreturn]] void raise_undefined();
[[noreturn]] void raise_undefinedfilename();
[[noreturn]] void raise_undefinedresult();
[[noreturn]] void raise_unmatchedmark();
[[noreturn]] void raise_unregistered();

[[noreturn]] void raise_exiting();
[[noreturn]] void raise_stopping();
[[noreturn]] void raise_terminated();

// A holder for an object that C code keeps while PostScript code runs: it is
// linked at the head of the innermost frame's list while it lives, so that
// the collector marks its object. An empty holder carries the type byte 255
// and must be filled before anything can run.
class STACKOBJECT {
public:
  explicit STACKOBJECT(const OBJ& o);
  STACKOBJECT();
  ~STACKOBJECT();
  STACKOBJECT(const STACKOBJECT&) = delete;
  STACKOBJECT& operator=(const STACKOBJECT&) = delete;

  OBJ obj;
  STACKOBJECT* link;
};
constexpr std::uint8_t EMPTY_HOLDER_TYPE = 255;

}  // namespace q5
