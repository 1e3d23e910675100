#include "q5/devices/testing/CachingRasterDevice.h"

#include "q5/fonts/GlyphCache.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/Stroke.h"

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
  glyphs_[glyph] = std::move(open_);
  open_.clear();
  ++captures;
}

void CachingRasterDevice::show_glyph(double x, double y, int glyph) {
  const GLYPHENTRY* e = glyph_cache_entry(glyph);
  if (!e || glyph < 0 || glyph >= static_cast<int>(glyphs_.size())) {
    ++bad_replays;
    return;
  }
  ++replays;
  const double dx = x + e->origin[0], dy = y + e->origin[1];
  PATHREF kept = gstate.path;
  for (const FILLED& f : glyphs_[glyph]) {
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
