// The free area of a layout as a list of maximal free rectangles, for
// finding where a dropped box can go without covering the elements already
// there. The list starts as the whole layout; every occupied box splits
// the rectangles it overlaps into the pieces around it. Rectangles may
// overlap each other, but after every update none lies wholly inside
// another. The list lives for one search.
//
// The list grows with the number of boxes, so the rectangles are also kept
// in a grid of buckets over the starting rectangle, each in the buckets it
// covers and once more by the bucket of its top-left corner: an update
// looks only at the rectangles near the box and its pieces, not at the
// whole list. The
// list's order (which decides ties in FindPlace) is the order in which the
// rectangles were added, since an update only removes rectangles and
// appends new ones.
#pragma once

#include <cstdint>
#include <vector>

#include "tessel/model/DRect.h"

namespace tessel {

class FreeAreaList {
public:
  // Search modes of FindPlace.
  enum Mode : int { kNearest = 0, kTopLeft = 1 };

  // The list becomes the one rectangle given; `expectedBoxes`, the number
  // of boxes about to be occupied, sizes the buckets.
  void Reset(double x0, double y0, double x1, double y1, int expectedBoxes = 0);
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
  // large enough, or the box has no finite size.
  int FindPlace(double margin, double width, double height, int mode, DRect& box) const;

  // The free rectangles in list order.
  std::vector<DRect> Rects() const;
  std::size_t Count() const { return live_; }

private:
  struct Cells {
    int x0, y0, x1, y1;  // inclusive bucket columns and rows
  };
  Cells CellsOf(const DRect& r) const;
  // Indexes of the live rectangles in the buckets of `cells`, each once, in
  // list order; only those for which `keep` holds.
  template <class Keep>
  void Near(const std::vector<std::vector<std::size_t>>& buckets, const Cells& cells, std::vector<std::size_t>& out,
            Keep keep);
  std::size_t BucketIndex(int x, int y) const { return static_cast<std::size_t>(y) * columns_ + x; }
  void Add(const DRect& r);
  void Remove(std::size_t index);
  // Drops the removed rectangles from the store once they outnumber the live ones.
  void Compact();

  std::vector<DRect> rects_;  // in list order, removed ones included
  std::vector<std::uint8_t> alive_;
  std::size_t live_ = 0;
  DRect bounds_{0, 0, 0, 0};
  int columns_ = 1, rows_ = 1;
  double cellWidth_ = 1, cellHeight_ = 1;
  std::vector<std::vector<std::size_t>> buckets_;  // by the buckets covered
  std::vector<std::vector<std::size_t>> corners_;  // by the top-left corner's bucket
  std::vector<std::uint32_t> seen_;  // the visit mark of each rectangle
  std::uint32_t visit_ = 0;
};

}  // namespace tessel
