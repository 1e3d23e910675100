// The conversion chain: image rows turned into 8-bit device samples for
// every colour space, checked row by row and against the float colour
// conversion of single colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "q5/core/language/Errors.h"
#include "q5/core/tests/RecordingHost.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// A device that converts every row through the chain and logs it in hex.
class ChainDevice : public RecordingDevice {
public:
  std::vector<std::string> rows;
  std::vector<std::vector<unsigned char>> bytes;
  int components = 0;
  std::size_t stages = 0;
  bool row_is_buffer = false;
  int width = 0;
  void begin_image(IMAGE* image) override {
    components = conversions_setup();
    stages = device_chain().stages.size();
    width = image->width;
  }
  void pass_mask_row(int, const unsigned char*) override {}
  void pass_row(int, const unsigned char* samples) override {
    const unsigned char* out = device_pipeline_run();
    row_is_buffer = out == samples;
    std::vector<unsigned char> b(out, out + static_cast<std::size_t>(width) * components);
    std::string s;
    char h[3];
    for (unsigned char c : b) {
      std::snprintf(h, sizeof h, "%02x", c);
      s += h;
    }
    rows.push_back(s);
    bytes.push_back(std::move(b));
  }
  void end_image() override {}
};

class ImageChainTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }

  // The converted rows of the program's image on a device of this model.
  std::string run(const std::string& program, int model) {
    // Each run starts from a fresh interpreter and clears both logs, so rows from an earlier case
    // never appear in a later result; output goes to the chain device only while the program runs.
    fresh_interpreter();
    device.rows.clear();
    device.bytes.clear();
    gstate.outdev = &device;
    // The model is a colour family value such as the one model_of returns, not a component count.
    gstate.process_colormodel = model;
    // The program runs inside `{ } stopped` after error handlers that stop, so an error normally
    // leaves true on the stack instead of unwinding; kDictSyntax comes first so the program can
    // use << and >>.
    const int status = eval(stopping_error_handlers(true) + kDictSyntax + "{ " + program + " } stopped");
    gstate.outdev = &harness_device();
    std::string out;
    // Rows are joined by single spaces, so two one-row images give two hex words, e.g. "0055aaff
    // ff00ff0000ff00ff".
    for (const std::string& r : device.rows) out += (out.empty() ? "" : " ") + r;
    const std::string stack = stack_text();
    // A stack ending in "true" means stopped caught an error; the whole stack text is returned so
    // a test can search it for the error name, as the tint transform test looks for "/undefined
    // true".
    if (status || (stack.size() >= 4 && stack.compare(stack.size() - 4, 4, "true") == 0)) return "error " + stack;
    return out;
  }

  // << pushes a mark; >> counts to the mark, halves that to get the pair count, makes a dictionary
  // of that size and runs def that many times, so mark /A 1 /B 2 gives a count of 4 and two
  // definitions; pop then drops the mark.
  static constexpr const char* kDictSyntax =
      "(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin {def} repeat pop currentdict end} def ";

  ChainDevice device;
};

// A row case: a failure message, a program, a device model and the expected output of run.
struct Case {
  const char* what;
  const char* program;
  int model;  // 1 gray, 3 RGB, 4 CMYK
  const char* rows;
};

// Any count other than 3 or 4 gives the gray family, so 1 means gray.
int model_of(int n) {
  const COLOR_FAMILIES& f = color_families();
  return n == 3 ? f.rgb : n == 4 ? f.cmyk : f.gray;
}

