/*
 * Measures text through the installed metrics when a pointer is set, otherwise through one fixed
 * instance built on first use.
 */
#include "tessel/model/FontMetrics.h"

#include <algorithm>
#include <cstdint>

namespace tessel {

namespace {

const FontMetrics* installed = nullptr;

int Saturated(std::int64_t v) { return int(std::min<std::int64_t>(v, INT32_MAX)); }

}  // namespace

ISize FixedFontMetrics::TextExtent(Font font, std::string_view text) const {
  const bool label = font == Font::kLabel;
  const std::int64_t n = std::int64_t(text.size());
  // The 64-bit product keeps long texts from overflowing: 400 million bytes at width 6 give 2.4e9,
  // cut to INT32_MAX.
  return {Saturated(n * (label ? labelWidth_ : charWidth_)), label ? labelHeight_ : charHeight_};
}

const FontMetrics& ProgramFontMetrics() {
  static const FixedFontMetrics fixed;
  return installed ? *installed : fixed;
}

void InstallProgramFontMetrics(const FontMetrics* metrics) { installed = metrics; }

}  // namespace tessel
