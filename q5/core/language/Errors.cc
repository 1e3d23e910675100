/*
 * Raises PostScript errors and internal unwinds by throwing PS_UNWIND to the innermost EXECROOT
 * frame, or ends the run when no frame is open. A dictionary lookup can note its key and found
 * cell beforehand; the error_ raisers then store them as [key value] under errorinfo in $error,
 * while the raise_ raisers clear the note first. STACKOBJECT holders link themselves onto the
 * innermost frame's list for their lifetime.
 */
#include "q5/core/language/Errors.h"

#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// Indexed directly by status, so the order must match PSERROR; slot 0 is the fallback for any
// status outside 1..LAST_UNWIND.
constexpr const char* error_names[LAST_UNWIND + 1] = {
    "unknownerror",      "configurationerror", "dictfull",         "dictstackoverflow", "dictstackunderflow",
    "execstackoverflow", "handleerror",        "interrupt",        "invalidaccess",     "invalidcontext",
    "invalidexit",       "invalidfileaccess",  "invalidfont",      "invalidid",         "invalidrestore",
    "ioerror",           "limitcheck",         "nocurrentpoint",   "rangecheck",        "stackoverflow",
    "stackunderflow",    "syntaxerror",        "timeout",          "typecheck",         "undefined",
    "undefinedfilename", "undefinedresource",  "undefinedresult",  "unmatchedmark",     "unregistered",
    "VMerror",           "@terminated",        "@exiting",         "@stopping",
};

// Set by note_lookup and cleared on every raising path, so errorinfo can only describe the lookup
// noted since the last raise or clear.
bool key_noted = false;
OBJ noted_key;
const OBJ* noted_result = nullptr;

// Leaves [key value] (or [key null]) in $error under errorinfo.
void record_errorinfo(const OBJ& key, const OBJ& value) {
  // Entry 1 of the dictionary stack is taken as systemdict; an empty stack or a non-dictionary
  // there leads to the message below and no record.
  const OBJ* systemdict = dictstack_count() >= 1 ? dictstack_entry(1) : nullptr;
  OBJ* error_dict = nullptr;
  if (systemdict && systemdict->objtype() == DICT)
    error_dict = dict_get_any(*systemdict, name_obj("$error"));
  if (!error_dict || error_dict->objtype() != DICT) {
    err_puts("$error not found in systemdict\n");
    return;
  }
  OBJ info = make_array(2, vm_modes.local_byte);
  OBJ* cells = array_elements(info);
  save_store(&cells[0], key);
  save_store(&cells[1], value);
  dict_put(*error_dict, name_obj("errorinfo"), info, ACCESS_NONE);
}

// Throws only while some EXECROOT is open; with none open there is nothing to catch the throw, so
// the run ends.
[[noreturn]] void unwind(int status) {
  if (exec_root()) throw PS_UNWIND{status};
  err_printf("Fatal: %s\n", error_name(status));
  fatal_exit("");
}

}  // namespace

const char* error_name(int status) {
  // For example, 32 gives "@exiting", while 0 and 34 both give "unknownerror".
  return status >= 1 && status <= LAST_UNWIND ? error_names[status] : error_names[0];
}

void note_lookup(const OBJ& key, const OBJ* result) {
  key_noted = true;
  noted_key = key;
  noted_result = result;
}

void clear_noted_key() {
  key_noted = false;
  noted_result = nullptr;
}

bool has_noted_key() { return key_noted; }

void raise_ps_error(int status) {
  // Internal unwinds (31-33) never record errorinfo, even with a key noted.
  if (status <= LAST_PS_ERROR && key_noted) {
    OBJ key = noted_key;
    OBJ value = noted_result ? *noted_result : null_obj();
    // Cleared first: a failure while recording must not record again.
    clear_noted_key();
    // A failure while recording costs only the record, never the error.
    run_framed([&] { record_errorinfo(key, value); });
  }
  // Also drops a key that is still noted when status is an internal unwind, which skipped the
  // branch above.
  clear_noted_key();
  unwind(status);
}