// Worked examples: 12-bit samples abc, def and 123 keep ab, de and 12; gray 0x40 on CMYK goes to
// the black plate as 0xff - 0x40 = 0xbf; with Decode [1 0] the 4-bit samples 0 and f become ff and
// 00.
const Case kCases[] = {
    {"4-bit gray with Decode [1 0]: unpacked, then inverted",
     "<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 4 /ImageMatrix [1 0 0 1 0 0] /DataSource <0f> "
     "/Decode [1 0] >> image",
     1, "ff00"},
    {"a constant transfer fills the row", "{pop 0.5} settransfer 2 1 8 [1 0 0 1 0 0] <00ff> image", 1, "8080"},
    {"gray on CMYK with an inverting transfer stays on the black plate",
     "{1 exch sub} settransfer 1 1 8 [1 0 0 1 0 0] <40> image", 4, "00000040"},
    {"gray on CMYK", "1 1 8 [1 0 0 1 0 0] <40> image", 4, "000000bf"},
    {"12-bit samples keep their top 8 bits", "3 1 12 [1 0 0 1 0 0] <abcdef123456> image", 1, "abde12"},
    {"1-bit and 2-bit samples are scaled", "4 1 2 [1 0 0 1 0 0] <1b> image 8 1 1 [1 0 0 1 0 0] <a5> image", 1,
     "0055aaff ff00ff0000ff00ff"},
    {"RGB on gray", "2 1 8 [1 0 0 1 0 0] <ff000000ff00> false 3 colorimage", 1, "4c96"},
    {"separate RGB sources on RGB", "2 1 8 [1 0 0 1 0 0] <0102> <0304> <0506> true 3 colorimage", 3, "010305020406"},
    {"CMYK on gray", "1 1 8 [1 0 0 1 0 0] <10203040> false 4 colorimage", 1, "a2"},
    {"gray and CMYK on RGB", "1 1 8 [1 0 0 1 0 0] <40> image 1 1 8 [1 0 0 1 0 0] <10203040> false 4 colorimage", 3,
     "404040 af9f8f"},
    {"Indexed 12-bit: index 300 keeps its own colour",
     "[/Indexed /DeviceGray 4095 4096 string dup 300 200 put] setcolorspace "
     "2 1 12 [1 0 0 1 0 0] <12c012> << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 12 "
     "/ImageMatrix [1 0 0 1 0 0] /DataSource <12c012> /Decode [0 4095] >> image",
     1, "c800"},
    {"Separation through its tint transform",
     "[/Separation /Spot /DeviceGray {1 exch sub}] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
     "/BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource <00ff> /Decode [0 1] >> image",
     1, "ff00"},
    {"DeviceN through its tint transform, pixel by pixel",
     "[/DeviceN [/a /b] /DeviceGray {add 2 div 1 exch sub}] setcolorspace << /ImageType 1 /Width 2 /Height 1 "
     "/BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource <0000ffff> /Decode [0 1 0 1] >> image",
     3, "ffffff000000"},
};

// Each case runs independently, and its description is shown when it fails.
TEST_F(ImageChainTest, RowsBecomeDeviceSamples) {
  for (const Case& c : kCases) EXPECT_EQ(run(c.program, model_of(c.model)), c.rows) << c.what;
}

// With no stage in the chain, the pipeline hands back the row it was given, which row_is_buffer
// records.
TEST_F(ImageChainTest, EightBitGrayOnGrayNeedsNoStage) {
  ASSERT_EQ(run("2 1 8 [1 0 0 1 0 0] <10f0> image", model_of(1)), "10f0");
  EXPECT_EQ(device.stages, 0u);
  EXPECT_TRUE(device.row_is_buffer);
}

// An undefined name inside the tint transform is caught by stopped, and no row is logged, because
// the failure happens before the chain yields one.
TEST_F(ImageChainTest, TintTransformErrorsReachTheProgram) {
  const std::string out = run("[/Separation /Spot /DeviceGray {pop nosuchname}] setcolorspace << /ImageType 1 "
                              "/Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource <00> "
                              "/Decode [0 1] >> image",
                              model_of(1));
  EXPECT_NE(out.find("/undefined true"), std::string::npos) << out;
  EXPECT_TRUE(device.rows.empty());
}

