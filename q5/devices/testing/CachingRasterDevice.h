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
#pragma once

#include <vector>

#include "q5/devices/testing/RasterDevice.h"
#include "q5/graphics/Path.h"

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
  void record(bool evenodd);
  static void sweep_kept(KEPT& kept);
  bool paint_region(const KEPT& kept, double dx, double dy);

  bool recording_ = false;
  std::vector<FILLED> open_;
  std::vector<KEPT> glyphs_;
};

}  // namespace q5::testing
