// The name table: every distinct name text has exactly one record, so name
// objects compare by reference and dictionaries hash each name once.
//
// Records live in global VM (arena 0) and are chained in 1024 buckets, with
// a growing index beside the chains for lookups. Each record carries the dictionary hash of its text and the per-name value
// cache of the dictionary stack (see DictStack.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

struct NAMEREC {
  VMREF text;            // the bytes, with a NUL after them
  VMREF next;            // next record of the same bucket
  std::uint32_t hash;    // text_hash of the text
  std::int32_t index;    // 0.. for built-in names, negative for the others
  VMREF cache_cell;      // value cache: the cell of the topmost definition
  std::uint32_t cache_gen;  // generation the cache was filled at; 0 none
  std::uint16_t length;
  std::uint8_t gc;       // generation of the last collection that reached it; 255 permanent
  std::uint8_t spare;

  const char* chars() const { return vm_ptr<const char>(text); }
  std::string_view view() const { return {chars(), length}; }
};
static_assert(sizeof(NAMEREC) == 28, "a name record takes 32 bytes of VM with its rounding");

constexpr std::size_t NAME_BUCKETS = 1024;
constexpr std::size_t MAX_NAME_LENGTH = 65535;
constexpr std::uint8_t NAME_PERMANENT = 255;

// Bucket of a text: h := (c + 13 h) & 0x3FF over the bytes.
std::size_t name_bucket(const void* text, std::size_t length);

// The record with these bytes, or null.
NAMEREC* name_find(const void* text, std::size_t length);
// Find, else copy the text (with a NUL) into arena 0 and add a record.
NAMEREC* name_lookup_or_add(const void* text, std::size_t length);
// Find, else add a record over text that lives for the whole process. Text
// outside the VM region is copied once into the static arena.
NAMEREC* name_lookup_or_add_static(const char* text, std::size_t length);
inline NAMEREC* name_lookup_or_add(std::string_view s) { return name_lookup_or_add(s.data(), s.size()); }

// After the VM is built or loaded: every name becomes permanent and the
// negative index counter continues below the lowest index present.
void mark_names_permanent();
// The next index a new non-built-in name gets is one below this.
std::int32_t name_index_counter();
void set_name_index_counter(std::int32_t counter);

// Empties the table (the records go with the VM).
void names_reset();
// After the chains were changed from outside (a VM image loaded into them):
// the lookup index is rebuilt before the next lookup.
void names_changed();

// Calls fn for every record (bucket by bucket, chain order).
template <class Fn>
void for_each_name(Fn&& fn);

// Unlinks every record whose collection byte is neither `generation` nor
// permanent (the collector's step after marking). Returns how many went.
std::size_t names_sweep(std::uint8_t generation);

// Name objects.
inline NAMEREC* name_record(const OBJ& o) { return vm_ptr<NAMEREC>(o.value); }
inline OBJ name_obj(NAMEREC* rec, bool executable = false) {
  return make_obj(LITNAME | (executable ? EXEC_BIT : 0), vm_ref(rec));
}
// The literal name with this text, added when new.
inline OBJ name_obj(std::string_view text) { return name_obj(name_lookup_or_add(text)); }

// ---- implementation of the template ----
VMREF* name_buckets();
template <class Fn>
void for_each_name(Fn&& fn) {
  VMREF* buckets = name_buckets();
  for (std::size_t i = 0; i < NAME_BUCKETS; ++i)
    for (NAMEREC* n = vm_ptr<NAMEREC>(buckets[i]); n; n = vm_ptr<NAMEREC>(n->next)) fn(n);
}

}  // namespace q5
