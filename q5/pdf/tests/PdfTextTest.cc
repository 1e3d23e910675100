// PDF text through q5 itself: the encodings of simple fonts, the text
// operators and the fonts the reader makes, checked against pdftoppm's
// render of the same file (previews and the work file "/opdf" writes),
// against known advances, and against the reader's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "q5/pdf/tests/PdfRunSupport.h"

namespace {

using namespace q5::pdfrun;

// Runs a PostScript program in q5 and gives what it printed.
std::string run_postscript(const std::string& program) {
  FOLDER f;
  write_text(f.path / "prog.ps", program);
  RUN r = run_q5(f.path, {}, "prog.ps");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.out;
}

// ---- Encodings ----

struct ENCODING_CASE {
  const char* name;
  const char* font;  // the font dictionary
  const char* base;  // the encoding under it
  const char* codes;  // codes whose names are printed
  const char* names;  // what is printed
};

TEST(PdfText, EncodingsAreTheNamedOnesWithTheirDifferences) {
  const ENCODING_CASE cases[] = {
      {"no /Encoding keeps the base", "<< >>", "[/a /b]", "0 1 2", "/a /b /.notdef"},
      {"no base and no /Encoding", "<< >>", "null", "65", "/.notdef"},
      {"WinAnsiEncoding", "<< /Encoding /WinAnsiEncoding >>", "StandardEncoding", "39 96 128 129 160 173 178 255",
       "/quotesingle /grave /Euro /bullet /space /hyphen /twosuperior /ydieresis"},
      {"MacRomanEncoding", "<< /Encoding /MacRomanEncoding >>", "null", "128 202 219 222 245",
       "/Adieresis /space /currency /fi /dotlessi"},
      {"StandardEncoding over a font's own", "<< /Encoding /StandardEncoding >>", "[/x /y]", "0 39 96 225",
       "/.notdef /quoteright /quoteleft /AE"},
      {"an unknown name keeps the base", "<< /Encoding /MacExpertEncoding >>", "[/q]", "0 1", "/q /.notdef"},
      {"Differences over the base", "<< /Encoding << /Differences [65 /foo /bar 200 /x] >> >>", "StandardEncoding",
       "64 65 66 67 200 201", "/at /foo /bar /C /x /.notdef"},
      {"BaseEncoding then Differences",
       "<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /one] >> >>", "[/z]",
       "0 65 128 129", "/.notdef /A /one /bullet"},
      // Codes outside 0..255 and entries that are neither codes nor names
      // are passed over; a name after a bad code still counts on from it.
      {"bad Differences entries", "<< /Encoding << /Differences [300 /x -1 /y 255 /last /over (s) 2.5 /ok] >> >>",
       "[/a /b]", "0 1 255", "/a /b /last"},
      {"Differences that is not an array", "<< /Encoding << /Differences 5 >> >>", "[/a]", "0", "/a"},
      {"a base array of other things", "<< >>", "[1 (s) /c]", "0 1 2", "/.notdef /.notdef /c"},
  };
  for (const ENCODING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = std::string(c.font) + " " + c.base +
                                " PDFSupport /.pdfencoding get exec dup length == [" + c.codes +
                                "] { 1 index exch get =print ( ) print } forall (\\n) print pop\n";
    // =print writes names without their slash.
    std::string expected = c.names;
    std::erase(expected, '/');
    const std::string out = run_postscript(program);
    EXPECT_NE(out.find("256\n" + expected + " \n"), std::string::npos) << out;
  }
}

// The encoding is a new array each time: changing it leaves the named
// encoding and the base alone.
TEST(PdfText, EncodingsAreFreshArrays) {
  const std::string out = run_postscript(
      "/b [/a /b] def << /Encoding /WinAnsiEncoding >> b PDFSupport /.pdfencoding get exec dup 65 /changed put pop "
      "<< /Encoding /WinAnsiEncoding >> b PDFSupport /.pdfencoding get exec 65 get == "
      "<< >> b PDFSupport /.pdfencoding get exec dup 0 /changed put pop b 0 get ==\n");
  EXPECT_NE(out.find("/A\n/a\n"), std::string::npos) << out;
}

// ---- Text on pages ----

// Objects 3.. of the documents below: the standard fonts (non-embedded),
// a font of another name that a standard one stands in for, and a Type 3
// font of three glyphs (a square, a bar and a triangle) with /Widths over
// 32..126 and a /MissingWidth.
std::vector<std::string> text_fonts() {
  const std::string square = "500 0 0 0 400 400 d1 0 0 400 400 re f";
  const std::string bar = "300 0 0 0 100 700 d1 0 0 100 700 re f";
  const std::string triangle = "800 0 0 0 700 600 d1 0 0 m 700 0 l 350 600 l h f";
  std::string widths;
  std::string wide;
  for (int c = 32; c <= 126; ++c) {
    widths += c == 'b' ? "300 " : c == 't' ? "800 " : "500 ";
    wide += "1000 ";
  }
  return {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",  // 3
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",                           // 4
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",                               // 5
      "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",                                // 6
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 800 800] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /sq 8 0 R /bar 9 0 R /tri 10 0 R >> /Encoding << /Differences [32 /sq 65 /sq 98 /bar 116 /tri "
      "200 /tri] >> /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 11 0 R >>",  // 7
      PDFDOC::stream(square),                                                                  // 8
      PDFDOC::stream(bar),                                                                     // 9
      PDFDOC::stream(triangle),                                                                // 10
      "<< /Type /FontDescriptor /FontName /T3 /Flags 4 /MissingWidth 1500 >>",                // 11
      "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+FancyGrotesk-BoldItalic /FirstChar 32 /LastChar 126 "
      "/Widths [" + wide + "] /FontDescriptor 13 0 R >>",                                                    // 12
      "<< /Type /FontDescriptor /FontName /ABCDEF+FancyGrotesk-BoldItalic /Flags 96 /ItalicAngle -12 /StemV 140 >>",  // 13
  };
}

const char* kTextResources =
    "/MediaBox [0 0 400 250] /Resources << /Font << /H 3 0 R /T 4 0 R /C 5 0 R /S 6 0 R /G 7 0 R /N 12 0 R >> >>";

PDFDOC text_page(const std::string& content) {
  PDFDOC d = one_page(content, kTextResources);
  d.shared = text_fonts();
  return d;
}

struct TEXT_CASE {
  const char* name;
  std::string content;
};

std::vector<TEXT_CASE> text_cases() {
  return {
      {"standard fonts", "BT /H 24 Tf 20 200 Td (Hello World \\200) Tj /T 24 Tf 0 -40 Td (Times Roman \\351) Tj "
                         "/C 20 Tf 0 -40 Td (Courier) Tj /S 24 Tf 0 -40 Td (abgdW) Tj ET"},
      {"spacing, scaling, rise and leading",
       "BT /H 18 Tf 20 TL 20 220 Td 4 Tc (spaced) Tj 0 Tc 12 Tw ( word space) Tj T* 0 Tw 50 Tz (half wide text) Tj "
       "100 Tz 6 Ts (risen) Tj 0 Ts 2 -3 (quoted) \" (next line) ' ET"},
      {"TJ adjustments", "BT /T 20 Tf 20 200 Td [(A) 1000 (B) -500 (C) 250 (D)] TJ 0 -30 Td 150 Tz "
                         "[(W) 1000 (W)] TJ ET"},
      {"text matrix and line matrix", "BT /H 16 Tf 0.9 0.3 -0.3 0.9 40 40 Tm (turned text) Tj 0 -20 Td (below) Tj "
                                      "1 0 0 1 200 200 Tm -2 0.5 TD (TD) Tj T* (star) Tj ET"},
      {"stroke and fill and stroke", "BT /H 40 Tf 1 0 0 RG 2 w 0.5 g 20 150 Td 1 Tr (Outline) Tj 0 -60 Td 2 Tr "
                                     "(Both) Tj ET"},
      // Clip only: nothing is painted, the glyphs clip the fill after ET.
      {"Tr 7 clips what follows ET", "BT /H 60 Tf 20 100 Td 7 Tr (Clip) Tj ET 0 g 0 0 400 250 re f"},
      {"Tr 4 fills and clips", "BT /T 60 Tf 20 100 Td 4 Tr (Fill) Tj ET 0.3 g 0 0 200 250 re f"},
      // Invisible text still moves the text matrix.
      {"Tr 3 advances only", "BT /H 30 Tf 20 100 Td 3 Tr (Invisible) Tj 0 Tr (Shown) Tj ET"},
      {"Type 3 font", "BT /G 40 Tf 20 100 Td (A b t) Tj 0.5 g 0 -60 Td 2 Tc [(AA) 500 (bt)] TJ ET"},
      {"MissingWidth for code 200", "BT /G 30 Tf 20 100 Td (A\\310A) Tj ET"},
  };
}

// Pixels darker than a third of the way from black to white.
int ink(const RASTER_IMAGE& im) {
  int n = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) n += gray_at(im, x, y) < 96;
  return n;
}

