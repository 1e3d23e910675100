// The free area of a layout as a list of maximal free rectangles, for
// finding where a dropped box can go without covering the elements already
// there. The list starts as the whole layout; every occupied box splits
// the rectangles it overlaps into the pieces around it. Rectangles may
// overlap each other, but after every update none lies wholly inside
// another. The list lives for one search.
#pragma once

#include <vector>

#include "tessel/model/DRect.h"

namespace tessel {

class FreeAreaList {
public:
  // Search modes of FindPlace.
  enum Mode : int { kNearest = 0, kTopLeft = 1 };

  // The list becomes the one rectangle given.
  void Reset(double x0, double y0, double x1, double y1);
  // Removes a box from the free area: each rectangle it overlaps with a
  // positive area (touching edges do not count) gives way to its pieces
  // around the box; a piece inside a rectangle already listed is dropped,
  // and listed rectangles inside a piece go.
  void Occupy(const DRect& box);
  // Appends the parts of `free` outside `box`, each as large as it can be:
  // right, left, below, above, those that exist.
  static void SplitAround(const DRect& free, const DRect& box, std::vector<DRect>& pieces);
  // Finds a place for `box`, which already includes `margin` on every side,
  // on a layout of width x height, and moves the box there: mode kNearest
  // takes the smallest move, kTopLeft the smallest vertical move and then
  // the smallest horizontal one; ties keep the rectangle listed first. The
  // margin of a box at the layout's edge may reach beyond it. Sizes are
  // compared in whole millimetres. 0 (box unchanged) when no rectangle is
  // large enough.
  int FindPlace(double margin, double width, double height, int mode, DRect& box) const;

  const std::vector<DRect>& Rects() const { return rects_; }

private:
  std::vector<DRect> rects_;
};

}  // namespace tessel
