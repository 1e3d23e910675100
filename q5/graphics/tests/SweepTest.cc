// The sweep against independent winding tests: random polygons with
// self-intersections, holes, coincident and level edges, under both rules,
// with and without a clip; trapezoids never overlap and cover exactly the
// shoelace area of simple polygons. Then the ways a sweep ends early.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5 {
namespace {

using testing::POLYGON;
using testing::winding_number;

PATHREF make_path(const std::vector<POLYGON>& polygons) {
  PATHREF p;
  for (const POLYGON& poly : polygons) {
    path_append_point(p, poly[0], PK_MOVETO);
    for (std::size_t i = 1; i < poly.size(); ++i) path_append_point(p, poly[i], PK_LINETO);
    path_close(p);
  }
  return p;
}

std::vector<TRAPEZOID> sweep(const std::vector<POLYGON>& path, int rule, const std::vector<POLYGON>* clip,
                             int clip_rule) {
  std::vector<TRAPEZOID> out;
  PATHREF p = make_path(path);
  PATHREF c;
  if (clip) c = make_path(*clip);
  TRAPEZOID_SINK sink{[](void* ctx, const TRAPEZOID& t) { static_cast<std::vector<TRAPEZOID>*>(ctx)->push_back(t); },
                      &out};
  sweep_paths(p, rule, clip ? &c : nullptr, clip_rule, 0.1, sink);
  return out;
}

bool inside(const std::vector<POLYGON>& polys, int rule, POINT q) {
  int w = winding_number(polys, q);
  return rule == RULE_EVENODD ? (w & 1) != 0 : w != 0;
}

// Whether q lies in t, and how far it is from t's boundary.
bool trapezoid_contains(const TRAPEZOID& t, POINT q, double* margin) {
  if (q.y < t.y0 || q.y > t.y1) {
    *margin = std::min(std::fabs(q.y - t.y0), std::fabs(q.y - t.y1));
    return false;
  }
  double f = (q.y - t.y0) / (t.y1 - t.y0);
  double xl = t.x0l + f * (t.x1l - t.x0l), xr = t.x0r + f * (t.x1r - t.x0r);
  *margin = std::min({std::fabs(q.y - t.y0), std::fabs(q.y - t.y1), std::fabs(q.x - xl), std::fabs(q.x - xr)});
  return q.x > xl && q.x < xr;
}

// How many trapezoids hold q, and how near q comes to any of their sides.
int containing_count(const std::vector<TRAPEZOID>& traps, POINT q, double* margin) {
  int containing = 0;
  *margin = 1e300;
  for (const TRAPEZOID& t : traps) {
    double m;
    if (trapezoid_contains(t, q, &m)) ++containing;
    *margin = std::min(*margin, m);
  }
  return containing;
}

double near_outline(const std::vector<POLYGON>& polys, POINT q) {
  double best = 1e300;
  for (const POLYGON& poly : polys)
    for (std::size_t i = 0; i < poly.size(); ++i)
      best = std::min(best, testing::distance_to_segment(q, poly[i], poly[(i + 1) % poly.size()]));
  return best;
}

// Random polygons on a coarse grid (so edges coincide, run level and cross
// at vertices) or anywhere, some with several subpaths.
std::vector<POLYGON> random_polygons(std::mt19937& rng, bool grid) {
  std::uniform_int_distribution<int> count(1, 3), corners(3, 9), cell(0, 8);
  std::uniform_real_distribution<double> coord(0, 100);
  std::vector<POLYGON> polys(count(rng));
  for (POLYGON& poly : polys) {
    int n = corners(rng);
    for (int i = 0; i < n; ++i)
      poly.push_back(grid ? POINT{cell(rng) * 12.5, cell(rng) * 12.5} : POINT{coord(rng), coord(rng)});
  }
  return polys;
}

TEST(Sweep, RandomPolygonsAgreeWithWindingTests) {
  std::mt19937 rng(52);
  std::uniform_real_distribution<double> coord(-5, 105);
  int inside_points = 0;
  for (int round = 0; round < 400; ++round) {
    const bool grid = round % 2 == 0;
    std::vector<POLYGON> path = random_polygons(rng, grid);
    std::vector<POLYGON> clip = random_polygons(rng, round % 4 < 2);
    const bool clipped = round % 3 != 0;
    for (int rule : {RULE_NONZERO, RULE_EVENODD}) {
      const int clip_rule = round % 5 < 2 ? RULE_EVENODD : RULE_NONZERO;
      std::vector<TRAPEZOID> traps = sweep(path, rule, clipped ? &clip : nullptr, clip_rule);
      for (const TRAPEZOID& t : traps) {
        ASSERT_LT(t.y0, t.y1);
        ASSERT_LE(t.x0l, t.x0r + 1e-9);
        ASSERT_LE(t.x1l, t.x1r + 1e-9);
      }
      for (int k = 0; k < 60; ++k) {
        POINT q{coord(rng), coord(rng)};
        if (near_outline(path, q) < 1e-6 || (clipped && near_outline(clip, q) < 1e-6)) continue;
        double margin = 0;
        const int containing = containing_count(traps, q, &margin);
        if (margin < 1e-6) continue;
        const bool expected = inside(path, rule, q) && (!clipped || inside(clip, clip_rule, q));
        ASSERT_LE(containing, 1) << "round " << round << " at " << q.x << "," << q.y;
        ASSERT_EQ(containing == 1, expected) << "round " << round << " rule " << rule << " at " << q.x << "," << q.y;
        inside_points += expected;
      }
    }
  }
  EXPECT_GT(inside_points, 1000);  // the sampling reached inside regions
}

double shoelace(const POLYGON& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const POINT &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return std::fabs(a) / 2;
}

double area(const std::vector<TRAPEZOID>& traps) {
  double a = 0;
  for (const TRAPEZOID& t : traps) a += (t.y1 - t.y0) * ((t.x0r - t.x0l) + (t.x1r - t.x1l)) / 2;
  return a;
}

// A clip of thousands of nodes is filed by rows and the filing reused while
// the clip stays: small paths under it agree with winding tests, and the
// flags tell rightly which of path and clip lies inside the other.
TEST(Sweep, SmallPathsUnderALargeClipAgreeWithWindingTests) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(0, 100), offset(0, 12);
  std::vector<POLYGON> clip_polys;
  for (int i = 0; i < 1500; ++i) {
    const POINT c{coord(rng), coord(rng)};
    clip_polys.push_back({c, {c.x + offset(rng), c.y + offset(rng)}, {c.x - offset(rng), c.y + offset(rng)}});
  }
  clip_polys.push_back({{40, 40}, {60, 40}, {60, 60}, {40, 60}});
  const PATHREF clip = make_path(clip_polys);
  ASSERT_GE(clip->count, 4096);
  auto sweep_under = [&](const std::vector<POLYGON>& path, int rule, int clip_rule) {
    std::vector<TRAPEZOID> out;
    TRAPEZOID_SINK sink{[](void* ctx, const TRAPEZOID& t) { static_cast<std::vector<TRAPEZOID>*>(ctx)->push_back(t); },
                        &out};
    sweep_paths(make_path(path), rule, &clip, clip_rule, 0.1, sink);
    return out;
  };
  int inside_points = 0, rounds = 0;
  tessel::testing::CaseSample sample("rounds");
  for (int round = 0; round < 120; ++round) {
    const POINT at{coord(rng), coord(rng)};
    std::vector<POLYGON> path = {{at, {at.x + offset(rng), at.y + offset(rng) / 4}, {at.x + offset(rng) / 3, at.y + offset(rng)}}};
    if (!sample.take()) continue;
    ++rounds;
    const int clip_rule = round % 2 ? RULE_EVENODD : RULE_NONZERO;
    const std::vector<TRAPEZOID> traps = sweep_under(path, RULE_NONZERO, clip_rule);
    std::uniform_real_distribution<double> near(-1, 13);
    for (int k = 0; k < 40; ++k) {
      const POINT q{at.x + near(rng), at.y + near(rng)};
      if (near_outline(path, q) < 1e-6 || near_outline(clip_polys, q) < 1e-6) continue;
      double margin = 0;
      const int containing = containing_count(traps, q, &margin);
      if (margin < 1e-6) continue;
      const bool expected = inside(path, RULE_NONZERO, q) && inside(clip_polys, clip_rule, q);
      ASSERT_LE(containing, 1) << "round " << round;
      ASSERT_EQ(containing == 1, expected) << "round " << round << " at " << q.x << "," << q.y;
      inside_points += expected;
    }
  }
  // Over 200 in the 120 rounds, as many for each round of a sample.
  EXPECT_GT(inside_points * 120, 200 * rounds);
  // A square inside the clip's square: the path lies in the clip, the clip
  // reaches beyond the path. A square round everything: the other way.
  sweep_under({{{45, 45}, {55, 45}, {55, 55}, {45, 55}}}, RULE_NONZERO, RULE_NONZERO);
  EXPECT_TRUE(path_inside_clip);
  EXPECT_FALSE(clip_inside_path);
  EXPECT_NEAR(area(sweep_under({{{45, 45}, {55, 45}, {55, 55}, {45, 55}}}, RULE_NONZERO, RULE_NONZERO)), 100, 1e-9);
  sweep_under({{{-50, -50}, {150, -50}, {150, 150}, {-50, 150}}}, RULE_NONZERO, RULE_NONZERO);
  EXPECT_FALSE(path_inside_clip);
  EXPECT_TRUE(clip_inside_path);
  // Another large clip is filed anew: nothing of the first one is left.
  std::vector<POLYGON> far_polys;
  for (int i = 0; i < 1100; ++i) far_polys.push_back({{500.0 + i, 500}, {500.5 + i, 500}, {500.5 + i, 501}, {500.0 + i, 501}});
  const PATHREF far_clip = make_path(far_polys);
  std::vector<TRAPEZOID> out;
  TRAPEZOID_SINK sink{[](void* ctx, const TRAPEZOID& t) { static_cast<std::vector<TRAPEZOID>*>(ctx)->push_back(t); },
                      &out};
  sweep_paths(make_path({{{45, 45}, {55, 45}, {55, 55}, {45, 55}}}), RULE_NONZERO, &far_clip, RULE_NONZERO, 0.1, sink);
  EXPECT_TRUE(out.empty());
  sweep_paths(make_path({{{499, 499}, {1700, 499}, {1700, 502}, {499, 502}}}), RULE_NONZERO, &far_clip, RULE_NONZERO, 0.1,
              sink);
  EXPECT_NEAR(area(out), 1100 * 0.5, 1e-6);
}

