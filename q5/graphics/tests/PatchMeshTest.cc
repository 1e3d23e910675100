#include "q5/graphics/paint/PatchMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5 {
namespace {

using namespace q5::testing;

const MATRIX kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// The 16 points (data order) of the tensor patch of a surface given at the
// Bézier control positions: f(a / 3, b / 3) for tensor point (a, b). For a
// bilinear f this is exactly the bilinear patch.
template <class F>
void patch_from(F f, double pts[16][2]) {
  for (int i = 0; i < 16; ++i) {
    const POINT p = f(patch_data_order[i][0] / 3.0, patch_data_order[i][1] / 3.0);
    pts[i][0] = p.x;
    pts[i][1] = p.y;
  }
}

bool unset(const PATCHMESH::PARAMS& p) { return p.s == PATCH_UNSET && p.t == PATCH_UNSET; }

TEST(PatchMesh, FlatSquareStepsSAndTEvenlyAndLeavesOutsideUnset) {
  // s runs along x, t along y, over 64 x 64 pixels from (10, 20).
  double pts[16][2];
  patch_from([](double s, double t) { return POINT{10 + 64 * s, 20 + 64 * t}; }, pts);
  for (bool coons : {false, true}) {
    PATCHMESH mesh;
    mesh.init();
    ASSERT_TRUE(mesh.setup_points(pts, coons, kIdentityMatrix));
    mesh.alloc_row(0, 100);
    for (int y = 0; y < 100; ++y) {
      const PATCHMESH::PARAMS* row = mesh.scanline_params(y);
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= 10 && x < 74 && y >= 20 && y < 84;
        if (!inside) {
          ASSERT_TRUE(unset(row[x])) << x << "," << y;
          continue;
        }
        ASSERT_NEAR(row[x].s, (x + 0.5 - 10) * 64, 1) << x << "," << y;
        ASSERT_NEAR(row[x].t, (y + 0.5 - 20) * 262144, 2) << x << "," << y;
        if (x > 10) {
          EXPECT_NEAR(row[x].s - row[x - 1].s, 64, 1);
        }
      }
    }
    mesh.free_row();
  }
}

