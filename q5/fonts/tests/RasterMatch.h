// Two programs drawing the same page, one rendered by q5 (the raster test
// device), the other by Ghostscript: the pages may differ on glyph edges
// only, by at most the share given, and q5's page must be drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "q5/devices/testing/GhostscriptCompare.h"

namespace q5::testing {

inline void expect_raster_match(const std::filesystem::path& q5_raster, const std::string& ours,
                                const std::string& theirs, const RENDER_SETUP& setup, double differing_share,
                                std::int64_t least_dark) {
  std::string error;
  std::vector<RASTER_IMAGE> gs_pages = render_with_ghostscript(theirs, setup, &error);
  ASSERT_EQ(gs_pages.size(), 1u) << error;
  std::vector<RASTER_IMAGE> our_pages = render_with_q5(q5_raster, ours, setup, &error);
  ASSERT_EQ(our_pages.size(), 1u) << error;
  const RASTER_DIFF d = compare_rasters(our_pages[0], gs_pages[0]);
  ASSERT_TRUE(d.same_size);
  EXPECT_LE(d.differing_share(), differing_share) << d.text();
  EXPECT_LE(d.far_from_edges, 0) << d.text();
  std::int64_t dark = 0;
  for (std::uint8_t v : our_pages[0].pixels) dark += v < 128;
  EXPECT_GT(dark, least_dark) << "dark pixels: " << dark << "; " << d.text();
}

}  // namespace q5::testing
