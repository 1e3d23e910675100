// The interpreter's virtual memory (VM).
//
// All VM lives in one address range reserved once per process (4 GiB of
// address space, nothing committed until used), so that a composite object
// can name its value with a 32-bit offset from the range's base. Offset 0 is
// the null reference. The range starts with a fixed static arena for the
// buffers that stay outside the collected VM (the input sampling buffer, the
// comment buffer, static streams, the texts of built-in names); the rest is
// carved into blocks that are committed as they are made.
//
// Blocks belong to 31 arenas: 0 global VM made at save level 0 (and every
// name record), 1 global VM made while a save is open, 2 + n local VM of
// save level n. Objects never move; allocation only counts bytes and asks
// for a collection through bit 0 of the interrupt flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

constexpr int NUM_ARENAS = 31;
constexpr int GLOBAL_ARENA_0 = 0;
constexpr int GLOBAL_ARENA_SAVED = 1;
constexpr int MAX_SAVE_LEVEL = 28;
inline constexpr int local_arena_of(int level) { return level + 2; }

// The byte a fresh free chunk is filled with. A new name record keeps it as
// its collection byte, which is neither a generation nor "permanent".
constexpr std::uint8_t VM_FILL_BYTE = 0x8F;

// ---- The region ----

// Reserves the region and commits its static arena; later calls do nothing.
// The region is 4 GiB unless the address-space limit (RLIMIT_AS) allows
// less; a limit that leaves too little ends the run with a message.
void vm_region_init();
// The region's size under an address-space limit of `limit` bytes
// (RLIM_INFINITY for none) with `in_use` bytes already mapped.
std::uint64_t vm_region_bytes_for(std::uint64_t limit, std::uint64_t in_use);
// Whether the address lies in the region at all (static arena or blocks).
bool in_vm_region(const void* p);

// Static arena: permanent storage at fixed offsets, outside the collected
// VM. Allocations are 8-byte aligned and zeroed; the arena never shrinks.
void* static_arena_alloc(std::size_t n);
bool in_static_arena(const void* p);
std::size_t static_arena_used();

// ---- Blocks ----

// The header of one block, followed by its data area (a multiple of 8
// bytes) and the collector's bit map (one bit per 8 data bytes).
struct VMBLOCK {
  VMREF next;        // next block of the arena (newest first)
  VMREF free_head;   // first free chunk
  std::uint32_t size;    // data bytes
  std::uint32_t id;      // for the VM image
  VMREF next_avail;  // next block of the arena that may still have room
  std::uint8_t arena;
  std::uint8_t in_avail;
  std::uint8_t spare[2];

  char* data() { return reinterpret_cast<char*>(this) + sizeof(VMBLOCK); }
  std::uint8_t* gcbase() { return reinterpret_cast<std::uint8_t*>(data() + size); }
  static constexpr std::uint32_t bitmap_bytes(std::uint32_t size) { return (size + 63) / 64; }
};
static_assert(sizeof(VMBLOCK) % 8 == 0, "block data must stay 8-byte aligned");

// A free stretch inside a block: its first 8 bytes, the rest filled with
// VM_FILL_BYTE.
struct FREECHUNK {
  VMREF next;
  std::uint32_t size;
};
static_assert(sizeof(FREECHUNK) == 8, "a free chunk header fits the smallest allocation");

constexpr std::uint32_t STANDARD_BLOCK_BYTES = 8192;
// The largest data area whose header, data and bit map fit a standard block.
constexpr std::uint32_t standard_block_data() {
  std::uint32_t d = (STANDARD_BLOCK_BYTES - sizeof(VMBLOCK)) & ~7u;
  while (sizeof(VMBLOCK) + d + VMBLOCK::bitmap_bytes(d) > STANDARD_BLOCK_BYTES) d -= 8;
  return d;
}
constexpr std::uint32_t STANDARD_BLOCK_DATA = standard_block_data();
static_assert(sizeof(VMBLOCK) == 24, "32-bit references keep the block header small");
static_assert(STANDARD_BLOCK_DATA == 8040, "as many data bytes as the 32-bit layout had");
static_assert(STANDARD_BLOCK_DATA % 8 == 0 &&
                  sizeof(VMBLOCK) + STANDARD_BLOCK_DATA + VMBLOCK::bitmap_bytes(STANDARD_BLOCK_DATA) <=
                      STANDARD_BLOCK_BYTES,
              "header, data and bit map share one standard block");

struct ARENA {
  VMREF blocks;  // newest first
  VMREF avail;   // the blocks that may have room, in the same order
  std::int64_t count;  // allocated bytes
};

