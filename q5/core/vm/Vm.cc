#include "q5/core/vm/Vm.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/vm/Checks.h"

namespace q5 {

char* vm_base = nullptr;
VMMODES vm_modes;

namespace {

// At most 4 GiB of address space: every offset fits the 32-bit value of an
// OBJ. Under an address-space limit (ulimit -v) the region is smaller.
constexpr std::uint64_t MAX_REGION_BYTES = std::uint64_t(1) << 32;
std::uint64_t region_bytes = MAX_REGION_BYTES;
// The first bytes are never handed out, so that offset 0 stays null.
constexpr std::uint32_t STATIC_START = 64;
constexpr std::uint32_t STATIC_END = 1u << 20;
constexpr std::uint32_t HEAP_START = STATIC_END;
constexpr std::uint32_t PAGE = 4096;
// The region is reserved on a boundary of this size and committed in steps
// of it, so that the system can back the committed VM with huge pages (see
// vm_region_init); the steps also keep the system calls few.
constexpr std::uint32_t COMMIT_STEP = 2u << 20;
// The region's size under a limit is rounded down to whole megabytes.
constexpr std::uint32_t REGION_ROUNDING = 1u << 20;
// Freed memory stays backed for reuse, up to a bound. Giving each block back
// to the system as it was freed cost a system call that makes every thread
// of the process drop its cached address translations, and the next block
// carved there faulted its pages in again, each cleared by the system before
// the program cleared it once more: a job that made fresh 64 KB strings
// spent most of its time in the system. The bound follows the collector's
// pace: as much as the last collection found in use (about what the program
// allocates before the next one), at least this much.
constexpr std::uint64_t RETAIN_FLOOR = 64u << 20;
// Beyond the bound, free memory goes back in whole huge pages first (a part
// of one would split it), then in runs at least this large.
constexpr std::uint32_t RELEASE_MIN = 64u * 1024;
// Freed standard blocks wait on a list of their own for the next standard
// block, at most this many; the rest join the free extents, where they
// merge with their neighbours into runs that can go back.
constexpr std::size_t STANDARD_LIST_MAX = 2048;
constexpr std::uint64_t KEEP_ON_RESET = 16u << 20;
// Below this the interpreter cannot even load its VM image and run a page.
constexpr std::uint64_t MIN_REGION_BYTES = 64u << 20;

std::uint32_t static_top = STATIC_START;
std::uint64_t heap_top = HEAP_START;   // first never-used byte
std::uint64_t committed = 0;  // first uncommitted byte
std::vector<VMREF> free_standard;      // freed 8192-byte extents
// A free stretch of the heap, and how many of its bytes may still be backed
// by memory (at most its size: it is not known which ones they are).
struct FREE_EXTENT {
  std::uint32_t size;
  std::uint32_t resident;
};
std::map<VMREF, FREE_EXTENT> free_extents;  // the other freed extents, by offset, merged
// Bytes of the free lists that may still be backed, and bytes freed since
// memory last went back to the system.
std::uint64_t free_resident = 0;
std::uint64_t freed_since_release = 0;
// Owner of every 4 KB page of the heap: the block that starts on or covers it.
std::vector<VMREF> page_owner;
std::uint32_t next_block_id = 1;
std::size_t live_blocks = 0;
ARENA arenas[NUM_ARENAS];

void commit_up_to(std::uint64_t end) {
  if (end <= committed) return;
  std::uint64_t target = (end + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
  target = std::min<std::uint64_t>(target, region_bytes);
  if (mprotect(vm_base + committed, target - committed, PROT_READ | PROT_WRITE) != 0) out_of_memory();
#ifdef MADV_POPULATE_WRITE
  // Blocks are carved from the bottom of the committed heap, so its pages
  // are written soon: one call maps them all rather than a fault per page
  // (a start-up copies the VM image into some 1,300 small pages). A kernel
  // without the call leaves them to fault in as before.
  const std::uint64_t from = std::max<std::uint64_t>(committed, HEAP_START);
  if (target > from) madvise(vm_base + from, target - from, MADV_POPULATE_WRITE);
#endif
  committed = target;
}

std::uint32_t take_extent(std::uint32_t bytes) {
  if (bytes == STANDARD_BLOCK_BYTES && !free_standard.empty()) {
    VMREF r = free_standard.back();
    free_standard.pop_back();
    free_resident -= STANDARD_BLOCK_BYTES;
    return r;
  }
  for (auto it = free_extents.begin(); it != free_extents.end(); ++it) {
    if (it->second.size < bytes) continue;
    VMREF r = it->first;
    const FREE_EXTENT whole = it->second;
    const std::uint32_t rest = whole.size - bytes;
    const std::uint32_t rest_resident = std::min(whole.resident, rest);
    free_resident -= whole.resident - rest_resident;
    free_extents.erase(it);
    if (rest) free_extents.emplace(r + bytes, FREE_EXTENT{rest, rest_resident});
    return r;
  }
  if (heap_top + bytes > region_bytes) out_of_memory();
  VMREF r = static_cast<VMREF>(heap_top);
  heap_top += bytes;
  commit_up_to(heap_top);
  page_owner.resize((heap_top - HEAP_START) / PAGE, 0);
  return r;
}

// Keeps a freed extent for reuse; its memory stays backed until
// vm_release_free_memory finds the free lists over their bound.
void give_back_extent(VMREF r, std::uint32_t bytes) {
  freed_since_release += bytes;
  free_resident += bytes;
  if (bytes == STANDARD_BLOCK_BYTES && free_standard.size() < STANDARD_LIST_MAX) {
    free_standard.push_back(r);
    return;
  }
  FREE_EXTENT e{bytes, bytes};
  auto next = free_extents.lower_bound(r);
  if (next != free_extents.end() && r + e.size == next->first) {
    e.size += next->second.size;
    e.resident += next->second.resident;
    next = free_extents.erase(next);
  }
  if (next != free_extents.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second.size == r) {
      prev->second.size += e.size;
      prev->second.resident += e.resident;
      return;
    }
  }
  free_extents.emplace(r, e);
}

// Gives the pages of [from, to) of a free extent back to the system.
void release_part(FREE_EXTENT& e, std::uint64_t from, std::uint64_t to) {
  madvise(vm_base + from, to - from, MADV_DONTNEED);
  const auto kept = static_cast<std::uint32_t>(std::min<std::uint64_t>(e.resident, e.size - (to - from)));
  free_resident -= e.resident - kept;
  e.resident = kept;
}

void set_page_owner(VMREF start, std::uint32_t bytes, VMREF owner) {
  std::size_t first = (start - HEAP_START) / PAGE;
  std::size_t last = (start + bytes - 1 - HEAP_START) / PAGE;
  for (std::size_t p = first; p <= last; ++p) page_owner[p] = owner;
}

void link_avail(ARENA& a, VMBLOCK* b) {
  b->next_avail = a.avail;
  a.avail = vm_ref(b);
  b->in_avail = 1;
}

// Region bytes a block with this much data occupies: a standard block, or a
// block sized for one large request rounded up to whole pages.
std::uint32_t extent_for(std::uint32_t data) {
  if (data == STANDARD_BLOCK_DATA) return STANDARD_BLOCK_BYTES;
  std::uint64_t need = sizeof(VMBLOCK) + std::uint64_t(data) + VMBLOCK::bitmap_bytes(data);
  return static_cast<std::uint32_t>((need + PAGE - 1) / PAGE * PAGE);
}

VMBLOCK* new_block(std::uint32_t n, int arena, std::uint32_t filled = 0) {
  // A request whose own block would fill a standard one gets an exact block
  // (its data size is then above the standard size, so the two never mix).
  std::uint64_t need = sizeof(VMBLOCK) + std::uint64_t(n) + VMBLOCK::bitmap_bytes(n);
  std::uint32_t data = need >= STANDARD_BLOCK_BYTES ? n : STANDARD_BLOCK_DATA;
  std::uint32_t extent = extent_for(data);
  VMREF r = take_extent(extent);
  auto* b = vm_ptr<VMBLOCK>(r);
  std::memset(b, 0, sizeof(VMBLOCK));
  b->size = data;
  b->id = next_block_id++;
  b->arena = static_cast<std::uint8_t>(arena);
  // An exact block goes whole to the request that made it, so only a
  // standard block's free space needs the fill byte.
  if (extent == STANDARD_BLOCK_BYTES && filled < data) std::memset(b->data() + filled, VM_FILL_BYTE, data - filled);
  std::memset(b->gcbase(), 0, VMBLOCK::bitmap_bytes(data));
  auto* chunk = reinterpret_cast<FREECHUNK*>(b->data());
  chunk->next = 0;
  chunk->size = data;
  b->free_head = vm_ref(chunk);
  ARENA& a = arenas[arena];
  b->next = a.blocks;
  a.blocks = r;
  link_avail(a, b);
  set_page_owner(r, extent, r);
  ++live_blocks;
  return b;
}

// First fit in one block's free list; null when no chunk is large enough.
void* take_from_block(VMBLOCK* b, std::uint32_t n) {
  VMREF* link = &b->free_head;
  while (*link) {
    auto* chunk = vm_ptr<FREECHUNK>(*link);
    if (chunk->size >= n) {
      if (chunk->size == n) {
        *link = chunk->next;
      } else {
        auto* tail = reinterpret_cast<FREECHUNK*>(reinterpret_cast<char*>(chunk) + n);
        tail->next = chunk->next;
        tail->size = chunk->size - n;
        *link = vm_ref(tail);
      }
      return chunk;
    }
    link = &chunk->next;
  }
  return nullptr;
}

}  // namespace

std::uint64_t vm_region_bytes_for(std::uint64_t limit, std::uint64_t in_use) {
  if (limit == RLIM_INFINITY || limit <= in_use) return limit == RLIM_INFINITY ? MAX_REGION_BYTES : 0;
  // Half of what is left goes to VM: the C heap, the thread stacks and the
  // libraries loaded later (image codecs, zlib's windows) need the rest.
  const std::uint64_t half = (limit - in_use) / 2 / REGION_ROUNDING * REGION_ROUNDING;
  return std::min(half, MAX_REGION_BYTES);
}

namespace {

// The address space the process holds now, from /proc; 0 when unreadable.
std::uint64_t address_space_in_use() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  return read == 1 ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

std::uint64_t region_size_allowed() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return MAX_REGION_BYTES;
  const std::uint64_t bytes = vm_region_bytes_for(limit.rlim_cur, address_space_in_use());
  if (bytes < MIN_REGION_BYTES) {
    err_printf("The address-space limit (ulimit -v %llu) leaves %llu MB for the interpreter's memory; it needs at "
               "least %llu MB\n",
               static_cast<unsigned long long>(limit.rlim_cur / 1024), static_cast<unsigned long long>(bytes >> 20),
               static_cast<unsigned long long>(MIN_REGION_BYTES >> 20));
    exit_with_status(kExitError);
  }
  return bytes;
}

}  // namespace

