#include "q5/core/language/Control.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "q5/core/host/Exit.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/FileNesting.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

INTERNAL_OPS internal_ops;

namespace {

constexpr int EXEC_TYPE_MASK = TYPE_MASK | EXEC_BIT;

inline bool is_marker(const OBJ& e, const OBJ& marker) {
  return (e.type & EXEC_TYPE_MASK) == (OPERATOR | EXEC_BIT) && e.value == marker.value;
}

// Entries below a loop continuation that belong to its frame; -1 when the
// entry is no loop continuation.
int loop_frame_entries(const OBJ& e) {
  if ((e.type & EXEC_TYPE_MASK) != (OPERATOR | EXEC_BIT)) return -1;
  const INTERNAL_OPS& k = internal_ops;
  std::uint32_t v = e.value;
  if (v == k.loop_continue.value) return 1;
  if (v == k.repeat_continue.value || v == k.arrayforall_continue.value || v == k.stringforall_continue.value)
    return 2;
  if (v == k.dictforall_continue.value) return 3;
  if (v == k.ifor_continue.value || v == k.rfor_continue.value) return 4;
  return -1;
}

void check_exec_room(int n) {
  if (exec_count() + n > MAX_EXEC_STACK) raise_execstackoverflow();
}

// The procedure operand of a looping operator: an executable array or
// packed array that may be executed.
void check_proc_operand(int n) {
  OBJ* p = check_operand_type_class(n, ARRAY);
  if (!p->is_exec()) raise_typecheck();
  check_object_access(p, NEED_EXECUTE);
}

// The marker's cell is one above the top when a continuation is called;
// raising the top by one puts it back.
inline void restore_marker() { ++execstack.top; }

// What a frame entry below a continuation must be.
enum class ENTRY { proc, integer, real, array, string, dict };

bool entry_is(const OBJ& e, ENTRY want) {
  switch (want) {
    case ENTRY::proc:
      return e.is_exec() && e.objclass() == ARRAY;  // as the looping operators take it
    case ENTRY::integer:
      return e.objtype() == xINT;
    case ENTRY::real:
      return e.objtype() == REAL;
    case ENTRY::array:
      return e.objtype() == ARRAY || e.objtype() == PACKEDARRAY;
    case ENTRY::string:
      return e.objtype() == STRING;
    case ENTRY::dict:
      return e.objtype() == DICT && e.value != 0;
  }
  return false;
}

// Puts the marker back and checks the frame below it, nearest entry first.
// A continuation is reachable from PostScript (through internaldict, or an
// entry of execstack made executable again), and then what lies below it
// is no frame of its making: the marker goes again and typecheck is raised.
void enter_frame(std::initializer_list<ENTRY> entries) {
  restore_marker();
  const int top = exec_count();
  bool fits = top - 1 >= static_cast<int>(entries.size());
  int at = top - 1;
  for (ENTRY want : entries) {
    if (!fits) break;
    fits = entry_is(*exec_entry(at--), want);
  }
  if (fits) return;
  exec_pop(1);
  raise_typecheck();
}

enum class LOOP_TARGET { loop, bottom, stopped_context };

// Removes entries down to the innermost loop frame (removed too), the
// bottom marker of the running interpret call (left on top) or a stopped
// context (its marker left on top).
LOOP_TARGET find_loop(int* frame_top) {
  for (int t = exec_count(); t >= 1; --t) {
    const OBJ& e = *exec_entry(t);
    if (is_marker(e, internal_ops.stopped_marker)) {
      exec_cut(t);
      return LOOP_TARGET::stopped_context;
    }
    if (is_marker(e, internal_ops.exec_bottom)) {
      exec_cut(t);
      return LOOP_TARGET::bottom;
    }
    int below = loop_frame_entries(e);
    if (below >= 0) {
      *frame_top = t;
      exec_cut(t - 1 - below);
      return LOOP_TARGET::loop;
    }
  }
  fatal_exit("No matching looping context\n");
}

// Set when a stop that an error's handler made leaves an interpret call at
// its bottom marker: the files it removes further out end by that error too.
bool error_stop_leaving = false;

// The same for stop: true with the stopped context removed and true pushed;
// false with the bottom marker left on top. `from_error`: the stop is an
// error's from the start (it comes from an inner interpret call). The files
// an error's stop removes are noted to the file nesting.
bool find_stopped(bool from_error) {
  int error_top = from_error ? exec_count() : -1;  // the entries the error removes end here
  for (int t = exec_count(); t >= 1; --t) {
    const OBJ& e = *exec_entry(t);
    if (is_marker(e, internal_ops.stopped_marker)) {
      if (error_top >= 0) note_error_ended_files(t - 1, error_top);
      exec_cut(t - 1);
      error_stop_leaving = false;
      push_bool(true);
      return true;
    }
    if (is_marker(e, internal_ops.exec_bottom)) {
      if (error_top >= 0) note_error_ended_files(t, error_top);
      exec_cut(t);
      error_stop_leaving = error_top >= 0;
      return false;
    }
    if (error_top < 0 && is_marker(e, internal_ops.error_handler_marker)) error_top = t - 1;
  }
  fatal_exit("No matching stopped context\n");
}

}  // namespace

