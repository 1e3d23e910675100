// Work files for the page and image mark tests, written once per process
// and added to layout sets under fixed ids.
#pragma once

#include <cstdint>
#include <string>

#include "tessel/model/PageLayoutSet.h"

namespace tessel::test {

// Pages placed from now on take no turn, mirror, inversion, transparency,
// correction or scale, and the whole page.
void PlainPlacementDefaults(CPageLayoutSet& set);

struct PageFixtures {
  PageFixtures();

  // Adds every file to the set (separation: shown separated).
  void AddAll(CPageLayoutSet& set) const;
  // The file's position in the set's list.
  static long IndexOf(const CPageLayoutSet& set, std::uint32_t id);

  // Paths, in the order the set lists them.
  std::string noTrim, plain, offset, plates, separation, type5, tinyRgb, tinyGray, wide, damaged;
  // One composite 210 x 297 mm page with a 120 x 170 preview.
  static constexpr std::uint32_t plainId = 1002;
  // One page without a trim box.
  static constexpr std::uint32_t noTrimId = 1001;
  // A page whose /PageOffset turns it.
  static constexpr std::uint32_t offsetId = 1003;
  // Four separated pages, plates Cyan, Magenta, Yellow, Black.
  static constexpr std::uint32_t platesId = 1004;
  // The same plates as one separation page.
  static constexpr std::uint32_t separationId = 1005;
  // A page with a type 5 halftone.
  static constexpr std::uint32_t type5Id = 1006;
  // A 4 x 3 mm page with a 4 x 3 RGB preview of the pixels RgbPixel gives.
  static constexpr std::uint32_t tinyRgbId = 1007;
  // A 3 x 2 mm page with a 3 x 2 gray preview of GrayPixel.
  static constexpr std::uint32_t tinyGrayId = 1008;
  // An 8 x 1 mm page with an 8 x 1 gray preview, 30 times the column.
  static constexpr std::uint32_t wideId = 1009;
  // A page whose only preview has a colour space previews cannot have.
  static constexpr std::uint32_t damagedId = 1010;

  struct Pixel {
    int r, g, b;
  };
  // Every pixel differs; (2, 1) is the white the transparent mode skips.
  static Pixel RgbPixel(int x, int y) {
    if (x == 2 && y == 1) return {254, 254, 254};
    return {16 * x + 4 * y + 1, 100 + x + 10 * y, 200 - x - 7 * y};
  }
  static int GrayPixel(int x, int y) { return x == 1 && y == 1 ? 254 : 30 + 40 * x + 7 * y; }
};

}  // namespace tessel::test
