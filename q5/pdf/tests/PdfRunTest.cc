// The PDF page runner and the content interpreter, run through q5 itself:
// small hand-written PDF files are run with "/pdf /pv" and the page
// previews are compared with poppler's pdftoppm (Ghostscript where
// pdftoppm ignores what is tested); the console text is checked for the
// reader's reports; the corpus runs to its end or a named error.
//
// q5 writes each page's preview beside its input, so every run works on a
// copy of its file in a folder of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/RasterImage.h"
#include "q5/pdf/tests/PdfRunSupport.h"

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;

namespace {

using namespace q5::pdfrun;

// ---- Rendering against pdftoppm ----

// A shape that shows which way a page is turned: an L of two bars and a
// dot near the top right.
const std::string kMarker = "0 g 10 10 120 15 re f 10 10 15 70 re f 0.5 g 170 80 20 10 re f";

struct RENDER_CASE {
  const char* name;
  PDFDOC doc;
  bool ghostscript = false;  // the oracle is Ghostscript (pdftoppm stops at an unmatched Q)
};

std::vector<RENDER_CASE> render_cases() {
  std::vector<RENDER_CASE> cases = {
      {"W n clips without painting", one_page("40 20 60 60 re W n 0 g 0 0 400 250 re f")},
      {"W* clips even-odd", one_page("20 10 160 80 re 60 30 80 40 re W* n 0.3 g 0 0 400 250 re f")},
      {"W f fills, then clips", one_page("0 g 20 20 60 60 re W f 0.6 g 0 0 400 250 re f")},
      {"b fills with rg and strokes with RG",
       one_page("1 0 0 RG 0 0 1 rg 6 w 30 20 m 170 20 l 100 90 l b")},
      {"B* and f* fill even-odd", one_page("0.7 g 0 G 2 w 20 10 m 180 10 l 180 90 l 20 90 l h 60 30 m 140 30 l 140 70 l "
                                            "60 70 l h B* 0.2 g 5 5 m 25 5 l 25 25 l 5 25 l h 10 10 m 20 10 l 20 20 l "
                                            "10 20 l h f*")},
      {"curves v and y", one_page("0 g 10 10 m 50 90 100 90 v 190 10 l 150 50 y 10 10 l f")},
      {"cm, q and Q", one_page("q 2 0 0 2 10 10 cm 0 g 0 0 20 10 re f Q 0.5 g 0 0 10 10 re f")},
      {"CMYK and gray colours", one_page("0 0 0 1 k 10 10 50 50 re f 0 0 0 0.5 K 4 w 70 10 m 190 90 l S 0.25 g 120 10 40 20 re f")},
      {"ExtGState line width and dash",
       one_page("/G1 gs 0 G 20 50 m 180 50 l S",
                "/MediaBox [0 0 400 250] /Resources << /ExtGState << /G1 << /Type /ExtGState /LW 8 /D [[12 6] 0] /LC 0 >> >> >>")},
      {"ExtGState overprint and a near-opaque alpha",
       one_page("/G1 gs 0 G 10 w 20 50 m 180 50 l S 0 g 20 10 40 20 re f",
                "/MediaBox [0 0 400 250] /Resources << /ExtGState << /G1 << /OP true /op true /OPM 1 /CA 0.9 /ca 0.9 >> >> >>")},
      {"BX/EX skips an unknown operator", one_page("BX 1 2 3 newop EX 0 g 10 10 50 50 re f")},
      // Each level sets its own gray: back at level 30 the fill must be
      // level 30's, back at the page level blue again.
      {"q nested 40 deep keeps its colours",
       one_page("0 0 1 rg 0 0 1 RG " + [] {
         std::string s;
         for (int i = 1; i <= 40; ++i) {
           char level[32];
           std::snprintf(level, sizeof level, "q 0.%02d g 0.5 G ", i * 2);
           s += level;
         }
         s += "10 10 60 60 re f ";
         for (int i = 0; i < 10; ++i) s += "Q ";
         s += "80 10 60 60 re f ";
         for (int i = 0; i < 30; ++i) s += "Q ";
         return s;
       }() + "150 10 60 60 re f 6 w 100 150 m 390 150 l S")},
      {"Q without q keeps the page's matrix", one_page("Q Q 0 g 10 10 30 30 re f", "/MediaBox [0 0 400 250] /Rotate 90"),
       true},
      {"Rotate 90", one_page(kMarker, "/MediaBox [0 0 400 250] /Rotate 90")},
      {"Rotate 180", one_page(kMarker, "/MediaBox [0 0 400 250] /Rotate 180")},
      {"Rotate 270", one_page(kMarker, "/MediaBox [0 0 400 250] /Rotate -90")},
      {"CropBox", one_page(kMarker, "/MediaBox [-20 -10 420 260] /CropBox [5 5 380 240]")},
      {"CropBox and Rotate from the page tree", [] {
         PDFDOC d = one_page(kMarker, "");
         d.pages_entries = "/Kids [3 0 R] /Count 1 /MediaBox [0 0 400 250] /CropBox [0 0 350 250] /Rotate 90";
         return d;
       }()},
      {"Default colour space resources", one_page("0 0 0 1 k 10 10 50 50 re f /CS0 cs 0.5 sc 70 10 50 50 re f",
                                                  "/MediaBox [0 0 400 250] /Resources << /ColorSpace << /CS0 /DeviceGray "
                                                  "/DefaultCMYK /DeviceCMYK >> >>")},
  };
  return cases;
}

TEST(PdfRun, FixturesRenderLikePdftoppm) {
  tessel::testing::CaseSample sample("fixture renders");
  for (const RENDER_CASE& c : render_cases()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    RUN r = run_pdf(c.doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string error;
    std::vector<RASTER_IMAGE> theirs = c.ghostscript ? ghostscript_pages(c.doc, &error) : pdftoppm_pages(c.doc, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    expect_like(r.previews, theirs, c.name);
  }
}

// pdftoppm ignores /UserUnit: Ghostscript's render is the oracle.
TEST(PdfRun, UserUnitScalesThePageLikeGhostscript) {
  PDFDOC doc = one_page(kMarker, "/MediaBox [0 0 400 250] /UserUnit 1.5");
  RUN r = run_pdf(doc);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.previews.size(), 1u);
  EXPECT_EQ(r.previews[0].width, 600);
  EXPECT_EQ(r.previews[0].height, 375);
  std::string error;
  std::vector<RASTER_IMAGE> theirs = ghostscript_pages(doc, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  expect_like(r.previews, theirs, "UserUnit 1.5");
}

PDFDOC numbered_pages(int n) {
  PDFDOC d;
  // Page k has k bars, so that each page is told apart.
  for (int k = 1; k <= n; ++k) {
    std::string c = "0 g";
    for (int i = 0; i < k; ++i) c += " " + std::to_string(5 + 18 * i) + " 10 10 80 re f";
    d.pages.push_back({c, "/MediaBox [0 0 400 250]", {}});
  }
  return d;
}

TEST(PdfRun, PageSelectionRunsOnlyTheSelectedPages) {
  PDFDOC doc = numbered_pages(10);
  // A page that would fail shows whether it was run at all.
  doc.pages[0].content += " undefinedop";
  RUN r = run_pdf(doc, {"/pages=3-4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "Converting page 1\n")) << r.out;
  EXPECT_FALSE(contains(r.err, "NEWOP")) << r.err;
  EXPECT_TRUE(contains(r.out, "Converting page 3\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Converting page 4\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Converting page 5\n")) << r.out;
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error, 3, 4);
  ASSERT_EQ(theirs.size(), 2u) << error;
  expect_like(r.previews, theirs, "pages 3-4");
}

TEST(PdfRun, SeparationInfoPagesRenderAsUsual) {
  PDFDOC doc = numbered_pages(3);
  doc.shared = {"[4 0 R 6 0 R]"};
  // Objects: 3 the shared array; pages at 4, 6, 8.
  doc.pages[0].entries += " /SeparationInfo << /Pages 3 0 R /DeviceColorant /Cyan >>";
  doc.pages[1].entries += " /SeparationInfo << /Pages 3 0 R /DeviceColorant /Magenta >>";
  doc.pages[2].entries += " /SeparationInfo << /Pages [8 0 R] /DeviceColorant /Black >>";
  RUN r = run_pdf(doc);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  expect_like(r.previews, theirs, "separation pages");
}

// Under "/ps=page" a page file holds the pages of one /SeparationInfo
// /Pages group: "newpage" closes the file when the group changes.
TEST(PdfRun, PageModeFilesFollowTheSeparationGroups) {
  PDFDOC doc = numbered_pages(3);
  doc.shared = {"[4 0 R 6 0 R]"};
  doc.pages[0].entries += " /SeparationInfo << /Pages 3 0 R /DeviceColorant /Cyan >>";
  doc.pages[1].entries += " /SeparationInfo << /Pages 3 0 R /DeviceColorant /Magenta >>";
  doc.pages[2].entries += " /SeparationInfo << /Pages [8 0 R] /DeviceColorant /Black >>";
  FOLDER f;
  write_text(f.path / "doc.pdf", doc.text());
  RUN r = run_q5(f.path, {"/pdf", "/ps=page"}, "doc.pdf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Pages written into each file, and each file's %%Pages count.
  std::multiset<std::pair<std::size_t, std::string>> files;
  for (const auto& e : fs::directory_iterator(f.path)) {
    if (e.path().extension() != ".sep") continue;
    const std::string text = read_text(e.path());
    std::size_t n = 0;
    for (std::size_t at = text.find("%%Page: "); at != std::string::npos; at = text.find("%%Page: ", at + 1)) ++n;
    const std::size_t count = text.rfind("%%Pages: ");
    files.insert({n, count == std::string::npos ? "" : text.substr(count, text.find('\r', count) - count)});
  }
  const std::multiset<std::pair<std::size_t, std::string>> expected = {{1, "%%Pages: 1"}, {2, "%%Pages: 2"}};
  EXPECT_EQ(files, expected);
}

// ---- Reports and damaged input ----

struct REPORT_CASE {
  const char* name;
  PDFDOC doc;
  int status;
  std::vector<std::string> present;  // in standard output and error together
  std::vector<std::string> absent;
};

std::string kid_pages(const std::string& kids, int count) {
  return "/Kids [" + kids + "] /Count " + std::to_string(count);
}

std::vector<REPORT_CASE> report_cases() {
  std::vector<REPORT_CASE> cases;
  cases.push_back({"operands before q", one_page("1 q 0 g 10 10 20 20 re f Q"), 0,
                   {"Error: stack not empty at q\n"}, {"interpret error"}});
  cases.push_back({"unknown operator outside BX/EX", one_page("0 g 10 10 20 20 re f newop 30 30 20 20 re f"), 0,
                   {"NEWOP: newop\n", "interpret error: undefined (page 1, at newop)\n"}, {}});
  cases.push_back({"a PostScript operator's name outside BX/EX", one_page("0 g 10 10 20 20 re f moveto"), 0,
                   {"content: moveto\n", "interpret error: undefined (page 1, at moveto)\n"}, {}});
  cases.push_back({"a missing XObject ends only the Do", one_page("/X0 Do 0 g 10 10 20 20 re f BT ET"), 0,
                   {"Do /X0 error: undefined (page 1)\n"}, {"interpret error"}});
  cases.push_back({"alpha 0.5 is noted once and warned about at the page end",
                   one_page("/G1 gs 0 G 20 50 m 180 50 l S 20 60 m 180 60 l S",
                            "/MediaBox [0 0 400 250] /Resources << /ExtGState << /G1 << /CA 0.5 >> >> >>"),
                   0,
                   {"BM: ", "alpha: 0.5\n", "%{{{{ Error: PDF átlátszóság hibásan jelenhet meg! }}}}\n"},
                   {"alpha: 0.5\nBM"}});
  cases.push_back({"a transparency group without transparency is not warned about",
                   one_page("0 g 10 10 20 20 re f",
                            "/MediaBox [0 0 400 250] /Group << /S /Transparency /CS /DeviceRGB >>"),
                   0, {"Converting page 1"}, {"átlátszóság", "BM: "}});
  cases.push_back({"a bad ExtGState type", one_page("/G1 gs", "/MediaBox [0 0 400 250] /Resources << /ExtGState << /G1 << /Type /Font >> >> >>"),
                   0, {"interpret error: typecheck (page 1, at gs)\n"}, {}});
  cases.push_back({"a missing resource", one_page("/G9 gs"), 0, {"interpret error: undefined (page 1, at gs)\n"}, {}});
  cases.push_back({"a colour space that cannot be translated", one_page("/CS0 cs 0.5 sc", "/MediaBox [0 0 400 250] /Resources << /ColorSpace << /CS0 [/CalGray << /Gamma 2 >>] >> >>"),
                   0, {"Cannot translate PDF WhitePoint\n", "interpret error: undefined (page 1, at cs)\n"}, {}});
  cases.push_back({"q past the graphics-state stack", one_page([] {
                     std::string s;
                     for (int i = 0; i < 80; ++i) s += "q ";
                     return s;
                   }()),
                   0, {"interpret error: limitcheck (page 1, at q)\n"}, {}});
  cases.push_back({"a damaged number ends the stream", one_page("0 g 10 10 20 20 re f 1.2.3.4 5 w"), 0,
                   {"interpret error: "}, {}});
  {
    PDFDOC d = one_page("0 g 10 10 20 20 re f");
    d.shared = {"<< /Type /Catalog >>"};
    d.pages_entries = kid_pages("3 0 R 4 0 R", 2);
    cases.push_back({"a kid of the wrong type", d, 1, {"!!! BAD PAGES TREE !!!\n", "execute pages error: syntaxerror"}, {}});
  }
  {
    PDFDOC d = one_page("0 g 10 10 20 20 re f");
    d.shared = {"<< /Type /Pages /Kids [3 0 R] /Count 5 >>"};
    d.pages_entries = kid_pages("4 0 R 3 0 R", 6);
    cases.push_back({"a /Kids cycle", d, 1, {"!!! BAD PAGES TREE !!!\n"}, {}});
  }
  {
    PDFDOC d = numbered_pages(2);
    d.shared = {"<< /Type /Pages /Kids [4 0 R] /Count 3 >>"};  // says 3, holds 1
    d.pages_entries = kid_pages("3 0 R 6 0 R", 4);
    cases.push_back({"a forged /Count", d, 1, {"Converting page 1\n", "!!! BAD PAGES TREE !!!\n"}, {}});
  }
  {
    PDFDOC d;
    d.pages_entries = kid_pages("", 0);
    cases.push_back({"a document without pages", d, 0, {}, {"Converting page"}});
  }
  return cases;
}

TEST(PdfRun, ReportsAndDamagedInput) {
  tessel::testing::CaseSample sample("reports and damaged documents");
  for (const REPORT_CASE& c : report_cases()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    RUN r = run_pdf(c.doc);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::string all = r.out + r.err;
    for (const std::string& s : c.present) EXPECT_TRUE(contains(all, s)) << "missing: " << s << "\n" << all;
    for (const std::string& s : c.absent) EXPECT_FALSE(contains(all, s)) << "present: " << s << "\n" << all;
  }
}

TEST(PdfRun, EveryContentOperatorIsKnown) {
  // Each alone on a page of its own: without its operands it may fail,
  // but never as an operator the interpreter does not know.
  static const char* const operators[] = {
      "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0", "d1", "Do", "DP", "EI",
      "EMC", "ET", "EX", "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",  "ID", "j",  "J",  "K",  "k",  "l",  "m",  "M",
      "MP", "n",  "q",  "Q",  "re", "RG", "rg", "ri", "s",  "S",  "SC", "sc", "SCN", "scn", "sh", "T*", "Tc", "Td", "TD",
      "Tf", "Tj", "TJ", "TL", "Tm", "Tr", "Ts", "Tw", "Tz", "v",  "w",  "W",  "W*", "y",  "'",  "\""};
  PDFDOC doc;
  for (const char* op : operators) doc.pages.push_back({op, "/MediaBox [0 0 400 250]", {}});
  RUN r = run_pdf(doc);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Converting page " + std::to_string(std::size(operators)) + "\n")) << r.out;
  EXPECT_FALSE(contains(r.err, "NEWOP")) << r.err;
  EXPECT_FALSE(contains(r.err, "content: ")) << r.err;
}

TEST(PdfRun, AnErrorInOneContentStreamEndsThePagesContentsOnly) {
  PDFDOC doc = numbered_pages(2);
  // Left half painted, then an error, then the right half (never run).
  doc.pages[0] = {"0 g 0 0 100 100 re f", "/MediaBox [0 0 400 250]", {"0.5 g 1 0 0 1 0 0 bogus", "0 g 100 0 100 100 re f"}};
  RUN r = run_pdf(doc);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.previews.size(), 2u);
  EXPECT_TRUE(contains(r.err, "interpret error: undefined (page 1, at bogus)")) << r.err;
  EXPECT_LT(gray_at(r.previews[0], 50, 200), 64);
  EXPECT_GT(gray_at(r.previews[0], 150, 200), 192);
  // The next page runs as usual.
  EXPECT_LT(gray_at(r.previews[1], 10, 200), 64);
}

TEST(PdfRun, AMissingContentStreamObjectEndsOnlyThatPagesContents) {
  PDFDOC doc = numbered_pages(2);
  FOLDER f;
  // Built by hand: the first page's /Contents names an object that is not there.
  std::string text = doc.text();
  std::string::size_type at = text.find("/Contents 4 0 R");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "/Contents 99 0 R");
  write_text(f.path / "doc.pdf", text);
  RUN r = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.pdf");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.previews.size(), 2u) << r.err;
}

// Values that used to end differently by device, or silently: widths
// whose /FirstChar overflows (the font's own widths are used and the rest
// of the stream runs), q nested past the stack's limit (the stream ends
// there, the unbalanced states go before the page ends, and the stack's
// last slots stay the devices'), annotations (left out, counted once a
// file). Each runs through the preview, the PDF writer and the page files
// alike: status 0, one page each, the message once.
struct ENDING_CASE {
  const char* name;
  PDFDOC doc;
  std::string message;
  bool filled = true;  // the first page's square is drawn
};

std::vector<ENDING_CASE> ending_cases() {
  const std::string font =
      "/MediaBox [0 0 400 250] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/FirstChar 2147483647 /LastChar 2147483647 /Widths [500 600] >> >> >>";
  // Sixty levels leave the stack a slot or two short of full: the limit
  // of q comes first, so that no device fails the fill after them for want
  // of a slot of its own while another draws it.
  std::string nested;
  for (int i = 0; i < 60; ++i) nested += "q 0.5 g ";
  nested += "0 g 10 10 100 100 re f";
  PDFDOC annotated = numbered_pages(2);
  const std::string annot = "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0 0] >>";
  annotated.shared = {annot, annot, annot};
  annotated.pages[0].content = "0 g 10 10 100 100 re f";
  annotated.pages[0].entries += " /Annots [3 0 R 4 0 R]";
  annotated.pages[1].entries += " /Annots [5 0 R]";
  return {
      {"/FirstChar at the largest integer",
       one_page("BT /F1 20 Tf 10 200 Td (AB) Tj (CD) Tj ET 0 g 10 10 100 100 re f", font),
       "font Helvetica: /FirstChar 2147483647 overflows its /Widths"},
      {"q nested past the limit", one_page(nested), "interpret error: limitcheck (page 1, at q)", false},
      {"annotations on two pages", annotated, "annotations not drawn: 3"},
  };
}

TEST(PdfRun, ValuesAtTheLimitsEndTheSameOnEveryDevice) {
  for (const ENDING_CASE& c : ending_cases()) {
    for (const std::string device : {"/pv", "/opdf", "/ps"}) {
      SCOPED_TRACE(std::string(c.name) + " " + device);
      FOLDER f;
      write_text(f.path / "doc.in", c.doc.text());
      RUN r = run_q5(f.path, {"/pdf", device, "/pvr=72"}, "doc.in");
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      const std::string all = r.out + r.err;
      const std::size_t first = all.find(c.message);
      EXPECT_NE(first, std::string::npos) << all;
      EXPECT_EQ(all.find(c.message, first + 1), std::string::npos) << "said twice:\n" << all;
      const std::size_t pages = c.doc.pages.size();
      if (device == "/pv") {
        ASSERT_EQ(r.previews.size(), pages);
        if (c.filled)
          EXPECT_LT(gray_at(r.previews[0], 50, 200), 64);
        else
          EXPECT_GT(gray_at(r.previews[0], 50, 200), 192);
      } else if (device == "/opdf") {
        EXPECT_EQ(qpdf_check(f.path / "doc.pdf"), "");
      } else {
        for (std::size_t n = 1; n <= pages; ++n)
          EXPECT_TRUE(fs::exists(f.path / ("doc." + std::to_string(n) + ".cps")) ||
                      fs::exists(f.path / ("doc." + std::to_string(n) + ".sep")))
              << n;
      }
    }
  }
}

TEST(PdfRun, DamagedDocumentsEndWithStatusOne) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"not a PDF at all", "hello, this is no PDF\n"},
      {"a header and nothing else", "%PDF-1.4\n"},
      {"a trailer without a root", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
                                   "trailer\n<< /Size 2 >>\nstartxref\n31\n%%EOF\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    FOLDER f;
    write_text(f.path / "bad.pdf", text);
    RUN r = run_q5(f.path, {"/pdf", "/pv"}, "bad.pdf");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "Cannot read the PDF file: ") || contains(r.err, "execute pages error: ")) << r.err;
    EXPECT_TRUE(r.previews.empty());
  }
}

