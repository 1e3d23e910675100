// The check the raster comparisons share: one program rendered by q5 (the
// raster test device, or q5's own preview files) and by Ghostscript, page by
// page within the test's limits. Q5_RASTER and Q5_BINARY name the programs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "q5/devices/testing/GhostscriptCompare.h"

namespace q5::testing {

struct LIMITS {
  double share = 0.01;         // of the page's pixels, along edges
  std::int64_t far = 0;        // differing pixels away from every edge
  int tolerance = 1;           // sample differences counted as equal
};

// Which of q5's renderers is compared: the raster test device, or the
// preview files of q5 itself.
enum class RENDERER { raster_device, previews };

inline void expect_renders_agree(const std::string& name, const std::string& source, const RENDER_SETUP& setup,
                                 const LIMITS& limits, RENDERER renderer = RENDERER::raster_device) {
  const std::string label = name + " at " + std::to_string(setup.dpi) + " dpi, " +
                            std::string(raster_extension(setup.mode)) +
                            (renderer == RENDERER::previews ? ", preview files" : "");
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  std::string error;
  std::vector<RASTER_IMAGE> theirs = render_with_ghostscript(source, setup, &error);
  ASSERT_FALSE(theirs.empty()) << label << ": " << error;
  std::vector<RASTER_IMAGE> ours = renderer == RENDERER::previews
                                       ? render_previews_with_q5(Q5_BINARY, source, setup, &error)
                                       : render_with_q5(Q5_RASTER, source, setup, &error);
  ASSERT_EQ(ours.size(), theirs.size()) << label << ": " << error;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    RASTER_DIFF d = compare_rasters(ours[i], theirs[i], limits.tolerance);
    ASSERT_TRUE(d.same_size) << label;
    EXPECT_LE(d.differing_share(), limits.share) << label << " page " << i + 1 << ": " << d.text();
    EXPECT_LE(d.far_from_edges, limits.far) << label << " page " << i + 1 << ": " << d.text();
  }
}

inline const RENDER_SETUP kSetups[] = {
    {72, RASTER_MODE::gray}, {72, RASTER_MODE::rgb}, {150, RASTER_MODE::gray}, {150, RASTER_MODE::rgb}};

}  // namespace q5::testing
