// Composite fonts and type 54321 glyph programs on the in-process
// interpreter: bad composite fonts and strings raise their errors with the
// show stack and the current font back; the descent is bounded (a font
// naming itself in FDepVector included); glyph programs of every opcode draw
// the path that a Type 3 font drawing the same operations draws; components
// nest four levels, not five; programs that run past their string, bad
// CharStrings values and missing glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/InternalGlyphs.h"
#include "q5/fonts/Show.h"
#include "q5/fonts/tests/FontHarness.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// Logs the path of every fill, in device space to 1/100 of a pixel, and
// the line width, dash length and stroke adjustment of every stroke.
class PathDevice : public RecordingDevice {
public:
  std::string paths;
  void fill() override {
    for (const PATHNODE* p = gstate.path ? gstate.path->tail : nullptr; p; p = p->next)
      paths += std::to_string(p->kind) + ":" + std::to_string(std::lround(p->x * 100)) + "," +
               std::to_string(std::lround(p->y * 100)) + " ";
    paths += "fill; ";
    RecordingDevice::fill();
  }
  void stroke() override {
    log().push_back("stroke " + std::to_string(std::lround(gstate.linewidth * 100)) + " dash " +
                    std::to_string(gstate.dash.size) + " adjust " + std::to_string(gstate.strokeadjust));
  }
};

PathDevice& path_device() {
  static PathDevice device;
  return device;
}

class CompositeTest : public ::testing::Test {
protected:
  void SetUp() override {
    harness_module.register_module = register_font_harness_modules;
    harness_module.start = [] {
      start_graphics_harness();
      gstate.outdev = &path_device();
      path_device().paths.clear();
      path_device().clear();
      expose_internal_operator("dodefinefont");
    };
  }
};

// Type 3 leaves /L0 /L1 that push their (Id code) pairs into the array
// `log`, and a helper t0 (FMapType Encoding FDepVector -> dictionary).
const std::string kLeaves =
    "[1 0 0 1 0 0] setmatrix /log [] def "
    "/leaf { 10 dict begin /Id exch def /FontType 3 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 10 10] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { exch /Id get exch 2 array astore /log [ log aload pop counttomark 3 add -1 roll ] def "
    "  10 0 setcharwidth } def "
    "Id currentdict end dodefinefont } def "
    "/L0 0 leaf def /L1 1 leaf def "
    "/t0 { 12 dict begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def "
    "/FDepVector exch def /Encoding exch def /FMapType exch def currentdict end } def "
    // proc try -> the error's name, or /none; the operands are dropped
    "/try { stopped { /e exch def clear e } { clear /none } ifelse } def ";

std::string composite_run(const std::string& program) { return ps(stopping_error_handlers(true) + kLeaves + program); }

TEST_F(CompositeTest, LeavesLogTheirCodes) {
  // The harness's own check that the log works, with an escape kept across
  // characters and a shift back.
  EXPECT_EQ(composite_run("/F 3 [0 1] [L0 L1] t0 dodefinefont setfont 0 0 moveto <41 ff 01 42 43> show log currentpoint"),
            "[[0 65] [1 66] [1 67]] 30.0 0.0");
}

