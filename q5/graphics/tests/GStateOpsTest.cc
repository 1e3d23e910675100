// The parameter and colour operators of the graphics state, run as
// PostScript through the harness; where the language fixes the result,
// Ghostscript runs the same programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// Every test here runs after use_graphics_harness in SetUp.
class GStateOpsTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

// Both interpreters keep reals in their own precision, so every real on
// the stack is compared in thousandths.
const std::string kGStateInThousandths = " count array astore { dup type /realtype eq { 1000 mul round cvi } if } forall";
// Ghostscript's black generation and undercolour removal are not the
// identity by default; these programs compare the plain conversion.
const std::string kGStateIdentityUcr = "{} setblackgeneration {} setundercolorremoval ";

// Programs whose answers the language fixes, each run with kGStateInThousandths appended so reals
// read as integer thousandths. Worked values: RGB 1 0.5 0 gives gray 0.3 + 0.59 * 0.5 = 0.595;
// CMYK 0.1 0.2 0.3 0.4 gives gray 1 - (0.03 + 0.118 + 0.033 + 0.4) = 0.419 and RGB 1 - (c + k) =
// 0.5 0.4 0.3; RGB 0.2 0.4 0.6 gives CMY 0.8 0.6 0.4, minus K = 0.4 under identity undercolour
// removal. A negative line width reads back positive, and a flatness of 0.1 reads back as 0.2.
const StackCase kGStateLanguageCases[] = {
    {"2.5 setlinewidth currentlinewidth", "2500"},
    {"-3 setlinewidth currentlinewidth", "3000"},
    {"2 setlinecap currentlinecap 1 setlinejoin currentlinejoin", "2 1"},
    {"5.5 setmiterlimit currentmiterlimit", "5500"},
    {"[3 5] 1 setdash currentdash", "[3 5] 1000"},
    {"currentdash", "[] 0"},
    {"true setstrokeadjust currentstrokeadjust", "true"},
    {"0.1 setflat currentflat", "200"},
    {"0.25 setgray currentrgbcolor", "250 250 250"},
    {"0.25 setgray currenthsbcolor", "0 0 250"},
    {"0.5 setgray currentcmykcolor", "0 0 0 500"},
    {"1 0.5 0 setrgbcolor currentgray", "595"},
    {"1 1 0 setrgbcolor currenthsbcolor", "167 1000 1000"},
    {"0 1 1 setrgbcolor currenthsbcolor", "500 1000 1000"},
    {"0.2 0.4 0.6 setrgbcolor currenthsbcolor", "583 667 600"},
    {"1 0 1 setrgbcolor currenthsbcolor", "833 1000 1000"},
    {"0.9 0.3 0.6 setrgbcolor currenthsbcolor", "917 667 900"},
    {"0.3 0.9 0.6 setrgbcolor currenthsbcolor", "417 667 900"},
    {"0.25 0.5 1 sethsbcolor currentrgbcolor", "750 1000 500"},
    {"0.5 1 1 sethsbcolor currentrgbcolor", "0 1000 1000"},
    {"0.9 0.5 0.8 sethsbcolor currentrgbcolor", "800 400 640"},
    {"0 1 1 sethsbcolor currentrgbcolor", "1000 0 0"},
    {"1.5 -1 0.5 setrgbcolor currentrgbcolor", "1000 0 500"},
    {"0.2 0.4 0.6 setrgbcolor currentcmykcolor", "400 200 0 400"},
    {"0.1 0.2 0.3 0.4 setcmykcolor currentrgbcolor", "500 400 300"},
    {"0.1 0.2 0.3 0.4 setcmykcolor currentgray", "419"},
    {"0.5 0.5 0.5 0.5 setcmykcolor currentgray", "0"},
    {"0.5 0.5 0.5 0.5 setcmykcolor currentcmykcolor", "500 500 500 500"},
    {"0.7 setgray 3 setlinewidth initgraphics currentgray currentlinewidth", "0 1000"},
    {"0.5 setgray gsave 1 0 0 setrgbcolor grestore currentrgbcolor", "500 500 500"},
};

// Runs every case here first, then sends the same programs, prefixed with kGStateIdentityUcr, to
// Ghostscript with the same expected stacks.
TEST_F(GStateOpsTest, LanguageFactsAgreeWithGhostscript) {
  std::vector<std::string> ours, theirs;
  std::vector<StackCase> cases;
  for (const StackCase& c : kGStateLanguageCases) ours.push_back(c.program + kGStateInThousandths);
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ps(ours[i]), kGStateLanguageCases[i].stack) << ours[i];
  for (const StackCase& c : kGStateLanguageCases) theirs.push_back(kGStateIdentityUcr + c.program + kGStateInThousandths);
  // cases is filled only after theirs is complete, so no later push_back moves the strings whose
  // c_str is taken here.
  for (std::size_t i = 0; i < theirs.size(); ++i) cases.push_back({theirs[i].c_str(), kGStateLanguageCases[i].stack});
  expect_ghostscript_stacks(cases);
}

