#include "q5/core/vm/Names.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

VMREF buckets[NAME_BUCKETS];
std::int32_t index_counter = 0;

// The chains are the table's lasting form (the VM image stores them and the
// collector sweeps them), but 1024 of them make a lookup among many names
// walk long chains. Lookups go through an index beside them: open
// addressing on a hash of the whole text, doubled whenever it is half full,
// with the tail of every chain so that a new record is linked on at once.
// It is rebuilt from the chains whenever they change other than by an
// addition (a sweep, a reset, a loaded image).
struct NAME_INDEX {
  std::vector<VMREF> slots;  // a power of two of them; 0 is empty
  std::size_t used = 0;
  VMREF tails[NAME_BUCKETS] = {};
  bool stale = true;
};
NAME_INDEX name_index;
constexpr std::size_t MIN_INDEX_SLOTS = 4096;

std::size_t text_key(const void* text, std::size_t length) {
  return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(text), length));
}

void index_insert(NAMEREC* n) {
  const std::size_t mask = name_index.slots.size() - 1;
  std::size_t at = text_key(n->chars(), n->length) & mask;
  while (name_index.slots[at]) at = (at + 1) & mask;
  name_index.slots[at] = vm_ref(n);
  ++name_index.used;
}

void rebuild_index(std::size_t names) {
  std::size_t size = MIN_INDEX_SLOTS;
  while (size < 2 * names + 2) size *= 2;
  name_index.slots.assign(size, 0);
  name_index.used = 0;
  for (std::size_t i = 0; i < NAME_BUCKETS; ++i) {
    name_index.tails[i] = 0;
    for (NAMEREC* n = vm_ptr<NAMEREC>(buckets[i]); n; n = vm_ptr<NAMEREC>(n->next)) {
      index_insert(n);
      name_index.tails[i] = vm_ref(n);
    }
  }
  name_index.stale = false;
}

void refresh_index() {
  if (!name_index.stale) return;
  std::size_t names = 0;
  for_each_name([&](NAMEREC*) { ++names; });
  rebuild_index(names);
}

NAMEREC* find_indexed(const void* text, std::size_t length) {
  refresh_index();
  const std::size_t mask = name_index.slots.size() - 1;
  for (std::size_t at = text_key(text, length) & mask; name_index.slots[at]; at = (at + 1) & mask) {
    auto* n = vm_ptr<NAMEREC>(name_index.slots[at]);
    if (n->length == length && (length == 0 || std::memcmp(n->chars(), text, length) == 0)) return n;
  }
  return nullptr;
}

// Links a new record at the end of its chain and adds it to the index.
void link_new_record(std::size_t bucket, NAMEREC* n) {
  VMREF& tail = name_index.tails[bucket];
  if (tail)
    vm_ptr<NAMEREC>(tail)->next = vm_ref(n);
  else
    buckets[bucket] = vm_ref(n);
  tail = vm_ref(n);
  if (2 * (name_index.used + 1) > name_index.slots.size())
    rebuild_index(name_index.used + 1);
  else
    index_insert(n);
}

NAMEREC* make_name_record(std::size_t bucket, const char* text, std::size_t length) {
  // Counted towards the collection threshold: names are collected too, and
  // a program making new names in a loop must see collections.
  auto* n = static_cast<NAMEREC*>(vm_counted_block_alloc(sizeof(NAMEREC), GLOBAL_ARENA_0));
  n->text = vm_ref(text);
  n->next = 0;
  n->hash = text_hash(text, length);
  n->index = --index_counter;
  n->cache_cell = 0;
  n->cache_gen = 0;
  n->length = static_cast<std::uint16_t>(length);
  // n->gc keeps the fill byte of fresh VM: neither a generation nor
  // permanent, so a name that no collection reaches goes at the next one.
  n->spare = 0;
  link_new_record(bucket, n);
  return n;
}

void check_length(std::size_t length) {
  if (length > MAX_NAME_LENGTH) raise_limitcheck();
}

}  // namespace

VMREF* name_buckets() { return buckets; }

std::size_t name_bucket(const void* text, std::size_t length) {
  auto* p = static_cast<const std::uint8_t*>(text);
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < length; ++i) h = (p[i] + 13 * h) & 0x3FF;
  return h;
}

void names_changed() { name_index.stale = true; }

NAMEREC* name_find(const void* text, std::size_t length) { return find_indexed(text, length); }

NAMEREC* name_lookup_or_add(const void* text, std::size_t length) {
  check_length(length);
  if (NAMEREC* n = find_indexed(text, length)) return n;
  auto* copy = static_cast<char*>(vm_counted_block_alloc(static_cast<std::int64_t>(length) + 1, GLOBAL_ARENA_0));
  if (length) std::memcpy(copy, text, length);  // an empty string may have no bytes at all
  copy[length] = 0;
  return make_name_record(name_bucket(text, length), copy, length);
}

NAMEREC* name_lookup_or_add_static(const char* text, std::size_t length) {
  check_length(length);
  if (NAMEREC* n = find_indexed(text, length)) return n;
  const char* kept = text;
  if (!in_static_arena(text)) {
    auto* copy = static_cast<char*>(static_arena_alloc(length + 1));
    if (length) std::memcpy(copy, text, length);
    kept = copy;
  }
  return make_name_record(name_bucket(text, length), kept, length);
}

void mark_names_permanent() {
  std::int32_t lowest = 0;
  for_each_name([&](NAMEREC* n) {
    n->gc = NAME_PERMANENT;
    if (n->index < lowest) lowest = n->index;
  });
  index_counter = lowest;
}

std::int32_t name_index_counter() { return index_counter; }
void set_name_index_counter(std::int32_t counter) { index_counter = counter; }

void names_reset() {
  for (VMREF& b : buckets) b = 0;
  index_counter = 0;
  names_changed();
}

std::size_t names_sweep(std::uint8_t generation) {
  std::size_t removed = 0;
  for (VMREF& head : buckets) {
    VMREF* link = &head;
    while (*link) {
      auto* n = vm_ptr<NAMEREC>(*link);
      if (n->gc != generation && n->gc != NAME_PERMANENT) {
        *link = n->next;
        ++removed;
      } else {
        link = &n->next;
      }
    }
  }
  if (removed) names_changed();
  return removed;
}

}  // namespace q5
