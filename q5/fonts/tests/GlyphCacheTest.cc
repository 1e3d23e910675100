// The glyph cache on a recording device that keeps glyph definitions: what
// is captured, what is shown by reference, what is rebuilt, and what
// cachestatus reports as pages start and the device invalidates.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Numbers.h"
#include "q5/core/vm/Collector.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// The device's definitions are gone, as a writer says at a page's end.
void op_invalidate(OBJ*) { glyph_cache_invalidate(); }
// Another device becomes current.
RecordingDevice& second_device() {
  static RecordingDevice device(nullptr, "second");
  return device;
}
void op_otherdevice(OBJ*) {
  second_device().glyph_cache = true;
  gstate.outdev = &second_device();
}
const OPENTRY test_ops[] = {{"invalidateglyphs", op_invalidate}, {"otherdevice", op_otherdevice}};

// What the recording device answers to uses_glyph_cache and can_cache_glyph.
bool keeps_glyphs = true;
bool accepts_glyphs = true;

class GlyphCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = [] {
      register_font_harness_modules();
      register_operators(OPDICT::internal, test_ops);
    };
    harness_module.start = [] {
      start_graphics_harness();
      harness_device().glyph_cache = keeps_glyphs;
      harness_device().cache_ok = accepts_glyphs;
      expose_internal_operator("dodefinefont");
      expose_internal_operator("invalidateglyphs");
      expose_internal_operator("otherdevice");
      second_device().clear();
    };
  }
  void TearDown() override {
    keeps_glyphs = accepts_glyphs = true;
    harness_device().glyph_cache = false;
    harness_device().cache_ok = true;
  }
};

// A Type 3 font /T in device pixels whose glyphs are 10 wide with a box of
// 8 x 9 filled; code 32 is a space (width 5, empty box). /box scales the
// declared box for the size tests.
const std::string kFont =
    "[1 0 0 1 0 0] setmatrix /box 1 def "
    "/build { 32 eq { 5 0 0 0 0 0 setcachedevice } "
    "{ 10 0 0 0 8 box mul 9 box mul setcachedevice 0 0 moveto 8 0 lineto 8 9 lineto closepath fill } ifelse } def "
    "/T 10 dict dup begin /FontType 3 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 10 10] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { exch pop build } def end dodefinefont setfont ";

std::string run(const std::string& program) { return ps(stopping_error_handlers(true) + kFont + program); }

// The device calls of the glyph machinery and the fills, in order.
std::string glyph_calls() {
  std::string s;
  for (const std::string& line : harness_device().log()) {
    if (line.rfind("uses_glyph_cache", 0) == 0 || line.rfind("erase_page", 0) == 0) continue;
    s += (s.empty() ? "" : "; ") + line;
  }
  return s;
}

TEST_F(GlyphCacheTest, SecondShowIsOneShowGlyph) {
  EXPECT_EQ(run("100 100 moveto (a) show 200 100 moveto (a) show currentpoint"), "210.0 100.0");
  EXPECT_EQ(glyph_calls(),
            "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0; show_glyph 200 100 0");
}

TEST_F(GlyphCacheTest, InstancesFollowSizeAndOrientationNotPosition) {
  // Between two shows of the same glyph: how many captures in all.
  struct Case {
    const char* between;
    int captures;
  } cases[] = {
      {"10.3 7.6 translate", 1},
      {"2 2 scale", 2},
      {"1 1.0001 scale", 2},
      {"100 100 translate 90 rotate", 2},
      {"/T findfont 2 scalefont setfont", 2},
      {"/T findfont [1 0 0 1 5 5] makefont setfont", 1},
  };
  for (const Case& c : cases) {
    run(std::string("100 100 moveto (a) show ") + c.between + " 50 50 moveto (a) show");
    const std::string calls = glyph_calls();
    int begins = 0;
    for (std::size_t at = 0; (at = calls.find("begin_glyph", at)) != std::string::npos; ++at) ++begins;
    EXPECT_EQ(begins, c.captures) << c.between << ": " << calls;
    int shows = 0;
    for (std::size_t at = 0; (at = calls.find("show_glyph", at)) != std::string::npos; ++at) ++shows;
    EXPECT_EQ(shows, 2) << c.between << ": a reference per show: " << calls;
  }
}

