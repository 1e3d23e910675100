/*
 * Runs a mark-and-sweep collection over the VM blocks and provides the marking primitives, the
 * mark callbacks and the setvmthreshold and vmreclaim operators. garbage_collect clears every
 * block's mark bitmap and marks from the roots with a VM_MARKER, whose span stack is drained after
 * each group of roots. It then sweeps the names and the blocks: each block's free list is rebuilt
 * from its bits, and blocks with no marks are freed. While marking, the marker is published in
 * active_marker so that callbacks can mark through gc_mark_object. Streams that the save levels
 * hold but nothing reaches stay marked and are closed only after the sweep.
 */
#include "q5/core/vm/Collector.h"

#include <algorithm>
#include <cstring>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

GC_CALLBACK_SET gc_mark_callbacks;
COLLECTOR_HOOKS collector_hooks;

namespace {

// Kept in 0..127 by the mask in garbage_collect. A name reached by the running collection has its
// gc byte set to this value.
std::uint8_t generation = 0;
bool every_poll = false;
VM_MARKER* active_marker = nullptr;
// Streams of the save levels that a collection found unreached: they stay
// marked until they are closed, which may run PostScript (a procedure
// target hands over its last bytes) and so may see another collection.
std::vector<FILTER*> pending_close;
// Guards close_pending_streams against reentry when a close runs PostScript that starts another
// collection. The inner call returns at once, and the outer loop finishes the list.
bool closing = false;

// Sets the bits of units u0..u1; true when one of them was clear.
bool set_bits(std::uint8_t* map, std::uint32_t u0, std::uint32_t u1) {
  bool any = false;
  std::uint32_t u = u0;
  // Works in three passes: single bits up to the next byte boundary, then whole bytes of 8 units,
  // then the trailing bits. Example: u0 = 5 and u1 = 20 set bits 5..7 of byte 0, all of byte 1,
  // then units 16..20 one at a time.
  for (; u <= u1 && (u & 7); ++u) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << (u & 7));
    any |= !(map[u >> 3] & bit);
    map[u >> 3] |= bit;
  }
  for (; u + 7 <= u1; u += 8) {
    // A whole byte counts as new when any of its 8 bits was clear.
    any |= map[u >> 3] != 0xFF;
    map[u >> 3] = 0xFF;
  }
  for (; u <= u1; ++u) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << (u & 7));
    any |= !(map[u >> 3] & bit);
    map[u >> 3] |= bit;
  }
  return any;
}

inline bool unit_marked(const std::uint8_t* map, std::uint32_t u) { return (map[u >> 3] >> (u & 7)) & 1; }

void dump_bytes(const char* label, const void* p, std::size_t n) {
  auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; i += 16) {
    out_printf("%-10.10s:", label);
    for (std::size_t j = i; j < n && j < i + 16; ++j) out_printf(" %02X", b[j]);
    out_printf("\n");
  }
}

// An object whose VM byte names a save level above the current one refers
// to memory that a restore freed: the VM is inconsistent.
void check_vm_byte(const OBJ& o) {
  // Dictionaries are skipped here; mark_dict checks the VM attribute of their header instead.
  if (o.vm > vm_modes.local_byte && o.objtype() != DICT) {
    out_printf("OBJ bug, localsvl: %d\n", vm_modes.local_byte);
    dump_bytes("OBJ", &o, sizeof(OBJ));
    raise_undefinedresult();
  }
}

// ---- Sweep ----

std::int64_t swept_bytes = 0;

// Rebuilds the block's free list from its marks (from high to low
// addresses) and adds its marked bytes to swept_bytes; true when nothing in
// it is marked, so the block can go.
bool sweep_block(VMBLOCK* b) {
  const std::uint8_t* map = b->gcbase();
  const std::uint32_t units = b->size / 8;
  std::int64_t marked_bytes = 0;
  VMREF head = 0;
  std::uint32_t u = 0;
  // Walks runs of equal mark bits across the block. Each unmarked run becomes one free chunk, so
  // neighbouring free units always merge.
  while (u < units) {
    bool marked = unit_marked(map, u);
    std::uint8_t whole = marked ? 0xFF : 0x00;
    std::uint32_t v = u + 1;
    while (v < units) {
      // On a byte boundary, a whole map byte equal to the run's state (0xFF for marked, 0x00 for
      // free) extends the run by 8 units at once. Example: a free run from unit 3 with byte 1 all
      // clear jumps from unit 8 to unit 16.
      if ((v & 7) == 0 && v + 8 <= units && map[v >> 3] == whole) {
        v += 8;
        continue;
      }
      if (unit_marked(map, v) != marked) break;
      ++v;
    }
    std::uint32_t bytes = (v - u) * 8;
    if (marked) {
      marked_bytes += bytes;
    } else {
      char* start = b->data() + std::size_t(u) * 8;
      // The FREECHUNK fields at the run's start get next and size; only the bytes after them are
      // refilled.
      std::memset(start + sizeof(FREECHUNK), VM_FILL_BYTE, bytes - sizeof(FREECHUNK));
      auto* chunk = reinterpret_cast<FREECHUNK*>(start);
      chunk->next = head;
      chunk->size = bytes;
      head = vm_ref(chunk);
    }
    u = v;
  }
  b->free_head = head;
  swept_bytes += marked_bytes;
  return marked_bytes == 0;
}

