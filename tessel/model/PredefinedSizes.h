// The predefined layout sizes offered by "Resize Page Layout": strings of
// the form "width,height,name" (millimetres, read without the locale), as
// the setting PredefinedSize lists them. An entry without the two commas,
// with a number that does not read or a size outside what the size edits
// take is skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct PredefinedSize {
  double width = 0;
  double height = 0;
  std::string name;
};

// The range of a layout's width and height in the size edits (mm).
inline constexpr double kMinLayoutSide = 1.0;
inline constexpr double kMaxLayoutSide = 9999.99;

// One entry; the name is everything after the second comma. Blanks around
// the two numbers are allowed.
std::optional<PredefinedSize> ParsePredefinedSize(std::string_view text);
// The entries that read, in stored order.
std::vector<PredefinedSize> ReadPredefinedSizes(const std::vector<std::string>& entries);
// The index of the last entry of exactly that size, or -1.
int FindPredefinedSize(const std::vector<PredefinedSize>& sizes, double width, double height);

}  // namespace tessel
