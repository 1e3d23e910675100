// The operand stack and the operand checks that operators call first.
//
// Depth n counts from the top: 1 is the topmost operand. Operators check
// everything before they change anything, so an error leaves the operands
// in place for the error handler.
//
// A procedure that C code runs in the middle of its own work (a pattern
// cell, a glyph, a colour procedure) runs above a floor (OPERAND_FLOOR):
// the entries below it stay on the stack but out of the language's reach,
// so that whatever the procedure pops or leaves, what its caller keeps
// there (its own operands, those of the operator it serves) is as it was.
#pragma once

#include <cstdint>

#include "q5/core/vm/DynArray.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

constexpr std::int32_t DEFAULT_MAX_OP_STACK = 100000;
// The most MaxOpStack may become, by setuserparams or by the room each
// stackoverflow adds for its handler: past it a push is a limitcheck, so
// that no program can grow the stack without bound.
constexpr std::int32_t OP_STACK_CEILING = 1000000;
// Room beyond the ceiling for the handlers of the limitchecks there.
constexpr std::int32_t OP_STACK_HANDLER_ROOM = 1024;

struct OPSTACK {
  DYNARRAY store{sizeof(OBJ)};
  std::int32_t count = 0;  // every entry, those below the floor too
  std::int32_t floor = 0;  // entries below it are out of reach
  std::int32_t max = DEFAULT_MAX_OP_STACK;  // the user parameter MaxOpStack

  OBJ* base() const { return store.as<OBJ>(); }
};
extern OPSTACK opstack;

// The operands within reach (above the floor).
inline std::int32_t op_count() { return opstack.count - opstack.floor; }
// The operand at depth n (no check).
inline OBJ* opnd(int n) { return opstack.base() + (opstack.count - n); }
// Drops n operands (no check).
inline void op_pop(int n) { opstack.count -= n; }
// Cuts the stack back to n operands within reach (no check).
inline void op_cut(std::int32_t n) { opstack.count = opstack.floor + n; }
// Drops every operand within reach.
void op_clear();
// Frees the storage (VM release at the end of a run).
void opstack_release();

// Push; a PDFREF is loaded in place. When the count reaches MaxOpStack the
// push stands and stackoverflow is raised.
void ps_push(const OBJ& o);
void ps_dup_at(int n);
void push_int(std::int32_t v);
void push_real(double d);
void push_bool(bool b);
// A literal object of the type with value v and VM byte 0.
void push_simple(int type, std::uint32_t v);

// stackoverflow unless count + n stays below MaxOpStack.
void check_room(int n);
// stackunderflow unless at least n operands are present.
void check_stack_count(int n);
// stackunderflow, PDFREF loading, then typecheck unless the type code
// (or the class, for the _class forms) matches.
OBJ* check_operand_type(int n, int type);
void check_object_type(OBJ* o, int type);
OBJ* check_operand_type_class(int n, int cls);
void check_object_type_class(OBJ* o, int cls);
// invalidaccess unless the access passes (dictionaries by their header).
OBJ* check_operand_access(int n, int level);
void check_object_access(const OBJ* o, int level);
// Low 5 bits the type (typecheck), bits 6-7 the level (invalidaccess).
OBJ* check_operand_type_access(int n, int type_and_level);
void check_object_type_access(OBJ* o, int type_and_level);
// Operands first .. first+count-1 must be numbers.
void check_numbers(int first, int count);

// typecheck unless the top operand is xINT; pops and returns it.
std::int32_t pop_int();
// The xINT at depth n; rangecheck unless 0 <= v < limit. Not popped.
std::int32_t get_index_operand(int n, std::int32_t limit);
// typecheck unless the operand at depth n is a number.
void check_number_operand(int n);
// An xINT at depth n becomes a REAL of the same value in place.
void operand_to_real(int n);
void number_operand_to_real();
void two_numbers_to_real();
// The operand at depth n must be of the array class with the access, and of
// length 6 (rangecheck).
OBJ* check_matrix_operand(int n, int level);
// Objects above the topmost MARK; unmatchedmark when there is none.
std::int32_t count_to_mark();

// While it lives, only the top `operands` entries of the operand stack are
// within reach: the procedure a C caller runs gets its operands, and
// leaves its results, above everything the caller keeps below them.
class OPERAND_FLOOR {
public:
  explicit OPERAND_FLOOR(std::int32_t operands);
  ~OPERAND_FLOOR() { opstack.floor = previous_; }
  OPERAND_FLOOR(const OPERAND_FLOOR&) = delete;
  OPERAND_FLOOR& operator=(const OPERAND_FLOOR&) = delete;

private:
  std::int32_t previous_;
};

}  // namespace q5
