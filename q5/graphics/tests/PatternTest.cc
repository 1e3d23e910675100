// Patterns and forms: the instantiated pattern, setpattern, the cells
// pattern_fill runs (logged by PaintProc against the lattice worked out
// here by brute force), the colour an uncoloured pattern paints with, the
// cell cap, Ctrl+C, execform's stack rule, and the errors of bad
// dictionaries. A recording device that hands pattern fills to
// pattern_fill is current; the pictures themselves are compared with
// Ghostscript's by the raster device's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "q5/core/host/Interrupts.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// Paints pattern fills through pattern_fill and records everything else.
class PatternDevice : public RecordingDevice {
public:
  void fill() override { paint(RULE_NONZERO); }
  void eofill() override { paint(RULE_EVENODD); }
  // Sets Ctrl+C at the next pattern fill.
  bool interrupt_next_fill = false;

private:
  void paint(int rule) {
    if (gstate.pattern_kind == 0) {
      rule == RULE_EVENODD ? RecordingDevice::eofill() : RecordingDevice::fill();
      return;
    }
    if (interrupt_next_fill) set_interrupt(kInterruptCtrlC);
    pattern_fill(rule, this);
  }
};

PatternDevice& pattern_device() {
  static PatternDevice device;
  return device;
}

class PatternTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_graphics_harness();
    harness_module.start = [] {
      start_graphics_harness();
      gstate.outdev = &pattern_device();
      pattern_device().clear();
      pattern_device().interrupt_next_fill = false;
    };
  }
};

// A program and the stack it leaves (programs built from pieces).
struct CASE {
  std::string program, stack;
};

std::string pattern_run(const std::string& program) { return ps_stopping(kDictSyntax + program); }
// The same with the name of each error pushed before it stops.
std::string run_named(const std::string& program) { return ps(stopping_error_handlers(true) + kDictSyntax + program); }
std::string pattern_error_of(const std::string& program) { return ps_error(kDictSyntax + program); }

// A tiling pattern dictionary with the given entries changed or added.
std::string pattern_dict(const std::string& entries) {
  return "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 20 "
         "/PaintProc { pop } " + entries + " >> ";
}

