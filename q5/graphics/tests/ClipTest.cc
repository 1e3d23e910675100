// The clip operators, fill and eofill, clipsave and cliprestore on the
// graphics state (the recording device logs the paint calls).
#include <gtest/gtest.h>

#include "q5/core/language/Errors.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/graphics/tests/GraphicsHarness.h"
#include "q5/graphics/tests/PathTestSupport.h"

namespace q5::testing {
namespace {

class ClipTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

// Device coordinates as user coordinates.
const std::string kDevice = "[1 0 0 1 0 0] setmatrix ";
const std::string kBox = "100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath ";

// The subpaths' points, "x,y x,y | x,y ...".
std::string points_text(const PATHREF& p) {
  std::string s;
  for (const POLYGON& poly : path_polygons(p)) {
    s += s.empty() ? "" : " |";
    for (POINT q : poly) s += " " + num(q.x) + "," + num(q.y);
  }
  return s;
}

// The area of a clip made of trapezoids (each subpath one simple polygon).
double polygons_area(const PATHREF& p) {
  double a = 0;
  for (const POLYGON& poly : path_polygons(p)) {
    double s = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const POINT &u = poly[i], &v = poly[(i + 1) % poly.size()];
      s += u.x * v.y - v.x * u.y;
    }
    a += std::fabs(s) / 2;
  }
  return a;
}

TEST_F(ClipTest, PathInsideTheClipBecomesTheClip) {
  for (const auto& [op, rule] : {std::pair{"clip", 0}, std::pair{"eoclip", 2}}) {
    ps(kDevice + kBox + op);
    EXPECT_EQ(gstate.clip.get(), gstate.path.get()) << op;  // the path itself, shared
    EXPECT_EQ(gstate.clip_rule, rule) << op;
    EXPECT_FALSE(gstate.clip_outline) << op;
    EXPECT_EQ(gstate.clip_size, 2) << op;
    EXPECT_EQ(path_kinds(), "0 1 1 1 5") << op << ": the current path stays";
  }
  // With a curve the clip keeps a flattened outline, which sets the size.
  ps(kDevice + "150 150 40 0 360 arc clip");
  ASSERT_TRUE(gstate.clip_outline);
  EXPECT_EQ(path_kinds(gstate.clip), path_kinds(gstate.path));
  EXPECT_EQ(gstate.clip_size, path_node_count(gstate.clip_outline) / 2);
  EXPECT_GT(gstate.clip_size, 10);
}

TEST_F(ClipTest, PathContainingTheClipLeavesItAlone) {
  ps(kDevice);
  const PATH* page = gstate.clip.get();
  const PAGE_BOX box = *gstate.page_box;
  eval("-10 -10 moveto " + num(box.urx + 10) + " -10 lineto " + num(box.urx + 10) + " " + num(box.ury + 10) +
       " lineto -10 " + num(box.ury + 10) + " lineto closepath clip");
  EXPECT_EQ(gstate.clip.get(), page);
  EXPECT_EQ(gstate.clip_size, 2);
}

TEST_F(ClipTest, PartialOverlapClipsToTrapezoids) {
  // A diamond over the box's corner, then clippath gives the trapezoids.
  ps(kDevice + kBox + "clip newpath 200 120 moveto 260 180 lineto 200 240 lineto 140 180 lineto closepath clip");
  const PATHREF clip = gstate.clip;
  EXPECT_NE(clip.get(), gstate.path.get());
  EXPECT_EQ(gstate.clip_rule, 0);
  // The part of the diamond inside the box: the left half above y 120, cut at y 200.
  // The diamond's left half (3600) less its tip above y 200 (800).
  EXPECT_NEAR(polygons_area(clip), 2800, 1e-9);
  for (const POLYGON& poly : path_polygons(clip)) EXPECT_LE(poly.size(), 4u);
  EXPECT_EQ(gstate.clip_size, path_node_count(clip) / 2);
  eval("clippath");
  EXPECT_EQ(gstate.path.get(), clip.get());
}

TEST_F(ClipTest, EmptyPathGivesAnEmptyClip) {
  ps(kDevice + "newpath clip clippath");
  EXPECT_TRUE(path_empty(gstate.clip));
  EXPECT_EQ(gstate.clip_size, 0);
  const PAGE_BOX box = *gstate.page_box;
  EXPECT_EQ(path_kinds(), "0 5");
  EXPECT_EQ(gstate.path->tail->x, box.urx / 2);
  EXPECT_EQ(gstate.path->tail->y, box.ury / 2);
  // A later clip stays empty.
  eval(kBox + "clip");
  EXPECT_TRUE(path_empty(gstate.clip));
}

TEST_F(ClipTest, InitclipRestoresThePageBox) {
  ps(kDevice + kBox + "clip newpath 150 150 moveto 300 150 lineto 300 300 lineto closepath clip initclip");
  EXPECT_EQ(gstate.clip_size, 2);
  EXPECT_EQ(gstate.clip_rule, 0);
  PATHREF page;
  append_device_box(page, *gstate.page_box);
  EXPECT_EQ(points_text(gstate.clip), points_text(page));
  // initgraphics and nulldevice reset the clip too.
  ps(kDevice + kBox + "clip initgraphics");
  EXPECT_EQ(points_text(gstate.clip), points_text(page));
  ps(kDevice + kBox + "clip nulldevice");
  EXPECT_EQ(path_polygons(gstate.clip).size(), 1u);
  EXPECT_EQ(polygons_area(gstate.clip), 0.0);
}

TEST_F(ClipTest, CharpathMarksPassBetweenPathAndClip) {
  ps(kDevice + kBox);
  gstate.path_flags = 1;
  eval("clip");
  EXPECT_EQ(gstate.path_flags, 3);
  eval("newpath clippath");
  EXPECT_EQ(gstate.path_flags, 3);
  eval("initclip");
  EXPECT_EQ(gstate.path_flags & 2, 0);
}

TEST_F(ClipTest, FillCallsTheDeviceAndClearsThePath) {
  struct Case {
    const char* program;
    const char* log;
    const char* path;
  } cases[] = {
      {"0 0 moveto 10 0 lineto 5 5 lineto fill", "fill", ""},
      {"0 0 moveto 10 0 lineto 5 5 lineto eofill", "eofill", ""},
      {"newpath fill", "fill", ""},  // no check for an empty path
      {"nulldevice 0 0 moveto 10 0 lineto 5 5 lineto fill", "", ""},
  };
  for (const Case& c : cases) {
    ps(c.program);
    EXPECT_EQ(harness_device().text(), c.log) << c.program;
    EXPECT_EQ(path_kinds(), c.path) << c.program;
  }
  // Inside charpath the path is closed and collected instead.
  ps("0 0 moveto");
  charpath_begin(false);
  eval("10 10 moveto 20 10 lineto 20 20 lineto fill");
  EXPECT_EQ(harness_device().text(), "");
  charpath_end();
  EXPECT_EQ(path_kinds(), "0 1 1 5");  // closed, with no current point left
}

TEST_F(ClipTest, ClipsaveAndCliprestore) {
  // cliprestore brings back the clip clipsave pushed.
  ps(kDevice + "clipsave");
  EXPECT_EQ(gstate.clipsave.size(), 1u);
  const PATH* page = gstate.clip.get();
  eval(kBox + "eoclip clipsave newpath clip");
  EXPECT_TRUE(path_empty(gstate.clip));
  eval("cliprestore");
  EXPECT_EQ(gstate.clip_rule, 2);
  EXPECT_EQ(path_kinds(gstate.clip), "0 1 1 1 5");
  eval("cliprestore");
  EXPECT_EQ(gstate.clip.get(), page);
  EXPECT_EQ(gstate.clip_rule, 0);
  EXPECT_TRUE(gstate.clipsave.empty());
  // An empty list takes the clip of the innermost gsave level.
  eval("gsave " + kBox + "clip cliprestore");
  EXPECT_EQ(gstate.clip.get(), page);
  // gsave copies the list: what happens inside is undone by grestore.
  ps(kDevice + "clipsave gsave cliprestore clipsave clipsave grestore");
  EXPECT_EQ(gstate.clipsave.size(), 1u);
  // The outline goes with cliprestore.
  ps(kDevice + "clipsave 150 150 40 0 360 arc clip");
  EXPECT_TRUE(gstate.clip_outline);
  eval("cliprestore");
  EXPECT_FALSE(gstate.clip_outline);
  EXPECT_EQ(gstate.clip_size, 2);
  // The list is bounded: every gsave copies it.
  EXPECT_EQ(ps_error(std::to_string(MAX_CLIPSAVE_DEPTH + 1) + " { clipsave } repeat"), "/limitcheck");
}

TEST_F(ClipTest, ClipOverTheNodeCapIsALimitcheck) {
  ps("");
  PATHREF big;
  for (std::int32_t i = 0; i < MAX_PATH_NODES - 3; ++i) path_append_point(big, {double(i % 100), 1}, PK_LINETO);
  const TRAPEZOID t{0, 1, 0, 1, 0, 1};
  EXPECT_EQ(run_framed([&] { collect_trapezoid(&big, t); }), E_limitcheck);
  EXPECT_EQ(path_node_count(big), MAX_PATH_NODES - 3);
}

}  // namespace
}  // namespace q5::testing
