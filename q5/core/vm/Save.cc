#include "q5/core/vm/Save.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

SAVESTATE current_save;

namespace {

SAVESTATE stacked[MAX_SAVE_LEVEL + 1];

struct SAVED_SETTING {
  void* p;
  std::size_t n;
};
std::vector<SAVED_SETTING> extra_settings;
std::vector<RESTORE_CALLBACK> restore_callbacks;

// The list that holds the records of global cells: save level 1's.
SAVESTATE& level_one() { return vm_modes.level == 1 ? current_save : stacked[1]; }

SAVESTATE& state_of(int level) { return level == vm_modes.level ? current_save : stacked[level]; }

// A new record at the head of one of the lists: a global cell's in level
// 1's list with the record in arena 1, a local one in the current level's.
template <class RECORD>
RECORD* new_record(bool global, VMREF SAVESTATE::*list) {
  SAVESTATE& s = global ? level_one() : current_save;
  auto* r = static_cast<RECORD*>(vm_block_alloc(sizeof(RECORD), global ? GLOBAL_ARENA_SAVED : vm_modes.local_arena));
  r->next = s.*list;
  s.*list = vm_ref(r);
  return r;
}

void record_cell(OBJ* cell, bool global) {
  auto* r = new_record<SAVEDCELL>(global, &SAVESTATE::cells);
  r->cell = vm_ref(cell);
  r->old = *cell;
}

void record_header(DICTHDR* h, bool global) {
  auto* r = new_record<SAVEDHEADER>(global, &SAVESTATE::headers);
  r->header = vm_ref(h);
  std::memcpy(&r->copy, h, sizeof(DICTHDR));
}

void record_stream(FILTER* stream) {
  auto* r = new_record<STREAMENTRY>(false, &SAVESTATE::streams);
  r->stream = vm_ref(stream);
}

void stack_settings(SAVESTATE& s) {
  s.max_op_stack = opstack.max;
  s.vm_threshold_param = vm_modes.vm_threshold_param;
  s.vmreclaim_mode = vm_modes.vmreclaim_mode;
  s.local_count = vm_modes.local_count;
  s.global_mode = vm_modes.global_mode;
  s.object_format = object_format;
  s.extra.clear();
  for (const SAVED_SETTING& e : extra_settings) {
    auto* b = static_cast<const std::uint8_t*>(e.p);
    s.extra.insert(s.extra.end(), b, b + e.n);
  }
}

void unstack_settings(const SAVESTATE& s) {
  opstack.max = s.max_op_stack;
  vm_modes.vm_threshold_param = s.vm_threshold_param;
  vm_modes.vmreclaim_mode = s.vmreclaim_mode;
  vm_modes.local_count = s.local_count;
  vm_modes.global_mode = s.global_mode;
  object_format = s.object_format;
  std::size_t at = 0;
  for (const SAVED_SETTING& e : extra_settings) {
    if (at + e.n > s.extra.size()) break;
    std::memcpy(e.p, s.extra.data() + at, e.n);
    at += e.n;
  }
}

// Streams taken from a level's list and being closed. Closing may run
// PostScript (a procedure target), and so a collection, which keeps these
// (and what they refer to) until they are closed; the list entries, no
// longer walked, may go meanwhile.
std::vector<FILTER*> streams_being_closed;

// Set while a restore undoes its levels. Closing their streams may run
// PostScript (a procedure target's last call); a save or restore made
// there would change the levels under the restore's feet, so both are
// refused until it is done.
bool restoring = false;

int floor_level = 0;

void close_streams_of(SAVESTATE& s) {
  const std::size_t first = streams_being_closed.size();
  for (auto* r = vm_ptr<STREAMENTRY>(s.streams); r; r = vm_ptr<STREAMENTRY>(r->next)) {
    if (r->stream) streams_being_closed.push_back(vm_ptr<FILTER>(r->stream));
    r->stream = 0;
  }
  for (std::size_t i = first; i < streams_being_closed.size(); ++i) {
    FILTER* f = streams_being_closed[i];
    run_framed([f] { f->close(); });
  }
  streams_being_closed.resize(first);
}

// Whether a restore to level `target` frees the memory at p.
bool freed_by_restore(const void* p, int target) {
  VMBLOCK* b = find_vm_block(p);
  if (!b) return false;
  return b->arena > local_arena_of(target) || (target == 0 && b->arena == GLOBAL_ARENA_SAVED);
}

// Whether a restore to level `target` frees the memory the object refers
// to, or the object is a save object of the levels being undone.
bool undone_by_restore(const OBJ& o, int target) {
  switch (o.objtype()) {
    case SAVE:
      return static_cast<int>(o.value) >= target;
    case STRING:
    case ARRAY:
    case DICT:
    case PSFILE:
    case PACKEDARRAY:
    case OPPROC:
    case PSGSTATE:
      return freed_by_restore(vm_ptr(o.value), target);
    default:
      return false;
  }
}

// invalidrestore when a stack entry (other than the restore's own operand)
// would outlive what it refers to.
void check_stacks_for_restore(int target) {
  for (int depth = 2; depth <= opstack.count; ++depth)  // below the floor too
    if (undone_by_restore(*opnd(depth), target)) raise_invalidrestore();
  for (int i = 1; i <= dictstack_count(); ++i)
    if (undone_by_restore(*dictstack_entry(i), target)) raise_invalidrestore();
  for (int i = 1; i <= exec_count(); ++i)
    if (undone_by_restore(*exec_entry(i), target)) raise_invalidrestore();
}

// invalidrestore when C code that is running PostScript holds an object
// the restore frees (filenameforall's procedure, the string readstring
// fills), or a stream that stays open has its buffer there (a target
// writing into a string its procedure made after the save, a source
// reading from one): either would go on using freed memory.
void check_held_for_restore(int target) {
  for (EXECROOT* root = exec_root(); root; root = root->prev)
    for (STACKOBJECT* so = root->stack; so; so = so->link)
      if (so->obj.type != EMPTY_HOLDER_TYPE && undone_by_restore(so->obj, target)) raise_invalidrestore();
  for (int level = 0; level <= target; ++level)
    for (auto* r = vm_ptr<STREAMENTRY>(state_of(level).streams); r; r = vm_ptr<STREAMENTRY>(r->next))
      // The streams below a filter (a procedure source) are not listed.
      for (const FILTER* f = vm_ptr<FILTER>(r->stream); f; f = f->next_in_chain())
        if (f->buf_end > f->buf_start && freed_by_restore(f->buf_start, target)) raise_invalidrestore();
}

void undo_level() {
  const int level = vm_modes.level;
  if (graphics_link.restore_gstate) run_framed(graphics_link.restore_gstate);
  close_streams_of(current_save);
  for (auto* r = vm_ptr<SAVEDCELL>(current_save.cells); r; r = vm_ptr<SAVEDCELL>(r->next))
    *vm_ptr<OBJ>(r->cell) = r->old;
  for (auto* r = vm_ptr<SAVEDHEADER>(current_save.headers); r; r = vm_ptr<SAVEDHEADER>(r->next))
    std::memcpy(vm_ptr<DICTHDR>(r->header), &r->copy, sizeof(DICTHDR));
  for (RESTORE_CALLBACK fn : restore_callbacks) run_framed([fn, level] { fn(level); });
  if (level == 1) free_arena(GLOBAL_ARENA_SAVED);
  free_arena(local_arena_of(level));
  vm_modes.level = level - 1;
  SAVESTATE& below = stacked[level - 1];
  unstack_settings(below);
  current_save = std::move(below);
  below = SAVESTATE{};
  update_vm_modes();
}

void save_reset() {
  streams_being_closed.clear();
  restoring = false;
  floor_level = 0;
  current_save = SAVESTATE{};
  for (SAVESTATE& s : stacked) s = SAVESTATE{};
}

}  // namespace

