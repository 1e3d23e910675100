// CIE-based colour through the harness: space and rendering dictionaries,
// the floating-point pipeline against formulas written out here, the render
// table, the inversion of encodings, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/CieCompiled.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/tests/CiePatches.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// The dictionary brackets live with the parameter operators, outside this
// harness: stand-ins of the same meaning.
const std::string kBrackets =
    "(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin {def} repeat pop currentdict end} def ";
// Y is 1 here; the error cases below show that a white point with Y of 0.99 or X of 0 raises
// rangecheck.
const std::string kD65 = "/WhitePoint [0.9505 1 1.089] ";
// TransformPQR procedures that keep the value.
const std::string kKeepPQR = "/TransformPQR [{5 1 roll pop pop pop pop} dup dup] ";

// Each test starts from a fresh interpreter on an RGB page device. outcome runs PostScript with
// its errors caught and reports the last stack item, and device converts the current colour to a
// chosen device family.
class CieColorTest : public ::testing::Test {
protected:
  // The harness is installed before the first fresh interpreter is made, and fresh then builds
  // that interpreter on top of it.
  void SetUp() override {
    use_graphics_harness();
    fresh();
  }
  // A fresh interpreter on an RGB page device.
  void fresh() {
    // process_colormodel is set after the reset, which would otherwise restore its default, so
    // that every test renders on RGB unless it changes the field.
    fresh_interpreter();
    gstate.process_colormodel = color_families().rgb;
    // Every fresh interpreter starts without the bracket definitions, so they are evaluated again
    // here; a nonzero status stops the test at once, because no later dictionary program could
    // parse.
    ASSERT_EQ(eval(kBrackets), 0);
  }
  // The error name a program raises on this interpreter, or "ok".
  std::string outcome(const std::string& program) {
    // A nonzero status from eval means the error got past the stopped context, so the outcome is
    // "unwound". Otherwise pop drops the boolean from stopped, and whatever the handlers or the
    // program left is still on the stack.
    if (eval(stopping_error_handlers(true) + "{ " + program + " } stopped pop") != 0) return "unwound";
    std::string stack = stack_text();
    eval("clear");
    // The last token on the stack is returned: an error name such as "/rangecheck", or the top
    // result of a program that succeeded, such as "-1.0". With a single token, rfind gives npos,
    // and npos + 1 wraps to 0, so the whole text is returned.
    return stack.empty() ? "ok" : stack.substr(stack.rfind(' ') + 1);
  }
  // The target family sets how many values come back: three for RGB, one for gray and four for
  // CMYK. run_framed catches any error raised while the colour is converted.
  std::vector<double> device(int target) {
    DCOLOR out;
    dcolor_set_family(out, target);
    EXPECT_EQ(run_framed([&] { color_to_device(gstate, out, false); }), 0);
    std::vector<double> v;
    for (int i = 0; i < dcolor_count(out); ++i) v.push_back(dcolor_value(out, i));
    return v;
  }
  const COLOR_FAMILIES& f = color_families();
};

// The size is checked first so that the loop never indexes past the shorter vector. An ASSERT here
// returns only from this helper, not from the test that called it.
void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tolerance,
                 const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

TEST_F(CieColorTest, SpaceDictionariesAreReadAsGiven) {
  // For a CIEBasedA space only the first input counts, so in = {1, -1, -1} decodes as A = 1 times
  // MatrixA, giving exactly 0.5 1 0.5.
  ASSERT_EQ(outcome("[/CIEBasedA << " + kD65 + "/MatrixA [0.5 1 0.5] >>] setcolorspace"), "ok");
  ASSERT_TRUE(gstate.cie);
  EXPECT_EQ(dcolor_family(gstate.color), f.cie_a);
  double in[3] = {1, -1, -1}, xyz[3];
  cie_decode(*gstate.cie, in, xyz);
  EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{0.5, 1, 0.5}));
  // Ranges clamp; the decoding procedures and matrices run in order.
  ASSERT_EQ(outcome("[/CIEBasedABC << " + kD65 +
                    "/RangeABC [0 0.5 0 1 0 1] /DecodeABC [{2 mul} {} {dup mul}] "
                    "/MatrixABC [1 0 0 0 1 0 0 0 2] /DecodeLMN [{} {1 add} {}] >>] setcolorspace"),
            "ok");
  // Trace: A 0.8 is clamped to 0.5 by RangeABC and doubled to 1.0. B stays 0.25. C 0.5 squares to
  // 0.25, and the matrix's 2 makes it 0.5. DecodeLMN then adds 1 to M, so the result is 1.0 1.25
  // 0.5.
  double in2[3] = {0.8, 0.25, 0.5};
  // The decoding procedures run in the interpreter, so the call is framed to catch their errors.
  ASSERT_EQ(run_framed([&] { cie_decode(*gstate.cie, in2, xyz); }), 0);
  EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{1.0, 1.25, 0.5}));
  // setcolor keeps 0.2 7 -1 as given, with no clamping to RangeABC, so the top of currentcolor's
  // output is -1.
  EXPECT_EQ(outcome("[/CIEBasedABC << " + kD65 + ">>] setcolorspace 0.2 7 -1 setcolor currentcolor"), "-1.0")
      << "components are stored as given";
}