void vm_region_init() {
  if (vm_base) return;
  region_bytes = region_size_allowed();
  // Reserved on a commit-step boundary, with one step to spare that is given
  // back at once.
  const std::uint64_t reserve = region_bytes + COMMIT_STEP;
  void* p = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) out_of_memory();
  auto* start = static_cast<char*>(p);
  auto* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + COMMIT_STEP - 1) &
                                       ~std::uintptr_t(COMMIT_STEP - 1));
  if (base > start) munmap(start, static_cast<std::size_t>(base - start));
  if (start + reserve > base + region_bytes)
    munmap(base + region_bytes, static_cast<std::size_t>(start + reserve - (base + region_bytes)));
  vm_base = base;
#ifdef MADV_HUGEPAGE
  // Huge pages for the VM. Each new page costs the first write into it, and
  // on a virtual machine that write is an exit to the host: a start-up that
  // copies a 5 MB VM image into 1,300 small pages spends most of its time
  // there, into three huge pages almost none. Without huge pages (none
  // free, or a kernel without them) the region works as before.
  madvise(vm_base, region_bytes, MADV_HUGEPAGE);
#endif
  // The static arena and the start of the heap share the first step, so
  // that they can share its huge page.
  commit_up_to(STATIC_END);
}

bool in_vm_region(const void* p) {
  auto* c = static_cast<const char*>(p);
  return vm_base && c >= vm_base + STATIC_START && c < vm_base + heap_top;
}