// Without "/pdf" the start procedure recognises the file and runs it
// through the reader; a PostScript file stays PostScript.
TEST(PdfRun, StartRunsAPdfFileWithoutTheSwitch) {
  PDFDOC doc = numbered_pages(2);
  FOLDER f;
  write_text(f.path / "doc.pdf", doc.text());
  write_text(f.path / "prog.ps", "%!PS\n% %PDF-1.4 in a comment\n(still PostScript) = 0 setgray 0 0 10 10 rectfill showpage\n");
  RUN pdf = run_q5(f.path, {"/pv", "/pvr=72"}, "doc.pdf");
  EXPECT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_TRUE(contains(pdf.out, "Converting page 2\n")) << pdf.out;
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  expect_like(pdf.previews, theirs, "runpdf");
  RUN ps = run_q5(f.path, {"/pv", "/pvr=72"}, "prog.ps");
  EXPECT_EQ(ps.status, 0) << ps.err;
  EXPECT_TRUE(contains(ps.out, "still PostScript")) << ps.out;
  EXPECT_FALSE(contains(ps.out, "Converting page")) << ps.out;
}

// ---- Damage other readers read through ----

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A catalog whose /Pages names a page and a file that lost its header line
// run with a warning and render as the sound document does.
TEST(PdfRun, MendedStructuresRenderLikeTheSoundDocument) {
  const PDFDOC two = numbered_pages(2), one = numbered_pages(1);
  const std::string text = two.text();
  // Objects: 1 catalog, 2 page tree, 3 and 5 the pages.
  const std::string lone = replaced(replaced(one.text(), "/Pages 2 0 R", "/Pages 3 0 R"), "/Parent 2 0 R", "             ");
  struct CASE {
    const char* name;
    std::string text;
    std::vector<std::string> words;
    const PDFDOC* sound;
    const char* warning;
  };
  const std::vector<CASE> cases = {
      {"/Pages names a page of the tree", replaced(text, "/Pages 2 0 R", "/Pages 3 0 R"), {"/pdf"}, &two,
       "the catalog's /Pages names a page, not the page tree: the tree of its parents is read"},
      {"/Pages names a page without a parent", lone, {"/pdf"}, &one,
       "the catalog's /Pages names a page, not the page tree: that page is the only one"},
      {"no header line, with /pdf", text.substr(text.find('\n') + 1), {"/pdf"}, &two,
       "the file has no %PDF- header, but begins with an object: read as PDF"},
      {"no header line, found by the start procedure", text.substr(text.find('\n') + 1), {}, &two,
       "the file has no %PDF- header, but begins with an object: read as PDF"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    FOLDER f;
    write_text(f.path / "doc.in", c.text);
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"/pv", "/pvr=72"});
    RUN r = run_q5(f.path, words, "doc.in");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, std::string("%%{{{{ Warning: ") + c.warning + " }}}}\n")) << r.out;
    std::string error;
    std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(*c.sound, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    expect_like(r.previews, theirs, c.name);
  }
  // PostScript that does not begin with "%!" stays PostScript.
  FOLDER f;
  write_text(f.path / "prog.ps", "1 2 add == 0 setgray 0 0 10 10 rectfill showpage\n");
  RUN ps = run_q5(f.path, {"/pv", "/pvr=72"}, "prog.ps");
  EXPECT_EQ(ps.status, 0) << ps.err;
  EXPECT_EQ(ps.out.find("3\n"), 0u) << ps.out;
  EXPECT_FALSE(contains(ps.out, "Converting page")) << ps.out;
}

