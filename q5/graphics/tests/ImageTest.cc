// image, imagemask and colorimage: what reaches the device, row by row,
// for every data source and mask kind, and the errors of bad operands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "q5/graphics/paint/Image.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// Logs each image call with the row bytes in hex.
class RowDevice : public RecordingDevice {
public:
  std::vector<std::string> lines;
  IMAGE begun;
  void begin_image(IMAGE* image) override {
    begun = *image;
    lines.push_back("begin");
  }
  void pass_mask_row(int row, const unsigned char* bits) override {
    // Soft masks come as a byte per sample, other masks as bits.
    lines.push_back("m" + std::to_string(row) + ":" +
                    hex(bits, begun.masking == MASKING_SOFT ? begun.mask_width : (begun.mask_width + 7) / 8));
  }
  void pass_row(int row, const unsigned char* samples) override {
    lines.push_back("r" + std::to_string(row) + ":" +
                    hex(samples, begun.masking == MASKING_INTERLEAVE_SAMPLES
                                     ? (begun.width * begun.ncomp * begun.bits + 7) / 8
                                     : begun.source_row_bytes * begun.nsources));
  }
  void end_image() override { lines.push_back("end"); }
  std::string text() const {
    std::string s;
    for (const std::string& l : lines) s += (s.empty() ? "" : " ") + l;
    return s;
  }
  static std::string hex(const unsigned char* p, std::int64_t n) {
    std::string s;
    char b[3];
    for (std::int64_t i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02x", p[i]);
      s += b;
    }
    return s;
  }
};

class ImageTest : public ::testing::Test {
protected:
  void SetUp() override { use_graphics_harness(); }

  // The device log of the program, or "error <name>" followed by the log.
  std::string run(const std::string& program) {
    fresh_interpreter();
    device.lines.clear();
    gstate.outdev = &device;
    const int status = eval(stopping_error_handlers(true) + kDictSyntax + "{ " + program + " } stopped");
    std::string out = device.text();
    const std::string stack = stack_text();
    gstate.outdev = &harness_device();
    if (status) return std::string("unwound ") + error_name(status);
    if (stack.size() >= 4 && stack.compare(stack.size() - 4, 4, "true") == 0) {
      const std::string rest = stack.substr(0, stack.size() - 5);
      const std::size_t at = rest.rfind('/');
      out = "error " + rest.substr(at + 1) + (out.empty() ? "" : " " + out);
    }
    return out;
  }

  static constexpr const char* kDictSyntax =
      "(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin {def} repeat pop currentdict end} def ";

  RowDevice device;
};

struct RowCase {
  const char* program;
  const char* log;
};

