// What the test drawing contexts keep between calls: the selections and
// settings that Select and Set calls change, and the fixed text metrics (each
// byte kCharWidth x kCharHeight pixels, the label font a little larger).
#pragma once

#include <string_view>

#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"

namespace tessel {

struct DrawingState : DrawingSelections {
  static constexpr int kCharWidth = 6, kCharHeight = 10;
  static constexpr int kLabelCharWidth = 7, kLabelCharHeight = 12;

  ISize TextExtent(std::string_view text) const {
    const int n = static_cast<int>(text.size());
    if (font == Font::kLabel) return {n * kLabelCharWidth, kLabelCharHeight};
    return {n * kCharWidth, kCharHeight};
  }
};

}  // namespace tessel
