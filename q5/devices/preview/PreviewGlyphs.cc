// The preview writer's glyph bitmaps: a glyph is captured at eight times
// the raster's resolution, one byte a capture pixel, and kept as the number
// of unpainted capture pixels in each 8 x 8 cell (65 levels, 0 fully
// covered); each show stamps it in the current colour.
//
// The capture is placed at the glyph's sub-pixel origin (the fraction of a
// raster pixel its box corner lies at, in eighths), so that the cells of
// the bitmap fall on raster pixels when it is stamped.
#include <algorithm>
#include <cmath>

#include "q5/devices/preview/PreviewWriter.h"
#include "q5/devices/preview/SpanRaster.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

constexpr int CELL = 8;    // capture pixels a raster pixel, each way
constexpr int EMPTY = 64;  // coverage of an unpainted cell

// A capture side: the glyph's pixels rounded up to whole cells, and two
// cells of room for the sub-pixel origin.
double capture_side(double device_units, double glyph_scale) {
  return std::ceil(std::ceil(device_units * glyph_scale) / CELL) * CELL + 2 * CELL;
}

}  // namespace

bool PVWRITER::uses_glyph_cache() {
  // A capture its error left open ends at the next show.
  end_aborted_capture(false);
  return !capturing_;
}

bool PVWRITER::can_cache_glyph(double width, double height) {
  end_aborted_capture(false);
  // A pattern colour is painted through the pattern cells, not stamped.
  if (capturing_ || gstate.pattern_kind != 0 || !raster_bytes_) return false;
  const double glyph_scale = page_scale_ * CELL;
  const double w = capture_side(width, glyph_scale), h = capture_side(height, glyph_scale);
  if (!std::isfinite(w) || !std::isfinite(h)) return false;
  // Two capture bitmaps of a bit a pixel must fit into a bit a raster pixel.
  const double bitmap_row_bytes = std::floor((w + 31) / 8 / 4) * 4;
  const double mask_bytes = static_cast<double>((width_ + 31) / 8 / 4 * 4) * height_;
  return 2 * bitmap_row_bytes * h <= mask_bytes;
}

void PVWRITER::begin_glyph(double width, double height) {
  end_aborted_capture(true);
  const double glyph_scale = page_scale_ * CELL;
  glyph_width_ = static_cast<int>(capture_side(width, glyph_scale));
  glyph_height_ = static_cast<int>(capture_side(height, glyph_scale));
  glyph_bits_.assign(static_cast<std::size_t>(glyph_width_) * static_cast<std::size_t>(glyph_height_), 0);
  // The box corner relative to the glyph origin, as the cache will keep it.
  const GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  double origin[2] = {-gstate.ctm.tx, -gstate.ctm.ty};
  if (level.vertical) {
    origin[0] -= level.vertical_offset[0];
    origin[1] -= level.vertical_offset[1];
  }
  for (int i = 0; i < 2; ++i) {
    const double shift = origin[i] * glyph_scale - CELL * std::floor(origin[i] * page_scale_);
    glyph_shift_[i] = std::clamp(static_cast<int>(std::floor(shift + 0.5)), 0, CELL);
  }
  capturing_ = true;
}

void PVWRITER::glyph_span(int row, double xleft, double xright) {
  const int y = row + glyph_shift_[1];
  if (row < 0 || y >= glyph_height_) return;
  const SPAN_COLUMNS c = span_columns(xleft, xright, glyph_width_ - glyph_shift_[0]);
  if (c.end <= c.first) return;
  std::uint8_t* p = glyph_bits_.data() + static_cast<std::size_t>(y) * glyph_width_ + glyph_shift_[0];
  std::fill(p + c.first, p + c.end, 1);
}

