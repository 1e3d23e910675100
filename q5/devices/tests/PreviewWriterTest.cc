// The preview writer in process: the raster it sets up for a page, the
// resolution rule under a memory limit, erasing and marks, the pixels fills
// and strokes paint, the neutral-CMYK collapse and its switches.
#include "q5/devices/preview/PreviewWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Settings.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/preview/SpanRaster.h"
#include "q5/devices/tests/PageDeviceHarness.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {
namespace {

// A receiver of put_preview: keeps what it was handed.
class PreviewSink : public testing::RecordingDevice {
public:
  void put_preview(const unsigned char* pixels, int w, int h, int stride, int n) override {
    width = w, height = h, row_bytes = stride, samples = n;
    first_row.assign(pixels, pixels + std::min(stride, w * (n == 1 ? 1 : 4)));
    ++calls;
  }
  int width = 0, height = 0, row_bytes = 0, samples = 0, calls = 0;
  std::vector<std::uint8_t> first_row;
};

struct PREVIEW_PAGE {
  double width = 200, height = 100;  // points
  std::int32_t colormodel = 0;       // 0: gray
};
PREVIEW_PAGE preview_page;

class PreviewWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    preview_page = PREVIEW_PAGE{};
    program_settings.MAXPVBITMAP = 0;
    preview_writer().set_memory_probe(nullptr);
    testing::use_page_device_harness();
    testing::harness_module.start = [] {
      testing::start_page_device_harness();
      if (preview_page.colormodel) gstate.process_colormodel = preview_page.colormodel;
      gstate.page_width = preview_page.width;
      gstate.page_height = preview_page.height;
      setup_device_raster();
      initgraphics();
      preview_writer_reset();
      preview_writer().erase_page(1.0);
    };
    testing::fresh_interpreter();
  }
  void TearDown() override {
    preview_writer().set_memory_probe(nullptr);
    preview_writer().close_output();
    program_settings.MAXPVBITMAP = 0;
  }
  // Starts a fresh page with the current page size and colour model.
  static void new_page(double width, double height, std::int32_t colormodel = 0) {
    preview_page = PREVIEW_PAGE{width, height, colormodel};
    testing::fresh_interpreter();
  }
  // The raster's gray samples as rows of '#' (0), '.' (erased) and '+'.
  static std::string rows(int x0, int y0, int x1, int y1) {
    const PVWRITER& pv = preview_writer();
    std::string s;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t v = pv.raster()[static_cast<std::size_t>(y) * pv.row_bytes() + x];
        s += v == 0 ? '#' : v == pv.erase_byte() ? '.' : '+';
      }
      s += '\n';
    }
    return s;
  }
  static const std::uint8_t* pixel(int x, int y) {
    const PVWRITER& pv = preview_writer();
    return pv.raster() + static_cast<std::size_t>(y) * pv.row_bytes() + x * (pv.cmyk() ? 4 : 1);
  }
};

// User space in preview pixels at 72 dpi (device units are 2540 dpi), y
// down from the top as in device space.
const std::string kPixels = "[2540 72 div 0 0 2540 72 div 0 0] setmatrix ";

TEST_F(PreviewWriterTest, IsTheDeviceChosenAtStartUp) {
  gstate.outdev = nullptr;
  run_reset_hooks();
  EXPECT_EQ(current_output_device(), &preview_writer());
  EXPECT_EQ(testing::ps("statusdict /currentdevname get exec"), "(PVW)");
}