TEST_F(CieColorTest, RenderingDictionariesAreReadAsGiven) {
  // The range -1..2 asked for here is checked below to come back as 0..1.
  ASSERT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR + "/RangeABC [-1 2 0 1 0 1] >> setcolorrendering"),
            "ok");
  ASSERT_TRUE(gstate.crd);
  EXPECT_EQ(gstate.crd->abc.range[0][0], 0.0) << "without a render table the range is cut to 0..1";
  EXPECT_EQ(gstate.crd->abc.range[0][1], 1.0);
  EXPECT_EQ(outcome("currentcolorrendering /ColorRenderingType get"), "1");
  // A permutation matrix has a zero first pivot: it inverts all the same.
  ASSERT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR + "/MatrixPQR [0 1 0 0 0 1 1 0 0] >> "
                                                                   "setcolorrendering"),
            "ok");
  // The permutation's inverse is its transpose: rows {0 1 0}, {0 0 1}, {1 0 0} invert to {0 0 1},
  // {1 0 0}, {0 1 0}, which puts ones at [0][2], [1][0] and [2][1].
  const double(&inv)[3][3] = gstate.crd->pqr_inverse;
  EXPECT_EQ(inv[0][2], 1.0);
  EXPECT_EQ(inv[1][0], 1.0);
  EXPECT_EQ(inv[2][1], 1.0);
  // The inverse ranges of an encoding: {dup mul} reaches 0.25 at 0.5.
  ASSERT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR +
                    "/RangeLMN [0 0.25 0 1 0 1] /EncodeLMN [{dup mul} {} {}] >> setcolorrendering"),
            "ok");
  // The inverse range comes from a numeric search, so the check allows a tolerance: the square
  // root of 0.25 is 0.5.
  EXPECT_NEAR(gstate.crd->lmn.inverse_range[0][1], 0.5, 1e-5);
  EXPECT_EQ(gstate.crd->lmn.inverse_range[1][1], 1.0);
  // An encoding that never reaches its range ends the search after its
  // steps, with a note, and the dictionary is taken.
  EXPECT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR + "/EncodeLMN [{pop 0.5} {} {}] >> setcolorrendering"),
            "ok");
}

TEST_F(CieColorTest, InvertMatrixPivotsAndRefusesSingularMatrices) {
  // The second row is twice the first, so the determinant is 0 and invert_matrix3 must report
  // failure.
  const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
  double out[3][3];
  EXPECT_FALSE(invert_matrix3(singular, out));
  // m[0][0] is 0, so the inversion has to swap rows. Multiplying m by the result must give the
  // identity to within 1e-12.
  const double m[3][3] = {{0, 2, 0}, {1, 0, 0}, {0, 0, 4}};
  ASSERT_TRUE(invert_matrix3(m, out));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += m[i][k] * out[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
    }
}

