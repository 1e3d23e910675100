/*
 * Unit tests of the VM allocator: first-fit carving of standard blocks, separate blocks for large
 * requests, and lookup from any interior address to its block. They also cover reuse of freed
 * extents, the allocation counters that raise the collect interrupt, modes derived from save level
 * and global mode, and the C heap helpers. Addresses, counts and counters are compared exactly, so
 * each fixture test starts from an emptied VM. The death tests reset inside their own child
 * process.
 */
#include "q5/core/vm/Vm.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <vector>

#include "q5/core/host/Interrupts.h"
#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

// vm_reset gives every test no blocks and zero counters. Clearing kInterruptCollect stops a flag
// raised by an earlier test from showing in the threshold checks.
class Vm : public ::testing::Test {
protected:
  void SetUp() override {
    vm_reset();
    clear_interrupt(kInterruptCollect);
  }
};

char* as_chars(void* p) { return static_cast<char*>(p); }

TEST(VmRegion, SizeFollowsTheAddressSpaceLimit) {
  constexpr std::uint64_t MB = 1u << 20, GB = MB << 10;
  // With no address-space limit the region takes the 4 GiB cap.
  EXPECT_EQ(q5::vm_region_bytes_for(RLIM_INFINITY, 100 * MB), 4 * GB);
  // Half of what the limit leaves, in whole megabytes, at most 4 GiB.
  EXPECT_EQ(q5::vm_region_bytes_for(1000 * MB, 100 * MB), 450 * MB);
  // The extra 3 bytes are lost to whole-megabyte rounding: (1000 MB - 100 MB) / 2 = 450 MB either
  // way.
  EXPECT_EQ(q5::vm_region_bytes_for(1000 * MB + 3, 100 * MB), 450 * MB);
  EXPECT_EQ(q5::vm_region_bytes_for(100 * GB, 100 * MB), 4 * GB);
  // A limit equal to or below the reserve gives 0 rather than a wrapped unsigned size.
  EXPECT_EQ(q5::vm_region_bytes_for(100 * MB, 100 * MB), 0u);
  EXPECT_EQ(q5::vm_region_bytes_for(50 * MB, 100 * MB), 0u);
}

TEST_F(Vm, NullReferenceAndOffsets) {
  // Reference 0 and the null pointer map to each other, so no object can sit at offset 0.
  EXPECT_EQ(vm_ptr<char>(0), nullptr);
  EXPECT_EQ(vm_ref(nullptr), 0u);
  void* p = vm_block_alloc(16, 2);
  VMREF r = vm_ref(p);
  EXPECT_NE(r, 0u);
  EXPECT_EQ(vm_ptr<void>(r), p);
  void* s = static_arena_alloc(100);
  EXPECT_TRUE(in_static_arena(s));
  EXPECT_FALSE(in_static_arena(p));
  EXPECT_EQ(find_vm_block(s), nullptr) << "the static arena lies outside the collected VM";
}

TEST_F(Vm, BlockSplittingTakesTheHeadOfTheFirstFit) {
  char* a = as_chars(vm_block_alloc(10, 2));  // rounded to 16
  char* b = as_chars(vm_block_alloc(1, 2));   // 8
  char* c = as_chars(vm_block_alloc(0, 2));   // n <= 0 gives 8
  char* d = as_chars(vm_block_alloc(-3, 2));
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(c, b + 8);
  EXPECT_EQ(d, c + 8);
  // Bytes handed out in arena 2 are 16 + 8 + 8 + 8 = 40, so a request of 0 or -3 still takes the
  // 8-byte minimum.
  EXPECT_EQ(arena_info(2).count, 40);
  VMBLOCK* blk = find_vm_block(a);
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->size, STANDARD_BLOCK_DATA);
  EXPECT_EQ(a, blk->data());
  // The rest of the block is one free chunk, filled with the fill byte.
  auto* chunk = vm_ptr<FREECHUNK>(blk->free_head);
  // The remaining free chunk starts right after d's 8 bytes.
  EXPECT_EQ(reinterpret_cast<char*>(chunk), d + 8);
  EXPECT_EQ(chunk->size, STANDARD_BLOCK_DATA - 40);
  EXPECT_EQ(static_cast<std::uint8_t>(reinterpret_cast<char*>(chunk)[8]), VM_FILL_BYTE);
  // Raw allocation is not zeroed (past the old chunk header); vm_alloc is.
  char* e = as_chars(vm_block_alloc(16, 2));
  EXPECT_EQ(static_cast<std::uint8_t>(e[8]), VM_FILL_BYTE);
  char* z = as_chars(vm_alloc(24, 2));
  EXPECT_TRUE(std::all_of(z, z + 24, [](char x) { return x == 0; }));
}

