// Path construction, arcs, flattening, reversal, enumeration and bounding
// boxes, run as PostScript through the harness; Ghostscript runs the same
// programs where the language fixes the results, and an independent
// Bézier and circle evaluator checks the flattened points.
#include <gtest/gtest.h>

#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5::testing {
namespace {

class PathTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

const std::string kDump = " {/m} {/l} {/c} {/h} pathforall";
const std::string kIdentity = "[1 0 0 1 0 0] setmatrix ";

// Scaled, rotated and mirrored user spaces.
const char* const kCtms[] = {
    "",
    "3 2 scale ",
    "30 rotate 2 2 scale ",
    "-1 1 scale 20 rotate ",
    "1 -2 scale 100 50 translate -45 rotate ",
};

const char* const kBodies[] = {
    // Every construction operator, relative forms after a closepath.
    ("10 20 moveto 30 40 lineto 50 10 70 80 90 20 curveto closepath 5 5 rmoveto 10 0 rlineto "
     "0 10 5 15 20 0 rcurveto"),
    // A double moveto and a lone trailing moveto.
    "1 2 moveto 10 20 moveto 30 5 lineto 7 7 moveto",
    "0 0 moveto 100 0 100 100 20 arcto",
    "50 50 moveto 10 80 90 90 15 arcto",
    "100 0 moveto 0 0 0 100 10 arct",
};

const char* const kEndings[] = {"", " currentpoint", " pathbbox", " closepath currentpoint"};

// Single subpaths reversed: both interpreters turn each subpath round, but
// the order of several subpaths and a trailing moveto are their own choice
// (see EdgeCases for ours).
const char* const kReversed[] = {
    "10 20 moveto 30 40 lineto 50 10 70 80 90 20 curveto closepath",
    "10 20 moveto 30 40 lineto 50 10 70 80 90 20 curveto",
    "0 0 moveto 100 0 100 100 20 arcto 4 {pop} repeat 50 0 lineto",
    "5 5 moveto 0 0 0 100 10 arct closepath",
};

TEST_F(PathTest, EnumerationPointAndBoxAgreeWithGhostscript) {
  std::vector<std::string> programs;
  for (const char* ctm : kCtms) {
    for (const char* body : kBodies)
      for (const char* ending : kEndings) {
        std::string p = std::string(ctm) + "newpath " + body + ending;
        programs.push_back(*ending ? p : p + kDump);
      }
    for (const char* body : kReversed) {
      programs.push_back(std::string(ctm) + "newpath " + body + " reversepath" + kDump);
      programs.push_back(std::string(ctm) + "newpath " + body + " reversepath currentpoint");
    }
  }
  expect_ghostscript_agrees(programs, 0.01);
}

TEST_F(PathTest, ArcEndPointsAgreeWithGhostscript) {
  const char* arcs[] = {
      "0 0 moveto 50 50 30 10 200 arc",    "0 0 moveto 50 50 30 10 200 arcn",  "50 50 30 -45 400 arc",
      "50 50 30 400 -45 arc",               "50 50 30 30 30 arc",               "50 50 30 0 90 arcn",
      "10 10 moveto 0 0 5 720 -90 arcn",    "0 0 25 123.4 123.5 arc",
  };
  std::vector<std::string> programs;
  for (const char* ctm : kCtms)
    for (const char* a : arcs) programs.push_back(std::string(ctm) + "newpath " + a + " currentpoint");
  expect_ghostscript_agrees(programs, 0.01);
}

// The fixed facts of the path model, in an identity user space so that the
// numbers are exact.
TEST_F(PathTest, EdgeCases) {
  const StackCase cases[] = {
      // Consecutive movetos collapse.
      {"0 0 moveto 10 10 moveto 20 0 lineto {/m} {/l} {/c} {/h} pathforall", "10.0 10.0 /m 20.0 0.0 /l"},
      // One closepath for two; one after a lone moveto; the point is the start.
      {"5 6 moveto 10 0 lineto closepath closepath currentpoint", "5.0 6.0"},
      {"5 6 moveto closepath {/m} {/l} {/c} {/h} pathforall", "5.0 6.0 /m /h"},
      // The reversal example: moveto e, curveto d c b, lineto a, closepath.
      {"0 0 moveto 1 1 lineto 2 2 3 3 4 4 curveto closepath reversepath {/m} {/l} {/c} {/h} pathforall",
       "4.0 4.0 /m 3.0 3.0 2.0 2.0 1.0 1.0 /c 0.0 0.0 /l /h"},
      {"0 0 moveto 1 1 lineto 2 2 3 3 4 4 curveto closepath reversepath currentpoint", "4.0 4.0"},
      // Subpaths keep their order; drawing after a closepath continues from
      // the start and is reversed as a subpath of its own; a trailing
      // moveto stays.
      {"0 0 moveto 1 0 lineto 5 5 moveto 6 5 lineto reversepath {/m} {/l} {/c} {/h} pathforall",
       "1.0 0.0 /m 0.0 0.0 /l 6.0 5.0 /m 5.0 5.0 /l"},
      {"0 0 moveto 1 0 lineto closepath 3 3 lineto reversepath {/m} {/l} {/c} {/h} pathforall",
       "1.0 0.0 /m 0.0 0.0 /l /h 3.0 3.0 /m 0.0 0.0 /l"},
      {"0 0 moveto 1 0 lineto 7 7 moveto reversepath {/m} {/l} {/c} {/h} pathforall",
       "1.0 0.0 /m 0.0 0.0 /l 7.0 7.0 /m"},
      // pathforall skips a moveto followed by another (made by concatenation
      // only); exit ends it quietly; the procedures may change the path.
      {"0 0 moveto 1 0 lineto 2 0 lineto {/m} {pop pop exit} {/c} {/h} pathforall", "0.0 0.0 /m"},
      {"0 0 moveto 1 0 lineto {pop pop newpath} {/l} {/c} {/h} pathforall", "1.0 0.0 /l"},
      // flattenpath leaves a straight path as it is.
      {"0 0 moveto 10 0 lineto flattenpath {/m} {/l} {/c} {/h} pathforall", "0.0 0.0 /m 10.0 0.0 /l"},
      // arcto's tangent points.
      {"0 0 moveto 10 0 10 10 2 arcto", "8.0 0.0 10.0 2.0"},
      {"newpath", ""},
  };
  for (const StackCase& c : cases) EXPECT_EQ(ps(kIdentity + c.program), c.stack) << c.program;
}

TEST_F(PathTest, ArcPiecesAndKinds) {
  struct {
    const char* program;
    const char* kinds;
  } cases[] = {
      {"50 50 30 0 360 arc", "0 2 3 4 2 3 4 2 3 4 2 3 4"},
      {"0 0 moveto 50 50 30 0 360 arc", "0 1 2 3 4 2 3 4 2 3 4 2 3 4"},
      {"50 50 30 30 30 arc", "0"},
      // 0 to 90 clockwise sweeps 270 degrees in three pieces.
      {"50 50 30 0 90 arcn", "0 2 3 4 2 3 4 2 3 4"},
      {"50 50 30 45 100 arc", "0 2 3 4 2 3 4"},
      // Huge angles end (whole turns are taken off at once).
      {"0 0 1 1e20 0 arc", nullptr},
      {"0 0 1 0 1e20 arcn", nullptr},
      {"0 0 moveto 10 0 lineto 10 10 lineto flattenpath", "0 1 1"},
  };
  for (const auto& c : cases) {
    ps(kIdentity + c.program);
    if (c.kinds) {
      EXPECT_EQ(path_kinds(), c.kinds) << c.program;
    }
    if (gstate.path) path_check(*gstate.path);
  }
  // The 1e20 arc stays a few pieces long, not billions.
  ps(kIdentity + "0 0 1 1e20 0 arc");
  EXPECT_LE(path_node_count(gstate.path), 1 + 3 * 5);
}

// Every flattened point lies within the flatness of the true curve, and
// every point of the true curve within the flatness of the flattened line.
TEST_F(PathTest, FlattenedPointsStayWithinFlatnessOfTheCurve) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> coord(-300, 300), angle(0, 360), scale(0.2, 4), flat(0.2, 5);
  for (int trial = 0; trial < 60; ++trial) {
    const double flatness = trial % 3 == 0 ? 0.2 : flat(rng);
    const bool mirror = trial % 2;
    std::string ctm = kIdentity + num(angle(rng)) + " rotate " + num(scale(rng)) + " " +
                      num(scale(rng) * (mirror ? -1 : 1)) + " scale ";
    POINT u[4];
    for (POINT& p : u) p = {coord(rng), coord(rng)};
    std::string program = ctm + num(flatness) + " setflat " + num(u[0].x) + " " + num(u[0].y) + " moveto ";
    for (int i = 1; i < 4; ++i) program += num(u[i].x) + " " + num(u[i].y) + " ";
    program += "curveto";
    ps(program);
    ASSERT_TRUE(gstate.path) << program;
    POINT dev[4];
    int i = 0;
    for (const PATHNODE* n = gstate.path->tail; n && i < 4; n = n->next) dev[i++] = {n->x, n->y};
    ps(program + " flattenpath");
    std::vector<POINT> line;
    for (const PATHNODE* n = gstate.path->tail; n; n = n->next) {
      ASSERT_TRUE(n->kind == PK_MOVETO || n->kind == PK_LINETO) << program;
      line.push_back({n->x, n->y});
    }
    std::vector<POINT> curve;
    for (int k = 0; k <= 4000; ++k) curve.push_back(bezier_at(dev, k / 4000.0));
    const double allowed = flatness + 1e-3;
    for (const POINT& p : line) EXPECT_LE(distance_to_polyline(p, curve), allowed) << program;
    for (const POINT& p : curve) EXPECT_LE(distance_to_polyline(p, line), allowed) << program;
    // A smaller flatness gives more points.
    ps(program + " 0.2 setflat flattenpath");
    if (flatness > 1) {
      EXPECT_GE(path_node_count(gstate.path), static_cast<int>(line.size())) << program;
    }
  }
}

