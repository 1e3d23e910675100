// Work files for the page and image mark tests, written once per process
// and added to layout sets under fixed ids.
#pragma once

#include <cstdint>
#include <string>

#include "tessel/model/PageLayoutSet.h"

namespace tessel::test {

struct PageFixtures {
  PageFixtures();

  // Adds every file to the set (separation: shown separated).
  void AddAll(CPageLayoutSet& set) const;
  // The file's position in the set's list.
  static long IndexOf(const CPageLayoutSet& set, std::uint32_t id);

  // Paths, in the order the set lists them.
  std::string noTrim, plain, offset, plates, separation, type5, tiny;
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
};

}  // namespace tessel::test