void throw_unwind(int status) {
  clear_noted_key();
  unwind(status);
}

// Because the note is cleared first, raise_ps_error never takes its errorinfo branch here.
void raise_error_code(int status) {
  clear_noted_key();
  raise_ps_error(status);
}

void error_configurationerror() { raise_ps_error(E_configurationerror); }
void error_invalidaccess() { raise_ps_error(E_invalidaccess); }
void error_limitcheck() { raise_ps_error(E_limitcheck); }
void error_rangecheck() { raise_ps_error(E_rangecheck); }
void error_typecheck() { raise_ps_error(E_typecheck); }
void error_undefined() { raise_ps_error(E_undefined); }

void raise_configurationerror() { raise_error_code(E_configurationerror); }
void raise_dictstackoverflow() { raise_error_code(E_dictstackoverflow); }
void raise_dictstackunderflow() { raise_error_code(E_dictstackunderflow); }
void raise_execstackoverflow() { raise_error_code(E_execstackoverflow); }
void raise_invalidaccess() { raise_error_code(E_invalidaccess); }
void raise_invalidexit() { raise_error_code(E_invalidexit); }
void raise_invalidfileaccess() { raise_error_code(E_invalidfileaccess); }
void raise_invalidfont() { raise_error_code(E_invalidfont); }
void raise_invalidrestore() { raise_error_code(E_invalidrestore); }
void raise_ioerror() { raise_error_code(E_ioerror); }
void raise_limitcheck() { raise_error_code(E_limitcheck); }
void raise_nocurrentpoint() { raise_error_code(E_nocurrentpoint); }
void raise_rangecheck() { raise_error_code(E_rangecheck); }
void raise_stackoverflow() {
  // Room for the error handler to push the failing object and its results;
  // at the ceiling the stack is full for good (a handler that ignores
  // stackoverflow would otherwise grow it without end).
  const bool at_ceiling = opstack.max >= OP_STACK_CEILING;
  // Below the ceiling each overflow adds 256 and raises stackoverflow. At or above it, 256 is
  // added only while max is under ceiling plus handler room, and limitcheck is raised instead.
  if (!at_ceiling || opstack.max < OP_STACK_CEILING + OP_STACK_HANDLER_ROOM) opstack.max += 256;
  raise_error_code(at_ceiling ? E_limitcheck : E_stackoverflow);
}
void raise_stackunderflow() { raise_error_code(E_stackunderflow); }
void raise_syntaxerror() { raise_error_code(E_syntaxerror); }
void raise_typecheck() { raise_error_code(E_typecheck); }
void raise_undefined() { raise_error_code(E_undefined); }
void raise_undefinedfilename() { raise_error_code(E_undefinedfilename); }
void raise_undefinedresult() { raise_error_code(E_undefinedresult); }
void raise_unmatchedmark() { raise_error_code(E_unmatchedmark); }
void raise_unregistered() { raise_error_code(E_unregistered); }

void raise_exiting() { throw_unwind(U_exiting); }
void raise_stopping() { throw_unwind(U_stopping); }
void raise_terminated() { throw_unwind(U_terminated); }

// ---- STACKOBJECT ----

STACKOBJECT::STACKOBJECT(const OBJ& o) : obj(o) {
  // Q5_CHECK requires an open frame: a holder made with none open would have no list for the
  // collector to find it on.
  EXECROOT* root = exec_root();
  Q5_CHECK(root);
  link = root->stack;
  root->stack = this;
}

STACKOBJECT::STACKOBJECT() : obj(make_obj(0, 0)) {
  obj.type = EMPTY_HOLDER_TYPE;
  EXECROOT* root = exec_root();
  Q5_CHECK(root);
  link = root->stack;
  root->stack = this;
}

// Holders must die in reverse order of construction within their frame; the check fails if this
// one is not at the head of the list.
STACKOBJECT::~STACKOBJECT() {
  EXECROOT* root = exec_root();
  Q5_CHECK(root && root->stack == this);
  root->stack = link;
}

}  // namespace q5