TEST_F(PreviewWriterTest, RasterSizeFollowsPageAndResolution) {
  struct Case {
    double width_points, height_points, dpi;
    int width, height, row_bytes;
  } cases[] = {
      // A4 (210 x 297 mm): the truncated products.
      {210 / 25.4 * 72, 297 / 25.4 * 72, 72, 595, 841, 596},
      {200, 100, 72, 200, 100, 200},
      {200, 100, 36, 100, 50, 100},
      {10, 10, 150, 20, 20, 20},
  };
  for (const Case& c : cases) {
    new_page(c.width_points, c.height_points);
    preview_settings.resolution = c.dpi;
    preview_writer().erase_page(1.0);
    EXPECT_EQ(preview_writer().width(), c.width) << c.width_points;
    EXPECT_EQ(preview_writer().height(), c.height) << c.width_points;
    EXPECT_EQ(preview_writer().row_bytes(), c.row_bytes) << c.width_points;
    EXPECT_EQ(preview_writer().resolution(), c.dpi);
  }
  EXPECT_NEAR(preview_writer().page_width_mm(), 10 * 25.4 / 72, 0.01);
}

TEST_F(PreviewWriterTest, ResolutionIsRoundedToOneTwoFiveSteps) {
  struct Case {
    double in, out;
  } cases[] = {{48.7, 45}, {19.5, 19}, {19.99, 20}, {99, 95}, {99.9, 100}, {150, 150}, {1234, 1200}, {9900, 9500}, {0.5, 0}};
  for (const Case& c : cases) EXPECT_EQ(round_preview_resolution(c.in), c.out) << c.in;
}

TEST_F(PreviewWriterTest, APageOverTheMemoryLimitGetsALowerResolution) {
  new_page(210 / 25.4 * 72, 297 / 25.4 * 72);
  // 72 dpi needs 596 x 841 bytes; 72 × 0.9 / sqrt(501236 / 283100) is 48.7.
  preview_writer().set_memory_probe([] { return std::int64_t{283100}; });
  program_settings.MAXPVBITMAP = 0;  // raised by the set-up at the start
  preview_writer().erase_page(1.0);
  EXPECT_EQ(preview_writer().resolution(), 45);
  EXPECT_EQ(preview_writer().width(), 372);
  EXPECT_EQ(program_settings.MAXPVBITMAP, 283100);
  // A larger MAXPVBITMAP overrides the figure; the cap holds otherwise.
  program_settings.MAXPVBITMAP = 600000;
  preview_writer().erase_page(1.0);
  EXPECT_EQ(preview_writer().resolution(), 72);
  program_settings.MAXPVBITMAP = 0;
  preview_writer().set_memory_probe([] { return std::int64_t{64} << 30; });
  EXPECT_EQ(preview_writer().memory_limit(), PVWRITER::DEFAULT_MEMORY_CAP);
}

TEST_F(PreviewWriterTest, AHugePageOrResolutionNeverAborts) {
  // Sides of 32768 pixels or more halve the resolution; the memory rule
  // then brings the raster under the cap.
  new_page(14000, 14000);
  preview_settings.resolution = 1e9;
  preview_writer().erase_page(1.0);
  EXPECT_LT(preview_writer().width(), PVWRITER::MAX_SIDE);
  EXPECT_GT(preview_writer().width(), 0);
  EXPECT_LT(static_cast<std::int64_t>(preview_writer().row_bytes()) * preview_writer().height(),
            PVWRITER::DEFAULT_MEMORY_CAP);
  EXPECT_EQ(testing::eval("0 0 moveto 100 0 lineto 100 100 lineto fill"), 0);
}

