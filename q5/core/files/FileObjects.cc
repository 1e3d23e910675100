/*
 * Turns streams into PostScript file objects and picks the stream behind a data source or data
 * target operand. Each new file object's stream is offered to the open_stream_registry callback,
 * which stays unset until something installs it.
 */
#include "q5/core/files/FileObjects.h"

#include "q5/core/files/ProcStreams.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

OPEN_STREAM_REGISTRY open_stream_registry;

void register_open_stream(FILTER* stream) {
  if (open_stream_registry.record) open_stream_registry.record(stream);
}

void push_file_object(FILTER* stream) {
  register_open_stream(stream);
  ps_push(make_obj(LITERAL_FILE_TYPE, vm_ref(stream), 0, current_alloc_vm_byte()));
}

void make_file_object(OBJ* out, int handle) {
  auto* s = new_stream<SUBFILE>(false, handle);
  SUBFILE* main = main_input_stream();
  // Copying the main stream's section and position lets the new stream continue the input where
  // the interpreter stopped. Because it does not own the shared handle, closing it leaves that
  // handle open.
  if (handle >= 0 && handle == main->handle) {
    // The main input keeps its handle. The new stream reads the same section
    // of the file, from where the interpreter has read the input up to.
    s->owns_handle = 0;
    s->base_offset = main->base_offset;
    s->length_limit = main->length_limit;
    s->position = main->fileposition();
  } else {
    // A negative handle is never owned.
    s->owns_handle = handle >= 0;
  }
  *out = make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(s), 0, current_alloc_vm_byte());
  register_open_stream(s);
}

namespace {
bool is_procedure(const OBJ& o) { return o.objclass() == ARRAY && o.is_exec(); }
}  // namespace

void check_data_source(int depth) {
  check_stack_count(depth);
  OBJ* o = opnd(depth);
  // A PDF reference is loaded first, so the type test sees the object it stands for.
  load_if_pdfref(o);
  int t = o->objtype();
  if (t != STRING && t != PSFILE && !is_procedure(*o)) raise_typecheck();
}

FILTER* make_source(const OBJ& value) {
  switch (value.objtype()) {
    case STRING:
      return new_stream<STRINGSOURCE>(false, value);
    case ARRAY:
    case PACKEDARRAY:
      return new_stream<PROCSOURCE>(false, value);
    case PSFILE:
      // A file operand gives its existing stream after check_stream; no new stream is made.
      return check_stream(value);
    default:
      raise_typecheck();
  }
}

FILTER* make_target(const OBJ& value) {
  switch (value.objtype()) {
    case STRING:
      return new_stream<STRINGTARGET>(false, value);
    case ARRAY:
    case PACKEDARRAY:
      return new_stream<PROCTARGET>(false, value);
    case PSFILE:
      return check_stream(value);
    default:
      raise_typecheck();
  }
}

}  // namespace q5