TEST_F(PatternTest, MakepatternGivesAReadOnlyInstance) {
  const CASE cases[] = {
      {("/p " + pattern_dict("/Extra 7") + "matrix makepattern def "
        "p /Extra get p wcheck p rcheck p /Implementation get length p /Implementation get 1 get type"),
       "7 false true 2 gstatetype"},
      // Each instance has its own identity; the given dictionary is untouched.
      {("/d " + pattern_dict("") + "def d matrix makepattern /Implementation get 0 get "
        "d matrix makepattern /Implementation get 0 get ne d /Implementation known"),
       "true false"},
      // A shading pattern needs no tiling entries.
      {"<< /PatternType 2 /Shading 5 >> matrix makepattern /Implementation known", "true"},
      // setcolor takes only instances.
      {"/Pattern setcolorspace << >> { setcolor } stopped exch pop", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_run(c.program), c.stack) << c.program;
}

TEST_F(PatternTest, SetpatternMakesAPatternSpaceOfTheCurrentOne) {
  const std::string p = "/p " + pattern_dict("") + "matrix makepattern def ";
  const std::string u = "/u " + pattern_dict("/PaintType 2") + "matrix makepattern def ";
  const CASE cases[] = {
      {(p + "0.5 setgray p setpattern currentcolorspace currentcolor p eq"), "[/Pattern [/DeviceGray]] true"},
      {(u + "0 0 1 setrgbcolor 1 0 0 u setpattern currentcolorspace currentcolor pop"),
       "[/Pattern [/DeviceRGB]] 1.0 0.0 0.0"},
      // Already a pattern space: it stays.
      {(u + "[/Pattern /DeviceCMYK] setcolorspace 0 0 0 1 u setpattern currentcolorspace"),
       "[/Pattern /DeviceCMYK]"},
      // An error leaves the colour state as it was.
      {"0.25 setgray << >> { setpattern } stopped pop pop currentcolorspace currentgray", "[/DeviceGray] 0.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_run(c.program), c.stack) << c.program;
}

// ---- the lattice ----

struct LATTICE_CASE {
  const char* name;
  double bbox[4];
  double xstep, ystep;
  double tx, ty;       // the pattern matrix's translation
  double fill[4];      // x y width height of the filled rectangle
};

// The cells whose box overlaps the fill with some area, row by row.
std::string expected_cells(const LATTICE_CASE& c) {
  std::string s;
  const double fx1 = c.fill[0] + c.fill[2], fy1 = c.fill[1] + c.fill[3];
  for (int j = -1500; j <= 1500; ++j) {
    for (int i = -1500; i <= 1500; ++i) {
      const double x0 = c.bbox[0] + i * c.xstep + c.tx, x1 = c.bbox[2] + i * c.xstep + c.tx;
      const double y0 = c.bbox[1] + j * c.ystep + c.ty, y1 = c.bbox[3] + j * c.ystep + c.ty;
      if (x1 > c.fill[0] && x0 < fx1 && y1 > c.fill[1] && y0 < fy1)
        s += (s.empty() ? "[" : " [") + std::to_string(i) + " " + std::to_string(j) + "]";
    }
  }
  return "[" + s + "]";
}

std::string number(double v) { return common::FormatShortest(v); }

// The program: PaintProc logs its cell as (i, j), read back from its CTM
// through the pattern space's matrix M0.
std::string lattice_program(const LATTICE_CASE& c) {
  const std::string box = "[" + number(c.bbox[0]) + " " + number(c.bbox[1]) + " " + number(c.bbox[2]) + " " +
                          number(c.bbox[3]) + "]";
  const std::string pm = "[1 0 0 1 " + number(c.tx) + " " + number(c.ty) + "]";
  return "/L 2000 array def /n 0 def "
         "/M0 gsave " + pm + " concat matrix currentmatrix grestore def "
         "/p << /PatternType 1 /PaintType 1 /TilingType 1 /BBox " + box +
         " /XStep " + number(c.xstep) + " /YStep " + number(c.ystep) +
         " /PaintProc { pop 0 0 transform M0 itransform " + number(c.ystep) + " div round cvi exch " +
         number(c.xstep) + " div round cvi exch 2 array astore L n 3 -1 roll put /n n 1 add def } >> " + pm +
         " makepattern def p setpattern " + number(c.fill[0]) + " " + number(c.fill[1]) + " " + number(c.fill[2]) +
         " " + number(c.fill[3]) + " rectfill L 0 n getinterval";
}

TEST_F(PatternTest, PaintProcRunsOncePerCellOfTheLattice) {
  const LATTICE_CASE cases[] = {
      {"plain", {0, 0, 10, 10}, 20, 20, 0, 0, {5, 5, 100, 50}},
      {"translated pattern matrix", {0, 0, 10, 10}, 20, 20, 10, 20, {5, 5, 100, 50}},
      {"far from the origin", {0, 0, 10, 10}, 20, 20, -9997, -19993, {3, 7, 35, 25}},
      {"cells larger than the step", {-5, -5, 30, 30}, 20, 15, 0, 0, {7, 9, 60, 40}},
      {"negative steps", {0, 0, 10, 10}, -20, -25, 3, 4, {5, 5, 100, 50}},
      {"fill inside one cell", {0, 0, 40, 40}, 50, 50, 0, 0, {105, 110, 10, 10}},
  };
  for (const LATTICE_CASE& c : cases)
    EXPECT_EQ(pattern_run(lattice_program(c)), expected_cells(c)) << c.name << "\n" << lattice_program(c);
}

// An uncoloured pattern's cells paint in the colour given with it, in the
// space under the pattern; a coloured one keeps its own state's colour.
TEST_F(PatternTest, PaintProcSeesTheColourOfItsKind) {
  const std::string log = "/L 10 array def /n 0 def /note { L n 3 -1 roll put /n n 1 add def } def ";
  const CASE cases[] = {
      {(log + "/u " + pattern_dict("/PaintType 2 /PaintProc { pop currentcolorspace currentrgbcolor 4 array astore "
                                   "note }") +
        "matrix makepattern def [/Pattern /DeviceRGB] setcolorspace 1 0 0 u setcolor 0 0 5 5 rectfill L 0 n getinterval"),
       "[[[/DeviceRGB] 1.0 0.0 0.0]]"},
      // The same under an Indexed base: the index is painted.
      {(log + "/u " + pattern_dict("/PaintType 2 /PaintProc { pop currentcolor currentrgbcolor 4 array astore note }") +
        "matrix makepattern def [/Pattern [/Indexed /DeviceRGB 1 <00ff00 0000ff>]] setcolorspace 1 u setcolor "
        "0 0 5 5 rectfill L 0 n getinterval"),
       "[[1 0.0 0.0 1.0]]"},
      {(log + "0.3 setgray /c " + pattern_dict("/PaintProc { pop currentgray note }") +
        "matrix makepattern def 0.9 setgray c setpattern 0 0 5 5 rectfill L 0 get 0.3 sub abs 1e-6 lt n"),
       "true 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_run(c.program), c.stack) << c.program;
}

TEST_F(PatternTest, AFillOfTooManyCellsIsALimitcheck) {
  const int depth = (ps(""), gstack_depth());
  const std::int64_t before = pattern_cells_visited();
  // Ten thousand million cells: refused before any runs; the path stays.
  EXPECT_EQ(run_named("/p " + pattern_dict("/BBox [0 0 0.005 0.005] /XStep 0.01 /YStep 0.01") +
                        "matrix makepattern def p setpattern "
                        "newpath 0 0 moveto 1000 0 lineto 1000 1000 lineto closepath { fill } stopped pathbbox"),
            "/limitcheck true 0.0 0.0 1000.0 1000.0");
  EXPECT_EQ(pattern_cells_visited(), before);
  EXPECT_EQ(gstack_depth(), depth);
  // Steps far below a device pixel are no degenerate space: still too many.
  EXPECT_EQ(run_named("/p " + pattern_dict("/BBox [0 0 1e-30 1e-30] /XStep 1e-30 /YStep 1e-30") +
                      "matrix makepattern def p setpattern { 0 0 100 100 rectfill } stopped"),
            "0 0 100 100 /limitcheck true");
  // Nested fills share the budget: three million outer cells (the page at a
  // step of 0.4), then the first one's own fill of 1.4 million inner cells
  // goes over it.
  const std::int64_t before_nested = pattern_cells_visited();
  const std::string nested =
      run_named("/inner " + pattern_dict("/BBox [-600 -600 600 600] /XStep 1 /YStep 1") + "matrix makepattern def "
                "/outer " + pattern_dict("/BBox [0 0 0.4 0.4] /XStep 0.4 /YStep 0.4 "
                                         "/PaintProc { pop inner setpattern 0 0 0.4 0.4 rectfill }") +
                "matrix makepattern def outer setpattern { 0 0 595 850 rectfill } stopped");
  EXPECT_TRUE(nested.ends_with("/limitcheck true")) << nested;
  EXPECT_EQ(gstack_depth(), depth);
  // The outer row of empty cells touching the page's edge, then one cell:
  // no inner cell ran.
  EXPECT_LT(pattern_cells_visited() - before_nested, 3000);
}

// Cells whose clip is empty run no PostScript; the loop itself stops at
// Ctrl+C. Here no cell meets the thin diagonal band.
TEST_F(PatternTest, CtrlCStopsTheCellLoop) {
  fresh_interpreter();
  pattern_device().interrupt_next_fill = true;
  const std::int64_t before = pattern_cells_visited();
  eval(kDictSyntax + "/p " + pattern_dict("/BBox [0 0 1 1] /XStep 100 /YStep 100") +
       "matrix makepattern def p setpattern "
       "newpath 50 0 moveto 550 500 lineto 551 500 lineto 51 0 lineto closepath fill");
  clear_interrupt(kInterruptCtrlC);
  EXPECT_EQ(pattern_cells_visited() - before, 0);
  // The same fill without Ctrl+C visits every cell of the band's box.
  pattern_device().interrupt_next_fill = false;
  EXPECT_EQ(ps(kDictSyntax + "/p " + pattern_dict("/BBox [0 0 1 1] /XStep 100 /YStep 100 /PaintProc { pop 1 }") +
               "matrix makepattern def p setpattern "
               "newpath 50 0 moveto 550 500 lineto 551 500 lineto 51 0 lineto closepath fill count"),
            "0");
  EXPECT_GE(pattern_cells_visited() - before, 25);
}

TEST_F(PatternTest, BadPatternsAreRefusedWithTheOperandsKept) {
  const StackCase errors[] = {
      {"/XStep 0", "/rangecheck"},          {"/YStep 0.0", "/rangecheck"},
      {"/BBox [5 0 5 10]", "/rangecheck"},  {"/BBox [0 10 10 0]", "/rangecheck"},
      {"/BBox [0 0 10]", "/rangecheck"},    {"/BBox 5", "/typecheck"},
      {"/BBox [0 0 10 (x)]", "/typecheck"}, {"/BBox [0 0 10 10] noaccess", "/invalidaccess"},
      {"/PatternType 3", "/rangecheck"},    {"/PaintType 0", "/rangecheck"},
      {"/TilingType 4", "/rangecheck"},     {"/PaintProc 5", "/typecheck"},
      {"/XStep (a)", "/typecheck"},         {"/PatternType (1)", "/typecheck"},
  };
  for (const StackCase& c : errors) {
    const std::string program = "1 setlinewidth 0 0 moveto " + pattern_dict(c.program) +
                                "matrix { makepattern } stopped 4 2 roll type exch type exch currentpoint";
    EXPECT_EQ(run_named(program), std::string(c.stack) + " true dicttype arraytype 0.0 0.0") << c.program;
  }
  // A missing step is undefined; a bad matrix a typecheck.
  EXPECT_EQ(pattern_error_of("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /YStep 1 /PaintProc {} >> "
                     "matrix makepattern"),
            "/undefined");
  EXPECT_EQ(pattern_error_of(pattern_dict("") + "5 makepattern"), "/typecheck");
  EXPECT_EQ(pattern_error_of("5 matrix makepattern"), "/typecheck");
}

// An error in PaintProc returns to the stack of graphics states of before
// the fill, the current path kept.
TEST_F(PatternTest, APaintProcErrorRestoresTheStateStack) {
  const int depth = (ps(""), gstack_depth());
  EXPECT_EQ(run_named("/p " + pattern_dict("/PaintProc { pop nosuchname }") +
                        "matrix makepattern def p setpattern 2 setlinewidth "
                        "newpath 0 0 moveto 100 0 lineto 0 100 lineto closepath "
                        "{ fill } stopped currentlinewidth currentpoint"),
            "/undefined true 2.0 0.0 0.0");
  EXPECT_EQ(gstack_depth(), depth);
}

// ---- forms ----

std::string form_dict(const std::string& entries) {
  return "<< /FormType 1 /BBox [0 0 10 10] /Matrix [1 0 0 1 0 0] /PaintProc { pop } " + entries + " >> ";
}

TEST_F(PatternTest, ExecformLeavesTheStackOneShorter) {
  const std::string nested = "/n 0 def /inner " + form_dict("/PaintProc { pop /n n 1 add def 5 }") + "def ";
  const CASE cases[] = {
      {("1 2 " + form_dict("/PaintProc { 3 4 5 }") + "execform count"), "1 2 2"},
      {("1 2 " + form_dict("/PaintProc { pop pop }") + "execform count"), "1 1"},
      // PaintProc finds the form on the stack and no current path.
      {(form_dict("/PaintProc { type /dicttype eq /t exch def { currentpoint } stopped /s exch def }") +
        "execform t s"),
       "true true"},
      // Afterwards the graphics state and the path are as before.
      {("3 setlinewidth 0 0 moveto " + form_dict("/PaintProc { pop 9 setlinewidth 4 4 moveto 10 10 lineto }") +
        "execform currentlinewidth currentpoint"),
       "3.0 0.0 0.0"},
      // PaintProc runs in form space: the Matrix concatenated to the CTM.
      {(form_dict("/Matrix [2 0 0 2 5 5] /PaintProc { pop 1 1 transform /y exch def /x exch def }") +
        "execform gsave [2 0 0 2 5 5] concat 1 1 transform grestore y sub abs 1e-9 lt exch x sub abs 1e-9 lt"),
       "true true"},
      // Nested forms.
      {(nested + form_dict("/PaintProc { pop inner execform 6 inner execform }") + "execform n count"),
       "2 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_run(c.program), c.stack) << c.program;
}

TEST_F(PatternTest, BadFormsAndFormErrors) {
  const StackCase errors[] = {
      {"/FormType 2", "/rangecheck"},      {"/BBox [0 0 1]", "/rangecheck"}, {"/BBox 1", "/typecheck"},
      {"/Matrix 5", "/typecheck"},         {"/Matrix [1 0 0 1 0]", "/typecheck"},
      {"/XUID 5", "/typecheck"},           {"/PaintProc [1]", "/typecheck"},
  };
  for (const StackCase& c : errors) {
    EXPECT_EQ(run_named("7 " + form_dict(c.program) + "{ execform } stopped 3 -1 roll type count"),
              std::string("7 ") + c.stack + " true dicttype 4")
        << c.program;
  }
  EXPECT_EQ(pattern_error_of("<< /BBox [0 0 1 1] /Matrix [1 0 0 1 0 0] /PaintProc {} >> execform"), "/undefined");
  EXPECT_EQ(pattern_error_of("5 execform"), "/typecheck");
  // An error in PaintProc: the stack is cut below the form (the error's
  // name with it, as the handler pushed it before stop unwound through
  // execform), the graphics states as before.
  const int depth = (ps(""), gstack_depth());
  EXPECT_EQ(run_named("7 1 setlinewidth " + form_dict("/PaintProc { 8 9 3 setlinewidth 1 0 div }") +
                        "{ execform } stopped currentlinewidth count"),
            "7 true 1.0 3");
  EXPECT_EQ(gstack_depth(), depth);
}

// The user-path cache is not kept, but its parameter is: blimit is the
// user parameter MaxUPathItem (so save and restore keep it with the others).
TEST_F(PatternTest, UserPathCacheParameters) {
  const StackCase cases[] = {
      {"ucachestatus", "-mark- 0 300000 0 65536 5000"},
      {"mark 77 setucacheparams ucachestatus count", "-mark- 0 300000 0 65536 77 6"},
      {"mark setucacheparams count", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_run(c.program), c.stack) << c.program;
  EXPECT_EQ(pattern_run("mark 1 2 66 setucacheparams count"), "0");
  EXPECT_EQ(user_params.MaxUPathItem, 66);
  EXPECT_EQ(pattern_error_of("77 setucacheparams"), "/unmatchedmark");
  EXPECT_EQ(pattern_error_of("mark (x) setucacheparams"), "/typecheck");
}


}  // namespace
}  // namespace q5::testing
