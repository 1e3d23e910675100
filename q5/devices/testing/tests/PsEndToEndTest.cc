// `q5 /ps` end to end: what it prints runs in Ghostscript as a black box.
//
// - The corpus PostScript files: every page file passes the structuring
//   checker and Ghostscript's render of it matches Ghostscript's render of
//   the source.
// - Work files written from the corpus, and small PDF documents with
//   paths, colours, spot colours, text, images, shadings and patterns,
//   printed with "/ps": Ghostscript's render of the page files matches
//   poppler's render of the PDF.
//
// Renders are gray at 72 dpi without anti-aliasing; a page matches when at
// most 2 % of its pixels differ by more than 64. Files that need what the
// writer does not write yet are listed with the reason in a table that is
// checked both ways: such a file must still differ, so that the table
// shrinks as the writer grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/DscCheck.h"
#include "q5/devices/tests/SanitizedBuild.h"
#include "q5/pdf/tests/PdfFromObjects.h"
#include "q5/tests/RunQ5.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

using q5_test::kSanitized;

// Seconds one conversion may take.
constexpr unsigned kLimit = kSanitized ? 90 : 30;
constexpr int kTolerance = 64;
constexpr double kShare = 0.02;

// The pages of a job as "/ps" writes them: one file a page, named
// <base>.<page>.sep or .cps.
struct PRINTED {
  q5_test::Q5Run run;
  std::vector<fs::path> files;  // in page order
};

PRINTED print_with_ps(const fs::path& folder, const std::string& input, std::vector<std::string> words) {
  PRINTED p;
  words.insert(words.begin(), "/ps");
  words.push_back(input);
  p.run = q5_test::run_q5(folder, words, kLimit);
  std::vector<std::pair<int, fs::path>> numbered;
  const std::regex name(R"(.*\.(\d+)\.(sep|cps))");
  for (const auto& e : fs::directory_iterator(folder)) {
    std::smatch m;
    const std::string file = e.path().filename().string();
    if (std::regex_match(file, m, name)) numbered.emplace_back(std::stoi(m[1]), e.path());
  }
  std::sort(numbered.begin(), numbered.end());
  for (auto& [n, path] : numbered) p.files.push_back(path);
  return p;
}

// Ghostscript's pages of the page files, one page from each file.
std::vector<RASTER_IMAGE> render_page_files(const std::vector<fs::path>& files, const RENDER_SETUP& setup,
                                            std::string* error) {
  std::vector<RASTER_IMAGE> pages;
  for (const fs::path& f : files) {
    std::vector<RASTER_IMAGE> one = render_with_ghostscript(q5_test::read_file(f), setup, error);
    if (one.size() != 1) {
      *error = f.filename().string() + " renders as " + std::to_string(one.size()) + " pages: " + *error;
      return {};
    }
    pages.push_back(std::move(one[0]));
  }
  return pages;
}

// "" when every page matches; otherwise what differs. A share above the
// usual 2 % is granted only for differences along edges: then no differing
// pixel may lie away from one.
std::string differences(const std::vector<RASTER_IMAGE>& expected, const std::vector<RASTER_IMAGE>& printed,
                        double share = kShare) {
  if (expected.size() != printed.size())
    return std::to_string(printed.size()) + " pages printed for " + std::to_string(expected.size());
  std::string out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RASTER_DIFF d = compare_rasters(expected[i], printed[i], kTolerance);
    if (!d.same_size || d.differing_share() > share || (share > kShare && d.far_from_edges > 0))
      out += "page " + std::to_string(i + 1) + ": " + d.text() + "\n";
  }
  return out;
}

void expect_sound_page_files(const PRINTED& p) {
  ASSERT_EQ(p.run.status, 0) << p.run.out << p.run.err;
  ASSERT_FALSE(p.files.empty()) << "no page file";
  for (const fs::path& f : p.files) EXPECT_EQ(q5_test::dsc_problems(q5_test::read_file(f)), "") << f.filename();
}

// How the pages printed from a file compare with their reference: within
// `share`, or, with a reason in `differs`, still different.
struct OUTCOME {
  double share = kShare;
  const char* differs = "";
};