TEST_F(PreviewWriterTest, BlankPageHasNoMarksWhitePaintHas) {
  EXPECT_FALSE(preview_writer().has_marks());
  EXPECT_EQ(preview_writer().erase_byte(), 254);
  ASSERT_EQ(testing::eval(kPixels + "1 setgray 10 10 moveto 12 10 lineto 12 12 lineto fill"), 0);
  EXPECT_TRUE(preview_writer().has_marks());
  preview_writer().erase_page(1.0);
  EXPECT_FALSE(preview_writer().has_marks());
  // Erases over painted pixels leave every byte erased to the last one's
  // gray (an erase is filled in when the raster is next read or painted).
  ASSERT_EQ(testing::eval(kPixels + "1 setgray 10 10 moveto 12 10 lineto 12 12 lineto fill"), 0);
  preview_writer().erase_page(1.0);
  preview_writer().erase_page(0.5);
  EXPECT_FALSE(preview_writer().has_marks());
  EXPECT_EQ(*pixel(11, 11), 126);
  EXPECT_EQ(*pixel(0, 0), 126);
  // CMYK: erased is no ink at all.
  new_page(200, 100, color_families().cmyk);
  EXPECT_FALSE(preview_writer().has_marks());
  ASSERT_EQ(testing::eval(kPixels + "0 0 0 0 setcmykcolor 10 10 moveto 12 10 lineto 12 12 lineto fill"), 0);
  EXPECT_TRUE(preview_writer().has_marks());
  EXPECT_EQ(std::vector<int>(pixel(11, 11), pixel(11, 11) + 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(pixel(0, 0), pixel(0, 0) + 4), (std::vector<int>{0, 0, 0, 1}));
}

// A coordinate's pixel: the coordinate rounded to the 1/65536 grid (ties
// to even), then floored; the same as through the library's nearbyint.
TEST(RasterPixel, RoundsToTheGridThenFloors) {
  auto reference = [](double x) {
    return static_cast<int>(std::floor(std::nearbyint(std::clamp(x, -1e9, 1e9) * 65536.0) / 65536.0));
  };
  std::mt19937_64 rng(97);
  std::uniform_real_distribution<double> any(-3000, 3000);
  std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 0.5 / 65536, -0.5 / 65536, 1.5 / 65536, -1.5 / 65536,
                            3 - 0.5 / 65536, -3 + 0.5 / 65536, 2.99999, -2.99999, 1e12, -1e12};
  for (int i = 0; i < 100000; ++i) xs.push_back(any(rng));
  for (int i = 0; i < 1000; ++i) xs.push_back((static_cast<int>(rng() % 20001) - 10000 + 0.5) / 65536);
  for (double x : xs) ASSERT_EQ(raster_pixel(x), reference(x)) << x;
}

// The scan for marks reads eight bytes a step: a change in any sample of the
// last pixel counts, and an erase over the kept raster leaves none.
TEST_F(PreviewWriterTest, AChangedLastSampleIsAMark) {
  for (const bool cmyk : {false, true}) {
    new_page(1000, 300, cmyk ? color_families().cmyk : 0);
    PVWRITER& pv = preview_writer();
    ASSERT_GT(pv.width(), 8);
    for (int s = 0; s < (cmyk ? 4 : 1); ++s) {
      *(const_cast<std::uint8_t*>(pixel(pv.width() - 1, pv.height() - 1)) + s) ^= 0x10;
      EXPECT_TRUE(pv.has_marks()) << cmyk << " sample " << s;
      pv.erase_page(1.0);
      EXPECT_FALSE(pv.has_marks()) << cmyk << " sample " << s;
    }
  }
}

TEST_F(PreviewWriterTest, FillsStrokesAndClipsPaintTheSpanRule) {
  // Device units are 2540 dpi here: the spans are scaled to the preview.
  ASSERT_EQ(testing::eval(kPixels + "1 1 moveto 4 1 lineto 4 3 lineto 1 3 lineto closepath fill "
                                    "0.5 setgray 0 5 moveto 6 5 lineto 0 8 lineto closepath fill"),
            0);
  EXPECT_EQ(rows(0, 0, 7, 9),
            ".......\n"
            ".####..\n"
            ".####..\n"
            ".......\n"
            ".......\n"
            "+++++++\n"
            "+++++..\n"
            "+++....\n"
            ".......\n");
  EXPECT_EQ(*pixel(0, 5), 127);
  preview_writer().erase_page(1.0);
  ASSERT_EQ(testing::eval(kPixels + "20 0 moveto 23 0 lineto 23 3 lineto 20 3 lineto closepath clip newpath "
                                    "2 setlinewidth 0 setgray 18 1.5 moveto 30 1.5 lineto stroke"),
            0);
  EXPECT_EQ(rows(18, 0, 26, 4),
            "..####..\n"
            "..####..\n"
            "..####..\n"
            "........\n");
}