void bind_internal_operators() {
  INTERNAL_OPS& k = internal_ops;
  bind_internal_operator(&k.exec_bottom, op_exec_bottom);
  bind_internal_operator(&k.stopped, op_stopped);
  bind_internal_operator(&k.stopped_marker, op_stopped_marker);
  bind_internal_operator(&k.superexec_marker, op_superexec_marker);
  bind_internal_operator(&k.error_handler_marker, op_error_handler_marker);
  bind_internal_operator(&k.ifor_continue, op_ifor_continue);
  bind_internal_operator(&k.rfor_continue, op_rfor_continue);
  bind_internal_operator(&k.arrayforall_continue, op_arrayforall_continue);
  bind_internal_operator(&k.dictforall_continue, op_dictforall_continue);
  bind_internal_operator(&k.stringforall_continue, op_stringforall_continue);
  bind_internal_operator(&k.repeat_continue, op_repeat_continue);
  bind_internal_operator(&k.loop_continue, op_loop_continue);
}

bool is_internal_operator(const OBJ& e) {
  const INTERNAL_OPS& k = internal_ops;
  for (const OBJ* op : {&k.exec_bottom, &k.stopped_marker, &k.superexec_marker, &k.error_handler_marker,
                        &k.loop_continue, &k.repeat_continue, &k.ifor_continue, &k.rfor_continue,
                        &k.arrayforall_continue, &k.stringforall_continue, &k.dictforall_continue})
    if (is_marker(e, *op)) return true;
  return false;
}

bool unwind_to_loop() {
  int frame_top = 0;
  switch (find_loop(&frame_top)) {
    case LOOP_TARGET::loop:
      return true;
    case LOOP_TARGET::bottom:
      exec_pop(1);
      return false;
    case LOOP_TARGET::stopped_context:
      break;
  }
  raise_invalidexit();
}

bool unwind_to_stopped() {
  if (find_stopped(error_stop_leaving)) return true;
  exec_pop(1);
  return false;
}

// exit and stop called by the loop find their target directly; only when
// the target lies outside the running interpret call does an unwinding
// travel up the C stack.
void op_exit(OBJ*) {
  int frame_top = 0;
  switch (find_loop(&frame_top)) {
    case LOOP_TARGET::loop:
      return;
    case LOOP_TARGET::bottom:
      raise_exiting();
    case LOOP_TARGET::stopped_context:
      raise_invalidexit();
  }
}

void op_stop(OBJ*) {
  if (!find_stopped(false)) raise_stopping();
}

void op_loop(OBJ*) {
  check_proc_operand(1);
  check_exec_room(2);
  exec_push(*opnd(1));
  exec_push(internal_ops.loop_continue);
  op_pop(1);
}

void op_loop_continue(OBJ*) {
  enter_frame({ENTRY::proc});
  exec_push(*exec_entry(exec_count() - 1));
}

