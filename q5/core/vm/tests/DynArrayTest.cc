/*
 * Tests DYNARRAY growth, which zero-fills new elements and keeps old ones, and its guard past the
 * end that reports overwrites on stderr and lets work continue. It also checks that a bogus index
 * ends the process with exit code 255, and that SMALLARRAY hands out a fixed buffer until a larger
 * request moves it to a separate one.
 */
#include "q5/core/vm/DynArray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace q5 {
namespace {

TEST(DynArray, GrowthZeroesAndKeeps) {
  DYNARRAY a(sizeof(int));
  // From empty, index 0 gives capacity 1.
  a.grow(0);
  EXPECT_EQ(a.capacity(), 1u);
  a.as<int>()[0] = 5;
  a.grow(0);
  EXPECT_EQ(a.capacity(), 1u) << "an index below the capacity changes nothing";
  a.grow(1);
  EXPECT_EQ(a.capacity(), 2u) << "doubling";
  // Doubling would give 4, but index 10 needs 11, so 11 wins.
  a.grow(10);
  EXPECT_EQ(a.capacity(), 11u) << "or index + 1 when that is more";
  EXPECT_EQ(a.as<int>()[0], 5);
  // Elements 1..10 were added by growth and must read as zero, while element 0 keeps its 5.
  for (int i = 1; i < 11; ++i) EXPECT_EQ(a.as<int>()[i], 0);
  EXPECT_TRUE(a.guard_intact());
  a.free();
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(a.data(), nullptr);
}

TEST(DynArray, OverwriteIsReportedAndWorkGoesOn) {
  DYNARRAY a(4);
  a.grow(1);
  // With element size 4 and capacity 2, the array holds 8 bytes; the memset spoils the guard past
  // them.
  std::memset(a.as<char>(), 1, 8 + 2);  // two bytes over the end
  EXPECT_FALSE(a.guard_intact());
  ::testing::internal::CaptureStderr();
  // Growing reports the overwrite and continues, and the new guard is intact.
  a.grow(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DYNARRAY: overwrite es: 4, os: 8, ns: 10\n");
  EXPECT_TRUE(a.guard_intact());
  std::memset(a.as<char>() + 16, 0, 1);
  ::testing::internal::CaptureStderr();
  a.free();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DYNARRAY: overwrite es: 4, os: 10\n");
}

TEST(DynArrayDeathTest, BogusIndexEndsTheRunWith255) {
  DYNARRAY a(8);
  // The index is far beyond any sane size, so grow prints the message and exits with 255.
  EXPECT_EXIT(a.grow(0x10000000u), ::testing::ExitedWithCode(255), "Bogus index: 268435456, maxidx: 0, es: 8");
}

TEST(SmallArray, InlineThenHeap) {
  SMALLARRAY s;
  double* p = s.reserve(4);
  p[3] = 1.5;
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s[3], 1.5);
  // Nine elements no longer fit the first buffer, so a different one is returned.
  double* q = s.reserve(9);
  EXPECT_NE(p, q);
  for (int i = 0; i < 9; ++i) q[i] = i;
  EXPECT_EQ(s[8], 8.0);
  s.release();
  EXPECT_EQ(s.size(), 0u);
  // After release, a small request gets the first buffer again.
  EXPECT_EQ(s.reserve(2), p) << "back in place";
}

}  // namespace
}  // namespace q5
