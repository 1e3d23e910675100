// Colour spaces through the harness: setcolorspace, setcolor, currentcolor
// and currentcolorspace in every family, compared with Ghostscript where the
// language fixes the result; the conversion into a device's colour for every
// family and target against formulas written out here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "q5/core/filters/JpxDecode.h"
#include "q5/core/language/Errors.h"
#include "q5/core/tests/ImageToolSupport.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// Each test starts from the graphics harness. The tests that call fresh_interpreter do so to reset
// the state again before they read colour ids or device values.
class ColorSpaceTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }
};

// Every number on the stack in thousandths: the two interpreters differ in
// whether an initial colour component is an integer or a real.
const std::string kInThousandths =
    " count array astore { dup type dup /realtype eq exch /integertype eq or { 1000 mul round cvi } if } forall";
// Prefixed only to the Ghostscript runs. Identity black generation and undercolour removal make
// Ghostscript's currentcmykcolor the plain complement split. Our interpreter gives the same result
// with no prefix: RGB 0.2 0.4 0.6 gives k = 0.4, c = 1 - 0.2 - 0.4 = 0.4, m = 0.2, y = 0, which is
// the "400 200 0 400" below.
const std::string kIdentityUcr = "{} setblackgeneration {} setundercolorremoval ";

// Expected stacks are in thousandths, while names and booleans stay as they are. Example: the
// Indexed CMYK procedure at index 2 computes 0.5, pushes 0 0, rolls to 0 0 0.5 and pushes 0.
// currentcolor gives 2000 and the colour gives 0 0 500 0, so the 0.5 lands on yellow. The gray
// palette {3 div} at index 1 gives 333.
const StackCase kLanguageCases[] = {
    {"/DeviceCMYK setcolorspace currentcolor", "0 0 0 1000"},
    {"/DeviceRGB setcolorspace 0.2 0.4 0.6 setcolor currentcolor currentcmykcolor",
     "200 400 600 400 200 0 400"},
    {"[/DeviceGray] setcolorspace 0.3 setcolor currentcolor currentrgbcolor", "300 300 300 300"},
    {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>] setcolorspace currentcolor currentrgbcolor", "0 1000 0 0"},
    {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>] setcolorspace 1 setcolor currentcolor currentrgbcolor",
     "1000 0 1000 0"},
    {"[/Indexed /DeviceCMYK 2 {0.25 mul 0 0 3 -1 roll 0}] setcolorspace 2 setcolor currentcolor currentcmykcolor",
     "2000 0 0 500 0"},
    {"[/Indexed /DeviceGray 3 {3 div}] setcolorspace 1 setcolor currentcolor currentgray", "1000 333"},
    {"[/Separation /Spot /DeviceCMYK {dup dup dup}] setcolorspace currentcolor currentcmykcolor",
     "1000 1000 1000 1000 1000"},
    {"[/Separation /Spot /DeviceCMYK {0 0 0 4 -1 roll}] setcolorspace 0.3 setcolor currentcolor currentrgbcolor",
     "300 700 700 700"},
    {"[/Separation (Spot) /DeviceGray {1 exch sub}] setcolorspace 0.25 setcolor currentcolor currentgray", "250 750"},
    {"[/DeviceN [/A /B] /DeviceRGB {exch pop 1 exch sub dup dup}] setcolorspace 0.2 0.6 setcolor "
     "currentcolor currentrgbcolor",
     "200 600 400 400 400"},
    {"[/Indexed [/Separation /S /DeviceGray {1 exch sub}] 1 <00FF>] setcolorspace 1 setcolor currentcolor currentgray",
     "1000 0"},
    {"/DeviceRGB setcolorspace currentcolorspace dup 0 get exch length", "/DeviceRGB 1000"},
    {"0.5 setgray currentcolorspace 0 get", "/DeviceGray"},
    {"[/Separation /S /DeviceGray {}] setcolorspace 0.5 setgray currentcolorspace 0 get currentcolor", "/DeviceGray 500"},
    {"[/Pattern /DeviceRGB] setcolorspace currentcolorspace 0 get", "/Pattern"},
    {"true setoverprint currentoverprint false setoverprint currentoverprint", "true false"},
};

