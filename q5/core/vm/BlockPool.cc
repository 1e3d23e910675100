/*
 * Hands out fixed-size elements carved from large blocks linked through their headers, and
 * recycles freed elements on a free list kept inside the elements themselves. init must run first:
 * it clears the pool and sets the rounded element size. alloc takes from the free list first, then
 * the current block's unused tail, then a new block. free only relinks; memory goes back only
 * through free_all.
 */
#include "q5/core/vm/BlockPool.h"

#include <cstring>
#include <new>

#include "q5/core/vm/Checks.h"

namespace q5 {

void BLOCKPOOL::init(std::size_t element_size, const char* name) {
  // Any elements from an earlier init become invalid here, since their blocks are deleted.
  free_all();
  // Rounds up to a multiple of kAlign; with a kAlign of 8, a size of 13 becomes 16 and a size of 3
  // becomes 8.
  std::size_t size = element_size < kAlign ? kAlign : (element_size + kAlign - 1) / kAlign * kAlign;
  Q5_CHECK(size <= kBlockSize - kHeaderSize);
  element_size_ = size;
  std::memset(name_, 0, sizeof name_);
  std::strncpy(name_, name ? name : "", 8);
}

void* BLOCKPOOL::alloc() {
  if (free_list_) {
    void* element = free_list_;
    // The first pointer-sized bytes of a free element hold the next free element, so popping reads
    // the new list head out of the element.
    std::memcpy(&free_list_, element, sizeof(void*));
    ++totalalloc_;
    return element;
  }
  // A new block is taken only when the free list is empty and the current block has no unused
  // elements left.
  if (left_in_block_ == 0) {
    auto* block = static_cast<BlockHeader*>(::operator new(kBlockSize));
    std::memcpy(block->name, name_, sizeof block->name);
    block->next = blocks_;
    blocks_ = block;
    next_unused_ = reinterpret_cast<char*>(block) + kHeaderSize;
    left_in_block_ = elements_per_block();
  }
  void* element = next_unused_;
  next_unused_ += element_size_;
  --left_in_block_;
  ++totalalloc_;
  return element;
}

void BLOCKPOOL::free(void* element) {
  if (totalalloc_ <= 0) assert_failure("totalalloc>0", __FILE_NAME__, __LINE__);
  // Pushes onto the free list by writing the old head into the element itself, which overwrites
  // its first bytes.
  std::memcpy(element, &free_list_, sizeof(void*));
  free_list_ = element;
  --totalalloc_;
}

void BLOCKPOOL::free_all() {
  while (blocks_) {
    BlockHeader* next = blocks_->next;
    ::operator delete(blocks_);
    blocks_ = next;
  }
  next_unused_ = nullptr;
  free_list_ = nullptr;
  left_in_block_ = 0;
  totalalloc_ = 0;
}

std::size_t BLOCKPOOL::block_count() const {
  std::size_t n = 0;
  for (const BlockHeader* b = blocks_; b; b = b->next) ++n;
  return n;
}

}  // namespace q5
