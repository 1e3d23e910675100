// The current graphics state and its stack.
//
// gsave pushes a copy of the state; grestore and grestoreall never pop
// below the innermost save, whose slot only restore removes. The state
// holds, for now, what the driver and save/restore rely on: the current
// output device, the kind of device and the mark of a save's slot; the
// painting parameters join it as the painting operators arrive.
#pragma once

#include <cstdint>

#include "q5/core/BlockPool.h"
#include "q5/core/Obj.h"

namespace q5 {

class OUTDEVICE;

// Kinds of device (GSTATE::devicemode).
constexpr std::int32_t DEVICEMODE_NULL = 1;
constexpr std::int32_t DEVICEMODE_GLYPH_CACHE = 2;
constexpr std::int32_t DEVICEMODE_PAGE = 3;

struct GSTATE {
  std::int32_t devicemode = 0;
  // In a stack slot: pushed by save (or the base slot made at start-up).
  std::uint8_t saved_by_save = 0;
  OUTDEVICE* outdev = nullptr;
};

// 65 slots; at most 63 are ever in use.
constexpr int GSTACK_SLOTS = 65;
constexpr int GSTACK_MAX_IN_USE = 63;

extern GSTATE gstate;
extern GSTATE gstack[GSTACK_SLOTS];
// The first free slot.
extern GSTATE* gsp;

inline int gstack_depth() { return static_cast<int>(gsp - gstack); }

// The scan converter's edge records; released wholesale at save, restore and
// collection. The scan converter sets its element size when it starts.
extern BLOCKPOOL edge_pool;

// Pushes a copy of gstate; limitcheck with 63 slots in use.
void op_gsave(OBJ* = nullptr);
// Restores from the top slot and pops it, unless it is a save slot and
// `force` is false (then the slot stays).
void gstate_pop(bool force);
void op_grestore(OBJ* = nullptr);
// Back to the state of the innermost save (or start-up), that slot left on top.
void op_grestoreall(OBJ* = nullptr);
// Pops down to `depth` slots, stopping early at a save slot (error frames
// of operators that gsave and run procedures).
void grestore_to(int depth);
// save: a gsave whose slot is marked as a save slot.
void gstate_save();
// restore, once per level undone: grestoreall, then the save slot popped;
// at the end of the last job the base slot likewise. Nothing on an empty stack.
void gstate_restore_level();
// Start-up of graphics: the page device, an empty stack and the base save slot.
void graphics_init();
// The driver's start of the current device before the first input file.
void start_output_device();

// Registers the operators and fills the core's graphics link.
void register_graphics_state();

}  // namespace q5