// Both interpreters get the same expected stack. Ours runs the bare program, and Ghostscript runs
// it behind kIdentityUcr.
TEST_F(ColorSpaceTest, LanguageFactsAgreeWithGhostscript) {
  std::vector<std::string> ours, theirs;
  for (const StackCase& c : kLanguageCases) ours.push_back(c.program + kInThousandths);
  // Our side is checked case by case through ps, before any Ghostscript run.
  for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ps(ours[i]), kLanguageCases[i].stack) << ours[i];
  for (const StackCase& c : kLanguageCases) theirs.push_back(kIdentityUcr + c.program + kInThousandths);
  std::vector<StackCase> cases;
  // The StackCase entries hold c_str pointers into theirs. theirs is fully built before this loop
  // and is not touched afterwards, so those pointers stay valid through expect_ghostscript_stacks.
  for (std::size_t i = 0; i < theirs.size(); ++i) cases.push_back({theirs[i].c_str(), kLanguageCases[i].stack});
  expect_ghostscript_stacks(cases);
}

// Where the state's own rules decide.
TEST_F(ColorSpaceTest, IndexesClampAndTintsAreStoredAsTransformed) {
// String literal concatenation prefixes each program with a two-entry palette, red at 0 and green
// at 1. The macro is undefined at the end of the test.
#define RGB_PALETTE "[/Indexed /DeviceRGB 1 <FF0000 00FF00>] setcolorspace "
  // Stacks are in the interpreter's own number format, so reals print with ".0". An index of 7
  // clamps to hival 1 (green) and -3 clamps to 0 (red). 0.9 gives 0, so a real index is cut down
  // and not rounded. For DeviceN, 1.5 becomes 1.0 before the transform: (0.25 + 1.0) / 2 = 0.625.
  const StackCase cases[] = {
      {RGB_PALETTE "7 setcolor currentcolor currentrgbcolor", "1 0.0 1.0 0.0"},
      {RGB_PALETTE "1 setcolor -3 setcolor currentcolor currentrgbcolor", "0 1.0 0.0 0.0"},
      {RGB_PALETTE "2.9 setcolor currentcolor", "1"},
      {RGB_PALETTE "0.9 setcolor currentcolor", "0"},
      {RGB_PALETTE "-1e30 setcolor currentcolor", "0"},
      // A tint beyond 1 is clamped before the transform sees it, so the
      // stored tint and the alternate colour agree.
      {"[/Separation /S /DeviceGray {1 exch sub}] setcolorspace 1.7 setcolor currentcolor currentgray", "1.0 0.0"},
      {"[/Separation /S /DeviceGray {1 exch sub}] setcolorspace -2 setcolor currentcolor currentgray", "0.0 1.0"},
      // The transform runs on 1.0 for every colorant at setcolorspace.
      {"[/DeviceN [/A /B /C] /DeviceRGB {}] setcolorspace currentcolor currentrgbcolor", "1.0 1.0 1.0 1.0 1.0 1.0"},
      {"[/DeviceN [/A /B] /DeviceGray {add 2 div}] setcolorspace 0.25 1.5 setcolor currentcolor currentgray",
       "0.25 1.0 0.625"},
      {"mark 250 { /A } repeat ] "
       "[/DeviceN 3 -1 roll /DeviceGray {250 { pop } repeat 0.5}] setcolorspace [ currentcolor ] length currentgray",
       "250 0.5"},
      {"true setoverprintmode currentoverprintmode 0 setoverprintmode currentoverprintmode", "true false"},
      {"true setcenterrule currentcenterrule", "true"},
      {"[/Pattern] setcolorspace currentcolor", "null"},
      {"/Pattern setcolorspace currentcolorspace 0 get", "/Pattern"},
  };
  expect_stopping_stacks(cases);
#undef RGB_PALETTE
}