// What this system does where the language leaves room or the state's own
// rules decide.
TEST_F(GStateOpsTest, EdgeCases) {
  // setcacheparams with one number above the mark sets only the last of the three values, and with
  // four numbers it takes the top three, 2 3 4, and drops 1; setcachelimit also replaces just that
  // last value. After 62 gsaves, both gsave and save are stopped, and the gray set before them is
  // still current.
  const StackCase cases[] = {
      // Red's hue is 1, not 0; and hue 1 is the same colour as hue 0.
      {"1 0 0 setrgbcolor currenthsbcolor", "1.0 1.0 1.0"},
      {"1 1 1 sethsbcolor currentrgbcolor", "1.0 0.0 0.0"},
      {"0.5 setgray currenthsbcolor", "0.0 0.0 0.5"},
      {"500 setflat currentflat", "100.0"},
      {"1 dict setflat currentflat", "1.0"},
      {"0.5 setsmoothness currentsmoothness", "0.5"},
      // setcacheparams counts what lies above the mark, topmost first.
      {"mark 5 setcacheparams currentcacheparams", "-mark- 204800 1250 5"},
      {"mark 7 8 9 setcacheparams currentcacheparams", "-mark- 7 8 9"},
      {"mark 1 2 3 4 setcacheparams currentcacheparams", "-mark- 2 3 4"},
      {"mark setcacheparams currentcacheparams", "-mark- 204800 1250 12500"},
      {"300 setcachelimit currentcacheparams", "-mark- 204800 1250 300"},
      // 62 gsaves fit above the base slot; the 63rd fails and changes nothing.
      {"0 1 61 { pop gsave } for 0.5 setgray { gsave } stopped { save } stopped currentgray", "true true 0.5"},
      // grestore at a save slot restores without popping, again and again.
      {"0.25 setgray save pop 0.5 setgray grestore currentgray 0.75 setgray grestore currentgray", "0.25 0.25"},
      {"0.25 setgray save pop gsave 0.5 setgray gsave 0.75 setgray grestoreall currentgray grestore currentgray",
       "0.25 0.25"},
      {"0.25 setgray save 0.5 setgray gsave 0.75 setgray restore currentgray", "0.25"},
  };
  expect_stopping_stacks(cases);
}