TEST_F(GlyphCacheTest, ClippedGlyphsAreRebuiltOrSkipped) {
  // The clip ends at x = 104: a glyph at 100 straddles it, one at 300 lies
  // wholly outside.
  const std::string clip = "newpath 0 0 moveto 104 0 lineto 104 200 lineto 0 200 lineto closepath clip newpath ";
  EXPECT_EQ(run(clip + "50 50 moveto (a) show 100 100 moveto (a) show 300 100 moveto (a) show currentpoint"),
            "310.0 100.0");
  EXPECT_EQ(glyph_calls(),
            "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 50 50 0; "
            "fill")
      << "the straddling glyph is built and drawn through the clip, the outside one draws nothing";
  // A glyph first met straddling the clip is not captured either.
  run(clip + "100 100 moveto (a) show 50 50 moveto (a) show");
  EXPECT_EQ(glyph_calls(), "fill; can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 50 50 0");
}

TEST_F(GlyphCacheTest, SpaceIsStoredWithItsWidthOnly) {
  EXPECT_EQ(run("100 100 moveto ( ) show ( ) show currentpoint cachestatus"),
            "110.0 100.0 12500 500 1 50 1 200000 150000");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 0 0") << "no definition, no reference";
}

TEST_F(GlyphCacheTest, EntryKeepsTheCapturedBoxAndOrigin) {
  // The origin at (100.4, 100.6) snaps to (100, 101); the box from -2.5
  // starts on the pixel below it. A second setcachedevice in the build
  // changes the width only.
  run("/build { pop 12 0 -2.5 -1 6 7 setcachedevice 11 0 0 0 1 1 setcachedevice "
      "-2.5 -1 moveto 6 -1 lineto 6 7 lineto closepath fill } def 100.4 100.6 moveto (a) show");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 9 8; begin_glyph 9 8; fill; end_glyph 0; show_glyph 100 101 0");
  const GLYPHENTRY* g = glyph_cache_entry(0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width[0], 11);
  EXPECT_EQ(g->origin[0], -3);
  EXPECT_EQ(g->origin[1], -1);
  EXPECT_EQ(g->box_size[0], 9);
  EXPECT_EQ(g->box_size[1], 8);
}

TEST_F(GlyphCacheTest, RefusedGlyphIsDrawnEachTimeAndNeverServed) {
  accepts_glyphs = false;
  EXPECT_EQ(run("100 100 moveto (a) show (a) show cachestatus"), "12500 500 0 50 0 200000 150000");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 8 9; fill; can_cache_glyph 8 9; fill");
}

TEST_F(GlyphCacheTest, InvalidationEmptiesTheCacheAndTheNextShowCaptures) {
  EXPECT_EQ(run("100 100 moveto (ab) show cachestatus invalidateglyphs cachestatus 100 100 moveto (a) show "
                "cachestatus"),
            "12500 500 2 50 1 200000 150000 12500 500 0 50 0 200000 150000 12500 500 1 50 1 200000 150000");
  EXPECT_EQ(glyph_calls(),
            "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0; "
            "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 1; show_glyph 110 100 1; "
            "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0")
      << "indexes are handed out again from the first";
}

TEST_F(GlyphCacheTest, AnotherDeviceIsNeverServedTheFirstOnesGlyphs) {
  run("100 100 moveto (a) show otherdevice (a) show");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0");
  std::string second;
  for (const std::string& line : second_device().log())
    if (line.find("uses_glyph_cache") == std::string::npos) second += line + "; ";
  EXPECT_EQ(second,
            "second: can_cache_glyph 8 9; second: begin_glyph 8 9; second: fill; second: end_glyph 0; "
            "second: show_glyph 110 100 0; ")
      << "the new device captures the glyph itself";
}

TEST_F(GlyphCacheTest, PageStartClearsThePageMarks) {
  // Glyphs used on the page: a reference counts once per glyph and page.
  const std::string m = "/m { cachestatus pop pop pop pop exch pop exch pop } def ";
  EXPECT_EQ(run(m + "100 100 moveto (abca) show m erasepage m 100 100 moveto (a) show m"), "3 0 1");
  run("100 100 moveto (a) show erasepage (a) show");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0; "
                           "show_glyph 110 100 0")
      << "the page start keeps the definitions";
}

TEST_F(GlyphCacheTest, TablesDoubleWhenFull) {
  // The 51st instance doubles the font table; the 501st glyph the glyph
  // table (255 glyphs, code 32 left out, in two sizes).
  EXPECT_EQ(run("1 1 50 { /i exch def gsave i i scale 0 0 moveto (a) show grestore } for cachestatus "
                "gsave 51 51 scale 0 0 moveto (a) show grestore cachestatus"),
            "12500 500 50 50 50 200000 150000 12500 500 51 100 51 200000 150000");
  EXPECT_EQ(run("/s 256 string def 0 1 255 { s exch dup 32 eq { pop 33 } if dup put } for "
                "0 0 moveto s show gsave 2 2 scale 0 0 moveto s show grestore cachestatus"),
            "12500 1000 510 50 2 200000 150000");
}