// The float pipeline against the same steps written out: a decoding in
// the space, a Bradford-free von Kries scaling in TransformPQR, encodings.
TEST_F(CieColorTest, FloatPipelineAgreesWithTheFormula) {
  const std::string space = "[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] /DecodeABC [{dup mul} {dup mul} {dup mul}] "
                            "/MatrixABC [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.1 0.7] >>] setcolorspace ";
  const std::string crd =
      "<< /ColorRenderingType 1 /WhitePoint [0.9505 1 1.089] "
      "/TransformPQR [{4 index 0 get exch 3 index 0 get mul exch div 5 1 roll pop pop pop pop} "
      "{4 index 1 get exch 3 index 1 get mul exch div 5 1 roll pop pop pop pop} "
      "{4 index 2 get exch 3 index 2 get mul exch div 5 1 roll pop pop pop pop}] "
      "/RangePQR [0 2 0 2 0 2] "
      "/MatrixABC [3.24 -0.97 0.06 -1.54 1.88 -0.2 -0.5 0.04 1.06] "
      "/EncodeABC [{dup 0 lt {pop 0} {0.45 exp} ifelse} dup dup] >> setcolorrendering ";
  const double white_s[3] = {0.9642, 1, 0.8249}, white_d[3] = {0.9505, 1, 1.089};
  const double mabc[3][3] = {{0.4, 0.2, 0.02}, {0.35, 0.7, 0.1}, {0.2, 0.1, 0.7}};
  const double crd_abc[3][3] = {{3.24, -0.97, 0.06}, {-1.54, 1.88, -0.2}, {-0.5, 0.04, 1.06}};
  // This gives 3 x 2 x 2 = 12 colours. Each one is run through the interpreter and through the
  // formula.
  for (double a : {0.0, 0.3, 0.9})
    for (double b : {0.1, 0.6})
      for (double c : {0.2, 1.0}) {
        // DecodeABC squares each component: for example 0.3 becomes 0.09.
        const double in[3] = {a * a, b * b, c * c};
        double xyz[3] = {0, 0, 0};
        // This is a row vector times the matrix, xyz[j] = sum of in[i] * m[i][j], the same order
        // the space's MatrixABC uses.
        for (int j = 0; j < 3; ++j)
          for (int i = 0; i < 3; ++i) xyz[j] += in[i] * mabc[i][j];
        double pqr[3];
        for (int i = 0; i < 3; ++i) pqr[i] = std::clamp(xyz[i], 0.0, 2.0) * white_d[i] / white_s[i];
        std::vector<double> want(3, 0.0);
        for (int j = 0; j < 3; ++j) {
          double v = 0;
          // RangePQR clamps again, then the default RangeLMN.
          for (int i = 0; i < 3; ++i) v += std::clamp(std::clamp(pqr[i], 0.0, 2.0), 0.0, 1.0) * crd_abc[i][j];
          // EncodeABC sends negatives to 0 and raises the rest to 0.45, and the default range then
          // keeps the result within 0..1.
          want[j] = std::clamp(v < 0 ? 0.0 : std::pow(v, 0.45), 0.0, 1.0);
        }
        fresh();
        // std::to_string writes six decimals, for example "0.300000", which PostScript reads as a
        // real.
        const std::string setc = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " setcolor";
        ASSERT_EQ(outcome(space + crd + setc), "ok");
        expect_near(device(f.rgb), want, 1e-5, setc);
        // On an RGB page device, gray is weighted 0.30/0.59/0.11 from the rendered RGB.
        expect_near(device(f.gray), {0.30 * want[0] + 0.59 * want[1] + 0.11 * want[2]}, 1e-5, setc);
        // A gray page device takes the first rendered component as gray.
        gstate.process_colormodel = f.gray;
        expect_near(device(f.gray), {want[0]}, 1e-5, setc + " on gray");
      }
}

TEST_F(CieColorTest, RenderTableIsInterpolatedBetweenItsGridPoints) {
  ASSERT_EQ(outcome("[/CIEBasedABC << " + kD65 + ">>] setcolorspace"), "ok");
  ASSERT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR + "/RenderTable [2 2 2 [<000000000000000000000000> <000000000000000000000000>] 3 {} {} {2 div}] >> setcolorrendering"), "ok");
  // A 2 x 2 x 2 table of three outputs: output j of corner (a b c) is
  // 255 when bit j of the corner index says so, else 0; output 2 is halved.
  std::string strings;
  // There is one string per step of the first dimension. Inside it, b and c vary and the three
  // outputs of each corner sit side by side.
  for (int a = 0; a < 2; ++a) {
    strings += "<";
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) strings += ((a << 2 | b << 1 | c) >> j) & 1 ? "FF" : "00";
    strings += "> ";
  }
  ASSERT_EQ(outcome("[/CIEBasedABC << " + kD65 + ">>] setcolorspace << /ColorRenderingType 1 " + kD65 + kKeepPQR +
                    "/RenderTable [2 2 2 [" + strings + "] 3 {} {} {2 div}] >> setcolorrendering 0.25 0.5 1 setcolor"),
            "ok");
  // Output 0 follows c, output 1 follows b, output 2 follows a.
  expect_near(device(f.rgb), {1.0, 0.5, 0.125}, 1e-9, "trilinear");
  // Four outputs make a CMYK colour.
  fresh();
  // Each string holds 32 hex digits, that is 16 bytes = 2 x 2 x 4 outputs. Every entry is 0x44, so
  // any input interpolates to 0x44/255 on all four channels.
  ASSERT_EQ(outcome("[/CIEBasedABC << " + kD65 + ">>] setcolorspace << /ColorRenderingType 1 " + kD65 + kKeepPQR +
                    "/RenderTable [2 2 2 [<" + std::string(32, '4') + "> <" + std::string(32, '4') +
                    ">] 4 {} {} {} {}] >> setcolorrendering 0.5 0.5 0.5 setcolor"),
            "ok");
  expect_near(device(f.cmyk), {0x44 / 255.0, 0x44 / 255.0, 0x44 / 255.0, 0x44 / 255.0}, 1e-9, "cmyk");
}