// Two lookup-string cases show where a short table fails. With hival 0, the 2-byte string fails at
// setcolorspace. With hival 1, the 3-byte string passes setcolorspace and fails only when index 1
// is set. 250 DeviceN colorants are accepted in the test above, and 251 fail here with a
// rangecheck.
TEST_F(ColorSpaceTest, BadSpacesAndColoursAreErrors) {
  const StackCase errors[] = {
      {"[/DeviceRGB 1] setcolorspace", "/rangecheck"},
      {"[] setcolorspace", "/rangecheck"},
      {"5 setcolorspace", "/typecheck"},
      {"[5] setcolorspace", "/typecheck"},
      {"/Foo setcolorspace", "/undefined"},
      {"[/DeviceRGB] noaccess setcolorspace", "/invalidaccess"},
      {"[/Indexed /DeviceRGB 4096 {}] setcolorspace", "/rangecheck"},
      {"[/Indexed /DeviceRGB -1 <>] setcolorspace", "/rangecheck"},
      {"[/Indexed /DeviceRGB 1.0 <000000000000>] setcolorspace", "/typecheck"},
      {"[/Indexed /DeviceRGB 1 5] setcolorspace", "/typecheck"},
      {"[/Indexed /DeviceRGB 1 (abcdef) noaccess] setcolorspace", "/invalidaccess"},
      {"[/Indexed /DeviceRGB 1 {} noaccess] setcolorspace", "/invalidaccess"},
      {"[/Indexed /DeviceRGB 0 <FF00>] setcolorspace", "/rangecheck"},
      {"[/Indexed /DeviceRGB 1 <FF0000>] setcolorspace 1 setcolor", "/rangecheck"},
      {"[/Indexed /DeviceRGB 1 <FF0000>] setcolorspace (a) setcolor", "/typecheck"},
      {"[/Indexed [/Indexed /DeviceGray 1 <0000>] 1 <0000>] setcolorspace", "/undefined"},
      {"[/Indexed [/Pattern] 1 <0000>] setcolorspace", "/undefined"},
      {"[/Pattern [/Pattern]] setcolorspace", "/undefined"},
      {"[/Pattern /DeviceRGB 1] setcolorspace", "/rangecheck"},
      {"[/Pattern /DeviceRGB] setcolorspace 1 dict setcolor", "/typecheck"},
      {"[/Pattern /DeviceRGB] setcolorspace 1 setcolor", "/typecheck"},
      {"[/Separation /S /DeviceGray 5] setcolorspace", "/typecheck"},
      {"[/Separation /S /DeviceGray {} noaccess] setcolorspace", "/invalidaccess"},
      {"[/Separation 5 /DeviceGray {}] setcolorspace", "/typecheck"},
      {"[/Separation /S /DeviceGray] setcolorspace", "/rangecheck"},
      {"[/Separation /S [/Separation /T /DeviceGray {}] {}] setcolorspace", "/undefined"},
      {"[/Separation /S [/Indexed /DeviceGray 0 <00>] {}] setcolorspace", "/undefined"},
      {"[/DeviceN [] /DeviceGray {}] setcolorspace", "/rangecheck"},
      {"[/DeviceN [ 251 { /A } repeat ] /DeviceGray {pop}] setcolorspace", "/rangecheck"},
      {"[/DeviceN /A /DeviceGray {pop}] setcolorspace", "/typecheck"},
      {"[/DeviceN [/A 5] /DeviceGray {pop}] setcolorspace", "/typecheck"},
      {"[/Separation /S /DeviceRGB {pop 0}] setcolorspace", "/stackunderflow"},
      {"[/Separation /S /DeviceRGB {pop 0 0 (x)}] setcolorspace", "/typecheck"},
      {"[/Indexed /DeviceRGB 1 {pop 0 0}] setcolorspace", "/stackunderflow"},
      {"[/DeviceN [/A /B] /DeviceGray {pop}] setcolorspace 0.5 setcolor", "/stackunderflow"},
      {"[/DeviceN [/A /B] /DeviceGray {pop}] setcolorspace 0.5 (x) setcolor", "/typecheck"},
      {"[/ICCBased 1 dict] setcolorspace", "/undefinedresult"},
      {"[/ICCBased 5] setcolorspace", "/typecheck"},
      {"1 setoverprint", "/typecheck"},
      {"2 setoverprintmode", "/rangecheck"},
      {"setcolor", "/stackunderflow"},
      {"/DeviceRGB setcolorspace 1 1 setcolor", "/stackunderflow"},
  };
  // ps_error yields the name of the error the program raised, compared as text such as
  // "/rangecheck".
  for (const StackCase& c : errors) EXPECT_EQ(ps_error(c.program), c.stack) << c.program;
}

