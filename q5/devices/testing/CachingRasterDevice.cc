#include "q5/devices/testing/CachingRasterDevice.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/graphics/Clip.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/Separation.h"
#include "q5/graphics/Stroke.h"
#include "q5/graphics/Sweep.h"

namespace q5::testing {

namespace {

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
  if (glyph < 0) return;
  if (glyph >= static_cast<int>(glyphs_.size())) glyphs_.resize(glyph + 1);
  KEPT& kept = glyphs_[glyph];
  kept = KEPT{};
  kept.fills = std::move(open_);
  open_.clear();
  sweep_kept(kept);
  ++captures;
}

void CachingRasterDevice::sweep_kept(KEPT& kept) {
  kept.flatness = gstate.flatness / 2;
  TRAPEZOID_SINK sink{[](void* region, const TRAPEZOID& t) {
                        static_cast<std::vector<TRAPEZOID>*>(region)->push_back(t);
                      },
                      &kept.region};
  const int status = run_framed([&] {
    for (const FILLED& f : kept.fills)
      sweep_paths(f.path, f.evenodd ? RULE_EVENODD : RULE_NONZERO, nullptr, RULE_NONZERO, kept.flatness, sink);
  });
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

// The kept region painted at (dx, dy) when that gives what filling the
// moved outlines gives; false when the outlines must be filled.
bool CachingRasterDevice::paint_region(const KEPT& kept, double dx, double dy) {
  if (!kept.swept || gstate.pattern_kind != 0 || page().pixels.empty() || kept.flatness != gstate.flatness / 2)
    return false;
  if (kept.region.empty()) return true;
  PAGE_BOX clip;
  if (!clip_is_box(&clip) || !(clip.llx < kept.llx + dx && kept.urx + dx < clip.urx && clip.lly < kept.lly + dy &&
                               kept.ury + dy < clip.ury))
    return false;
  if (separation_marks_nothing()) return true;
  set_color();
  for (TRAPEZOID t : kept.region) {
    t.y0 += dy;
    t.y1 += dy;
    t.x0l += dx;
    t.x0r += dx;
    t.x1l += dx;
    t.x1r += dx;
    paint_trapezoid(t);
  }
  return true;
}

void CachingRasterDevice::show_glyph(double x, double y, int glyph) {
  const GLYPHENTRY* e = glyph_cache_entry(glyph);
  if (!e || glyph < 0 || glyph >= static_cast<int>(glyphs_.size())) {
    ++bad_replays;
    return;
  }
  ++replays;
  const double dx = x + e->origin[0], dy = y + e->origin[1];
  if (paint_region(glyphs_[glyph], dx, dy)) return;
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