TEST_F(CieColorTest, WithoutARenderingDictionaryColoursGoToSrgb) {
  // The space's white point is white; its black is black.
  ASSERT_EQ(outcome("[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] /MatrixABC [0.9642 0 0 0 1 0 0 0 0.8249] >>] "
                    "setcolorspace 1 1 1 setcolor"),
            "ok");
  // MatrixABC scales 1 1 1 to the space's own white point, which the standard conversion maps to
  // sRGB white to within 2e-3.
  expect_near(device(f.rgb), {1, 1, 1}, 2e-3, "white");
  ASSERT_EQ(outcome("0 0 0 setcolor"), "ok");
  expect_near(device(f.rgb), {0, 0, 0}, 1e-9, "black");
}

// The start-up file's DefaultColorRendering as a program that sets it.
std::string default_rendering() {
  // The source root comes from TESSEL_SOURCE_DIR; without it the path is taken relative to the
  // working directory as ../..
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : "../..") + "/resources/q5init.ps");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The text from the first "/DefaultColorRendering <<" up to "/ColorRendering defineresource"
  // leaves the name and the dictionary on the stack. "exch pop" drops the name, so
  // setcolorrendering receives the dictionary.
  const std::size_t from = text.find("/DefaultColorRendering <<"), to = text.find("/ColorRendering defineresource");
  // When either marker is missing, executing an undefined name makes outcome report an error, and
  // the test's "ok" assertion fails with the program shown.
  if (from == std::string::npos || to == std::string::npos) return "(no DefaultColorRendering) cvx exec ";
  return text.substr(from, to - from) + " exch pop setcolorrendering ";
}

// The start-up file's DefaultColorRendering against sRGB written out: XYZ of
// a D65 space through sRGB's matrix and curve.
TEST_F(CieColorTest, DefaultRenderingOfTheStartupFileIsSrgb) {
  const std::string crd = default_rendering();
  // This is the sRGB transfer curve: linear below 0.0031308, otherwise a 1/2.4 power with offset,
  // applied after clamping to 0..1.
  auto curve = [](double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  };
  // The cases are the D65 white, the XYZ of the sRGB red primary, a neutral grey, and a mixed
  // colour.
  const double xyz_cases[][3] = {{0.9505, 1, 1.089}, {0.4124, 0.2126, 0.0193}, {0.2, 0.2, 0.2}, {0.1, 0.3, 0.5}};
  for (const auto& xyz : xyz_cases) {
    fresh();
    const std::string setc = std::to_string(xyz[0]) + " " + std::to_string(xyz[1]) + " " + std::to_string(xyz[2]);
    // With no decoding, the inputs pass straight through as XYZ. The ranges are widened to 0..2 so
    // that 1.089 of the white is not clamped to 1.
    ASSERT_EQ(outcome(crd + "[/CIEBasedABC << " + kD65 + "/RangeABC [0 2 0 2 0 2] /RangeLMN [0 2 0 2 0 2] >>] setcolorspace " + setc +
                      " setcolor"),
              "ok")
        << setc;
    // This is the XYZ-to-linear-sRGB matrix, written out to compare against the start-up file's
    // rendering.
    const double r = 3.2406 * xyz[0] - 1.5372 * xyz[1] - 0.4986 * xyz[2];
    const double g = -0.9689 * xyz[0] + 1.8758 * xyz[1] + 0.0415 * xyz[2];
    const double b = 0.0557 * xyz[0] - 0.2040 * xyz[1] + 1.0570 * xyz[2];
    expect_near(device(f.rgb), {curve(r), curve(g), curve(b)}, 2e-3, setc);
  }
  // Another white point is taken to D65: a D50 space's white is white.
  fresh();
  // A D50 white in a D65 rendering must still come out as 1 1 1, which shows that the rendering
  // adapts between the two white points.
  ASSERT_EQ(outcome(crd + "[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] /RangeABC [0 2 0 2 0 2] /RangeLMN [0 2 0 2 0 2] >>] "
                          "setcolorspace 0.9642 1 0.8249 setcolor"),
            "ok");
  expect_near(device(f.rgb), {1, 1, 1}, 3e-3, "D50 white");
}

