#include "q5/core/language/Exec.h"

#include "q5/core/files/StringStreams.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/FileNesting.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

EXECSTACK execstack;
FILTER* current_scan_stream = nullptr;

namespace {

COLLECT_HOOK collect_hook = nullptr;

// What the failing step was running, for the error handler.
OBJ current_object;
std::int32_t step_operand_count = 0;
// The errors handed to errordict (errors_dispatched).
std::uint64_t dispatched_errors = 0;

void poll_interrupts() {
  std::uint32_t flags = interrupt_flags.load(std::memory_order_relaxed);
  if (flags & kInterruptCollect) {
    if (collect_hook)
      collect_hook();
    else
      clear_interrupt(kInterruptCollect);
  }
  if (flags & kInterruptCtrlC) throw_unwind(U_terminated);
  if (flags & kInterruptCancel) exit_with_status(kExitError);
  if (flags & kInterruptHeartbeat) {
    if (current_scan_stream && !driver_flags.silent) {
      if (ProgressSource source = progress_source()) {
        ProgressReading reading = source();
        print_progress(reading.position, reading.total);
      } else {
        std::int64_t pos = current_scan_stream->fileposition();
        std::int64_t total = current_scan_stream->bytesavailable();
        print_progress(pos, total >= 0 ? pos + total : 0);
      }
    }
    clear_interrupt(kInterruptHeartbeat);
  }
}

// Moves the top operand to the execution stack.
inline void move_to_exec() {
  exec_push(*opnd(1));
  op_pop(1);
}

// After a token or procedure element was pushed: executable objects other
// than procedures are run next; a procedure stays as data.
inline void dispose_element() {
  const OBJ* top = opnd(1);
  if (top->is_exec() && top->objclass() != ARRAY) move_to_exec();
}

inline void dispose_token() {
  if (scanner.execute_immediately)
    move_to_exec();
  else
    dispose_element();
}

constexpr int EXEC_CELL_TYPE_MASK = TYPE_MASK | EXEC_BIT;

// Runs steps until this call's bottom marker comes up. Errors leave by
// throwing.
void run_steps() {
  const std::uint32_t bottom = internal_ops.exec_bottom.value;
  for (;;) {
    if (opstack.count < opstack.floor) opstack.count = opstack.floor;
    if (interrupt_flags.load(std::memory_order_relaxed)) poll_interrupts();
    OBJ* cell = &execstack.cells[execstack.top];
    step_operand_count = opstack.count;
    current_object = *cell;
    switch (cell->type & EXEC_CELL_TYPE_MASK) {
      case NULLTYPE | EXEC_BIT:
        --execstack.top;
        break;
      case OPERATOR | EXEC_BIT:
        --execstack.top;
        if (cell->value == bottom) return;
        call_operator(cell);
        break;
      case LITNAME | EXEC_BIT: {
        --execstack.top;
        OBJ* v = dictstack_lookup(*cell);
        if (!v) raise_undefined();
        *cell = *v;
        current_object = *v;
        if ((v->type & EXEC_CELL_TYPE_MASK) == (OPERATOR | EXEC_BIT)) {
          if (v->value == bottom) return;
          call_operator(cell);
        } else {
          ++execstack.top;
        }
        break;
      }
      case ARRAY | EXEC_BIT:
      case PACKEDARRAY | EXEC_BIT: {
        if (cell->size == 0) {
          --execstack.top;
          break;
        }
        OBJ element = *vm_ptr<OBJ>(cell->value);
        if (--cell->size == 0)
          --execstack.top;
        else
          cell->value += sizeof(OBJ);
        if (element.is_exec() && element.objclass() != ARRAY && element.objtype() != PDFREF) {
          exec_push(element);
        } else {
          ps_push(element);
          dispose_element();
        }
        break;
      }
      case STRING | EXEC_BIT: {
        // A source of its own for each string being scanned: a procedure
        // that a comment runs during the scan (from "%%DSCDict") may scan
        // strings too, and the outer string goes on where it was.
        STRINGSOURCE source(*cell);
        STRINGSOURCE* src = &source;
        bool got;
        try {
          got = scan_token_from_file(src);
        } catch (const PS_UNWIND&) {
          // The bad bytes are consumed, as from a file, so that the rest
          // of the string runs after the handler (or the error is
          // ignored) instead of failing on the same bytes again.
          string_source_remainder(src, cell);
          throw;
        }
        if (!got) {
          --execstack.top;
          break;
        }
        string_source_remainder(src, cell);
        dispose_token();
        break;
      }
      case PSFILE | EXEC_BIT: {
        FILTER* s = check_stream(*cell);
        // A file that reached the stack other than through exec (a name's
        // value, a procedure element, an interpret call) is admitted as it
        // starts; refused, it never runs.
        if (!file_level_admitted(*cell, execstack.top) && !admit_file_level(*cell, execstack.top)) {
          --execstack.top;
          raise_limitcheck();
        }
        current_scan_stream = s;
        if (!scan_token_from_file(s)) {
          --execstack.top;
          break;
        }
        dispose_token();
        break;
      }
      case OPPROC | EXEC_BIT:
        ps_push(*cell);
        --execstack.top;
        op_exec(cell);
        break;
      default:
        --execstack.top;
        ps_push(*cell);
        break;
    }
  }
}

// Starts the errordict handler of a PostScript error above the marker that
// tells a stop the handler makes from any other; false when errordict has
// none (the error is then ignored).
bool dispatch_error(int status) {
  ++dispatched_errors;
  OBJ* handler = nullptr;
  if (roots.errordict.objtype() == DICT && access_passes(roots.errordict, NEED_READ))
    handler = dict_get(roots.errordict, error_name_object(status));
  if (!handler) return false;
  OBJ h = *handler;
  opstack.count = step_operand_count;
  OBJ failing = as_plain_object(current_object);
  OBJ offending;
  if (take_offending_object(&offending)) failing = offending;
  ps_push(failing);
  ps_push(h);
  // Room for the marker and the handler; the entries cut for it end by the
  // error.
  if (execstack.top > MAX_EXEC_STACK - 2) {
    note_error_ended_files(EXEC_STACK_AFTER_OVERFLOW, execstack.top);
    execstack.top = EXEC_STACK_AFTER_OVERFLOW;
  }
  exec_push(internal_ops.error_handler_marker);
  op_exec(nullptr);
  return true;
}

}  // namespace