TEST(Sweep, SimplePolygonsCoverTheirShoelaceArea) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(0, 0.9), radius(20, 50);
  for (int round = 0; round < 200; ++round) {
    // A star-shaped polygon around its centre: corners in angle order, no
    // gap of half a turn; on even rounds on a grid, so that level and
    // vertical edges occur.
    int n = 4 + round % 17;
    POLYGON poly;
    for (int i = 0; i < n; ++i) {
      double a = 2 * M_PI * (i + jitter(rng)) / n, r = radius(rng);
      POINT p{50 + r * std::cos(a), 50 + r * std::sin(a)};
      if (round % 2 == 0) p = {std::round(p.x), std::round(p.y)};
      poly.push_back(p);
    }
    for (int rule : {RULE_NONZERO, RULE_EVENODD})
      EXPECT_NEAR(area(sweep({poly}, rule, nullptr, 0)), shoelace(poly), 1e-9 * shoelace(poly) + 1e-9) << round;
  }
}

// The same square as path and clip: coincident edges in every order of
// direction, one trapezoid of the square's area.
TEST(Sweep, CoincidentEdgesGiveOneTrapezoid) {
  const POLYGON ccw{{10, 10}, {30, 10}, {30, 40}, {10, 40}};
  const POLYGON cw{{10, 10}, {10, 40}, {30, 40}, {30, 10}};
  for (const POLYGON* path : {&ccw, &cw})
    for (const POLYGON* clip : {&ccw, &cw}) {
      std::vector<POLYGON> c{*clip};
      std::vector<TRAPEZOID> traps = sweep({*path}, RULE_NONZERO, &c, RULE_NONZERO);
      ASSERT_EQ(traps.size(), 1u);
      EXPECT_EQ(area(traps), 600.0);
    }
}

