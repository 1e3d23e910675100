// The two programs end to end: q5 converts PostScript into a work file
// ("/r=2540 /findtrim /ppdf"), and the work-file loader reads back what the
// converter measured: pages, sizes, offsets, trim kinds and boxes, the trim
// summary, the plates and used separations, the screens and the previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/tests/RunQ5.h"
#include "pdfio/Document.h"
#include "tessel/model/AddPageElements.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PageScreens.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/PreSeparatedJob.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
constexpr double k = kMillimetresPerPoint;
// Distances agree to 0.01 point.
constexpr double kTolerance = 0.01 * k;

// Two pages with crop marks around the same trim box.
const std::string kTwoPages =
    test_support::kCropMarks +
    "100 100 400 600 cropmarks 0.2 0.4 0.6 setrgbcolor 150 150 250 400 rectfill showpage\n"
    "133 45 { dup mul exch dup mul add 1 exch sub } setscreen\n"
    "100 100 400 600 cropmarks 0 0 0 0.5 setcmykcolor 120 120 100 100 rectfill showpage\n";

TEST(Q5WorkFileTest, TheLoaderReadsWhatTheConverterWrote) {
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file";
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "two.ps", kTwoPages);
  const q5_test::Q5Run run = q5_test::run_q5(folder, {"/r=2540", "/findtrim", "/ppdf", "two.ps"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::string path = (folder / "two.pdf").string();
  ASSERT_TRUE(fs::exists(path)) << run.err;

  CWorkFile* file = nullptr;
  ASSERT_EQ(OpenWorkFile(path, file), 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->workPages.size(), 2u);
  EXPECT_EQ(file->workPageCount, 2);
  // The default page, 210 x 300 mm.
  for (const auto& page : file->workPages) {
    EXPECT_NEAR(page->width, 595.27559 * k, kTolerance);
    EXPECT_NEAR(page->height, 850.3937 * k, kTolerance);
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(page->pageOffset[i], identity[i]);
    // Crop marks of one line width: the box they point at, y from the top.
    EXPECT_EQ(page->hasTrimBox, 1);
    EXPECT_NEAR(page->trimBox.x0, 100 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.x1, 400 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.y0, page->height - 600 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.y1, page->height - 100 * k, kTolerance);
    // The marks box runs over the crop marks' far ends and line width.
    EXPECT_NEAR(page->boundingBox.x0, 69.75 * k, kTolerance);
    EXPECT_NEAR(page->boundingBox.x1, 430.25 * k, kTolerance);
  }
  EXPECT_EQ(file->workPages[0]->pageNumber, 1);
  EXPECT_EQ(file->workPages[1]->pageNumber, 2);
  double w = 0, h = 0;
  EXPECT_EQ(file->GetPageGeometry(w, h), CWorkFile::kFixedTrim);
  EXPECT_NEAR(w, 300 * k, kTolerance);
  EXPECT_NEAR(h, 500 * k, kTolerance);

  // Page 1 painted RGB colour: composite, using the four process colours;
  // page 2 only black ink: a page of the Black plate.
  EXPECT_EQ(file->pageKinds, CWorkFile::kHasCompositePages | CWorkFile::kHasSeparatedPages);
  EXPECT_EQ(file->workPages[0]->plate, nullptr);
  std::set<std::string> used;
  for (int i : file->workPages[0]->usedSeparations) used.insert(file->separationColors.at(i)->name);
  EXPECT_EQ(used, (std::set<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  ASSERT_NE(file->workPages[1]->plate, nullptr);
  EXPECT_EQ(file->workPages[1]->plate->name, "Black");

  // Page 1 used the default screen (a 0/0 screen of the composite page),
  // page 2 a screen of its own, found through its halftone dictionary.
  std::set<std::string> screens;
  for (const CScreen& s : file->screens)
    screens.insert(s.Name() + " " + std::to_string(static_cast<int>(s.frequency)) + " " +
                   std::to_string(static_cast<int>(s.angle)));
  EXPECT_EQ(screens, (std::set<std::string>{" 0 0", "Black 133 45"}));

  // Previews at 72 dpi: 595 x 850, then halvings while a side reaches 64.
  CWorkPage& first = *file->workPages[0];
  CWorkPagePreview* preview = first.GetPreview(1000, 1000);
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(first.previews.size(), 4u);
  const int sizes[4][2] = {{595, 850}, {298, 425}, {149, 213}, {75, 107}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first.previews[i].width, sizes[i][0]) << i;
    EXPECT_EQ(first.previews[i].height, sizes[i][1]) << i;
    EXPECT_EQ(first.previews[i].components, 1) << i;
  }
  // The full-size level: the filled rectangle is dark, the page around it
  // white.
  CWorkPagePreview& full = first.previews[0];
  const std::uint8_t* pixels = full.GetPixels();
  ASSERT_NE(pixels, nullptr);
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * full.rowBytes + x]; };
  EXPECT_LT(at(275, 850 - 350), 160);
  EXPECT_GE(at(500, 850 - 700), 254);  // the preview writer erases to 254

  EXPECT_EQ(ReleaseWorkFile(file), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A page without crop marks under "/findtrim" gets kind 0 and an empty box:
// the file loads, without a trim box on the page, and a registration-only
// (All) page is a composite page of the four process colours.
TEST(Q5WorkFileTest, APageWithoutMarksLoadsWithoutTrimBox) {
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file-no-marks";
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "plain.ps",
                      "[/Separation /All /DeviceGray {1 exch sub}] setcolorspace 1 setcolor "
                      "100 100 50 50 rectfill showpage\n");
  const q5_test::Q5Run run = q5_test::run_q5(folder, {"/r=2540", "/findtrim", "/ppdf", "plain.ps"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  CWorkFile* file = nullptr;
  ASSERT_EQ(OpenWorkFile((folder / "plain.pdf").string(), file), 0);
  ASSERT_EQ(file->workPages.size(), 1u);
  EXPECT_EQ(file->workPages[0]->hasTrimBox, 0);
  double w = 0, h = 0;
  EXPECT_EQ(file->GetPageGeometry(w, h), CWorkFile::kNoTrim);
  EXPECT_EQ(file->pageKinds, CWorkFile::kHasCompositePages);
  std::set<std::string> used;
  for (int i : file->workPages[0]->usedSeparations) used.insert(file->separationColors.at(i)->name);
  EXPECT_EQ(used, (std::set<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  EXPECT_EQ(ReleaseWorkFile(file), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The demonstration: Tessel's line for PostScript on two pages with crop
// marks, calibrated colours, a spot colour, two- and three-colorant
// colours, screens and transfer functions.
TEST(Q5WorkFileTest, TheWorkFileLineOnCalibratedSpotAndScreenedPages) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  const fs::path fixture = fs::path(root ? root : "../..") / "q5/devices/tests/data/two-page-work.ps";
  ASSERT_TRUE(fs::exists(fixture)) << fixture << " (TESSEL_SOURCE_DIR names the checkout)";
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file-demonstration";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(fixture, folder / "work.ps");
  const q5_test::Q5Run run =
      q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "work.ps"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;

  CWorkFile* file = nullptr;
  ASSERT_EQ(OpenWorkFile((folder / "work.pdf").string(), file), 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->workPages.size(), 2u);
  EXPECT_EQ(file->workPageCount, 2);
  for (const auto& page : file->workPages) {
    EXPECT_NEAR(page->width, 595.27559 * k, kTolerance);
    EXPECT_NEAR(page->height, 850.3937 * k, kTolerance);
    EXPECT_EQ(page->hasTrimBox, 1);
    EXPECT_NEAR(page->trimBox.x0, 100 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.x1, 400 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.y0, page->height - 600 * k, kTolerance);
    EXPECT_NEAR(page->trimBox.y1, page->height - 100 * k, kTolerance);
    EXPECT_NEAR(page->boundingBox.x0, 69.75 * k, kTolerance);
    EXPECT_NEAR(page->boundingBox.x1, 430.25 * k, kTolerance);
  }
  double w = 0, h = 0;
  EXPECT_EQ(file->GetPageGeometry(w, h), CWorkFile::kFixedTrim);
  EXPECT_NEAR(w, 300 * k, kTolerance);
  EXPECT_NEAR(h, 500 * k, kTolerance);

  // Both pages are composite; the spot colorants join the process colours
  // (a calibrated RGB colour stands for all four).
  EXPECT_EQ(file->pageKinds, CWorkFile::kHasCompositePages);
  const std::set<std::string> expected[2] = {{"Gold", "Teal", "Cyan", "Magenta", "Yellow", "Black"},
                                             {"Gold", "Cyan", "Magenta", "Black"}};
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(file->workPages[p]->plate, nullptr);
    std::set<std::string> used;
    for (int i : file->workPages[p]->usedSeparations) used.insert(file->separationColors.at(i)->name);
    EXPECT_EQ(used, expected[p]) << "page " << p + 1;
  }

  // The default screen stands for the pages' own ones in the file's list;
  // the halftone dictionaries of the pages hold them.
  std::set<std::string> screens;
  for (const CScreen& s : file->screens)
    screens.insert(s.Name() + " " + std::to_string(static_cast<int>(s.frequency)) + " " +
                   std::to_string(static_cast<int>(s.angle)));
  EXPECT_EQ(screens, (std::set<std::string>{" 0 0"}));
  std::unique_ptr<PDFIO::Document> pdf(PDFIO::Document::Open((folder / "work.pdf").c_str(), 0, nullptr));
  ASSERT_TRUE(pdf);
  const std::set<std::string> page_screens[2] = {{}, {"Default SimpleDot 133 45", "Default Round 80 30"}};
  for (int p = 0; p < 2; ++p) {
    PDFIO::Object page;
    pdf->GetPage(page, p);
    const ScreenBlockList blocks(CollectPageScreens(page));
    std::set<std::string> found;
    for (const CScreenBlock* b = blocks.get(); b; b = b->next)
      for (const CScreenEntry& e : b->entries)
        found.insert(e.colorant + " " + e.spotFunction + " " + std::to_string(static_cast<int>(e.frequency)) + " " +
                     std::to_string(static_cast<int>(e.angle)));
    EXPECT_EQ(found, page_screens[p]) << "page " << p + 1;
  }

  // Colour previews, each level the 2 x 2 average of the one before.
  for (const auto& page : file->workPages) {
    ASSERT_NE(page->GetPreview(1000, 1000), nullptr);
    ASSERT_EQ(page->previews.size(), 4u);
    for (std::size_t level = 1; level < page->previews.size(); ++level) {
      CWorkPagePreview& big = page->previews[level - 1];
      CWorkPagePreview& small = page->previews[level];
      ASSERT_EQ(big.components, 3);
      ASSERT_EQ(small.components, 3);
      EXPECT_EQ(small.width, (big.width + 1) / 2);
      EXPECT_EQ(small.height, (big.height + 1) / 2);
      const std::uint8_t* a = big.GetPixels();
      const std::uint8_t* b = small.GetPixels();
      ASSERT_TRUE(a && b);
      // An odd side's last column or row pairs with itself.
      int off = 0;
      for (int y = 0; y < small.height; ++y) {
        const int y0 = 2 * y, y1 = std::min(2 * y + 1, big.height - 1);
        for (int x = 0; x < small.width; ++x) {
          const int x0 = 2 * x, x1 = std::min(2 * x + 1, big.width - 1);
          for (int c = 0; c < 3; ++c) {
            auto at = [&](int xx, int yy) { return a[static_cast<std::size_t>(yy) * big.rowBytes + xx * 3 + c]; };
            const int mean = (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) >> 2;
            off += b[static_cast<std::size_t>(y) * small.rowBytes + x * 3 + c] != mean;
          }
        }
      }
      EXPECT_EQ(off, 0) << "level " << level;
    }
  }
  EXPECT_EQ(ReleaseWorkFile(file), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The corpus files of the demonstration through the same line: each loads
// as one page with a marks box and previews.
TEST(Q5WorkFileTest, CorpusFilesLoadAfterTheWorkFileLine) {
  std::vector<fs::path> candidates;
  if (const char* env = std::getenv("TESSEL_CORPUS")) candidates.push_back(fs::path(env) / "ps");
  if (const char* src = std::getenv("TESSEL_SOURCE_DIR")) candidates.push_back(fs::path(src) / ".." / "shared" / "corpus" / "ps");
  fs::path corpus;
  for (const fs::path& c : candidates)
    if (corpus.empty() && fs::is_directory(c)) corpus = c;
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file-corpus";
  for (const char* name : {"tiger.eps", "vasarely.ps", "spots.ps"}) {
    SCOPED_TRACE(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(fs::exists(corpus / name)) << "missing from the corpus";
    // vasarely.ps calls min and max, which other interpreters have as
    // extensions; the comparison runs give them to both sides the same way.
    q5_test::write_file(folder / name, "/min { 2 copy gt { exch } if pop } bind def\n"
                                       "/max { 2 copy lt { exch } if pop } bind def\n" +
                                           q5_test::read_file(corpus / name));
    const q5_test::Q5Run run = q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", name});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const fs::path pdf = folder / fs::path(name).replace_extension(".pdf");
    CWorkFile* file = nullptr;
    ASSERT_EQ(OpenWorkFile(pdf.string(), file), 0) << pdf;
    ASSERT_EQ(file->workPages.size(), 1u);
    CWorkPage& page = *file->workPages[0];
    EXPECT_NE(file->pageKinds, 0);
    EXPECT_GT(page.boundingBox.x1, page.boundingBox.x0);
    EXPECT_GT(page.boundingBox.y1, page.boundingBox.y0);
    EXPECT_NE(page.GetPreview(1000, 1000), nullptr);
    EXPECT_EQ(ReleaseWorkFile(file), 0);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A classic PDF file of the given objects (1 the catalog), each "n 0 obj".
std::string PdfOf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages of spot colours: a 400 x 250 page with a trim box and a Gold
// separation whose tint transform is an exponential function, and a
// 300 x 400 page of Gold and Silver through a sampled function.
std::string SpotPagesPdf() {
  return PdfOf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 250] /TrimBox [20 30 380 230] /Resources << /ColorSpace << "
      "/CS0 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.6 0.9 0] /N 1 >>] "
      ">> >> /Contents 4 0 R >>",
      Stream("", "/CS0 cs 1 scn 50 50 300 150 re f 0.4 scn 100 80 100 60 re f"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /ColorSpace << "
      "/CS1 [/DeviceN [/Gold /Silver] /DeviceGray 7 0 R] >> >> /Contents 6 0 R >>",
      Stream("", "/CS1 cs 1 0.2 scn 40 40 200 300 re f 0.1 0.5 scn 60 60 50 50 re f"),
      Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 16",
             std::string("\xff\xff\x80\x00\xc0\x00\x20\x00", 8)),
  });
}

// Tessel's line for PDF input writes an update; the input with the update
// appended is a sound PDF of the same pages and a work file whose pages
// carry the input's sizes, offsets, trims and spot colours. Both a
// hand-written input and qpdf's rewrite of it (object streams, a
// cross-reference stream) are tried.
TEST(Q5WorkFileTest, AnUpdateAppendedToItsPdfInputIsAWorkFile) {
  int status = 0;
  q5::testing::command_output("qpdf --version", &status);
  ASSERT_EQ(status, 0) << "qpdf is missing: install the Debian package qpdf";
  const fs::path folder = platform::PrivateTempFolder() / "q5-pdf-update-work-file";
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "hand.pdf", SpotPagesPdf());
  const std::string made = q5::testing::command_output("qpdf --object-streams=generate '" + (folder / "hand.pdf").string() + "' '" +
                                     (folder / "qpdf.pdf").string() + "'",
                                 &status);
  ASSERT_EQ(status, 0) << made;
  for (const char* stem : {"hand", "qpdf"}) {
    SCOPED_TRACE(stem);
    const std::string input = std::string(stem) + ".pdf";
    const q5_test::Q5Run run =
        q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/spdf", "/ppdf", input});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const fs::path update = folder / (std::string(stem) + ".pdu"), joined = folder / (std::string(stem) + "-work.pdf");
    ASSERT_TRUE(fs::exists(update)) << run.err << run.out;
    {
      std::ifstream a(folder / input, std::ios::binary), b(update, std::ios::binary);
      std::ofstream out(joined, std::ios::binary);
      out << a.rdbuf() << b.rdbuf();
    }
    const std::string check = q5::testing::command_output("qpdf --check '" + joined.string() + "'", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(q5::testing::command_output("qpdf --show-npages '" + joined.string() + "'", &status), "2\n");

    CWorkFile* file = nullptr;
    ASSERT_EQ(OpenWorkFile(joined.string(), file), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->workPages.size(), 2u);
    EXPECT_EQ(file->workPageCount, 2);
    // The written page is whole device pixels (0.01 mm at 2540 dpi).
    const double pixel = 0.01;
    const double sizes[2][2] = {{400, 250}, {300, 400}};
    for (int i = 0; i < 2; ++i) {
      const CWorkPage& page = *file->workPages[static_cast<std::size_t>(i)];
      EXPECT_EQ(page.pageNumber, i + 1);
      EXPECT_NEAR(page.width, sizes[i][0] * k, pixel) << i;
      EXPECT_NEAR(page.height, sizes[i][1] * k, pixel) << i;
      const double identity[6] = {1, 0, 0, 1, 0, 0};
      for (int j = 0; j < 6; ++j) EXPECT_EQ(page.pageOffset[j], identity[j]) << i;
    }
    // The first page's trim box, y from the top; the second page has none.
    const CWorkPage& first = *file->workPages[0];
    EXPECT_EQ(first.hasTrimBox, 1);
    EXPECT_NEAR(first.trimBox.x0, 20 * k, kTolerance);
    EXPECT_NEAR(first.trimBox.x1, 380 * k, kTolerance);
    EXPECT_NEAR(first.trimBox.y0, first.height - 230 * k, kTolerance);
    EXPECT_NEAR(first.trimBox.y1, first.height - 30 * k, kTolerance);
    EXPECT_EQ(file->workPages[1]->hasTrimBox, 0);
    // The spot colours are the pages' separations.
    const std::set<std::string> expected[2] = {{"Gold"}, {"Gold", "Silver"}};
    for (int i = 0; i < 2; ++i) {
      const CWorkPage& page = *file->workPages[static_cast<std::size_t>(i)];
      std::set<std::string> used;
      if (page.plate) used.insert(page.plate->name);
      for (int s : page.usedSeparations) used.insert(file->separationColors.at(s)->name);
      EXPECT_EQ(used, expected[i]) << i;
    }
    EXPECT_EQ(ReleaseWorkFile(file), 0);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A job separated by the program that made it (2 printed pages of 5 plates,
// "%%PlateColor" comments) through the main job's line: the work file has
// no all-pages description, and its pages group into the 2 printed pages
// by their /SeparationInfo, each the list of its plates in the job's order;
// the summary load counts them too. A composite file has none.
TEST(Q5WorkFileTest, APreSeparatedJobGroupsIntoItsPrintedPages) {
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file-separated";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const test_support::PreSeparatedJob job;
  q5_test::write_file(folder / "plates.ps", job.Source());
  q5_test::write_file(folder / "composite.ps", kTwoPages);
  for (const char* name : {"plates.ps", "composite.ps"}) {
    const q5_test::Q5Run run = q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", name});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
  }

  CWorkFile* file = nullptr;
  ASSERT_EQ(OpenWorkFile((folder / "plates.pdf").string(), file), 0);
  ASSERT_EQ(file->workPages.size(), 10u);
  ASSERT_EQ(file->separationPages.size(), 2u);
  EXPECT_EQ(file->separationPageCount, 2);
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const CWorkPage& page = *file->separationPages[static_cast<std::size_t>(j)];
    EXPECT_EQ(page.pageNumber, j + 1);
    EXPECT_EQ(page.plates, (std::vector<int>{5 * j, 5 * j + 1, 5 * j + 2, 5 * j + 3, 5 * j + 4}));
    CPlateColor color;
    page.GetPlateColor(color, nullptr);
    EXPECT_EQ(color.kind, CPlateColor::kPlateList);
    EXPECT_EQ(color.names, job.plates);
    // The trim box of the A4 page and a marks box around every plate's.
    EXPECT_EQ(page.hasTrimBox, 1);
    EXPECT_NEAR(page.trimBox.Width(), 210, 0.02);
    EXPECT_NEAR(page.trimBox.Height(), 297, 0.02);
    for (int n : page.plates) {
      const DRect& plate = file->workPages[static_cast<std::size_t>(n)]->boundingBox;
      EXPECT_LE(page.boundingBox.x0, plate.x0);
      EXPECT_GE(page.boundingBox.x1, plate.x1);
      EXPECT_LE(page.boundingBox.y0, plate.y0);
      EXPECT_GE(page.boundingBox.y1, plate.y1);
      EXPECT_EQ(file->workPages[static_cast<std::size_t>(n)]->GetLogicalBox(), page.boundingBox);
    }
    // Its information (previews) is its first plate's.
    EXPECT_EQ(page.GetPreviewArray().GetCount(), file->workPages[static_cast<std::size_t>(5 * j)]->GetPreviewArray().GetCount());
    EXPECT_GT(page.GetPreviewArray().GetCount(), 0);
  }
  EXPECT_EQ(ReleaseWorkFile(file), 0);

  CWorkFile summary;
  ASSERT_EQ(summary.Open(CWorkFile::kCloseAfterReading | CWorkFile::kSummaryOnly, (folder / "plates.pdf").string()), 0);
  EXPECT_EQ(summary.separationPageCount, 2);
  EXPECT_EQ(summary.workPageCount, 10);

  ASSERT_EQ(OpenWorkFile((folder / "composite.pdf").string(), file), 0);
  EXPECT_TRUE(file->separationPages.empty());
  EXPECT_EQ(ReleaseWorkFile(file), 0);
  fs::remove_all(folder);
}

// A separated job converted with "/start=2" or "/start=5" numbers its
// printed pages from there. Each plate placed by hand with the logical
// size type, as the window places a dropped page, lands where the same
// plate of the job converted from 1 does: on the box of its own printed
// page, which all plates of that page share.
TEST(Q5WorkFileTest, PlatesOfPagesNumberedFromNTakeTheirOwnPrintedPagesBox) {
  const fs::path folder = platform::PrivateTempFolder() / "q5-work-file-start";
  fs::remove_all(folder);
  // Two printed pages of two plates ("%%PlateColor" comments), each plate
  // a bar of its own, so that each printed page's box (around both of its
  // bars) differs from the other's and from each plate's own.
  const double bars[4][4] = {{100, 100, 50, 50}, {300, 400, 60, 40}, {200, 250, 80, 30}, {120, 600, 40, 100}};
  std::string source = "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n<< /PageSize [500 800] >> setpagedevice\n";
  for (int n = 0; n < 4; ++n) {
    source += "%%Page: " + std::to_string(n / 2 + 1) + " " + std::to_string(n + 1) + "\n%%PlateColor: " +
              (n % 2 ? "Black" : "Cyan") + "\n0 setgray";
    for (double v : bars[n]) source += " " + std::to_string(v);
    source += " rectfill showpage\n";
  }
  source += "%%EOF\n";
  // The page box of every plate placed at (40, 30) mm, in file order.
  auto placed = [&](int start) {
    const fs::path at = folder / std::to_string(start);
    fs::create_directories(at);
    q5_test::write_file(at / "plates.ps", source);
    const q5_test::Q5Run run = q5_test::run_q5(
        at, {"/colorseparation", "/start=" + std::to_string(start), "/r=2540", "/findtrim", "/ppdf", "plates.ps"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    test::RecordingUiSink sink;
    CDocumentTESSEL document(sink);
    CPageLayoutSet& set = document.GetLayoutSet();
    std::vector<DRect> boxes;
    if (document.Execute(std::make_unique<COpAddWorkFiles>(&set, std::vector<std::string>{(at / "plates.pdf").string()},
                                                           0)) != 1 ||
        set.WorkFiles().size() != 1)
      return boxes;
    const DocWorkFileRef file = set.WorkFiles().front();
    EXPECT_EQ(file->workFile->separationPages.size(), 2u);
    EXPECT_EQ(file->workFile->separationPages.front()->pageNumber, start);
    EXPECT_EQ(document.Execute(std::make_unique<COpAddPageElements>(&set)), 1);
    EXPECT_EQ(document.ExecuteInCurrent(std::make_unique<COpPlaceElement>(&set, 0)), 1);
    for (std::size_t page = 0; page < file->PageCount(); ++page) {
      auto step = std::make_unique<COpPlaceElement>(&set, file->id, static_cast<int>(page), 40.0, 30.0, 0, 0, 0, 0, 0,
                                                    kSizeLogicalBox, 0.0, 1.0, 1.0);
      const int id = step->GetElementId();
      EXPECT_EQ(document.ExecuteInCurrent(std::move(step)), 1);
      DRect box = DRect::Empty();
      if (const CLayoutElement* element = set.FindElement(id)) element->GetBox(kPageBox, box);
      boxes.push_back(box);
    }
    return boxes;
  };
  const std::vector<DRect> fromOne = placed(1);
  ASSERT_EQ(fromOne.size(), 4u);
  // The plates of one printed page share its box; the two pages' differ.
  EXPECT_EQ(fromOne[0], fromOne[1]);
  EXPECT_EQ(fromOne[2], fromOne[3]);
  EXPECT_NE(fromOne[0], fromOne[2]);
  for (int start : {2, 5}) {
    SCOPED_TRACE(start);
    const std::vector<DRect> boxes = placed(start);
    ASSERT_EQ(boxes.size(), fromOne.size());
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(boxes[k].x0, fromOne[k].x0, kTolerance);
      EXPECT_NEAR(boxes[k].y0, fromOne[k].y0, kTolerance);
      EXPECT_NEAR(boxes[k].x1, fromOne[k].x1, kTolerance);
      EXPECT_NEAR(boxes[k].y1, fromOne[k].y1, kTolerance);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tessel