int save_level() { return vm_modes.level; }

RESTORE_FLOOR::RESTORE_FLOOR() : previous_(floor_level), level_(vm_modes.level) {
  if (level_ > floor_level) floor_level = level_;
}
RESTORE_FLOOR::~RESTORE_FLOOR() { floor_level = previous_; }
int restore_floor() { return floor_level; }
SAVESTATE& stacked_save(int level) { return stacked[level]; }

void undo_levels_left_open(int level) {
  for (int depth = 1; depth <= opstack.count; ++depth)
    if (undone_by_restore(*opnd(depth), level)) *opnd(depth) = null_obj();
  for (int i = PERMANENT_DICTS + 1; i <= dictstack_count(); ++i) {
    if (!undone_by_restore(*dictstack_entry(i), level)) continue;
    while (dictstack_count() >= i) op_end(nullptr);
    break;
  }
  const char* const report_keys[] = {"newerror", "errorname", "command"};
  OBJ report[std::size(report_keys)];
  const OBJ* pending = roots.error_info.objtype() == DICT ? dict_get(roots.error_info, name_obj("newerror")) : nullptr;
  const bool reporting = pending && pending->objtype() == xBOOL && pending->value != 0;
  for (std::size_t i = 0; reporting && i < std::size(report_keys); ++i) {
    const OBJ* v = dict_get(roots.error_info, name_obj(report_keys[i]));
    report[i] = v && !undone_by_restore(*v, level) ? *v : null_obj();
  }
  check_room(1);
  push_simple(SAVE, static_cast<std::uint32_t>(level));
  op_restore(nullptr);
  for (std::size_t i = 0; reporting && i < std::size(report_keys); ++i)
    dict_put(roots.error_info, name_obj(report_keys[i]), report[i], NEED_WRITE);
}