void op_repeat(OBJ*) {
  check_proc_operand(1);
  std::int32_t n = check_operand_type(2, xINT)->ivalue();
  if (n < 0) raise_rangecheck();
  if (n > 0) {
    check_exec_room(3);
    exec_push(*opnd(1));
    exec_push(int_obj(n));
    exec_push(internal_ops.repeat_continue);
  }
  op_pop(2);
}

void op_repeat_continue(OBJ*) {
  enter_frame({ENTRY::integer, ENTRY::proc});
  OBJ* count = exec_entry(exec_count() - 1);
  std::int32_t left = count->ivalue() - 1;
  if (left < 0) {
    exec_pop(3);
    return;
  }
  count->value = static_cast<std::uint32_t>(left);
  exec_push(*exec_entry(exec_count() - 2));
}

void op_for(OBJ*) {
  check_proc_operand(1);
  check_numbers(2, 3);
  OBJ init = *opnd(4), inc = *opnd(3), limit = *opnd(2);
  bool integer = init.objtype() == xINT && inc.objtype() == xINT;
  if (integer) {
    if (limit.objtype() == REAL) {
      double l = real_value(limit);
      l = inc.ivalue() < 0 ? std::ceil(l) : std::floor(l);
      constexpr double lo = std::numeric_limits<std::int32_t>::min();
      constexpr double hi = std::numeric_limits<std::int32_t>::max();
      limit = int_obj(static_cast<std::int32_t>(l < lo ? lo : l > hi ? hi : l));
    }
  } else {
    init = real_obj(get_number(&init));
    inc = real_obj(get_number(&inc));
    limit = real_obj(get_number(&limit));
  }
  check_exec_room(5);
  exec_push(*opnd(1));
  exec_push(limit);
  exec_push(inc);
  exec_push(init);
  exec_push(integer ? internal_ops.ifor_continue : internal_ops.rfor_continue);
  op_pop(4);
}

void op_ifor_continue(OBJ*) {
  enter_frame({ENTRY::integer, ENTRY::integer, ENTRY::integer, ENTRY::proc});
  int top = exec_count();
  OBJ* control = exec_entry(top - 1);
  OBJ* inc = exec_entry(top - 2);
  OBJ* limit = exec_entry(top - 3);
  std::int32_t c = control->ivalue(), i = inc->ivalue(), l = limit->ivalue();
  if (i < 0 ? c < l : c > l) {
    exec_pop(5);
    return;
  }
  ps_push(int_obj(c));
  std::int64_t next = std::int64_t(c) + i;
  if (next > std::numeric_limits<std::int32_t>::max() || next < std::numeric_limits<std::int32_t>::min()) {
    // The control value cannot pass the limit without leaving the integer
    // range: this was the last round.
    limit->value = static_cast<std::uint32_t>(i < 0 ? std::numeric_limits<std::int32_t>::max()
                                                    : std::numeric_limits<std::int32_t>::min());
  } else {
    control->value = static_cast<std::uint32_t>(static_cast<std::int32_t>(next));
  }
  exec_push(*exec_entry(top - 4));
}

void op_rfor_continue(OBJ*) {
  enter_frame({ENTRY::real, ENTRY::real, ENTRY::real, ENTRY::proc});
  int top = exec_count();
  OBJ* control = exec_entry(top - 1);
  double c = real_value(*control), i = real_value(*exec_entry(top - 2)), l = real_value(*exec_entry(top - 3));
  if (i < 0 ? c < l : c > l) {
    exec_pop(5);
    return;
  }
  ps_push(*control);
  make_real(*control, c + i);
  exec_push(*exec_entry(top - 4));
}