// The expectation of a table entry: with no reason to differ the pages
// must render like the reference; otherwise they must still differ (the
// entry is stale once they match).
void expect_outcome(const std::string& diff, const OUTCOME& outcome) {
  if (*outcome.differs == '\0') {
    EXPECT_EQ(diff, "") << "the printed pages do not render like the reference";
  } else {
    EXPECT_NE(diff, "") << "listed as differing (" << outcome.differs
                        << ") but renders like the reference now: take it out of the table";
    // Flushed now: a forked child would write what is still buffered again.
    if (!diff.empty()) std::cout << "[ differs  ] as listed (" << outcome.differs << "):\n" << diff << std::flush;
  }
}

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = platform::PrivateTempFolder() / ("ps-e2e-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// ---- the corpus PostScript files ----

// Small text at 72 dpi: Ghostscript renders the source's fonts hinted, the
// page files' glyphs (filled outlines, or glyph definitions of them) and
// the PDF's (in pdftoppm) unhinted, so stems differ by a pixel along every
// glyph edge (measured 4.0 % to 5.5 %).
constexpr OUTCOME kSmallText{0.06};

struct CORPUS_CASE {
  const char* name;
  OUTCOME from_source;     // printed from the PostScript source
  OUTCOME from_work_file;  // printed from the work file written from it
};

const CORPUS_CASE kCorpus[] = {
    {"alphabet.ps", kSmallText, kSmallText},
    {"colorcir.ps", {}, {}},
    {"doretree.ps", {}, {}},
    // Dense line art: pdftoppm's fill rule differs from Ghostscript's along
    // every line of the work file (measured 4.9 %); Ghostscript renders the
    // work file and its page file alike (0.002 %).
    {"escher.ps", {}, {0.05}},
    {"golfer.eps", {}, {}},
    {"grayalph.ps", {}, {}},
    {"ridt91.eps", {}, {}},
    {"snowflak.ps", {}, {}},
    {"spots.ps", {}, {}},
    {"tiger.eps", {}, {}},
    {"vasarely.ps", {}, {}},
    {"waterfal.ps", kSmallText, kSmallText},
};

constexpr RENDER_SETUP kLetter{72, RASTER_MODE::gray, 612, 792};

TEST(PsEndToEnd, CorpusPageFilesRenderLikeTheirSource) {
  const fs::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  ASSERT_FALSE(ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  tessel::testing::CaseSample sample("corpus files printed");
  for (const CORPUS_CASE& c : kCorpus) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    const fs::path folder = fresh_folder("corpus");
    ASSERT_TRUE(fs::exists(corpus / c.name)) << "missing from the corpus";
    const std::string source = q5_test::read_file(corpus / c.name);
    q5_test::write_file(folder / "job.ps", comparison_program(source));
    const PRINTED p = print_with_ps(folder, "job.ps", {"/x=.612", "/y=.792", "/nosetpage"});
    expect_sound_page_files(p);
    if (HasFatalFailure() || kSanitized) continue;
    std::string error;
    const std::vector<RASTER_IMAGE> reference = render_with_ghostscript(source, kLetter, &error);
    ASSERT_FALSE(reference.empty()) << error;
    const std::vector<RASTER_IMAGE> printed = render_page_files(p.files, kLetter, &error);
    ASSERT_FALSE(printed.empty()) << error;
    expect_outcome(differences(reference, printed, c.from_source.share), c.from_source);
  }
}

// ---- work files ----

// pdftoppm's pages of a PDF at the setup's resolution, gray.
std::vector<RASTER_IMAGE> pdf_reference(const fs::path& pdf, std::string* error) {
  RENDER_SETUP gray;
  return render_pdf_with_pdftoppm(pdf, gray, error);
}

// The PDF printed with "/ps", rendered by Ghostscript against pdftoppm's
// render of the PDF (whose first page gives the size).
std::string print_pdf_and_compare(const fs::path& folder, const std::string& pdf_name, double share = kShare) {
  std::string error;
  const std::vector<RASTER_IMAGE> reference = pdf_reference(folder / pdf_name, &error);
  if (reference.empty()) return "pdftoppm: " + error;
  const PRINTED p = print_with_ps(folder, pdf_name, {});
  expect_sound_page_files(p);
  if (p.run.status != 0 || p.files.empty()) return "not printed";
  RENDER_SETUP setup;
  setup.width_points = reference[0].width;
  setup.height_points = reference[0].height;
  const std::vector<RASTER_IMAGE> printed = render_page_files(p.files, setup, &error);
  if (printed.empty()) return "Ghostscript: " + error;
  return differences(reference, printed, share);
}

TEST(PsEndToEnd, WorkFilesFromTheCorpusPrintLikeThemselves) {
  const fs::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  if (kSanitized) GTEST_SKIP() << "renders are compared in the plain build";
  ASSERT_FALSE(ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  tessel::testing::CaseSample sample("work files printed", 1);
  for (const CORPUS_CASE& c : kCorpus) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    const fs::path folder = fresh_folder("work");
    const std::string source = q5_test::read_file(corpus / c.name);
    q5_test::write_file(folder / "job.ps", comparison_program(source));
    const q5_test::Q5Run work = q5_test::run_q5(
        folder, {"/colorseparation", "/opdf", "/x=.612", "/y=.792", "/nosetpage", "/o=work", "job.ps"}, kLimit);
    ASSERT_EQ(work.status, 0) << work.out << work.err;
    ASSERT_TRUE(fs::exists(folder / "work.pdf"));
    expect_outcome(print_pdf_and_compare(folder, "work.pdf", c.from_work_file.share), c.from_work_file);
  }
}

// ---- PDF documents ----

std::string stream(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A one-page document of 400 x 250 points: objects 1 catalog, 2 pages, 3
// page, 4 content, 5 resources, then `more` (6, 7, ...).
std::string one_page_pdf(const std::string& content, const std::string& resources,
                         const std::vector<std::string>& more = {}) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 250] /Contents 4 0 R /Resources 5 0 R >>",
      stream("", content),
      "<< " + resources + " >>",
  };
  objs.insert(objs.end(), more.begin(), more.end());
  return pdf_from_objects(objs);
}