// A content stream whose /Length is missing or wrong (the cross-reference
// sound) is read up to its "endstream", with one warning naming the
// object, and the page converts as other readers draw it: through the
// main job's switches and plain "/opdf", the work file against pdftoppm's
// render of the damaged input. Objects: 4 the first page's content (19
// bytes), 6 the second page's.
TEST(PdfRun, AStreamWithoutAUsableLengthEndsAtEndstream) {
  const std::string sound = numbered_pages(2).text();
  const std::string length = "/Length 19 >>";
  const std::string data_end = "0 g 5 10 10 80 re f\nendstream";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"missing", replaced(sound, length, ">>")},
      {"not an integer", replaced(sound, length, "/Length 19.0 >>")},
      {"an indirect one naming a stream", replaced(sound, length, "/Length 6 0 R >>")},
      {"an indirect one naming its own stream", replaced(sound, length, "/Length 4 0 R >>")},
      {"negative", replaced(sound, length, "/Length -19 >>")},
      {"past the end of the file", replaced(sound, length, "/Length 99999 >>")},
      {"short of endstream", replaced(sound, length, "/Length 5 >>")},
      {"past endstream, inside the file", replaced(sound, length, "/Length 40 >>")},
      {"missing, the data ending in CR LF", replaced(replaced(sound, length, ">>"), data_end, "0 g 5 10 10 80 re f\r\nendstream")},
  };
  const std::string warning =
      "%%{{{{ Warning: object 4 0: the stream's /Length is missing or wrong: it is read up to endstream, as /Length 19 }}}}";
  tessel::testing::CaseSample sample("damaged stream lengths");
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    FOLDER source;
    write_text(source.path / "doc.pdf", c.text);
    std::string error;
    const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(source.path / "doc.pdf", &error);
    ASSERT_EQ(theirs.size(), 2u) << error;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"/pdf", "/colorseparation", "/r=2540", "/findtrim", "/ppdf"}, {"/pdf", "/opdf"}}) {
      SCOPED_TRACE(words[1]);
      const WORK_FILE w = convert_to_work_file(source.path / "doc.pdf", words);
      const std::string said = w.run.out + w.run.err;
      EXPECT_FALSE(contains(said, "error")) << said;
      const std::size_t at = said.find(warning);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(warning, at + 1), std::string::npos) << "said twice: " << said;
      EXPECT_EQ(work_file_differences(w, theirs, {.tolerance = kDrawingTolerance}), "");
    }
  }
}