// Arcs under conformal user spaces (rotation, uniform scale, mirror): the
// flattened points lie within the flatness of the true circle.
TEST_F(PathTest, FlattenedArcsStayWithinFlatnessOfTheCircle) {
  std::mt19937 rng(5151);
  std::uniform_real_distribution<double> coord(-100, 100), angle(-720, 720), rot(0, 360), radius(1, 150);
  for (int trial = 0; trial < 60; ++trial) {
    const double s = 2 + trial % 5, r = radius(rng), cx = coord(rng), cy = coord(rng);
    const double a1 = angle(rng), a2 = angle(rng);
    const bool clockwise = trial % 2;
    std::string program = kIdentity + num(rot(rng)) + " rotate " + num(s) + " " + num(trial % 4 ? s : -s) +
                          " scale " + num(cx) + " " + num(cy) + " " + num(r) + " " + num(a1) + " " + num(a2) +
                          (clockwise ? " arcn" : " arc") + " flattenpath";
    ps(program);
    ASSERT_TRUE(gstate.path);
    // The quarter-turn Bézier itself departs from the circle by about
    // 2.7e-4 of the radius; that error counts with the flatness.
    const double allowed = 1.0 + 3e-4 * r * s + 1e-6;
    for (const PATHNODE* n = gstate.path->tail; n; n = n->next) {
      POINT u = itransform_point(n->x, n->y);
      EXPECT_LE(std::fabs(std::hypot(u.x - cx, u.y - cy) - r) * s, allowed) << program;
    }
    // The last point is the end angle.
    POINT end = itransform_point(gstate.path->position->x, gstate.path->position->y);
    EXPECT_NEAR(end.x, cx + r * std::cos(a2 * std::numbers::pi / 180), 1e-6) << program;
    EXPECT_NEAR(end.y, cy + r * std::sin(a2 * std::numbers::pi / 180), 1e-6) << program;
  }
}