// The ink of each column (by_column) or row: a glyph moved sideways moves
// its ink from some columns to others.
std::vector<int> ink_profile(const RASTER_IMAGE& im, bool by_column) {
  std::vector<int> p(by_column ? im.width : im.height);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) p[by_column ? x : y] += gray_at(im, x, y) < 96;
  return p;
}

// How much ink lies elsewhere: per column (row), the difference to the
// nearest of the other's within a pixel, summed.
int misplaced_ink(const RASTER_IMAGE& a, const RASTER_IMAGE& b, bool by_column) {
  const std::vector<int> pa = ink_profile(a, by_column), pb = ink_profile(b, by_column);
  const int n = static_cast<int>(std::min(pa.size(), pb.size()));
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    int best = std::abs(pa[i] - pb[i]);
    if (i > 0) best = std::min(best, std::abs(pa[i] - pb[i - 1]));
    if (i + 1 < n) best = std::min(best, std::abs(pa[i] - pb[i + 1]));
    sum += best;
  }
  return sum;
}

// The tolerance (2 % of the pixels off by more than 64) alone
// would pass a page whose sparse text is missing or misplaced: the ink
// must agree too, and lie in the same columns and rows. The work file's
// glyphs are filled outlines that pdftoppm renders a little bolder than
// the source's fonts, so its ink may be up to twice the source's.
void expect_text_like(const RASTER_IMAGE& ours, const RASTER_IMAGE& theirs, const std::string& what, bool converted) {
  expect_like({ours}, {theirs}, what, 64, 0.02);
  const int a = ink(ours), b = ink(theirs);
  EXPECT_GT(b, 100) << what;
  if (converted) {
    EXPECT_GE(a, b * 3 / 4) << what;
    EXPECT_LE(a, b * 2 + 20) << what;
  } else {
    EXPECT_NEAR(a, b, b / 4 + 20) << what;
  }
  const int off = converted ? a - b : 0;  // the bolder glyphs' extra ink
  EXPECT_LE(misplaced_ink(ours, theirs, true), b / 4 + std::max(off, 0) + 20) << what << " (columns)";
  EXPECT_LE(misplaced_ink(ours, theirs, false), b / 4 + std::max(off, 0) + 20) << what << " (rows)";
}