// The compiled tables against the float pipeline over a grid of input
// bytes, within 2/255.
class CieCompiledTest : public CieColorTest {
protected:
  // Dictionary ids start again with every fresh VM; the reset hooks forget
  // the last build, as a real reset does.
  void SetUp() override {
    // Run before the base SetUp, so that a build cached from a previous test cannot match the
    // repeated dictionary ids of the new VM.
    run_reset_hooks();
    CieColorTest::SetUp();
  }
  // Each call builds the compiled tables with the default decode (nullptr) and then compares every
  // byte of cie_render_pixel with the float pipeline's result, rounded to 0..255, allowing a
  // difference of 2.
  void expect_compiled_agrees(const std::string& setup, const std::string& what) {
    // This reset repeats for every setup within one test, since each fresh VM starts its
    // dictionary ids over.
    run_reset_hooks();
    fresh();
    ASSERT_EQ(outcome(setup), "ok") << what;
    bool built = false;
    ASSERT_EQ(run_framed([&] { built = cie_render_setup(nullptr); }), 0) << what;
    ASSERT_TRUE(built) << what;
    const int n = dcolor_count(gstate.color);
    int worst = 0;
    // A step of 15 visits 0, 15, ... 255, which is 18 values per input and 5832 pixels for three
    // components. For a one-component space the step of 256 keeps b and c at 0.
    for (int a = 0; a < 256; a += 15)
      for (int b = 0; b < 256; b += (n == 1 ? 256 : 15))
        for (int c = 0; c < 256; c += (n == 1 ? 256 : 15)) {
          const std::uint8_t in[3] = {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)};
          std::uint8_t out[4];
          // m is the number of output bytes the compiled path wrote; only those are compared.
          const int m = cie_render_pixel(in, out);
          const double values[3] = {a / 255.0, b / 255.0, c / 255.0};
          // The float pipeline is given byte/255, the same input the compiled tables see.
          dcolor_set_values(gstate.color, values);
          CIE_RESULT r;
          ASSERT_EQ(run_framed([&] { r = cie_color_result(gstate); }), 0);
          for (int j = 0; j < m; ++j) {
            const int want = static_cast<int>(std::lround(r.values[j] * 255));
            worst = std::max(worst, std::abs(want - out[j]));
            EXPECT_LE(std::abs(want - out[j]), 2) << what << " at " << a << " " << b << " " << c << " [" << j << "]";
          }
        }
    // The worst difference is recorded in the test report, even when it stays within the limit.
    RecordProperty(what, worst);
  }
};

TEST_F(CieCompiledTest, AgreesWithTheFloatPipeline) {
  const std::string space = "[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] /DecodeABC [{dup mul} {dup mul} {dup mul}] "
                            "/MatrixABC [0.4 0.2 0.02 0.35 0.7 0.1 0.2 0.1 0.7] /RangeLMN [0 1.2 0 1.2 0 1.2] >>] "
                            "setcolorspace ";
  const std::string crd_head =
      "<< /ColorRenderingType 1 /WhitePoint [0.9505 1 1.089] "
      "/TransformPQR [{4 index 0 get exch 3 index 0 get mul exch div 5 1 roll pop pop pop pop} "
      "{4 index 1 get exch 3 index 1 get mul exch div 5 1 roll pop pop pop pop} "
      "{4 index 2 get exch 3 index 2 get mul exch div 5 1 roll pop pop pop pop}] "
      "/RangePQR [0 1.5 0 1.5 0 1.5] /RangeLMN [0 1.5 0 1.5 0 1.5] ";
  const std::string gamma = "/EncodeABC [{dup 0 lt {pop 0} {0.8 exp} ifelse} dup dup] ";
  expect_compiled_agrees(space + crd_head + "/MatrixABC [1.2 -0.1 0 -0.2 1.1 -0.1 0 0 1.1] " + gamma +
                             ">> setcolorrendering",
                         "procedures without a table");
  // A 5 x 4 x 3 table whose bytes vary smoothly, with an output procedure.
  std::string strings;
  for (int a = 0; a < 5; ++a) {
    strings += "<";
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j) {
          // For example b = 3, c = 2 gives 260, which & 0xFF turns into 4. The third output falls
          // as a and c rise, from 255 down to 55.
          const int v = (j == 0 ? a * 60 : j == 1 ? b * 80 + c * 10 : 255 - a * 30 - c * 40) & 0xFF;
          const char hex[] = "0123456789ABCDEF";
          strings += {hex[v >> 4], hex[v & 15]};
        }
    strings += "> ";
  }
  expect_compiled_agrees(space + crd_head + gamma + "/RenderTable [5 4 3 [" + strings +
                             "] 3 {} {dup mul} {}] >> setcolorrendering",
                         "render table");
  // CIEBasedA exercises the one-component path, where the grid above varies only the first byte.
  expect_compiled_agrees("[/CIEBasedA << /WhitePoint [0.9505 1 1.089] /DecodeA {0.8 exp} /MatrixA [0.9505 1 1.089] "
                         "/RangeLMN [0 1.1 0 1.1 0 1.1] >>] setcolorspace " +
                             crd_head + gamma + ">> setcolorrendering",
                         "CIEBasedA");
}