// Warnings said once a file are said again for the next file of the run:
// two damaged files in one run, through the main job's switches and plain
// "/opdf", give each warning once a file. Objects: 3 the first page, 4 its
// content.
TEST(PdfRun, OnceAFileWarningsComeAgainWithTheNextFile) {
  const std::string damaged =
      replaced(replaced(numbered_pages(2).text(), "/Pages 2 0 R", "/Pages 3 0 R"), "/Length 19 >>", ">>");
  const char* const warnings[] = {
      "%%{{{{ Warning: the catalog's /Pages names a page, not the page tree: the tree of its parents is read }}}}\n",
      "%%{{{{ Warning: object 4 0: the stream's /Length is missing or wrong: it is read up to endstream, as /Length 19 "
      "}}}}\n",
  };
  for (std::vector<std::string> words :
       {std::vector<std::string>{"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}, {"/opdf"}}) {
    SCOPED_TRACE(words[0]);
    FOLDER f;
    write_text(f.path / "first.pdf", damaged);
    write_text(f.path / "second.pdf", damaged);
    // Named after the last input, the work file would be that input.
    words.push_back("/o=" + (f.path / "work.pdf").string());
    words.push_back("first.pdf");
    const RUN r = run_q5(f.path, words, "second.pdf");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string warning : warnings) {
      std::size_t times = 0;
      for (std::size_t at = r.out.find(warning); at != std::string::npos; at = r.out.find(warning, at + 1)) ++times;
      EXPECT_EQ(times, 2u) << warning << r.out;
    }
  }
}

// A name in the file has no length limit of PostScript's 127 bytes: a font
// resource of a long name draws as one of a short name.
TEST(PdfRun, AFontOfALongNameDrawsLikeOneOfAShortName) {
  auto doc = [](const std::string& name) {
    return one_page("BT /" + name + " 36 Tf 20 30 Td (Long names) Tj ET",
                    "/MediaBox [0 0 400 250] /Resources << /Font << /" + name +
                        " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  };
  std::string long_name;
  while (long_name.size() < 300) long_name += "Lorem#20ipsum#20dolor#20sit#20amet,";
  RUN ours = run_pdf(doc(long_name)), reference = run_pdf(doc("F1"));
  ASSERT_EQ(ours.status, 0) << ours.out << ours.err;
  ASSERT_EQ(ours.previews.size(), 1u);
  ASSERT_EQ(reference.previews.size(), 1u);
  EXPECT_EQ(ours.previews[0].pixels, reference.previews[0].pixels);
  const std::vector<std::uint8_t>& p = ours.previews[0].pixels;
  EXPECT_LT(*std::min_element(p.begin(), p.end()), 64) << "no text drawn";
}

// What stops a file or a stream is said in words, not only as the error.
TEST(PdfRun, ErrorsNameTheirCause) {
  struct CASE {
    const char* name;
    std::string text;
    int status;
    const char* said;
  };
  PDFDOC form = one_page("/X0 Do 0 g 10 10 20 20 re f",
                         "/MediaBox [0 0 400 250] /Resources << /XObject << /X0 3 0 R >> >>");
  form.shared = {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter [/FlateDecode /FooDecode] /Length 5 >>\n"
                 "stream\nxxxxx\nendstream"};
  const std::string sound = numbered_pages(1).text();
  auto encrypted = [&](const std::string& entries) {
    return replaced(sound, "/Root 1 0 R >>", "/Root 1 0 R /Encrypt << " + entries + " >> >>");
  };
  const std::vector<CASE> cases = {
      {"an unknown filter", form.text(), 0,
       "interpret error: a stream's filter /FooDecode is not one q5 decodes (undefined) (page 1)\n"},
      {"another security handler", encrypted("/Filter /FooSecurity /V 1"), 1,
       "Cannot read the PDF file: the file is encrypted with the security handler /FooSecurity, which q5 does not "
       "open (undefinedresult)\n"},
      {"an unknown encryption version", encrypted("/Filter /Standard /V 3 /R 3 /Length 128"), 1,
       "Cannot read the PDF file: the file is encrypted with /V 3, an encryption version q5 does not open "
       "(undefinedresult)\n"},
      {"AES-256", encrypted("/Filter /Standard /V 5 /R 6 /Length 256 /StmF /StdCF /StrF /StdCF"), 1,
       "Cannot read the PDF file: the file is encrypted with AES-256 (/V 5) and a password, which q5 does not open "
       "(undefinedresult)\n"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    FOLDER f;
    write_text(f.path / "doc.pdf", c.text);
    RUN r = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.pdf");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << r.out << r.err;
  }
}

// ---- Colour spaces and graphics-state functions ----

// A calculator function stream object: FunctionType 4 with its code.
std::string calculator(const std::string& domain, const std::string& range, const std::string& code) {
  return "<< /FunctionType 4 /Domain [" + domain + "] /Range [" + range + "] /Length " + std::to_string(code.size()) +
         " >>\nstream\n" + code + "\nendstream";
}

// One page whose resources hold the colour spaces CS0 (and CS1), with the
// shared objects 3, 4, ... the spaces refer to.
PDFDOC space_page(const std::string& content, const std::string& spaces, std::vector<std::string> shared = {},
                  const std::string& more_resources = "") {
  PDFDOC d;
  d.shared = std::move(shared);
  d.pages.push_back({content, "/MediaBox [0 0 400 250] /Resources << /ColorSpace << " + spaces + " >> " + more_resources + " >>", {}});
  return d;
}

const std::string kWhite = "/WhitePoint [0.9505 1 1.089]";
// Two squares, the second lighter, in colour space CS0 with the given colours.
std::string two_squares(const std::string& first, const std::string& second) {
  return "/CS0 cs " + first + " scn 20 20 120 120 re f " + second + " scn 200 20 120 120 re f";
}

// A sampled function stream object: FunctionType 0 of the given samples.
std::string sampled(const std::string& domain, const std::string& range, const std::string& size, int bits,
                    const std::string& samples) {
  return PDFDOC::stream(samples).insert(2, "/FunctionType 0 /Domain [" + domain + "] /Range [" + range + "] /Size [" +
                                               size + "] /BitsPerSample " + std::to_string(bits) + " ");
}

struct SPACE_CASE {
  const char* name;
  PDFDOC doc;
  const char* used = "";  // the spots the work file lists
  const char* written = "";  // text of an object the work file holds (a function, a space)
};

std::vector<SPACE_CASE> space_cases() {
  const std::string gold = calculator("0 1", "0 1 0 1 0 1 0 1", "{ dup 0.8 mul exch 0.3 mul 0 exch 0 exch }");
  return {
      {"CalGray", space_page(two_squares("0.2", "0.7"), "/CS0 [/CalGray << " + kWhite + " /Gamma 2.2 >>]")},
      {"CalRGB", space_page(two_squares("0.1 0.5 0.9", "0.9 0.8 0.2"), "/CS0 [/CalRGB << " + kWhite + " /Gamma [2.2 2.2 2.2] >>]")},
      {"Lab", space_page(two_squares("30 10 -20", "85 -5 10"), "/CS0 [/Lab << " + kWhite + " /Range [-100 100 -100 100] >>]"),
       "", "/Lab<</WhitePoint[0.9505 1 1.089 ]/BlackPoint[0 0 0 ]/Range[-100 100 -100 100 ]>>"},
      {"Lab with a black point and a narrow range",
       space_page(two_squares("40 30 -20", "85 -5 10"),
                  "/CS0 [/Lab << " + kWhite + " /BlackPoint [0.01 0.01 0.01] /Range [-50 60 -40 40] >>]"),
       "", "/BlackPoint[0.01 0.01 0.01 ]/Range[-50 60 -40 40 ]"},
      {"ICCBased N 1 (no valid profile)", space_page(two_squares("0.2", "0.7"), "/CS0 [/ICCBased 3 0 R]", {PDFDOC::stream("no profile").insert(2, "/N 1 ")})},
      {"ICCBased N 3", space_page(two_squares("0.1 0.5 0.9", "0.9 0.8 0.2"), "/CS0 [/ICCBased 3 0 R]", {PDFDOC::stream("no profile").insert(2, "/N 3 ")})},
      {"ICCBased N 4", space_page(two_squares("0.1 0.5 0.2 0.1", "0 0.1 0.3 0"), "/CS0 [/ICCBased 3 0 R]", {PDFDOC::stream("no profile").insert(2, "/N 4 ")})},
      {"ICCBased with an Alternate", space_page(two_squares("0.2", "0.7"), "/CS0 [/ICCBased 3 0 R]",
                                                {PDFDOC::stream("no profile").insert(2, "/N 1 /Alternate [/CalGray << " + kWhite + " /Gamma 2.2 >>] ")})},
      {"Indexed, string lookup", space_page(two_squares("1", "2"), "/CS0 [/Indexed /DeviceRGB 2 <ff000000ff00c0e0f0>]")},
      {"Indexed, stream lookup on a CMYK base", space_page(two_squares("0", "1"), "/CS0 [/Indexed /DeviceCMYK 1 3 0 R]",
                                                            {PDFDOC::stream(std::string("\x20\x40\x10\x30\x00\x10\x05\x00", 8))})},
      // A calculator function of the document is written back as one.
      {"Separation with a calculator tint transform",
       space_page(two_squares("1", "0.4"), "/CS0 [/Separation /Gold /DeviceCMYK 3 0 R]", {gold}), "/UsedSeparations[/Gold]",
       "/FunctionType 4\r\n/Domain[0 1 ]\r\n/Range[0 1 0 1 0 1 0 1 ]"},
      {"DeviceN of two spots", space_page("/CS0 cs 1 0.2 scn 20 20 120 120 re f 0.1 0.5 scn 200 20 120 120 re f",
                                          "/CS0 [/DeviceN [/Gold /Silver] /DeviceGray 3 0 R]",
                                          {calculator("0 1 0 1", "0 1", "{ 0.6 mul exch 0.3 mul add }")}),
       "/UsedSeparations[/Gold/Silver]", "/FunctionType 4\r\n/Domain[0 1 0 1 ]"},
      // Each input is held within its own Domain pair and each output
      // within its Range pair, in the work file as in the input.
      {"DeviceN of three spots, a calculator tint transform clipping inputs and outputs",
       space_page("/CS0 cs 1 0 0.8 scn 20 20 120 120 re f 0.3 0.9 0.1 scn 200 20 120 120 re f",
                  "/CS0 [/DeviceN [/X /Y /Z] /DeviceRGB 3 0 R]",
                  {calculator("0 0.5 0.2 1 0 1", "0 1 0 1 0 1", "{ 2 mul }")}),
       "/UsedSeparations[/X/Y/Z]", "/FunctionType 4\r\n/Domain[0 1 0 1 0 1 ]"},
      {"Indexed on a Separation base",
       space_page(two_squares("0", "1"), "/CS0 [/Indexed [/Separation /Gold /DeviceCMYK 3 0 R] 1 <3399>]", {gold}), "/UsedSeparations[/Gold]"},
      {"Separation with a sampled tint transform of 8 bits",
       space_page(two_squares("1", "0.4"), "/CS0 [/Separation /Gold /DeviceCMYK 3 0 R]",
                  {sampled("0 1", "0 1 0 1 0 1 0 1", "2", 8, std::string("\0\0\0\0\x33\x99\xcc\x1a", 8))}),
       "/UsedSeparations[/Gold]", "/FunctionType 0\r\n/Domain[0 1 ]\r\n/Range[0 1 0 1 0 1 0 1 ]\r\n/BitsPerSample 8\r\n/Size[2 ]"},
      {"DeviceN with a sampled tint transform of 16 bits",
       space_page("/CS0 cs 1 0.2 scn 20 20 120 120 re f 0.1 0.5 scn 200 20 120 120 re f",
                  "/CS0 [/DeviceN [/Gold /Silver] /DeviceGray 3 0 R]",
                  {sampled("0 1 0 1", "0 1", "2 2", 16, std::string("\xff\xff\x80\x00\xc0\x00\x20\x00", 8))}),
       "/UsedSeparations[/Gold/Silver]", "/BitsPerSample 16\r\n/Size[2 2 ]"},
      {"Separation with an exponential tint transform, N 1",
       space_page(two_squares("1", "0.4"),
                  "/CS0 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                  "/C1 [0.1 0.6 0.9 0] /N 1 >>]"),
       "/UsedSeparations[/Gold]", "/FunctionType 2"},
      {"Separation with an exponential tint transform, N 2, into RGB",
       space_page(two_squares("1", "0.5"),
                  "/CS0 [/Separation /Rust /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                  "/C1 [0.6 0.2 0.1] /N 2 >>]"),
       "/UsedSeparations[/Rust]", "/FunctionType 2"},
      {"Separation with a stitching tint transform of an exponential and a sampled part",
       space_page(two_squares("0.3", "0.9"),
                  "/CS0 [/Separation /Gold /DeviceGray << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
                  "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.5] /N 1 >> 3 0 R] >>]",
                  {sampled("0 1", "0 1", "2", 8, std::string("\x80\x00", 2))}),
       "/UsedSeparations[/Gold]", "/FunctionType 3"},
      {"ExtGState TR of a sampled function",
       space_page("/G1 gs 0.25 g 20 20 120 120 re f 0.8 g 200 20 120 120 re f", "",
                  {sampled("0 1", "0 1", "2", 8, std::string("\xff\x40", 2))}, "/ExtGState << /G1 << /TR 3 0 R >> >>"),
       "", "/BitsPerSample 8\r\n/Size[2 ]"},
      {"ExtGState TR, BG, UCR and HT",
       space_page("/G1 gs 0.25 g 20 20 120 120 re f 0.2 0.6 0.4 rg 200 20 120 120 re f", "",
                  {calculator("0 1", "0 1", "{ 1 exch sub }"), calculator("0 1", "0 1", "{ 0.5 mul }")},
                  "/ExtGState << /G1 << /TR 3 0 R /BG 4 0 R /UCR 4 0 R /HT << /Type /Halftone /HalftoneType 1 "
                  "/Frequency 60 /Angle 45 /SpotFunction /Round >> >> >>")},
  };
}

// The work-file comparison the other tests lean on can fail: against a
// document whose second page differs it names that page, and that page
// only; a page of another size is named with both sizes.
TEST(PdfRun, TheWorkFileComparisonNamesThePagesThatDiffer) {
  PDFDOC doc = one_page("0 g 20 20 100 100 re f");
  doc.pages.push_back({"0 g 200 20 100 100 re f", "/MediaBox [0 0 400 250]", {}});
  PDFDOC other = doc;
  other.pages[1].content = "0 g 20 120 300 100 re f";
  std::string error;
  const std::vector<RASTER_IMAGE> same = pdftoppm_pages(doc, &error), differs = pdftoppm_pages(other, &error);
  ASSERT_EQ(same.size(), 2u) << error;
  ASSERT_EQ(differs.size(), 2u) << error;
  const WORK_FILE w = convert_to_work_file(doc);
  EXPECT_EQ(work_file_differences(w, same), "");
  const std::string said = work_file_differences(w, differs, {.tolerance = kDrawingTolerance});
  EXPECT_FALSE(contains(said, "page 1:")) << said;
  EXPECT_TRUE(contains(said, "page 2:")) << said;
  EXPECT_TRUE(contains(work_file_differences(w, {differs[1]}, {.pages = {2}}), "page 2:"));
  EXPECT_EQ(work_file_differences(w, {same[1]}, {.pages = {2}}), "");

  PDFDOC wider = doc;
  wider.pages[0].entries = "/MediaBox [0 0 410 250]";
  const std::vector<RASTER_IMAGE> wide = pdftoppm_pages(wider, &error);
  ASSERT_EQ(wide.size(), 2u) << error;
  EXPECT_TRUE(contains(page_differences({same[0]}, {wide[0]}), "page 1: 400x250 against 410x250")) << page_differences({same[0]}, {wide[0]});
}

TEST(PdfRun, ColourSpaceFamiliesRenderAndConvertLikePdftoppm) {
  tessel::testing::CaseSample sample("colour space cases");
  for (const SPACE_CASE& c : space_cases()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    RUN r = run_pdf(c.doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "interpret error")) << r.out << r.err;
    std::string error;
    std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(c.doc, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    expect_like(r.previews, theirs, c.name);
    // Both squares are painted and differ (no space fell back to nothing).
    ASSERT_EQ(r.previews.size(), 1u);
    EXPECT_NE(gray_at(r.previews[0], 80, 170), gray_at(r.previews[0], 260, 170));

    // The work file: a valid PDF that renders like the input.
    const WORK_FILE w = expect_work_file_like(c.doc, theirs, std::string(c.name) + " converted", kDrawingTolerance);
    const std::string written = read_text(w.file);
    EXPECT_TRUE(contains(written, c.used)) << "the spots are not listed: " << c.used;
    EXPECT_TRUE(contains(written, c.written)) << "not written: " << c.written;
  }
}

// A tint transform given as an array of one-output functions (not one
// function, which PDF readers refuse) draws like the one function of as
// many outputs, and is written as one sampled function that renders alike.
TEST(PdfRun, AnArrayOfFunctionsAsATintTransformDrawsLikeOneFunction) {
  const std::string part = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [%] /N 1 >>";
  auto with = [&](const char* c1) { return std::string(part).replace(part.find('%'), 1, c1); };
  const PDFDOC single = space_page(two_squares("1", "0.4"), "/CS0 [/Separation /Rust /DeviceRGB << /FunctionType 2 "
                                                              "/Domain [0 1] /C0 [1 1 1] /C1 [0.6 0.2 0.1] /N 1 >>]");
  const PDFDOC parts = space_page(two_squares("1", "0.4"), "/CS0 [/Separation /Rust /DeviceRGB [" + with("0.6") + " " +
                                                             with("0.2") + " " + with("0.1") + "]]");
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(single, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  RUN r = run_pdf(parts);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "interpret error")) << r.out << r.err;
  expect_like(r.previews, theirs, "array of functions");
  ASSERT_EQ(r.previews.size(), 1u);
  EXPECT_NE(gray_at(r.previews[0], 80, 170), gray_at(r.previews[0], 260, 170));

  const WORK_FILE w = expect_work_file_like(parts, theirs, "array of functions converted", kDrawingTolerance);
  EXPECT_TRUE(contains(read_text(w.file), "/FunctionType 0/Size[256 ]")) << "not sampled";
}

// PostScript output has no use for the operator that evaluates a PDF
// function: a space whose tint transform is one is written with the
// alternate colour of the tints set, which another interpreter can run.
TEST(PdfRun, PostScriptOutputOfAFunctionTintTransformRunsElsewhere) {
  if (q5::testing::find_program("gs").empty()) GTEST_FAIL() << "gs is missing: install the Debian package ghostscript";
  FOLDER f;
  write_text(f.path / "doc.pdf", space_page(two_squares("1", "0.4"), "/CS0 [/Separation /Rust /DeviceRGB << /FunctionType 2 "
                                                                     "/Domain [0 1] /C0 [1 1 1] /C1 [0.6 0.2 0.1] /N 1 >>]")
                                      .text());
  RUN r = run_q5(f.path, {"/pdf", "/ps"}, "doc.pdf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<fs::path> pages;
  for (const auto& e : fs::directory_iterator(f.path))
    if (e.path().extension() == ".cps" || e.path().extension() == ".sep") pages.push_back(e.path());
  ASSERT_FALSE(pages.empty()) << r.out << r.err;
  for (const fs::path& page : pages) {
    SCOPED_TRACE(page.filename().string());
    const std::string text = read_text(page);
    EXPECT_FALSE(contains(text, "evalfun"));
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + page.string() + "' >'" +
                            page.string() + ".gs' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_text(page.string() + ".gs");
  }
}

// A lookup table shorter than the space's colours is filled out with
// zeros (pdftoppm refuses the space, so the values are checked directly).
TEST(PdfRun, AShortIndexedLookupIsFilledOutWithZeros) {
  RUN r = run_pdf(space_page(two_squares("0", "3"), "/CS0 [/Indexed /DeviceGray 3 <c0>]"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "interpret error")) << r.err;
  ASSERT_EQ(r.previews.size(), 1u);
  EXPECT_NEAR(gray_at(r.previews[0], 80, 170), 0xc0, 2);
  EXPECT_LT(gray_at(r.previews[0], 260, 170), 3);
}

// ---- Patterns and shadings ----

// Big-endian bytes of a value.
std::string be(unsigned v, int bytes) {
  std::string out;
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  return out;
}

// A mesh stream: 8-bit flags, 16-bit coordinates over [0 400], 8-bit
// components over [0 1]; each entry is {flag (-1: none), x, y, c...}, or
// {-2, c...} for colour values alone (a patch's corners).
std::string mesh(const std::string& entries, const std::vector<std::vector<double>>& vertices, int ncomp) {
  std::string data;
  for (const auto& v : vertices) {
    if (v[0] >= 0) data += be(static_cast<unsigned>(v[0]), 1);
    const std::size_t first_colour = v[0] == -2 ? 1 : 3;
    for (std::size_t k = 1; k < v.size(); ++k)
      data += k < first_colour ? be(static_cast<unsigned>(v[k] / 400 * 65535 + 0.5), 2)
                               : be(static_cast<unsigned>(v[k] * 255 + 0.5), 1);
  }
  std::string decode = "0 400 0 400";
  for (int c = 0; c < ncomp; ++c) decode += " 0 1";
  return "<< " + entries + " /BitsPerCoordinate 16 /BitsPerComponent 8 /Decode [" + decode + "] /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A patch: flag 0, its points in data order, the four corner values.
std::vector<std::vector<double>> patch(const std::vector<double>& xy, const std::vector<double>& corners) {
  std::vector<std::vector<double>> v;
  for (std::size_t k = 0; k < xy.size(); k += 2) v.push_back({k == 0 ? 0.0 : -1.0, xy[k], xy[k + 1]});
  for (double c : corners) v.push_back({-2, c});
  return v;
}

PDFDOC pattern_page(std::vector<std::string> shared, const std::vector<std::pair<std::string, std::string>>& pages) {
  PDFDOC d;
  d.shared = std::move(shared);
  for (const auto& [content, resources] : pages) d.pages.push_back({content, "/MediaBox [0 0 400 400] /Resources " + resources, {}});
  return d;
}

std::vector<SPACE_CASE> pattern_cases() {
  const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  const std::string stitch =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions [ << /FunctionType 2 /Domain [0 1] "
      "/C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.2] /N 1 >> ] >>";
  const std::string sampled = "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 /Length 4 >>\n"
                              "stream\n" + std::string("\x00\xff\x80\x20", 4) + "\nendstream";
  const std::string zero = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>";
  const std::string checker_cell = "1 0 0 rg 0 0 24 24 re f 0 0 1 rg 24 24 24 24 re f";
  const std::string checker = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48 "
                              "/Resources << >> /Length " + std::to_string(checker_cell.size()) + " >>\nstream\n" +
                              checker_cell + "\nendstream";
  const std::string hatch_cell = "6 6 24 24 re f 30 30 m 48 48 l 4 w S";
  const std::string hatch = "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48 "
                            "/Resources << >> /Length " + std::to_string(hatch_cell.size()) + " >>\nstream\n" + hatch_cell +
                            "\nendstream";
  const std::string outer_cell = "/Pattern cs /P0 scn 0 0 96 96 re f 0 g 0 0 m 96 96 l 4 w S";
  const std::string outer = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 96 96] /XStep 144 /YStep 144 "
                            "/Resources << /Pattern << /P0 3 0 R >> >> /Length " + std::to_string(outer_cell.size()) +
                            " >>\nstream\n" + outer_cell + "\nendstream";
  // A mesh of more data than one string holds (3,782 triangles of 6-byte
  // vertices), so the shading keeps it in a file.
  std::vector<std::vector<double>> grid;
  for (int i = 0; i < 61; ++i) {
    for (int j = 0; j < 31; ++j) {
      const double x0 = 50 + 5 * i, y0 = 200 + 5 * j, x1 = x0 + 5, y1 = y0 + 5;
      auto g = [](double x) { return (x - 50) / 305; };
      grid.push_back({0, x0, y0, g(x0)});
      grid.push_back({0, x1, y0, g(x1)});
      grid.push_back({0, x0, y1, g(x0)});
      grid.push_back({0, x1, y1, g(x1)});
      grid.push_back({0, x1, y0, g(x1)});
      grid.push_back({0, x0, y1, g(x0)});
    }
  }
  // A sampled function of more data than one string holds (22,000 RGB
  // samples), kept in a file, as a tint transform and in a shading.
  std::string long_samples;
  for (int i = 0; i < 22000; ++i) {
    long_samples.push_back(static_cast<char>(i * 255 / 21999));
    long_samples.push_back(static_cast<char>(255 - i * 255 / 21999));
    long_samples.push_back(static_cast<char>(i % 2000 < 1000 ? 40 : 200));
  }
  const std::string long_function = "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [22000] "
                                    "/BitsPerSample 8 /Length 66000 >>\nstream\n" + long_samples + "\nendstream";
  return {
      {"a calculator function stitched with another, functions longer than a string as a tint transform and a "
       "shading's",
       pattern_page({calculator("0 1", "0 1", "{ dup mul }"), long_function},
                    {{"q 0 200 400 200 re W n /S1 sh Q q 0 0 200 190 re W n /S2 sh Q "
                      "/CS0 cs 0.25 scn 220 20 60 160 re f 0.75 scn 300 20 60 160 re f",
                      "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 4 0 R] >> /Shading << "
                      "/S1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 400 0] /Function << /FunctionType 3 "
                      "/Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions [ 3 0 R << /FunctionType 2 /Domain [0 1] "
                      "/C0 [0.2] /C1 [0.9] /N 1 >> ] >> >> "
                      "/S2 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 4 0 R >> >> >>"}})},
      {"a mesh whose data a file holds, shaded twice from the page's translation",
       pattern_page({mesh("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8", grid, 1)},
                    {{"q 0 0 200 400 re W n /M sh Q q 200 0 200 400 re W n /M sh Q", "<< /Shading << /M 3 0 R >> >>"}})},
      {"shadings of types 1 to 3; functions sampled, exponential, stitching, calculator and an array",
       pattern_page({sampled, red_blue, stitch, calculator("0 1", "0 1", "{ 1 exch sub dup mul }"), zero},
                    {{"q 0 250 400 150 re W n /S1 sh Q q 120 250 280 100 re W n /S2 sh Q "
                      "q 120 200 280 40 re W n /S5 sh Q q 200 50 200 140 re W n /S3 sh Q "
                      "q 0 50 190 140 re W n /S6 sh Q q 0 0 400 40 re W n /S4 sh Q",
                      "<< /Shading << /S1 << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] "
                      "/Matrix [100 0 0 100 20 280] /Function 3 0 R >> "
                      "/S2 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [150 300 350 300] /Function 4 0 R >> "
                      "/S5 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 0 300 0] /Extend [true true] "
                      "/Function 4 0 R >> "
                      "/S3 << /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 120 10 300 120 80] /Extend [true false] "
                      "/Function 5 0 R >> "
                      "/S6 << /ShadingType 3 /ColorSpace /DeviceGray /Coords [80 120 0 110 120 60] /Function 5 0 R >> "
                      "/S4 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 400 0] /Function [ 6 0 R 7 0 R 7 0 R "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.3] /N 1 >> ] >> >> >>"}})},
      {"meshes of types 4 to 7",
       pattern_page({mesh("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8",
                          {{0, 50, 250, 0}, {0, 180, 260, 1}, {0, 100, 380, 0.5}, {1, 190, 390, 0.2}}, 1),
                     mesh("/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 3",
                          {{-1, 220, 250, 0}, {-1, 300, 250, 0.5}, {-1, 380, 250, 1}, {-1, 220, 390, 1},
                           {-1, 300, 340, 0.5}, {-1, 380, 390, 0}}, 1),
                     mesh("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerFlag 8",
                          patch({20, 20, 10, 80, 30, 140, 20, 200, 80, 210, 140, 190, 200, 200, 210, 140, 190, 80,
                                 200, 20, 140, 10, 80, 30}, {0, 1, 0.5, 0.2}), 1),
                     mesh("/ShadingType 7 /ColorSpace /DeviceGray /BitsPerFlag 8 /Function 7 0 R",
                          patch({220, 20, 220, 80, 220, 140, 220, 200, 280, 200, 340, 200, 380, 200, 380, 140, 380, 80,
                                 380, 20, 340, 20, 280, 20, 280, 80, 280, 140, 340, 140, 340, 80}, {0, 1, 0.3, 0.7}), 1),
                     stitch},
                    {{"/M4 sh /M5 sh /M6 sh /M7 sh",
                      "<< /Shading << /M4 3 0 R /M5 4 0 R /M6 5 0 R /M7 6 0 R >> >>"}})},
      {"tiling patterns: coloured, uncoloured, one in another's cell, on two pages; a shading pattern",
       pattern_page({checker, hatch, outer},
                    {{"/Pattern cs /P0 scn 24 24 96 96 re f /CS1 cs 0.3 /P1 scn 216 24 96 96 re f "
                      "/Pattern cs /P2 scn 24 216 96 96 re f /P3 scn 300 200 m 390 250 l 320 390 l h f",
                      "<< /Pattern << /P0 3 0 R /P1 4 0 R /P2 5 0 R /P3 << /PatternType 2 /Shading << /ShadingType 2 "
                      "/ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true true] /Function " + red_blue + " >> "
                      "/Matrix [1 0 0 1 300 0] >> >> /ColorSpace << /CS1 [/Pattern /DeviceGray] >> >>"},
                     {"/Pattern cs /P2 scn 48 48 144 144 re f", "<< /Pattern << /P2 5 0 R >> >>"}})},
  };
}

TEST(PdfRun, PatternsAndShadingsRenderAndConvertLikePdftoppm) {
  for (const SPACE_CASE& c : pattern_cases()) {
    SCOPED_TRACE(c.name);
    RUN r = run_pdf(c.doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "interpret error")) << r.out << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "Cannot translate")) << r.out << r.err;
    std::string error;
    std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(c.doc, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    expect_like(r.previews, theirs, c.name);
    expect_work_file_like(c.doc, theirs, c.name, kDrawingTolerance);
  }
}

// A pattern used again in the same space is translated once and written
// once on the page; a form of another space makes a pattern of its own.
TEST(PdfRun, APatternUsedAgainInOneSpaceIsOnePattern) {
  const std::string cell = "1 0 0 rg 0 0 24 24 re f 0 0 1 rg 24 24 24 24 re f";
  const std::string form = "/Pattern cs /P0 scn 0 0 150 150 re f";
  const PDFDOC doc = pattern_page(
      {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48 /Resources << >> "
       "/Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream",
       "<< /Type /XObject /Subtype /Form /BBox [0 0 150 150] /Matrix [1 0 0 1 230 230] /Resources << /Pattern << "
       "/P0 3 0 R >> >> /Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"},
      {{"/Pattern cs /P0 scn 24 24 96 96 re f 0 g 150 150 10 10 re f /Pattern cs /P0 scn 150 24 96 96 re f "
        "/P0 scn 24 150 96 96 re f /F0 Do",
        "<< /Pattern << /P0 3 0 R >> /XObject << /F0 4 0 R >> >>"}});
  std::string error;
  const std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  expect_work_file_like(doc, theirs, "patterns used again", kDrawingTolerance);
  FOLDER f;
  write_text(f.path / "doc.in", doc.text());
  RUN w = run_q5(f.path, {"/pdf", "/opdf", "//DeflatePDF=0"}, "doc.in");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const std::string written = read_text(f.path / "doc.pdf");
  std::size_t patterns = 0;
  for (std::size_t at = written.find("/PatternType 1"); at != std::string::npos; at = written.find("/PatternType 1", at + 1))
    ++patterns;
  EXPECT_EQ(patterns, 2u) << "one for the page's space, one for the form's";
}

// A pattern whose cell uses the pattern itself would never end: the cell's
// use is refused (limitcheck ends that cell's stream), the rest is painted,
// and the work file is sound.
TEST(PdfRun, APatternInItsOwnCellIsRefusedThere) {
  const std::string cell = "0 0 1 rg 0 0 24 24 re f /Pattern cs /P0 scn 24 24 24 24 re f";
  const PDFDOC doc = pattern_page(
      {"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48 /Resources << /Pattern << "
       "/P0 3 0 R >> >> /Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream"},
      {{"/Pattern cs /P0 scn 24 24 96 96 re f 0 g 300 300 20 20 re f", "<< /Pattern << /P0 3 0 R >> >>"}});
  RUN r = run_pdf(doc);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "interpret error: limitcheck (page 1, at f)")) << r.err;
  ASSERT_EQ(r.previews.size(), 1u);
  EXPECT_LT(gray_at(r.previews[0], 60, 340), 128);   // a cell's own square
  EXPECT_LT(gray_at(r.previews[0], 310, 90), 64);    // the page goes on after it
  const WORK_FILE w = convert_to_work_file(doc);
  ASSERT_FALSE(w.run.timed_out);
  ASSERT_TRUE(w.made()) << w.run.out << w.run.err;
  EXPECT_EQ(qpdf_check(w.file), "");
}

// A space or function that cannot be used ends its content stream with a
// message; what was painted stays, the next page runs, nothing crashes.
TEST(PdfRun, SpacesAndFunctionsThatCannotBeTranslatedEndTheContentStream) {
  const struct {
    const char* name;
    std::string spaces;
    std::vector<std::string> shared;
    const char* message;
    std::string extgstate;
  } cases[] = {
      {"a tint transform of FunctionType 1", "/CS0 [/Separation /Gold /DeviceGray << /FunctionType 1 /Domain [0 1] >>]",
       {}, "Cannot translate PDF FunctionType 1", ""},
      {"an exponential function whose C0 and C1 differ in length",
       "/CS0 [/Separation /Gold /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0 0] /N 1 >>]", {},
       "Cannot translate PDF FunctionType", ""},
      {"a sampled function with fewer samples than its Size", "/CS0 [/Separation /Gold /DeviceGray 3 0 R]",
       {sampled("0 1", "0 1", "256", 16, "ab")}, "Cannot translate PDF FunctionType", ""},
      {"a stitching function without Bounds", "/CS0 [/Separation /Gold /DeviceGray << /FunctionType 3 /Domain [0 1] "
       "/Encode [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>]", {}, "Cannot translate PDF FunctionType", ""},
      {"a stitching function that holds itself", "/CS0 [/Separation /Gold /DeviceGray 3 0 R]",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [3 0 R] >>"}, "Cannot translate PDF Function", ""},
      {"a function with a name in its Domain", "/CS0 [/Separation /Gold /DeviceGray << /FunctionType 2 /Domain [0 /x] /N 1 >>]",
       {}, "Cannot translate PDF Function", ""},
      {"a calculator function that would quit", "/CS0 [/Separation /Gold /DeviceGray 3 0 R]",
       {calculator("0 1", "0 1", "{ pop 0.5 quit }")}, "Cannot translate PDF calculator function with quit", ""},
      {"a calculator function with a string", "/CS0 [/Separation /Gold /DeviceGray 3 0 R]",
       {calculator("0 1", "0 1", "{ (f) pop }")}, "Cannot translate PDF calculator function with f", ""},
      {"a calculator function that is no procedure", "/CS0 [/Separation /Gold /DeviceGray 3 0 R]",
       {calculator("0 1", "0 1", "0.5")}, "Cannot translate PDF FunctionType", ""},
      {"an ICCBased space that is its own alternate", "/CS0 [/ICCBased 3 0 R]",
       {PDFDOC::stream("x").insert(2, "/N 1 /Alternate [/ICCBased 3 0 R] ")}, "Cannot translate PDF ColorSpace", ""},
      {"an Indexed space on itself", "/CS0 3 0 R", {"[/Indexed 3 0 R 1 <0000>]"}, "Cannot translate PDF ColorSpace", ""},
      {"ICCBased of 2 components without an alternate", "/CS0 [/ICCBased 3 0 R]", {PDFDOC::stream("x").insert(2, "/N 2 ")},
       "Cannot translate PDF ICCBased", ""},
      {"Indexed with hival 300", "/CS0 [/Indexed /DeviceGray 300 <00>]", {}, "Cannot translate PDF Indexed", ""},
      {"an unknown family", "/CS0 [/Spectral 3]", {}, "Cannot translate PDF Spectral", ""},
      {"a sampled transfer function without samples", "",
       {}, "Cannot translate PDF DataSource",
       "/ExtGState << /CS0 << /TR << /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >> >> >>"},
      {"a halftone of type 6", "", {}, "Cannot translate PDF HalftoneType",
       "/ExtGState << /CS0 << /HT << /HalftoneType 6 /Width 2 /Height 2 >> >> >>"},
  };
  tessel::testing::CaseSample sample("spaces and functions refused");
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    const bool gs = !c.extgstate.empty();
    PDFDOC doc = space_page(std::string("0 g 0 0 100 100 re f ") + (gs ? "/CS0 gs" : "/CS0 cs 0.5 scn") +
                                " 0 g 200 0 100 100 re f",
                            c.spaces, c.shared, c.extgstate);
    doc.pages.push_back({"0 g 0 0 100 100 re f", "/MediaBox [0 0 400 250]", {}});
    RUN r = run_pdf(doc);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_TRUE(contains(r.err, std::string("interpret error: undefined (page 1, at ") + (gs ? "gs)" : "cs)"))) << r.err;
    ASSERT_EQ(r.previews.size(), 2u) << r.err;
    EXPECT_LT(gray_at(r.previews[0], 50, 200), 64);
    EXPECT_GT(gray_at(r.previews[0], 250, 200), 192) << "the stream ran on after the error";
    EXPECT_LT(gray_at(r.previews[1], 50, 200), 64);
  }
}

// ---- Images, inline images and forms ----

// Component c of pixel (x, y) of the test picture, from 0 to max: ramps
// that differ per component, so a swapped or shifted component shows.
std::uint32_t picture(int x, int y, int c, int w, int h, std::uint32_t max) {
  double v = c == 0 ? double(x) / (w - 1) : c == 1 ? double(y) / (h - 1) : c == 2 ? double(x + y) / (w + h - 2) : 0.2;
  return static_cast<std::uint32_t>(v * max + 0.5);
}

// Rows of w x ncomp samples of `bits` bits, each row starting on a byte.
std::string pack_rows(int w, int h, int ncomp, int bits, const std::function<std::uint32_t(int, int, int)>& sample) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    std::uint64_t acc = 0;
    int n = 0;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < ncomp; ++c) {
        acc = (acc << bits) | sample(x, y, c);
        n += bits;
        while (n >= 8) {
          out.push_back(static_cast<char>((acc >> (n - 8)) & 0xFF));
          n -= 8;
        }
      }
    if (n > 0) out.push_back(static_cast<char>((acc << (8 - n)) & 0xFF));
  }
  return out;
}