TEST_F(GlyphCacheTest, NullDeviceCapturesOnlyModestBoxes) {
  // Under stringwidth the glyph box may reach 2,000,000 square pixels.
  struct Case {
    const char* scale;
    bool captured;
  } cases[] = {
      {"100", true},   // 800 x 900
      {"166", true},   // 1328 x 1494 = 1,984,032
      {"167", false},  // 1336 x 1503 = 2,008,008
  };
  for (const Case& c : cases) {
    run(std::string("/box ") + c.scale + " def (a) stringwidth pop pop");
    const std::string calls = glyph_calls();
    EXPECT_EQ(calls.find("can_cache_glyph") != std::string::npos, c.captured) << c.scale << ": " << calls;
    EXPECT_EQ(calls.find("show_glyph"), std::string::npos) << "nothing is shown under the null device";
  }
  // What stringwidth captured is shown by reference on the page.
  run("(a) stringwidth pop pop 100 100 moveto (a) show");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0");
}

TEST_F(GlyphCacheTest, HugeGlyphBoxOnThePageIsDrawnNotCaptured) {
  EXPECT_EQ(run("/box 1e7 def 100 100 moveto (a) show (a) show currentpoint"), "120.0 100.0");
  EXPECT_EQ(glyph_calls(), "fill; fill");
}

TEST_F(GlyphCacheTest, CharpathAndNonCachingDevicesBypassTheCache) {
  run("100 100 moveto (a) true charpath (a) show");
  EXPECT_EQ(glyph_calls(), "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 110 100 0")
      << "the outline is collected, not captured";
  keeps_glyphs = false;
  EXPECT_EQ(run("100 100 moveto (aa) show cachestatus"), "12500 500 0 50 0 200000 150000");
  EXPECT_EQ(glyph_calls(), "fill; fill");
}

// An outline glyph (Type 1, or a type 54321 glyph program) is captured in
// the exact box of its outline, not its font's FontBBox, once for all its
// shows; a PaintType 2 glyph's box grows by 2.1 stroke widths on each side
// (StrokeWidth -8 strokes 8 units wide: 1 pixel here).
TEST_F(GlyphCacheTest, OutlineGlyphsAreCapturedOnceInTheirOutlineBox) {
  // The stroke's growth on each side: the font matrix's scale x 2.1 x the
  // stroke width, in pixels; the capture starts at the floor of the box's
  // corner (the glyph stands at 100 100).
  const double grow = 0.125 * 2.1 * 8;
  const std::string w = common::FormatShortest(108 + grow - std::floor(100 - grow));
  const std::string h = common::FormatShortest(109 + grow - std::floor(100 - grow));
  const std::string filled =
      "can_cache_glyph 8 9; begin_glyph 8 9; fill; end_glyph 0; show_glyph 100 100 0; show_glyph 200 100 0";
  const std::string stroked = "can_cache_glyph " + w + " " + h + "; begin_glyph " + w + " " + h +
                              "; stroke; end_glyph 0; show_glyph 100 100 0; show_glyph 200 100 0";
  // A square 64 x 72 units from the origin, 8 units to the pixel, 80 wide:
  // as a charstring, and as a glyph program (width, set width, moveto,
  // three lines; words biased by 32768).
  const std::string type1 = "/FontType 1 def /Private 1 dict dup begin /lenIV -1 def end def "
                            "/CharStrings 2 dict dup begin /.notdef <8b8b0d0e> def "
                            "/a <8bdb0d8b8b15cb8b058bd305090e> def end def ";
  const std::string program = "/FontType 54321 def /CharStrings 2 dict dup begin /.notdef <0f> def "
                              "/a <008050 010000000000000000 0280008000 078040 068048 077fc0 0f> def end def ";
  struct CASE {
    const std::string& kind;
    const char* paint_type;
    const std::string& calls;
  } cases[] = {
      {type1, "0", filled},
      {type1, "2", stroked},
      {program, "0", filled},
      {program, "2", stroked},
  };
  for (const CASE& c : cases) {
    harness_device().clear();
    const std::string font = "/U 10 dict dup begin " + c.kind +
                             "/FontMatrix [0.125 0 0 0.125 0 0] def /FontBBox [-500 -500 500 500] def "
                             "/PaintType " + c.paint_type + " def /StrokeWidth -8 def " +
                             "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for " +
                             "Encoding 97 /a put end dodefinefont setfont ";
    EXPECT_EQ(run(font + "100 100 moveto (a) show 200 100 moveto (a) show currentpoint"), "210.0 100.0");
    EXPECT_EQ(glyph_calls(), c.calls) << c.kind << "PaintType " << c.paint_type;
  }
}

}  // namespace
}  // namespace q5::testing