// A failing operator leaves the colour, the space and the operands as they
// were, also when it fails inside a lookup procedure or tint transform.
TEST_F(ColorSpaceTest, FailuresLeaveTheStateAsItWas) {
  // Prefixed to every case below. An undefinedresult handler drops the operand it is given and
  // stops with the string (UR). inf is defined so that the last case can pass it to setcolor and
  // reach that handler.
  const std::string catching = "errordict /undefinedresult { pop (UR) stop } put /inf 1e308 10 mul def ";
// The tint transform replaces the tint with a string only when the tint is exactly 0.5. Any other
// tint passes through unchanged as the gray value.
#define FAILS_AT_HALF "[/Separation /S /DeviceGray {dup 0.5 eq {pop (x)} if}] setcolorspace "
  // In the last case the stack after stopped is 0 inf 0 (UR) true, because the operands stay.
  // "pop" drops true, "4 1 roll" brings (UR) below them, and three pops leave (UR) with the old
  // colour 0.25 0.5 0.75. In the fourth case, "1 true 0" is the kept operand, stopped's true and
  // the unchanged index 0.
  const StackCase cases[] = {
      {"0.5 setgray mark { [/Separation /S /DeviceRGB {pop 0}] setcolorspace } stopped cleartomark "
       "currentcolorspace 0 get currentgray",
       "/DeviceGray 0.5"},
      {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>] setcolorspace 1 setcolor "
       "mark { [/Indexed /DeviceRGB 1 {pop (x)}] setcolorspace } stopped cleartomark currentcolor currentrgbcolor",
       "1 0.0 1.0 0.0"},
      {FAILS_AT_HALF "0.25 setcolor mark { 0.5 setcolor } stopped cleartomark currentcolor currentgray", "0.25 0.25"},
      {"[/Indexed /DeviceRGB 1 <FF0000>] setcolorspace { 1 setcolor } stopped currentcolor", "1 true 0"},
      {"[/Indexed /DeviceGray 3 {dup 2 eq {pop (x)} {4 div} ifelse}] setcolorspace 1 setcolor "
       "mark { 2 setcolor } stopped cleartomark currentcolor currentgray",
       "1 0.25"},
      {"[/Pattern /DeviceRGB] setcolorspace { 1 dict setcolor } stopped pop pop currentcolorspace 0 get currentcolor",
       "/Pattern null"},
      {"/DeviceRGB setcolorspace 0.25 0.5 0.75 setcolor { 0 inf 0 setcolor } stopped pop "
       "4 1 roll pop pop pop currentcolor",
       "(UR) 0.25 0.5 0.75"},
  };
  // ps_stopping runs the program with error handlers that stop, so a failure inside stopped
  // returns control to the program.
  for (const StackCase& c : cases) EXPECT_EQ(ps_stopping(catching + c.program), c.stack) << c.program;
#undef FAILS_AT_HALF
}

// The ids devices key their converted colour on.
TEST_F(ColorSpaceTest, ColourIdsChangeWithWhatRenderingDependsOn) {
  // A fresh interpreter gives a known starting colour id to compare against.
  fresh_interpreter();
  const std::int32_t start = dcolor_id(gstate.color);
  // Setting overprint to the value it already has must keep the id. The next step flips overprint
  // and expects a new id.
  ASSERT_EQ(eval("false setoverprint"), 0);
  EXPECT_EQ(dcolor_id(gstate.color), start) << "setoverprint with the current value";
  ASSERT_EQ(eval("true setoverprint"), 0);
  const std::int32_t overprinted = dcolor_id(gstate.color);
  EXPECT_NE(overprinted, start);
  EXPECT_GE(overprinted, 0);
  // Overprint mode also counts toward the id, after overprint has already changed it once.
  ASSERT_EQ(eval("true setoverprintmode"), 0);
  EXPECT_NE(dcolor_id(gstate.color), overprinted);
  std::int32_t before = dcolor_id(gstate.color);
  // Each of these steps must yield a new, non-negative id. A space change and a value change in
  // the same space are both covered.
  for (const char* program : {"/DeviceRGB setcolorspace", "0.5 0.5 0.5 setcolor",
                              "[/Separation /S /DeviceGray {}] setcolorspace", "0.3 setcolor"}) {
    // The program runs through eval, which returns 0 when the program raises no error; the ASSERT
    // stops the test if it does.
    ASSERT_EQ(eval(program), 0) << program;
    EXPECT_NE(dcolor_id(gstate.color), before) << program;
    EXPECT_GE(dcolor_id(gstate.color), 0) << program;
    before = dcolor_id(gstate.color);
  }
}