std::string picture_rows(int w, int h, int ncomp, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return pack_rows(w, h, ncomp, bits, [&](int x, int y, int c) { return picture(x, y, c, w, h, max); });
}

// A stream object with more dictionary entries.
std::string stream_with(const std::string& entries, const std::string& data) {
  return PDFDOC::stream(data).insert(2, entries + " ");
}

std::string image_object(int w, int h, int bits, const std::string& space, const std::string& data,
                         const std::string& more = "") {
  return stream_with("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                         (bits ? " /BitsPerComponent " + std::to_string(bits) : "") +
                         (space.empty() ? "" : " /ColorSpace " + space) + " " + more,
                     data);
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// An Indexed space on DeviceRGB with 2^bits colours (at most 256).
std::string indexed_space(int bits) {
  const int hival = std::min(255, (1 << bits) - 1);
  std::string table;
  for (int i = 0; i <= hival; ++i) {
    const int v = i * 255 / std::max(hival, 1);
    table += {static_cast<char>(v), static_cast<char>(255 - v), static_cast<char>(64 + v / 2)};
  }
  return "[/Indexed /DeviceRGB " + std::to_string(hival) + " <" + hex(table) + ">]";
}

// The page of image tests: a half grey background (so that masked parts
// show), the image XObject /Im0 (object 3) drawn at 160 x 120.
PDFDOC image_page(std::vector<std::string> shared, const std::string& draw = "q 160 0 0 120 20 20 cm /Im0 Do Q",
                  const std::string& xobjects = "/Im0 3 0 R") {
  PDFDOC d;
  d.shared = std::move(shared);
  d.pages.push_back({"0.6 g 0 0 100 250 re f " + draw, "/MediaBox [0 0 400 250] /Resources << /XObject << " + xobjects + " >> >>", {}});
  return d;
}

// ---- data made by the encoders ----

bool have_program(const char* name, std::string* error, const char* package) {
  if (!q5::testing::find_program(name).empty()) return true;
  *error = std::string(name) + " is missing: install the Debian package " + package;
  return false;
}

std::string netpbm(int w, int h, int ncomp) {
  std::string out = std::string(ncomp == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  return out + picture_rows(w, h, ncomp, 8);
}

// The picture as JPEG (cjpeg), or as JPEG 2000 (opj_compress); empty on failure.
std::string encoded_picture(const char* tool, int w, int h, int ncomp, std::string* error) {
  const bool jpeg = std::string(tool) == "cjpeg";
  if (!have_program(tool, error, jpeg ? "libjpeg-turbo-progs" : "libopenjp2-tools")) return {};
  FOLDER f;
  const std::string in = (f.path / (ncomp == 1 ? "in.pgm" : "in.ppm")).string(), out = (f.path / (jpeg ? "out.jpg" : "out.jp2")).string();
  write_text(in, netpbm(w, h, ncomp));
  const std::string cmd = jpeg ? "cjpeg -quality 95 '" + in + "' > '" + out + "' 2>/dev/null"
                               : "opj_compress -n 3 -i '" + in + "' -o '" + out + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    *error = std::string(tool) + " failed";
    return {};
  }
  return read_text(out);
}

std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// A bilevel picture (1 = white) as CCITT Group 4 data: an uncompressed
// TIFF of one strip through "tiffcp -c g4", its strip taken out.
std::string g4_picture(int w, int h, std::string* error) {
  if (!have_program("tiffcp", error, "libtiff-tools")) return {};
  const std::string rows = pack_rows(w, h, 1, 1, [&](int x, int y, int) { return ((x / 6 + y / 4) % 3) != 0 ? 0u : 1u; });
  std::string t = std::string("II*\0\x08\0\0\0", 8);
  auto u16 = [&](std::uint32_t v) { t += {static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::uint32_t entries = 8, data_at = 8 + 2 + entries * 12 + 4;
  u16(entries);
  const std::uint32_t tags[8][3] = {{256, 4, std::uint32_t(w)}, {257, 4, std::uint32_t(h)}, {258, 3, 1}, {259, 3, 1},
                                    {262, 3, 1},  // BlackIsZero: sample 1 is white
                                    {273, 4, data_at}, {278, 4, std::uint32_t(h)}, {279, 4, std::uint32_t(rows.size())}};
  for (const auto& tag : tags) {
    u16(tag[0]), u16(tag[1]), u32(1);
    if (tag[1] == 3) u16(tag[2]), u16(0);
    else u32(tag[2]);
  }
  u32(0);
  t += rows;
  FOLDER f;
  write_text(f.path / "in.tif", t);
  const std::string cmd = "tiffcp -c g4 -r " + std::to_string(h) + " '" + (f.path / "in.tif").string() + "' '" +
                          (f.path / "out.tif").string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    *error = "tiffcp failed";
    return {};
  }
  const std::string g = read_text(f.path / "out.tif");
  if (g.size() < 8) return {};
  const std::uint32_t ifd = le(g, 4, 4);
  const std::uint32_t n = le(g, ifd, 2);
  std::uint32_t offset = 0, count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t e = ifd + 2 + i * 12;
    const std::uint32_t tag = le(g, e, 2), type = le(g, e + 2, 2);
    const std::uint32_t value = type == 3 ? le(g, e + 8, 2) : le(g, e + 8, 4);
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  return g.substr(offset, count);
}

struct IMAGE_CASE {
  const char* name;
  PDFDOC doc;
  bool converts = true;  // soft masks of more than 1 bit are drawn in previews only
};

std::vector<IMAGE_CASE> image_cases(std::string* error) {
  std::vector<IMAGE_CASE> cases;
  const int w = 32, h = 24;
  // (12 bits are not PDF: the oracles disagree on them.)
  for (int bits : {1, 2, 4, 8, 16}) {
    cases.push_back({"", image_page({image_object(w, h, bits, "/DeviceGray", picture_rows(w, h, 1, bits))})});
    cases.back().name = bits == 1 ? "Gray 1 bit" : bits == 2 ? "Gray 2 bits" : bits == 4 ? "Gray 4 bits" : bits == 8 ? "Gray 8 bits"
                        : "Gray 16 bits";
  }
  cases.push_back({"RGB 8 bits", image_page({image_object(w, h, 8, "/DeviceRGB", picture_rows(w, h, 3, 8))})});
  cases.push_back({"RGB 4 bits", image_page({image_object(w, h, 4, "/DeviceRGB", picture_rows(w, h, 3, 4))})});
  cases.push_back({"RGB 16 bits", image_page({image_object(w, h, 16, "/DeviceRGB", picture_rows(w, h, 3, 16))})});
  cases.push_back({"CMYK 8 bits", image_page({image_object(w, h, 8, "/DeviceCMYK", picture_rows(w, h, 4, 8))})});
  cases.push_back({"CMYK 2 bits", image_page({image_object(w, h, 2, "/DeviceCMYK", picture_rows(w, h, 4, 2))})});
  for (int bits : {1, 2, 4, 8}) {
    const std::uint32_t max = (1u << bits) - 1;
    cases.push_back({"", image_page({image_object(w, h, bits, indexed_space(bits),
                                                  pack_rows(w, h, 1, bits, [&](int x, int y, int) { return (x + y) * max / (w + h - 2); }))})});
    cases.back().name = bits == 1 ? "Indexed 1 bit" : bits == 2 ? "Indexed 2 bits" : bits == 4 ? "Indexed 4 bits" : "Indexed 8 bits";
  }
  cases.push_back({"Decode [1 0] inverts", image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8), "/Decode [1 0]")})});
  cases.push_back({"Interpolate is ignored", image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8), "/Interpolate true")})});
  // Data through filters.
  const std::string jpeg_gray = encoded_picture("cjpeg", w, h, 1, error), jpeg_rgb = encoded_picture("cjpeg", w, h, 3, error);
  const std::string jpx_gray = encoded_picture("opj_compress", w, h, 1, error), jpx_rgb = encoded_picture("opj_compress", w, h, 3, error);
  const std::string g4 = g4_picture(w, h, error);
  if (!error->empty()) return {};
  cases.push_back({"DCT gray", image_page({image_object(w, h, 8, "/DeviceGray", jpeg_gray, "/Filter /DCTDecode")})});
  cases.push_back({"DCT RGB", image_page({image_object(w, h, 8, "/DeviceRGB", jpeg_rgb, "/Filter /DCTDecode")})});
  cases.push_back({"JPX gray", image_page({image_object(w, h, 8, "/DeviceGray", jpx_gray, "/Filter /JPXDecode")})});
  // The space is set before the decoder is built, so it delivers palette indexes.
  cases.push_back({"JPX on an Indexed space", image_page({image_object(w, h, 8, indexed_space(8), jpx_gray, "/Filter /JPXDecode")})});
  cases.push_back({"JPX RGB without ColorSpace and BitsPerComponent",
                   image_page({image_object(w, h, 0, "", jpx_rgb, "/Filter /JPXDecode")})});
  cases.push_back({"CCITT Group 4", image_page({image_object(w, h, 1, "/DeviceGray", g4,
                                                             "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 32 >>")})});
  cases.push_back({"Flate and ASCIIHex", image_page({image_object(w, h, 8, "/DeviceRGB", hex(picture_rows(w, h, 3, 8)) + ">",
                                                                  "/Filter [/ASCIIHexDecode]")})});
  // Masks.
  const std::string stencil = pack_rows(16, 12, 1, 1, [](int x, int y, int) { return (x - 8) * (x - 8) + (y - 6) * (y - 6) < 25 ? 1u : 0u; });
  cases.push_back({"colour-key mask", image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8), "/Mask [0 120]")})});
  cases.push_back({"colour-key mask on RGB", image_page({image_object(w, h, 8, "/DeviceRGB", picture_rows(w, h, 3, 8), "/Mask [0 150 0 255 0 200]")})});
  cases.push_back({"stencil Mask of another size", image_page({image_object(w, h, 8, "/DeviceRGB", picture_rows(w, h, 3, 8), "/Mask 4 0 R"),
                                                               image_object(16, 12, 0, "", stencil, "/ImageMask true")})});
  cases.push_back({"stencil Mask with Decode [1 0]",
                   image_page({image_object(w, h, 8, "/DeviceRGB", picture_rows(w, h, 3, 8), "/Mask 4 0 R"),
                               image_object(16, 12, 0, "", stencil, "/ImageMask true /Decode [1 0]")})});
  cases.push_back({"soft mask of 8 bits", image_page({image_object(w, h, 8, "/DeviceRGB", picture_rows(w, h, 3, 8), "/SMask 4 0 R"),
                                                     image_object(16, 12, 8, "/DeviceGray", pack_rows(16, 12, 1, 8, [](int x, int, int) { return x < 8 ? 0u : 255u; }))}),
                   false});
  cases.push_back({"soft mask of 1 bit with Matte",
                   image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8), "/SMask 4 0 R"),
                               image_object(16, 12, 1, "/DeviceGray", stencil, "/Matte [0]")})});
  cases.push_back({"SMask /None", image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8), "/SMask /None")})});
  cases.push_back({"ImageMask in the fill colour, Decode [1 0]",
                   image_page({image_object(16, 12, 0, "", stencil, "/ImageMask true /Decode [1 0]")},
                              "0.2 g q 160 0 0 120 20 20 cm /Im0 Do Q q 160 0 0 120 200 20 cm /Im0 Do Q")});
  // Inline images: abbreviations, filters, and "EI" inside the data.
  cases.push_back({"inline images", image_page({}, "q 160 0 0 120 20 20 cm BI /W 4 /H 2 /BPC 8 /CS /G ID E\x45I \x45I\n\xff\x10 EI Q "
                                                   "q 160 0 0 120 200 20 cm BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx /D [1 0 0 1 1 0] ID "
                                                   "ff0000 00ff00 0000ff 808080> EI Q "
                                                   "0 0 1 rg q 80 0 0 60 200 160 cm BI /IM true /W 8 /H 2 /D [1 0] ID \x0f\xf0 EI Q",
                                               "")});
  // Forms: a matrix, a clip, own resources, nesting, and a form inside itself.
  cases.push_back({"nested forms with Matrix and BBox",
                   image_page({image_object(w, h, 8, "/DeviceGray", picture_rows(w, h, 1, 8)),
                               stream_with("/Type /XObject /Subtype /Form /BBox [0 0 100 80] /Matrix [1 0 0 1 30 20] "
                                           "/Resources << /XObject << /Im0 3 0 R /F1 5 0 R >> >>",
                                           "q 160 0 0 120 0 0 cm /Im0 Do Q 0 0 1 rg /F1 Do"),
                               stream_with("/Subtype /Form /BBox [0 0 50 50 99] /Matrix [2 0 0 2 150 10]", "0 g -10 -10 40 40 re f")},
                              "/F0 Do", "/F0 4 0 R")});
  cases.push_back({"a form inside itself",
                   image_page({stream_with("/Type /XObject /Subtype /Form /BBox [0 0 400 250] /Resources << /XObject << /F0 3 0 R >> >>",
                                           "0 g 20 20 50 50 re f /F0 Do 0.5 g 100 20 50 50 re f")},
                              "/F0 Do", "/F0 3 0 R")});
  return cases;
}

