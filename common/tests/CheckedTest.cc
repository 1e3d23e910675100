/*
 * Checks that the Checked helpers return false instead of wrapping on overflow, and store the
 * result when it fits. It covers signed, unsigned and narrowing-cast cases.
 */
#include "common/Checked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(Checked, OverflowIsReportedNotWrapped) {
  int32_t r32;
  EXPECT_TRUE(common::CheckedAdd<int32_t>(INT32_MAX - 1, 1, r32));
  EXPECT_EQ(r32, INT32_MAX);
  EXPECT_FALSE(common::CheckedAdd<int32_t>(INT32_MAX, 1, r32));
  EXPECT_FALSE(common::CheckedSub<int32_t>(INT32_MIN, 1, r32));
  // The exact product, 2^31, is one past INT32_MAX.
  EXPECT_FALSE(common::CheckedMul<int32_t>(INT32_MIN, -1, r32));
  // 46341 × 46340 = 2147441940, just under 2^31, so the negative product fits.
  EXPECT_TRUE(common::CheckedMul<int32_t>(-46341, 46340, r32));

  size_t rs;
  EXPECT_FALSE(common::CheckedMul<size_t>(SIZE_MAX / 2 + 1, 2, rs));
  EXPECT_FALSE(common::CheckedSub<size_t>(0, 1, rs));

  uint16_t r16;
  EXPECT_TRUE(common::CheckedCast(65535, r16));
  EXPECT_FALSE(common::CheckedCast(65536, r16));
  EXPECT_FALSE(common::CheckedCast(-1, r16));
  int64_t r64;
  EXPECT_FALSE(common::CheckedCast(std::numeric_limits<uint64_t>::max(), r64));
}