const ARENA& arena_info(int arena);
// The collector recomputes the counts from its marks; loading an image adds
// the bytes of the blocks it fills.
void set_arena_count(int arena, std::int64_t count);
VMBLOCK* arena_first_block(int arena);
inline VMBLOCK* next_block(const VMBLOCK* b) { return vm_ptr<VMBLOCK>(b->next); }

// Raw allocation: n rounded up to a multiple of 8 (n <= 0 gives 8); not
// zeroed and not counted towards the collection threshold.
void* vm_block_alloc(std::int64_t n, int arena);
// Counts n towards the threshold (local or global by arena), asks for a
// collection when the threshold is reached, allocates and zeroes.
void* vm_alloc(std::int64_t n, int arena);
// The counting of vm_alloc alone, and with a raw allocation (not zeroed):
// for memory the caller fills at once (scanned strings, name texts).
void vm_count_alloc(std::int64_t n, int arena);
void* vm_counted_block_alloc(std::int64_t n, int arena);

// The block whose data area contains the address, or null (outside VM, in
// the static arena, or in no live block).
VMBLOCK* find_vm_block(const void* p);

// Frees every block of the arena and zeroes its count.
void free_arena(int arena);
// Unlinks and frees one block of its arena (the collector's sweep).
void free_block(VMBLOCK* b);
// Rebuilds an arena's search list from the blocks' free lists. A block that
// failed a request leaves the search list, so the collector's sweep must call
// this for every arena once it has rebuilt the free lists.
void rebuild_avail(int arena);
// Frees, in one pass over the arena's list, every block for which drop(b)
// is true, then rebuilds the arena's search list (the collector's sweep).
void free_blocks_where(int arena, bool (*drop)(VMBLOCK* b));
// Freed blocks keep their memory for the next blocks, up to a bound that
// follows the collector's pace; past it, this gives free memory back to the
// system in large runs, from the top of the heap down. The collector and
// restore call it once they have freed what they free.
void vm_release_free_memory();
// A new block of the arena with room for at least n data bytes (a standard
// block when n fits one), its whole data area one free chunk; not counted.
// Loading a VM image fills blocks this way: the caller writes the first n
// bytes at once, so only the rest gets the fill byte.
VMBLOCK* vm_new_block(std::uint32_t n, int arena);
std::int64_t vm_used_total();
std::size_t vm_block_count();

// ---- Allocation mode and save level ----
//
// The allocation side of the current save state: the level, the mode and
// the settings derived from them, the byte counters and the threshold.
struct VMMODES {
  int level = 0;             // 0..28
  bool global_mode = false;  // allocation mode: false local, true global
  // Derived by update_vm_modes:
  std::uint8_t global_cell_byte = 0;  // 1 above level 0, else 0
  std::uint8_t local_byte = 0x60;     // level | 0x60
  int local_arena = 2;
  int alloc_arena = 2;
  std::uint8_t alloc_vm_byte = 0x60;
  // Bytes allocated through vm_alloc since the last collection.
  std::int64_t local_count = 0;
  std::int64_t global_count = 0;
  // User parameters that decide the collection threshold.
  std::int32_t vm_threshold_param = 500000;
  std::int32_t vmreclaim_mode = 0;  // negative: no automatic collection
  // Bytes the last collection found in use; the threshold grows with it.
  std::int64_t live_after_collection = 0;
  std::int64_t threshold = 500000;
  // The VM came from an image (compact: everything in it was reached when
  // it was written) and has not been collected since.
  bool loaded_compact = false;
};
extern VMMODES vm_modes;

void update_vm_modes();
void update_vm_threshold();
inline int current_alloc_arena() { return vm_modes.alloc_arena; }
inline std::uint8_t current_alloc_vm_byte() { return vm_modes.alloc_vm_byte; }
// The arena a composite with this VM byte is made in: the current level's
// local arena for a local byte, else the global arena of the level.
int arena_for_vm_byte(std::uint8_t vm_byte);

// Frees every block, sets save level 0 and local allocation, and recomputes
// the threshold. Run at start-up and at the end of a run.
void vm_reset();
// Modules that keep VM references outside VM (the save levels' lists, the
// collector's pending streams) forget them here when every block goes.
void on_vm_reset(void (*fn)());

// ---- The C heap ----

// Allocation of n rounded up to a multiple of 32 (null for n = 0); on
// failure prints "allocating: ..." and ends the run through out_of_memory.
void* c_heap_alloc(std::size_t n);
void* c_heap_alloc_zeroed(std::size_t n);
// Resizes a heap array; new count 0 frees it; the added tail is zeroed.
void* c_heap_resize_zeroed(void* array, std::size_t new_count, std::size_t old_count, std::size_t element_size);
void c_heap_free(void* p);
// Prints "Out of memory" and ends the run with status 1.
[[noreturn]] void out_of_memory();

}  // namespace q5
