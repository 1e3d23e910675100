// Pages of text rendered by q5 (the raster test device) and by Ghostscript
// at 72 dpi.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/tests/TestFiles.h"

namespace q5::testing {
namespace {

// Each page: Type 3 text, and composite text over Type 3 leaves under Type 0
// fonts with matrices of their own.
class FontRasterTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FontRasterTest, PageMatchesGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::filesystem::path file =
      std::filesystem::path(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : ".") /
      "q5/fonts/tests/programs" / GetParam();
  const std::string source = q5_test::read_file(file);
  ASSERT_FALSE(source.empty()) << file;
  const RENDER_SETUP setup{72, RASTER_MODE::gray};
  std::string error;
  std::vector<RASTER_IMAGE> theirs = render_with_ghostscript(source, setup, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  std::vector<RASTER_IMAGE> ours = render_with_q5(Q5_RASTER, source, setup, &error);
  ASSERT_EQ(ours.size(), 1u) << error;
  const RASTER_DIFF d = compare_rasters(ours[0], theirs[0]);
  ASSERT_TRUE(d.same_size);
  EXPECT_LE(d.differing_share(), 0.01) << d.text();
  EXPECT_LE(d.far_from_edges, 0) << d.text();
  // The page is not blank: the glyphs were drawn.
  std::int64_t dark = 0;
  for (std::uint8_t v : ours[0].pixels) dark += v < 128;
  EXPECT_GT(dark, 2000);
}

INSTANTIATE_TEST_SUITE_P(Pages, FontRasterTest, ::testing::Values("type3_page.ps", "composite_page.ps"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace q5::testing