void sweep_all() {
  std::int64_t live = 0;
  for (int arena = 0; arena < NUM_ARENAS; ++arena) {
    if (!arena_info(arena).blocks) continue;
    swept_bytes = 0;
    // swept_bytes is zeroed for each arena because sweep_block adds to it, so the arena's count
    // becomes the marked bytes of that arena alone.
    free_blocks_where(arena, sweep_block);
    set_arena_count(arena, swept_bytes);
    live += swept_bytes;
  }
  vm_modes.live_after_collection = live;
}

}  // namespace

void clear_all_gc_marks() {
  for (int arena = 0; arena < NUM_ARENAS; ++arena)
    for (VMBLOCK* b = arena_first_block(arena); b; b = next_block(b))
      std::memset(b->gcbase(), 0, VMBLOCK::bitmap_bytes(b->size));
}

namespace {

void mark_roots(VM_MARKER& m) {
  m.mark_all(roots.system_names);
  for (const OBJ* o : {&roots.systemdict, &roots.internaldict, &roots.globaldict, &roots.userdict, &roots.errordict,
                       &roots.statusdict, &roots.pdfsupport, &roots.error_info, &font_directory_root,
                       &global_font_directory_root})
    m.mark_all(*o);
  // Names the program keeps in its own tables.
  for (int t = 0; t < NUM_OBJTYPES; ++t) m.mark_all(type_name_object(t));
  for (int e = 1; e <= LAST_PS_ERROR; ++e) m.mark_all(error_name_object(e));
  for (int i = 0; i < opstack.count; ++i) m.mark_all(opstack.base()[i]);  // below the floor too
  for (int i = 1; i <= dictstack_count(); ++i) m.mark_all(*dictstack_entry(i));
  for (int i = 1; i <= exec_count(); ++i) m.mark_all(*exec_entry(i));
  // Permanent names are marked here by record and text. Other names are marked through
  // mark_name_record only when an object reaches them, and names_sweep then receives the
  // generation they were stamped with.
  for_each_name([](NAMEREC* n) {
    if (n->gc != NAME_PERMANENT) return;
    vm_mark_used(n, sizeof(NAMEREC));
    vm_mark_used(n->chars(), std::int64_t(n->length) + 1);
  });
  mark_save_records(m);
  m.drain();
  call_gc_mark_callbacks(gc_mark_callbacks, 0);
  // Walks the objects on the stacks of every exec root, skipping slots that hold
  // EMPTY_HOLDER_TYPE.
  for (EXECROOT* root = exec_root(); root; root = root->prev)
    for (STACKOBJECT* so = root->stack; so; so = so->link)
      if (so->obj.type != EMPTY_HOLDER_TYPE) m.mark_all(so->obj);
  // The persistent input stream lives outside VM, but its buffer may not.
  if (current_scan_stream && in_static_arena(current_scan_stream)) current_scan_stream->gc_mark(m);
  m.drain();
}

void close_pending_streams() {
  if (closing) return;
  closing = true;
  // Resets closing however the loop ends, including when run_framed lets an error out.
  struct Done {
    ~Done() { closing = false; }
  } done;
  while (!pending_close.empty()) {
    FILTER* s = pending_close.back();
    // A stream leaves pending_close only after its close returns, so a collection started inside
    // the close still marks it.
    run_framed([s] { s->close(); });
    pending_close.pop_back();
  }
}

void collect_at_poll() {
  garbage_collect();
  // In stress mode the interrupt is raised again at once, so the next poll collects as well.
  if (every_poll) set_interrupt(kInterruptCollect);
}

// Serves as both the reset hook and the VM-reset handler. The generation restarts at 0, and
// streams waiting to close are dropped without being closed.
void collector_reset() {
  generation = 0;
  pending_close.clear();
}

}  // namespace