TEST_F(PathTest, PathbboxOfARotatedSquareBoxesTheDeviceBox) {
  // A square rotated 45 degrees: the device box's corners taken back to
  // user space span more than the square.
  EXPECT_EQ(ps(kIdentity + "45 rotate 0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath pathbbox"
                           " 4 { 1000 mul round cvi 4 1 roll } repeat"),
            "-5000 -5000 15000 15000");
}

TEST_F(PathTest, ErrorsLeaveOperandsAndPath) {
  const std::string h = stopping_error_handlers(true);
  const StackCase cases[] = {
      {"newpath 1 2 lineto", "1 2 /nocurrentpoint"},
      {"newpath 1 2 rlineto", "1 2 /nocurrentpoint"},
      {"newpath 1 2 rmoveto", "1 2 /nocurrentpoint"},
      {"newpath 1 2 3 4 5 6 curveto", "1 2 3 4 5 6 /nocurrentpoint"},
      {"newpath 1 2 3 4 5 6 rcurveto", "1 2 3 4 5 6 /nocurrentpoint"},
      {"newpath currentpoint", "/nocurrentpoint"},
      {"newpath pathbbox", "/nocurrentpoint"},
      {"newpath 1 2 3 4 5 arcto", "1 2 3 4 5 /nocurrentpoint"},
      {"newpath 1 2 3 4 5 arct", "1 2 3 4 5 /nocurrentpoint"},
      // Degenerate arcto legs.
      {"0 0 moveto 0 0 10 10 5 arcto", "0 0 10 10 5 /undefinedresult"},
      {"0 0 moveto 10 10 10 10 5 arcto", "10 10 10 10 5 /undefinedresult"},
      {"0 0 moveto 10 0 5 0 5 arcto", "10 0 5 0 5 /undefinedresult"},
      // Types and counts.
      {"0 0 moveto 1 (a) lineto", "1 (a) /typecheck"},
      {"0 0 moveto 1 lineto", "1 /stackunderflow"},
      {"0 0 moveto 1 2 3 4 /x 6 curveto", "1 2 3 4 /x 6 /typecheck"},
      {"0 0 moveto {} {} {} 3 pathforall", "{} {} {} 3 /typecheck"},
      {"0 0 moveto {} {} {} pathforall", "{} {} {} /stackunderflow"},
      {"0 0 (x) 0 90 arc", "0 0 (x) 0 90 /typecheck"},
      // Points far past any page, or not finite.
      {"1e9 0 moveto", "1e9 0 /limitcheck"},
      {"1e20 1e20 scale 1e10 1 moveto", "1e10 1 /limitcheck"},
      {"0 0 moveto 1e300 1e300 scale 1e300 1 lineto", "1e300 1 /undefinedresult"},
      // A sweep the node bound cannot hold is refused up front.
      {"0 0 10 0 1e12 arc", "0 0 10 0 1e12 /limitcheck"},
  };
  for (const StackCase& c : cases) {
    std::string program = h + "7 8 moveto 9 9 lineto { " + c.program + " } stopped pop";
    std::string out = ps(program);
    // The number texts are ours; compare after the interpreter's reading.
    std::string expected = ps(std::string("clear ") + c.stack);
    EXPECT_EQ(out, expected) << c.program;
  }
  // The path is the one before the failing operator.
  const char* failing[] = {"1 (a) lineto", "2e9 0 lineto", "0 0 10 0 1e12 arc", "5e8 0 1e9 90 360 arc",
                           "1e300 1e300 scale 1e300 1 0 1 0 1 curveto"};
  for (const char* f : failing) {
    ps(h + kIdentity + "7 8 moveto 9 9 lineto { " + f + " } stopped pop");
    EXPECT_EQ(path_kinds(), "0 1") << f;
    ASSERT_TRUE(gstate.path);
    EXPECT_EQ(gstate.path->position->x, 9.0) << f;
  }
}

