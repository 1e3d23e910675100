// The show machinery on the in-process interpreter: the nesting limits,
// the unwinding of every depth after an error, the operand rules of the
// xshow family and cshow, kshow ended by exit, origin snapping, rootfont
// inside a build and the metrics operators outside one.
#include <gtest/gtest.h>

#include "q5/core/vm/Collector.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

class ShowTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = register_font_harness_modules;
    harness_module.start = [] {
      start_graphics_harness();
      expose_internal_operator("dodefinefont");
    };
  }
};

// A Type 3 font /T (device coordinates, 1 unit = 1 pixel) whose BuildChar
// runs the procedure /build with the code on the stack; its glyphs are 10
// wide unless /build says otherwise.
const std::string kFont =
    "[1 0 0 1 0 0] setmatrix "
    "/build { pop 10 0 setcharwidth } def "
    "/T 10 dict dup begin /FontType 3 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 10 10] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { exch pop build } def end dodefinefont setfont ";

std::string show_run(const std::string& program) { return ps(stopping_error_handlers(true) + kFont + program); }

void expect_depths_back() {
  EXPECT_EQ(glyph_depth, 0);
  EXPECT_EQ(show_top, 0);
  EXPECT_EQ(charpath_acc.depth, 0);
}

TEST_F(ShowTest, FifthNestedBuildIsShowNesting) {
  // Each build shows the next code; four levels work, the fifth fails.
  const std::string nest = "/build { dup 100 lt { 1 add 1 string dup 0 4 -1 roll put show } { pop } ifelse 10 0 setcharwidth } def ";
  EXPECT_EQ(show_run(nest + "0 0 moveto (\\141) show currentpoint"), "10.0 0.0") << "four nested builds";
  ::testing::internal::CaptureStdout();
  const std::string stack = show_run(nest + "0 0 moveto { (\\140) show } stopped currentpoint");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stack, "(d) /limitcheck true 0.0 0.0");
  EXPECT_NE(printed.find("Show nesting"), std::string::npos) << printed;
  expect_depths_back();
  EXPECT_EQ(gstack_depth(), 1) << "every glyph gsave undone";
}

TEST_F(ShowTest, ErrorsUnwindEveryDepth) {
  // The error is raised inside the build, whose operands stay; the xshow
  // family and cshow put theirs back as the error passes them.
  struct Case {
    const char* program;
    const char* stack;
  } cases[] = {
      {"/build { pop gsave gsave 1 0 div } def 0 0 moveto { (ab) show } stopped", "1.0 0.0 /undefinedresult true"},
      {"/build { pop gsave 1 0 div } def 0 0 moveto { (ab) true charpath } stopped", "1.0 0.0 /undefinedresult true"},
      {"/build { pop nosuch } def { (ab) stringwidth } stopped", "(ab) /undefined true"},
      {"/build { pop 1 0 div } def 0 0 moveto { (ab) [1 2] xshow } stopped", "1.0 0.0 /undefinedresult (ab) [1 2] true"},
      {"/build { pop 1 0 div } def 0 0 moveto { {} (ab) cshow } stopped", "1.0 0.0 /undefinedresult {} (ab) true"},
      {"/build { pop 1 0 div } def 0 0 moveto { /x glyphshow } stopped", "1.0 0.0 /undefinedresult true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show_run(c.program), c.stack) << c.program;
    expect_depths_back();
    EXPECT_EQ(gstack_depth(), 1) << c.program;
  }
}

TEST_F(ShowTest, OperandRulesOfTheShowOperators) {
  struct Case {
    const char* program;
    const char* stack;
  } cases[] = {
      // Fewer numbers than glyphs: rangecheck before anything is shown.
      {"0 0 moveto { (abc) [1 2] xshow } stopped currentpoint", "(abc) [1 2] /rangecheck true 0.0 0.0"},
      {"0 0 moveto { (ab) [1 2 3] xyshow } stopped", "(ab) [1 2 3] /rangecheck true"},
      {"0 0 moveto (ab) [1 2 3 4] xyshow currentpoint", "4.0 6.0"},
      {"0 0 moveto (ab) {pop pop pop} cshow currentpoint", "0.0 0.0"},
      {"0 0 moveto {pop pop pop} (ab) cshow currentpoint", "0.0 0.0"},
      {"0 0 moveto { 1 (ab) cshow } stopped", "1 (ab) /typecheck true"},
      {"newpath { (a) show } stopped", "(a) /nocurrentpoint true"},
      {"newpath { 1 (a) [] kshow } stopped", "1 (a) [] /typecheck true"},
      {"{ 1 0 setcharwidth } stopped", "1 0 /undefined true"},
      {"{ 1 0 0 0 1 1 setcachedevice } stopped", "1 0 0 0 1 1 /undefined true"},
      {"0 0 moveto { 5 glyphshow } stopped", "5 /typecheck true"},
      // kshow ended by exit in its procedure stops quietly.
      {"0 0 moveto { pop 98 eq { exit } if } (abcd) kshow currentpoint", "20.0 0.0"},
      // A build that sets no width advances by 0.
      {"/build { pop } def 0 0 moveto (abc) show currentpoint", "0.0 0.0"},
      // stringwidth leaves the path and current point alone.
      {"3 4 moveto (abc) stringwidth currentpoint", "30.0 0.0 3.0 4.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show_run(c.program), c.stack) << c.program;
    expect_depths_back();
  }
}

TEST_F(ShowTest, OriginSnapsToWholePixelsAndAdvanceIsUnrounded) {
  // The build reports the device origin it was given.
  EXPECT_EQ(show_run("/build { pop 0 0 transform 10 0 setcharwidth } def 10.4 20.6 moveto (a) show "
                "currentpoint 10 mul round exch 10 mul round exch"),
            "10.0 21.0 204.0 206.0");
}

TEST_F(ShowTest, ImagesInsideGlyphBuildsAreDrawnOnUnselectedPages) {
  // The page is outside the selection: a plain image reaches no device,
  // one drawn by a glyph's build does (the glyph may be kept for later).
  const auto saved = image_hooks.page_not_selected;
  image_hooks.page_not_selected = [] { return true; };
  const std::string image = "gsave 1 1 8 [1 0 0 1 0 0] {<ff>} image grestore ";
  auto images_drawn = [] {
    int n = 0;
    for (const std::string& line : harness_device().log()) n += line == "begin_image";
    return n;
  };
  EXPECT_EQ(show_run(image + "/build { pop 10 0 setcharwidth " + image + "} def 0 0 moveto (a) show"), "");
  EXPECT_EQ(images_drawn(), 1);
  EXPECT_EQ(glyph_depth, 0);
  image_hooks.page_not_selected = saved;
  EXPECT_EQ(show_run(image), "");
  EXPECT_EQ(images_drawn(), 1) << "selected page: the plain image is drawn too";
}

TEST_F(ShowTest, RootfontAndCidFonts) {
  // rootfont inside a build: the font the show started with.
  EXPECT_EQ(show_run("/build { pop rootfont /FontType get 10 0 setcharwidth } def 0 0 moveto (a) show"), "3");
  // A CIDFont as the current font: show refuses it.
  EXPECT_EQ(show_run("/C 5 dict dup begin /CIDFontType 1 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 1 1] def "
                "end dodefinefont setfont 0 0 moveto { (a) show } stopped"),
            "(a) /invalidfont true");
}

}  // namespace
}  // namespace q5::testing