// Every error leaves its operands on the stack and the state as it was.
TEST_F(GStateOpsTest, ErrorsKeepOperandsAndState) {
  // Each stopped program leaves the refused operands, then true, then the unchanged default read
  // back: line cap 0, line width 1.0, miter limit 10.0, an empty dash. A dash array of twelve
  // numbers also leaves the dash untouched once its operands are popped.
  const StackCase cases[] = {
      {"{ 3 setlinecap } stopped currentlinecap", "3 true 0"},
      {"{ -1 setlinejoin } stopped currentlinejoin", "-1 true 0"},
      {"{ 1.5 setlinecap } stopped currentlinecap", "1.5 true 0"},
      {"{ (a) setlinewidth } stopped currentlinewidth", "(a) true 1.0"},
      {"{ /x setmiterlimit } stopped currentmiterlimit", "/x true 10.0"},
      {"{ 2 setsmoothness } stopped currentsmoothness", "2 true 0.0"},
      {"{ -0.5 setsmoothness } stopped currentsmoothness", "-0.5 true 0.0"},
      {"{ 1 setstrokeadjust } stopped currentstrokeadjust", "1 true false"},
      {"{ (a) setflat } stopped currentflat", "(a) true 1.0"},
      {"{ [1 -2] 0 setdash } stopped currentdash", "[1 -2] 0 true [] 0.0"},
      {"{ [1 (a)] 0 setdash } stopped currentdash", "[1 (a)] 0 true [] 0.0"},
      {"{ [1 2] (a) setdash } stopped currentdash", "[1 2] (a) true [] 0.0"},
      {"{ 5 0 setdash } stopped currentdash", "5 0 true [] 0.0"},
      {"{ [0 1 2 3 4 5 6 7 8 9 10 11] 0 setdash } stopped pop pop pop currentdash", "[] 0.0"},
      {"{ 1 2 setrgbcolor } stopped currentrgbcolor", "1 2 true 0.0 0.0 0.0"},
      {"0.5 setgray { 1 2 3 (x) setcmykcolor } stopped currentgray", "1 2 3 (x) true 0.5"},
      {"0.5 setgray { (x) 1 1 sethsbcolor } stopped currentgray", "(x) 1 1 true 0.5"},
      {"{ (x) setcachelimit } stopped currentcacheparams", "(x) true -mark- 204800 1250 12500"},
      {"{ mark 1 (x) setcacheparams } stopped pop pop pop pop currentcacheparams", "-mark- 204800 1250 12500"},
  };
  expect_stopping_stacks(cases);

  // The error names alone: a non-integer join is a typecheck while an out-of-range cap is a
  // rangecheck, a setcacheparams without a mark is an unmatchedmark, and one gsave past the 62 is
  // a limitcheck.
  const StackCase errors[] = {
      {"3 setlinecap", "/rangecheck"},
      {"1.5 setlinejoin", "/typecheck"},
      {"2 setsmoothness", "/rangecheck"},
      {"[1 -2] 0 setdash", "/rangecheck"},
      {"[0 1 2 3 4 5 6 7 8 9 10 11] 0 setdash", "/limitcheck"},
      {"[1 2] executeonly 0 setdash", "/invalidaccess"},
      {"1 2 setrgbcolor", "/stackunderflow"},
      {"1 2 setcacheparams", "/unmatchedmark"},
      {"0 1 61 { pop gsave } for gsave", "/limitcheck"},
  };
  for (const StackCase& c : errors) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

// NaN and the infinities never reach the state: undefinedresult, operands kept.
TEST_F(GStateOpsTest, NonFiniteOperandsAreUndefinedresults) {
  // The undefinedresult entry is replaced so that this error stops with the string (UR) on the
  // stack, which tells it apart from other errors. inf is 1e308 times 10, past the largest double.
  const std::string catching = "errordict /undefinedresult { pop (UR) stop } put /inf 1e308 10 mul def ";
  const StackCase cases[] = {
      {"{ inf setgray } stopped pop exch type currentgray", "(UR) realtype 0.0"},
      {"{ 0 inf 0 setrgbcolor } stopped pop 4 1 roll pop pop pop currentrgbcolor", "(UR) 0.0 0.0 0.0"},
      {"{ inf setlinewidth } stopped pop exch pop currentlinewidth", "(UR) 1.0"},
      {"{ inf setmiterlimit } stopped pop exch pop currentmiterlimit", "(UR) 10.0"},
      {"{ [1 inf] 0 setdash } stopped pop 3 1 roll pop pop currentdash", "(UR) [] 0.0"},
      {"{ [1 2] inf setdash } stopped pop 3 1 roll pop pop currentdash", "(UR) [] 0.0"},
      {"{ inf setflat } stopped pop exch pop currentflat", "(UR) 1.0"},
      // A CTM turning non-finite is refused the same way, the operands kept.
      {"1e200 1e200 scale { 1e200 1e200 scale } stopped pop 3 1 roll pop pop "
       "matrix currentmatrix 0 get 1e200 div 1000 mul round cvi",
       "(UR) 35278"},
      {"{ inf 0 translate } stopped pop 3 1 roll pop pop matrix currentmatrix 4 get", "(UR) 0.0"},
      {"{ [1 0 0 1 inf 0] setmatrix } stopped pop exch pop matrix currentmatrix 0 get", "(UR) 35.27777777798474"},
      {"1e200 1e200 scale { [1e200 0 0 1e200 0 0] concat } stopped pop exch pop "
       "matrix currentmatrix 0 get 1e200 div 1000 mul round cvi",
       "(UR) 35278"},
  };
  // The handler is put in front of every program; each case then rolls the kept operands off so
  // that (UR) sits below the value read back.
  std::vector<std::string> programs;
  for (const StackCase& c : cases) programs.push_back(catching + c.program);
  for (std::size_t i = 0; i < programs.size(); ++i)
    EXPECT_EQ(ps_stopping(programs[i]), cases[i].stack) << cases[i].program;
}

// devicemode is set directly on gstate after fresh_interpreter, so eval runs the operator in
// glyph-cache mode. Each colour operator raises undefined with its operands kept, and component 0
// of the colour stays 0.
TEST_F(GStateOpsTest, ColourOperatorsAreUndefinedInAGlyphCacheDevice) {
  const StackCase cases[] = {
      {"0.5 setgray", "0.5 /undefined"},
      {"1 0 0 setrgbcolor", "1 0 0 /undefined"},
      {"1 0 0 sethsbcolor", "1 0 0 /undefined"},
      {"0 0 0 1 setcmykcolor", "0 0 0 1 /undefined"},
  };
  for (const StackCase& c : cases) {
    fresh_interpreter();
    gstate.devicemode = DEVICEMODE_GLYPH_CACHE;
    EXPECT_EQ(eval(stopping_error_handlers(true) + "{ " + c.program + " } stopped pop"), 0);
    EXPECT_EQ(stack_text(), c.stack) << c.program;
    EXPECT_EQ(dcolor_value(gstate.color, 0), 0.0) << "the colour stays black";
  }
}

// h is the middle of each sixth of the hue circle, away from the sector edges. For example, sector
// 0 gives h = 0.0833..., written by std::to_string as 0.083333 and read back as 83 thousandths;
// saturation 0.75 and brightness 0.5 read back as 750 and 500.
TEST_F(GStateOpsTest, GrayHsbRoundTrips) {
  // Every hue sector: sethsbcolor then currenthsbcolor gives the same triple.
  for (int sector = 0; sector < 6; ++sector) {
    double h = (sector + 0.5) / 6;
    std::string program = std::to_string(h) + " 0.75 0.5 sethsbcolor currenthsbcolor" + kGStateInThousandths;
    EXPECT_EQ(ps(program), std::to_string(static_cast<int>(h * 1000 + 0.5)) + " 750 500") << program;
  }
}

}  // namespace
}  // namespace q5::testing