// A sawtooth: a stitching function of `teeth` parts, each the sampled
// function (object `part`) from 0 to 1 over its interval.
std::string saw_function(int teeth, int part) {
  std::string bounds, encode, parts;
  for (int i = 0; i < teeth; ++i) {
    if (i > 0) bounds += std::to_string(i / static_cast<double>(teeth)) + " ";
    encode += "0 1 ";
    parts += std::to_string(part) + " 0 R ";
  }
  return "<< /FunctionType 3 /Domain [0 1] /Bounds [" + bounds + "] /Encode [" + encode + "] /Functions [" + parts +
         "] >>";
}

// Spot colours whose tint transforms are PDF functions (exponential,
// stitching, sampled with two inputs, calculator).
const char* const kSpotResources =
    "/ColorSpace << /Orange [/Separation /Orange /DeviceCMYK 6 0 R] "
    "/Steps [/Separation /Steps /DeviceGray 7 0 R] "
    "/Duo [/DeviceN [/Cyan /Rose] /DeviceCMYK 10 0 R] "
    "/Calc [/Separation /Calc /DeviceGray 11 0 R] "
    "/Ramp [/Separation /Ramp /DeviceRGB 12 0 R] "
    "/Saw [/Separation /Saw /DeviceGray 13 0 R] >>";
const char* const kSpotContent =
    "/Orange cs 0.3 sc 20 20 100 90 re f 1 sc 140 20 100 90 re f\n"
    "/Steps cs 0.25 sc 260 20 50 90 re f 0.9 sc 320 20 50 90 re f\n"
    "/Duo cs 1 0 sc 20 140 100 90 re f 0.5 1 sc 140 140 100 90 re f 1 1 sc 260 140 100 90 re f\n"
    "/Calc cs 0.3 sc 370 140 20 45 re f\n"
    "/Ramp cs 0.25 sc 370 185 20 45 re f\n"
    "/Saw cs 0.5 sc 0 0 10 10 re f\n";
const std::vector<std::string> kSpotObjects = {
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 0.9 0.1] /N 1 >>",
    "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R 9 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.7] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0] /N 2 >>",
    stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
           std::string("\x00\x00\x00\x00" "\xff\x00\x00\x00" "\x00\xc0\x40\x00" "\xff\xc0\x40\x40", 16)),
    stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{1 exch sub}"),
    stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 8",
           std::string("\x00\xff\x80" "\x80\x00\x80" "\xff\x40\x00", 9)),
    saw_function(60, 14),
    stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
};

struct PDF_CASE {
  const char* name;
  std::string content;
  std::string resources;
  std::vector<std::string> more;
  const char* differs = "";
};