void* static_arena_alloc(std::size_t n) {
  vm_region_init();
  std::size_t rounded = (n + 7) & ~std::size_t(7);
  // The static arena holds a fixed set of buffers sized by the program
  // itself; running out of it is a fault of the program, not of the input.
  Q5_CHECK(rounded <= STATIC_END - static_top);
  void* p = vm_base + static_top;
  static_top += static_cast<std::uint32_t>(rounded);
  return p;
}

bool in_static_arena(const void* p) {
  auto* c = static_cast<const char*>(p);
  return vm_base && c >= vm_base + STATIC_START && c < vm_base + STATIC_END;
}

std::size_t static_arena_used() { return static_top - STATIC_START; }

const ARENA& arena_info(int arena) { return arenas[arena]; }
void set_arena_count(int arena, std::int64_t count) { arenas[arena].count = count; }
VMBLOCK* arena_first_block(int arena) { return vm_ptr<VMBLOCK>(arenas[arena].blocks); }

void* vm_block_alloc(std::int64_t n, int arena) {
  vm_region_init();
  Q5_CHECK(arena >= 0 && arena < NUM_ARENAS);
  if (n <= 0) n = 8;
  // No caller asks for more than a few megabytes; a larger request is a
  // fault that must not wrap the 32-bit sizes below.
  if (n > (std::int64_t(1) << 30)) out_of_memory();
  auto size = static_cast<std::uint32_t>((n + 7) & ~std::int64_t(7));
  ARENA& a = arenas[arena];
  // First fit over the blocks of the search list, newest first. A block
  // that cannot serve a request leaves the list until the collector's sweep
  // rebuilds it: keeping nearly full blocks there would make every
  // allocation probe all of them, which turns filling a large VM quadratic.
  void* p = nullptr;
  VMREF* link = &a.avail;
  while (*link) {
    auto* b = vm_ptr<VMBLOCK>(*link);
    if ((p = take_from_block(b, size))) break;
    *link = b->next_avail;
    b->in_avail = 0;
  }
  if (!p) p = take_from_block(new_block(size, arena), size);
  a.count += size;
  return p;
}

