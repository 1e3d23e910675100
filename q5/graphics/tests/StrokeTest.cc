// Stroking: the device call of stroke, and the outline strokepath builds,
// checked by its pieces for the fixed cases and by an independent winding
// test for random polylines and curves under random user spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5::testing {
namespace {

class StrokeTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

const std::string kStrokeIdentity = "[1 0 0 1 0 0] setmatrix ";

// The outline's closed pieces, and the centres of its circles (a circle is
// the 14-node piece moveto, four curves, closepath, starting at centre + r).
struct PIECES {
  std::vector<POLYGON> polygons;
  std::vector<std::string> kinds;  // per piece
};

PIECES outline_pieces() {
  PIECES out;
  if (!gstate.path) return out;
  std::string k;
  for (const PATHNODE* n = gstate.path->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO && !k.empty()) {
      out.kinds.push_back(k);
      k.clear();
    }
    k += (k.empty() ? "" : " ") + std::to_string(int(n->kind));
  }
  if (!k.empty()) out.kinds.push_back(k);
  out.polygons = path_polygons(gstate.path);
  return out;
}

const std::string kCircle = "0 2 3 4 2 3 4 2 3 4 2 3 4 5";

std::vector<double> circle_centres_x(const PIECES& p, double r) {
  std::vector<double> xs;
  for (std::size_t i = 0; i < p.kinds.size(); ++i)
    if (p.kinds[i] == kCircle) xs.push_back(std::round((p.polygons[i][0].x - r) * 100) / 100);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

TEST_F(StrokeTest, StrokeHandsThePathToTheDeviceAndClearsIt) {
  ps("0 0 moveto 10 0 lineto");
  harness_device().clear();
  eval("stroke");
  EXPECT_EQ(harness_device().text(), "stroke");
  EXPECT_FALSE(gstate.path);
  // Under the null device no slot is called.
  ps("nulldevice 0 0 moveto 10 0 lineto 5 5 10 0 360 arc");
  harness_device().clear();
  eval("stroke");
  EXPECT_EQ(harness_device().text(), "");
  EXPECT_FALSE(gstate.path);
}

TEST_F(StrokeTest, SolidSegmentsJoinsAndCaps) {
  struct {
    const char* program;
    int pieces;
    const char* first_kinds;
  } cases[] = {
      // [0 0] is solid: one quadrilateral.
      {"[0 0] 0 setdash 0 0 moveto 100 0 lineto", 1, "0 1 1 1 5"},
      // A right angle: miter limit 10 keeps the tip, 1.4 bevels.
      {"10 setmiterlimit 0 0 moveto 100 0 lineto 100 100 lineto", 3, "0 1 1 1 5"},
      // A closed square: four sides and four joins, no caps.
      {"2 setlinecap 0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath", 8, "0 1 1 1 5"},
      // Projecting caps: two more quadrilaterals.
      {"2 setlinecap 0 0 moveto 10 0 lineto", 3, "0 1 1 1 5"},
      // Round caps and joins: circles.
      {"1 setlinecap 1 setlinejoin 0 0 moveto 10 0 lineto 10 10 lineto", 5, "0 1 1 1 5"},
      // A zero-length segment: a dot with round caps, nothing otherwise.
      {"1 setlinecap 5 5 moveto 5 5 lineto", 2, "0 2 3 4 2 3 4 2 3 4 2 3 4 5"},
      {"2 setlinecap 5 5 moveto 5 5 lineto", 0, ""},
      {"0 setlinecap 5 5 moveto 5 5 lineto", 0, ""},
      // A zero width: no joins, no round caps, no errors.
      {"0 setlinewidth 1 setlinecap 1 setlinejoin 0 0 moveto 10 0 lineto 10 10 lineto", 2, "0 1 1 1 5"},
  };
  for (const auto& c : cases) {
    ps(kStrokeIdentity + "10 setlinewidth " + c.program + " strokepath");
    PIECES p = outline_pieces();
    EXPECT_EQ(static_cast<int>(p.kinds.size()), c.pieces) << c.program;
    if (!p.kinds.empty()) {
      EXPECT_EQ(p.kinds[0], c.first_kinds) << c.program;
    }
    if (gstate.path) path_check(*gstate.path);
  }
  // The miter tip is √2 half widths out: kept under 10, beveled under 1.4.
  ps(kStrokeIdentity + "10 setlinewidth 10 setmiterlimit 0 0 moveto 100 0 lineto 100 100 lineto strokepath");
  PIECES tip = outline_pieces();
  ASSERT_EQ(tip.kinds.size(), 3u);
  EXPECT_EQ(tip.kinds[1], "0 1 1 1 5");
  EXPECT_NEAR(tip.polygons[1][2].x, 105, 1e-9);
  EXPECT_NEAR(tip.polygons[1][2].y, -5, 1e-9);
  ps(kStrokeIdentity + "10 setlinewidth 1.4 setmiterlimit 0 0 moveto 100 0 lineto 100 100 lineto strokepath");
  EXPECT_EQ(outline_pieces().kinds[1], "0 1 1 5");
  ps(kStrokeIdentity + "10 setlinewidth 2 setlinejoin 0 0 moveto 100 0 lineto 100 100 lineto strokepath");
  EXPECT_EQ(outline_pieces().kinds[1], "0 1 1 5");
}

TEST_F(StrokeTest, Dashes) {
  // [0 4] with round caps: dots every 4 units.
  ps(kStrokeIdentity + "4 setlinewidth 1 setlinecap [0 4] 0 setdash 0 0 moveto 20 0 lineto strokepath");
  EXPECT_EQ(circle_centres_x(outline_pieces(), 2), (std::vector<double>{0, 4, 8, 12, 16, 20}));
  // An offset equal to the first element starts off: no cap at the start.
  ps(kStrokeIdentity + "2 setlinewidth 1 setlinecap [5 5] 5 setdash 0 0 moveto 30 0 lineto strokepath");
  EXPECT_EQ(circle_centres_x(outline_pieces(), 1), (std::vector<double>{5, 10, 15, 20, 25, 30}));
  // Odd counts swap on and off each period; a huge offset costs no more.
  ps(kStrokeIdentity + "2 setlinewidth 1 setlinecap [5 5 5] 5 setdash 0 0 moveto 30 0 lineto strokepath");
  std::vector<double> odd = circle_centres_x(outline_pieces(), 1);
  ps(kStrokeIdentity + "2 setlinewidth 1 setlinecap [5 5 5] 30000000005 setdash 0 0 moveto 30 0 lineto strokepath");
  EXPECT_EQ(circle_centres_x(outline_pieces(), 1), odd);
  EXPECT_EQ(odd, (std::vector<double>{5, 10, 15, 20, 25, 30}));
  // Dashes run on round a corner and restart at each subpath.
  ps(kStrokeIdentity + "2 setlinewidth 1 setlinecap [6 4] 0 setdash 0 0 moveto 8 0 lineto 8 8 lineto "
                 "50 0 moveto 58 0 lineto strokepath");
  std::vector<double> xs = circle_centres_x(outline_pieces(), 1);
  EXPECT_TRUE(std::find(xs.begin(), xs.end(), 50.0) != xs.end());
  EXPECT_TRUE(std::find(xs.begin(), xs.end(), 56.0) != xs.end());
}

TEST_F(StrokeTest, StrokeAdjustRoundsWidthsToWholePixels) {
  struct {
    const char* ctm;
    double device_width;  // asked
    double expected;      // device height of a horizontal line's outline
  } cases[] = {
      {"", 0.3, 1}, {"", 12, 12}, {"", 2.6, 3}, {"3 3 scale ", 0.3, 1}, {"3 3 scale ", 12, 12},
  };
  for (const auto& c : cases) {
    const double scale = *c.ctm ? 3 : 1;
    ps(kStrokeIdentity + c.ctm + "true setstrokeadjust " + num(c.device_width / scale) +
       " setlinewidth 0 10.25 moveto 30 10.25 lineto strokepath");
    BBOX box = path_bbox(gstate.path->tail);
    EXPECT_NEAR(box.ury - box.lly, c.expected, 1e-9) << c.ctm << c.device_width;
  }
  // Without adjustment the width is as asked.
  ps(kStrokeIdentity + "0.3 setlinewidth 0 10.25 moveto 30 10.25 lineto strokepath");
  BBOX box = path_bbox(gstate.path->tail);
  EXPECT_NEAR(box.ury - box.lly, 0.3, 1e-9);
}

TEST_F(StrokeTest, BoundsAndErrors) {
  const std::string h = stopping_error_handlers(true);
  // Ten billion dash pieces are refused; the path stays.
  ps(h + kStrokeIdentity + "[0.00003] 0 setdash 0 0 moveto 1000000 0 lineto { strokepath } stopped");
  EXPECT_EQ(stack_text(), "/limitcheck true");
  EXPECT_EQ(path_kinds(), "0 1");
  // Ctrl+C stops a long dashed stroke between its pieces; the path stays.
  ps(kStrokeIdentity + "[0.001] 0 setdash 0 0 moveto 900 0 lineto");
  set_interrupt(kInterruptCtrlC);
  const int status = run_framed([] { stroke_path(); });
  clear_interrupt(kInterruptCtrlC);
  EXPECT_EQ(status, U_terminated);
  EXPECT_EQ(path_kinds(), "0 1");
  // An outline past the device bound is refused likewise.
  ps(h + kStrokeIdentity + "3e9 setlinewidth 0 0 moveto 10 0 lineto { strokepath } stopped");
  EXPECT_EQ(stack_text(), "/limitcheck true");
  EXPECT_EQ(path_kinds(), "0 1");
  // No path: nothing, and no current point after.
  EXPECT_EQ(ps(h + "newpath strokepath { currentpoint } stopped"), "/nocurrentpoint true");
  // Bad dash arrays never reach the state.
  EXPECT_EQ(ps_error("[1 2 3 4 5 6 7 8 9 10 11 12] 0 setdash"), "/limitcheck");
  EXPECT_EQ(ps_error("[1 -2] 0 setdash"), "/rangecheck");
  EXPECT_EQ(ps_error("[1 (a)] 0 setdash"), "/typecheck");
}

// The random property: points well within a drawn piece are inside the
// outline (nonzero winding), points beyond every reach are outside.
struct CASE_RNG {
  std::mt19937 rng;
  double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
};

MATRIX random_ctm(CASE_RNG& r) {
  const double angle = r.uniform(0, 2 * std::numbers::pi);
  const double sx = r.uniform(0.5, 3) * (r.uniform(0, 1) < 0.3 ? -1 : 1), sy = r.uniform(0.5, 3);
  const double c = std::cos(angle), s = std::sin(angle);
  // scale, then rotate
  return {sx * c, sx * s, -sy * s, sy * c, r.uniform(-50, 50), r.uniform(-50, 50)};
}

std::string matrix_text(const MATRIX& m) {
  return "[" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.tx) + " " + num(m.ty) +
         "] setmatrix ";
}