// A path holds at most MAX_PATH_NODES nodes; the next point is refused and
// the path stays whole.
TEST_F(PathTest, ANodeBeyondTheBoundIsALimitcheck) {
  PATHREF p;
  path_append_point(p, {0, 0}, PK_MOVETO);
  for (std::int32_t i = 1; i < MAX_PATH_NODES; ++i) path_append_point(p, {double(i % 1000), 1}, PK_LINETO);
  EXPECT_EQ(path_node_count(p), MAX_PATH_NODES);
  EXPECT_EQ(run_framed([&] { path_append_point(p, {5, 5}, PK_LINETO); }), E_limitcheck);
  EXPECT_EQ(run_framed([&] { path_close(p); }), E_limitcheck);
  EXPECT_EQ(path_node_count(p), MAX_PATH_NODES);
  path_check(*p);
}

// Flattening halves a curve at most MAX_FLATTEN_DEPTH times, however far
// its points lie, so a curve across the whole device range ends.
TEST_F(PathTest, FlatteningIsDepthBounded) {
  ps(kIdentity + "0.2 setflat 0 0 moveto 1e9 1e9 -1e9 1e9 0 0 curveto flattenpath");
  ASSERT_TRUE(gstate.path);
  EXPECT_LE(path_node_count(gstate.path), (1 << MAX_FLATTEN_DEPTH) + 1);
  EXPECT_EQ(path_kinds().substr(0, 4), "0 1 ");
  // The stroker's stricter test on a curve turning back on itself.
  ps(kIdentity + "0 0 moveto 100 0 -100 0 0 0 curveto strokepath");
  EXPECT_TRUE(gstate.path);
}