TEST_F(PreviewWriterTest, CmykBytesAreInkAndNeutralPagesCollapseToGray) {
  struct Case {
    const char* paint;
    bool pvcmyk;
    int samples;
    std::vector<int> first;  // first bytes of row 0 as handed out
  } cases[] = {
      // Black ink only: one byte a pixel, the complement of K.
      {"0 0 0 0.6 setcmykcolor", false, 1, {102, 102, 254}},
      // C = M = Y is neutral too; K alone decides.
      {"0.3 0.3 0.3 0 setcmykcolor", false, 1, {255, 255, 254}},
      // One colour pixel: CMYK rows to convert, or CMYK with "/pvcmyk".
      {"0.2 0.4 0.6 0.8 setcmykcolor", false, 3, {51, 102, 153, 204, 51, 102, 153, 204, 0, 0, 0, 1}},
      {"0 1 0 0 setcmykcolor", true, 4, {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    new_page(200, 100, color_families().cmyk);
    preview_settings.cmyk = c.pvcmyk;
    ASSERT_EQ(testing::eval(kPixels + c.paint + " 0 0 moveto 1.5 0 lineto 1.5 0.5 lineto 0 0.5 lineto fill"), 0);
    ASSERT_TRUE(preview_writer().cmyk());
    PreviewSink sink;
    gstate.outdev = &sink;
    preview_writer().showpage(1);
    ASSERT_EQ(sink.calls, 1) << c.paint;
    EXPECT_EQ(sink.samples, c.samples) << c.paint;
    EXPECT_EQ(sink.width, 200);
    EXPECT_EQ(sink.row_bytes, 800);
    EXPECT_EQ(std::vector<int>(sink.first_row.begin(), sink.first_row.begin() + c.first.size()), c.first) << c.paint;
    // The page was erased for the next one.
    EXPECT_FALSE(preview_writer().has_marks());
  }
}

// Stencil masks paint the current colour where their samples call for it:
// the 1 bits with polarity true (or Decode [1 0]), the 0 bits otherwise;
// elsewhere the page shows through.
TEST_F(PreviewWriterTest, StencilPolarityPaintsTheChosenBits) {
  struct Case {
    const char* mask;  // paints an 8 x 1 stencil of <a5> over pixels 10..17 of row 2
    const char* row;
  } cases[] = {
      {"8 1 true [8 0 0 1 0 0] <a5> imagemask", "#.#..#.#"},
      {"8 1 false [8 0 0 1 0 0] <a5> imagemask", ".#.##.#."},
      {"<< /ImageType 1 /Width 8 /Height 1 /ImageMatrix [8 0 0 1 0 0] /DataSource <a5> /BitsPerComponent 1 "
       "/Decode [1 0] >> imagemask",
       "#.#..#.#"},
      {"<< /ImageType 1 /Width 8 /Height 1 /ImageMatrix [8 0 0 1 0 0] /DataSource <a5> /BitsPerComponent 1 "
       "/Decode [0 1] >> imagemask",
       ".#.##.#."},
  };
  for (const Case& c : cases) {
    preview_writer().erase_page(1.0);
    ASSERT_EQ(testing::eval(kPixels + "0 setgray gsave 10 2 translate 8 1 scale " + c.mask + " grestore"), 0) << c.mask;
    EXPECT_EQ(rows(10, 1, 18, 4), std::string("........\n") + c.row + "\n........\n") << c.mask;
  }
  // In CMYK the four colour bytes are painted.
  new_page(200, 100, color_families().cmyk);
  ASSERT_EQ(testing::eval(kPixels + "0.2 0.4 0.6 0 setcmykcolor gsave 10 2 translate 8 1 scale " + cases[0].mask +
                          " grestore"),
            0);
  EXPECT_EQ(std::vector<int>(pixel(10, 2), pixel(10, 2) + 4), (std::vector<int>{51, 102, 153, 0}));
  EXPECT_EQ(std::vector<int>(pixel(11, 2), pixel(11, 2) + 4), (std::vector<int>{0, 0, 0, 1}));
}

// Gray images of 1, 2 and 4 bits in a CMYK preview: the image chain widens
// their samples to 8 bits before the preview sees them, so they are drawn
// as black ink like 8-bit ones, not refused.
TEST_F(PreviewWriterTest, LowDepthImagesAreDrawnInCmyk) {
  struct Case {
    const char* image;  // 4 x 1 samples over pixels 10..13 of row 2
    std::vector<int> ink;  // K of each pixel
  } cases[] = {
      {"4 1 1 [4 0 0 1 0 0] <50>", {255, 0, 255, 0}},
      {"4 1 2 [4 0 0 1 0 0] <1b>", {255, 170, 85, 0}},
      {"4 1 4 [4 0 0 1 0 0] <0f84>", {255, 0, 119, 187}},
  };
  for (const Case& c : cases) {
    new_page(200, 100, color_families().cmyk);
    ASSERT_EQ(testing::eval(kPixels + "gsave 10 2 translate 4 1 scale " + c.image + " image grestore"), 0) << c.image;
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(std::vector<int>(pixel(10 + x, 2), pixel(10 + x, 2) + 4), (std::vector<int>{0, 0, 0, c.ink[x]}))
          << c.image << " pixel " << x;
  }
}

// Soft-masked images as the PDF reader runs them: 8-bit opacity rows come
// first, then the image rows; each pixel blends old + trunc((new - old) ×
// a / 255) into what the page held, and a 0 leaves it alone.
TEST_F(PreviewWriterTest, SoftMaskedImagesBlendIntoThePage) {
  struct Case {
    const char* what;
    bool cmyk;
    std::vector<std::uint8_t> samples;  // a 4 x 1 gray image over pixels 10..13 of row 2
    std::vector<std::uint8_t> mask;     // one 8-bit row of 1, 2 or 4 opacities
    std::vector<int> gray;              // the pixels after: gray bytes, or K ink in CMYK
  } cases[] = {
      // Over 0.4 gray (102): clear, opaque, half and a quarter (a darker
      // sample, whose blend truncates towards zero: 102 - 13.05 is 89).
      {"opacities", false, {0, 200, 255, 50}, {0, 255, 128, 64}, {102, 200, 178, 89}},
      // A mask of half the image's width: each opacity covers two pixels.
      {"coarser mask", false, {0, 40, 80, 120}, {255, 0}, {0, 40, 102, 102}},
      {"all clear", false, {0, 0, 0, 0}, {0}, {102, 102, 102, 102}},
      // CMYK: the bytes are inks; gray 0 is full K (255), over K 153.
      {"cmyk", true, {0, 0, 255, 255}, {128, 255, 128, 0}, {204, 255, 77, 153}},
  };
  for (const Case& c : cases) {
    new_page(200, 100, c.cmyk ? color_families().cmyk : 0);
    ASSERT_EQ(testing::eval(kPixels + (c.cmyk ? "0 0 0 0.6" : "0.4") +
                            (c.cmyk ? " setcmykcolor" : " setgray") + " 8 0 moveto 16 0 lineto 16 4 lineto 8 4 lineto fill "
                            "/DeviceGray setcolorspace"),
              0);
    IMAGE_ARGS a;
    a.width = 4;
    a.height = 1;
    a.matrix = MATRIX{1, 0, 0, 1, -10, -2};
    a.sources = {make_string_from_bytes(c.samples.data(), c.samples.size())};
    a.masking = MASKING_SOFT;
    a.mask_bits = 8;
    a.mask_width = static_cast<int>(c.mask.size());
    a.mask_height = 1;
    a.mask_source = make_string_from_bytes(c.mask.data(), c.mask.size());
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(run_framed([&] { image_run(a); }), 0) << c.what;
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Open alpha plane: [10 2 14 3]\nClose alpha plane: [10 2 14 3]\n") << c.what;
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = pixel(10 + x, 2);
      EXPECT_EQ(c.cmyk ? p[3] : p[0], c.gray[static_cast<std::size_t>(x)]) << c.what << " pixel " << x;
      if (c.cmyk) {
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << c.what;
      }
    }
    // The rows above and below are untouched.
    EXPECT_EQ(pixel(11, 1)[c.cmyk ? 3 : 0], c.cmyk ? 153 : 102) << c.what;
    EXPECT_EQ(pixel(11, 3)[c.cmyk ? 3 : 0], c.cmyk ? 153 : 102) << c.what;
  }
}

TEST_F(PreviewWriterTest, ShowpageReportsTheResolutionOnceAndSkipsUnselectedPages) {
  PreviewSink sink;
  gstate.outdev = &sink;
  ::testing::internal::CaptureStdout();
  preview_writer().showpage(1);
  preview_writer().showpage(1);
  page_selection.skipped = true;
  preview_writer().showpage(1);
  page_selection.skipped = false;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "%% Preview resolution: 72 dpi\n");
  EXPECT_EQ(sink.calls, 2);
  EXPECT_EQ(sink.samples, 1);
  EXPECT_EQ(sink.height, 100);
}

