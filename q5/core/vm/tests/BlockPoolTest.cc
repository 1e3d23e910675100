/*
 * Checks BLOCKPOOL, an allocator of fixed-size elements: sizes are rounded up to a multiple of 8
 * and packed into blocks of 4080 usable bytes. A new block is taken only when the current one is
 * full. Freed elements are reused, the most recently freed first, and free_all drops every block.
 * A second free of the same element ends the process with status 10.
 */
#include "q5/core/vm/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using q5::BLOCKPOOL;

TEST(BlockPool, FillsWholeBlocksBeforeTakingTheNext) {
  // 144-byte elements: (4096 - 16) / 144 = 28 per block.
  BLOCKPOOL pool(144, "PATH");
  ASSERT_EQ(pool.elements_per_block(), 28u);
  std::vector<void*> got;
  for (int i = 0; i < 28; ++i) got.push_back(pool.alloc());
  EXPECT_EQ(pool.block_count(), 1u);
  got.push_back(pool.alloc());
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_EQ(pool.in_use(), 29);
  // Distinct, non-overlapping, aligned elements.
  std::set<std::uintptr_t> addresses;
  for (void* p : got) {
    auto a = reinterpret_cast<std::uintptr_t>(p);
    EXPECT_EQ(a % 8, 0u);
    addresses.insert(a);
  }
  EXPECT_EQ(addresses.size(), got.size());
  // On the sorted addresses, a gap of at least 144 bytes between neighbours means no two elements
  // overlap.
  for (auto it = std::next(addresses.begin()); it != addresses.end(); ++it) EXPECT_GE(*it - *std::prev(it), 144u);
}

TEST(BlockPool, RoundsSizesUpForAlignment) {
  struct Case {
    std::size_t size, rounded, per_block;
  };
  // For example, 146 rounds up to 152, and 4080 / 152 = 26.8 gives 26 per block; 4080 fits exactly
  // once.
  for (Case c : {Case{1, 8, 510}, Case{8, 8, 510}, Case{146, 152, 26}, Case{4080, 4080, 1}}) {
    BLOCKPOOL pool(c.size, "EDGE");
    EXPECT_EQ(pool.element_size(), c.rounded) << c.size;
    EXPECT_EQ(pool.elements_per_block(), c.per_block) << c.size;
  }
}

TEST(BlockPool, ReusesFreedElementsLastFreedFirst) {
  BLOCKPOOL pool(32, "EDGE");
  void* a = pool.alloc();
  void* b = pool.alloc();
  void* c = pool.alloc();
  pool.free(a);
  pool.free(c);
  EXPECT_EQ(pool.in_use(), 1);
  EXPECT_EQ(pool.alloc(), c);
  EXPECT_EQ(pool.alloc(), a);
  // With no freed elements left, d comes from unused space in the block, so it differs from all
  // three earlier elements.
  void* d = pool.alloc();
  EXPECT_NE(d, a);
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);
}

TEST(BlockPool, FreeAllEmptiesThePool) {
  BLOCKPOOL pool(100, "EDGE");
  for (int i = 0; i < 200; ++i) pool.alloc();
  EXPECT_GT(pool.block_count(), 1u);
  pool.free_all();
  EXPECT_EQ(pool.block_count(), 0u);
  EXPECT_EQ(pool.in_use(), 0);
  pool.alloc();
  EXPECT_EQ(pool.block_count(), 1u);
}

// After the first free, nothing is in use, so the second free fails the check and exits with
// status 10.
TEST(BlockPoolDeathTest, FreeWithNothingInUseFailsTheCheck) {
  EXPECT_EXIT(
      {
        BLOCKPOOL pool(16, "PATH");
        void* a = pool.alloc();
        pool.free(a);
        pool.free(a);
      },
      testing::ExitedWithCode(10), "");
}

}  // namespace