TEST(PatchMesh, FoldedPatchShowsTheLargerT) {
  // y = 300 t (1 - t) + 10: every row below the fold is reached at t and at
  // 1 - t; the larger one is visible. x runs with s.
  double pts[16][2];
  patch_from([](double s, double) { return POINT{5 + 50 * s, 0}; }, pts);
  const double ys[4] = {10, 110, 110, 10};  // the Bernstein form of 300 t (1 - t) + 10
  for (int i = 0; i < 16; ++i) pts[i][1] = ys[patch_data_order[i][1]];
  PATCHMESH mesh;
  ASSERT_TRUE(mesh.setup_points(pts, false, kIdentityMatrix));
  mesh.alloc_row(0, 60);
  int checked = 0;
  for (int y = 12; y < 80; ++y) {
    const double yc = y + 0.5;
    const double larger = 0.5 + std::sqrt(0.25 - (yc - 10) / 300);
    const PATCHMESH::PARAMS* row = mesh.scanline_params(y);
    for (int x = 6; x < 54; ++x) {
      ASSERT_FALSE(unset(row[x])) << x << "," << y;
      ASSERT_NEAR(row[x].t / double(PATCH_T_ONE), larger, 2e-3) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
  // Above the fold nothing.
  const PATCHMESH::PARAMS* row = mesh.scanline_params(90);
  for (int x = 0; x < 60; ++x) EXPECT_TRUE(unset(row[x]));
}

// The Coons surface itself: the boundary curves' ruled surfaces less the
// bilinear surface of the corners.
POINT bezier(const double (&p)[4][2], double u) {
  const double v = 1 - u, w[4] = {v * v * v, 3 * u * v * v, 3 * u * u * v, u * u * u};
  POINT r{0, 0};
  for (int i = 0; i < 4; ++i) r.x += w[i] * p[i][0], r.y += w[i] * p[i][1];
  return r;
}

TEST(PatchMesh, CoonsInnerPointsGiveTheCoonsSurface) {
  std::mt19937 random(65);
  std::uniform_real_distribution<double> coord(-100, 100);
  for (int trial = 0; trial < 20; ++trial) {
    double pts[16][2];
    for (auto& p : pts) p[0] = coord(random), p[1] = coord(random);
    // The four boundary curves in data order, as functions of s or t.
    auto curve = [&](std::initializer_list<int> idx, double (&out)[4][2]) {
      int j = 0;
      for (int i : idx) out[j][0] = pts[i][0], out[j][1] = pts[i][1], ++j;
    };
    double t0[4][2], t1[4][2], s0[4][2], s1[4][2];
    curve({0, 1, 2, 3}, t0);    // s = 0, along t
    curve({9, 8, 7, 6}, t1);    // s = 1
    curve({0, 11, 10, 9}, s0);  // t = 0, along s
    curve({3, 4, 5, 6}, s1);    // t = 1
    PATCHMESH mesh;
    ASSERT_TRUE(mesh.setup_points(pts, true, kIdentityMatrix));
    for (int i = 0; i <= PATCH_GRID; i += 8)
      for (int k = 0; k <= PATCH_GRID; k += 8) {
        const double s = k / 64.0, t = i / 64.0;
        const POINT a = bezier(s0, s), b = bezier(s1, s), c = bezier(t0, t), d = bezier(t1, t);
        auto corner = [&](int n) { return POINT{pts[n][0], pts[n][1]}; };
        const POINT p00 = corner(0), p01 = corner(3), p11 = corner(6), p10 = corner(9);
        POINT want;
        for (int c2 = 0; c2 < 2; ++c2) {
          auto g = [&](POINT p) { return c2 ? p.y : p.x; };
          const double v = (1 - t) * g(a) + t * g(b) + (1 - s) * g(c) + s * g(d) -
                           ((1 - s) * (1 - t) * g(p00) + (1 - s) * t * g(p01) + s * t * g(p11) + s * (1 - t) * g(p10));
          (c2 ? want.y : want.x) = v;
        }
        EXPECT_NEAR(mesh.grid(i, k).x, want.x, 1e-9) << trial << " " << s << "," << t;
        EXPECT_NEAR(mesh.grid(i, k).y, want.y, 1e-9) << trial << " " << s << "," << t;
      }
  }
  // A bilinear boundary gives the bilinear patch's own inner points.
  double pts[16][2], bilinear[16][2];
  auto quad = [](double s, double t) {
    return POINT{3 + 40 * s + 7 * t + 11 * s * t, -2 + 5 * s + 30 * t - 9 * s * t};
  };
  patch_from(quad, bilinear);
  patch_from(quad, pts);
  for (int i = 12; i < 16; ++i) pts[i][0] = pts[i][1] = 1e6;  // overwritten
  coons_inner_points(pts);
  for (int i = 12; i < 16; ++i) {
    EXPECT_NEAR(pts[i][0], bilinear[i][0], 1e-12) << i;
    EXPECT_NEAR(pts[i][1], bilinear[i][1], 1e-12) << i;
  }
}

TEST(PatchMesh, UnusablePointsSkipThePatchAndOddPatchesStayBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  double pts[16][2];
  patch_from([](double s, double t) { return POINT{64 * s, 64 * t}; }, pts);
  for (double bad : {nan, inf, -inf, 1e200}) {
    double p[16][2];
    std::memcpy(p, pts, sizeof p);
    p[5][1] = bad;
    PATCHMESH mesh;
    EXPECT_FALSE(mesh.setup_points(p, false, kIdentityMatrix)) << bad;
  }
  // A matrix that throws the points out is the same.
  PATCHMESH mesh;
  EXPECT_FALSE(mesh.setup_points(pts, false, MATRIX{1e300, 0, 0, 1e300, 0, 0}));
  // Degenerate (a point, a line) and random patches give parameters in
  // range or nothing.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coord(-50, 150);
  for (int trial = 0; trial < 30; ++trial) {
    double p[16][2];
    for (auto& q : p) {
      q[0] = trial == 0 ? 30 : coord(random);
      q[1] = trial == 0 ? 30 : trial == 1 ? 40 : coord(random);
    }
    PATCHMESH m;
    ASSERT_TRUE(m.setup_points(p, trial % 2 == 0, kIdentityMatrix));
    m.alloc_row(-10, 160);
    for (int y = -10; y < 160; y += 3) {
      const PATCHMESH::PARAMS* row = m.scanline_params(y);
      for (int x = 0; x < 170; ++x) {
        if (unset(row[x])) continue;
        ASSERT_GE(row[x].s, 0);
        ASSERT_LE(row[x].s, PATCH_S_ONE);
        ASSERT_GE(row[x].t, 0);
        ASSERT_LE(row[x].t, PATCH_T_ONE);
      }
    }
    m.free_row();
  }
  EXPECT_EQ(run_framed([&] { mesh.alloc_row(0, PATCHMESH::MAX_ROW_WIDTH + 1); }), E_limitcheck);
  EXPECT_EQ(run_framed([&] { mesh.alloc_row(5, 4); }), E_limitcheck);
}

class PatchMeshClipTest : public ::testing::Test {
 protected:
  void SetUp() override { use_graphics_harness(); }
};

TEST_F(PatchMeshClipTest, SetupClipsToWhatTheRowsCover) {
  // Plain, mirrored (clockwise in device space) and folded in s (x goes out
  // and back, so part of the patch lies over itself): away from the outline
  // the clip lets through exactly the pixels the rows give parameters.
  struct Case {
    const char* name;
    double xs[4];  // x of tensor row a (the s direction), plus 10 t
  };
  const Case cases[] = {
      {"plain", {20, 60, 100, 140}},
      {"mirrored", {140, 100, 60, 20}},
      {"folded", {20, 100, 100, 20}},
  };
  for (const Case& c : cases) {
    double pts[16][2];
    for (int i = 0; i < 16; ++i) {
      const int a = patch_data_order[i][0], b = patch_data_order[i][1];
      pts[i][0] = c.xs[a] + 10 * b / 3.0;
      pts[i][1] = 30 + 20 * b + 5 * a + (b == 1 || b == 2 ? 8 * (a - 1.5) : 0);
    }
    SHADING_MESH_PARAMS params;
    std::memcpy(params.points, pts, sizeof pts);
    SHADING shading;
    shading.type = 7;
    shading.params = &params;
    ps("[1 0 0 1 0 0] setmatrix");
    PATCHMESH mesh;
    ASSERT_TRUE(mesh.setup(shading, kIdentityMatrix)) << c.name;
    PATHREF flat = gstate.clip_outline ? gstate.clip_outline : gstate.clip;
    path_flatten(flat, 0.05);
    const std::vector<POLYGON> polygons = path_polygons(flat);
    mesh.alloc_row(0, 160);
    int inside = 0;
    for (int y = 1; y < 119; ++y) {
      const PATCHMESH::PARAMS* row = mesh.scanline_params(y);
      std::vector<bool> covered(160);
      for (int x = 0; x < 160; ++x) covered[x] = !unset(row[x]);
      const std::vector<bool> here = covered;
      const PATCHMESH::PARAMS* above = mesh.scanline_params(y - 1);
      std::vector<bool> up(160);
      for (int x = 0; x < 160; ++x) up[x] = !unset(above[x]);
      const PATCHMESH::PARAMS* below = mesh.scanline_params(y + 1);
      for (int x = 1; x < 159; ++x) {
        const bool edge = here[x - 1] != here[x] || here[x + 1] != here[x] || up[x] != here[x] ||
                          unset(below[x]) == here[x];
        if (edge) continue;
        ASSERT_EQ(winding_number(polygons, {x + 0.5, y + 0.5}) != 0, here[x]) << c.name << " " << x << "," << y;
        inside += here[x];
      }
    }
    EXPECT_GT(inside, 2000) << c.name;
  }
}

}  // namespace
}  // namespace q5