// ---- Marks ----

int vm_mark_used(const void* p, std::int64_t n) {
  // A return of 1 means nothing new was marked, so callers do not descend into the range.
  if (n <= 0) return 1;
  VMBLOCK* b = find_vm_block(p);
  if (!b) return 1;
  std::uint64_t off = static_cast<std::uint64_t>(static_cast<const char*>(p) - b->data());
  // A range that runs past the block's data ends the run as a failed check.
  if (!(off + static_cast<std::uint64_t>(n) <= b->size)) assert_failure("gcbase >= (uchar *)addr+s", __FILE_NAME__, __LINE__);
  // Units are 8 bytes each. Example: p at offset 12 with n = 10 covers bytes 12..21, which are
  // units 1 and 2.
  return set_bits(b->gcbase(), static_cast<std::uint32_t>(off >> 3),
                  static_cast<std::uint32_t>((off + static_cast<std::uint64_t>(n) - 1) >> 3))
             ? 0
             : 1;
}

int is_marked(const void* p) {
  VMBLOCK* b = find_vm_block(p);
  if (!b) return 1;
  auto u = static_cast<std::uint32_t>((static_cast<const char*>(p) - b->data()) >> 3);
  return unit_marked(b->gcbase(), u);
}

bool VM_MARKER::mark_range(const void* p, std::size_t n) {
  return vm_mark_used(p, static_cast<std::int64_t>(n)) == 0;
}

void VM_MARKER::push_span(OBJ* first, std::uint32_t count) {
  if (count) stack_.push_back({first, count});
}

void VM_MARKER::mark_object(const OBJ& o) {
  switch (o.objtype()) {
    case ARRAY:
    case PACKEDARRAY:
    case OPPROC:
      check_vm_byte(o);
      // Elements are pushed only when the array's range was newly marked, so a shared or cyclic
      // array is walked once. Each element takes 8 bytes.
      if (o.size && vm_mark_used(vm_ptr(o.value), std::int64_t(o.size) * 8) == 0)
        push_span(vm_ptr<OBJ>(o.value), o.size);
      break;
    case STRING:
      check_vm_byte(o);
      vm_mark_used(vm_ptr(o.value), o.size);
      break;
    case DICT:
      if (o.value) mark_dict(dict_header(o));
      break;
    case LITNAME:
      mark_name_record(o);
      break;
    case PSFILE:
      check_vm_byte(o);
      if (!image_walk && o.value) file_stream(o)->gc_mark(*this);
      break;
    case PSGSTATE:
      check_vm_byte(o);
      if (!image_walk && o.value && collector_hooks.mark_gstate) collector_hooks.mark_gstate(vm_ptr(o.value), *this);
      break;
    default:
      // The other known types need no marking here; a type number out of range means the object is
      // corrupt.
      if (o.objtype() >= NUM_OBJTYPES) {
        dump_bytes("BAD GC", &o, sizeof(OBJ));
        raise_undefinedresult();
      }
      break;
  }
}

void VM_MARKER::mark_dict(DICTHDR* h) {
  // The header's VM attribute is compared as a signed byte with the current local save level. A
  // value above that level means a restore has freed the dictionary's memory.
  if (static_cast<std::int8_t>(h->vm_attribute) > static_cast<std::int8_t>(vm_modes.local_byte)) {
    out_printf("DICT bug, localsvl: %d\n", vm_modes.local_byte);
    dump_bytes("DICT", h, sizeof(DICTHDR));
    raise_undefinedresult();
  }
  // An already marked header means the dictionary was reached before, so its cells are not pushed
  // again.
  if (vm_mark_used(h, sizeof(DICTHDR)) != 0) return;
  if (image_walk) on_dict_header(h);
  if (h->cells && vm_mark_used(h->first_cell(), std::int64_t(h->cells) * 8) == 0) push_span(h->first_cell(), h->cells);
}

void VM_MARKER::mark_name_record(const OBJ& name) {
  NAMEREC* n = name_record(name);
  // Skips names already stamped with this generation and permanent names. The image walk never
  // stamps names.
  if (image_walk || !n || n->gc == generation || n->gc == NAME_PERMANENT) return;
  n->gc = generation;
  vm_mark_used(n, sizeof(NAMEREC));
  vm_mark_used(n->chars(), std::int64_t(n->length) + 1);
}

