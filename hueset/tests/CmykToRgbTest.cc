// COLOR_cmyk2rgb: the fixed pixels, the documented cells and slope words,
// and the table's promise that no cell's sum leaves 0..255.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "hueset/Hueset.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Convert(int c, int m, int y, int k) {
  const unsigned char cmyk[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(m),
                                 static_cast<unsigned char>(y), static_cast<unsigned char>(k)};
  unsigned char rgb[3] = {0, 0, 0};
  COLOR_cmyk2rgb(cmyk, rgb, 1);
  return {rgb[0], rgb[1], rgb[2]};
}

int Increment(int code, int position) { return -((code * position + 15) / 16); }

TEST(CmykToRgb, FixedPixels) {
  EXPECT_EQ(Convert(0, 0, 0, 0), (Rgb{252, 252, 252}));
  EXPECT_EQ(Convert(1, 1, 1, 1), (Rgb{254, 254, 254}));
  // A byte of 1 counts as 0 unless all four are 1.
  EXPECT_EQ(Convert(1, 0, 0, 0), Convert(0, 0, 0, 0));
  EXPECT_EQ(Convert(1, 1, 1, 0), Convert(0, 0, 0, 0));
  EXPECT_EQ(Convert(0, 1, 1, 1), Convert(0, 0, 0, 0));
  EXPECT_EQ(Convert(200, 1, 90, 1), Convert(200, 0, 90, 0));
}

TEST(CmykToRgb, DocumentedCells) {
  EXPECT_EQ(Convert(224, 0, 0, 0), (Rgb{7, 164, 224}));
  EXPECT_EQ(Convert(224, 224, 224, 224), (Rgb{9, 7, 8}));
}

TEST(CmykToRgb, WhiteCellSlopeWords) {
  // Per channel: the slope word, codes black, yellow, magenta, cyan.
  const unsigned words[3] = {0xc01c, 0xc1a5, 0xca71};
  for (int ink = 0; ink < 4; ++ink) {
    for (int p = 2; p < 32; ++p) {
      int px[4] = {0, 0, 0, 0};
      px[ink] = p;
      Rgb out = Convert(px[0], px[1], px[2], px[3]);
      for (int ch = 0; ch < 3; ++ch) {
        int code = (words[ch] >> (4 * ink)) & 15;
        EXPECT_EQ(out[ch], 252 + Increment(code, p)) << "ink " << ink << " position " << p << " channel " << ch;
      }
    }
  }
  // The inks' increments add up.
  Rgb out = Convert(31, 20, 17, 31);
  for (int ch = 0; ch < 3; ++ch) {
    int sum = 252 + Increment(words[ch] & 15, 31) + Increment((words[ch] >> 4) & 15, 20) +
              Increment((words[ch] >> 8) & 15, 17) + Increment(words[ch] >> 12, 31);
    EXPECT_EQ(out[ch], sum) << ch;
  }
}

TEST(CmykToRgb, NoCellLeavesTheByteRange) {
  // Increments only subtract, so the far corner of a cell is never lighter
  // than its near corner; an 8-bit wrap below 0 would make it lighter.
  for (int cell = 0; cell < 4096; ++cell) {
    int c = (cell & 7) * 32, m = ((cell >> 3) & 7) * 32, y = ((cell >> 6) & 7) * 32, k = (cell >> 9) * 32;
    Rgb near = Convert(c, m, y, k), far = Convert(c + 31, m + 31, y + 31, k + 31);
    for (int ch = 0; ch < 3; ++ch) ASSERT_LE(far[ch], near[ch]) << "cell " << cell << " channel " << ch;
  }
}

TEST(CmykToRgb, ConvertsRunsInOrder) {
  const std::vector<unsigned char> cmyk = {0, 0, 0, 0, 224, 0, 0, 0, 1, 1, 1, 1, 224, 224, 224, 224, 40, 90, 160, 250};
  std::vector<unsigned char> rgb(3 * 5 + 1, 0xAA);
  COLOR_cmyk2rgb(cmyk.data(), rgb.data(), 5);
  for (int i = 0; i < 5; ++i) {
    Rgb one = Convert(cmyk[4 * i], cmyk[4 * i + 1], cmyk[4 * i + 2], cmyk[4 * i + 3]);
    EXPECT_EQ((Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), one) << i;
  }
  EXPECT_EQ(rgb[15], 0xAA);  // nothing written past the last pixel
}

TEST(CmykToRgb, ConvertsInPlace) {
  std::vector<unsigned char> pixels;
  for (int i = 0; i < 64; ++i)
    for (int b = 0; b < 4; ++b) pixels.push_back(static_cast<unsigned char>(i * 37 + b * 71));
  std::vector<unsigned char> expected(64 * 3);
  COLOR_cmyk2rgb(pixels.data(), expected.data(), 64);
  COLOR_cmyk2rgb(pixels.data(), pixels.data(), 64);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin()));
}

TEST(CmykToRgb, EmptyOrInvalidRunsWriteNothing) {
  const unsigned char cmyk[4] = {10, 20, 30, 40};
  unsigned char rgb[3] = {0xAA, 0xAA, 0xAA};
  COLOR_cmyk2rgb(cmyk, rgb, 0);
  COLOR_cmyk2rgb(cmyk, rgb, -5);
  COLOR_cmyk2rgb(nullptr, rgb, 1);
  COLOR_cmyk2rgb(cmyk, nullptr, 1);
  EXPECT_EQ(rgb[0], 0xAA);
  EXPECT_EQ(rgb[2], 0xAA);
}

}  // namespace
