#include "q5/core/files/ProcStreams.h"

#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

namespace {

const char kProcSourceName[] = "PROCSOURCE";
const char kProcTargetName[] = "PROCTARGET";

// Procedure calls of sources and targets running inside one another. Each
// may sit below a chain of filters whose reads and writes recurse on the C
// stack, so their nesting is bounded too, well below what the execution
// stack alone would allow.
constexpr int MAX_PROC_STREAM_NESTING = 32;
int proc_stream_nesting = 0;

// Runs the procedure with the current file kept; it must leave exactly one
// string more than was there (ioerror otherwise), which is popped.
OBJ call_for_string(const OBJ& proc, std::int32_t depth) {
  if (proc_stream_nesting >= MAX_PROC_STREAM_NESTING) raise_limitcheck();
  struct NESTED {
    NESTED() { ++proc_stream_nesting; }
    ~NESTED() { --proc_stream_nesting; }
  } nested;
  FILTER* file = current_scan_stream;
  interpret(proc);
  current_scan_stream = file;
  if (op_count() != depth + 1 || opnd(1)->objtype() != STRING) raise_ioerror();
  OBJ s = *opnd(1);
  op_pop(1);
  return s;
}

}  // namespace

PROCSOURCE::PROCSOURCE(const OBJ& procedure) : proc(procedure) { status = STREAM_NO_AHEAD; }

void PROCSOURCE::fill() {
  OBJ s = call_for_string(proc, op_count());
  if (s.size == 0) {
    set_buffer(nullptr, 0);
    status = STREAM_AT_END;
    return;
  }
  set_buffer(string_bytes(s), s.size);
  put_ptr = buf_end;
}

void PROCSOURCE::gc_mark(GC_MARKER& marker) {
  FILTER::gc_mark(marker);
  marker.mark_range(this, sizeof *this);  // the procedure's cell, past the base
  marker.mark_object(proc);
}

const char* PROCSOURCE::name() const { return kProcSourceName; }

PROCTARGET::PROCTARGET(const OBJ& procedure) : proc(procedure), buffer(make_obj(STRING, 0)) {
  set_buffer(nullptr, 0);
  get_ptr = buf_end;
}

void PROCTARGET::flush(int) {
  std::int32_t depth = op_count();
  OBJ data = buffer;
  data.size = static_cast<std::uint16_t>(put_ptr - buf_start);
  check_room(2);
  ps_push(data);
  push_bool(!(status & STREAM_AT_END));
  OBJ s = call_for_string(proc, depth);
  // An empty string to write into would make every later write call the
  // procedure again without end.
  if (s.size == 0 && !(status & STREAM_AT_END)) raise_ioerror();
  buffer = make_obj(STRING, s.value, s.size);
  set_buffer(s.size ? string_bytes(s) : nullptr, s.size);
  get_ptr = buf_end;
}

void PROCTARGET::close() {
  status |= STREAM_AT_END;
  flush(0);
  FILTER::close();
}

void PROCTARGET::flushfile() { flush(0); }

void PROCTARGET::gc_mark(GC_MARKER& marker) {
  FILTER::gc_mark(marker);
  marker.mark_range(this, sizeof *this);  // the procedure's and buffer's cells, past the base
  marker.mark_object(proc);
  marker.mark_object(buffer);
}

const char* PROCTARGET::name() const { return kProcTargetName; }

}  // namespace q5