TEST_F(Vm, ExactFitAndFullBlocks) {
  // A request of STANDARD_BLOCK_DATA - 8 followed by 8 fills the first block exactly, so the third
  // request must open a new block.
  char* a = as_chars(vm_block_alloc(STANDARD_BLOCK_DATA - 8, 3));
  char* b = as_chars(vm_block_alloc(8, 3));
  EXPECT_EQ(b, a + STANDARD_BLOCK_DATA - 8);
  EXPECT_EQ(find_vm_block(a)->free_head, 0u) << "an exact fit unlinks the chunk";
  std::size_t blocks = vm_block_count();
  char* c = as_chars(vm_block_alloc(8, 3));
  EXPECT_EQ(vm_block_count(), blocks + 1);
  EXPECT_NE(find_vm_block(c), find_vm_block(a));
  EXPECT_EQ(arena_first_block(3), find_vm_block(c)) << "the new block goes first in its arena";
  EXPECT_EQ(next_block(arena_first_block(3)), find_vm_block(a));
}

TEST_F(Vm, LargeRequestsGetABlockOfTheirOwn) {
  std::size_t blocks = vm_block_count();
  // The string gets a block of exactly 9000 data bytes, leaving no free chunk.
  OBJ s = make_string(9000);
  EXPECT_EQ(vm_block_count(), blocks + 1);
  VMBLOCK* b = find_vm_block(string_bytes(s));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 9000u);
  EXPECT_EQ(b->free_head, 0u);
  free_block(b);
  EXPECT_EQ(vm_block_count(), blocks);
  // Arena 2 held only this block, so freeing it empties the arena's list.
  EXPECT_EQ(arena_first_block(2), nullptr);
  EXPECT_EQ(find_vm_block(string_bytes(s)), nullptr);
}

TEST_F(Vm, InteriorAddressesFindTheirBlock) {
  std::mt19937 rng(3);
  struct Piece {
    char* p;
    std::uint32_t n;
    int arena;
  };
  std::vector<Piece> pieces;
  for (int i = 0; i < 3000; ++i) {
    // About one request in four is up to 40000 bytes and the rest up to 300, so both separate
    // blocks and split standard blocks are exercised. Seed 3 keeps the run repeatable.
    std::uint32_t n = rng() % 4 == 0 ? 1 + rng() % 40000 : 1 + rng() % 300;
    int arena = static_cast<int>(rng() % NUM_ARENAS);
    pieces.push_back({as_chars(vm_block_alloc(n, arena)), n, arena});
  }
  for (const Piece& pc : pieces) {
    // Probes the first, middle and last byte of each piece.
    for (char* q : {pc.p, pc.p + pc.n / 2, pc.p + pc.n - 1}) {
      VMBLOCK* b = find_vm_block(q);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->arena, pc.arena);
      ASSERT_GE(q, b->data());
      ASSERT_LT(q, b->data() + b->size);
    }
  }
  // No two pieces overlap.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& x, const Piece& y) { return x.p < y.p; });
  for (std::size_t i = 1; i < pieces.size(); ++i) ASSERT_LE(pieces[i - 1].p + pieces[i - 1].n, pieces[i].p);
  // A block's header and bit map are not data.
  VMBLOCK* b = find_vm_block(pieces[0].p);
  EXPECT_EQ(find_vm_block(b), nullptr);
  EXPECT_EQ(find_vm_block(b->gcbase()), nullptr);
  // An offset far past every allocation lies in no block.
  EXPECT_EQ(find_vm_block(vm_base + 0xF0000000u), nullptr);
}