// The CIE stage's pairs: 1 or 3 inputs to 1, 3 or 4 outputs; any other is
// refused with its line and undefinedresult.
TEST_F(ImageChainTest, CieStagePairsOutsideTheKnownSixAreRefused) {
  // The capture collects console output once set_host_link points at it; the link is cleared at
  // the end so later tests do not write into this local object.
  RecordingHost capture;
  fresh_interpreter();
  set_host_link(&capture);
  struct Case {
    int inputs, outputs, status;
    const char* line;
  } cases[] = {
      {1, 1, 0, ""}, {1, 3, 0, ""}, {1, 4, 0, ""}, {3, 1, 0, ""}, {3, 3, 0, ""}, {3, 4, 0, ""},
      {3, 2, E_undefinedresult, "unsupported conversion A: 3 -> 2\n"},
      {4, 4, E_undefinedresult, "unsupported conversion A: 4 -> 4\n"},
  };
  for (const Case& c : cases) {
    capture.text.clear();
    // run_framed returns the error status raised by check_cie_stage, and 0 for the six accepted
    // pairs.
    EXPECT_EQ(run_framed([&] { check_cie_stage(c.inputs, c.outputs); }), c.status) << c.inputs << " -> " << c.outputs;
    // Flushing before the comparison makes the refusal line reach capture.text.
    flush_console();
    EXPECT_EQ(capture.text, c.line);
  }
  set_host_link(nullptr);
}

// The chain's RGB to CMYK and CMYK to gray tables agree with the float
// conversion of the same colours within 1 of 255.
TEST_F(ImageChainTest, TablesAgreeWithFloatConversion) {
  // The first setup keeps the default black generation and undercolour removal; the others halve
  // black and remove a quarter, or square black and remove nothing.
  const char* setups[] = {"", "{0.5 mul} setblackgeneration {0.25 mul} setundercolorremoval ",
                          "{dup mul} setblackgeneration {} setundercolorremoval "};
  for (const char* setup : setups) {
    // Red takes 6 values (0 to 255 in steps of 51), green 4 and blue 3 (0, 127, 254), giving 72
    // colours for each setup.
    for (int r = 0; r < 256; r += 51)
      for (int g = 0; g < 256; g += 85)
        for (int b = 0; b < 256; b += 127) {
          // The buffer holds "<rrggbb>": eight characters and the terminator.
          char data[16];
          std::snprintf(data, sizeof data, "<%02x%02x%02x>", r, g, b);
          const std::string rows =
              run(std::string(setup) + "1 1 8 [1 0 0 1 0 0] " + data + " false 3 colorimage", model_of(4));
          // A 1 by 1 image must give exactly one row, the four CMYK bytes that are compared below.
          ASSERT_EQ(device.bytes.size(), 1u) << rows;
          // The same colour through the float path.
          ASSERT_EQ(eval(std::string(setup) + (r / 255.0 == 0 ? "0" : std::to_string(r / 255.0)) + " " +
                         std::to_string(g / 255.0) + " " + std::to_string(b / 255.0) + " setrgbcolor"),
                    0);
          // Giving the output the CMYK family makes color_to_device produce four components to
          // compare.
          DCOLOR out;
          dcolor_set_family(out, color_families().cmyk);
          color_to_device(gstate, out, false);
          // Each float component is scaled by 255 and rounded; for example, 0.5 becomes 128, and a
          // byte of 127 to 129 passes.
          for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(device.bytes[0][c] - std::lround(dcolor_value(out, c) * 255)), 1) << setup << data << " component " << c;
        }
  }
}

