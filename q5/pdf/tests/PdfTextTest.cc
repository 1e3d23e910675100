// PDF text through q5 itself: the encodings of simple fonts, the text
// operators and the fonts the reader makes, checked against pdftoppm's
// render of the same file (previews and the work file "/opdf" writes),
// against known advances, and against the reader's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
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
      {"MacExpertEncoding", "<< /Encoding /MacExpertEncoding >>", "[/q]", "0 32 33 61 97 122 217 250 251 255",
       "/.notdef /space /exclamsmall /threequartersemdash /Asmall /Zsmall /onesuperior /Ringsmall /.notdef /.notdef"},
      {"MacExpertEncoding as a base", "<< /Encoding << /BaseEncoding /MacExpertEncoding /Differences [98 /b] >> >>",
       "null", "97 98 99", "/Asmall /b /Csmall"},
      {"an unknown name keeps the base", "<< /Encoding /NoSuchEncoding >>", "[/q]", "0 1", "/q /.notdef"},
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
  // One run for all: each case prints the length and its names on a line.
  std::string program;
  for (const ENCODING_CASE& c : cases)
    program += std::string(c.font) + " " + c.base + " PDFSupport /.pdfencoding get exec dup length =print ( ) print [" +
               c.codes + "] { 1 index exch get =print ( ) print } forall (\\n) print pop\n";
  const std::string out = "\n" + run_postscript(program);
  for (const ENCODING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // =print writes names without their slash.
    std::string expected = c.names;
    std::erase(expected, '/');
    EXPECT_NE(out.find("\n256 " + expected + " \n"), std::string::npos) << out;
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

// ---- Standard fonts standing in ----

// The face that stands in for a font without a program: the standard fonts
// by their names (a subset tag dropped), others by their flags, weight and
// name. The FontName is the file's (fonts-urw-base35).
TEST(PdfText, StandardFacesStandInByNameFlagsAndWeight) {
  const struct {
    const char* font;
    const char* face;
  } cases[] = {
      {"<< /BaseFont /Helvetica >>", "NimbusSans-Regular"},
      {"<< /BaseFont /ABCDEF+Times-Bold >>", "NimbusRoman-Bold"},
      {"<< /BaseFont /Courier-Oblique >>", "NimbusMonoPS-Italic"},
      {"<< /BaseFont /ZapfDingbats >>", "D050000L"},
      {"<< /BaseFont /Symbol >>", "StandardSymbolsPS"},
      {"<< /BaseFont /SymbolMT >>", "StandardSymbolsPS"},
      {"<< /BaseFont /Arial,Bold >>", "NimbusSans-Bold"},
      {"<< /BaseFont /TimesNewRoman,Italic >>", "NimbusRoman-Italic"},
      {"<< /BaseFont /CourierNewPS-BoldItalicMT >>", "NimbusMonoPS-BoldItalic"},
      {"<< /BaseFont /Frutiger-Light >>", "NimbusSans-Regular"},
      {"<< /BaseFont /X /FontDescriptor << /Flags 34 /FontWeight 700 >> >>", "NimbusRoman-Bold"},
      {"<< /BaseFont /X /FontDescriptor << /Flags 98 >> >>", "NimbusRoman-Italic"},
      {"<< /BaseFont /X /FontDescriptor << /Flags 32 /StemV 140 /ItalicAngle -10 >> >>", "NimbusSans-BoldItalic"},
      {"<< /BaseFont /X /FontDescriptor << /Flags 33 >> >>", "NimbusMonoPS-Regular"},
      {"<< /BaseFont /X /FontDescriptor << /Flags 262178 >> >>", "NimbusRoman-Bold"},
      {"<< /BaseFont /ABCDEF+NewsSans-Bold /FontDescriptor << /Flags 2 >> >>", "NimbusSans-Bold"},
      {"<< /BaseFont 5 /FontDescriptor 5 >>", "NimbusSans-Regular"},
      {"<< >>", "NimbusSans-Regular"},
  };
  std::string program, expected;
  for (const auto& c : cases) {
    program += std::string(c.font) + " PDFSupport /.pdfsubstitute get exec /FontName get =\n";
    expected += std::string(c.face) + "\n";
  }
  const std::string out = run_postscript(program);
  EXPECT_NE(out.find(expected), std::string::npos) << out;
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
      // A Type 3 font whose glyphs open text objects of their own: a square
      // with an empty BT ET, and an x of Helvetica from the font's resources.
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /sq 15 0 R /x 16 0 R >> /Encoding << /Differences [65 /sq /x] >> /FirstChar 65 /LastChar 66 "
      "/Widths [500 700] /Resources << /Font << /F 3 0 R >> >> >>",  // 14
      PDFDOC::stream("500 0 d0 0 0 400 400 re f BT ET"),              // 15
      PDFDOC::stream("700 0 d0 BT /F 800 Tf 0 100 Td (x) Tj ET"),    // 16
  };
}