std::uint64_t errors_dispatched() { return dispatched_errors; }

void exec_push(const OBJ& o) {
  if (execstack.top >= MAX_EXEC_STACK) raise_execstackoverflow();
  execstack.cells[++execstack.top] = o;
}

void set_collect_hook(COLLECT_HOOK hook) { collect_hook = hook; }

int interpret(const OBJ& obj) {
  // However this call ends, the execution stack is left as it was found.
  // The step that called in (an operator reading from a procedure source)
  // is again the one an error is reported against.
  struct RESTORE {
    int base = execstack.top;
    FILTER* stream = current_scan_stream;
    OBJ object = current_object;
    std::int32_t operands = step_operand_count;
    ~RESTORE() {
      execstack.top = base;
      current_scan_stream = stream;
      current_object = object;
      step_operand_count = operands;
    }
  } restore;
  exec_push(internal_ops.exec_bottom);
  exec_push(obj);
  for (;;) {
    int s;
    try {
      EXECROOT frame;
      run_steps();
      return U_terminated;
    } catch (const PS_UNWIND& u) {
      s = u.status;
    }
    if (s == U_exiting) {
      // invalidexit (a stopped context in the way) goes to its handler;
      // an exit whose loop is outside this call goes on outward.
      s = run_framed([] {
        if (!unwind_to_loop()) throw PS_UNWIND{U_exiting};
      });
      if (s == 0) continue;
    } else if (s == U_stopping) {
      if (unwind_to_stopped()) continue;
      throw PS_UNWIND{s};
    }
    if (s >= 1 && s <= LAST_PS_ERROR) {
      dispatch_error(s);
      continue;
    }
    if (s == U_terminated) return U_terminated;
    throw PS_UNWIND{s};
  }
}

void op_exec(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  if (!o->is_exec()) return;
  switch (o->objtype()) {
    case STRING:
    case ARRAY:
    case PACKEDARRAY:
      if (!access_passes(*o, NEED_EXECUTE)) raise_invalidaccess();
      move_to_exec();
      break;
    case PSFILE:
      if (!access_passes(*o, NEED_EXECUTE)) raise_invalidaccess();
      if (execstack.top < MAX_EXEC_STACK && !admit_file_level(*o, execstack.top + 1)) raise_limitcheck();
      move_to_exec();
      break;
    case LITNAME:
    case OPERATOR:
      move_to_exec();
      break;
    case NULLTYPE:
      op_pop(1);
      break;
    case OPPROC: {
      OBJ proc = *o;
      op_pop(1);
      if (proc.size <= 1) break;
      proc.type = ARRAY | EXEC_BIT | ACCESS_EXECUTEONLY;
      proc.value += sizeof(OBJ);
      proc.size -= 1;
      interpret(proc);
      break;
    }
    default:
      break;
  }
}

void op_token(OBJ*) {
  OBJ* o = check_operand_type_class(1, STRING);
  check_object_access(o, NEED_READ);
  std::int32_t start = opstack.count;
  OBJ operand = *o;
  // Popped before the scan, yet still read from: a procedure source below
  // it may run a collection.
  STACKOBJECT held(operand);
  int status = run_framed([&] {
    if (operand.objtype() == STRING) {
      STRINGSOURCE source(operand);
      STRINGSOURCE* src = &source;
      op_pop(1);
      if (scan_token_from_file(src)) {
        OBJ rest = operand;
        string_source_remainder(src, &rest);
        OBJ token = *opnd(1);
        *opnd(1) = rest;
        ps_push(token);
        push_bool(true);
      } else {
        push_bool(false);
      }
    } else {
      FILTER* s = check_stream(operand);
      op_pop(1);
      if (scan_token_from_file(s)) {
        push_bool(true);
      } else {
        push_bool(false);
      }
    }
  });
  if (status) {
    opstack.count = start - 1;
    throw_unwind(status);
  }
}

void op_exec_bottom(OBJ*) { raise_terminated(); }

void reset_stacks() {
  op_clear();
  execstack.top = 0;
  dictstack_reset();
}

void exec_reset() {
  driver_flags.silent = false;
  current_scan_stream = nullptr;
  file_nesting_reset();
  EXECROOT::reset();
  reset_interrupts();
  execstack.top = 0;
}

namespace {
void execute_for_scanner(const OBJ& obj) { interpret(obj); }
}  // namespace

void register_exec() {
  register_reset_hook(exec_reset, 1000);
  scanner_hooks.execute = execute_for_scanner;
  register_core_operators();
}

}  // namespace q5
