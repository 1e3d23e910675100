// Pixel geometry of the views: points and rectangles in whole device
// pixels. A rectangle's right and bottom are exclusive, as the window
// system's are: (0, 0, 4, 3) covers 4 x 3 pixels.
#pragma once

#include <algorithm>

namespace tessel {

struct IPoint {
  int x = 0, y = 0;
  friend constexpr bool operator==(const IPoint&, const IPoint&) = default;
};

struct ISize {
  int cx = 0, cy = 0;
  friend constexpr bool operator==(const ISize&, const ISize&) = default;
};

struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  // Widths as 64-bit values: saturated coordinates may span the whole int range.
  constexpr long long Width() const { return static_cast<long long>(right) - left; }
  constexpr long long Height() const { return static_cast<long long>(bottom) - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }

  // The common part; empty (all zero) when the two do not overlap.
  constexpr IRect Intersect(const IRect& other) const {
    const IRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                  std::min(bottom, other.bottom)};
    return r.IsEmpty() ? IRect{} : r;
  }
  constexpr bool Intersects(const IRect& other) const { return !Intersect(other).IsEmpty(); }
  constexpr bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }

  friend constexpr bool operator==(const IRect&, const IRect&) = default;
};

}  // namespace tessel