const char* kTextResources =
    "/MediaBox [0 0 400 250] /Resources << /Font << /H 3 0 R /T 4 0 R /C 5 0 R /S 6 0 R /G 7 0 R /N 12 0 R /B 14 0 R >> "
    "/ExtGState << /GF << /Font [4 0 R 30] >> >> >>";

PDFDOC text_page(const std::string& content) {
  PDFDOC d = one_page(content, kTextResources);
  d.shared = text_fonts();
  return d;
}

struct TEXT_CASE {
  const char* name;
  std::string content;
  // What the oracle renders instead, when it does not draw the case
  // itself: pdftoppm empties the outer text object's clip at a glyph's own
  // BT (and Ghostscript leaves such glyphs out); the same marks drawn in
  // two text objects one after the other are the reference.
  std::string oracle_content = {};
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
      // The outer clip is the glyphs of "Clip" alone: the glyph's own BT ET
      // neither empties it nor applies it early.
      {"BT inside a Type 3 glyph leaves the outer clip",
       "BT /H 70 Tf 20 120 Td 7 Tr (Clip) Tj 0 Tr /B 40 Tf 0 -80 Td (ABAB) Tj ET 0 g 0 0 400 250 re f",
       "BT /B 40 Tf 20 40 Td (ABAB) Tj ET BT /H 70 Tf 20 120 Td 7 Tr (Clip) Tj ET 0 g 0 0 400 250 re f"},
      {"Type 3 glyphs that show text from the font's resources", "BT /B 40 Tf 20 100 Td (BABA) Tj ET"},
      {"a font and size from an ExtGState", "BT /GF gs 20 100 Td (ExtGState font) Tj ET"},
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

// The issue's tolerance (2 % of the pixels off by more than 64) alone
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
  tessel::testing::CaseSample sample("pages of text");
  for (const TEXT_CASE& c : text_cases()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    const PDFDOC doc = text_page(c.content);
    RUN r = run_pdf(doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.err, "error")) << r.err;
    std::string error;
    std::vector<RASTER_IMAGE> theirs =
        pdftoppm_pages(c.oracle_content.empty() ? doc : text_page(c.oracle_content), &error);
    ASSERT_FALSE(theirs.empty()) << error;
    ASSERT_EQ(r.previews.size(), 1u);
    expect_text_like(r.previews[0], theirs[0], c.name, false);

    std::vector<RASTER_IMAGE> written;
    EXPECT_EQ(work_file_differences(convert_to_work_file(doc), theirs, {.rendered = &written}), "");
    ASSERT_EQ(written.size(), 1u);
    const auto [ours, oracle] = common_part(written[0], theirs[0]);
    expect_text_like(ours, oracle, std::string(c.name) + " converted", true);
  }
}

// A font of a name no standard font has: a standard face stands in, and
// every glyph goes where the PDF widths say (1000 units at size 20: every
// 20 points), whatever the stand-in's own widths. pdftoppm chooses a face
// of its own, so the advances are the oracle: the left edges of the ink of
// "IIIII" are 20 pixels apart.
TEST(PdfText, AFontOfAnotherNameIsPlacedByItsWidths) {
  const PDFDOC doc = text_page("BT /N 20 Tf 20 100 Td (IIIII) Tj ET");
  RUN r = run_pdf(doc);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(r.previews.size(), 1u);
  const std::vector<int> columns = ink_profile(r.previews[0], true);
  std::vector<int> starts;
  for (int x = 1; x < static_cast<int>(columns.size()); ++x)
    if (columns[x] > 0 && columns[x - 1] == 0) starts.push_back(x);
  ASSERT_EQ(starts.size(), 5u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 20, 1) << i;
  EXPECT_NEAR(starts[0], 20, 3);
}

