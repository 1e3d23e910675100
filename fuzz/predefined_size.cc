// A predefined layout size entry on arbitrary text: it either reads as a
// size within the size edits' range, with the name after the second comma,
// or is skipped; nothing else.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tessel/model/PredefinedSizes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entry = tessel::ParsePredefinedSize(text);
  if (!entry) return 0;
  for (double side : {entry->width, entry->height})
    if (!std::isfinite(side) || side < tessel::kMinLayoutSide || side > tessel::kMaxLayoutSide) std::abort();
  const std::size_t first = text.find(',');
  const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
  if (second == std::string_view::npos || entry->name != text.substr(second + 1)) std::abort();
  const auto sizes = tessel::ReadPredefinedSizes({std::string(text), "x", std::string(text)});
  if (sizes.size() != 2 || tessel::FindPredefinedSize(sizes, entry->width, entry->height) != 1) std::abort();
  return 0;
}