TEST_F(ColorSpaceTest, SetcolorIsUndefinedInAGlyphCacheDevice) {
  // A fresh interpreter before the device mode is changed directly on the state.
  fresh_interpreter();
  ASSERT_EQ(eval("/DeviceRGB setcolorspace"), 0);
  // devicemode is set by hand on gstate.
  gstate.devicemode = DEVICEMODE_GLYPH_CACHE;
  // The stopping handlers push the error name. The expected stack keeps the three operands below
  // /undefined, and the first component of the colour stays at its initial 0.
  EXPECT_EQ(eval(stopping_error_handlers(true) + "{ 1 0 0 setcolor } stopped pop"), 0);
  EXPECT_EQ(stack_text(), "1 0 0 /undefined");
  EXPECT_EQ(dcolor_value(gstate.color, 0), 0.0);
}

// colorspace_component_count reads the space left on the operand stack by eval. It is checked for
// its count or error, and the unchanged colour id shows that it installs nothing. Passing
// COLORSPACE_ALTERNATE makes a Separation fail as undefined, while COLORSPACE_TOP accepts it.
TEST_F(ColorSpaceTest, ComponentCountsValidateWithoutInstalling) {
  fresh_interpreter();
  const struct {
    const char* space;
    int flags;
    // count keeps -1 when the call fails, so only non-negative expectations are compared.
    int count;  // -1: the error
    int error;
  } cases[] = {
      {"/DeviceCMYK", COLORSPACE_TOP, 4, 0},
      {"[/DeviceRGB]", COLORSPACE_TOP, 3, 0},
      {"[/Indexed /DeviceRGB 1 <000000000000>]", COLORSPACE_TOP, 1, 0},
      {"[/DeviceN [/A /B /C] /DeviceRGB {}]", COLORSPACE_TOP, 3, 0},
      {"[/Separation /A /DeviceRGB {}]", COLORSPACE_TOP, 1, 0},
      {"[/Separation /A /DeviceRGB {}]", COLORSPACE_ALTERNATE, -1, E_undefined},
      {"[/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]", COLORSPACE_TOP, -1, E_undefined},
      {"/Pattern", COLORSPACE_TOP, -1, E_undefined},
      {"[/ICCBased 1 dict]", COLORSPACE_TOP, -1, E_undefinedresult},
      {"[/DeviceGray 1]", COLORSPACE_TOP, -1, E_rangecheck},
  };
  // Each case gets a fresh interpreter, so ids and stack contents from one case do not carry into
  // the next.
  for (const auto& c : cases) {
    fresh_interpreter();
    ASSERT_EQ(eval(std::string(c.space)), 0) << c.space;
    const std::int32_t id = dcolor_id(gstate.color);
    int count = -1;
    // run_framed returns the error code raised inside the lambda, or 0. When the call fails, count
    // is never assigned.
    const int status = run_framed([&] { count = colorspace_component_count(*opnd(1), c.flags); });
    EXPECT_EQ(status, c.error) << c.space;
    // A failing case has nothing to compare here, because count is never assigned when the call
    // fails.
    if (c.count >= 0) {
      EXPECT_EQ(count, c.count) << c.space;
    }
    // The colour id is read before the call and must be unchanged afterwards.
    EXPECT_EQ(dcolor_id(gstate.color), id) << "nothing installed: " << c.space;
  }
}

// A transfer function per component, distinct enough that a component
// mapped through the wrong one shows.
class POWER_TRANSFER : public TRANSFER {
public:
  // Raises component i to 1 + 0.5i: component 0 is left as it is, then v^1.5, v^2 and v^2.5. Gray
  // goes through component 3, so 0.25 maps to 0.03125.
  double map(int component, double v) const override { return std::pow(v, 1.0 + 0.5 * component); }
};

// Four slots cover the largest device family. Only the first dcolor_count(out) slots are compared.
struct DEVICE_VALUES {
  double v[4];
};