// Whether arclength s of a subpath is inside an "on" dash with margin.
bool dash_on_with_margin(const std::vector<double>& dash, double offset, double s, double margin) {
  if (dash.empty()) return true;
  double period = 0;
  for (double d : dash) period += d;
  const double cycle = period * (dash.size() % 2 ? 2 : 1);
  double pos = std::fmod(s + offset, cycle);
  bool on = true;
  double start = 0;
  for (std::size_t i = 0;; i = (i + 1) % dash.size()) {
    double end = start + dash[i];
    if (pos < end) return on && pos - start > margin && end - pos > margin;
    start = end;
    on = !on;
  }
}

TEST_F(StrokeTest, RandomOutlinesCoverTheirPiecesAndNothingFar) {
  CASE_RNG r{std::mt19937(4104)};
  const std::vector<std::vector<double>> dashes = {{}, {7, 3}, {4, 2, 1.5}};
  int checked_inside = 0, checked_outside = 0;
  // Every cap, join and dash runs its first trial; the longer ones are sampled.
  tessel::testing::CaseSample sample("longer trials");
  for (int cap = 0; cap < 3; ++cap)
    for (int join = 0; join < 3; ++join)
      for (const auto& dash : dashes)
        for (int curve = 0; curve < 2; ++curve) {
          if (curve && !dash.empty()) continue;  // curves solid: their arclength is not ours to recompute
          for (int trial = 0; trial < 3; ++trial) {
            if (trial > 0 && !sample.take()) continue;
            const MATRIX m = random_ctm(r);
            const double width = r.uniform(1.5, 6), hw = width / 2, offset = r.uniform(0, 5);
            std::vector<POINT> pts;
            const int n = 3 + trial * 3;
            for (int i = 0; i < n; ++i) pts.push_back({r.uniform(-80, 80), r.uniform(-80, 80)});
            std::string program = matrix_text(m) + num(width) + " setlinewidth " + std::to_string(cap) +
                                  " setlinecap " + std::to_string(join) + " setlinejoin 2 setmiterlimit 0.2 setflat [";
            for (double d : dash) program += num(d) + " ";
            program += "] " + num(offset) + " setdash " + num(pts[0].x) + " " + num(pts[0].y) + " moveto ";
            // The centre line in user space, sampled.
            struct SAMPLE {
              POINT p, normal;
              double s;
              bool near_end;
            };
            std::vector<SAMPLE> samples;
            std::vector<POINT> centre;
            double s = 0;
            if (!curve) {
              for (int i = 1; i < n; ++i) program += num(pts[i].x) + " " + num(pts[i].y) + " lineto ";
              for (int i = 1; i < n; ++i) {
                POINT a = pts[i - 1], b = pts[i];
                double len = std::hypot(b.x - a.x, b.y - a.y);
                POINT u{(b.x - a.x) / len, (b.y - a.y) / len};
                for (int k = 0; k <= 40; ++k) {
                  double t = k / 40.0;
                  double along = t * len;
                  bool near_end = along < hw + 0.2 || len - along < hw + 0.2;
                  samples.push_back({{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}, {-u.y, u.x}, s + along, near_end});
                }
                s += len;
              }
              centre = pts;
            } else {
              POINT bz[4] = {pts[0], pts[1], pts[2], pts[3 % n]};
              program += num(bz[1].x) + " " + num(bz[1].y) + " " + num(bz[2].x) + " " + num(bz[2].y) + " " +
                         num(bz[3].x) + " " + num(bz[3].y) + " curveto ";
              for (int k = 0; k <= 2000; ++k) {
                double t = k / 2000.0;
                POINT p = bezier_at(bz, t);
                centre.push_back(p);
                POINT q = bezier_at(bz, std::min(1.0, t + 1e-4)), o = bezier_at(bz, std::max(0.0, t - 1e-4));
                double dl = std::hypot(q.x - o.x, q.y - o.y);
                // Sharp turns are left out: inside points need a clear normal.
                bool near_end = t < 0.05 || t > 0.95 || dl < 1e-3;
                if (dl > 0) samples.push_back({p, {-(q.y - o.y) / dl, (q.x - o.x) / dl}, 0, near_end});
              }
              // Keep inside points away from where the curve bends sharply.
              for (std::size_t k = 1; k + 1 < samples.size(); ++k) {
                double turn = samples[k - 1].normal.x * samples[k + 1].normal.x +
                              samples[k - 1].normal.y * samples[k + 1].normal.y;
                if (turn < 0.999) samples[k].near_end = true;
              }
            }
            ps(program + "strokepath");
            ASSERT_TRUE(gstate.path) << program;
            std::vector<POLYGON> outline = path_polygons(gstate.path);
            auto device = [&](POINT u) { return matrix_transform_point(m, u.x, u.y); };
            for (const SAMPLE& smp : samples) {
              if (smp.near_end || !dash_on_with_margin(dash, offset, smp.s, 0.1)) continue;
              for (double side : {-0.7, -0.35, 0.0, 0.35, 0.7}) {
                POINT q{smp.p.x + side * hw * smp.normal.x, smp.p.y + side * hw * smp.normal.y};
                ++checked_inside;
                ASSERT_NE(winding_number(outline, device(q)), 0)
                    << program << " at user " << q.x << " " << q.y << " side " << side;
              }
            }
            // Far points: beyond the miter limit and square caps of every piece.
            const double reach = 2 * hw + 0.3;
            for (int k = 0; k < 400; ++k) {
              POINT q{r.uniform(-100, 100), r.uniform(-100, 100)};
              if (distance_to_polyline(q, centre) <= reach) continue;
              ++checked_outside;
              ASSERT_EQ(winding_number(outline, device(q)), 0) << program << " at user " << q.x << " " << q.y;
            }
          }
        }
  EXPECT_GT(checked_inside, 1000);
  EXPECT_GT(checked_outside, 1000);
}

}  // namespace
}  // namespace q5::testing