TEST_F(CieCompiledTest, TablesAreRebuiltOnlyWhenSomethingChanged) {
  ASSERT_EQ(outcome("[/CIEBasedABC << " + kD65 + ">>] setcolorspace"), "ok");
  bool built = false;
  // The build happens even without a rendering dictionary, through the standard conversion.
  ASSERT_EQ(run_framed([&] { built = cie_render_setup(nullptr); }), 0);
  EXPECT_TRUE(built) << "no rendering dictionary: the standard conversion";
  ASSERT_EQ(outcome("/d << /ColorRenderingType 1 " + kD65 + kKeepPQR + ">> def d setcolorrendering"), "ok");
  // The counter is read after the new dictionary is set, so the next setup must add exactly one
  // build.
  const int before = cie_render_builds();
  // The pairs are per component; the first pair, 1 0, reverses the first input.
  const double flipped[6] = {1, 0, 0, 1, 0, 1};
  ASSERT_EQ(run_framed([&] {
              cie_render_setup(nullptr);
              cie_render_setup(nullptr);
            }),
            0);
  EXPECT_EQ(cie_render_builds(), before + 1);
  // The same dictionary d, and a new space array holding the same space dictionary, count as
  // unchanged, so no rebuild follows.
  ASSERT_EQ(outcome("d setcolorrendering [/CIEBasedABC currentcolorspace 1 get] setcolorspace"), "ok");
  ASSERT_EQ(run_framed([&] { cie_render_setup(nullptr); }), 0);
  EXPECT_EQ(cie_render_builds(), before + 1) << "the same dictionaries again";
  ASSERT_EQ(run_framed([&] { cie_render_setup(flipped); }), 0);
  EXPECT_EQ(cie_render_builds(), before + 2) << "another decode";
  std::uint8_t out[4];
  const std::uint8_t zero[3] = {0, 0, 0};
  // With the reversed first decode, byte 0 reads as 1, so the first output is 255.
  cie_render_pixel(zero, out);
  EXPECT_EQ(out[0], 255) << "decode [1 0] turns byte 0 into 1";
  // A new dictionary literal differs from d even with the same contents, so it forces a third
  // build.
  ASSERT_EQ(outcome("<< /ColorRenderingType 1 " + kD65 + kKeepPQR + ">> setcolorrendering"), "ok");
  ASSERT_EQ(run_framed([&] { cie_render_setup(flipped); }), 0);
  EXPECT_EQ(cie_render_builds(), before + 3) << "another rendering dictionary";
}

// Flat CIE patches: Ghostscript renders each (it converts CIE colours to
// sRGB itself), and our colour for the patch through the default rendering
// must lie within 3/255 of its pixels.
TEST_F(CieColorTest, PatchColoursAgreeWithGhostscript) {
  // A missing Ghostscript fails the test instead of skipping it.
  if (!have_ghostscript()) GTEST_FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const auto& patches = q5::testing::cie_patches();
  // mkdtemp replaces the X characters in place, so folder holds the created directory's name.
  char folder[] = "/tmp/q5-cie-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  {
    // The inner scope closes and flushes the file before gs reads it.
    std::ofstream ps(dir + "/patches.ps");
    for (const auto& [space, colour] : patches)
      ps << space << "setcolorspace " << colour << " setcolor 0 0 8 8 rectfill showpage\n";
  }
  // An 8 x 8 pixel page at 72 dpi is 8 points square, so the 8 x 8 rectfill covers every pixel. %d
  // numbers the output pages from 1.
  const std::string command = "gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 -g8x8 -sOutputFile=" + dir +
                              "/patch%d.ppm " + dir + "/patches.ps >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int page = 0;
  for (const auto& [space, colour] : patches) {
    // The pre-increment starts at 1, matching gs's page numbering in the same order as the
    // patches.
    std::ifstream in(dir + "/patch" + std::to_string(++page) + ".ppm", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(image.size(), 3u) << colour;
    // Every pixel has the same colour, so the last three bytes are a pixel and the PPM header need
    // not be parsed.
    const std::string pixel = image.substr(image.size() - 3);

    fresh();
    ASSERT_EQ(outcome(default_rendering() + space + "setcolorspace " + colour + " setcolor"), "ok") << colour;
    const std::vector<double> ours = device(f.rgb);
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(ours[j] * 255, static_cast<unsigned char>(pixel[j]), 3.0) << space << colour << " [" << j << "]";
  }
  // This cleanup is reached only when no ASSERT above has returned early.
  std::filesystem::remove_all(folder);
}

