/*
 * Keeps each glyph as the list of paths filled while it was defined, and paints that list again,
 * moved, at each show_glyph. begin_glyph turns recording on, so fill, eofill and stroke append to
 * open_ instead of painting. end_glyph stores the list under the glyph index and sweeps it once
 * into trapezoids. show_glyph first tries paint_region, which paints cached row spans shifted
 * sideways. Failing that, it fills each kept path, moved by the glyph's origin, through the plain
 * raster device. Spans are kept per glyph and exact vertical offset. They are dropped when the
 * page height changes, when the store would grow past its limit, or when a glyph is redefined.
 */
#include "q5/devices/testing/CachingRasterDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "q5/core/language/Errors.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"

namespace q5::testing {

namespace {

// Builds a copy of the path with every point shifted by (dx, dy) and each node kind kept; closes
// are repeated as closes.
PATHREF moved(const PATHREF& from, double dx, double dy) {
  PATHREF to;
  for (const PATHNODE* n = from->tail; n; n = n->next) {
    if (n->kind == PK_CLOSE) {
      path_close(to);
    } else {
      path_append_point(to, {n->x + dx, n->y + dy}, n->kind);
    }
  }
  return to;
}

}  // namespace

void CachingRasterDevice::begin_glyph(double, double) {
  recording_ = true;
  open_.clear();
}

void CachingRasterDevice::end_glyph(int glyph) {
  recording_ = false;
  // A negative index keeps nothing; the recorded fills stay in open_ until the next begin_glyph
  // clears them.
  if (glyph < 0) return;
  if (glyph >= static_cast<int>(glyphs_.size())) glyphs_.resize(glyph + 1);
  KEPT& kept = glyphs_[glyph];
  kept = KEPT{};
  // All kept spans are dropped, not just this glyph's, because every glyph's spans share spans_
  // and the map indexes into it.
  forget_spans();
  kept.fills = std::move(open_);
  open_.clear();
  sweep_kept(kept);
  ++captures;
}

void CachingRasterDevice::sweep_kept(KEPT& kept) {
  // The halved flatness is the sweep's tolerance and also the test in paint_region: the region is
  // reused only while the current flatness halves to the same value.
  kept.flatness = gstate.flatness / 2;
  TRAPEZOID_SINK sink{[](void* region, const TRAPEZOID& t) {
                        static_cast<std::vector<TRAPEZOID>*>(region)->push_back(t);
                      },
                      &kept.region};
  const int status = run_framed([&] {
    for (const FILLED& f : kept.fills)
      sweep_paths(f.path, f.evenodd ? RULE_EVENODD : RULE_NONZERO, nullptr, RULE_NONZERO, kept.flatness, sink);
  });
  // A failed sweep leaves no region and swept false, so paint_region refuses and show_glyph fills
  // the outlines instead.
  kept.swept = status == 0;
  if (!kept.swept) {
    kept.region.clear();
    return;
  }
  kept.llx = kept.lly = HUGE_VAL;
  kept.urx = kept.ury = -HUGE_VAL;
  for (const TRAPEZOID& t : kept.region) {
    kept.llx = std::min({kept.llx, t.x0l, t.x1l});
    kept.urx = std::max({kept.urx, t.x0r, t.x1r});
    kept.lly = std::min(kept.lly, t.y0);
    kept.ury = std::max(kept.ury, t.y1);
  }
}

void CachingRasterDevice::forget_spans() {
  kept_spans_.clear();
  spans_.clear();
}

CachingRasterDevice::KEPT_SPANS CachingRasterDevice::row_spans(int glyph, const KEPT& kept, double dy) {
  if (spans_height_ != page().height) {
    forget_spans();
    spans_height_ = page().height;
  }
  // The key holds dy's exact bits, so heights of 100.0 and 100.0000001 make two separate entries.
  const SPANS_KEY key{glyph, std::bit_cast<std::uint64_t>(dy)};
  if (auto found = kept_spans_.find(key); found != kept_spans_.end()) return found->second;
  scratch_.clear();
  for (TRAPEZOID t : kept.region) {
    t.y0 += dy;
    t.y1 += dy;
    trapezoid_row_spans(t, scratch_);
  }
  std::sort(scratch_.begin(), scratch_.end(), [](const ROW_SPAN& a, const ROW_SPAN& b) {
    return a.row != b.row ? a.row < b.row : a.left < b.left;
  });
  // When the new spans would pass MAX_KEPT_SPANS, the store and its map are cleared together, so
  // no kept entry points into dropped spans.
  if (spans_.size() + scratch_.size() > MAX_KEPT_SPANS) forget_spans();
  const KEPT_SPANS kept_at{spans_.size(), 0};
  for (const ROW_SPAN& s : scratch_) {
    // Overlapping spans of a row join: moved alike, their pixels are the
    // pixels of the joined span wherever they go.
    if (spans_.size() > kept_at.first && spans_.back().row == s.row && s.left <= spans_.back().right) {
      spans_.back().right = std::max(spans_.back().right, s.right);
    } else {
      spans_.push_back(s);
    }
  }
  return kept_spans_[key] = KEPT_SPANS{kept_at.first, spans_.size() - kept_at.first};
}

// The kept region painted at (dx, dy) when that gives what filling the
// moved outlines gives; false when the outlines must be filled.
bool CachingRasterDevice::paint_region(int glyph, double dx, double dy) {
  const KEPT& kept = glyphs_[glyph];
  // The cached region stands for the glyph only in a plain colour, on a page with pixels, at the
  // flatness it was swept with.
  if (!kept.swept || gstate.pattern_kind != 0 || page().pixels.empty() || kept.flatness != gstate.flatness / 2)
    return false;
  if (kept.region.empty()) return true;
  PAGE_BOX clip;
  // The moved region must lie strictly inside a box clip; only then does clipping remove nothing
  // from it.
  if (!clip_is_box(&clip) || !(clip.llx < kept.llx + dx && kept.urx + dx < clip.urx && clip.lly < kept.lly + dy &&
                               kept.ury + dy < clip.ury))
    return false;
  if (separation_marks_nothing()) return true;
  set_color();
  const KEPT_SPANS spans = row_spans(glyph, kept, dy);
  paint_row_spans(spans_.data() + spans.first, spans.count, dx);
  return true;
}

void CachingRasterDevice::show_glyph(double x, double y, int glyph) {
  const GLYPHENTRY* e = glyph_cache_entry(glyph);
  if (!e || glyph < 0 || glyph >= static_cast<int>(glyphs_.size())) {
    ++bad_replays;
    return;
  }
  ++replays;
  // The glyph's place is the show point plus the cache entry's origin; for example, shown at (100,
  // 200) with origin (-3, 5), the kept outlines move by (97, 205).
  const double dx = x + e->origin[0], dy = y + e->origin[1];
  if (paint_region(glyph, dx, dy)) return;
  PATHREF kept = gstate.path;
  for (const FILLED& f : glyphs_[glyph].fills) {
    gstate.path = moved(f.path, dx, dy);
    if (f.evenodd) {
      RasterDevice::eofill();
    } else {
      RasterDevice::fill();
    }
  }
  gstate.path = kept;
}

void CachingRasterDevice::record(bool evenodd) { open_.push_back({gstate.path, evenodd}); }

void CachingRasterDevice::fill() { recording_ ? record(false) : RasterDevice::fill(); }

void CachingRasterDevice::eofill() { recording_ ? record(true) : RasterDevice::eofill(); }

void CachingRasterDevice::stroke() {
  if (!recording_) {
    RasterDevice::stroke();
    return;
  }
  // A stroked glyph (PaintType 2) is kept as its outline, filled nonzero.
  PATHREF kept = gstate.path;
  stroke_path();
  record(false);
  gstate.path = kept;
}

}  // namespace q5::testing
