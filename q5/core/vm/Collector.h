// The garbage collector: mark and sweep over the VM blocks, one mark bit per
// 8 data bytes, objects never moved.
//
// Allocation only counts bytes and raises bit 0 of the interrupt word; the
// collection runs at the execution loop's next poll, when `vmreclaim` asks
// for it, before a VM image is written and when the last job ends. Marking
// works from an explicit stack of element ranges, so nesting depth costs
// heap, never C stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "q5/core/filters/Filter.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

struct DICTHDR;

// Marks n bytes at p. 1 when n <= 0, when p lies outside the collected VM,
// or when every 8-byte unit of the range was marked already; else marks the
// range and returns 0.
int vm_mark_used(const void* p, std::int64_t n);
// The mark bit of the unit holding p; 1 outside the collected VM.
int is_marked(const void* p);

// The marker of one collection (or of the VM image's walk). Objects are
// marked with an explicit stack of element ranges; `drain` empties it.
class VM_MARKER : public GC_MARKER {
public:
  bool mark_range(const void* p, std::size_t n) override;
  void mark_object(const OBJ& o) override;

  // Marks the object and everything it reaches.
  void mark_all(const OBJ& o) {
    mark_object(o);
    drain();
  }
  void mark_dict(DICTHDR* h);
  void mark_name_record(const OBJ& name);
  void drain();

  // The name generation that reached names get.
  std::uint8_t generation = 0;
  // The VM image's walk: files and gstate objects are not followed (they do
  // not survive an image), and every cell reached is reported.
  bool image_walk = false;
  virtual void on_cell(OBJ* /*cell*/) {}
  virtual void on_dict_header(DICTHDR* /*h*/) {}

private:
  struct SPAN {
    OBJ* first;
    std::uint32_t count;
  };
  void push_span(OBJ* first, std::uint32_t count);
  std::vector<SPAN> stack_;
};

// Marks an object and everything it reaches in the running collection
// (for mark callbacks).
void gc_mark_object(const OBJ& o);
// The marker of the running collection; null outside one.
VM_MARKER* current_gc_marker();

// Mark callbacks: modules with objects outside the stacks and dictionaries
// (graphics states, fonts, the PDF reader's tables) mark them here. Each is
// called with the argument the set is called with (0 from the collector).
using GC_CALLBACK = void (*)(int argument);
struct GC_CALLBACK_SET {
  std::vector<GC_CALLBACK> fns;
};
// Adds fn unless present; returns its slot.
int register_gc_mark_callback(GC_CALLBACK_SET& set, GC_CALLBACK fn);
void call_gc_mark_callbacks(const GC_CALLBACK_SET& set, int argument);
// The set the collector calls after the stacks and save records.
extern GC_CALLBACK_SET gc_mark_callbacks;

// What the collector calls of the gstate objects' code, when present.
struct COLLECTOR_HOOKS {
  // Marks a gstate object and what it refers to.
  void (*mark_gstate)(void* gstate, VM_MARKER& marker) = nullptr;
  // After marking: releases the gstate objects remembered at the save
  // levels whose memory was not reached.
  void (*release_unreached_gstates)() = nullptr;
};
extern COLLECTOR_HOOKS collector_hooks;

// Clears every block's marks (the start of a collection or of the VM
// image's walk).
void clear_all_gc_marks();

// One full collection.
void garbage_collect();
// The generation names reached by the last collection carry (0..127).
std::uint8_t name_generation();

// For stress runs: a collection at every poll of the execution loop.
void set_collect_every_poll(bool on);

// setvmthreshold: int -> ; vmreclaim: int -> .
void op_setvmthreshold(OBJ*);
void op_vmreclaim(OBJ*);

// Installs the collector as the execution loop's collection hook and
// registers its operators.
void register_collector();

}  // namespace q5