// Tables whose entries are their own grid corners (A from D, B and C from
// the last two inputs): a colour looks up the A B C values it names, which
// then render like those of a CIEBasedABC space.
TEST_F(CieColorTest, DefAndDefgSpacesRenderThroughTheirTables) {
  const std::string low = "<000000 0000FF 00FF00 00FFFF>", high = "<FF0000 FF00FF FFFF00 FFFFFF>";
  const std::string def = "[/CIEBasedDEF << " + kD65 + "/Table [2 2 2 [" + low + high + "]] >>]";
  // DEFG has four dimensions, so its strings are grouped into one array per step of the first
  // input.
  const std::string defg =
      "[/CIEBasedDEFG << " + kD65 + "/Table [2 2 2 2 [[" + low + low + "] [" + high + high + "]]] >>]";
  // Each call starts fresh, so no space or colour carries over between the three programs.
  auto rendered = [&](const std::string& program) {
    fresh();
    EXPECT_EQ(outcome(program), "ok") << program;
    DCOLOR out;
    dcolor_set_family(out, f.rgb);
    EXPECT_EQ(run_framed([&] { color_to_device(gstate, out, false); }), 0) << program;
    return std::vector<double>{dcolor_value(out, 0), dcolor_value(out, 1), dcolor_value(out, 2)};
  };
  const std::vector<double> abc = rendered("[/CIEBasedABC << " + kD65 + ">>] setcolorspace 0.2 0.5 0.9 setcolor");
  const std::vector<double> from_def = rendered(def + " setcolorspace 0.2 0.5 0.9 setcolor");
  // By the table's layout, D gives A, and the last two inputs give B and C, so 0.2 0.7 0.5 0.9
  // names the same A B C as 0.2 0.5 0.9. The 0.7 does not count.
  const std::vector<double> from_defg = rendered(defg + " setcolorspace 0.2 0.7 0.5 0.9 setcolor");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(from_def[i], abc[i], 1e-9) << i;
    EXPECT_NEAR(from_defg[i], abc[i], 1e-9) << i;
  }
  // The table is required and must have its shape.
  fresh();
  EXPECT_EQ(outcome("[/CIEBasedDEF << " + kD65 + ">>] setcolorspace"), "/undefined");
  // The second string is too short for its shape, which raises rangecheck rather than typecheck.
  EXPECT_EQ(outcome("[/CIEBasedDEF << " + kD65 + "/Table [2 2 2 [" + low + "<00>]] >>] setcolorspace"), "/rangecheck");
  // A four-dimension table needs an array of string arrays, so plain strings here raise typecheck.
  EXPECT_EQ(outcome("[/CIEBasedDEFG << " + kD65 + "/Table [2 2 2 2 [" + low + high + "]] >>] setcolorspace"),
            "/typecheck");
  // A zero grid size raises rangecheck.
  EXPECT_EQ(outcome("[/CIEBasedDEF << " + kD65 + "/Table [2 0 2 [" + low + high + "]] >>] setcolorspace"),
            "/rangecheck");
}

TEST_F(CieColorTest, PdfLabCurve) {
  // The operator is reachable only through the PDFSupport dictionary.
  EXPECT_EQ(outcome("0.5 pdf_lab_finv"), "/undefined") << "not in systemdict";
  EXPECT_EQ(outcome("0.5 PDFSupport /pdf_lab_finv get exec 0.125 sub abs 1e-7 lt"),
            "true");
  // 0.5 is at least 6/29, so the result is the cube 0.125.
  EXPECT_DOUBLE_EQ(pdf_lab_finv_value(0.5), 0.125);
  // 0.1 is below 6/29, so the linear branch 3 * (6/29)^2 * (t - 4/29) applies. It is negative
  // because 0.1 < 4/29.
  EXPECT_NEAR(pdf_lab_finv_value(0.1), (0.1 - 4.0 / 29) * 3 * (6.0 / 29) * (6.0 / 29), 1e-15);
  EXPECT_LT(pdf_lab_finv_value(0.1), 0);
}