void vm_count_alloc(std::int64_t n, int arena) {
  if (arena >= 2)
    vm_modes.local_count += n;
  else
    vm_modes.global_count += n;
  if (vm_modes.local_count + vm_modes.global_count >= vm_modes.threshold &&
      !(interrupt_flags.load(std::memory_order_relaxed) & kInterruptCollect))
    set_interrupt(kInterruptCollect);
}

void* vm_counted_block_alloc(std::int64_t n, int arena) {
  vm_count_alloc(n, arena);
  return vm_block_alloc(n, arena);
}

void* vm_alloc(std::int64_t n, int arena) {
  void* p = vm_counted_block_alloc(n, arena);
  std::memset(p, 0, n <= 0 ? 8 : static_cast<std::size_t>((n + 7) & ~std::int64_t(7)));
  return p;
}

VMBLOCK* find_vm_block(const void* p) {
  auto* c = static_cast<const char*>(p);
  if (!vm_base || c < vm_base + HEAP_START || c >= vm_base + heap_top) return nullptr;
  std::uint64_t off = static_cast<std::uint64_t>(c - vm_base);
  VMREF owner = page_owner[(off - HEAP_START) / PAGE];
  if (!owner) return nullptr;
  auto* b = vm_ptr<VMBLOCK>(owner);
  if (c < b->data() || c >= b->data() + b->size) return nullptr;
  return b;
}