// The device colour written out from the colour's own family.
DEVICE_VALUES expected_device(const std::vector<double>& color, int target, bool transfer) {
  // The families are looked up at run time, so targets are compared by value against f.gray and
  // f.rgb.
  const COLOR_FAMILIES& f = color_families();
  // The transfer is made only when asked for. hold wraps it in a common::Ref, the holder type the
  // state also uses for transfers. The const_cast is there because hold takes a non-const pointer.
  const TRANSFER* t = transfer ? new POWER_TRANSFER : nullptr;
  common::Ref<TRANSFER> hold(const_cast<TRANSFER*>(t));
  // tf applies the per-component transfer, or returns v unchanged when there is none.
  auto tf = [&](int i, double v) { return t ? t->map(i, v) : v; };
  auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
  double gray, r, g, b, c, m, y, k;
  // A gray source has no colour ink, so k = 1 - gray and c = m = y = 0.
  if (color.size() == 1) {
    gray = color[0];
    r = g = b = gray;
    c = m = y = 0;
    k = 1 - gray;
  } else if (color.size() == 3) {
    r = color[0], g = color[1], b = color[2];
    gray = 0.3 * r + 0.59 * g + 0.11 * b;
    k = std::min({1 - r, 1 - g, 1 - b});
    c = 1 - r - k, m = 1 - g - k, y = 1 - b - k;
  } else {
    c = color[0], m = color[1], y = color[2], k = color[3];
    gray = clamp(1 - (0.3 * c + 0.59 * m + 0.11 * y + k));
    r = clamp(1 - c - k), g = clamp(1 - m - k), b = clamp(1 - y - k);
  }
  // A gray target takes the transfer for component 3, the same one that black uses.
  if (target == f.gray) return {{tf(3, gray)}};
  if (target == f.rgb) return {{tf(0, r), tf(1, g), tf(2, b)}};
  // Without transfer, a CMYK target keeps the subtractive values as they are.
  if (!transfer) return {{c, m, y, k}};
  // With transfer, a CMYK target gets additive complements. A gray source gives 1 1 1 in the
  // colour slots and only its gray through component 3: 0.25 becomes 1 1 1 0.03125.
  if (color.size() == 1) return {{1, 1, 1, tf(3, 1 - k)}};
  return {{tf(0, 1 - c), tf(1, 1 - m), tf(2, 1 - y), tf(3, 1 - k)}};
}

TEST_F(ColorSpaceTest, ColorToDeviceOverEveryFamilyAndTarget) {
  const struct {
    const char* program;
    std::vector<double> alternate;  // the colour in its device family
  } colours[] = {
      {"0.25 setgray", {0.25}},
      {"/DeviceRGB setcolorspace 0.2 0.4 0.6 setcolor", {0.2, 0.4, 0.6}},
      {"/DeviceCMYK setcolorspace 0.1 0.2 0.3 0.4 setcolor", {0.1, 0.2, 0.3, 0.4}},
      {"[/Indexed /DeviceRGB 1 <000000 336699>] setcolorspace 1 setcolor", {0.2, 0.4, 0.6}},
      {"[/Indexed /DeviceGray 4 {4 div}] setcolorspace 3 setcolor", {0.75}},
      {"[/Separation /S /DeviceCMYK {dup 0.5 mul 0 0.1 4 -1 roll}] setcolorspace 0.6 setcolor",
       {0.3, 0, 0.1, 0.6}},
      {"[/DeviceN [/A /B] /DeviceRGB {0.5}] setcolorspace 0.1 0.9 setcolor", {0.1, 0.9, 0.5}},
      {"[/Pattern /DeviceRGB] setcolorspace 0.7 0.1 0.4 patterndict setcolor", {0.7, 0.1, 0.4}},
  };
  // An uncoloured pattern, made without << and >>, which the harness lacks.
  const std::string pattern = "/patterndict 7 dict begin /PatternType 1 def /PaintType 2 def /TilingType 1 def "
                              "/BBox [0 0 1 1] def /XStep 1 def /YStep 1 def /PaintProc { pop } def "
                              "currentdict end matrix makepattern def ";
  // The same family lookup as in expected_device, so targets and expectations agree.
  const COLOR_FAMILIES& f = color_families();
  for (const auto& colour : colours) {
    fresh_interpreter();
    // patterndict must be defined before the program that passes it to setcolor, so the pattern
    // text is prefixed to every colour.
    ASSERT_EQ(eval(pattern + colour.program), 0) << colour.program;
    for (int target : {f.gray, f.rgb, f.cmyk}) {
      for (bool transfer : {false, true}) {
        // The transfer is set or cleared on the live state before each conversion, so the earlier
        // pass cannot leave it behind.
        if (transfer)
          gstate.transfer = common::MakeRef<POWER_TRANSFER>();
        else
          gstate.transfer.reset();
        // A fresh DCOLOR is set to the target family before the conversion.
        DCOLOR out;
        dcolor_set_family(out, target);
        // The third argument decides whether the state's transfer is applied; it goes with the
        // expectation for the same pass.
        color_to_device(gstate, out, transfer);
        const DEVICE_VALUES want = expected_device(colour.alternate, target, transfer);
        // Only as many slots as the target family holds are compared. The fourth slot of
        // DEVICE_VALUES is unused for gray and RGB.
        for (int i = 0; i < dcolor_count(out); ++i)
          EXPECT_NEAR(dcolor_value(out, i), want.v[i], 1e-9)
              << colour.program << " target " << target << " transfer " << transfer << " component " << i;
        // The device colour carries the source colour's id, the id devices use as a key.
        EXPECT_EQ(dcolor_id(out), dcolor_id(gstate.color));
      }
    }
  }
}

