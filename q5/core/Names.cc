/*
 * Keeps the interned PostScript names as a fixed array of bucket chains of NAMEREC records in VM,
 * linked by VMREF. A lookup hashes the bytes to a bucket and compares along its chain. A miss
 * appends a new record at the chain's end with the next lower negative index. names_sweep unlinks
 * records whose gc byte matches neither the given generation nor NAME_PERMANENT, and
 * mark_names_permanent exempts every current name.
 */
#include "q5/core/Names.h"

#include <cstring>

#include "q5/core/Dict.h"
#include "q5/core/Errors.h"
#include "q5/core/Vm.h"

namespace q5 {

namespace {

VMREF buckets[NAME_BUCKETS];
std::int32_t index_counter = 0;

NAMEREC* find_in_bucket(std::size_t bucket, const void* text, std::size_t length, VMREF** tail) {
  VMREF* link = &buckets[bucket];
  while (*link) {
    auto* n = vm_ptr<NAMEREC>(*link);
    if (compare_strings(reinterpret_cast<const std::uint8_t*>(n->chars()), n->length,
                        static_cast<const std::uint8_t*>(text), length) == 0)
      return n;
    link = &n->next;
  }
  *tail = link;
  return nullptr;
}

NAMEREC* make_name_record(VMREF* tail, const char* text, std::size_t length) {
  auto* n = static_cast<NAMEREC*>(vm_block_alloc(sizeof(NAMEREC), GLOBAL_ARENA_0));
  n->text = vm_ref(text);
  n->next = 0;
  n->hash = text_hash(text, length);
  // Indices count down from -1: the first name gets -1 and the next gets -2.
  n->index = --index_counter;
  n->cache_cell = 0;
  n->cache_gen = 0;
  n->length = static_cast<std::uint16_t>(length);
  // n->gc keeps the fill byte of fresh VM: neither a generation nor
  // permanent, so a name that no collection reaches goes at the next one.
  n->spare = 0;
  *tail = vm_ref(n);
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
  // The hash stays below 1024. For "ab", h = 97, then (98 + 13 * 97) & 0x3FF = 1359 & 1023 = 335.
  for (std::size_t i = 0; i < length; ++i) h = (p[i] + 13 * h) & 0x3FF;
  return h;
}

NAMEREC* name_find(const void* text, std::size_t length) {
  VMREF* tail;
  return find_in_bucket(name_bucket(text, length), text, length, &tail);
}

NAMEREC* name_lookup_or_add(const void* text, std::size_t length) {
  check_length(length);
  VMREF* tail;
  if (NAMEREC* n = find_in_bucket(name_bucket(text, length), text, length, &tail)) return n;
  auto* copy = static_cast<char*>(vm_block_alloc(static_cast<std::int64_t>(length) + 1, GLOBAL_ARENA_0));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return make_name_record(tail, copy, length);
}

NAMEREC* name_lookup_or_add_static(const char* text, std::size_t length) {
  check_length(length);
  VMREF* tail;
  if (NAMEREC* n = find_in_bucket(name_bucket(text, length), text, length, &tail)) return n;
  const char* kept = text;
  // Text already in the static arena is kept in place. Other text is copied there, so the record
  // never points at the caller's buffer.
  if (!in_static_arena(text)) {
    auto* copy = static_cast<char*>(static_arena_alloc(length + 1));
    std::memcpy(copy, text, length);
    kept = copy;
  }
  return make_name_record(tail, kept, length);
}

void mark_names_permanent() {
  std::int32_t lowest = 0;
  for_each_name([&](NAMEREC* n) {
    n->gc = NAME_PERMANENT;
    if (n->index < lowest) lowest = n->index;
  });
  // New names then continue below the lowest index of the permanent ones.
  index_counter = lowest;
}

std::int32_t name_index_counter() { return index_counter; }
void set_name_index_counter(std::int32_t counter) { index_counter = counter; }

void names_reset() {
  for (VMREF& b : buckets) b = 0;
  index_counter = 0;
}

std::size_t names_sweep(std::uint8_t generation) {
  std::size_t removed = 0;
  for (VMREF& head : buckets) {
    VMREF* link = &head;
    while (*link) {
      auto* n = vm_ptr<NAMEREC>(*link);
      // Only the link is rewritten and the record is not freed here. link stays where it is, so
      // the record that moved up is tested next.
      if (n->gc != generation && n->gc != NAME_PERMANENT) {
        *link = n->next;
        ++removed;
      } else {
        link = &n->next;
      }
    }
  }
  return removed;
}

}  // namespace q5