TEST_F(CompositeTest, BadFontsAndStringsRaiseWithShowStateBack) {
  struct Case {
    const char* font;    // makes the dictionary for dodefinefont
    const char* string;  // shown
    const char* error;
  } cases[] = {
      // Strings that end inside a code.
      {"2 [0 1] [L0 L1] t0", "<01>", "/rangecheck"},
      {"2 [0 1] [L0 L1] t0", "<00 41 01>", "/rangecheck"},
      {"5 [0 1] [L0 L1] t0", "<00>", "/rangecheck"},
      {"3 [0 1] [L0 L1] t0", "<41 ff>", "/rangecheck"},
      {"7 [0 1] [L0 L1] t0", "<ff ff>", "/rangecheck"},
      {"6 [0 1] [L0 L1] t0 dup /SubsVector <01 4000> put", "<00>", "/rangecheck"},
      // Descendants beyond FDepVector, Encoding entries that are wrong.
      {"2 [0 5] [L0 L1] t0", "<01 41>", "/rangecheck"},
      {"2 [0 1] [L0 L1] t0", "<02 41>", "/invalidfont"},
      {"2 [0 /x] [L0 L1] t0", "<01 41>", "/invalidfont"},
      {"4 [0] [L0 L1] t0", "<c1>", "/invalidfont"},
      // Bad escape codes and SubsVectors.
      {"3 [0 1] [L0 L1] t0 dup /EscChar (a) put", "<41>", "/invalidfont"},
      {"3 [0 1] [L0 L1] t0 dup /EscChar 300 put", "<41>", "/invalidfont"},
      {"8 [0 1] [L0 L1] t0 dup /ShiftIn /x put", "<41>", "/invalidfont"},
      {"6 [0 1] [L0 L1] t0 dup /SubsVector <04 00000000 40> put", "<00 00 00 00 00>", "/invalidfont"},
      {"6 [0 1] [L0 L1] t0 dup /SubsVector <01 40> put", "<00 41>", "/rangecheck"},
      // A descendant that is not a defined font.
      {"2 [0 1] [L0 5] t0", "<01 41>", "/typecheck"},
      {"2 [0 1] [L0 1 dict] t0", "<01 41>", "/invalidfont"},
  };
  for (const Case& c : cases) {
    const std::string program = std::string("/F /F ") + c.font +
                                " dodefinefont def F setfont 0 0 moveto { " + c.string +
                                " show } try currentfont F eq";
    EXPECT_EQ(composite_run(program), std::string(c.error) + " true") << c.font << " " << c.string;
    EXPECT_EQ(show_top, 0) << c.font;
    EXPECT_EQ(glyph_depth, 0) << c.font;
    EXPECT_EQ(gstack_depth(), 1) << c.font;
  }
}