void register_saved_setting(void* p, std::size_t n) { extra_settings.push_back({p, n}); }
void register_restore_callback(RESTORE_CALLBACK fn) { restore_callbacks.push_back(fn); }

void mark_save_records(VM_MARKER& marker) {
  for (FILTER* f : streams_being_closed) f->gc_mark(marker);
  for (int level = vm_modes.level; level >= 0; --level) {
    SAVESTATE& s = state_of(level);
    // The cells and headers themselves are kept too: restore writes into
    // them even when nothing else reaches them any more, and their memory
    // must not have gone to another use by then. They are marked as what
    // they are, with what they hold now: a header or cell marked bare would
    // read as reached to the owner's own marking later on, which would then
    // not follow it (a dictionary grown since the save would lose its new
    // slots, a one-element array the object in it).
    for (auto* r = vm_ptr<SAVEDCELL>(s.cells); r; r = vm_ptr<SAVEDCELL>(r->next)) {
      vm_mark_used(r, sizeof(SAVEDCELL));
      OBJ* cell = vm_ptr<OBJ>(r->cell);
      vm_mark_used(cell, sizeof(OBJ));
      marker.mark_object(*cell);
      marker.mark_object(r->old);
    }
    for (auto* r = vm_ptr<SAVEDHEADER>(s.headers); r; r = vm_ptr<SAVEDHEADER>(r->next)) {
      vm_mark_used(r, offsetof(SAVEDHEADER, copy));
      marker.mark_dict(vm_ptr<DICTHDR>(r->header));
      marker.mark_dict(&r->copy);
    }
    for (auto* r = vm_ptr<STREAMENTRY>(s.streams); r; r = vm_ptr<STREAMENTRY>(r->next))
      vm_mark_used(r, sizeof(STREAMENTRY));
    marker.drain();
  }
}

void take_unreached_streams(std::vector<FILTER*>& out) {
  for (int level = vm_modes.level; level >= 0; --level) {
    VMREF* link = &state_of(level).streams;
    while (*link) {
      auto* r = vm_ptr<STREAMENTRY>(*link);
      FILTER* f = vm_ptr<FILTER>(r->stream);
      if (!f || !is_marked(f)) {
        // The entry goes (its memory with the next collection).
        if (f) out.push_back(f);
        *link = r->next;
      } else {
        link = &r->next;
      }
    }
  }
}

