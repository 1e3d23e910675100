// Files whose text runs inside one another.
//
// A file runs as an entry of the execution stack, however it got there:
// run, exec of a file or of a filter (over a file, a procedure or a
// string), a name or a procedure element whose value is a file, eexec.
// Every running stream is one level of one nesting, and `currentfile`
// executed again inside its own file is the same level, not a new one. A
// level lasts exactly as long as its entry: the levels are counted on the
// execution stack itself, so whatever removes an entry (end of data, an
// error, stop, exit, an interpret call returning) ends its level with it,
// and no count can drift. The entry of an admitted file carries its own
// stack index in the size field (which a file object does not otherwise
// use), so a copy of it elsewhere (currentfile, execstack, $error) is a
// plain file again.
//
// A program that runs itself again after each failure of the level below it
// doubles its work at every level, so a bound alone would not end it; and
// the level that fails may be stopped by any bound it meets first, the
// nesting's own, a stack's, the save or gsave nesting's (each level may go a
// little further into any of them). So the nesting is spent when it meets
// its bound (past MAX_FILE_NESTING levels inside the outermost file), and
// when an error ends a file nested inside a nested one: the stop that the
// error's handler makes removes the file's entry, whether a stopped context
// in an outer file or the job's own end catches it (the handler runs above
// a marker on the execution stack, so such a stop is told from a program's
// own). From then on every new level fails at once with limitcheck until
// the nesting has returned to the outermost file, so it unwinds in linear
// time. An error caught inside the file where it happened (a prolog probing
// a stack's depth under stopped) is that file's business and spends
// nothing; nor does a file that ends by stop, exit or the end of its data.
// The first refusal of each kind in a run says why on the console.
#pragma once

#include <cstdint>

#include "q5/core/language/Exec.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// Files that may run inside the outermost one (the input file), one inside
// another. Real jobs nest a few levels (a prolog that runs another, a font
// program read through eexec).
constexpr int MAX_FILE_NESTING = 32;

// The size field of an admitted file entry: its index on the execution
// stack, and whether it runs a stream already running below it.
constexpr std::uint16_t FILE_LEVEL_INDEX = 0x3FF;
constexpr std::uint16_t FILE_LEVEL_SAME_STREAM = 0x8000;
static_assert(FILE_LEVEL_INDEX >= MAX_EXEC_STACK && FILE_LEVEL_SAME_STREAM > FILE_LEVEL_INDEX);

// Whether the executable file at `index` on the execution stack was admitted
// there.
inline bool file_level_admitted(const OBJ& entry, int index) { return (entry.size & FILE_LEVEL_INDEX) == index; }

// Admits the file that is to run at `index` on the execution stack (every
// entry below it already in place): marks `file` as admitted there and
// returns true, or returns false when the nesting refuses a new level.
bool admit_file_level(OBJ& file, int index);

// What run checks before it opens its file: limitcheck when a new level
// would be refused.
void check_file_nesting_room();

// Called as an error removes execution stack entries down to `kept` (left
// in place) from `top`: when a file nested inside a nested one is among
// them, the nesting is spent.
void note_error_ended_files(int kept, int top);

// A copy of an execution stack entry for a program to see: a file without
// its admission.
inline OBJ as_plain_object(OBJ entry) {
  if (entry.objtype() == PSFILE) entry.size = 0;
  return entry;
}

// The end of a run: no nesting is spent.
void file_nesting_reset();

}  // namespace q5
