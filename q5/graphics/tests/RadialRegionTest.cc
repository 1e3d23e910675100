#include "q5/graphics/paint/RadialRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "q5/core/language/Errors.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5 {
namespace {

using namespace q5::testing;

class RadialRegionTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

// The shading's own definition, written without the region code: a point is
// painted when some circle of the shading passes through it, that is when
// |p - c(s)| = r(s) >= 0 for an s in [0, 1], or below 0 with the first
// extend, or above 1 with the second.
bool painted(const double c[6], const bool extend[2], double px, double py) {
  const double cdx = c[3] - c[0], cdy = c[4] - c[1], dr = c[5] - c[2];
  const double pdx = px - c[0], pdy = py - c[1];
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = pdx * cdx + pdy * cdy + c[2] * dr;
  const double k = pdx * pdx + pdy * pdy - c[2] * c[2];
  auto usable = [&](double s) {
    if (c[2] + s * dr < 0) return false;
    return (s >= 0 && s <= 1) || (s < 0 && extend[0]) || (s > 1 && extend[1]);
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) < 1e-12) return k == 0;
    return usable(k / (2 * b));
  }
  const double disc = b * b - a * k;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  return usable((b + root) / a) || usable((b - root) / a);
}

// Whether the clip lets the device point through (flattened, by its rule).
bool in_clip(const std::vector<POLYGON>& polygons, POINT q) {
  const int w = winding_number(polygons, q);
  return gstate.clip_rule == 0 ? w != 0 : (w & 1) != 0;
}

struct RadialCase {
  const char* name;
  double coords[6];
};

// Containment both ways round, a zero radius, identical circles, cones
// apart, overlapping (a lens), wide (far end round the apex), a cylinder.
const RadialCase kRadialCases[] = {
    {"circle 1 holds circle 0", {0, 0, 3, 4, 1, 12}},
    {"circle 0 holds circle 1", {4, 1, 12, 0, 0, 3}},
    {"point inside a circle", {1, 1, 0, 0, 0, 10}},
    {"identical circles", {2, 3, 5, 2, 3, 5}},
    {"cone apart", {-10, -5, 3, 15, 8, 7}},
    {"cone overlapping", {0, 0, 8, 6, 2, 10}},
    {"cone from a point", {-15, 0, 0, 10, 4, 5}},
    {"wide cone", {-4, 0, 2, 3, 0.5, 8.8}},
    {"cylinder", {-18, -6, 5, 16, 6, 5}},
    {"larger first, apart", {12, -10, 9, -14, 6, 3}},
};

TEST_F(RadialRegionTest, ClipMatchesTheCirclesItPaintsForEveryCaseAndExtend) {
  const double eps = 0.9;  // shading units; flattening and arcs stay well inside
  for (const RadialCase& c : kRadialCases) {
    // Extended ends are cut where the clip ends: under the page's clip and
    // under one just round the sampled window.
    for (int e = 0; e < 8; ++e) {
      const bool extend[2] = {(e & 1) != 0, (e & 2) != 0};
      ps("[2 0 0 -2 400 500] setmatrix");
      if (e & 4) clip_to_user_box(BBOX{-51, -41, 51, 41});
      radial_shading_region(c.coords, extend);
      EXPECT_TRUE(path_empty(gstate.path)) << c.name;
      PATHREF flat = gstate.clip_outline ? gstate.clip_outline : gstate.clip;
      path_flatten(flat, 0.05);
      const std::vector<POLYGON> polygons = path_polygons(flat);
      int compared = 0;
      for (double y = -40; y <= 40; y += 1.7)
        for (double x = -50; x <= 50; x += 1.7) {
          const bool expect = painted(c.coords, extend, x, y);
          bool clear = true;  // the same answer all round, so not on an edge
          for (int k = 0; k < 8 && clear; ++k)
            clear = painted(c.coords, extend, x + eps * std::cos(k * M_PI / 4), y + eps * std::sin(k * M_PI / 4)) ==
                    expect;
          if (!clear) continue;
          ++compared;
          const POINT device = matrix_transform_point(gstate.ctm, x, y);
          ASSERT_EQ(in_clip(polygons, device), expect)
              << c.name << " extend " << extend[0] << extend[1] << " small clip " << (e >> 2) << " at " << x << "," << y;
        }
      EXPECT_GT(compared, 2000) << c.name;
    }
  }
}