// A figure eight drawn as one loop twice around the middle: the rules
// differ only where the winding number is 2.
TEST(Sweep, FigureEightRulesDifferWhereWindingIsTwo) {
  const POLYGON twice{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {40, 0}, {40, 20}, {0, 20}};
  const double nonzero = area(sweep({twice}, RULE_NONZERO, nullptr, 0));
  const double evenodd = area(sweep({twice}, RULE_EVENODD, nullptr, 0));
  EXPECT_DOUBLE_EQ(nonzero, 1600);
  EXPECT_DOUBLE_EQ(evenodd, 800);  // the lower half is wound twice
  // A self-crossing bow tie: both rules give both lobes.
  const POLYGON bowtie{{0, 0}, {40, 40}, {40, 0}, {0, 40}};
  EXPECT_NEAR(area(sweep({bowtie}, RULE_NONZERO, nullptr, 0)), 800, 1e-9);
  EXPECT_NEAR(area(sweep({bowtie}, RULE_EVENODD, nullptr, 0)), 800, 1e-9);
}

// Rows closer than 1e-10 are level: a sliver that thin adds no edge and no
// trapezoid, and the outline stays closed.
TEST(Sweep, NearlyLevelSegmentsAreLevel) {
  const POLYGON sliver{{0, 10}, {50, 10 + 5e-11}, {100, 10}, {50, 10 - 5e-11}};
  EXPECT_TRUE(sweep({sliver}, RULE_NONZERO, nullptr, 0).empty());
  const POLYGON tilted{{0, 0}, {100, 3e-11}, {100, 50}, {0, 50}};
  EXPECT_NEAR(area(sweep({tilted}, RULE_NONZERO, nullptr, 0)), 5000, 1e-6);
}