TEST_F(Vm, FreedExtentsAreReused) {
  std::vector<void*> big;
  // Four 100000-byte requests in arena 5, which free_arena then releases together.
  for (int i = 0; i < 4; ++i) big.push_back(vm_block_alloc(100000, 5));
  free_arena(5);
  EXPECT_EQ(arena_info(5).count, 0);
  EXPECT_EQ(arena_first_block(5), nullptr);
  // The four freed neighbours merge into one extent that serves a larger
  // request from its start.
  void* again = vm_block_alloc(300000, 6);
  // 300000 fits in the merged 400000-plus extent, and the request is served from its start, which
  // is the first freed block's address.
  EXPECT_EQ(again, big[0]);
}

TEST_F(Vm, ThresholdRaisesTheCollectionFlag) {
  // Threshold 10000: 6000 local plus 3000 global is 9000, still below it; the next 1000 reaches
  // 10000 and raises the flag.
  vm_modes.vm_threshold_param = 10000;
  update_vm_threshold();
  vm_alloc(6000, 2);
  EXPECT_EQ(interrupt_flags.load() & kInterruptCollect, 0u);
  vm_alloc(3000, 0);
  EXPECT_EQ(interrupt_flags.load() & kInterruptCollect, 0u);
  EXPECT_EQ(vm_modes.local_count, 6000);
  EXPECT_EQ(vm_modes.global_count, 3000);
  vm_block_alloc(5000, 2);  // raw allocations do not count
  EXPECT_EQ(interrupt_flags.load() & kInterruptCollect, 0u);
  vm_alloc(1000, 1);
  EXPECT_NE(interrupt_flags.load() & kInterruptCollect, 0u) << "local + global reached the threshold";
  clear_interrupt(kInterruptCollect);
  // A negative reclaim mode turns automatic collection off.
  vm_modes.vmreclaim_mode = -1;
  update_vm_threshold();
  // With the mode negative, even 100000 bytes raise nothing.
  vm_alloc(100000, 2);
  EXPECT_EQ(interrupt_flags.load() & kInterruptCollect, 0u);
}

TEST_F(Vm, ModesFollowLevelAndAllocationMode) {
  struct Case {
    int level;
    bool global;
    int alloc_arena;
    std::uint8_t alloc_byte, local_byte, cell_byte;
  } cases[] = {
      {0, false, 2, 0x60, 0x60, 0}, {0, true, 0, 0, 0x60, 0}, {3, false, 5, 0x63, 0x63, 1}, {3, true, 1, 1, 0x63, 1},
  };
  // Across these cases local allocation uses arena 2 at level 0 and 5 at level 3, and global uses
  // 0 and 1. In local mode the alloc byte equals the local byte.
  for (const Case& c : cases) {
    vm_modes.level = c.level;
    vm_modes.global_mode = c.global;
    update_vm_modes();
    EXPECT_EQ(vm_modes.alloc_arena, c.alloc_arena);
    EXPECT_EQ(vm_modes.alloc_vm_byte, c.alloc_byte);
    EXPECT_EQ(vm_modes.local_byte, c.local_byte);
    EXPECT_EQ(vm_modes.global_cell_byte, c.cell_byte);
  }
  // Reset returns to level 0, local mode and arena 2.
  vm_reset();
  EXPECT_EQ(vm_modes.level, 0);
  EXPECT_FALSE(vm_modes.global_mode);
  EXPECT_EQ(vm_modes.alloc_arena, 2);
}

TEST_F(Vm, ResetFreesEverything) {
  for (int a = 0; a < NUM_ARENAS; ++a) vm_alloc(100 + a * 1000, a);
  EXPECT_GT(vm_used_total(), 0);
  EXPECT_GT(vm_block_count(), 0u);
  vm_reset();
  EXPECT_EQ(vm_used_total(), 0);
  EXPECT_EQ(vm_block_count(), 0u);
  for (int a = 0; a < NUM_ARENAS; ++a) EXPECT_EQ(arena_first_block(a), nullptr);
}

