// The colour preview of the pre-separated job (PreSeparatedJob: 2 printed
// pages of 5 plates) imposed one-up, held against the job's own plates
// under Ghostscript's tiffsep: each plate of each printed page must be on
// its own separation of the sheet, as Ghostscript draws that plate of the
// job, and the other plates must not be there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tessel/model/tests/PreSeparatedJob.h"
#include "tessel/output/tests/PlacementTestSupport.h"

namespace placement_test {

// Draws every page of `file` with tiffsep at 2 px/mm into `folder` as
// "<stem><page>(<plate>).tif".
inline void RenderSeparations(const std::filesystem::path& file, const std::filesystem::path& folder,
                              const std::string& stem) {
  std::filesystem::create_directories(folder);
  const auto run = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -sCompression=none -r50.8 "
                              "-dGraphicsAlphaBits=1 -sOutputFile=" +
                              Quote((folder / (stem + "%d.tif")).string()) + " " + Quote(file.string()) + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
}

// `drawn` (a 320 x 450 mm sheet at 2 px/mm) against `own` (a page of the
// job at 2 px/mm) inside the trim: the pixels more than 32 levels apart,
// the job's inked ones, and all of them.
struct TrimComparison {
  std::size_t differ = 0, inked = 0, all = 0;
};
inline TrimComparison CompareTrim(const Gray& own, const Gray& drawn) {
  TrimComparison c;
  const int dy = drawn.height - 900;
  for (int y = 0; y < 594; ++y)
    for (int x = 0; x < 420; ++x) {
      const int a = own.At(x + 40, y + 33), b = drawn.At(x + 110, y + 153 + dy);
      c.differ += std::abs(a - b) > 32;
      c.inked += a < 128;
      ++c.all;
    }
  return c;
}

inline Gray Separation(const std::filesystem::path& folder, const std::string& stem, int page,
                       const std::string& plate) {
  return ReadTiff((folder / (stem + std::to_string(page) + "(" + plate + ").tif")).string());
}

// `preview` (a sheet PDF of the job's two printed pages, or the PostScript
// printed from it) against the job's PostScript source `source`: the trim
// lies at (40, 33) px on the job's pages and at (110, 153) px on the
// 320 x 450 mm sheet (a printed page may have one pixel row more, on top,
// from its paper rounded up to whole points).
inline void ExpectPlatesInTheirInks(const std::filesystem::path& preview, const std::filesystem::path& source,
                                    const tessel::test_support::PreSeparatedJob& job,
                                    const std::filesystem::path& folder) {
  REQUIRE_TOOL("gs", "ghostscript");
  RenderSeparations(source, folder, "job");
  RenderSeparations(preview, folder, "preview");
  if (::testing::Test::HasFatalFailure()) return;
  for (int page = 1; page <= job.pages; ++page)
    for (std::size_t k = 0; k < job.plates.size(); ++k) {
      const std::string& plate = job.plates[k];
      SCOPED_TRACE(plate + " of printed page " + std::to_string(page));
      // The job drew this plate as a page of its own, in black.
      const Gray own = Separation(folder, "job", (page - 1) * static_cast<int>(job.plates.size()) + int(k) + 1, "Black");
      const Gray drawn = Separation(folder, "preview", page, plate);
      ASSERT_GE(own.width, 460);
      ASSERT_GE(drawn.width, 640) << "no " << plate << " separation";
      ASSERT_GE(drawn.height, 900);
      const TrimComparison c = CompareTrim(own, drawn);
      EXPECT_LE(c.differ, c.all / 200) << c.differ << " of " << c.all;
      EXPECT_GT(c.inked, c.all / 200) << "the plate has its bars";
    }
}

}  // namespace placement_test
