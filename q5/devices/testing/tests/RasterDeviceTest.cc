// The raster test device in process: which pixels a fill paints, colours,
// clips, strokes, the size limit and the image files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/TempFolder.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/testing/RasterImage.h"
#include "q5/devices/testing/tests/RasterHarness.h"
#include "q5/graphics/paths/Clip.h"

namespace q5::testing {
namespace {

class RasterDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    raster_page = RASTER_PAGE{};
    use_raster_harness();
  }
};

// Device space as user space (y down, pixel (x, y) covers [x, x+1) x [y, y+1)).
const std::string kDevice = "[1 0 0 1 0 0] setmatrix ";

// Every pixel a span touches: rows up to but not into the row of the upper
// y, columns through the one holding the right x.
TEST_F(RasterDeviceTest, FillPaintsEveryPixelItsSpansTouch) {
  struct Case {
    const char* path;
    const char* rows;  // pixels (0,0) to (6,4)
  } cases[] = {
      {"1 1 moveto 4 1 lineto 4 3 lineto 1 3 lineto closepath",
       ".......\n"
       ".####..\n"
       ".####..\n"
       ".......\n"},
      {"1.5 0.5 moveto 3.5 0.5 lineto 3.5 2.5 lineto 1.5 2.5 lineto closepath",
       ".###...\n"
       ".###...\n"
       ".###...\n"
       ".......\n"},
      // A triangle: each row spans the x its edges reach within the row.
      {"0 0 moveto 6 0 lineto 0 3 lineto closepath",
       "#######\n"
       "#####..\n"
       "###....\n"
       ".......\n"},
      // A sliver thinner than a pixel still paints the pixels it touches.
      {"0 1.2 moveto 5 1.2 lineto 5 1.3 lineto 0 1.3 lineto closepath",
       ".......\n"
       "######.\n"
       ".......\n"
       ".......\n"},
  };
  for (const Case& c : cases) {
    ps(kDevice + c.path + " fill");
    EXPECT_EQ(raster_rows(0, 0, 7, 4), c.rows) << c.path;
  }
}

TEST_F(RasterDeviceTest, RulesClipsAndColours) {
  // An even-odd hole, a clip that cuts it, and a gray through transfer.
  ps(kDevice +
     "/ring { 0 0 moveto 6 0 lineto 6 6 lineto 0 6 lineto closepath 2 2 moveto 4 2 lineto 4 4 lineto 2 4 lineto "
     "closepath } def ring eofill 10 0 translate ring fill");
  // The hole's edge pixels are touched by the ring on both sides.
  EXPECT_EQ(raster_rows(0, 0, 17, 6),
            "#######...#######\n"
            "#######...#######\n"
            "###.###...#######\n"
            "###.###...#######\n"
            "#######...#######\n"
            "#######...#######\n");
  ps(kDevice + "0 0 moveto 3 0 lineto 3 3 lineto 0 3 lineto closepath clip newpath "
               "{ 1 exch sub } settransfer 0.25 setgray 0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath fill");
  EXPECT_EQ(raster_rows(0, 0, 5, 5),
            "++++.\n"
            "++++.\n"
            "++++.\n"
            ".....\n"
            ".....\n");
  EXPECT_EQ(*raster_device().page().at(1, 1), 191);  // 0.75 * 255, truncated
  // An empty clip lets nothing through.
  ps(kDevice + "newpath clip 0 0 moveto 10 0 lineto 10 10 lineto closepath fill");
  EXPECT_EQ(raster_rows(0, 0, 4, 2), "....\n....\n");
  EXPECT_FALSE(raster_device().has_marks());
}