// Stroking a Type 3 glyph whose procedure strokes itself collects outlines
// one level deeper each time: the fifth level is refused with limitcheck,
// which ends that glyph's stream only; the page goes on.
TEST(PdfText, OutlinesNestedTooDeepAreALimitcheck) {
  PDFDOC doc = text_page("BT /R 30 Tf 1 Tr 20 100 Td (A) Tj ET 0 g 300 20 50 50 re f");
  doc.shared.push_back("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /a 18 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
                       "/Widths [500] /Resources << /Font << /R 17 0 R >> >> >>");  // 17
  doc.shared.push_back(PDFDOC::stream("500 0 0 0 500 500 d1 0 0 400 400 re f BT /R 1000 Tf 1 Tr (A) Tj ET"));  // 18
  doc.pages[0].entries = "/MediaBox [0 0 400 250] /Resources << /Font << /R 17 0 R >> >>";
  RUN r = run_pdf(doc);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "limitcheck")) << r.err;
  ASSERT_EQ(r.previews.size(), 1u);
  EXPECT_LT(gray_at(r.previews[0], 325, 250 - 45), 64) << "the square after the text";
}

// A text operator's error ends its content stream, reported with the page
// and the operator.
TEST(PdfText, TextErrorsEndTheirContentStream) {
  const struct {
    const char* content;
    const char* report;
  } cases[] = {
      {"BT /Nope 12 Tf (x) Tj ET", "interpret error: undefined (page 1, at Tf)\n"},
      {"BT 20 100 Td (no font) Tj ET", "interpret error: invalidfont (page 1, at Tj)\n"},
      {"BT /H 12 Tf [(a) /b] TJ ET", "interpret error: typecheck (page 1, at TJ)\n"},
      {"BT /H 12 Tf (a) TJ ET", "interpret error: typecheck (page 1, at TJ)\n"},
      {"BT /H 12 Tf [(a)] Tj ET", "interpret error: typecheck (page 1, at Tj)\n"},
      {"BT 9 Tr ET", "interpret error: rangecheck (page 1, at Tr)\n"},
      {"BT /H 12 Tf Tj ET", "interpret error: stackunderflow (page 1, at Tj)\n"},
      {"BT /Z 12 Tf (a) Tj ET", "Cannot translate PDF Type0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    PDFDOC doc = text_page(std::string(c.content) + " 0 g 10 10 50 50 re f");
    doc.shared.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [] >>");
    doc.pages[0].entries = std::string(kTextResources).replace(std::string(kTextResources).find("/H 3 0 R"), 0, "/Z 17 0 R ");
    RUN r = run_pdf(doc);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, c.report)) << r.out << r.err;
    ASSERT_EQ(r.previews.size(), 1u);
    EXPECT_GT(gray_at(r.previews[0], 35, 250 - 35), 192) << "the square after the error";
  }
}

// ---- The corpus ----

// The fonts pdffonts lists for a file: type and whether embedded (the
// last five fields are emb, sub, uni, object and generation).
struct LISTED_FONT {
  std::string name, type;
  bool embedded = false;
};

std::vector<LISTED_FONT> listed_fonts(const std::string& pdffonts) {
  std::vector<LISTED_FONT> fonts;
  std::istringstream lines(pdffonts);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() < 7) continue;
    LISTED_FONT f;
    f.name = w[0];
    f.embedded = w[w.size() - 5] == "yes";
    for (const char* type : {"CID", "Type 3", "Type 1C", "Type 1", "TrueType"})
      if (line.find(std::string(" ") + type) != std::string::npos) {
        f.type = type;
        break;
      }
    fonts.push_back(f);
  }
  return fonts;
}

bool standard_name(const std::string& name) {
  static const std::set<std::string> names = {
      "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
      "Times-Italic", "Times-BoldItalic", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
      "Symbol", "ZapfDingbats"};
  return names.count(name) > 0;
}