// A device that paints Cyan and Black itself.
class PlateDevice : public RecordingDevice {
public:
  // The base class logs the query, which the Spot case below reads back. The device then answers
  // yes only for Cyan and Black.
  bool has_colorant(std::string_view name) override {
    RecordingDevice::has_colorant(name);
    return name == "Cyan" || name == "Black";
  }
};

// gstate.outdev points at the local plates device during this test.
TEST_F(ColorSpaceTest, ColorantsTheDevicePaintsStayTints) {
  PlateDevice plates;
  const COLOR_FAMILIES& f = color_families();
  // convert returns every component of the device colour for the given target. The transfer flag
  // is passed straight to color_to_device.
  auto convert = [&](int target, bool transfer) {
    DCOLOR out;
    dcolor_set_family(out, target);
    color_to_device(gstate, out, transfer);
    std::vector<double> v;
    for (int i = 0; i < dcolor_count(out); ++i) v.push_back(dcolor_value(out, i));
    return v;
  };
  fresh_interpreter();
  // gstate.outdev now points at plates.
  gstate.outdev = &plates;
  // The device paints Cyan, so the tint stays 0.25 and the alternate transform is never run.
  ASSERT_EQ(eval("[/Separation /Cyan /DeviceCMYK {pop 1 1 1 1}] setcolorspace 0.25 setcolor currentcolor"), 0);
  EXPECT_EQ(stack_text(), "0.25");
  // A CMYK target puts the tint in the cyan slot and zeros the other slots.
  EXPECT_EQ(convert(f.cmyk, false), (std::vector<double>{0.25, 0, 0, 0}));
  // A gray target has no cyan slot and comes out as the empty-value answer, -1.
  EXPECT_EQ(convert(f.gray, false), (std::vector<double>{-1}));
  // The transform never ran: the colour is the alternate's initial one.
  EXPECT_EQ(dcolor_family(gstate.color), f.cmyk);
  EXPECT_EQ(dcolor_value(gstate.color, 0), 0.0);
  // With overprint set, the unpainted plates come out as -1 instead of 0.
  ASSERT_EQ(eval("true setoverprint"), 0);
  // Only the cyan slot keeps the tint under overprint; the other three slots are -1.
  EXPECT_EQ(convert(f.cmyk, false), (std::vector<double>{0.25, -1, -1, -1}));
  // With transfer, the cyan slot goes through component 0, which POWER_TRANSFER leaves unchanged.
  // The result is the additive complement 1 - 0.25 = 0.75, while the unpainted plates stay at -1.
  gstate.transfer = common::MakeRef<POWER_TRANSFER>();
  const std::vector<double> transferred = convert(f.cmyk, true);
  EXPECT_DOUBLE_EQ(transferred[0], 0.75);
  EXPECT_EQ(transferred[1], -1);

  // A fresh interpreter for the DeviceN case, with outdev set to plates again.
  fresh_interpreter();
  gstate.outdev = &plates;
  // Both colorants are painted by the device. In CMYK order, Cyan 0.75 goes to the first slot and
  // Black 0.25 to the last.
  ASSERT_EQ(eval("[/DeviceN [/Black /Cyan] /DeviceGray {pop pop 0}] setcolorspace 0.25 0.75 setcolor"), 0);
  EXPECT_EQ(convert(f.cmyk, false), (std::vector<double>{0.75, 0, 0, 0.25}));
  // A gray target comes out as 0.75.
  EXPECT_EQ(convert(f.gray, false), (std::vector<double>{0.75}));
  // An RGB target is not filled from the tints.
  EXPECT_EQ(convert(f.rgb, false), (std::vector<double>{0, 0, 0})) << "left alone: a fresh colour";

  // One colorant the device does not paint: it is asked no further, and
  // the alternate colour comes from the transform.
  fresh_interpreter();
  // clear() empties the log, so only the queries made by this setcolorspace are checked.
  gstate.outdev = &plates;
  plates.clear();
  // All three colorants are named so the log can show where the device stops being asked.
  ASSERT_EQ(eval("[/DeviceN [/Cyan /Spot /Black] /DeviceGray {pop pop pop 0.5}] setcolorspace"), 0);
  // The query stops at Spot, the first colorant the device does not paint, so Black is never asked
  // about.
  EXPECT_EQ(plates.text(), "has_colorant Cyan; has_colorant Spot");
  // The gray 0.5 comes from the tint transform.
  EXPECT_EQ(convert(f.gray, false), (std::vector<double>{0.5}));
  // plates is local to this test, so outdev is pointed back at the harness device before plates
  // goes away.
  gstate.outdev = &harness_device();
}