TEST(Sweep, ErrorInCallbackFreesEveryEdge) {
  const std::int32_t nodes_before = path_nodes_in_use();
  std::vector<POLYGON> polys = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{10, 10}, {90, 50}, {10, 90}}};
  int seen = 0;
  TRAPEZOID_SINK stop{[](void* ctx, const TRAPEZOID&) {
                        ++*static_cast<int*>(ctx);
                        raise_limitcheck();
                      },
                      &seen};
  PATHREF p = make_path(polys);
  EXPECT_EQ(run_framed([&] { sweep_paths(p, RULE_NONZERO, nullptr, 0, 0.1, stop); }), E_limitcheck);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(edge_pool.in_use(), 0);
  p.reset();
  EXPECT_EQ(path_nodes_in_use(), nodes_before);
  // The next sweep runs normally.
  EXPECT_NEAR(area(sweep(polys, RULE_EVENODD, nullptr, 0)), 10000 - 3200, 1e-9);
}

TEST(Sweep, SweepInsideACallbackIsRefused) {
  const std::int64_t reports = sweep_reports();
  std::vector<POLYGON> polys = {{{0, 0}, {10, 0}, {10, 10}}};
  PATHREF p = make_path(polys);
  TRAPEZOID_SINK nested{[](void* ctx, const TRAPEZOID&) {
                          TRAPEZOID_SINK none{[](void*, const TRAPEZOID&) {}, nullptr};
                          sweep_paths(*static_cast<PATHREF*>(ctx), RULE_NONZERO, nullptr, 0, 0.1, none);
                        },
                        &p};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_framed([&] { sweep_paths(p, RULE_NONZERO, nullptr, 0, 0.1, nested); }), E_undefinedresult);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sweep_reports(), reports + 1);
  EXPECT_NE(out.find("Assertion failure: 'no sweep within a sweep'"), std::string::npos) << out;
  EXPECT_EQ(edge_pool.in_use(), 0);
}

// A sweep that would take too long gives up with a limitcheck.
TEST(Sweep, WorkLimitIsALimitcheck) {
  POLYGON zigzag;
  for (int i = 0; i < 200; ++i) zigzag.push_back({i % 2 ? 100.0 : 0.0, double(i)});
  zigzag.push_back({-10, 199});
  const std::int64_t saved = sweep_work_limit;
  sweep_work_limit = 100;
  TRAPEZOID_SINK none{[](void*, const TRAPEZOID&) {}, nullptr};
  PATHREF p = make_path({zigzag});
  EXPECT_EQ(run_framed([&] { sweep_paths(p, RULE_NONZERO, nullptr, 0, 0.1, none); }), E_limitcheck);
  sweep_work_limit = saved;
  EXPECT_EQ(edge_pool.in_use(), 0);
  EXPECT_GT(area(sweep({zigzag}, RULE_NONZERO, nullptr, 0)), 0);
}

// A point that is not finite never reaches the edge list, however it got
// into a path.
TEST(Sweep, NonFinitePointIsUndefinedResult) {
  PATHREF p = make_path({{{0, 0}, {10, 0}, {10, 10}}});
  p->tail->next->x = std::nan("");
  TRAPEZOID_SINK none{[](void*, const TRAPEZOID&) {}, nullptr};
  EXPECT_EQ(run_framed([&] { sweep_paths(p, RULE_NONZERO, nullptr, 0, 0.1, none); }), E_undefinedresult);
  EXPECT_EQ(edge_pool.in_use(), 0);
}

}  // namespace
}  // namespace q5