// CIE-based images against the float pipeline run on each pixel's colour:
// an image in a CIEBasedABC space as the PDF reader runs it, within 2/255
// for the compiled CIE stage; and a DeviceN image with that space as its
// alternate, one more since the tint transform's results are stored as
// bytes first. CIEBasedDEF images and DeviceN images with a DEF alternate
// (the table's A B C stored as bytes too), with the rendering dictionary
// and without one (the standard conversion to sRGB).
TEST_F(ImageChainTest, CieImagesAgreeWithTheFloatPipeline) {
  // TransformPQR keeps only its component by rolling it out and popping the four operands below
  // it; EncodeLMN clamps negatives to 0 and then raises the value to 0.8.
  const std::string crd =
      "<< /ColorRenderingType 1 /WhitePoint [0.9505 1 1.089] /TransformPQR [{5 1 roll pop pop pop pop} dup dup] "
      "/MatrixLMN [3.2406 -0.9689 0.0557 -1.5372 1.8758 -0.2040 -0.4986 0.0415 1.0570] "
      "/EncodeLMN [{dup 0 lt {pop 0} {0.8 exp} ifelse} dup dup] >> setcolorrendering ";
  // RangeABC runs from 0 to 2, so the image's decode pairs and the scale passed to
  // worst_difference are 2 for this space.
  const std::string abc = "[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] /RangeABC [0 2 0 2 0 2] "
                          "/DecodeABC [{0.5 mul dup mul} {0.5 mul} {0.5 mul 0.8 exp}] "
                          "/MatrixABC [0.41 0.21 0.02 0.36 0.72 0.12 0.18 0.07 0.95] >>]";
  // The tint transform doubles each of the three components as it rolls them, mapping DeviceN
  // values 0 to 1 onto the 0 to 2 ABC range; for that reason its comparisons use scale 1.
  const std::string devicen = "[/DeviceN [/a /b /c] " + abc + " {2 mul 3 1 roll 2 mul 3 1 roll 2 mul 3 1 roll}]";
  // Four levels per component give 64 pixels of three interleaved bytes, so width is 64.
  const int levels[] = {0x00, 0x40, 0x99, 0xff};
  std::string samples;
  for (int a : levels)
    for (int b : levels)
      for (int c : levels) samples += {char(a), char(b), char(c)};
  const int width = static_cast<int>(samples.size() / 3);

  // The float pipeline's device colour of each pixel, in the space set up.
  auto worst_difference = [&](const std::string& space, double scale, const std::string& rendering) {
    int worst = 0;
    for (int i = 0; i < width; ++i) {
      std::string colour;
      for (int c = 0; c < 3; ++c) colour += std::to_string(static_cast<unsigned char>(samples[3 * i + c]) / 255.0 * scale) + " ";
      EXPECT_EQ(eval(rendering + space + " setcolorspace " + colour + "setcolor"), 0) << space;
      DCOLOR out;
      dcolor_set_family(out, color_families().rgb);
      // run_framed turns a conversion error into a status instead of an unwind.
      EXPECT_EQ(run_framed([&] { color_to_device(gstate, out, false); }), 0);
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(static_cast<int>(std::lround(dcolor_value(out, c) * 255)) -
                                         device.bytes.at(0).at(3 * i + c)));
    }
    return worst;
  };

  // The CIE space, with the family the PDF reader gives its images.
  fresh_interpreter();
  device.bytes.clear();
  ASSERT_EQ(eval(kDictSyntax + crd + abc + " setcolorspace"), 0);
  // The output device is switched only around image_run and restored right after, so the
  // evaluation above draws nothing on it.
  gstate.outdev = &device;
  gstate.process_colormodel = color_families().rgb;
  IMAGE_ARGS args;
  args.width = width;
  args.height = 1;
  args.ncomp = 3;
  // Passing the CIEBasedABC family with decode pairs 0 to 2 drives the image as the PDF reader
  // does, rather than through the image operator.
  args.family = color_families().cie_abc;
  args.sources = {make_string_from_bytes(samples.data(), samples.size())};
  args.decode = {0, 2, 0, 2, 0, 2};
  ASSERT_EQ(run_framed([&] { image_run(args); }), 0);
  gstate.outdev = &harness_device();
  ASSERT_EQ(device.bytes.size(), 1u);
  EXPECT_LE(worst_difference(abc, 2, crd), 2) << "CIEBasedABC";

  // The hex string is built once for image_in, which appends the closing bracket.
  std::string hex = "<";
  for (unsigned char v : samples) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", v);
    hex += h;
  }
  // An empty result means exactly one row arrived; otherwise the run's own output, an error or
  // extra rows, is returned, so a failed assertion shows it.
  auto image_in = [&](const std::string& prefix) {
    const std::string rows = run(prefix + " setcolorspace << /ImageType 1 /Width " + std::to_string(width) +
                                     " /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource " + hex +
                                     "> /Decode [0 1 0 1 0 1] >> image",
                                 model_of(3));
    return device.bytes.size() == 1u ? std::string() : rows;
  };
  ASSERT_EQ(image_in(crd + devicen), "");
  // The tolerance is 3, one more than the direct ABC image, because the tint results are stored as
  // bytes first.
  EXPECT_LE(worst_difference(devicen, 1, crd), 3) << "DeviceN with a CIEBasedABC alternate";

  const std::string def =
      "[/CIEBasedDEF << /Table [2 3 2 [<FFFFFF C0D0E0 D0C0A0 808080 406080 102030> "
      "<B0B0D0 909090 A0C0A0 303030 F0E0D0 000000>]] /DecodeDEF [{dup mul} {} {0.5 mul 0.25 add}] "
      "/RangeABC [0 2 0 2 0 2] /DecodeABC [{0.5 mul dup mul} {0.5 mul} {0.5 mul 0.8 exp}] "
      "/MatrixABC [0.41 0.21 0.02 0.36 0.72 0.12 0.18 0.07 0.95] /WhitePoint [0.9505 1 1.089] >>]";
  // The empty tint transform passes the three components unchanged to the DEF alternate.
  const std::string def_devicen = "[/DeviceN [/a /b /c] " + def + " {}]";
  // Without a dictionary sRGB's steep curve near black reads the 10-bit
  // linear steps: up to 5 there.
  for (const std::string& rendering : {crd, std::string()}) {
    SCOPED_TRACE(rendering.empty() ? "without a rendering dictionary" : "with a rendering dictionary");
    // Without a rendering dictionary, the tolerance rises from 4 to 5.
    const int slack = rendering.empty() ? 1 : 0;
    ASSERT_EQ(image_in(rendering + def), "");
    EXPECT_LE(worst_difference(def, 1, rendering), 4 + slack) << "CIEBasedDEF";
    ASSERT_EQ(image_in(rendering + def_devicen), "");
    EXPECT_LE(worst_difference(def_devicen, 1, rendering), 4 + slack) << "DeviceN with a CIEBasedDEF alternate";
  }
}

}  // namespace
}  // namespace q5::testing