void VM_MARKER::drain() {
  while (!stack_.empty()) {
    // The cell is taken off the top span before mark_object runs, because that call may push new
    // spans and reallocate stack_, which would leave the reference s dangling.
    SPAN& s = stack_.back();
    OBJ* cell = s.first;
    if (--s.count == 0)
      stack_.pop_back();
    else
      ++s.first;
    if (image_walk) on_cell(cell);
    mark_object(*cell);
  }
}

void gc_mark_object(const OBJ& o) {
  Q5_CHECK(active_marker);
  active_marker->mark_all(o);
}

VM_MARKER* current_gc_marker() { return active_marker; }

// ---- Callbacks ----

int register_gc_mark_callback(GC_CALLBACK_SET& set, GC_CALLBACK fn) {
  // Registering the same function again returns its existing slot.
  auto it = std::find(set.fns.begin(), set.fns.end(), fn);
  if (it != set.fns.end()) return static_cast<int>(it - set.fns.begin());
  set.fns.push_back(fn);
  return static_cast<int>(set.fns.size() - 1);
}

void call_gc_mark_callbacks(const GC_CALLBACK_SET& set, int argument) {
  // Null slots are skipped.
  for (GC_CALLBACK fn : set.fns)
    if (fn) fn(argument);
}

// ---- The collection ----

void garbage_collect() {
  clear_interrupt(kInterruptCollect);
  // A key noted by an earlier lookup is stale at a poll point, and its cell
  // may be about to go.
  clear_noted_key();
  // The scan converter's edge records are dropped before anything is marked.
  if (graphics_link.release_edge_pool) graphics_link.release_edge_pool();
  // 127 wraps to 0.
  generation = static_cast<std::uint8_t>((generation + 1) & 0x7F);
  clear_all_gc_marks();

  VM_MARKER m;
  m.generation = generation;
  active_marker = &m;
  // Clears active_marker even when marking raises an error.
  struct Inactive {
    ~Inactive() { active_marker = nullptr; }
  } inactive;
  mark_roots(m);
  // Streams remembered by the save levels that nothing reaches are closed,
  // but only after the sweep, when the VM is consistent again (closing may
  // run PostScript); until then they and what they refer to stay.
  take_unreached_streams(pending_close);
  for (FILTER* s : pending_close) s->gc_mark(m);
  m.drain();
  // Runs once every mark is final, so the hook sees exactly what was reached.
  if (collector_hooks.release_unreached_gstates) collector_hooks.release_unreached_gstates();
  names_sweep(generation);
  sweep_all();
  vm_release_free_memory();
  active_marker = nullptr;

  // The threshold is recomputed from the new live bytes, and the allocation counters restart from
  // zero.
  update_vm_threshold();
  vm_modes.local_count = 0;
  vm_modes.global_count = 0;
  vm_modes.loaded_compact = false;
  // Closing comes last, after the marker is cleared and the counts are reset, because a close may
  // run PostScript and start another collection.
  close_pending_streams();
}

std::uint8_t name_generation() { return generation; }

void set_collect_every_poll(bool on) {
  every_poll = on;
  if (on) set_interrupt(kInterruptCollect);
}

// ---- Operators ----

void op_setvmthreshold(OBJ*) {
  std::int32_t v = get_int(check_operand_type(1, xINT));
  if (v < -1) raise_rangecheck();
  // -1 selects 40000; other values are clamped, so 100 gives 8192 and 1000000 gives 500000.
  vm_modes.vm_threshold_param = v == -1 ? 40000 : std::clamp<std::int32_t>(v, 8192, 500000);
  op_pop(1);
  update_vm_threshold();
}

void op_vmreclaim(OBJ*) {
  std::int32_t v = get_int(check_operand_type(1, xINT));
  if (v < -2 || v > 2) raise_rangecheck();
  op_pop(1);
  // 1 and 2 collect now without changing the mode; -2..0 only store the mode.
  if (v > 0)
    garbage_collect();
  else
    vm_modes.vmreclaim_mode = v;
  update_vm_threshold();
}

namespace {
const OPENTRY collector_ops[] = {
    {"setvmthreshold", op_setvmthreshold},
    {"vmreclaim", op_vmreclaim},
};
}  // namespace

void register_collector() {
  set_collect_hook(collect_at_poll);
  register_reset_hook(collector_reset, 1000);
  on_vm_reset(collector_reset);
  register_operators(OPDICT::system, collector_ops);
}

}  // namespace q5
