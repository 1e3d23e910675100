// Pages of text rendered by q5 (the raster test device) and by Ghostscript:
// Type 3 text and composite text over Type 3 leaves at 72 dpi, composite
// text over standard Type 1 leaves at 72 and 150 dpi, and the
// standard Type 1 fonts (filled, outlined with PaintType 2, through
// charpath) at 72, 150 and 300 dpi.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/fonts/tests/AssembledFonts.h"
#include "q5/fonts/tests/OpenTypeTables.h"
#include "platform/TempFolder.h"
#include "q5/tests/TestFiles.h"

namespace q5::testing {
namespace {

struct PAGE_CASE {
  const char* program;
  int dpi;
  double differing_share;  // the share of pixels that may differ, all on edges
  std::int64_t dark_pixels;  // at least this many: the glyphs were drawn
  // Pixels that may differ more than a pixel from any edge. At 300 dpi the
  // outlined (PaintType 2) word's stroke joins at its sharpest inner
  // corners differ from Ghostscript's by a few pixels; the glyphs' fills
  // do not.
  std::int64_t far_pixels = 0;
};

class FontRasterTest : public ::testing::TestWithParam<PAGE_CASE> {};

TEST_P(FontRasterTest, PageMatchesGhostscript) {
  const PAGE_CASE c = GetParam();
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::filesystem::path file =
      std::filesystem::path(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : ".") /
      "q5/fonts/tests/programs" / c.program;
  const std::string source = q5_test::read_file(file);
  ASSERT_FALSE(source.empty()) << file;
  const RENDER_SETUP setup{c.dpi, RASTER_MODE::gray};
  std::string error;
  std::vector<RASTER_IMAGE> theirs = render_with_ghostscript(source, setup, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  std::vector<RASTER_IMAGE> ours = render_with_q5(Q5_RASTER, source, setup, &error);
  ASSERT_EQ(ours.size(), 1u) << error;
  const RASTER_DIFF d = compare_rasters(ours[0], theirs[0]);
  ASSERT_TRUE(d.same_size);
  EXPECT_LE(d.differing_share(), c.differing_share) << d.text();
  EXPECT_LE(d.far_from_edges, c.far_pixels) << d.text();
  std::int64_t dark = 0;
  for (std::uint8_t v : ours[0].pixels) dark += v < 128;
  EXPECT_GT(dark, c.dark_pixels) << d.text();
}

// The page at 72 and 150 dpi by both: differences on glyph edges only,
// at most the share given, and the glyphs drawn.
void expect_pages_match(const std::string& source, double differing_share) {
  for (const int dpi : {72, 150}) {
    const RENDER_SETUP setup{dpi, RASTER_MODE::gray};
    std::string error;
    std::vector<RASTER_IMAGE> theirs = render_with_ghostscript(source, setup, &error);
    ASSERT_EQ(theirs.size(), 1u) << error;
    std::vector<RASTER_IMAGE> ours = render_with_q5(Q5_RASTER, source, setup, &error);
    ASSERT_EQ(ours.size(), 1u) << error;
    const RASTER_DIFF d = compare_rasters(ours[0], theirs[0]);
    ASSERT_TRUE(d.same_size);
    EXPECT_LE(d.differing_share(), differing_share) << dpi << " dpi: " << d.text();
    EXPECT_LE(d.far_from_edges, 0) << dpi << " dpi: " << d.text();
    std::int64_t dark = 0;
    for (std::uint8_t v : ours[0].pixels) dark += v < 128;
    EXPECT_GT(dark, 20000 * dpi / 72) << dpi;
  }
}

// The assembled fonts (hex eexec) inline in the program, each a line of
// large glyphs: seac, flex, hint replacement, the curve shorthands, div,
// lenIV 4, 0 and -1, and PaintType 2 with StrokeWidth -10.
TEST(AssembledFontRasterTest, GlyphsMatchGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::filesystem::path folder = platform::PrivateTempFolder() / "AssembledFontRasterTest";
  std::filesystem::create_directories(folder);
  std::string source;
  std::string lines;
  int y = 640;
  for (const q5_test::ASSEMBLED_FONT& f : q5_test::kAssembledFonts) {
    const std::filesystem::path pfa = q5_test::assemble_font(folder, f, false);
    ASSERT_FALSE(pfa.empty()) << "t1asm failed or is missing: install the Debian package t1utils";
    source += q5_test::read_file(pfa) + "\n";
    lines += "/" + std::string(f.name) + " findfont 140 scalefont setfont 20 " + std::to_string(y) +
             " moveto (ABCDEF) show\n";
    y -= 160;
  }
  source += lines + "showpage\n";
  expect_pages_match(source, 0.01);
}

// The same pages with every glyph captured once per font instance and
// painted from the cache afterwards. A captured outline goes through the
// capture's own pixel space and back, so a point that lies on a pixel
// boundary may come back on the other side of it: single pixels along
// edges differ (both ways), nothing away from them.
TEST(CachedFontRasterTest, CachedPagesEqualBuiltPages) {
  for (const auto& [program, dpi] : {std::pair{"standard_fonts_page.ps", 150}, {"composite_type1_page.ps", 72}}) {
    const std::string source = q5_test::read_file(
        std::filesystem::path(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : ".") /
        "q5/fonts/tests/programs" / program);
    ASSERT_FALSE(source.empty()) << program;
    std::string error;
    const std::vector<RASTER_IMAGE> built = render_with_q5(Q5_RASTER, source, RENDER_SETUP{dpi}, &error);
    ASSERT_EQ(built.size(), 1u) << error;
    RENDER_SETUP cached_setup{dpi};
    cached_setup.glyph_cache = true;
    const std::vector<RASTER_IMAGE> cached = render_with_q5(Q5_RASTER, source, cached_setup, &error);
    ASSERT_EQ(cached.size(), 1u) << error;
    const RASTER_DIFF d = compare_rasters(cached[0], built[0], 0);
    ASSERT_TRUE(d.same_size);
    EXPECT_EQ(d.far_from_edges, 0) << program << ": " << d.text();
    EXPECT_LE(d.differing_share(), 0.002) << program << ": " << d.text();
  }
}

// A page of text in two standard fonts' CFF data (the URW .otf files),
// the bytes inline after the token that reads them: q5 makes the fonts with
// CFFBuildfont, Ghostscript reads them as FontSet resources.
TEST(CFFRasterTest, TextPageMatchesGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  // q5 reads the data as an array of strings of up to 60000 bytes.
  std::string source =
      "%!PS\n/q5 1183615869 internaldict /CFFBuildfont known def\n"
      "/pieces { [ exch { dup 0 le { pop exit } if dup 60000 gt { 60000 } { dup } ifelse "
      "dup string currentfile exch readstring pop 3 1 roll sub } loop ] } def\n";
  const char* const fonts[] = {"NimbusRoman-Regular", "URWGothic-Demi"};
  for (const char* name : fonts) {
    const std::string data = otf_cff_table(
        file_bytes(std::filesystem::path("/usr/share/fonts/opentype/urw-base35") / (std::string(name) + ".otf")));
    ASSERT_FALSE(data.empty()) << "install the Debian package fonts-urw-base35";
    const std::string n = std::to_string(data.size());
    source += "q5 { /" + std::string(name) + " " + n + " pieces "
              "1183615869 internaldict /CFFBuildfont get exec definefont pop } "
              "{ /FontSetInit /ProcSet findresource begin 2 dict begin /" + name + " " + n + " StartData } ifelse " +
              data + "\nq5 not { end } if\n";
  }
  source +=
      "/NimbusRoman-Regular findfont 30 scalefont setfont 36 720 moveto (The quick brown fox jumps over) show\n"
      "36 680 moveto (the lazy dog: 0123456789 &%$@!?) show\n"
      "/NimbusRoman-Regular findfont 90 scalefont setfont 36 560 moveto (Ag&Qk) show\n"
      "/URWGothic-Demi findfont 48 scalefont setfont 36 460 moveto (Sphinx of black quartz) show\n"
      "gsave 300 200 translate 30 rotate 0 0 moveto (judge my vow) show grestore\n"
      "/URWGothic-Demi findfont [60 0 20 60 0 0] makefont setfont 36 100 moveto (Wavy) show\n"
      "showpage\n";
  expect_pages_match(source, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Pages, FontRasterTest,
                         ::testing::Values(PAGE_CASE{"type3_page.ps", 72, 0.01, 2000},
                                           PAGE_CASE{"composite_page.ps", 72, 0.01, 2000},
                                           PAGE_CASE{"composite_type1_page.ps", 72, 0.03, 10000},
                                           PAGE_CASE{"composite_type1_page.ps", 150, 0.02, 50000},
                                           PAGE_CASE{"standard_fonts_page.ps", 72, 0.03, 20000},
                                           PAGE_CASE{"standard_fonts_page.ps", 150, 0.02, 80000},
                                           PAGE_CASE{"standard_fonts_page.ps", 300, 0.02, 320000, 8}),
                         [](const auto& info) {
                           std::string n = info.param.program;
                           return n.substr(0, n.find('.')) + "_" + std::to_string(info.param.dpi);
                         });

}  // namespace
}  // namespace q5::testing
