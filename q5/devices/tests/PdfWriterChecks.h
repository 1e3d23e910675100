// The checks the PDF writer's program tests share: the file passes
// `qpdf --check`, carries the work-file stamp and reads whole in the PDF
// library within its limits (names of 127 bytes at most), and its pages
// render in pdftoppm like Ghostscript renders the PostScript source.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "pdfio/Document.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/tests/RunQ5.h"

namespace q5::testing {

// qpdf finds nothing wrong, and the PDF library sees a work file and reads
// every object of it as Tessel does before it takes the file.
inline void expect_sound_work_file(const std::filesystem::path& pdf) {
  int status = 0;
  const std::string check = q5::testing::command_output("qpdf --check '" + pdf.string() + "'", &status);
  ASSERT_NE(status, 127) << "qpdf is missing: install the Debian package qpdf (scripts/setup)";
  EXPECT_EQ(status, 0) << check;
  std::unique_ptr<PDFIO::Document> d(PDFIO::Document::Open(pdf.c_str(), 0, nullptr));
  ASSERT_TRUE(d) << pdf;
  EXPECT_TRUE(d->HasWorkFileStamp()) << pdf;
  bool whole = false;
  PDFIO_ERROR_CODE error{};
  try {
    whole = d->NewestUpdateIntact();
  } catch (PDFIO_ERROR_CODE code) {
    error = code;
  }
  EXPECT_TRUE(whole) << pdf << ": " << (error ? PDFIO::ErrorText(error) : "an object is not whole")
                     << (d->longNameMet ? " (a name is longer than 127 bytes)" : "");
}

// How close a rendering must come: at most `share` of the pixels off by
// more than `threshold`, and (with `edges_only`) none of them more than a
// pixel from an edge. Text allows more, since glyphs rasterise differently.
struct RENDER_TOLERANCE {
  double share = 0.01;
  int threshold = 32;
  bool edges_only = true;
};
inline constexpr RENDER_TOLERANCE kTextTolerance{0.02, 64, false};

// The PDF's pages in pdftoppm against the source's pages in Ghostscript
// (`gs_pages` picks them, 0-based), within the tolerance.
inline void expect_renders_like_ghostscript(const std::filesystem::path& pdf, const std::string& source,
                                            const std::vector<int>& gs_pages, RENDER_TOLERANCE tolerance = {}) {
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  q5::testing::RENDER_SETUP setup;
  std::string error;
  const std::vector<q5::testing::RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(source, setup, &error);
  ASSERT_FALSE(reference.empty()) << error;
  const std::vector<q5::testing::RASTER_IMAGE> ours = q5::testing::render_pdf_with_pdftoppm(pdf, setup, &error);
  ASSERT_EQ(ours.size(), gs_pages.size()) << error;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ASSERT_LT(static_cast<std::size_t>(gs_pages[i]), reference.size());
    const q5::testing::RASTER_DIFF diff =
        q5::testing::compare_rasters(reference[gs_pages[i]], ours[i], tolerance.threshold);
    EXPECT_TRUE(diff.same_size) << diff.text();
    EXPECT_LE(diff.differing_share(), tolerance.share) << "page " << i << ": " << diff.text();
    if (tolerance.edges_only) {
      EXPECT_EQ(diff.far_from_edges, 0) << "page " << i << ": " << diff.text();
    }
  }
}

// A folder of the test's own (q5 writes beside its input), kept when the
// test fails.
struct PDF_PROGRAM_TEST : tessel::test_support::FolderTest {
  // Converts the program as the comparison helper runs it (its prologue,
  // the helper's page size) to job.pdf.
  q5_test::Q5Run convert(const std::string& source, std::vector<std::string> words) {
    q5_test::write_file(folder() / "job.ps", comparison_program(source));
    std::filesystem::remove(pdf());
    words.insert(words.end(), {"/x=.612", "/y=.792", "/nosetpage", "job.ps"});
    return q5_test::run_q5(folder(), words);
  }
  std::filesystem::path pdf() const { return folder() / "job.pdf"; }
};

}  // namespace q5::testing