TEST_F(RasterDeviceTest, RgbAndCmykPages) {
  raster_page.colormodel = color_families().rgb;
  ps("1 0 0 setrgbcolor 0 0 moveto 10 0 lineto 10 10 lineto closepath fill");
  const RASTER_IMAGE& rgb = raster_device().page();
  ASSERT_EQ(rgb.mode, RASTER_MODE::rgb);
  EXPECT_EQ(std::vector<int>(rgb.at(8, 98), rgb.at(8, 98) + 3), (std::vector<int>{255, 0, 0}));
  raster_page.colormodel = color_families().cmyk;
  ps("0.2 0.4 0.6 0.8 setcmykcolor 0 0 moveto 10 0 lineto 10 10 lineto closepath fill");
  const RASTER_IMAGE& cmyk = raster_device().page();
  ASSERT_EQ(cmyk.mode, RASTER_MODE::cmyk);
  EXPECT_EQ(std::vector<int>(cmyk.at(8, 98), cmyk.at(8, 98) + 4), (std::vector<int>{51, 102, 153, 204}));
  EXPECT_EQ(std::vector<int>(cmyk.at(50, 50), cmyk.at(50, 50) + 4), (std::vector<int>{0, 0, 0, 0}));
}

// strokepath fill paints every pixel stroke paints (the same outline; the
// stroke fills it a batch of pieces at a time).
TEST_F(RasterDeviceTest, StrokepathFillCoversStroke) {
  const std::string path =
      "5 setlinewidth 1 setlinejoin 10 10 moveto 60 80 lineto 120 15 lineto 150 90 30 20 190 50 curveto "
      "[7 3] 0 setdash 20 50 moveto 180 40 lineto ";
  ps(path + "stroke");
  const std::vector<std::uint8_t> stroked = raster_device().page().pixels;
  ps(path + "strokepath fill");
  const std::vector<std::uint8_t> filled = raster_device().page().pixels;
  ASSERT_EQ(stroked.size(), filled.size());
  int painted = 0;
  for (std::size_t i = 0; i < stroked.size(); ++i) {
    painted += stroked[i] == 0;
    ASSERT_TRUE(stroked[i] != 0 || filled[i] == 0) << "pixel " << i;
  }
  EXPECT_GT(painted, 1000);
}

