// The raster test device with a glyph cache: it keeps each glyph's
// definition as the list of paths filled while the glyph was built (in the
// definition's own pixel space; strokes kept as their outlines) and paints
// that list again, moved, at every show_glyph. Pages must come out as the
// plain raster device paints them; the counters say how often the cache
// captured a glyph and how often it served one.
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
  void record(bool evenodd);

  bool recording_ = false;
  std::vector<FILLED> open_;
  std::vector<std::vector<FILLED>> glyphs_;
};

}  // namespace q5::testing