// Each image, mask, inline image and form case: the preview against
// pdftoppm, and the work file "/opdf" writes, rendered by pdftoppm,
// against the same (apart from soft masks, which the work file leaves out).
TEST(PdfRun, ImagesAndFormsRenderAndConvertLikePdftoppm) {
  std::string error;
  const std::vector<IMAGE_CASE> cases = image_cases(&error);
  ASSERT_FALSE(cases.empty()) << error;
  tessel::testing::CaseSample sample("image and form cases");
  for (const IMAGE_CASE& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    RUN r = run_pdf(c.doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Only the form inside itself is refused (once, where it meets itself).
    const bool refused = contains(r.err, "Do /F0 error: limitcheck (page 1)\n");
    EXPECT_EQ(refused, std::string(c.name) == "a form inside itself") << r.err;
    EXPECT_FALSE(contains(r.err, "interpret error")) << r.err;
    std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(c.doc, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    expect_like(r.previews, theirs, c.name);

    // Work files that leave a soft mask out are only checked with qpdf.
    const WORK_FILE w = expect_work_file_like(c.doc, c.converts ? theirs : std::vector<RASTER_IMAGE>{},
                                              std::string(c.name) + " converted", kDrawingTolerance);
    EXPECT_EQ(contains(w.run.out, "Soft mask not written"), !c.converts) << w.run.out;
    // Any soft mask is transparency on the page, written or not.
    EXPECT_EQ(contains(read_text(w.file), "/Transparency true"), contains(c.name, "soft mask"));
  }
}

// Every check ends only its XObject or inline image: the error is reported
// with the page and the content goes on (the square after it is painted).
TEST(PdfRun, BadImagesAndFormsEndOnlyThemselves) {
  const std::string gray = picture_rows(4, 4, 1, 8);
  auto image = [&](const std::string& more, int w = 4, int bits = 8, const std::string& space = "/DeviceGray") {
    return image_object(w, 4, bits, space, gray, more);
  };
  auto forms = [](int n) {
    std::vector<std::string> chain;
    for (int i = 0; i < n; ++i)
      chain.push_back(stream_with("/Subtype /Form /Resources << /XObject << /Im0 " + std::to_string(i + 4) + " 0 R >> >>",
                                  i + 1 < n ? "0 g 0 0 10 10 re f /Im0 Do" : "0 g 0 0 10 10 re f"));
    return chain;
  };
  // Each form draws the next one twice: two to the thirtieth draws.
  auto doubling_forms = [](int n) {
    std::vector<std::string> chain;
    for (int i = 0; i < n; ++i)
      chain.push_back(stream_with("/Subtype /Form /Resources << /XObject << /Im0 " + std::to_string(i + 4) + " 0 R >> >>",
                                  i + 1 < n ? "/Im0 Do /Im0 Do" : "0 g 0 0 10 10 re f"));
    return chain;
  };
  const struct {
    const char* name;
    std::vector<std::string> shared;
    const char* message;
    std::string draw = "q 100 0 0 100 0 0 cm /Im0 Do Q";
  } cases[] = {
      {"Width 0", {image("", 0)}, "Do /Im0 error: rangecheck (page 1)\n"},
      {"Width 70000", {image("", 70000)}, "Do /Im0 error: rangecheck (page 1)\n"},
      {"BitsPerComponent 3", {image("", 4, 3)}, "Do /Im0 error: rangecheck (page 1)\n"},
      {"Decode of the wrong length", {image("/Decode [0 1 0 1]")}, "Do /Im0 error: rangecheck (page 1)\n"},
      {"no ColorSpace", {image("", 4, 8, "")}, "Do /Im0 error: undefined (page 1)\n"},
      {"a Mask that is a number", {image("/Mask 5")}, "Do /Im0 error: typecheck (page 1)\n"},
      {"a colour key of the wrong length", {image("/Mask [1 2 3]")}, "Do /Im0 error: rangecheck (page 1)\n"},
      {"a stencil Mask without ImageMask", {image("/Mask 4 0 R"), image("")}, "Do /Im0 error: typecheck (page 1)\n"},
      {"JBIG2 data no filter decodes", {image("/Filter /JBIG2Decode")}, "Do /Im0 error: "},
      {"a form whose BBox has three numbers", {stream_with("/Subtype /Form /BBox [0 0 10]", "0 g 0 0 10 10 re f")},
       "Do /Im0 error: rangecheck (page 1)\n"},
      {"forms nested 40 deep", forms(40), "Do /Im0 error: limitcheck (page 1)\n"},
      {"forms doubling 30 deep", doubling_forms(30), "Too many forms on the page: the rest are not drawn\n"},
      {"an XObject of another subtype", {stream_with("/Subtype /PS", "")}, "? XObject ?\n"},
      {"a reference to a missing file", {stream_with("/Subtype /Form /Ref << /F (missing.pdf) /Page 0 >>", "")},
       "Do /Im0 error: undefinedfilename (page 1)\n"},
      {"a reference to a file that is not PDF", {stream_with("/Subtype /Form /Ref << /F (q5.out) /Page 0 >>", "")},
       "Do /Im0 error: "},
      {"an inline image of 3 bits", {}, "inline image error: rangecheck (page 1)\n",
       "q 100 0 0 100 0 0 cm BI /W 2 /H 1 /BPC 3 /CS /G ID \x01\x02 EI Q"},
      {"an inline image without the BI mark", {}, "inline image error: ", "/W 2 /H 1 ID \x01 EI"},
  };
  tessel::testing::CaseSample sample("bad images and forms");
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    PDFDOC doc;
    doc.shared = c.shared;
    doc.pages.push_back({c.draw + " 0 g 200 0 100 100 re f", "/MediaBox [0 0 400 250] /Resources << /XObject << /Im0 3 0 R >> >>", {}});
    RUN r = run_pdf(doc);
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, c.message)) << r.out << r.err;
    EXPECT_FALSE(contains(r.err, "interpret error")) << r.err;
    ASSERT_EQ(r.previews.size(), 1u);
    EXPECT_LT(gray_at(r.previews[0], 250, 200), 64) << "the content did not go on";
  }
}

