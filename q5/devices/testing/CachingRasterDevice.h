// The raster test device with a glyph cache: it keeps each glyph's
// definition as the list of paths filled while the glyph was built (in the
// definition's own pixel space; strokes kept as their outlines) and paints
// that list again, moved, at every show_glyph. Pages must come out as the
// plain raster device paints them; the counters say how often the cache
// captured a glyph and how often it served one.
//
// The region of those paths is swept once, when the glyph is kept: a glyph
// shown in a plain colour, inside a clip that is a box around it, paints
// those trapezoids moved to its place instead of sweeping its outlines
// again (the sweep against such a clip gives the glyph's own region).
//
// Where a region's trapezoids cut the pixel rows depends only on the
// glyph's vertical place, and the lines of a page (and of the next pages)
// show many glyphs at the same height: the rows' spans are kept per glyph
// and height, overlapping spans of a row joined, and a glyph shown at a
// kept height only moves its spans sideways. Joining overlapping spans
// paints the same pixels at any horizontal place.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "q5/devices/testing/RasterDevice.h"
#include "q5/graphics/paths/Path.h"

namespace q5::testing {

class CachingRasterDevice : public RasterDevice {
public:
  bool uses_glyph_cache() override { return true; }
  bool can_cache_glyph(double, double) override { return true; }
  void begin_glyph(double, double) override;
  void end_glyph(int glyph) override;
  void show_glyph(double x, double y, int glyph) override;
  void fill() override;
  void eofill() override;
  void stroke() override;
  const char* devname() const override { return "rastercache"; }

  int captures = 0;     // glyph definitions kept (end_glyph)
  int replays = 0;      // glyphs shown from the cache (show_glyph)
  int bad_replays = 0;  // show_glyph of a glyph the cache never defined

private:
  struct FILLED {
    PATHREF path;
    bool evenodd;
  };
  struct KEPT {
    std::vector<FILLED> fills;
    // The fills' region at the definition's place, swept with `flatness`;
    // `swept` false when the sweep failed.
    std::vector<TRAPEZOID> region;
    double flatness = 0;
    bool swept = false;
    double llx = 0, lly = 0, urx = 0, ury = 0;  // the region's box
  };
  // Where the spans of a glyph at a height are in spans_.
  struct KEPT_SPANS {
    std::size_t first, count;
  };
  // A glyph index and the bits of its vertical place.
  struct SPANS_KEY {
    int glyph;
    std::uint64_t dy;
    bool operator==(const SPANS_KEY&) const = default;
  };
  struct SPANS_KEY_HASH {
    std::size_t operator()(const SPANS_KEY& k) const {
      return std::hash<std::uint64_t>()(k.dy * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(k.glyph));
    }
  };
  // Spans kept at most (24 bytes each); beyond, the kept spans start afresh.
  static constexpr std::size_t MAX_KEPT_SPANS = 1u << 18;

  void record(bool evenodd);
  static void sweep_kept(KEPT& kept);
  bool paint_region(int glyph, double dx, double dy);
  KEPT_SPANS row_spans(int glyph, const KEPT& kept, double dy);
  void forget_spans();

  bool recording_ = false;
  std::vector<FILLED> open_;
  std::vector<KEPT> glyphs_;
  std::unordered_map<SPANS_KEY, KEPT_SPANS, SPANS_KEY_HASH> kept_spans_;
  std::vector<ROW_SPAN> spans_;
  std::vector<ROW_SPAN> scratch_;
  int spans_height_ = -1;  // the page height the kept spans were cut for
};

}  // namespace q5::testing