void op_forall(OBJ*) {
  check_proc_operand(1);
  check_stack_count(2);
  OBJ* o = opnd(2);
  load_if_pdfref(o);
  switch (o->objtype()) {
    case ARRAY:
    case PACKEDARRAY:
    case STRING: {
      check_object_access(o, NEED_READ);
      check_exec_room(3);
      exec_push(*opnd(1));
      exec_push(*o);
      exec_push(o->objtype() == STRING ? internal_ops.stringforall_continue : internal_ops.arrayforall_continue);
      break;
    }
    case DICT:
      check_object_access(o, NEED_READ);
      check_exec_room(4);
      exec_push(*o);
      exec_push(*opnd(1));
      exec_push(int_obj(0));
      exec_push(internal_ops.dictforall_continue);
      break;
    default:
      raise_typecheck();
  }
  op_pop(2);
}

void op_arrayforall_continue(OBJ*) {
  enter_frame({ENTRY::array, ENTRY::proc});
  int top = exec_count();
  OBJ* a = exec_entry(top - 1);
  if (a->size == 0) {
    exec_pop(3);
    return;
  }
  OBJ element = *vm_ptr<OBJ>(a->value);
  a->value += sizeof(OBJ);
  a->size -= 1;
  ps_push(element);
  exec_push(*exec_entry(top - 2));
}

void op_stringforall_continue(OBJ*) {
  enter_frame({ENTRY::string, ENTRY::proc});
  int top = exec_count();
  OBJ* s = exec_entry(top - 1);
  if (s->size == 0) {
    exec_pop(3);
    return;
  }
  std::uint8_t byte = *vm_ptr<std::uint8_t>(s->value);
  s->value += 1;
  s->size -= 1;
  ps_push(int_obj(byte));
  exec_push(*exec_entry(top - 2));
}

void op_dictforall_continue(OBJ*) {
  enter_frame({ENTRY::integer, ENTRY::proc, ENTRY::dict});
  int top = exec_count();
  OBJ* index = exec_entry(top - 1);
  const OBJ dict = *exec_entry(top - 3);
  DICTHDR* h = dict_header(dict);
  OBJ* cells = h->first_cell();
  std::uint32_t slots = h->slot_count();
  for (std::uint32_t i = index->value; i < slots; ++i) {
    OBJ* key = cells + 2 * i;
    if (key->objtype() == NULLTYPE) continue;
    index->value = i + 1;
    check_room(2);
    ps_push(*key);
    ps_push(*resolve_value_cell(key + 1));
    exec_push(*exec_entry(top - 2));
    return;
  }
  exec_pop(4);
}

void op_stopped(OBJ*) {
  check_stack_count(1);
  exec_push(internal_ops.stopped_marker);
  try {
    op_exec(nullptr);
  } catch (...) {
    exec_pop(1);
    throw;
  }
}

void op_stopped_marker(OBJ*) { push_bool(false); }

void op_superexec(OBJ*) {
  check_proc_operand(1);
  exec_push(internal_ops.superexec_marker);
  try {
    op_exec(nullptr);
  } catch (...) {
    exec_pop(1);
    throw;
  }
}

void op_superexec_marker(OBJ*) {}

// The handler came back: the error was ignored or mended.
void op_error_handler_marker(OBJ*) {}

namespace {

const OPENTRY control_system_ops[] = {
    {"exit", op_exit},
    {"for", op_for},
    {"forall", op_forall},
    {"loop", op_loop},
    {"repeat", op_repeat},
    {"stop", op_stop},
    {"stopped", op_stopped},
};

// The markers and continuations are bound by function; their names only
// make them visible in execution-stack dumps.
const OPENTRY control_internal_ops[] = {
    {"superexec", op_superexec},
    {"@exec_bottom", op_exec_bottom},
    {"@stopped", op_stopped_marker},
    {"@superexec", op_superexec_marker},
    {"@errorhandler", op_error_handler_marker},
    {"@loop", op_loop_continue},
    {"@repeat", op_repeat_continue},
    {"@ifor", op_ifor_continue},
    {"@rfor", op_rfor_continue},
    {"@arrayforall", op_arrayforall_continue},
    {"@stringforall", op_stringforall_continue},
    {"@dictforall", op_dictforall_continue},
};

}  // namespace

void register_control_operators() {
  register_operators(OPDICT::system, control_system_ops);
  register_operators(OPDICT::internal, control_internal_ops);
}

}  // namespace q5
