#include "q5/core/host/HostPreview.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using q5::THUMBSIZE;

TEST(HostPreview, ThumbnailSize) {
  struct Case {
    std::int64_t width, height, max_width, max_height;
    THUMBSIZE size;
  };
  const Case cases[] = {
      {2000, 1000, 200, 200, {200, 100, 600}},
      {1000, 3000, 200, 200, {66, 200, 200}},
      {1, 1, 200, 200, {200, 200, 600}},        // small pages are scaled up
      {5, 7, 10, 10, {7, 10, 24}},              // stride rounded up to a multiple of 4
      {524288, 524288, 8192, 8192, {8192, 8192, 24576}},
      {2147483647, 3, 200, 200, {}},  // too thin to show: empty
      {0, 100, 200, 200, {}},
      {100, 0, 200, 200, {}},
      {100, 100, 0, 200, {}},
      {100, 100, 200, -5, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(q5::thumbnail_size(c.width, c.height, c.max_width, c.max_height), c.size)
        << c.width << " x " << c.height << " in " << c.max_width << " x " << c.max_height;
  }
}

TEST(HostPreview, TargetRows) {
  struct Case {
    int row, source_height, thumb_height, target;
  };
  const Case cases[] = {
      {0, 1000, 100, 0}, {500, 1000, 100, 49}, {999, 1000, 100, 99}, {2000, 1000, 100, 99},
      {1, 2, 4, 3},      {0, 1, 50, 49},       {-1, 10, 10, -1},     {3, 10, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(q5::thumbnail_target_row(c.row, c.source_height, c.thumb_height), c.target)
        << c.row << " of " << c.source_height << " into " << c.thumb_height;
}

std::vector<std::uint8_t> row(const std::vector<std::uint8_t>& source, int width, int samples, int thumb_width) {
  std::vector<std::uint8_t> out(std::size_t(thumb_width) * 3, 0xEE);
  q5::make_thumbnail_row(source.data(), width, samples, thumb_width, out.data());
  return out;
}

std::vector<std::uint8_t> grey(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.insert(out.end(), 3, static_cast<std::uint8_t>(v));
  return out;
}

TEST(HostPreview, GreyRowsAverageThePixelsEachOutputPixelCovers) {
  // 8 -> 4: pixel 0 alone, then 1-2 (sum cut by 2), 3-5 (three: rounded up), 6-7.
  EXPECT_EQ(row({0, 11, 20, 31, 40, 50, 60, 70}, 8, 1, 4), grey({0, 15, 41, 65}));
  // Scaling up repeats pixels.
  EXPECT_EQ(row({7, 9}, 2, 1, 4), grey({7, 7, 9, 9}));
  // One output pixel: the first source pixel.
  EXPECT_EQ(row({5, 100, 200}, 3, 1, 1), grey({5}));
  // 16 -> 2: the second pixel averages the last 15 (not a power of two: rounded up).
  std::vector<std::uint8_t> ramp;
  for (int i = 0; i < 16; ++i) ramp.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(row(ramp, 16, 1, 2), grey({0, 8}));
}

TEST(HostPreview, ColourRowsAreWrittenBlueGreenRed) {
  EXPECT_EQ(row({1, 2, 3, 4, 5, 6}, 2, 3, 2), (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(row({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 3, 2), (std::vector<std::uint8_t>{3, 2, 1, 9, 8, 7}));
  // CMYK is shown as RGB: each colour is white less its ink and the black.
  EXPECT_EQ(row({10, 20, 30, 5, 250, 0, 0, 250}, 2, 4, 2), (std::vector<std::uint8_t>{220, 230, 240, 5, 5, 0}));
}

}  // namespace
