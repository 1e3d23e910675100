// Save and restore: up to 28 nested snapshots of local VM.
//
// Nothing is copied when a save opens. Every later store into a cell older
// than the current level records the cell's old contents once (SaveStore.h),
// and restore plays the records back, closes the streams opened at the
// undone levels and frees their memory. Global VM follows one rule of its
// own: changes to it survive every restore except the outermost one, which
// undoes them too, so that each job leaves the interpreter as it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

class FILTER;
class VM_MARKER;

// Records, in VM. Local ones live in the local arena of the level that made
// them, records of global cells in arena 1.
struct SAVEDCELL {
  VMREF next;
  VMREF cell;
  OBJ old;
};
struct SAVEDHEADER {
  VMREF next;
  VMREF header;
  DICTHDR copy;
};
struct STREAMENTRY {
  VMREF next;
  VMREF stream;  // cleared when the collector closed the stream
};

// One save level: the lists of what changed at it and the settings that
// come back with it.
struct SAVESTATE {
  VMREF cells = 0;
  VMREF headers = 0;
  VMREF streams = 0;
  // Settings of the level (copied from their owners when the level is
  // stacked, copied back when it becomes current again).
  std::int32_t max_op_stack = 0;
  std::int32_t vm_threshold_param = 0;
  std::int32_t vmreclaim_mode = 0;
  std::int64_t local_count = 0;
  bool global_mode = false;
  int object_format = 0;
  // Further settings registered by other modules, in registration order.
  std::vector<std::uint8_t> extra;
};

// The lists of the current level.
extern SAVESTATE current_save;
int save_level();
// The state stacked for a level below the current one.
SAVESTATE& stacked_save(int level);

// The lowest level a restore may go back to. C code that runs a procedure
// in the middle of its own work (a glyph being shown, a pattern cell or an
// image being written) holds objects of the levels open when it started, so
// for as long as it runs a restore below those levels is refused with
// invalidrestore. Frames nest; each raises the floor to the current level.
class RESTORE_FLOOR {
public:
  RESTORE_FLOOR();
  ~RESTORE_FLOOR();
  RESTORE_FLOOR(const RESTORE_FLOOR&) = delete;
  RESTORE_FLOOR& operator=(const RESTORE_FLOOR&) = delete;
  // The level this frame allows a restore back to.
  int level() const { return level_; }

private:
  int previous_;
  int level_;
};
int restore_floor();
// For C code that undoes the levels a procedure it ran left open: a
// restore to `level`. The operands it would undo become null first, and a
// dictionary it would undo leaves the dictionary stack with those above it:
// they can only be the procedure's, made at those levels in place of what
// the caller had there, and would otherwise refuse the restore. An error
// the procedure raised is still reported afterwards: its record in $error
// (global VM, which a restore to level 0 undoes too) is kept, an offending
// object of the undone levels as null.
void undo_levels_left_open(int level);

// Another module's setting that is saved and restored with the VM (the
// PDF reader's state byte, user parameters): n plain bytes at p.
void register_saved_setting(void* p, std::size_t n);

// Called for every level that a restore undoes, after its cells and headers
// are back and before its memory is freed.
using RESTORE_CALLBACK = void (*)(int level);
void register_restore_callback(RESTORE_CALLBACK fn);

// The collector's part: marks the records of every level (and the cells
// and headers they will be played back into).
void mark_save_records(VM_MARKER& marker);
// Entries of streams the collection did not reach: cleared, the streams
// handed to the caller to close.
void take_unreached_streams(std::vector<FILTER*>& out);

// Closes every stream of every level's list, the current level first.
void close_level_streams();
// After the last input file: stacks emptied, a restore to level 0 when a
// save is open, streams closed, a collection.
void finish_last_job();
// The same without the collection, for the driver: it releases the whole VM
// right after the job's end, so marking all of it first would free nothing
// that outlives the run (every stream is closed by then).
void end_last_job();

// Operators.
void op_save(OBJ*);
void op_restore(OBJ*);
void op_vmstatus(OBJ*);
void op_currentglobal(OBJ*);
void op_setglobal(OBJ*);
void op_gcheck(OBJ*);

// Installs the recorders of SaveStore.h and FileObjects.h, resets the
// levels with the VM and registers the operators.
void register_save();

}  // namespace q5