// The decoder asks through this hook. It must be set, and it answers true only while an Indexed
// space is current.
TEST_F(ColorSpaceTest, JpxDecoderAsksWhetherTheSpaceIsIndexed) {
  fresh_interpreter();
  ASSERT_NE(jpx_current_space_is_indexed, nullptr);
  EXPECT_FALSE(jpx_current_space_is_indexed());
  ASSERT_EQ(eval("[/Indexed /DeviceRGB 0 <000000>] setcolorspace"), 0);
  EXPECT_TRUE(jpx_current_space_is_indexed());
  ASSERT_EQ(eval("0 setgray"), 0);
  EXPECT_FALSE(jpx_current_space_is_indexed());
}

// The same JPEG 2000 file read through the filter operator, once in an
// RGB space and once in an Indexed one: the colour components, then only
// the first (the palette index), both as opj_decompress gives them.
TEST_F(ColorSpaceTest, JpxFilterDeliversIndexesOnlyUnderAnIndexedSpace) {
  // A temporary directory per process id keeps concurrent runs apart. It is removed once the
  // reference samples are read.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q5-jpx-space-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The source image is a 5 by 3 image with 3 components, so the decoded reference holds 5 × 3 × 3
  // = 45 bytes.
  std::string jp2 = jpx_of(dir.string(), make_pnm(5, 3, 3), "jp2", "-n 2");
  write_file((dir / "d.jp2").string(), jp2);
  // opj_decompress decodes the same file into a PPM, which serves as the reference samples.
  ASSERT_TRUE(run("opj_decompress -i " + (dir / "d.jp2").string() + " -o " + (dir / "d.ppm").string(), "opj_decompress",
                  "libopenjp2-tools"));
  // pnm_samples keeps only the sample bytes of the reference image read from the PPM file.
  std::string rgb = pnm_samples(read_file((dir / "d.ppm").string()));
  // The directory is removed as soon as the reference samples have been read.
  std::filesystem::remove_all(dir);
  // The check expects exactly those 45 bytes.
  ASSERT_EQ(rgb.size(), 45u);

  // ints renders every step-th byte as a decimal, so a step of 3 keeps the first component of each
  // pixel.
  auto ints = [](const std::string& bytes, int step) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); i += step)
      s += (s.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(bytes[i]));
    return s;
  };
  std::string hex;
  // The file is written as a hex string literal, two digits per byte, high nibble first.
  for (unsigned char c : jp2) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  // 100 bytes is more than the 45 decoded bytes, so readstring returns all of them. Its boolean is
  // popped and the filter closed, and forall then pushes each byte as an integer.
  const std::string read = " <" + hex + "> /JPXDecode filter dup 100 string readstring pop exch closefile {} forall";
  // Under an RGB space the filter yields all 45 colour bytes.
  EXPECT_EQ(ps("/DeviceRGB setcolorspace" + read), ints(rgb, 1));
  // hival 255 with a 768-byte lookup is 256 RGB entries. Under this space the filter yields one
  // byte per pixel.
  EXPECT_EQ(ps("[/Indexed /DeviceRGB 255 768 string] setcolorspace" + read), ints(rgb, 3));
  EXPECT_EQ(ps("[/Indexed /DeviceGray 1 <00FF>] setcolorspace 0 setgray" + read), ints(rgb, 1))
      << "a device space set afterwards ends the Indexed reading";
}

}  // namespace
}  // namespace q5::testing
