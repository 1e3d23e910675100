/*
 * Maps an object of another document, keyed by number, generation and document pointer, to the
 * number it got here. Insert grows the table before it is half full, so the linear probe in Find
 * always reaches an empty slot and stops. Lookup never inserts.
 */
#include "pdfio/ImportMap.h"

#include <cstdint>

namespace PDFIO {

namespace {
constexpr std::uint32_t kMinimumCapacity = 4096;
}

std::uint32_t ImportMap::Index(std::int32_t number, std::int32_t generation, const Document* document) const {
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(document));
  const std::uint32_t hash =
      address + 159u * static_cast<std::uint32_t>(generation) + 13u * static_cast<std::uint32_t>(number);
  // The address is cut to its low 32 bits: for number 5, generation 0 and capacity 4096, probing
  // starts at (address + 65) % 4096.
  return hash % Capacity();
}

ImportMap::Slot& ImportMap::Find(std::int32_t number, std::int32_t generation, Document* document) {
  std::uint32_t i = Index(number, generation, document);
  for (;;) {
    Slot& slot = slots_[i];
    if (!slot.document ||
        (slot.document == document && slot.number == number && slot.generation == generation))
      return slot;
    if (++i == Capacity()) i = 0;
  }
}

std::int32_t ImportMap::Lookup(std::int32_t number, std::int32_t generation, Document* document) const {
  // Before the first Insert or after Clear there are no slots, and Index would take a remainder by
  // zero.
  if (count_ == 0) return -1;
  const Slot& slot = const_cast<ImportMap*>(this)->Find(number, generation, document);
  return slot.document ? slot.newNumber : -1;
}

void ImportMap::Insert(std::int32_t number, std::int32_t generation, Document* document, std::int32_t newNumber) {
  // The first Insert sees 0 >= 0 and grows to 4096 slots.
  if (2 * static_cast<std::uint64_t>(count_) >= Capacity()) Grow();
  Slot& slot = Find(number, generation, document);
  if (!slot.document) ++count_;
  slot = {number, generation, document, newNumber};
}

void ImportMap::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  std::uint32_t capacity = static_cast<std::uint32_t>(old.size()) * 2;
  slots_.assign(capacity < kMinimumCapacity ? kMinimumCapacity : capacity, Slot{});
  for (const Slot& slot : old)
    if (slot.document) Find(slot.number, slot.generation, slot.document) = slot;
}

void ImportMap::Clear() {
  slots_.clear();
  count_ = 0;
}

}  // namespace PDFIO
