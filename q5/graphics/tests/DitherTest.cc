/*
 * Checks dither_components, which turns doubles into bytes as (noise + round(v * 65280)) >> 8 with
 * noise taken from a 1024-byte table, and the table returned by dither_noise_table. The table
 * position carries over between calls and wraps after 1024 values. dither_reset sets it back to 0,
 * and so does the hook that register_dither adds, when run_reset_hooks runs. Each test resets
 * first, so its bytes start at table entry 0.
 */
#include "q5/graphics/color/Dither.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "q5/core/hooks/ResetHooks.h"

namespace q5 {
namespace {

// Writes into a buffer one byte longer than the input, filled with 0xEE, so the checks below catch
// both where the passed pointer is left and any write past the end.
std::vector<std::uint8_t> dither(const std::vector<double>& values) {
  std::vector<std::uint8_t> bytes(values.size() + 1, 0xEE);
  std::uint8_t* out = bytes.data();
  dither_components(values.data(), out, values.size());
  EXPECT_EQ(out, bytes.data() + values.size());  // advanced past the values, no further
  EXPECT_EQ(bytes.back(), 0xEE);
  bytes.pop_back();
  return bytes;
}

// Each of the 256 byte values appears four times in 1024 entries, which is what makes a whole
// cycle average out exactly in the mean test below.
TEST(Dither, NoiseTableHoldsEveryByteFourTimesAfterTheFixedHead) {
  const std::uint8_t* table = dither_noise_table();
  const std::array<int, 8> head = {101, 231, 50, 198, 70, 156, 129, 54};
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(table[i], head[i]) << i;
  std::array<int, 256> count{};
  for (int i = 0; i < 1024; ++i) ++count[table[i]];
  for (int v = 0; v < 256; ++v) EXPECT_EQ(count[v], 4) << v;
}

TEST(Dither, EndsAndMiddleOverAWholeCycle) {
  struct Case {
    double v;
    int lo, hi;
  };
  const Case cases[] = {
      {0.0, 0, 0}, {1.0, 255, 255}, {0.5, 127, 128}, {-0.25, 0, 0}, {7.0, 255, 255},
      {-1e300, 0, 0}, {1e300, 255, 255}, {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {std::numeric_limits<double>::infinity(), 255, 255},
  };
  for (const Case& c : cases) {
    dither_reset();
    const std::vector<std::uint8_t> bytes = dither(std::vector<double>(1024, c.v));
    for (int i = 0; i < 1024; ++i) {
      ASSERT_GE(bytes[i], c.lo) << c.v << " at " << i;
      ASSERT_LE(bytes[i], c.hi) << c.v << " at " << i;
    }
  }
}

// With R = round(v * 65280), the 256 values (t + R) >> 8 for t = 0..255 add up to R, so four
// copies give R / 256 per byte; for v = 0.5, R = 32640 and the mean is 127.5.
TEST(Dither, MeanOverACycleIsTheValueTimes255) {
  // Over the 1024 noise bytes the mean byte is round(v * 65280) / 256 exactly.
  for (double v : {0.0, 0.001, 0.1, 0.25, 1.0 / 3, 0.5, 0.6180339, 0.9, 0.999, 1.0}) {
    dither_reset();
    const std::vector<std::uint8_t> bytes = dither(std::vector<double>(1024, v));
    double sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    EXPECT_NEAR(sum / 1024, v * 255, 0.5 / 256 + 1e-9) << v;
  }
}

TEST(Dither, FollowsTheNoiseTableAndRestartsOnReset) {
  const std::uint8_t* table = dither_noise_table();
  const std::vector<double> values = {0.2, 0.2, 0.7, 0.7, 0.45};
  dither_reset();
  std::vector<std::uint8_t> first = dither(values);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(first[i], (table[i] + std::lround(values[i] * 65280)) >> 8) << i;
  // The position carries over between calls and wraps after 1024.
  dither(std::vector<double>(1024 - values.size(), 0.5));
  // 5 values plus 1019 make 1024, so the position is back at 0 and the same bytes come out again.
  EXPECT_EQ(dither(values), first);
  // The registered reset hook puts the position back.
  dither(values);
  clear_reset_hooks();
  register_dither();
  run_reset_hooks();
  clear_reset_hooks();
  EXPECT_EQ(dither(values), first);
}

}  // namespace
}  // namespace q5