bool PVWRITER::begin_glyph_image(IMAGE* image) {
  if (!capturing_) return false;
  // Only stencils mark a glyph's shape; other images are not drawn into it.
  if (image->bits > 0) return true;
  static const std::uint8_t painted[4] = {1, 1, 1, 1};
  const RASTER_TARGET target{
      [](void* self, int y) {
        PVWRITER* w = static_cast<PVWRITER*>(self);
        return w->glyph_bits_.data() + static_cast<std::size_t>(y + w->glyph_shift_[1]) * w->glyph_width_ +
               w->glyph_shift_[0];
      },
      this, glyph_width_ - glyph_shift_[0], glyph_height_ - glyph_shift_[1], 1, page_scale_ * CELL};
  images_.begin(*image, target, painted, color_families().gray);
  return true;
}

void PVWRITER::end_glyph(int glyph) {
  if (!capturing_ || glyph < 0) return;
  capturing_ = false;
  GLYPH_BITMAP bitmap;
  bitmap.width = glyph_width_ / CELL;
  bitmap.height = glyph_height_ / CELL;
  bitmap.coverage.assign(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height), EMPTY);
  for (int y = 0; y < glyph_height_; ++y) {
    const std::uint8_t* row = glyph_bits_.data() + static_cast<std::size_t>(y) * glyph_width_;
    std::uint8_t* cells = bitmap.coverage.data() + static_cast<std::size_t>(y / CELL) * bitmap.width;
    for (int x = 0; x < glyph_width_; ++x) cells[x / CELL] = static_cast<std::uint8_t>(cells[x / CELL] - row[x]);
  }
  if (glyphs_.size() <= static_cast<std::size_t>(glyph)) glyphs_.resize(static_cast<std::size_t>(glyph) + 1);
  glyphs_[static_cast<std::size_t>(glyph)] = std::move(bitmap);
  glyph_scale_of_table_ = page_scale_;
  glyph_bits_.clear();
}

void PVWRITER::show_glyph(double x, double y, int glyph) {
  end_aborted_capture(false);
  const GLYPHENTRY* entry = glyph_cache_entry(glyph);
  if (!raster_bytes_ || !entry || glyph < 0 || static_cast<std::size_t>(glyph) >= glyphs_.size()) return;
  const GLYPH_BITMAP& bitmap = glyphs_[static_cast<std::size_t>(glyph)];
  if (bitmap.coverage.empty() || separation_marks_nothing()) return;
  set_color();
  // The bitmap's corner: the rounded show position and the whole pixels of
  // the box corner's offset (its fraction went into the capture).
  const int x0 = static_cast<int>(std::floor(x * page_scale_ + 0.5) + std::floor(entry->origin[0] * page_scale_));
  const int y0 = static_cast<int>(std::floor(y * page_scale_ + 0.5) + std::floor(entry->origin[1] * page_scale_));
  const int n = cmyk_ ? 4 : 1;
  for (int cy = std::max(0, -y0); cy < bitmap.height && y0 + cy < height_; ++cy) {
    std::uint8_t* row = raster_data() + static_cast<std::size_t>(y0 + cy) * row_bytes_;
    const std::uint8_t* cells = bitmap.coverage.data() + static_cast<std::size_t>(cy) * bitmap.width;
    for (int cx = std::max(0, -x0); cx < bitmap.width && x0 + cx < width_; ++cx) {
      const int k = cells[cx];
      if (k == EMPTY) continue;
      std::uint8_t* p = row + static_cast<std::size_t>(x0 + cx) * n;
      for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(color_[i] + (((p[i] - color_[i]) * k) >> 6));
    }
  }
}

void PVWRITER::end_aborted_capture(bool force) {
  if (!capturing_ || (!force && gstate.devicemode == DEVICEMODE_GLYPH_CACHE)) return;
  // The glyph never reached the cache: its half-drawn bitmap goes.
  capturing_ = false;
  images_.end();
  glyph_bits_.clear();
}

void PVWRITER::drop_glyph_bitmaps() {
  glyph_scale_of_table_ = page_scale_;
  if (glyphs_.empty()) return;
  glyphs_.clear();
  glyphs_.shrink_to_fit();
  // The cache's entries would name bitmaps that are gone.
  glyph_cache_invalidate();
}

}  // namespace q5
