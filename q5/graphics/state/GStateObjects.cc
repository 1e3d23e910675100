#include "q5/graphics/state/GStateObjects.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// The VM cell of an object: the index of its state, the save level its
// memory belongs to and the level its contents were last recorded at.
struct GSTATE_CELL {
  std::uint32_t slot;
  std::uint8_t arena_level;
  std::uint8_t level;
  std::uint8_t pad[2];
};
static_assert(sizeof(GSTATE_CELL) == 8, "one VM unit");

struct LIVE_OBJECT {
  GSTATE_CELL* cell = nullptr;
  std::unique_ptr<GSTATE> state;
};

// Old contents of an object changed under a newer save level.
struct SAVED_CONTENTS {
  GSTATE_CELL* cell;
  std::unique_ptr<GSTATE> old;
  std::uint8_t old_level;
  int level;  // the level whose restore puts them back
};

std::vector<LIVE_OBJECT> objects;  // indexed by GSTATE_CELL::slot; freed slots have no cell
std::vector<std::uint32_t> free_slots;
std::vector<SAVED_CONTENTS> saved_contents;  // in the order made

GSTATE_CELL* cell_of(const OBJ& o) { return vm_ptr<GSTATE_CELL>(o.value); }

void release_slot(std::uint32_t slot) {
  GSTATE_CELL* cell = objects[slot].cell;
  std::erase_if(saved_contents, [cell](const SAVED_CONTENTS& s) { return s.cell == cell; });
  objects[slot] = LIVE_OBJECT{};
  free_slots.push_back(slot);
}

// Restore of `level`: contents recorded at it come back (newest first),
// then the objects whose memory the level held are released.
void restore_level(int level) {
  for (auto it = saved_contents.rbegin(); it != saved_contents.rend(); ++it) {
    if (it->level != level) continue;
    *objects[it->cell->slot].state = std::move(*it->old);
    it->cell->level = it->old_level;
  }
  std::erase_if(saved_contents, [level](const SAVED_CONTENTS& s) { return s.level == level; });
  for (std::uint32_t slot = 0; slot < objects.size(); ++slot) {
    if (objects[slot].cell && objects[slot].cell->arena_level >= level) release_slot(slot);
  }
}

void mark_gstate(void* p, VM_MARKER& marker) {
  auto* cell = static_cast<GSTATE_CELL*>(p);
  if (!marker.mark_range(cell, sizeof(GSTATE_CELL))) return;  // reached before
  if (cell->slot < objects.size() && objects[cell->slot].cell == cell) gstate_gc_mark(*objects[cell->slot].state);
}

// The recorded contents come back at restore, so what they refer to stays.
void mark_saved_contents(int) {
  for (const SAVED_CONTENTS& s : saved_contents) gstate_gc_mark(*s.old);
}

void release_unreached() {
  for (std::uint32_t slot = 0; slot < objects.size(); ++slot) {
    if (objects[slot].cell && !is_marked(objects[slot].cell)) release_slot(slot);
  }
}

void op_gstate(OBJ*) {
  check_room(1);
  ps_push(make_gstate_object());
}

void op_currentgstate(OBJ*) {
  check_stack_count(1);
  OBJ* o = check_operand_type(1, PSGSTATE);
  check_object_access(o, ACCESS_UNLIMITED);
  gstate_copy(*o, gstate);
}

void op_setgstate(OBJ*) {
  check_stack_count(1);
  OBJ* o = check_operand_type(1, PSGSTATE);
  check_object_access(o, ACCESS_READONLY);
  GSTATE copy = gstate_of(*o);
  op_pop(1);
  copy.saved_by_save = gstate.saved_by_save;
  gstate_restore(copy, false);
}

const OPENTRY gstate_object_ops[] = {
    {"gstate", op_gstate},
    {"currentgstate", op_currentgstate},
    {"setgstate", op_setgstate},
};

}  // namespace

OBJ make_gstate_object() {
  if (vm_modes.global_mode) raise_invalidaccess();
  const int level = save_level();
  auto* cell = static_cast<GSTATE_CELL*>(vm_alloc(sizeof(GSTATE_CELL), local_arena_of(level)));
  std::uint32_t slot;
  if (!free_slots.empty()) {
    slot = free_slots.back();
    free_slots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(objects.size());
    objects.emplace_back();
  }
  *cell = GSTATE_CELL{slot, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level), {0, 0}};
  objects[slot].cell = cell;
  objects[slot].state = std::make_unique<GSTATE>(gstate);
  objects[slot].state->saved_by_save = 0;
  return make_obj(PSGSTATE, vm_ref(cell), 0, vm_modes.local_byte);
}

GSTATE& gstate_of(const OBJ& o) {
  GSTATE_CELL* cell = cell_of(o);
  Q5_CHECK(cell->slot < objects.size() && objects[cell->slot].cell == cell);
  return *objects[cell->slot].state;
}

void gstate_copy(const OBJ& o, const GSTATE& source) {
  GSTATE_CELL* cell = cell_of(o);
  GSTATE& target = gstate_of(o);
  const int level = save_level();
  if (cell->level < level) {
    saved_contents.push_back(
        SAVED_CONTENTS{cell, std::make_unique<GSTATE>(target), cell->level, level});
    cell->level = static_cast<std::uint8_t>(level);
  }
  target = source;
  target.saved_by_save = 0;
}

std::size_t gstate_objects_alive() { return objects.size() - free_slots.size(); }

void gstate_objects_reset() {
  objects.clear();
  free_slots.clear();
  saved_contents.clear();
}

void register_gstate_objects() {
  static bool callbacks_registered = false;
  if (!callbacks_registered) {
    register_restore_callback(restore_level);
    callbacks_registered = true;
  }
  collector_hooks.mark_gstate = mark_gstate;
  collector_hooks.release_unreached_gstates = release_unreached;
  register_gc_mark_callback(gc_mark_callbacks, mark_saved_contents);
  register_operators(OPDICT::system, gstate_object_ops);
}

}  // namespace q5
