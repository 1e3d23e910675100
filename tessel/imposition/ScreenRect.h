// A rectangle in view pixels: left and top inclusive, right and bottom
// exclusive. The template view's layout fills these in.
#pragma once

namespace tessel {

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend constexpr bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

}  // namespace tessel
