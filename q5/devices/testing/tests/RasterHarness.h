// The graphics harness with the raster test device current on a small page
// (200 x 100 points at 72 dpi unless a test changes raster_page).
#pragma once

#include "q5/devices/testing/RasterDevice.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {

struct RASTER_PAGE {
  double width = 200, height = 100, dpi = 72;
  std::int32_t colormodel = 0;  // system-name index; 0 for gray
};
inline RASTER_PAGE raster_page;

inline void start_raster_harness() {
  start_graphics_harness();
  geometry.resolution_x = geometry.resolution_y = raster_page.dpi;
  if (raster_page.colormodel) gstate.process_colormodel = raster_page.colormodel;
  gstate.page_width = raster_page.width;
  gstate.page_height = raster_page.height;
  setup_device_raster();
  initgraphics();
  gstate.outdev = &raster_device();
  erasepage();
}

inline void use_raster_harness() {
  use_graphics_harness();
  harness_module.start = start_raster_harness;
}

// The page's gray samples as rows of '#' (black), '.' (white) and '+'.
inline std::string raster_rows(int x0, int y0, int x1, int y1) {
  const RASTER_IMAGE& page = raster_device().page();
  std::string s;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t v = *page.at(x, y);
      s += v == 0 ? '#' : v == 255 ? '.' : '+';
    }
    s += '\n';
  }
  return s;
}

}  // namespace q5::testing