std::vector<PDF_CASE> pdf_cases() {
  std::string ramp;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ramp += static_cast<char>(x * 32 + y * 3);
  return {
      {"paths and colours",
       "1 0 0 rg 20 20 100 80 re f 0 0 1 0.2 k 140 20 100 80 re f 0.4 g 260 20 100 80 re f\n"
       "q 0 0.5 0 RG 6 w 1 J 1 j [12 6] 0 d 20 150 m 180 230 l 360 150 l S Q\n"
       "q 60 120 m 120 240 l 180 120 l h W n 0.2 g 40 110 160 140 re f Q\n"
       "q 240 120 m 300 240 l 360 120 l 220 200 l 380 200 l h 0.6 g f* Q\n",
       "", {}},
      {"spot colours with function tint transforms", kSpotContent, kSpotResources, kSpotObjects},
      {"Lab colours",
       "/L cs 70 20 -40 sc 20 20 170 210 re f 35 -30 50 sc 210 20 170 210 re f\n",
       "/ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] >>", {}},
      {"text", "BT /F1 60 Tf 20 100 Td (Tessel) Tj ET\n", "/Font << /F1 6 0 R >>",
       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
      {"image", "q 300 0 0 200 50 25 cm /Im1 Do Q\n", "/XObject << /Im1 6 0 R >>",
       {stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", ramp)}},
      {"axial shading", "q 20 20 360 210 re W n /Sh1 sh Q\n", "/Shading << /Sh1 6 0 R >>",
       {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 380 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}},
      {"tiling pattern", "/Pattern cs /P1 scn 20 20 360 210 re f\n", "/Pattern << /P1 6 0 R >>",
       {stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 120 120] /XStep 120 "
               "/YStep 120 /Resources << >>",
               "0.2 g 10 10 100 100 re f 1 g 40 40 40 40 re f")}},
  };
}

TEST(PsEndToEnd, PdfDocumentsPrintLikeThemselves) {
  if (kSanitized) GTEST_SKIP() << "renders are compared in the plain build";
  ASSERT_FALSE(ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  tessel::testing::CaseSample sample("PDF documents printed", 2);
  for (const PDF_CASE& c : pdf_cases()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    const fs::path folder = fresh_folder("pdf");
    q5_test::write_file(folder / "doc.pdf", one_page_pdf(c.content, c.resources, c.more));
    expect_outcome(print_pdf_and_compare(folder, "doc.pdf"), {kShare, c.differs});
  }
}

// The tint transforms of PDF spot colours are written as code that computes
// them, once per space however many tints are set: Ghostscript runs each
// written procedure on tints and gets the function's values.
TEST(PsEndToEnd, PdfTintTransformsAreWrittenAsCode) {
  ASSERT_FALSE(ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  const fs::path folder = fresh_folder("tints");
  q5_test::write_file(folder / "doc.pdf", one_page_pdf(kSpotContent, kSpotResources, kSpotObjects));
  const PRINTED p = print_with_ps(folder, "doc.pdf", {});
  expect_sound_page_files(p);
  ASSERT_EQ(p.files.size(), 1u);
  const std::string text = q5_test::read_file(p.files[0]);
  EXPECT_EQ(text.find("error writing"), std::string::npos) << text;
  struct Case {
    const char* space;  // how the written space begins
    std::string tints;
    std::vector<double> expected;
  } cases[] = {
      {"[/Separation /Orange ", "0", {0, 0, 0, 0}},
      {"[/Separation /Orange ", "0.3", {0, 0.18, 0.27, 0.03}},
      {"[/Separation /Orange ", "1", {0, 0.6, 0.9, 0.1}},
      {"[/Separation /Steps ", "0.25", {0.85}},
      {"[/Separation /Steps ", "0.5", {0.5}},
      {"[/Separation /Steps ", "0.9", {0.18}},
      // Bilinear between the samples 0, 1 (first colorant) and 0, 192/255,
      // 64/255 (second), the fourth ink 64/255 where both are full.
      {"[/DeviceN [/Cyan /Rose ] ", "0.5 1", {0.5, 192 / 255.0, 64 / 255.0, 32 / 255.0}},
      {"[/DeviceN [/Cyan /Rose ] ", "0.25 0.5", {0.25, 96 / 255.0, 32 / 255.0, 8 / 255.0}},
      {"[/Separation /Calc ", "0.3", {0.7}},
      // Halfway between the first two samples, and the last one.
      {"[/Separation /Ramp ", "0.25", {64 / 255.0, 127.5 / 255.0, 128 / 255.0}},
      {"[/Separation /Ramp ", "1", {1, 64 / 255.0, 0}},
      // Sixty sampled parts: one table of the whole (the parts' own tables
      // would run to a hundred kilobytes and more), fine enough for each
      // tooth.
      {"[/Separation /Saw ", "0.5083333", {0.5}},
      {"[/Separation /Saw ", "0.1708333", {0.25}},
  };
  std::string program;
  for (const Case& c : cases) {
    const std::size_t at = text.find(c.space);
    ASSERT_NE(at, std::string::npos) << c.space << "\n" << text;
    // Each space once, although two or three tints of it are set.
    EXPECT_EQ(text.find(c.space, at + 1), std::string::npos) << c.space;
    const std::size_t end = text.find("] scs\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end - at, 100000u) << c.space;
    program += "[ " + c.tints + " " + text.substr(at, end + 1 - at) + " 3 get exec ] ==\n";
  }
  const fs::path file = folder / "tints.ps";
  q5_test::write_file(file, program);
  int status = 0;
  const std::string out = command_output(
      ghostscript_program().string() + " -q -dNODISPLAY -dNOPAUSE -dBATCH -dSAFER '" + file.string() + "'", &status);
  ASSERT_EQ(status, 0) << out << program;
  std::istringstream lines(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.space) + c.tints);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << out;
    std::vector<double> got;
    const std::regex number(R"(-?[0-9.]+(e-?[0-9]+)?)");
    for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) got.push_back(std::stod(it->str()));
    ASSERT_EQ(got.size(), c.expected.size()) << line;
    for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], c.expected[j], 1e-4) << line;
  }
}

}  // namespace
}  // namespace q5::testing