TEST_F(Vm, UsedTotalSumsTheArenas) {
  vm_block_alloc(10, 0);
  vm_block_alloc(20, 1);
  vm_alloc(30, 7);
  // Each request is rounded up to a multiple of 8: 10 to 16, 20 to 24, 30 to 32, for 72 bytes in
  // total.
  EXPECT_EQ(vm_used_total(), 16 + 24 + 32);
}

TEST_F(Vm, NearlyFullBlocksLeaveTheSearchUntilRebuilt) {
  char* a = as_chars(vm_block_alloc(STANDARD_BLOCK_DATA - 32, 4));   // A keeps 32 bytes
  char* b = as_chars(vm_block_alloc(STANDARD_BLOCK_DATA - 100, 4));  // B keeps 100
  VMBLOCK* A = find_vm_block(a);
  VMBLOCK* B = find_vm_block(b);
  ASSERT_NE(A, B);
  // The 64 bytes come from B, the newest block, leaving it 36.
  char* c = as_chars(vm_block_alloc(64, 4));
  EXPECT_EQ(find_vm_block(c), B) << "newest block first";
  // Neither 36 nor 32 bytes serve 48: both blocks leave the search list.
  char* e = as_chars(vm_block_alloc(48, 4));
  VMBLOCK* C = find_vm_block(e);
  EXPECT_NE(C, A);
  EXPECT_NE(C, B);
  EXPECT_FALSE(A->in_avail);
  EXPECT_FALSE(B->in_avail);
  // C now heads the search, so 24 bytes come from C although A and B could hold them.
  EXPECT_EQ(find_vm_block(vm_block_alloc(24, 4)), C);
  // The collector's rebuild puts every block with a free chunk back, in
  // arena order.
  rebuild_avail(4);
  // After the rebuild the order is C, B, A, newest first.
  EXPECT_EQ(arena_info(4).avail, vm_ref(C));
  EXPECT_EQ(C->next_avail, vm_ref(B));
  EXPECT_EQ(B->next_avail, vm_ref(A));
}

TEST(VmDeathTest, ExhaustedRegionPrintsOutOfMemoryAndExitsWithOne) {
  // Eight 1 GiB requests are expected to exhaust the region. The allocator prints and exits with
  // status 1 instead of returning.
  EXPECT_EXIT(
      {
        vm_reset();
        for (int i = 0; i < 8; ++i) vm_block_alloc(std::int64_t(1) << 30, 2);
      },
      ::testing::ExitedWithCode(1), "Out of memory");
}

TEST(VmDeathTest, OversizeRequestIsOutOfMemoryNotAWrap) {
  // A 1 TiB request ends the same way as exhaustion instead of turning into a smaller allocation.
  EXPECT_EXIT(vm_block_alloc(std::int64_t(1) << 40, 2), ::testing::ExitedWithCode(1), "Out of memory");
}

TEST(CHeap, AllocationRules) {
  // A zero-byte request returns null.
  EXPECT_EQ(c_heap_alloc(0), nullptr);
  auto* p = static_cast<unsigned char*>(c_heap_alloc_zeroed(40));
  EXPECT_TRUE(std::all_of(p, p + 40, [](unsigned char x) { return x == 0; }));
  p[0] = 7;
  // Growing from 40 to 100 bytes keeps the old contents and zeroes bytes 40 to 99.
  p = static_cast<unsigned char*>(c_heap_resize_zeroed(p, 100, 40, 1));
  EXPECT_EQ(p[0], 7);
  EXPECT_TRUE(std::all_of(p + 40, p + 100, [](unsigned char x) { return x == 0; }));
  // Resizing to 0 bytes returns null.
  EXPECT_EQ(c_heap_resize_zeroed(p, 0, 100, 1), nullptr);
}

}  // namespace
}  // namespace q5