TEST_F(CompositeTest, OperatorsOverCompositeFontsEndTheirShows) {
  struct Case {
    const char* program;
    const char* stack;
  } cases[] = {
      // cshow runs its procedure under the leaf, then the root is back.
      {"F setfont 0 0 moveto { pop pop pop currentfont /Id get } <01 41 00 42> cshow currentfont F eq",
       "1 0 true"},
      {"F setfont <01 41 00 42 01 43> stringwidth", "30.0 0.0"},
      {"F setfont 0 0 moveto <01 41 00 42> [5 7] xshow currentpoint", "12.0 0.0"},
      {"F setfont 0 0 moveto { <01 41 00 42> [5] xshow } stopped 4 { pop } repeat currentpoint currentfont F eq",
       "5.0 0.0 true"},
      {"F setfont 0 0 moveto { {} <01 41> kshow } try", "/invalidfont"},
      {"F setfont 0 0 moveto { /A glyphshow } stopped", "/A /invalidfont true"},
      {"F setfont 0 0 moveto <01 41 00 42> true charpath currentpoint currentfont F eq", "20.0 0.0 true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composite_run(std::string("/F /F 2 [0 1] [L0 L1] t0 dodefinefont def ") + c.program), c.stack) << c.program;
    EXPECT_EQ(show_top, 0) << c.program;
  }
}

TEST_F(CompositeTest, DescentIsBoundedBySelfReferenceAndDepth) {
  // A modal font naming itself descends at show_begin; a chain of 8/8 fonts
  // four deep works, five deep does not.
  EXPECT_EQ(composite_run("/F /F 3 [0] [L0] t0 dodefinefont def F /FDepVector get 0 F put "
                "F setfont 0 0 moveto { <41> show } try currentfont F eq"),
            "/limitcheck true");
  EXPECT_EQ(composite_run("/F /F 2 [0] [L0] t0 dodefinefont def F /FDepVector get 0 F put "
                "F setfont 0 0 moveto { <00 00 00 00 00 41> show } try currentfont F eq"),
            "/limitcheck true");
  const std::string chain = "/C L0 def 1 1 4 { pop /C /X 2 [0] [C] t0 dodefinefont def } for ";
  EXPECT_EQ(composite_run(chain + "C setfont 0 0 moveto <00 00 00 00 41> show log"), "[[0 65]]");
  EXPECT_EQ(composite_run(chain + "/C /X 2 [0] [C] t0 dodefinefont def "
                        "C setfont 0 0 moveto { <00 00 00 00 00 41> show } try"),
            "/limitcheck");
  EXPECT_EQ(show_top, 0);
}

// ---- glyph programs ----

struct GLYPH_BYTES {
  std::vector<std::uint8_t> b;
  GLYPH_BYTES& op(int o) {
    b.push_back(static_cast<std::uint8_t>(o));
    return *this;
  }
  GLYPH_BYTES& w(int v) {
    const int u = v + 32768;
    b.push_back(static_cast<std::uint8_t>(u >> 8));
    b.push_back(static_cast<std::uint8_t>(u & 255));
    return *this;
  }
  GLYPH_BYTES& s(int v) {
    b.push_back(static_cast<std::uint8_t>(v + 128));
    return *this;
  }
  GLYPH_BYTES& name(const std::string& n) {
    b.push_back(static_cast<std::uint8_t>(n.size()));
    b.insert(b.end(), n.begin(), n.end());
    return *this;
  }
  GLYPH_BYTES& component(int a, int bb, int c, int d, const std::string& n) {
    return op(GOP_COMPONENT).w(a).w(bb).w(c).w(d).name(n);
  }
  // The usual start: width, then setcharwidth over an unused box.
  GLYPH_BYTES& start(int width) {
    op(GOP_WIDTH).w(width).op(GOP_SETWIDTH);
    for (int i = 0; i < 8; ++i) b.push_back(0);
    return *this;
  }
  std::string hex() const {
    static const char* digits = "0123456789abcdef";
    std::string h = "<";
    for (std::uint8_t c : b) {
      h += digits[c >> 4];
      h += digits[c & 15];
    }
    return h + ">";
  }
};

// A type 54321 font /G with CharStrings given as "/name value" pairs, codes
// 65.. mapped to /A.. ; device space, one unit a pixel.
std::string internal_font(const std::string& char_strings, const std::string& extra = "") {
  return "[1 0 0 1 0 0] setmatrix "
         "/G 10 dict begin /FontType 54321 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 100 100] def "
         "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
         "Encoding 65 /A put Encoding 66 /B put Encoding 67 /C put " +
         extra + " /CharStrings 10 dict dup begin [ " + char_strings +
         " ] aload length 2 idiv { def } repeat end def currentdict end dodefinefont setfont ";
}


TEST_F(CompositeTest, GlyphProgramsDrawWhatTheirOperationsDraw) {
  // Each program against a Type 3 BuildChar running the same operations.
  struct Case {
    GLYPH_BYTES program;
    const char* operations;
  } cases[] = {
      {GLYPH_BYTES().start(50).op(GOP_MOVETO).w(10).w(-20).op(GOP_LINETO).w(300).w(40).op(GOP_END),
       "10 -20 moveto 300 40 lineto"},
      {GLYPH_BYTES().start(50).op(GOP_MOVETO).w(0).w(0).op(GOP_CURVETO).w(1).w(2).w(-3).w(4).w(5).w(-32768).op(GOP_END),
       "0 0 moveto 1 2 -3 4 5 -32768 curveto"},
      {GLYPH_BYTES().start(50).op(GOP_MOVETO).w(5).w(5).op(GOP_VLINE_W).w(1000).op(GOP_HLINE_W).w(-700)
           .op(GOP_VLINE_B).s(-128).op(GOP_HLINE_B).s(127).op(GOP_END),
       "5 5 moveto 0 1000 rlineto -700 0 rlineto 0 -128 rlineto 127 0 rlineto"},
      {GLYPH_BYTES().start(50).op(GOP_MOVETO).w(1).w(1).op(GOP_RLINETO_B).s(3).s(-4).op(GOP_RCURVETO_B).s(1).s(2)
           .s(3).s(4).s(5).s(6).op(GOP_RLINETO_W).w(32767).w(-5).op(GOP_RCURVETO_W).w(10).w(20).w(30).w(40)
           .w(50).w(60).op(GOP_END),
       "1 1 moveto 3 -4 rlineto 1 2 3 4 5 6 rcurveto 32767 -5 rlineto 10 20 30 40 50 60 rcurveto"},
      // A component: translate c d, scale a/256 b/256, its own path, back.
      {GLYPH_BYTES().start(50).op(GOP_MOVETO).w(0).w(0).op(GOP_LINETO).w(1).w(1)
           .component(512, 128, 100, 50, "B").op(GOP_MOVETO).w(7).w(7).op(GOP_END),
       "0 0 moveto 1 1 lineto 100 50 translate 2 0.5 scale 10 10 moveto 20 0 rlineto "
       "0.5 2 scale -100 -50 translate 7 7 moveto"},
  };
  // /B is the component's own glyph: a moveto and a horizontal line.
  const std::string b = GLYPH_BYTES().op(GOP_MOVETO).w(10).w(10).op(GOP_HLINE_B).s(20).op(GOP_END).hex();
  for (const Case& c : cases) {
    const std::string ours = composite_run(internal_font("/A " + c.program.hex() + " /B " + b) + "0 0 moveto (A) show");
    const std::string our_paths = path_device().paths;
    const std::string ops = c.operations;
    const std::string theirs = composite_run("[1 0 0 1 0 0] setmatrix /T 10 dict begin /FontType 3 def "
                                   "/FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 1 1] def "
                                   "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
                                   "/BuildChar { pop pop 50 0 setcharwidth " + ops + " fill } def "
                                   "currentdict end dodefinefont setfont 0 0 moveto (A) show");
    EXPECT_EQ(our_paths, path_device().paths) << c.operations;
    EXPECT_NE(our_paths, "") << c.operations;
    EXPECT_EQ(ours, "") << c.operations;
    EXPECT_EQ(theirs, "") << c.operations;
  }
}

TEST_F(CompositeTest, GlyphProgramWidthsAndEnds) {
  const std::string box = GLYPH_BYTES().start(40).op(GOP_MOVETO).w(0).w(0).op(GOP_RLINETO_B).s(10).s(0)
                              .op(GOP_RLINETO_B).s(0).s(10).op(GOP_END).hex();
  struct Case {
    std::string font;
    const char* program;
    const char* stack;
  } cases[] = {
      {internal_font("/A " + box), "0 0 moveto (AA) show currentpoint", "80.0 0.0"},
      {internal_font("/A " + box), "(AA) stringwidth", "80.0 0.0"},
      // Metrics replaces the program's width; a Metrics entry of another
      // kind is a bad font.
      {internal_font("/A " + box, "/Metrics 1 dict dup /A 25 put def"), "0 0 moveto (A) show currentpoint", "25.0 0.0"},
      {internal_font("/A " + box, "/Metrics 1 dict dup /A (x) put def"), "0 0 moveto { (A) show } try",
       "/invalidfont"},
      // A procedure glyph runs with the font on the dictionary stack.
      {internal_font("/A { FontBBox 2 get 0 setcharwidth }"), "0 0 moveto (A) show currentpoint countdictstack",
       "100.0 0.0 3"},
      // A missing glyph takes .notdef; without one the font is bad.
      {internal_font("/.notdef " + box), "0 0 moveto (B) show currentpoint", "40.0 0.0"},
      {internal_font("/A " + box), "0 0 moveto { (B) show } try", "/invalidfont"},
      {internal_font("/A 5"), "0 0 moveto { (A) show } try", "/invalidfont"},
      // A program that runs past its string is a bad font, whatever the
      // operation it is inside; an unknown opcode ends the glyph unpainted
      // (charpath keeps only the point after it).
      {internal_font("/A <" + box.substr(1, 10) + ">"), "0 0 moveto { (A) show } try", "/invalidfont"},
      {internal_font("/A " + GLYPH_BYTES().start(40).op(GOP_MOVETO).w(1).hex()), "0 0 moveto { (A) show } try",
       "/invalidfont"},
      {internal_font("/A " + GLYPH_BYTES().start(40).op(GOP_COMPONENT).w(256).w(256).w(0).w(0).op(9).hex()),
       "0 0 moveto { (A) show } try", "/invalidfont"},
      {internal_font("/A " + GLYPH_BYTES().start(40).op(GOP_MOVETO).w(0).w(0).op(GOP_LINETO).w(9).w(9).op(99).hex()),
       "0 0 moveto (A) false charpath pathbbox currentpoint", "40.0 0.0 40.0 0.0 40.0 0.0"},
      // A procedure placed as a component draws under the component's
      // matrix and returns to the program.
      {internal_font("/A " + GLYPH_BYTES().start(40).component(512, 256, 3, 0, "P").op(GOP_MOVETO).w(0).w(9)
                                 .op(GOP_HLINE_B).s(1).op(GOP_END).hex() +
                     " /P { 0 0 moveto 5 0 rlineto 0 5 rlineto }"),
       "0 0 moveto (A) false charpath pathbbox", "0.0 0.0 13.0 9.0"},
      // Without CharStrings there is no glyph to build.
      {"[1 0 0 1 0 0] setmatrix /G 4 dict dup begin /FontType 54321 def /FontMatrix [1 0 0 1 0 0] def "
       "/FontBBox [0 0 1 1] def /Encoding [/A] def end dodefinefont setfont ",
       "0 0 moveto { <00> show } try", "/invalidfont"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composite_run(c.font + c.program), c.stack) << c.font << c.program;
    EXPECT_EQ(glyph_depth, 0);
    EXPECT_EQ(gstack_depth(), 1) << c.program;
  }
}

TEST_F(CompositeTest, ComponentsNestFourLevelsNotFive) {
  // /A places /B, /B places /C ... each component one level deeper.
  auto chain = [](int levels) {
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    std::string cs;
    for (int i = 0; i <= levels; ++i) {
      GLYPH_BYTES g;
      if (i == 0) g.start(30);
      if (i < levels) g.component(256, 256, 1, 0, names[i + 1]);
      else g.op(GOP_MOVETO).w(0).w(0).op(GOP_RLINETO_B).s(5).s(5);
      g.op(GOP_END);
      cs += std::string("/") + names[i] + " " + g.hex() + " ";
    }
    return cs;
  };
  EXPECT_EQ(composite_run(internal_font(chain(4)) + "0 0 moveto (A) false charpath pathbbox currentpoint"),
            "4.0 0.0 9.0 5.0 30.0 0.0");
  ::testing::internal::CaptureStdout();
  const std::string five = composite_run(internal_font(chain(5)) + "0 0 moveto { (A) show } stopped");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(five.substr(five.find('/')), "/limitcheck true");
  EXPECT_NE(printed.find("BuildInternal nesting"), std::string::npos) << printed;
  EXPECT_EQ(glyph_depth, 0);
  EXPECT_EQ(gstack_depth(), 1);
}

TEST_F(CompositeTest, ComponentsPlacingManyOthersAreBounded) {
  // 200 x 200 x 200 x 200 placements: refused once the glyph's budget of
  // operations is spent, not run for hours.
  auto placing = [](const char* next) {
    GLYPH_BYTES g;
    for (int i = 0; i < 200; ++i) g.component(256, 256, 0, 0, next);
    return g.op(GOP_END).hex();
  };
  const std::string a = GLYPH_BYTES().start(10).component(256, 256, 0, 0, "B").op(GOP_END).hex();
  EXPECT_EQ(composite_run(internal_font("/A " + a + " /B " + placing("C") + " /C " + placing("D") + " /D " + placing("E") +
                              " /E " + GLYPH_BYTES().op(GOP_END).hex()) +
                "0 0 moveto { (A) show } try"),
            "/limitcheck");
  EXPECT_EQ(glyph_depth, 0);
}

TEST_F(CompositeTest, PaintTypeTwoStrokesWithTheFontsWidth) {
  // The stroke the device is asked for runs with |StrokeWidth| in the
  // glyph's space, undashed and stroke-adjusted whatever the page set; a
  // paint type other than 0 or 2 is a bad font.
  const std::string tri = GLYPH_BYTES().start(40).op(GOP_MOVETO).w(0).w(0).op(GOP_RLINETO_B).s(30).s(0)
                              .op(GOP_RLINETO_B).s(0).s(30).op(GOP_END).hex();
  struct Case {
    const char* extra;
    const char* stack;
    const char* painted;
  } cases[] = {
      {"/PaintType 2 def /StrokeWidth -4 def", "/none", "stroke 400 dash 0 adjust 1"},
      {"/PaintType 0 def", "/none", "fill"},
      {"/PaintType 3 def", "/invalidfont", ""},
      {"/PaintType 2 def", "/invalidfont", ""},
  };
  for (const Case& c : cases) {
    const std::string out =
        composite_run(internal_font("/A " + tri, c.extra) + "[3 2] 0 setdash false setstrokeadjust 0 0 moveto { (A) show } try");
    EXPECT_EQ(out, c.stack) << c.extra;
    std::string painted;
    for (const std::string& line : path_device().log())
      if (line.rfind("stroke", 0) == 0 || line == "fill") painted += line;
    EXPECT_EQ(painted, c.painted) << c.extra;
  }
}

TEST_F(CompositeTest, MissingGlyphWarningNamesTheGlyph) {
  const std::string box = GLYPH_BYTES().start(40).op(GOP_END).hex();
  ::testing::internal::CaptureStdout();
  composite_run(internal_font("/.notdef " + box) + "0 0 moveto (C) show");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("karakter hiányzik a fontból: C!"), std::string::npos) << printed;
}

}  // namespace
}  // namespace q5::testing
