/*
 * Turns stored "width,height,name" entries into sizes and finds a size among them.
 * ParsePredefinedSize splits an entry at its first two commas and hands each number to Side, which
 * trims spaces and tabs, parses the number and keeps it only inside
 * kMinLayoutSide..kMaxLayoutSide. ReadPredefinedSizes drops each entry that fails.
 * FindPredefinedSize compares the parsed doubles exactly.
 */
#include "tessel/model/PredefinedSizes.h"

#include "common/Numbers.h"

namespace tessel {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> Side(std::string_view text) {
  const std::optional<double> value = common::ParseDouble(Trimmed(text));
  // The bounds themselves pass, so "1" and "9999.99" are kept while "0.5" or "10000" drop the
  // whole entry.
  if (!value || *value < kMinLayoutSide || *value > kMaxLayoutSide) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PredefinedSize> ParsePredefinedSize(std::string_view text) {
  const std::size_t first = text.find(',');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<double> width = Side(text.substr(0, first));
  const std::optional<double> height = Side(text.substr(first + 1, second - first - 1));
  if (!width || !height) return std::nullopt;
  // The name is neither trimmed nor split further: "210, 297 ,A4, portrait" gives 210 by 297 named
  // "A4, portrait".
  return PredefinedSize{*width, *height, std::string(text.substr(second + 1))};
}

std::vector<PredefinedSize> ReadPredefinedSizes(const std::vector<std::string>& entries) {
  std::vector<PredefinedSize> sizes;
  for (const std::string& entry : entries)
    if (auto size = ParsePredefinedSize(entry)) sizes.push_back(std::move(*size));
  return sizes;
}

int FindPredefinedSize(const std::vector<PredefinedSize>& sizes, double width, double height) {
  int found = -1;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].width == width && sizes[i].height == height) found = static_cast<int>(i);
  return found;
}

}  // namespace tessel
