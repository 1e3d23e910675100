// A pool of equal-size elements carved from 4096-byte heap blocks, for the
// many small short-lived records of the path and scan-conversion code
// (pools "PATH" and "EDGE"). Freed elements go on a free list linked through
// their first word and are reused last freed first; free_all hands every
// block back at once, which is how the scan converter forgets its edges at
// save, restore and collection.
//
// Element sizes are rounded up to a multiple of 8 so that every element is
// aligned for the doubles and pointers it holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q5 {

class BLOCKPOOL {
public:
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kAlign = 8;
  struct BlockHeader {
    char name[8];
    BlockHeader* next;
  };
  static constexpr std::size_t kHeaderSize = sizeof(BlockHeader);
  static_assert(kHeaderSize % kAlign == 0);

  BLOCKPOOL() = default;
  BLOCKPOOL(std::size_t element_size, const char* name) { init(element_size, name); }
  ~BLOCKPOOL() { free_all(); }
  BLOCKPOOL(const BLOCKPOOL&) = delete;
  BLOCKPOOL& operator=(const BLOCKPOOL&) = delete;

  // An empty pool. The name keeps at most 8 characters (it labels the blocks
  // in memory dumps); an element larger than a block's room is refused.
  void init(std::size_t element_size, const char* name);

  // An element, not cleared. Taking a new block may throw std::bad_alloc,
  // which ends the run with "Out of memory".
  void* alloc();
  // Freeing with no element in use fails the check "totalalloc>0".
  void free(void* element);
  // Returns every block to the heap; elements handed out become invalid.
  void free_all();

  std::size_t element_size() const { return element_size_; }
  std::size_t elements_per_block() const { return (kBlockSize - kHeaderSize) / element_size_; }
  std::int32_t in_use() const { return totalalloc_; }
  std::size_t block_count() const;
  const char* name() const { return name_; }

private:
  BlockHeader* blocks_ = nullptr;
  char* next_unused_ = nullptr;
  void* free_list_ = nullptr;
  std::size_t element_size_ = kAlign;
  std::size_t left_in_block_ = 0;
  std::int32_t totalalloc_ = 0;
  char name_[9] = {};
};

}  // namespace q5
