// The PostScript corpus through q5's work-file line ("/colorseparation
// /findtrim /opdf /ppdf"): every file converts within its time bound, the
// file passes `qpdf --check`, Tessel's loader opens it, its pages render in
// pdftoppm like Ghostscript renders the source, and its previews are the
// pages as the raster helper paints them in CMYK, through the preview's
// CMYK-to-RGB table. Skipped when the corpus is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "q5/devices/preview/PreviewFile.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/SanitizedBuild.h"
#include "q5/tests/RunQ5.h"
#include "tessel/model/WorkFile.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;
using q5::testing::RASTER_MODE;
using q5::testing::RENDER_SETUP;

using q5_test::kSanitized;

// Seconds a file may take; a run past it is ended and fails.
constexpr unsigned kLimit = kSanitized ? 90 : 30;

// The full-size preview images of an uncompressed work file, in page order.
std::vector<RASTER_IMAGE> previews_of(const std::string& text) {
  std::vector<RASTER_IMAGE> previews;
  std::size_t at = 0;
  for (;;) {
    at = text.find("/Preview[", at);
    if (at == std::string::npos) return previews;
    const int objnum = std::atoi(text.c_str() + at + 9);
    at += 9;
    const std::size_t object = text.find("\n" + std::to_string(objnum) + " 0 obj\r\n");
    if (object == std::string::npos) continue;
    RASTER_IMAGE image;
    const std::size_t w = text.find("/Width ", object), h = text.find("/Height ", object);
    const std::size_t space = text.find("/ColorSpace/", object), data = text.find("stream\r\n", object);
    if (w == std::string::npos || h == std::string::npos || space == std::string::npos || data == std::string::npos)
      continue;
    image.width = std::atoi(text.c_str() + w + 7);
    image.height = std::atoi(text.c_str() + h + 8);
    image.mode = text.compare(space + 12, 10, "DeviceGray") == 0 ? RASTER_MODE::gray : RASTER_MODE::rgb;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * static_cast<int>(image.mode);
    if (data + 8 + size > text.size()) continue;
    image.pixels.assign(text.begin() + static_cast<std::ptrdiff_t>(data + 8),
                        text.begin() + static_cast<std::ptrdiff_t>(data + 8 + size));
    previews.push_back(std::move(image));
  }
}

// 2 x 2 averages (glyph bitmaps blend the pixels that fills paint or leave).
RASTER_IMAGE averaged_down(const RASTER_IMAGE& in) {
  RASTER_IMAGE out;
  out.mode = in.mode;
  out.width = in.width / 2;
  out.height = in.height / 2;
  const int n = static_cast<int>(in.mode);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * n);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            sum += in.pixels[(static_cast<std::size_t>(2 * y + dy) * in.width + 2 * x + dx) * n + i];
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * n + i] = static_cast<std::uint8_t>(sum / 4);
      }
  return out;
}

// The helper's CMYK page as the preview files it: gray (the complement of
// K) for a gray preview, else through the CMYK-to-RGB table.
RASTER_IMAGE as_preview(const RASTER_IMAGE& cmyk, RASTER_MODE mode) {
  RASTER_IMAGE out;
  out.width = cmyk.width;
  out.height = cmyk.height;
  out.mode = mode;
  const std::size_t pixels = static_cast<std::size_t>(cmyk.width) * cmyk.height;
  out.pixels.resize(pixels * static_cast<int>(mode));
  if (mode == RASTER_MODE::gray) {
    for (std::size_t i = 0; i < pixels; ++i) out.pixels[i] = static_cast<std::uint8_t>(255 - cmyk.pixels[i * 4 + 3]);
  } else {
    q5::pvw_cmyk_to_rgb(out.pixels.data(), cmyk.pixels.data(), static_cast<int>(pixels));
  }
  return out;
}

struct CORPUS_FILE {
  const char* name;
  // The share of pixels off by more than 64 allowed in the page and in the
  // preview (2 x 2 averages); every differing pixel must lie on an edge.
  double page_share = 0.02, preview_share = 0.02;
};

// Small text at 72 dpi: Ghostscript rasterises the fonts with their hints,
// the PDF's glyphs are filled outlines (and the helper's previews filled
// glyphs), so stems differ by a pixel along every glyph edge; the pages are
// mostly such edges (measured 7.1 % and 6.7 %).
constexpr double kSmallTextPage = 0.08, kSmallTextPreview = 0.10;

const CORPUS_FILE kCorpus[] = {
    {"alphabet.ps", kSmallTextPage, kSmallTextPreview},
    {"colorcir.ps"},
    {"doretree.ps"},
    // Dense line art: pdftoppm's fill rule differs from Ghostscript's along
    // every line (measured 4.9 %); Ghostscript renders the same PDF within
    // 0.1 % of its render of the source.
    {"escher.ps", 0.05},
    {"golfer.eps"},
    {"grayalph.ps"},
    {"ridt91.eps"},
    {"snowflak.ps"},
    {"spots.ps"},
    {"tiger.eps"},
    {"vasarely.ps"},
    {"waterfal.ps", kSmallTextPage, kSmallTextPreview},
};