// Every case against pdftoppm: the preview, and the work file "/opdf"
// writes rendered by pdftoppm too.
TEST(PdfText, PagesOfTextRenderAndConvertLikePdftoppm) {
  for (const TEXT_CASE& c : text_cases()) {
    SCOPED_TRACE(c.name);
    const PDFDOC doc = text_page(c.content);
    RUN r = run_pdf(doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.err, "error")) << r.err;
    std::string error;
    std::vector<RASTER_IMAGE> theirs = pdftoppm_pages(doc, &error);
    ASSERT_FALSE(theirs.empty()) << error;
    ASSERT_EQ(r.previews.size(), 1u);
    expect_text_like(r.previews[0], theirs[0], c.name, false);

    FOLDER f;
    write_text(f.path / "doc.in", doc.text());
    RUN w = run_q5(f.path, {"/pdf", "/opdf"}, "doc.in");
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    const fs::path out = f.path / "doc.pdf";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(qpdf_check(out), "");
    std::vector<RASTER_IMAGE> written = pdftoppm_file(out, &error);
    ASSERT_EQ(written.size(), 1u) << error;
    const int wd = std::min(written[0].width, theirs[0].width), ht = std::min(written[0].height, theirs[0].height);
    expect_text_like(crop(written[0], wd, ht), crop(theirs[0], wd, ht), std::string(c.name) + " converted", true);
  }
}

}  // namespace
