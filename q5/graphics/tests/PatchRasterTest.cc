// Patch shadings (types 6 and 7) painted by the raster test device through
// the patch-mesh rows, against Ghostscript's raster of the same page.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "q5/devices/testing/GhostscriptCompare.h"

namespace q5::testing {
namespace {

struct PatchCase {
  const char* name;
  std::string shading;
};

// Plain, curved, folded (t turns back) and with a Function; RGB corners.
const PatchCase kCases[] = {
    {"coons plain",
     "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 20 20 20 60 20 100 20 140 60 140 100 140 140 140 "
     "140 100 140 60 140 20 100 20 60 20 1 0 0 0 1 0 0 0 1 1 1 0] >>"},
    {"coons curved",
     "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 20 30 60 0 100 40 150 20 170 70 120 110 160 150 "
     "110 150 90 90 110 40 80 20 40 40 0.9 0.1 0.1 0.1 0.8 0.2 0.2 0.2 0.9 0.9 0.9 0.1] >>"},
    {"tensor folded",
     "<< /ShadingType 7 /ColorSpace /DeviceRGB /DataSource [0 30 30 30 110 30 110 30 30 60 30 140 30 140 30 "
     "140 110 140 110 140 30 100 30 60 30 60 110 100 110 100 110 60 110 "
     "1 0 0 0 0 1 0 1 0 1 1 0] >>"},
    {"tensor with function",
     "<< /ShadingType 7 /ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.5 0] "
     "/C1 [0 0.3 1] /N 1 >> /DataSource [0 20 20 25 70 20 120 20 170 60 170 100 170 150 170 150 120 150 70 150 20 "
     "100 20 60 20 60 60 60 110 100 110 100 60 0 0.3 1 0.6] >>"},
};

TEST(PatchRaster, PatchesRenderLikeGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "gs not found: install the Debian package ghostscript";
  const RENDER_SETUP setup{72, RASTER_MODE::rgb, 200, 200};
  for (const PatchCase& c : kCases) {
    const std::string source = c.shading + " shfill showpage";
    std::string error;
    const std::vector<RASTER_IMAGE> theirs = render_with_ghostscript(source, setup, &error);
    ASSERT_EQ(theirs.size(), 1u) << c.name << ": " << error;
    const std::vector<RASTER_IMAGE> ours = render_with_q5(Q5_RASTER, source, setup, &error);
    ASSERT_EQ(ours.size(), 1u) << c.name << ": " << error;
    const RASTER_IMAGE &a = ours[0], &b = theirs[0];
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Mean and 99th-percentile error over pixels more than one pixel from an
    // edge of either image (an edge: a neighbour differing by more than 24).
    auto edge = [](const RASTER_IMAGE& im, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          for (int k = 0; k < 3; ++k)
            if (std::abs(im.at(x + dx, y + dy)[k] - im.at(x, y)[k]) > 24) return true;
      return false;
    };
    double sum = 0;
    long samples = 0, far = 0, painted = 0;
    for (int y = 1; y + 1 < a.height; ++y)
      for (int x = 1; x + 1 < a.width; ++x) {
        if (edge(a, x, y) || edge(b, x, y)) continue;
        painted += b.at(x, y)[0] != 255 || b.at(x, y)[1] != 255 || b.at(x, y)[2] != 255;
        for (int k = 0; k < 3; ++k) {
          const int d = std::abs(a.at(x, y)[k] - b.at(x, y)[k]);
          sum += d;
          ++samples;
          far += d > 8;
        }
      }
    ASSERT_GT(samples, 0);
    EXPECT_GT(painted, 5000) << c.name;
    EXPECT_LE(sum / samples, 3.0) << c.name;
    EXPECT_LE(double(far) / samples, 0.01) << c.name;
  }
}

}  // namespace
}  // namespace q5::testing