TEST(PsCorpusProgramTest, EveryFileConvertsToASoundWorkFileThatRendersLikeItsSource) {
  const fs::path corpus = q5::testing::corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  const fs::path folder = platform::PrivateTempFolder() / "ps-corpus";
  tessel::testing::CaseSample sample("corpus files");
  for (const CORPUS_FILE& file : kCorpus) {
    if (!sample.take()) continue;
    SCOPED_TRACE(file.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(fs::exists(corpus / file.name)) << "missing from the corpus";
    const std::string source = q5::testing::file_bytes(corpus / file.name);
    q5_test::write_file(folder / "job.ps", q5::testing::comparison_program(source));
    std::fflush(nullptr);
    const q5_test::Q5Run r = q5_test::run_q5(folder,
                                             {"/colorseparation", "/findtrim", "/opdf", "/ppdf", "//DeflatePDF=0",
                                              "/x=.612", "/y=.792", "/nosetpage", "job.ps"},
                                             kLimit);
    ASSERT_NE(r.status, -1) << "ended by a signal, or not done within " << kLimit << " s: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const fs::path pdf = folder / "job.pdf";
    int status = 0;
    const std::string check = q5::testing::command_output("qpdf --check '" + pdf.string() + "'", &status);
    ASSERT_NE(status, 127) << "qpdf is missing: install the Debian package qpdf (scripts/setup)";
    EXPECT_EQ(status, 0) << check;
    const std::string text = q5::testing::file_bytes(pdf);
    const std::vector<RASTER_IMAGE> previews = previews_of(text);
    {
      tessel::CWorkFile work;
      EXPECT_EQ(work.Open(0, pdf.string()), 0);
      EXPECT_EQ(work.workPageCount, static_cast<int>(previews.size()));
    }
    if (kSanitized) continue;
    RENDER_SETUP gray;
    std::string error;
    const std::vector<RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(source, gray, &error);
    ASSERT_FALSE(reference.empty()) << error;
    const std::vector<RASTER_IMAGE> ours = q5::testing::render_pdf_with_pdftoppm(pdf, gray, &error);
    ASSERT_EQ(ours.size(), reference.size()) << error;
    RENDER_SETUP cmyk;
    cmyk.mode = RASTER_MODE::cmyk;
    const std::vector<RASTER_IMAGE> painted = q5::testing::render_with_q5(Q5_RASTER, source, cmyk, &error);
    ASSERT_EQ(painted.size(), reference.size()) << error;
    ASSERT_EQ(previews.size(), reference.size());
    for (std::size_t p = 0; p < reference.size(); ++p) {
      const q5::testing::RASTER_DIFF page = q5::testing::compare_rasters(reference[p], ours[p], 64);
      EXPECT_TRUE(page.same_size) << "page " << p + 1 << ": " << page.text();
      EXPECT_LE(page.differing_share(), file.page_share) << "page " << p + 1 << ": " << page.text();
      EXPECT_EQ(page.far_from_edges, 0) << "page " << p + 1 << ": " << page.text();
      const RASTER_IMAGE expected = as_preview(painted[p], previews[p].mode);
      const q5::testing::RASTER_DIFF preview =
          q5::testing::compare_rasters(averaged_down(expected), averaged_down(previews[p]), 64);
      EXPECT_TRUE(preview.same_size) << "preview " << p + 1 << ": " << preview.text();
      EXPECT_LE(preview.differing_share(), file.preview_share) << "preview " << p + 1 << ": " << preview.text();
      EXPECT_EQ(preview.far_from_edges, 0) << "preview " << p + 1 << ": " << preview.text();
    }
  }
  fs::remove_all(folder);
}

// "/pv" of the text files of the corpus against Ghostscript at 72 dpi.
TEST(PsCorpusProgramTest, TextFilePreviewsMatchGhostscript) {
  const fs::path corpus = q5::testing::corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  if (kSanitized) GTEST_SKIP() << "renders are compared in the plain build";
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  // alphabet.ps is small text throughout: hinted glyphs there, blended
  // filled outlines here (measured 4.2 %, aligned, every difference on an
  // edge).
  const struct {
    const char* name;
    double share;
  } files[] = {{"alphabet.ps", 0.05}, {"golfer.eps", 0.02}};
  for (const auto& [name, share] : files) {
    SCOPED_TRACE(name);
    const std::string source = q5::testing::file_bytes(corpus / name);
    RENDER_SETUP gray;
    std::string error;
    const std::vector<RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(source, gray, &error);
    ASSERT_FALSE(reference.empty()) << error;
    const std::vector<RASTER_IMAGE> ours = q5::testing::render_previews_with_q5(Q5_BINARY, source, gray, &error);
    ASSERT_EQ(ours.size(), reference.size()) << error;
    for (std::size_t p = 0; p < ours.size(); ++p) {
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[p], ours[p], 64);
      EXPECT_TRUE(diff.same_size) << diff.text();
      EXPECT_LE(diff.differing_share(), share) << "page " << p + 1 << ": " << diff.text();
      EXPECT_EQ(diff.far_from_edges, 0) << "page " << p + 1 << ": " << diff.text();
    }
  }
}

}  // namespace
