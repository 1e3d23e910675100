// Which objects of other documents a document has copied, and under which
// new numbers: an open-addressing table probed linearly, kept at most half
// full. It lives with the document and keeps its entries across saves.
#pragma once

#include <cstdint>
#include <vector>

namespace PDFIO {

class Document;

class ImportMap {
public:
  struct Slot {
    std::int32_t number = 0;
    std::int32_t generation = 0;
    Document* document = nullptr;  // null: an empty slot
    std::int32_t newNumber = 0;
  };

  // The slot that holds the key, or the empty slot where it belongs.
  // The table must have room (see Grow).
  Slot& Find(std::int32_t number, std::int32_t generation, Document* document);
  // The new number of the key, or -1.
  std::int32_t Lookup(std::int32_t number, std::int32_t generation, Document* document) const;
  void Insert(std::int32_t number, std::int32_t generation, Document* document, std::int32_t newNumber);
  void Grow();
  void Clear();

  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return static_cast<std::uint32_t>(slots_.size()); }

private:
  std::uint32_t Index(std::int32_t number, std::int32_t generation, const Document* document) const;

  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

}  // namespace PDFIO
