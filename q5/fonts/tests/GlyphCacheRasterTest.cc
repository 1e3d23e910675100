// Text painted through the glyph cache on the caching raster device against
// the same page on the raster test device with no cache: the pages must
// agree pixel for pixel.
#include <gtest/gtest.h>

#include <vector>

#include "q5/core/vm/Collector.h"
#include "q5/devices/testing/CachingRasterDevice.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

RasterDevice* device_in_use = nullptr;

class GlyphCacheRasterTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = register_font_harness_modules;
    harness_module.start = [] {
      start_graphics_harness();
      expose_internal_operator("dodefinefont");
      device_raster = PAGE_BOX{0, 0, 700, 700};
      gstate.outdev = device_in_use;
      initclip();
      erasepage();
    };
  }
};

// Glyphs of straight and curved outlines, one with a hole, in a 1000-unit
// design space.
const std::string kFont =
    "/G 10 dict dup begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 -200 1000 800] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { exch pop dup 32 eq { pop 300 0 0 0 0 0 setcachedevice } { "
    "  dup 2 mod 0 eq { 700 0 40 -150 660 760 setcachedevice "
    "    60 0 moveto 640 0 lineto 350 740 lineto closepath 250 120 moveto 450 120 lineto 350 420 lineto closepath "
    "    eofill pop } { "
    "    pop 650 0 30 -180 620 700 setcachedevice 575 260 moveto 325 260 250 0 360 arc closepath "
    "    200 -180 moveto 450 -180 lineto 325 200 lineto closepath fill } ifelse } ifelse } def "
    "end dodefinefont ";

// Lines at fractional origins, a rotated line and a line cut by a clip.
std::string page_program(double scale) {
  const std::string s = std::to_string(scale);
  return "[" + s + " 0 0 " + s + " 0 0] setmatrix " + kFont +
         "dup 14.3 scalefont setfont "
         "10.25 20.6 moveto (abab ab ba) show 10.7 40.1 moveto (babba aab) show "
         "gsave 60 60 translate 30 rotate 0 0 moveto (abba baba) show grestore "
         "gsave 0 100 moveto 60 0 rlineto 0 20 rlineto -60 0 rlineto closepath clip newpath "
         "3.5 105.3 moveto (aaaa bbbb) show grestore "
         "9 scalefont setfont 5.5 140.5 moveto (ab ab ab ab) show";
}

RASTER_IMAGE render(RasterDevice& device, const std::string& program) {
  device_in_use = &device;
  EXPECT_EQ(ps(stopping_error_handlers(true) + program), "");
  device_in_use = nullptr;
  return device.page();
}

int inked(const RASTER_IMAGE& page) {
  int n = 0;
  for (std::uint8_t v : page.pixels) n += v != 255;
  return n;
}

TEST_F(GlyphCacheRasterTest, CachedTextPaintsTheSamePixelsAsBuiltText) {
  for (const double dpi : {72.0, 300.0}) {
    const std::string program = page_program(dpi / 72);
    RasterDevice plain;
    CachingRasterDevice caching;
    const RASTER_IMAGE expected = render(plain, program);
    const RASTER_IMAGE got = render(caching, program);
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    EXPECT_GT(inked(expected), 1000) << dpi << " dpi: the text is painted";
    EXPECT_GT(caching.replays, 20) << dpi << " dpi: glyphs come from the cache";
    // Two glyphs in each of three instances (14.3 points, the same turned,
    // 9 points); the space is empty and leaves no definition.
    EXPECT_EQ(caching.captures, 6) << dpi << " dpi: each glyph of each instance built once";
    EXPECT_EQ(caching.bad_replays, 0) << dpi << " dpi";
    int differ = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != expected.pixels[i];
    EXPECT_EQ(differ, 0) << dpi << " dpi";
  }
}

}  // namespace
}  // namespace q5::testing