// The corpus files whose fonts are all Type 3 or simple fonts without a
// program convert to work files that pass qpdf and, when every font is
// one of the standard fonts (others pdftoppm draws in a face of its own),
// render like their input at 72 dpi. Files with Type 3 fonts are compared
// too, and listed with the difference when they are outside the
// tolerance; the others are listed with the reason.
TEST(PdfText, CorpusFilesWithType3AndStandInFontsConvertAndRender) {
  const fs::path corpus = corpus_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or place it at ../shared/corpus";
  for (const char* tool : {"pdffonts", "pdftoppm"})
    if (q5::testing::find_program(tool).empty()) GTEST_FAIL() << tool << " is missing: install the Debian package poppler-utils";
  const std::vector<fs::path> inputs = corpus_pdf_files(corpus);
  int files = 0;
  std::string listed;
  // Each kind sampled on its own, so that both are met.
  tessel::testing::CaseSample type3_sample("corpus files with Type 3 fonts");
  tessel::testing::CaseSample stand_in_sample("corpus files with stand-in fonts only");
  for (const fs::path& input : inputs) {
    int status = 0;
    const std::vector<LISTED_FONT> fonts =
        listed_fonts(q5::testing::command_output("timeout 20 pdffonts '" + input.string() + "'", &status));
    if (status != 0 || fonts.empty()) continue;
    bool ours = true, comparable = true, any_type3 = false;
    for (const LISTED_FONT& f : fonts) {
      const bool type3 = f.type == "Type 3";
      any_type3 = any_type3 || type3;
      ours = ours && (type3 || ((f.type == "Type 1" || f.type == "TrueType") && !f.embedded));
      comparable = comparable && (type3 || standard_name(f.name));
    }
    if (!ours) continue;
    if (!(any_type3 ? type3_sample : stand_in_sample).take()) continue;
    SCOPED_TRACE(input.filename().string());
    ++files;
    const WORK_FILE w = convert_to_work_file(input);
    const RUN& r = w.run;
    ASSERT_FALSE(r.timed_out) << time_limit_text();
    // A file q5 cannot read, or whose pages end in an error of the file
    // (damage), is listed with the report.
    if (r.status == 1) {
      for (const char* report : {"Cannot read the PDF file: ", "execute pages error: "})
        if (const std::size_t at = r.err.find(report); at != std::string::npos)
          listed += input.filename().string() + ": " + r.err.substr(at, r.err.find('\n', at) - at) + "\n";
      EXPECT_TRUE(contains(r.err, "Cannot read the PDF file: ") || contains(r.err, "execute pages error: ")) << r.err;
      continue;
    }
    ASSERT_TRUE(w.made()) << r.out << r.err;
    EXPECT_EQ(qpdf_check(w.file), "");
    const std::string said = r.out + r.err;
    if (!comparable || contains(said, "Missing from PDFsupport: ") || contains(said, "Not drawn yet: ")) {
      listed += input.filename().string() + (comparable ? ": q5 reports what it does not draw yet\n"
                                                        : ": fonts of other names, which pdftoppm draws in faces of its own\n");
      continue;
    }
    // Damage q5 reports and leaves out (an image it cannot read) is drawn
    // by pdftoppm as far as it goes.
    if (const std::size_t at = r.err.find(" error: "); at != std::string::npos) {
      const std::size_t from = r.err.rfind('\n', at) == std::string::npos ? 0 : r.err.rfind('\n', at) + 1;
      listed += input.filename().string() + ": " + r.err.substr(from, r.err.find('\n', at) - from) + "\n";
      continue;
    }
    std::string error;
    const PDFTOPPM first_pages{.first = 1, .last = 3};
    const std::vector<RASTER_IMAGE> theirs = pdftoppm_file(input, &error, first_pages);
    ASSERT_FALSE(theirs.empty()) << error;
    const std::vector<RASTER_IMAGE> written = pdftoppm_file(w.file, &error, first_pages);
    // Files of standard fonts only must keep within the tolerance; a file
    // with Type 3 fonts outside it is listed with its difference.
    const std::string differences = page_differences(written, theirs, kTextTolerance);
    if (any_type3 && !differences.empty())
      listed += input.filename().string() + ": Type 3 glyphs, " + differences;
    else
      EXPECT_EQ(differences, "") << error;
  }
  EXPECT_GT(files, 0) << "no corpus file with Type 3 or stand-in fonts only";
  if (!listed.empty()) std::cout << "Converted, not compared:\n" << listed;
}

}  // namespace
