// The single way of storing an object into a VM cell or changing a
// dictionary header, so that the save machinery sees every change and the
// local/global rule is kept: a local composite never goes into global VM.
#pragma once

#include "q5/core/vm/Obj.h"

namespace q5 {

struct DICTHDR;

// invalidaccess when obj is a local composite and the cell (by its VM byte)
// lies in global VM. Callers that change several cells check first, so that
// a refused store changes nothing.
void check_store(std::uint8_t cell_vm_byte, const OBJ& obj);
// Stores obj into cell and gives the cell the VM byte of the current level.
void save_store(OBJ* cell, OBJ obj);
// Called before a dictionary header changes.
void save_dict_header(DICTHDR* h);

// The save machinery records old contents through these once a save is
// open: a cell's old 8 bytes (in the current level's list, or in level 1's
// for a global cell) and a header's old contents. Without a save there is
// nothing to record and they stay unset.
struct SAVE_RECORDERS {
  void (*cell)(OBJ* cell, bool global) = nullptr;
  void (*dict_header)(DICTHDR* h, bool global) = nullptr;
};
extern SAVE_RECORDERS save_recorders;

}  // namespace q5