static void release_block(VMBLOCK* b) {
  VMREF r = vm_ref(b);
  std::uint32_t extent = extent_for(b->size);
  set_page_owner(r, extent, 0);
  --live_blocks;
  give_back_extent(r, extent);
}

void free_arena(int arena) {
  ARENA& a = arenas[arena];
  VMBLOCK* b = vm_ptr<VMBLOCK>(a.blocks);
  while (b) {
    VMBLOCK* next = next_block(b);
    release_block(b);
    b = next;
  }
  a = ARENA{};
}

void free_block(VMBLOCK* b) {
  ARENA& a = arenas[b->arena];
  VMREF r = vm_ref(b);
  for (VMREF* link = &a.blocks; *link; link = &vm_ptr<VMBLOCK>(*link)->next) {
    if (*link == r) {
      *link = b->next;
      break;
    }
  }
  if (b->in_avail) {
    for (VMREF* link = &a.avail; *link; link = &vm_ptr<VMBLOCK>(*link)->next_avail) {
      if (*link == r) {
        *link = b->next_avail;
        break;
      }
    }
  }
  release_block(b);
}

void rebuild_avail(int arena) {
  ARENA& a = arenas[arena];
  VMREF* tail = &a.avail;
  for (VMBLOCK* b = vm_ptr<VMBLOCK>(a.blocks); b; b = next_block(b)) {
    b->in_avail = b->free_head != 0;
    if (b->in_avail) {
      *tail = vm_ref(b);
      tail = &b->next_avail;
    }
  }
  *tail = 0;
}

void free_blocks_where(int arena, bool (*drop)(VMBLOCK* b)) {
  ARENA& a = arenas[arena];
  VMREF* link = &a.blocks;
  while (*link) {
    auto* b = vm_ptr<VMBLOCK>(*link);
    if (drop(b)) {
      *link = b->next;
      release_block(b);
    } else {
      link = &b->next;
    }
  }
  rebuild_avail(arena);
}