const RowCase kRowCases[] = {
    // 0 x 0: no device call and the procedure never runs.
    {"/n 0 def 0 0 8 [1 0 0 1 0 0] {/n n 1 add def (x)} image n", ""},
    // A string shorter than a row is used again from its start.
    {"3 2 8 [1 0 0 1 0 0] (\\001\\002) image", "begin r0:010201 r1:020102 end"},
    // An empty string ends the data: the rest is 0xFF.
    {"/k 0 def 2 3 8 [1 0 0 1 0 0] {/k k 1 add def k 1 eq {(ab)} {()} ifelse} image",
     "begin r0:6162 r1:ffff r2:ffff end"},
    // Files: a short read pads with 0xFF.
    {"2 2 8 [1 0 0 1 0 0] (ABC) 0 () /SubFileDecode filter image",
     "begin r0:4142 r1:43ff end"},
    // Several sources: one row of each, source after source.
    {"2 1 8 [1 0 0 1 0 0] (ab) (cd) (ef) true 3 colorimage", "begin r0:616263646566 end"},
    {"2 1 8 [1 0 0 1 0 0] (abcdef) false 3 colorimage", "begin r0:616263646566 end"},
    // imagemask with a dictionary whose Decode is [1 0].
    {"<< /ImageType 1 /Width 8 /Height 1 /BitsPerComponent 1 /ImageMatrix [1 0 0 1 0 0] /DataSource <0f> /Decode [1 0] >> "
     "imagemask",
     "begin r0:0f end"},
    // InterleaveType 2, image 100 high over a mask 50 high: a mask row, then two image rows.
    {"<< /ImageType 3 /InterleaveType 2 /DataDict << /ImageType 1 /Width 1 /Height 4 /BitsPerComponent 8 "
     "/ImageMatrix [1 0 0 1 0 0] /DataSource <80 01 02 81 03 04> /Decode [0 1] >> "
     "/MaskDict << /ImageType 1 /Width 1 /Height 2 /BitsPerComponent 1 /ImageMatrix [1 0 0 1 0 0] "
     "/Decode [0 1] >> >> image",
     "begin m0:80 r0:01 r1:02 m1:81 r2:03 r3:04 end"},
    // InterleaveType 1: the mask sample first; Decode [1 0] complements the mask.
    {"<< /ImageType 3 /InterleaveType 1 /DataDict << /ImageType 1 /Width 4 /Height 1 /BitsPerComponent 4 "
     "/ImageMatrix [1 0 0 1 0 0] /DataSource <1a0b1c0d> /Decode [0 1] >> "
     "/MaskDict << /ImageType 1 /Width 4 /Height 1 /BitsPerComponent 4 /ImageMatrix [1 0 0 1 0 0] "
     "/Decode [1 0] >> >> image",
     "begin m0:5f r0:abcd end"},
    // InterleaveType 3: every mask row first, from its own source.
    {"<< /ImageType 3 /InterleaveType 3 /DataDict << /ImageType 1 /Width 1 /Height 2 /BitsPerComponent 8 "
     "/ImageMatrix [1 0 0 1 0 0] /DataSource <0506> /Decode [0 1] >> "
     "/MaskDict << /ImageType 1 /Width 9 /Height 1 /BitsPerComponent 1 /ImageMatrix [1 0 0 1 0 0] "
     "/DataSource <c180> /Decode [0 1] >> >> image",
     "begin m0:c180 r0:05 r1:06 end"},
    // Colour key: [0 255] is a range that takes every pixel, [7] only 7.
    {"<< /ImageType 4 /Width 3 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
     "/DataSource <0007ff> /Decode [0 1] /MaskColor [0 255] >> image",
     "begin m0:e0 r0:0007ff end"},
    {"<< /ImageType 4 /Width 3 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
     "/DataSource <0007ff> /Decode [0 1] /MaskColor [7] >> image",
     "begin m0:40 r0:0007ff end"},
    // 12-bit keys compare whole samples: 0x107 is not 7.
    {"<< /ImageType 4 /Width 2 /Height 1 /BitsPerComponent 12 /ImageMatrix [1 0 0 1 0 0] "
     "/DataSource <107007> /Decode [0 1] /MaskColor [7] >> image",
     "begin m0:40 r0:107007 end"},
    // Outside the clip: no device call, yet the data is consumed.
    {"/n 0 def newpath 0 0 moveto 1 0 lineto 1 1 lineto closepath clip "
     "2 2 8 [1 0 0 1 -50 -50] {/n n 1 add def (ab)} image n 2 eq {} {stop} ifelse",
     ""},
};

TEST_F(ImageTest, RowsReachTheDeviceAsRead) {
  for (const RowCase& c : kRowCases) EXPECT_EQ(run(c.program), c.log) << c.program;
}

TEST_F(ImageTest, RecordDescribesTheImage) {
  ASSERT_EQ(run("4 2 8 [1 0 0 1 0 0] (abcd) image"), "begin r0:61626364 r1:61626364 end");
  EXPECT_EQ(device.begun.family, color_families().gray);
  EXPECT_EQ(device.begun.decode, nullptr);
  EXPECT_EQ(device.begun.nsources, 1);
  ASSERT_EQ(run("<< /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 4 /ImageMatrix [1 0 0 1 0 0] "
                "/DataSource <ab> /Decode [1 0] >> image"),
            "begin r0:ab end");
  ASSERT_NE(device.begun.decode, nullptr);
  EXPECT_EQ(device.begun.row_bytes[0], 1);
}

TEST_F(ImageTest, ErrorsMidImageEndItAndRestoreTheState) {
  EXPECT_EQ(run("gsave 2 2 8 [1 0 0 1 0 0] {(ab) 0 0 foo} image"), "error undefined begin end");
  // A procedure answering a number.
  EXPECT_EQ(run("2 2 8 [1 0 0 1 0 0] {1} image"), "error typecheck begin end");
  // An image from a data procedure of another image.
  EXPECT_EQ(run("2 1 8 [1 0 0 1 0 0] {1 1 8 [1 0 0 1 0 0] (a) image (ab)} image"), "error limitcheck begin end");
  // The graphics state level after the error is the one before the image,
  // with the image's CTM undone.
  fresh_interpreter();
  const int depth = gstack_depth();
  const MATRIX ctm = gstate.ctm;
  EXPECT_EQ(run("2 2 8 [0.5 0 0 0.5 0 0] {nosuchname} image"), "error undefined begin end");
  EXPECT_EQ(gstack_depth(), depth);
  EXPECT_EQ(gstate.ctm, ctm);
}

