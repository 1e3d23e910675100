// A rectangle in millimetres: minimum x, minimum y, maximum x, maximum y.
#pragma once

#include <algorithm>
#include <limits>

namespace tessel {

struct DRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  // The rectangle that contains nothing: minima at the largest double and
  // maxima at the most negative one, so that a union seeded with it is right
  // for boxes anywhere, the pasteboard left of or above the layout included.
  static constexpr DRect Empty() {
    constexpr double big = std::numeric_limits<double>::max();
    return {big, big, -big, -big};
  }
  constexpr bool IsEmpty() const { return x0 > x1 || y0 > y1; }

  constexpr double Width() const { return x1 - x0; }
  constexpr double Height() const { return y1 - y0; }

  // Grows to contain `other`; an empty `other` changes nothing.
  constexpr DRect& Union(const DRect& other) {
    if (other.IsEmpty()) return *this;
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
    return *this;
  }

  friend constexpr bool operator==(const DRect&, const DRect&) = default;
};

}  // namespace tessel