void vm_release_free_memory() {
  const std::uint64_t bound = std::max<std::uint64_t>(RETAIN_FLOOR, vm_modes.live_after_collection);
  // Pieces between live blocks too small to go back can keep the free
  // lists over the bound: the walk below waits until half a bound more has
  // been freed, so that it does not come with every collection.
  if (free_resident <= bound || freed_since_release < bound / 2) return;
  freed_since_release = 0;
  // Down to half the bound, so that the next collections keep what they free.
  const std::uint64_t target = bound / 2;
  // From the top of the heap down: allocation takes the lowest extent that
  // fits, so the top is what the program would reach last.
  for (const bool whole_huge_pages : {true, false}) {
    for (auto it = free_extents.rbegin(); it != free_extents.rend() && free_resident > target; ++it) {
      FREE_EXTENT& e = it->second;
      if (!e.resident) continue;
      const std::uint64_t start = it->first, end = start + e.size;
      if (whole_huge_pages) {
        const std::uint64_t from = (start + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
        const std::uint64_t to = end / COMMIT_STEP * COMMIT_STEP;
        if (from < to) release_part(e, from, to);
      } else if (e.size >= RELEASE_MIN) {
        release_part(e, start, end);
      }
    }
  }
}

VMBLOCK* vm_new_block(std::uint32_t n, int arena) {
  vm_region_init();
  Q5_CHECK(arena >= 0 && arena < NUM_ARENAS);
  return new_block((n + 7) & ~7u, arena, n);
}

std::int64_t vm_used_total() {
  std::int64_t sum = 0;
  for (const ARENA& a : arenas) sum += a.count;
  return sum;
}

std::size_t vm_block_count() { return live_blocks; }

void update_vm_modes() {
  VMMODES& m = vm_modes;
  m.global_cell_byte = m.level > 0 ? 1 : 0;
  m.local_byte = static_cast<std::uint8_t>(m.level | 0x60);
  m.local_arena = local_arena_of(m.level);
  if (m.global_mode) {
    m.alloc_arena = m.level > 0 ? GLOBAL_ARENA_SAVED : GLOBAL_ARENA_0;
    m.alloc_vm_byte = m.global_cell_byte;
  } else {
    m.alloc_arena = m.local_arena;
    m.alloc_vm_byte = m.local_byte;
  }
}

void update_vm_threshold() {
  // The next collection waits until as much again as survived the last one
  // has been allocated: with a fixed threshold, a program that keeps a
  // large amount alive would have all of it marked again after every few
  // hundred kilobytes, which grows as the square of what it keeps.
  vm_modes.threshold = vm_modes.vmreclaim_mode < 0
                           ? INT32_MAX
                           : std::max<std::int64_t>(vm_modes.vm_threshold_param, vm_modes.live_after_collection);
}

int arena_for_vm_byte(std::uint8_t vm_byte) {
  if (vm_byte & VM_LOCAL_RECORD) return vm_modes.local_arena;
  return vm_modes.level > 0 ? GLOBAL_ARENA_SAVED : GLOBAL_ARENA_0;
}

namespace {
std::vector<void (*)()> reset_listeners;
}  // namespace

void on_vm_reset(void (*fn)()) {
  for (auto f : reset_listeners)
    if (f == fn) return;
  reset_listeners.push_back(fn);
}

void vm_reset() {
  vm_region_init();
  for (auto fn : reset_listeners) fn();
  for (int i = 0; i < NUM_ARENAS; ++i) free_arena(i);
  // Everything above the static arena is free again: start carving from the
  // bottom, so a new run has the layout of a fresh process, and hand a large
  // heap's memory back (a small one is cheaper to keep than to fault in again).
  if (heap_top - HEAP_START > KEEP_ON_RESET) madvise(vm_base + HEAP_START, heap_top - HEAP_START, MADV_DONTNEED);
  heap_top = HEAP_START;
  free_standard.clear();
  free_extents.clear();
  free_resident = 0;
  freed_since_release = 0;
  page_owner.clear();
  next_block_id = 1;
  live_blocks = 0;
  vm_modes.level = 0;
  vm_modes.global_mode = false;
  vm_modes.local_count = 0;
  vm_modes.global_count = 0;
  vm_modes.live_after_collection = 0;
  vm_modes.loaded_compact = false;
  update_vm_modes();
  update_vm_threshold();
}

// ---- The C heap ----

void* c_heap_alloc(std::size_t n) {
  if (n == 0) return nullptr;
  std::size_t rounded = (n + 31) & ~std::size_t(31);
  void* p = rounded >= n ? std::malloc(rounded) : nullptr;
  if (!p) {
    err_printf("allocating: %08lx %d\n", static_cast<unsigned long>(n), static_cast<int>(n));
    out_of_memory();
  }
  return p;
}

void* c_heap_alloc_zeroed(std::size_t n) {
  void* p = c_heap_alloc(n);
  if (p) std::memset(p, 0, n);
  return p;
}

void* c_heap_resize_zeroed(void* array, std::size_t new_count, std::size_t old_count, std::size_t element_size) {
  if (new_count == 0) {
    std::free(array);
    return nullptr;
  }
  std::size_t bytes;
  if (__builtin_mul_overflow(new_count, element_size, &bytes)) out_of_memory();
  void* p = std::realloc(array, bytes);
  if (!p) {
    err_printf("allocating: %08lx %d\n", static_cast<unsigned long>(bytes), static_cast<int>(bytes));
    out_of_memory();
  }
  if (new_count > old_count) {
    std::memset(static_cast<char*>(p) + old_count * element_size, 0, (new_count - old_count) * element_size);
  }
  return p;
}

void c_heap_free(void* p) { std::free(p); }

void out_of_memory() {
  err_puts("Out of memory\n");
  fatal_exit("");
}

}  // namespace q5