// Hairlines under a clip that is a box go straight to the spans; under any
// other clip they are filled as pixel rectangles. Wider lines under a box
// paint the convex pieces of their outline straight through the spans, one
// piece at a time; under any other clip the outline is swept a batch of
// pieces at a time. Both paint the same pixels: the same lines under a
// box, and under that box joined by a speck in a corner (which makes it no
// box), agree everywhere but the speck. The second box reaches beyond the
// page.
TEST_F(RasterDeviceTest, StrokesUnderABoxClipPaintWhatTheirFillPaints) {
  std::string lines;
  unsigned seed = 12345;
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  for (int i = 0; i < 90; ++i) {
    const double x0 = next(2400) / 10.0 - 20, y0 = next(1400) / 10.0 - 20;
    // Long lines, short ones, and some under a pixel long; every slope.
    const double reach = i % 9 == 0 ? 0.6 : i % 3 == 0 ? 8 : 120;
    const double x1 = x0 + (next(2001) / 1000.0 - 1) * reach, y1 = y0 + (next(2001) / 1000.0 - 1) * reach;
    lines += std::string(i % 3 == 0 ? "0" : i % 3 == 1 ? "0.3" : "0.9") + " setlinewidth " +
             (i % 4 == 0 ? "[5 2.5] 1 setdash " : "[] 0 setdash ") + std::to_string(x0) + " " + std::to_string(y0) +
             " moveto " + std::to_string(x1) + " " + std::to_string(y1) + " lineto stroke\n";
  }
  lines += "0 setlinewidth 20 50 moveto 180 50 lineto stroke 60.5 0 moveto 60.5 100 lineto stroke\n";
  // Wider polylines with every join and cap (round ones are curves, left
  // to the sweep), sharp turns that reach the miter limit, and circles.
  for (int i = 0; i < 40; ++i) {
    const char* const widths[] = {"1", "1.6", "3.3", "7.25"};
    std::string line = std::string(widths[i % 4]) + " setlinewidth " + std::to_string(i % 3) + " setlinejoin " +
                       std::to_string((i / 3) % 3) + " setlinecap " + (i % 7 == 0 ? "[9 4] 2 setdash " : "[] 0 setdash ");
    double x = next(2000) / 10.0, y = next(1200) / 10.0;
    line += std::to_string(x) + " " + std::to_string(y) + " moveto ";
    for (int k = 0; k < 4 + i % 5; ++k) {
      x += (next(2001) / 1000.0 - 1) * (i % 2 ? 40 : 6), y += (next(2001) / 1000.0 - 1) * (i % 2 ? 40 : 6);
      line += std::to_string(x) + " " + std::to_string(y) + " lineto ";
    }
    if (i % 5 == 0) line += "closepath ";
    if (i % 6 == 0) line += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(5 + i) + " 0 360 arc ";
    lines += line + "stroke\n";
  }
  const char* const speck = "197 0 moveto 199 0 lineto 199 2 lineto 197 2 lineto closepath ";
  for (const char* box : {"12.25 7.5 moveto 170.75 7.5 lineto 170.75 80.25 lineto 12.25 80.25 lineto closepath ",
                          "-10 20.5 moveto 150.5 20.5 lineto 150.5 130 lineto -10 130 lineto closepath "}) {
    SCOPED_TRACE(box);
    ps(kDevice + box + "clip newpath");
    PAGE_BOX clip;
    EXPECT_TRUE(clip_is_box(&clip));
    ps(kDevice + box + "clip newpath " + lines);
    const std::vector<std::uint8_t> direct = raster_device().page().pixels;
    ps(kDevice + box + speck + "clip newpath");
    EXPECT_FALSE(clip_is_box(&clip));
    ps(kDevice + box + speck + "clip newpath " + lines);
    const RASTER_IMAGE& filled = raster_device().page();
    ASSERT_EQ(direct.size(), filled.pixels.size());
    int painted = 0, differing = 0;
    for (int y = 0; y < filled.height; ++y)
      for (int x = 0; x < filled.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * filled.width + x;
        painted += direct[i] != 255;
        if (x < 196 || y > 3) differing += direct[i] != filled.pixels[i];
      }
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(RasterDeviceTest, OversizeRasterIsRefused) {
  ps("");
  device_raster = PAGE_BOX{0, 0, 40000, 40000};
  EXPECT_EQ(run_framed([] { erasepage(); }), E_limitcheck);
  EXPECT_TRUE(raster_device().page().pixels.empty());
  // Filling an empty page paints nothing and raises nothing.
  EXPECT_EQ(eval("0 0 moveto 10 0 lineto 10 10 lineto fill"), 0);
}

TEST(RasterImage, FilesRoundTripAndDamageIsRefused) {
  const std::filesystem::path dir = platform::PrivateTempFolder();
  for (RASTER_MODE mode : {RASTER_MODE::gray, RASTER_MODE::rgb, RASTER_MODE::cmyk}) {
    RASTER_IMAGE im;
    im.width = 3, im.height = 2, im.mode = mode;
    for (int i = 0; i < 6 * im.samples(); ++i) im.pixels.push_back(static_cast<std::uint8_t>(i * 37));
    std::filesystem::path file = dir / (std::string("round") + raster_extension(mode));
    std::string error;
    ASSERT_TRUE(write_raster(im, file, &error)) << error;
    auto back = read_raster(file, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixels, im.pixels);
    EXPECT_EQ(back->mode, mode);
  }
  const std::pair<const char*, const char*> damaged[] = {
      {"P5\n3 2\n255\nab", "short file"},
      {"P5\n3 2\n65535\n", "not 8 bits"},
      {"P2\n3 2\n255\n", "not a binary PGM, PPM or PAM"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc", "not a CMYK PAM"},
      {"P6\n99999999 2\n255\n", "bad header"},
      {"", "empty file"},
  };
  for (const auto& [text, why] : damaged) {
    std::filesystem::path file = dir / "damaged.pgm";
    std::ofstream(file, std::ios::binary) << text;
    std::string error;
    EXPECT_FALSE(read_raster(file, &error));
    EXPECT_NE(error.find(why), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace q5::testing