void close_level_streams() {
  for (int level = vm_modes.level; level >= 0; --level) close_streams_of(state_of(level));
}

void end_last_job() {
  op_clear();
  dictstack_reset();
  exec_cut(0);
  run_framed([] {
    if (vm_modes.level > 0) {
      push_simple(SAVE, 0);
      op_restore(nullptr);
    }
  });
  // The job's base graphics slot goes too, though save made it.
  if (graphics_link.restore_gstate) run_framed(graphics_link.restore_gstate);
  close_level_streams();
}

void finish_last_job() {
  end_last_job();
  garbage_collect();
}

// ---- Operators ----

void op_save(OBJ*) {
  if (graphics_link.release_edge_pool) graphics_link.release_edge_pool();
  const int level = vm_modes.level;
  if (restoring) raise_invalidrestore();
  if (level >= MAX_SAVE_LEVEL) raise_limitcheck();
  check_room(1);
  // The graphics state's slot first: a full graphics stack refuses the save
  // before anything else has changed.
  if (graphics_link.save_gstate) graphics_link.save_gstate();
  SAVESTATE& s = stacked[level];
  s = std::move(current_save);
  stack_settings(s);
  current_save = SAVESTATE{};
  ps_push(make_obj(SAVE, static_cast<std::uint32_t>(level), 0, VM_LOCAL_VALUE));
  vm_modes.level = level + 1;
  if (level == 0) vm_modes.local_count = 0;
  update_vm_modes();
}

void op_restore(OBJ*) {
  if (graphics_link.release_edge_pool) graphics_link.release_edge_pool();
  const OBJ* o = check_operand_type(1, SAVE);
  if (restoring) raise_invalidrestore();
  const int target = static_cast<int>(o->value);
  if (o->value >= static_cast<std::uint32_t>(vm_modes.level)) raise_invalidrestore();
  if (target < floor_level) raise_invalidrestore();
  check_stacks_for_restore(target);
  check_held_for_restore(target);
  op_pop(1);
  bump_name_cache_generation();
  struct RESTORING {
    RESTORING() { restoring = true; }
    ~RESTORING() { restoring = false; }
  } guard;
  while (vm_modes.level > target) undo_level();
  vm_release_free_memory();
  update_vm_threshold();
  if (vm_modes.level == 0) vm_modes.global_count = 0;
}

void op_vmstatus(OBJ*) {
  check_room(3);
  std::int64_t used = vm_used_total();
  std::int64_t maximum = (used | 0xFFFFF) + 0x400000;
  push_int(vm_modes.level);
  push_int(static_cast<std::int32_t>(std::min<std::int64_t>(used, INT32_MAX)));
  push_int(static_cast<std::int32_t>(std::min<std::int64_t>(maximum, INT32_MAX)));
}

void op_currentglobal(OBJ*) { push_bool(vm_modes.global_mode); }

void op_setglobal(OBJ*) {
  bool global = get_bool(check_operand_type(1, xBOOL));
  op_pop(1);
  vm_modes.global_mode = global;
  update_vm_modes();
}

void op_gcheck(OBJ*) {
  check_stack_count(1);
  const OBJ o = *opnd(1);
  op_pop(1);
  push_bool(is_simple(o) || !(o.vm & VM_LOCAL_VALUE));
}

namespace {
const OPENTRY save_ops[] = {
    {"save", op_save},
    {"restore", op_restore},
    {"vmstatus", op_vmstatus},
    {"currentglobal", op_currentglobal},
    {"currentshared", op_currentglobal},
    {"setglobal", op_setglobal},
    {"setshared", op_setglobal},
    {"gcheck", op_gcheck},
    {"scheck", op_gcheck},
};
}  // namespace

void register_save() {
  save_recorders.cell = record_cell;
  save_recorders.dict_header = record_header;
  open_stream_registry.record = record_stream;
  register_reset_hook(save_reset, 1000);
  on_vm_reset(save_reset);
  register_operators(OPDICT::system, save_ops);
}

}  // namespace q5