TEST_F(PreviewWriterTest, SwitchesSetTheStateAndChooseTheDevice) {
  struct Case {
    const char* word;
    bool current;  // makes the preview writer current
    PREVIEW_SETTINGS after;
  } cases[] = {
      {"/pv", true, {72, 0, 0, false}},      {"/pvh", true, {72, 0, 0, false}},
      {"/pvlzw", true, {72, 1, 0, false}},   {"/pvr=150", false, {150, 0, 0, false}},
      {"/pvr=100*3", false, {300, 0, 0, false}}, {"/pvz=2", false, {72, 0, 2, false}},
      {"/pvcmyk", false, {72, 0, 0, true}},
  };
  for (const Case& c : cases) {
    preview_writer_reset();
    PreviewSink other;
    gstate.outdev = &other;
    const std::string_view word = c.word;
    const std::size_t eq = word.find('=');
    ASSERT_TRUE(preview_switch(word, eq == std::string_view::npos ? "" : word.substr(eq + 1))) << c.word;
    EXPECT_EQ(gstate.outdev == &preview_writer(), c.current) << c.word;
    EXPECT_EQ(preview_settings.resolution, c.after.resolution) << c.word;
    EXPECT_EQ(preview_settings.compression, c.after.compression) << c.word;
    EXPECT_EQ(preview_settings.zoom, c.after.zoom) << c.word;
    EXPECT_EQ(preview_settings.cmyk, c.after.cmyk) << c.word;
  }
  for (const char* word : {"/p", "/pvx", "/pdf", "/pvcmykx", "/ps", "/sk", "/freq=80"})
    EXPECT_FALSE(preview_switch(word, "")) << word;
  EXPECT_FALSE(screen_value_set(writer_switches.screen_frequency));
  EXPECT_FALSE(writer_switches.skip_images);
  // The words both writers see and neither takes end here, set as they say.
  struct Shared {
    const char* word;
    std::uint8_t pass_jpeg;
    bool skip_empty;
  } shared[] = {{"/jpeg", 1, false}, {"/NOJPEG", 0, false}, {"/noempty", WRITER_UNSET, true}};
  for (const Shared& c : shared) {
    writer_switches = WRITER_SWITCHES{};
    PreviewSink other;
    gstate.outdev = &other;
    EXPECT_TRUE(preview_switch(c.word, "")) << c.word;
    EXPECT_EQ(gstate.outdev, &other) << c.word;
    EXPECT_EQ(writer_switches.pass_jpeg, c.pass_jpeg) << c.word;
    EXPECT_EQ(writer_switches.skip_empty, c.skip_empty) << c.word;
  }
  writer_switches = WRITER_SWITCHES{};
}

}  // namespace
}  // namespace q5