namespace q5::testing {
namespace {

TEST_F(ImageChainTest, DeviceRastersStartInUserSpace) {
  fresh_interpreter();
  gstate.outdev = &device;
  gstate.process_colormodel = model_of(1);
  // Scaling makes the CTM differ from the default, so the matrix check shows the raster starts in
  // user space.
  ASSERT_EQ(eval("10 20 scale"), 0);
  unsigned char* row = begin_device_image(2, 1, 3);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(img.matrix, gstate.ctm);
  // The box width is the raster's 2 units scaled by the x entry of the CTM.
  EXPECT_NEAR(img.bbox[2] - img.bbox[0], std::abs(gstate.ctm.a) * 2, 1e-6);
  const unsigned char rgb[6] = {255, 0, 0, 255, 255, 255};
  // The row buffer is filled with two pixels of three bytes, red and then white.
  std::copy(rgb, rgb + 6, row);
  // On the gray device, red becomes 0x4c and white 0xff.
  device.pass_row(0, row);
  ASSERT_EQ(device.rows.size(), 1u);
  EXPECT_EQ(device.rows[0], "4cff");
  // A raster wholly outside the clip starts nothing.
  ASSERT_EQ(eval("initclip newpath 0 0 moveto 1 0 lineto 1 1 lineto closepath clip -50 -50 translate"), 0);
  EXPECT_EQ(begin_device_image(2, 1, 3), nullptr);
  gstate.outdev = &harness_device();
}

}  // namespace
}  // namespace q5::testing