// Tens of thousands of draws of one form allocate enough to start
// collections while the page's save is open, after the page has grown its
// resource dictionary (with the translated colour spaces): the page must
// keep its resources through them, in the preview and in the work file.
TEST(PdfRun, ManyDrawsOfOneFormKeepThePageResources) {
  PDFDOC doc;
  doc.shared = {stream_with("/Subtype /Form /BBox [0 0 1 1]", "0 g 0 0 1 1 re f")};
  std::string draws = "q 100 0 0 100 0 0 cm";
  for (int i = 0; i < 60000; ++i) draws += " /Im0 Do";
  doc.pages.push_back({draws + " Q 0 g 200 0 100 100 re f", "/MediaBox [0 0 400 250] /Resources << /XObject << /Im0 3 0 R >> >>", {}});
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  // The form, the gap and the square after the draws.
  ASSERT_LT(gray_at(theirs[0], 50, 200), 64);
  ASSERT_GT(gray_at(theirs[0], 150, 200), 192);
  ASSERT_LT(gray_at(theirs[0], 250, 200), 64);

  RUN r = run_pdf(doc);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "delmark")) << r.out.substr(0, 2000);
  EXPECT_FALSE(contains(r.out + r.err, "error")) << r.err.substr(0, 2000);
  expect_like(r.previews, theirs, "preview");

  const WORK_FILE w = expect_work_file_like(doc, theirs, "work file", kDrawingTolerance);
  EXPECT_FALSE(contains(w.run.out + w.run.err, "delmark")) << w.run.out.substr(0, 2000);
  EXPECT_FALSE(contains(w.run.out + w.run.err, "error")) << w.run.err.substr(0, 2000);
}

