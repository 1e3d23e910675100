// The general operators of the language: the operand stack, arrays and
// strings, access attributes, procedures, and files.
//
// Every store into VM goes through save_store, and each operator checks its
// operands before it changes anything, so an error leaves them in place for
// the error handler. The exceptions are the operators that store several
// elements (astore, putinterval, copy of arrays): they check every element
// against the local/global rule first, so that a refused store changes
// nothing either.
#pragma once

#include "q5/core/vm/Obj.h"

namespace q5 {

// ---- Operand stack (StackOps.cc) ----
void op_mark(OBJ*);
void op_array_from_mark(OBJ*);
void op_pop_top(OBJ*);  // pop (op_pop drops operands)
void op_exch(OBJ*);
void op_dup(OBJ*);
void op_push_false(OBJ*);
void op_index(OBJ*);
void op_roll(OBJ*);
void op_clear_stack(OBJ*);  // clear
void op_cleartomark(OBJ*);
void op_count(OBJ*);
void op_counttomark(OBJ*);
void op_countexecstack(OBJ*);
void op_execstack(OBJ*);
// Both forms: an integer on top copies the operands below it, anything
// else copies one composite into another (copy_composite).
void op_copy(OBJ*);

// ---- Arrays, strings and dictionaries as containers (CompositeOps.cc) ----
void op_array(OBJ*);
void op_packedarray(OBJ*);
void op_astore(OBJ*);
void op_aload(OBJ*);
void op_string(OBJ*);
void op_length(OBJ*);
void op_get(OBJ*);
void op_put(OBJ*);
void op_getinterval(OBJ*);
void op_putinterval(OBJ*);
void op_anchorsearch(OBJ*);
void op_search(OBJ*);
// dest source -> the part of dest written (the top operand is dest).
void copy_composite();

// ---- Attributes and procedures (AttributeOps.cc) ----
void op_cvlit(OBJ*);
void op_cvx(OBJ*);
void op_xcheck(OBJ*);
void op_cvn(OBJ*);
void op_type(OBJ*);
void op_rcheck(OBJ*);
void op_wcheck(OBJ*);
void op_readonly(OBJ*);
void op_executeonly(OBJ*);
void op_noaccess(OBJ*);
void op_bind(OBJ*);
void op_makeoperator(OBJ*);
void op_if(OBJ*);
void op_ifelse(OBJ*);
void op_currentpacking(OBJ*);
void op_setpacking(OBJ*);

// Replaces, inside the procedure and the procedures nested in it, every
// executable name whose value is an operator by that operator (in place,
// nothing recorded for restore) and every one whose value is an operator
// procedure by that procedure. A procedure reached through a read-only or
// more restricted array object is left alone.
void bind_procedure(OBJ* proc);

// What bind hands the procedure to afterwards: the idiom replacement,
// which decides itself whether idiom recognition is on. Null: nothing.
extern void (*bind_idiom_hook)(OBJ* proc);

// ---- Files (FileOps.cc) ----
void op_file(OBJ*);
void op_closefile(OBJ*);
void op_read(OBJ*);
void op_readstring(OBJ*);
void op_readhexstring(OBJ*);
void op_readline(OBJ*);
void op_bytesavailable(OBJ*);
void op_write(OBJ*);
void op_writestring(OBJ*);
void op_writehexstring(OBJ*);
void op_flushfile(OBJ*);
void op_resetfile(OBJ*);
void op_currentfile(OBJ*);
void op_print(OBJ*);
void op_flush(OBJ*);
void op_getenv(OBJ*);
void op_run(OBJ*);

// What the safe-input policy lets an input program reach. A hook left null
// allows everything. A file it refuses gives invalidfileaccess; an
// environment variable it refuses reads as unset.
struct FILE_ACCESS_POLICY {
  bool (*may_read)(const char* path) = nullptr;
  // Creating, truncating, appending, and opening for reading and writing.
  bool (*may_write)(const char* path) = nullptr;
  bool (*may_getenv)(const char* name) = nullptr;
  // Told of each file that opening for writing brought into being.
  void (*created)(const char* path) = nullptr;
};
extern FILE_ACCESS_POLICY file_access_policy;

// Registers the operators above in systemdict.
void register_general_operators();

}  // namespace q5
