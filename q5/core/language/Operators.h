// The operator table, the root objects and the making of the interpreter's
// root dictionaries.
//
// Modules contribute operators as tables registered from the one explicit
// registration list in main, in a fixed order. At start-up the tables are
// collected into one global table; an OPERATOR object holds an index into
// it, so a saved VM image is only valid for a program whose tables are the
// same and in the same order. operator_table_checksum() identifies the
// table for that purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "q5/core/vm/Obj.h"

namespace q5 {

// An operator: takes the object being executed, works on the global stacks.
using OPFUNC = void (*)(OBJ* self);

struct OPENTRY {
  const char* name;
  OPFUNC fn;
};

// The dictionary that an operator list is entered into.
enum class OPDICT : int { system = 0, internal = 1, status = 2, pdfsupport = 3 };
constexpr int OPDICT_COUNT = 4;

constexpr int MAX_OPERATORS = 500;

// Adds a table to its dictionary's list. The table must live for the whole
// run. Lists are collected in dictionary order (systemdict, internaldict,
// statusdict, PDFSupport), each in registration order.
void register_operator_list(OPDICT dict, const OPENTRY* table, int count);
template <std::size_t N>
void register_operators(OPDICT dict, const OPENTRY (&table)[N]) {
  register_operator_list(dict, table, static_cast<int>(N));
}
// Forgets every registered list (tests that register their own).
void clear_operator_lists();

// Fills the global table from the lists; more than MAX_OPERATORS ends the
// program through the internal check.
void collect_all_operators();
int operator_count();
const OPENTRY& operator_entry(int index);
const char* operator_name_text(int index);
// FNV-1a over every operator's dictionary and name in table order: equal for
// two builds with the same registrations, different when one moved.
std::uint32_t operator_table_checksum();

namespace detail {
extern OPENTRY global_ops[MAX_OPERATORS];
}
// Calls the operator of an OPERATOR object.
inline void call_operator(OBJ* self) { detail::global_ops[self->value].fn(self); }

// An executable OPERATOR object for table entry `index`.
OBJ operator_object(int index);
// Makes `out` the executable OPERATOR object of the entry with that function
// (the first one); leaves `out` unchanged and returns false when none has it.
bool bind_internal_operator(OBJ* out, OPFUNC fn);
// Defines every operator under its name in its dictionary.
void enter_all_operators();

// The root objects. The system-name array holds the system names and, in
// its last cells, the roots that a VM image carries with it.
constexpr int ROOT_CELL_SYSTEMDICT = 1109;
constexpr int ROOT_CELL_INTERNALDICT = 1110;
constexpr int ROOT_CELL_FONTDIRECTORY = 1111;
constexpr int ROOT_CELL_GLOBALFONTDIRECTORY = 1112;
constexpr int ROOT_CELL_RESOURCECATEGORIES = 1113;
constexpr int ROOT_CELL_LOCALIDIOMLOOKUP = 1114;
constexpr int ROOT_CELL_GLOBALIDIOMS = 1115;
constexpr int ROOT_CELL_PDFSUPPORT = 1116;
constexpr int SYSTEM_NAME_ARRAY_CELLS = 1117;

struct ROOTS {
  OBJ system_names;
  OBJ systemdict;
  OBJ internaldict;
  OBJ globaldict;
  OBJ userdict;
  OBJ errordict;
  OBJ statusdict;
  OBJ pdfsupport;
  OBJ error_info;  // $error
};
extern ROOTS roots;

// The type names by type code ("nulltype" ...) and the error names by code
// 1-30, made by create_system_names.
const OBJ& type_name_object(int type);
const OBJ& error_name_object(int code);

// Makes the system-name array and every root dictionary, empty.
void create_root_dicts();
// Enters the system, type and error names, collects the operators and binds
// the internal marker operators.
void create_system_names();
// Populates the root dictionaries of a VM built from scratch: the roots
// under their names, every operator, true and false, statusdict /platform,
// and the dictionary stack systemdict globaldict userdict.
void build_interpreter();
// A new interpreter built from scratch: VM, names, stacks and interrupt
// flags reset, then create_root_dicts and build_interpreter (what the tests,
// benchmarks and /savevm start from).
void build_fresh_interpreter();
// After a VM image was loaded: names and operators again, the roots from
// their cells and from systemdict.
void rebind_root_objects();

// Defines in statusdict a read-only packed array of new strings.
void define_string_array(const char* name, const std::vector<std::string>& strings);

// statusdict setexitstatus: int -> ; sets the program's exit status.
void op_set_exit_status(OBJ*);

// Registers the operator lists of the core: execution, control, dictionary
// operators and this module's own.
void register_core_operators();

}  // namespace q5