// A reference XObject draws the first page of the file it names where its
// form would be drawn: it looks like the form's own content (the proxy
// that pdftoppm shows). A file that is already being drawn, a file outside
// what the input may read, and references nested too deep are refused.
TEST(PdfRun, ReferenceXObjectsDrawThePageOfAnotherFile) {
  const std::string sibling_content = "0 0 1 rg 10 10 80 60 re f 0.3 g 50 40 40 40 re f";
  PDFDOC sibling = one_page(sibling_content, "/MediaBox [0 0 100 100]");
  auto referring = [&](const std::string& file) {
    PDFDOC d;
    d.shared = {stream_with("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1.5 0 0 1.5 100 40] /Ref << /F (" + file +
                                ") /Page 0 >>",
                            sibling_content)};
    d.pages.push_back({"0.6 g 0 0 50 250 re f /R0 Do 0 g 300 0 50 50 re f", "/MediaBox [0 0 400 250] /Resources << /XObject << /R0 3 0 R >> >>", {}});
    return d;
  };
  FOLDER f;
  write_text(f.path / "sibling.pdf", sibling.text());
  PDFDOC doc = referring("sibling.pdf");
  write_text(f.path / "doc.pdf", doc.text());
  RUN r = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.pdf");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(contains(r.err, "error")) << r.err;
  std::string error;
  std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
  ASSERT_FALSE(theirs.empty()) << error;
  expect_like(r.previews, theirs, "reference");
  // The referenced page really ran: without the sibling the proxy is not drawn.
  fs::remove(f.path / "sibling.pdf");
  RUN gone = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "doc.pdf");
  EXPECT_TRUE(contains(gone.err, "Do /R0 error: undefinedfilename (page 1)\n")) << gone.err;
  ASSERT_EQ(gone.previews.size(), 1u);
  EXPECT_GT(gray_at(gone.previews[0], 150, 130), 192);

  FOLDER outside;
  write_text(outside.path / "sibling.pdf", sibling.text());
  const struct {
    const char* name;
    std::string file;
    const char* message;
  } refused[] = {
      {"itself", "self.pdf", "Reference XObject refused: self.pdf is already being drawn\n"},
      {"a file outside the input's folders", (outside.path / "sibling.pdf").string(), "Do /R0 error: invalidfileaccess (page 1)\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    write_text(f.path / "self.pdf", referring(c.file).text());
    RUN s = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "self.pdf");
    ASSERT_FALSE(s.timed_out);
    ASSERT_EQ(s.status, 0) << s.out << s.err;
    EXPECT_TRUE(contains(s.out + s.err, c.message)) << s.out << s.err;
    ASSERT_EQ(s.previews.size(), 1u);
    EXPECT_LT(gray_at(s.previews[0], 325, 225), 64) << "the content did not go on";
  }
  // A chain of files, each referring to the next: four levels are drawn,
  // the fifth is refused.
  for (int i = 0; i < 6; ++i) {
    PDFDOC link = referring("link" + std::to_string(i + 1) + ".pdf");
    write_text(f.path / ("link" + std::to_string(i) + ".pdf"), link.text());
  }
  write_text(f.path / "link6.pdf", sibling.text());
  RUN chain = run_q5(f.path, {"/pdf", "/pv", "/pvr=72"}, "link0.pdf");
  ASSERT_FALSE(chain.timed_out);
  ASSERT_EQ(chain.status, 0) << chain.err;
  EXPECT_TRUE(contains(chain.out, "Reference XObjects nest too deep: link5.pdf\n")) << chain.out;
}

// ---- Updates of PDF input ("/spdf") ----

// The update's page information is matched to the input's pages one to
// one: only a run that writes every input page once leaves a .pdu, and
// the input with the update appended is a valid PDF of the same pages.
// An update notes the colours of the shadings a page paints, as the work
// file of the same page does: the spot colorant, and the process inks of a
// CMYK shading.
TEST(PdfRun, AnUpdateNotesTheColoursOfShadings) {
  const PDFDOC doc = pattern_page(
      {},
      {{"q 0 0 200 400 re W n /S1 sh Q q 200 0 200 400 re W n /S2 sh Q",
        "<< /Shading << /S1 << /ShadingType 2 /ColorSpace [/Separation /Gold /DeviceCMYK << /FunctionType 2 "
        "/Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 0.9 0] /N 1 >>] /Coords [0 0 200 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> "
        "/S2 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [200 0 400 0] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >> >> >> >>"}});
  const struct {
    const char* word;
    const char* input;
    const char* output;
  } runs[] = {{"/opdf", "doc.in", "doc.pdf"}, {"/spdf", "doc.pdf", "doc.pdu"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.word);
    FOLDER f;
    write_text(f.path / run.input, doc.text());
    RUN r = run_q5(f.path, {"/pdf", run.word, "//DeflatePDF=0"}, run.input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string written = read_text(f.path / run.output);
    const std::size_t at = written.find("/UsedSeparations[");
    ASSERT_NE(at, std::string::npos) << written.substr(0, 3000);
    const std::string used = written.substr(at, written.find(']', at) - at);
    for (const char* name : {"/Gold", "/Cyan"}) EXPECT_TRUE(contains(used, name)) << used;
  }
}

TEST(PdfRun, UpdatesAreWrittenOnlyForEveryPageOfTheInput) {
  const struct {
    const char* name;
    PDFDOC doc;
    std::vector<std::string> words;
    const char* message;  // empty: the update is written
  } cases[] = {
      {"every page", numbered_pages(3), {"/pdf", "/spdf"}, ""},
      {"a page selection from page 2", numbered_pages(3), {"/pdf", "/spdf", "/pages=2-3"}, "/spdf writes every page of the input"},
      {"a page selection of page 1", numbered_pages(3), {"/pdf", "/spdf", "/pages=1"}, "/spdf writes every page of the input"},
      {"/noempty", numbered_pages(3), {"/pdf", "/spdf", "/noempty"}, "/spdf writes every page of the input"},
      // A second input runs into the same output: its pages are not the
      // first input's.
      {"two inputs into one update", numbered_pages(2), {"/pdf", "/spdf", "first.pdf"},
       "/spdf wrote 3 pages for an input of 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FOLDER f;
    write_text(f.path / "doc.pdf", c.doc.text());
    write_text(f.path / "first.pdf", numbered_pages(1).text());
    RUN r = run_q5(f.path, c.words, "doc.pdf");
    ASSERT_FALSE(r.timed_out);
    const fs::path pdu = f.path / "doc.pdu";
    EXPECT_FALSE(fs::exists(f.path / "first.pdu"));
    for (const auto& e : fs::directory_iterator(f.path))
      EXPECT_FALSE(contains(e.path().filename().string(), "$pdf")) << "a temporary file is left: " << e.path();
    if (*c.message) {
      EXPECT_TRUE(contains(r.out + r.err, c.message)) << r.out << r.err;
      EXPECT_FALSE(fs::exists(pdu)) << "an update was written";
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(fs::exists(pdu)) << r.out << r.err;
    const fs::path joined = f.path / "joined.pdf";
    write_text(joined, read_text(f.path / "doc.pdf") + read_text(pdu));
    EXPECT_EQ(qpdf_check(joined), "");
    const std::string cmd = "qpdf --show-npages '" + joined.string() + "' >'" + joined.string() + ".n' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_text(joined.string() + ".n");
    EXPECT_EQ(read_text(joined.string() + ".n"), std::to_string(c.doc.pages.size()) + "\n");
  }
}

// An encrypted input cannot take an update: the run ends with status 1,
// and neither an update nor a temporary file is left.
TEST(PdfRun, AnEncryptedInputGetsNoUpdate) {
  if (q5::testing::find_program("qpdf").empty()) GTEST_FAIL() << "qpdf is missing: install the Debian package qpdf";
  FOLDER f;
  write_text(f.path / "plain.pdf", numbered_pages(2).text());
  const std::string cmd = "cd '" + f.path.string() +
                          "' && qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=y -- plain.pdf doc.pdf >qpdf.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_text(f.path / "qpdf.log");
  RUN r = run_q5(f.path, {"/pdf", "/spdf"}, "doc.pdf");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.out + r.err, "Jelszavas PDF")) << r.out << r.err;
  EXPECT_FALSE(fs::exists(f.path / "doc.pdu"));
  for (const auto& e : fs::directory_iterator(f.path))
    EXPECT_FALSE(contains(e.path().filename().string(), "$pdf")) << "a temporary file is left: " << e.path();
}

// A work file that would replace its own PDF input is refused at the end
// of the run: status 1, the input unchanged, and no crash on the way out.
TEST(PdfRun, AWorkFileIsNotWrittenOverItsInput) {
  FOLDER f;
  const std::string text = space_page(two_squares("0.2", "0.7"), "/CS0 /DeviceGray").text();
  write_text(f.path / "doc.pdf", text);
  RUN r = run_q5(f.path, {"/pdf", "/opdf"}, "doc.pdf");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.out + r.err, "is the input file")) << r.out << r.err;
  EXPECT_EQ(read_text(f.path / "doc.pdf"), text);
}

// ---- The corpus ----

TEST(PdfRun, CorpusFilesRunToTheirEndOrANamedError) {
  const fs::path corpus = corpus_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or place it at ../shared/corpus";
  const std::vector<fs::path> inputs = corpus_pdf_files(corpus);
  int files = 0;
  tessel::testing::CaseSample sample("corpus files");
  for (const fs::path& input : inputs) {
    if (!sample.take()) continue;
    SCOPED_TRACE(input.filename().string());
    ++files;
    FOLDER f;
    fs::copy_file(input, f.path / "in.pdf");
    RUN r = run_q5(f.path, {"/pdf", "/pv"}, "in.pdf");
    ASSERT_FALSE(r.timed_out) << time_limit_text();
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err.substr(0, 2000);
    if (r.status == 1) {
      EXPECT_TRUE(contains(r.err, "Cannot read the PDF file: ") || contains(r.err, "execute pages error: ")) << r.err;
    }
  }
  EXPECT_GT(files, 0);
}

// The corpus files without fonts and images (pdffonts and pdfimages read
// them and list none) convert to work files that pass qpdf and render like
// their input, unless q5 reports what it does not draw yet ("Not drawn
// yet", a PDFSupport procedure missing, transparency): such files are
// listed, and still have to give a sound file.
TEST(PdfRun, CorpusFilesWithoutFontsOrImagesConvertToSoundWorkFiles) {
  const fs::path corpus = corpus_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or place it at ../shared/corpus";
  for (const char* tool : {"pdffonts", "pdfimages", "pdftoppm"})
    if (q5::testing::find_program(tool).empty()) GTEST_FAIL() << tool << " is missing: install the Debian package poppler-utils";
  const std::vector<fs::path> inputs = corpus_pdf_files(corpus);
  int files = 0;
  std::string gaps;
  tessel::testing::CaseSample sample("corpus files", 1);
  for (const fs::path& input : inputs) {
    int fonts_status = 0, images_status = 0;
    const std::string fonts = q5::testing::command_output("timeout 20 pdffonts '" + input.string() + "'", &fonts_status);
    const std::string images = q5::testing::command_output("timeout 20 pdfimages -list '" + input.string() + "'", &images_status);
    // Both list two heading lines and nothing else.
    if (fonts_status != 0 || images_status != 0 || line_count(fonts) != 2 || line_count(images) != 2) continue;
    if (!sample.take()) continue;
    SCOPED_TRACE(input.filename().string());
    ++files;
    const WORK_FILE w = convert_to_work_file(input);
    ASSERT_FALSE(w.run.timed_out) << time_limit_text();
    ASSERT_TRUE(w.made()) << w.run.out << w.run.err;
    EXPECT_EQ(qpdf_check(w.file), "");
    const std::string said = w.run.out + w.run.err;
    // Soft masks and blending are not drawn either: q5 warns of it.
    static constexpr const char* kGaps[] = {"Not drawn yet: ", "Missing from PDFsupport: ",
                                            "Error: PDF átlátszóság hibásan jelenhet meg!"};
    bool gap_said = false;
    for (const char* gap : kGaps) {
      const std::size_t at = said.find(gap);
      if (at == std::string::npos) continue;
      gaps += input.filename().string() + ": " + said.substr(at, said.find('\n', at) - at) + "\n";
      gap_said = true;
    }
    if (gap_said) continue;
    std::string error;
    const PDFTOPPM first_pages{.first = 1, .last = 3, .dpi = 36};
    const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(input, &error, first_pages);
    ASSERT_FALSE(theirs.empty()) << error;
    const std::vector<RASTER_IMAGE> written = pdftoppm_file(w.file, &error, first_pages);
    EXPECT_EQ(page_differences(written, theirs, kDrawingTolerance), "") << error;
  }
  EXPECT_GT(files, 0) << "no corpus file without fonts and images";
  if (!gaps.empty()) std::cout << "Converted, not compared (q5 reports what it does not draw yet):\n" << gaps;
}

}  // namespace
