#include "tessel/model/FreeAreaList.h"

#include <cmath>
#include <limits>

namespace tessel {
namespace {

bool Overlaps(const DRect& a, const DRect& b) { return b.x1 > a.x0 && b.x0 < a.x1 && b.y1 > a.y0 && b.y0 < a.y1; }

// `inner` lies inside `outer` (equal counts).
bool Inside(const DRect& inner, const DRect& outer) {
  return outer.x0 <= inner.x0 && inner.x1 <= outer.x1 && outer.y0 <= inner.y0 && inner.y1 <= outer.y1;
}

// A length in whole millimetres, a hair short counting as whole.
double WholeMillimetres(double length) { return std::trunc(length + 0.005); }

// Where the extent [lo, hi] of length `size` starts after the least move
// into [from, to].
double MoveInto(double lo, double hi, double size, double from, double to) {
  if (lo < from) return from;
  if (hi > to) return to - size;
  return lo;
}

}  // namespace

void FreeAreaList::Reset(double x0, double y0, double x1, double y1) {
  rects_.clear();
  rects_.push_back({x0, y0, x1, y1});
}

void FreeAreaList::SplitAround(const DRect& f, const DRect& box, std::vector<DRect>& pieces) {
  if (box.x1 < f.x1) pieces.push_back({box.x1, f.y0, f.x1, f.y1});
  if (box.x0 > f.x0) pieces.push_back({f.x0, f.y0, box.x0, f.y1});
  if (box.y1 < f.y1) pieces.push_back({f.x0, box.y1, f.x1, f.y1});
  if (box.y0 > f.y0) pieces.push_back({f.x0, f.y0, f.x1, box.y0});
}

void FreeAreaList::Occupy(const DRect& box) {
  std::vector<DRect> pieces;
  std::size_t kept = 0;
  for (const DRect& f : rects_) {
    if (Overlaps(f, box))
      SplitAround(f, box, pieces);
    else
      rects_[kept++] = f;
  }
  rects_.resize(kept);
  // Each piece is tested against the list as it stands, earlier pieces
  // included; the inside test comes first, so an equal rectangle gives way.
  for (const DRect& p : pieces) {
    std::size_t out = 0, i = 0;
    bool covered = false;
    for (; i < rects_.size(); ++i) {
      const DRect n = rects_[i];
      if (Inside(n, p)) continue;
      if (Inside(p, n)) {
        covered = true;
        break;
      }
      rects_[out++] = n;
    }
    for (; i < rects_.size(); ++i) rects_[out++] = rects_[i];
    rects_.resize(out);
    if (!covered) rects_.push_back(p);
  }
}

int FreeAreaList::FindPlace(double margin, double width, double height, int mode, DRect& box) const {
  const double w = box.x1 - box.x0, h = box.y1 - box.y0;
  // A box without a finite size fits nowhere.
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(box.x0) || !std::isfinite(box.y0)) return 0;
  const double wi = WholeMillimetres(w), hi = WholeMillimetres(h);
  constexpr double kNone = std::numeric_limits<double>::max();
  double best = kNone, bestDy = kNone, bestDx = kNone;
  double bestX = 0, bestY = 0;
  bool found = false;
  for (DRect f : rects_) {
    // The margin of a box lying at the layout's edge may reach beyond it.
    if (f.x0 < margin) f.x0 -= margin;
    if (f.y0 < margin) f.y0 -= margin;
    if (f.x1 > width - margin) f.x1 += margin;
    if (f.y1 > height - margin) f.y1 += margin;
    if (WholeMillimetres(f.x1 - f.x0) < wi || WholeMillimetres(f.y1 - f.y0) < hi) continue;
    const double x = MoveInto(box.x0, box.x1, w, f.x0, f.x1), y = MoveInto(box.y0, box.y1, h, f.y0, f.y1);
    const double dx = x - box.x0, dy = y - box.y0;
    bool take;
    if (mode == kTopLeft) {
      take = std::fabs(dy) < bestDy || (std::fabs(dy) == bestDy && std::fabs(dx) < bestDx);
    } else {
      take = dx * dx + dy * dy < best;
    }
    if (!take) continue;
    best = dx * dx + dy * dy;
    bestDx = std::fabs(dx);
    bestDy = std::fabs(dy);
    bestX = x;
    bestY = y;
    found = true;
  }
  if (!found) return 0;
  box = {bestX, bestY, bestX + w, bestY + h};
  return 1;
}

}  // namespace tessel