const RowCase kErrorCases[] = {
    {"40000 1 8 [1 0 0 1 0 0] (a) image", "limitcheck"},
    {"1 1 3 [1 0 0 1 0 0] (a) image", "rangecheck"},
    {"1 1 8 [1 0 0 1 0 0] 5 image", "typecheck"},
    {"1 1 8 [1 0 0 1 0 0] (a) false 2 colorimage", "rangecheck"},
    {"1 1 8 [1 0 0 1 0 0] (a) {(b)} (c) true 3 colorimage", "typecheck"},
    {"<< /ImageType 2 >> image", "rangecheck"},
    {"<< /ImageType 3 >> imagemask", "typecheck"},
    {"<< /ImageType 1 /Width 0 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource (a) "
     "/Decode [0 1] >> image",
     "rangecheck"},
    {"<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /Decode [0 1] >> image",
     "undefined"},
    {"<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource (a) "
     "/Decode [0 1 0 1] >> image",
     "rangecheck"},
    {"<< /ImageType 4 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] /DataSource (a) "
     "/Decode [0 1] /MaskColor [1 2 3] >> image",
     "rangecheck"},
    // 65535 pixels of 250 12-bit colorants: a row above the buffer cap.
    {"[/DeviceN [250 {/n} repeat] /DeviceGray {250 {pop} repeat 0}] setcolorspace "
     "<< /ImageType 1 /Width 65535 /Height 1 /BitsPerComponent 12 "
     "/ImageMatrix [1 0 0 1 0 0] /DataSource (a) /Decode [250 {0 1} repeat] >> image",
     "limitcheck"},
};

TEST_F(ImageTest, BadOperandsRaiseBeforeAnythingIsDrawn) {
  for (const RowCase& c : kErrorCases) EXPECT_EQ(run(c.program), std::string("error ") + c.log) << c.program;
}

// Soft masks (as the PDF reader runs them): each mask row reaches the
// device as one byte per sample, scaled from its bits and taken through
// the mask's decode pair.
TEST_F(ImageTest, SoftMaskRowsArriveAsEightBitValues) {
  struct SoftCase {
    int bits, width;
    std::string data;
    std::vector<double> decode;
    const char* row;  // the mask row, or the error
  } cases[] = {
      {8, 3, std::string("\x00\x80\xff", 3), {}, "0080ff"},
      {4, 4, "\x0f\x8a", {}, "00ff88aa"},
      {1, 3, "\xa0", {}, "ff00ff"},
      {2, 4, "\x1b", {1, 0}, "ffaa5500"},
      {12, 2, "\xab\xc1\x23", {}, "ab12"},
      {8, 2, std::string("\x00\xff", 2), {0, 0.5}, "0080"},
      {3, 2, "\xff", {}, "rangecheck"},
      {8, 2, "\xff\xff", {1}, "rangecheck"},
  };
  for (const SoftCase& c : cases) {
    fresh_interpreter();
    device.lines.clear();
    gstate.outdev = &device;
    IMAGE_ARGS a;
    a.width = a.height = 1;
    a.sources = {make_string_from_bytes("\x55", 1)};
    a.masking = MASKING_SOFT;
    a.mask_bits = c.bits;
    a.mask_width = c.width;
    a.mask_height = 1;
    a.mask_source = make_string_from_bytes(c.data.data(), c.data.size());
    a.mask_decode = c.decode;
    const int status = run_framed([&] { image_run(a); });
    gstate.outdev = &harness_device();
    const std::string want = c.row;
    if (want == "rangecheck") {
      EXPECT_EQ(error_name(status), want) << c.bits << "-bit mask";
      EXPECT_TRUE(device.lines.empty());
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(device.text(), "begin m0:" + want + " r0:55 end") << c.bits << "-bit mask";
    }
  }
}

TEST_F(ImageTest, ManySourcesForDeviceN) {
  // Eight colorants, eight sources: more than a fixed table would hold.
  EXPECT_EQ(run("[/DeviceN [/a /b /c /d /e /f /g /h] /DeviceGray {8 {pop} repeat 0}] setcolorspace "
                "<< /ImageType 1 /Width 1 /Height 1 /BitsPerComponent 8 /ImageMatrix [1 0 0 1 0 0] "
                "/MultipleDataSources true /DataSource [(1) (2) (3) (4) (5) (6) (7) (8)] "
                "/Decode [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] >> image"),
            "begin r0:3132333435363738 end");
}

}  // namespace
}  // namespace q5::testing