TEST_F(PathTest, GsaveSharesAndTheFirstChangeCopies) {
  ps(kIdentity + "0 0 moveto 10 0 lineto gsave 20 20 lineto");
  EXPECT_EQ(path_kinds(), "0 1 1");
  EXPECT_EQ(path_kinds(gsp[-1].path), "0 1");
  ps(kIdentity + "0 0 moveto 10 0 lineto gsave 20 20 lineto grestore {/m} {/l} {/c} {/h} pathforall");
  EXPECT_EQ(stack_text(), "0.0 0.0 /m 10.0 0.0 /l");
  ps(kIdentity + "0 0 moveto 10 0 lineto gsave reversepath flattenpath newpath grestore currentpoint");
  EXPECT_EQ(stack_text(), "10.0 0.0");
}

TEST_F(PathTest, NodesGoBackToThePool) {
  // The clip (the page box) holds nodes too: the same program state both times.
  ps("newpath");
  const std::int32_t before = path_nodes_in_use();
  ps(kIdentity + "0 0 moveto 100 { 1 0 rlineto 3 4 5 6 7 8 rcurveto } repeat gsave flattenpath reversepath "
                 "grestore 10 10 20 0 90 arc newpath");
  EXPECT_EQ(path_nodes_in_use(), before);
}

TEST_F(PathTest, ConcatCloseAllAndExactBox) {
  ps(kIdentity + "0 0 moveto 10 0 lineto 5 5 moveto 9 9 lineto 20 20 moveto");
  PATHREF a = gstate.path;
  path_close_all(a);
  EXPECT_EQ(path_kinds(a), "0 1 5 0 1 5 0");
  // The destination's trailing moveto takes the source's first node.
  ps(kIdentity + "100 100 moveto 110 100 lineto");
  PATHREF b = gstate.path;
  path_concat(a, b);
  EXPECT_FALSE(b);
  EXPECT_EQ(path_kinds(a), "0 1 5 0 1 5 0 1");
  path_check(*a);
  // The exact box follows the curve's extremes, not its control points.
  ps(kIdentity + "0 0 moveto 0 100 100 100 100 0 curveto");
  BBOX box = path_bbox_exact(gstate.path->tail);
  EXPECT_NEAR(box.ury, 75.0, 1e-9);
  EXPECT_NEAR(box.urx, 100.0, 1e-9);
  EXPECT_EQ(path_bbox(gstate.path->tail).ury, 100.0);
}

TEST_F(PathTest, CharpathLevels) {
  ps(kIdentity + "0 0 moveto");
  for (int level = 0; level < CHARPATH_LEVELS; ++level) charpath_begin(false);
  EXPECT_EQ(run_framed([] { charpath_begin(false); }), E_limitcheck);
  // Each level collects: a filled glyph comes back closed, a stroked one as it is.
  ps(kIdentity + "1 2 moveto");
  charpath_acc = CHARPATH_ACCUMULATOR{};
  charpath_begin(false);
  eval("10 10 moveto 20 10 lineto 20 20 lineto");
  charpath_collect_fill();
  eval("30 30 moveto 40 30 lineto stroke 50 60 moveto");
  charpath_end();
  EXPECT_EQ(path_kinds(), "0 1 1 5 0 1 0");
  eval(stopping_error_handlers(true) + "{ {} {} {} {} pathforall } stopped pop");
  EXPECT_EQ(stack_text(), "{} {} {} {} /invalidaccess");
  // A stroke outline when the level asks for it.
  ps(kIdentity + "1 2 moveto");
  charpath_begin(true);
  eval("10 10 moveto 20 10 lineto stroke");
  charpath_end();
  EXPECT_EQ(path_kinds(), "0 1 1 1 5");
  // newpath ends the mark.
  EXPECT_EQ(ps("newpath 0 0 moveto {} {} {} {} pathforall"), "0.0 0.0");
}

}  // namespace
}  // namespace q5::testing