TEST_F(CieColorTest, BadDictionariesRaiseTheirErrorsAndLeaveTheState) {
  const std::string space = "[/CIEBasedABC << " + kD65;
  const std::string crd = "<< /ColorRenderingType 1 " + kD65 + kKeepPQR;
  struct Case {
    std::string program;
    const char* error;
  };
  const Case cases[] = {
      {"[/CIEBasedABC << /WhitePoint [0.9505 0.99 1.089] >>] setcolorspace", "/rangecheck"},
      {"[/CIEBasedABC << /WhitePoint [0 1 1] >>] setcolorspace", "/rangecheck"},
      {"[/CIEBasedABC << >>] setcolorspace", "/undefined"},
      {"[/CIEBasedABC << /WhitePoint [1 1] >>] setcolorspace", "/rangecheck"},
      {"[/CIEBasedABC << /WhitePoint (abc) >>] setcolorspace", "/typecheck"},
      {"[/CIEBasedABC << /WhitePoint [1 1 (a)] >>] setcolorspace", "/typecheck"},
      {"[/CIEBasedABC << /WhitePoint [1 1 1] executeonly >>] setcolorspace", "/invalidaccess"},
      {space + "/BlackPoint [-1 0 0] >>] setcolorspace", "/rangecheck"},
      {space + "/RangeABC [1 0 0 1 0 1] >>] setcolorspace", "/rangecheck"},
      {space + "/DecodeABC [{} {}] >>] setcolorspace", "/rangecheck"},
      {space + "/DecodeABC [{} {} 3] >>] setcolorspace", "/typecheck"},
      {space + "/MatrixLMN [1 0 0 0 1 0 0 0] >>] setcolorspace", "/rangecheck"},
      {"[/CIEBasedA << " + kD65 + "/RangeA [0 1 2] >>] setcolorspace", "/rangecheck"},
      {"[/CIEBasedA << " + kD65 + "/DecodeA 5 >>] setcolorspace", "/typecheck"},
      {"[/CIEBasedABC 5] setcolorspace", "/typecheck"},
      {"5 setcolorrendering", "/typecheck"},
      {"<< /ColorRenderingType 2 " + kD65 + kKeepPQR + ">> setcolorrendering", "/rangecheck"},
      {"<< /ColorRenderingType 1 " + kD65 + ">> setcolorrendering", "/undefined"},
      {"<< /ColorRenderingType 1 " + kKeepPQR + ">> setcolorrendering", "/undefined"},
      {crd + "/MatrixPQR [1 2 3 2 4 6 0 0 1] >> setcolorrendering", "/rangecheck"},
      {crd + "/RangePQR [0 1 0 1 1 1] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [1 2 2 [<>] 3 {} {} {}] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [2 2 2 [<> <>] 5 {} {} {} {} {}] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [2 2 129 [<> <>] 3 {} {} {}] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [2 2 2 [<00>] 3 {} {} {}] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [2 2 2 [<00> <00>] 3 {} {} {}] >> setcolorrendering", "/rangecheck"},
      {crd + "/RenderTable [2.0 2 2 [<> <>] 3 {} {} {}] >> setcolorrendering", "/typecheck"},
      {crd + "/RenderTable [2 2 2 [<000000000000000000000000> 5] 3 {} {} {}] >> "
             "setcolorrendering",
       "/typecheck"},
      {crd + "/EncodeABC [{pop} {} {}] >> setcolorrendering", "/typecheck"},
  };
  // A valid CIEBasedA space and rendering are set first, so each failing case can be checked
  // against known objects.
  ASSERT_EQ(outcome("[/CIEBasedA << " + kD65 + ">>] setcolorspace " + crd + "/Tag 1 >> setcolorrendering"), "ok");
  const CIESPACE* space_before = gstate.cie.get();
  const CRD* crd_before = gstate.crd.get();
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.program), c.error) << c.program;
    // The same pointers after every error show that a rejected dictionary replaces neither the
    // space nor the rendering, nor the colour family.
    EXPECT_EQ(gstate.cie.get(), space_before) << c.program;
    EXPECT_EQ(gstate.crd.get(), crd_before) << c.program;
    EXPECT_EQ(dcolor_family(gstate.color), f.cie_a) << c.program;
  }
}

TEST_F(CieColorTest, CurrentColourAgreesWithGhostscript) {
  const StackCase cases[] = {
      {"[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] >>] setcolorspace currentcolor", "0 0 0"},
      {"[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] >>] setcolorspace 0.2 0.4 0.6 setcolor currentcolor",
       "200 400 600"},
      {"[/CIEBasedA << /WhitePoint [0.9505 1 1.089] >>] setcolorspace 0.7 setcolor currentcolor "
       "currentcolorspace 0 get",
       "700 /CIEBasedA"},
      {"<< /ColorRenderingType 1 /WhitePoint [0.9505 1 1.089] /TransformPQR [{5 1 roll pop pop pop pop} dup dup] >> "
       "dup setcolorrendering currentcolorrendering eq",
       "true"},
  };
  // Reals are multiplied by 1000 and rounded to integers, so 0.2 is compared as 200, independent
  // of how either interpreter prints reals.
  const std::string norm = " count array astore { dup type /realtype eq { 1000 mul round cvi } if } forall";
  std::vector<std::string> programs;
  std::vector<StackCase> gs_cases;
  for (const StackCase& c : cases) programs.push_back(c.program + norm);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    fresh();
    EXPECT_EQ(eval(programs[i]), 0);
    EXPECT_EQ(stack_text(), cases[i].stack) << programs[i];
    gs_cases.push_back({programs[i].c_str(), cases[i].stack});
  }
  expect_ghostscript_stacks(gs_cases);
}

}  // namespace
}  // namespace q5::testing