TEST_F(RadialRegionTest, ShadingThatCoversEverythingLeavesPathAndClipAlone) {
  const double coords[2][6] = {{0, 0, 0, 0, 0, 10}, {3, 1, 20, 0, 0, 4}};
  const bool both[2] = {true, true};
  for (const auto& c : coords) {
    ps("[1 0 0 1 0 0] setmatrix 10 10 moveto 20 20 lineto");
    const PATHREF clip = gstate.clip, path = gstate.path;
    radial_shading_region(c, both);
    EXPECT_EQ(gstate.clip.get(), clip.get());
    EXPECT_EQ(gstate.path.get(), path.get());
  }
}

TEST_F(RadialRegionTest, NonFiniteOrHugeCoordinatesAreErrorsWithTheClipKept) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double coords[6];
    int status;
  };
  const Case cases[] = {
      {{0, 0, 1, nan, 0, 5}, E_undefinedresult},
      {{0, 0, 1, 5, 0, inf}, E_undefinedresult},
      {{0, 0, 1, 1e300, 0, 5}, E_limitcheck},
  };
  const bool extend[2] = {false, true};
  for (const Case& c : cases) {
    ps("[1 0 0 1 0 0] setmatrix");
    const PATHREF clip = gstate.clip;
    EXPECT_EQ(run_framed([&] { radial_shading_region(c.coords, extend); }), c.status);
    EXPECT_EQ(gstate.clip.get(), clip.get());
  }
}


TEST_F(RadialRegionTest, OneColourShadingsCoverWhatGhostscriptPaints) {
  // Black radial shadings on a white 200 x 160 pt page at 72 dpi: away from
  // edges (a pixel differing from a neighbour in either image) a pixel is
  // black exactly when its centre lies in the clip.
  if (ghostscript_program().empty()) FAIL() << "gs not found: install the Debian package ghostscript";
  const RadialCase cases[] = {
      {"containment", {90, 80, 15, 100, 85, 60}},
      {"cone apart", {40, 50, 10, 150, 100, 30}},
      {"cone overlapping", {80, 80, 30, 110, 90, 40}},
      {"wide cone", {60, 80, 10, 80, 80, 34}},
      {"cylinder", {30, 40, 20, 170, 120, 20}},
  };
  const RENDER_SETUP setup{72, RASTER_MODE::gray, 200, 160};
  for (const RadialCase& c : cases) {
    for (int e = 0; e < 4; ++e) {
      const bool extend[2] = {(e & 1) != 0, (e & 2) != 0};
      std::string coords;
      for (double v : c.coords) coords += num(v) + " ";
      const std::string program =
          "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [" + coords +
          "] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> /Extend [" +
          (extend[0] ? "true " : "false ") + (extend[1] ? "true" : "false") + "] >> shfill showpage";
      std::string error;
      const std::vector<RASTER_IMAGE> pages = render_with_ghostscript(program, setup, &error);
      ASSERT_EQ(pages.size(), 1u) << error;
      const RASTER_IMAGE& gs = pages[0];
      ps("[1 0 0 -1 0 160] setmatrix");
      radial_shading_region(c.coords, extend);
      PATHREF flat = gstate.clip_outline ? gstate.clip_outline : gstate.clip;
      path_flatten(flat, 0.05);
      const std::vector<POLYGON> polygons = path_polygons(flat);
      std::vector<bool> ours(std::size_t(gs.width) * gs.height);
      for (int y = 0; y < gs.height; ++y)
        for (int x = 0; x < gs.width; ++x) ours[std::size_t(y) * gs.width + x] = in_clip(polygons, {x + 0.5, y + 0.5});
      auto theirs = [&](int x, int y) { return *gs.at(x, y) < 128; };
      auto mine = [&](int x, int y) { return bool(ours[std::size_t(y) * gs.width + x]); };
      int compared = 0, painted_pixels = 0;
      for (int y = 1; y + 1 < gs.height; ++y)
        for (int x = 1; x + 1 < gs.width; ++x) {
          bool edge = false;
          for (int dy = -1; dy <= 1 && !edge; ++dy)
            for (int dx = -1; dx <= 1 && !edge; ++dx)
              edge = theirs(x + dx, y + dy) != theirs(x, y) || mine(x + dx, y + dy) != mine(x, y);
          if (edge) continue;
          ++compared;
          painted_pixels += theirs(x, y);
          ASSERT_EQ(mine(x, y), theirs(x, y)) << c.name << " extend " << extend[0] << extend[1] << " at " << x << "," << y;
        }
      EXPECT_GT(compared, 20000) << c.name;
      EXPECT_GT(painted_pixels, 500) << c.name;
    }
  }
}

}  // namespace
}  // namespace q5
