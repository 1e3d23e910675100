#include "tessel/model/FreeAreaList.h"

#include <algorithm>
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

void FreeAreaList::Reset(double x0, double y0, double x1, double y1, int expectedBoxes) {
  rects_.clear();
  alive_.clear();
  seen_.clear();
  live_ = 0;
  visit_ = 0;
  bounds_ = {x0, y0, x1, y1};
  // About one box per bucket: the rectangles near a box stay few.
  const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(std::max(expectedBoxes, 1)))), 1, 128);
  const double w = x1 - x0, h = y1 - y0;
  const bool usable = std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
  columns_ = rows_ = usable ? side : 1;
  cellWidth_ = usable ? w / columns_ : 1;
  cellHeight_ = usable ? h / rows_ : 1;
  buckets_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {});
  corners_.assign(buckets_.size(), {});
  Add(bounds_);
}

namespace {

// The bucket of a coordinate `offset` from the grid's start, clamped to
// the grid; what lies before it (or is not a number) goes to the first.
int Bucket(double offset, double size, int count) {
  const double t = offset / size;
  if (!(t >= 0)) return 0;
  if (t >= count) return count - 1;
  return static_cast<int>(t);
}

}  // namespace

FreeAreaList::Cells FreeAreaList::CellsOf(const DRect& r) const {
  return {Bucket(r.x0 - bounds_.x0, cellWidth_, columns_), Bucket(r.y0 - bounds_.y0, cellHeight_, rows_),
          Bucket(r.x1 - bounds_.x0, cellWidth_, columns_), Bucket(r.y1 - bounds_.y0, cellHeight_, rows_)};
}

template <class Keep>
void FreeAreaList::Near(const std::vector<std::vector<std::size_t>>& buckets, const Cells& c,
                        std::vector<std::size_t>& out, Keep keep) {
  if (++visit_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    visit_ = 1;
  }
  for (int y = c.y0; y <= c.y1; ++y)
    for (int x = c.x0; x <= c.x1; ++x)
      for (std::size_t index : buckets[BucketIndex(x, y)]) {
        if (seen_[index] == visit_) continue;
        seen_[index] = visit_;
        if (keep(rects_[index])) out.push_back(index);
      }
}

namespace {

void Unlist(std::vector<std::size_t>& bucket, std::size_t index) {
  const auto at = std::find(bucket.begin(), bucket.end(), index);
  if (at == bucket.end()) return;
  *at = bucket.back();
  bucket.pop_back();
}

}  // namespace

void FreeAreaList::Add(const DRect& r) {
  const std::size_t index = rects_.size();
  rects_.push_back(r);
  alive_.push_back(1);
  seen_.push_back(0);
  ++live_;
  const Cells c = CellsOf(r);
  for (int y = c.y0; y <= c.y1; ++y)
    for (int x = c.x0; x <= c.x1; ++x) buckets_[BucketIndex(x, y)].push_back(index);
  corners_[BucketIndex(c.x0, c.y0)].push_back(index);
}

void FreeAreaList::Remove(std::size_t index) {
  alive_[index] = 0;
  --live_;
  const Cells c = CellsOf(rects_[index]);
  for (int y = c.y0; y <= c.y1; ++y)
    for (int x = c.x0; x <= c.x1; ++x) Unlist(buckets_[BucketIndex(x, y)], index);
  Unlist(corners_[BucketIndex(c.x0, c.y0)], index);
}

void FreeAreaList::Compact() {
  if (rects_.size() < 2 * live_ + 64) return;
  const std::vector<DRect> live = Rects();
  rects_.clear();
  alive_.clear();
  seen_.clear();
  live_ = 0;
  for (auto& bucket : buckets_) bucket.clear();
  for (auto& bucket : corners_) bucket.clear();
  for (const DRect& r : live) Add(r);
}

std::vector<DRect> FreeAreaList::Rects() const {
  std::vector<DRect> out;
  out.reserve(live_);
  for (std::size_t i = 0; i < rects_.size(); ++i)
    if (alive_[i]) out.push_back(rects_[i]);
  return out;
}

void FreeAreaList::SplitAround(const DRect& f, const DRect& box, std::vector<DRect>& pieces) {
  if (box.x1 < f.x1) pieces.push_back({box.x1, f.y0, f.x1, f.y1});
  if (box.x0 > f.x0) pieces.push_back({f.x0, f.y0, box.x0, f.y1});
  if (box.y1 < f.y1) pieces.push_back({f.x0, box.y1, f.x1, f.y1});
  if (box.y0 > f.y0) pieces.push_back({f.x0, f.y0, f.x1, box.y0});
}

void FreeAreaList::Occupy(const DRect& box) {
  std::vector<std::size_t> near;
  std::vector<DRect> pieces;
  Near(buckets_, CellsOf(box), near, [&](const DRect& f) { return Overlaps(f, box); });
  std::sort(near.begin(), near.end());
  for (std::size_t index : near) {
    SplitAround(rects_[index], box, pieces);
    Remove(index);
  }
  // Each piece meets the list as it stands, earlier pieces included. No
  // listed rectangle lies inside another, so a piece either has listed
  // rectangles inside it (they go, an equal one too, and the piece takes
  // the place at the end) or lies inside one (it is dropped), never both.
  // A rectangle inside the piece has its top-left corner in the piece's
  // buckets; one that holds the piece covers the piece's first bucket. An
  // equal rectangle counts as inside.
  for (const DRect& p : pieces) {
    const Cells cells = CellsOf(p);
    near.clear();
    Near(buckets_, {cells.x0, cells.y0, cells.x0, cells.y0}, near, [&](const DRect& n) { return Inside(p, n) && !Inside(n, p); });
    if (!near.empty()) continue;
    Near(corners_, cells, near, [&](const DRect& n) { return Inside(n, p); });
    for (std::size_t index : near) Remove(index);
    Add(p);
  }
  Compact();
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
  for (std::size_t i = 0; i < rects_.size(); ++i) {
    if (!alive_[i]) continue;
    DRect f = rects_[i];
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
