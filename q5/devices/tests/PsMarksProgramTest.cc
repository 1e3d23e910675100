// The PostScript page-file writer's glyphs, patterns and shadings as q5
// writes them ("/ps"): what the page files say (one definition per page,
// the names, the entries), and Ghostscript's render of the page files
// against its render of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/DscCheck.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;
using q5::testing::RENDER_SETUP;
using q5::testing::RENDER_TOLERANCE;

// Counts non-overlapping matches: the search resumes after the end of each match, so count("aaaa",
// "aa") finds them at 0 and 2 and gives 2, not 3.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The font names a page file defines with gf, in order.
std::vector<std::string> defined_fonts(const std::string& file) {
  std::vector<std::string> names;
  // Static, so the pattern is compiled once; it matches "/F", eight upper-case hex digits and " gf
  // ", and group 1 keeps the name without its slash.
  static const std::regex gf("/(F[0-9A-F]{8}) gf ");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), gf); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// Fixture over the PDF program test base; folder(), convert() and pdf() come from that base, and
// every helper here works on the files left in folder().
struct PsMarksProgramTest : q5::testing::PDF_PROGRAM_TEST {
  // The page files of the run, in page order.
  std::vector<fs::path> page_files() const {
    std::vector<fs::path> out;
    // Only .cps and .sep files count as page files; anything else in the folder is ignored.
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".cps" || e.path().extension() == ".sep") out.push_back(e.path());
    // Page order comes only from sorting the paths, so it holds only while the writer's file names
    // sort by page.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Converts to page files; every one of them passes the structure check.
  std::vector<std::string> page_texts(const std::string& source, std::vector<std::string> words = {}) {
    // Files from an earlier conversion in the same folder are removed first, so the listing after
    // convert() holds only this run's pages.
    for (const fs::path& p : page_files()) fs::remove(p);
    // "/ps" always goes first, ahead of any words the caller adds.
    words.insert(words.begin(), "/ps");
    const q5_test::Q5Run r = convert(source, words);
    // EXPECT rather than ASSERT: a failed conversion is reported, but whatever page files exist
    // are still read and checked.
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    std::vector<std::string> texts;
    for (const fs::path& p : page_files()) {
      texts.push_back(q5_test::read_file(p));
      // An empty problem text means the page file passed the structure check; each failure names
      // its file.
      EXPECT_EQ(q5_test::dsc_problems(texts.back()), "") << p;
    }
    return texts;
  }
  // Each page file in Ghostscript against the source's page in Ghostscript.
  void expect_pages_render_like_ghostscript(const std::string& source, RENDER_TOLERANCE tolerance = {}) {
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on with
    // its next case.
    ASSERT_FALSE(q5::testing::ghostscript_program().empty())
        << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
    // page_texts also runs the structure check, so every render comparison covers it.
    const std::vector<std::string> files = page_texts(source);
    RENDER_SETUP setup;
    std::string error;
    const std::vector<RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(source, setup, &error);
    // The source's render yields one raster per page, and the writer yields one file per page, so
    // both counts must match before pairing them by index.
    ASSERT_EQ(reference.size(), files.size()) << error;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::vector<RASTER_IMAGE> ours = q5::testing::render_with_ghostscript(files[i], setup, &error);
      // Each page file is a single page on its own and must render as exactly one raster.
      ASSERT_EQ(ours.size(), 1u) << "page " << i << ": " << error;
      // Pixels are compared at the tolerance's threshold; the differing share is capped by
      // tolerance.share, and with edges_only every difference must also lie near an edge.
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[i], ours[0], tolerance.threshold);
      EXPECT_TRUE(diff.same_size) << diff.text();
      EXPECT_LE(diff.differing_share(), tolerance.share) << "page " << i << ": " << diff.text();
      if (tolerance.edges_only) {
        EXPECT_EQ(diff.far_from_edges, 0) << "page " << i << ": " << diff.text();
      }
    }
  }
};

// Shared prelude that selects 30-point Helvetica; it is pasted in front of page text, and again
// after each showpage that needs it.
const char* const kHelvetica = "/Helvetica findfont 30 scalefont setfont\n";

// ---- glyphs ----

TEST_F(PsMarksProgramTest, AGlyphIsDefinedOncePerPageAndShownEachTime) {
  // Page one shows "A" twice and page two once, so the file can be checked for reuse within a page
  // and for redefinition across pages.
  const std::vector<std::string> files =
      page_texts(std::string(kHelvetica) + "100 700 moveto (A) show 200 700 moveto (A) show showpage\n" + kHelvetica +
                 "100 700 moveto (A) show showpage\n");
  ASSERT_EQ(files.size(), 2u);
  // One definition (advance, box and sc first), two shows at their points.
  EXPECT_EQ(count(files[0], " dc\r\n"), 1u) << files[0];
  EXPECT_EQ(count(files[0], " cc\r\n"), 2u) << files[0];
  // The definition's procedure starts with a run of numbers followed by sc.
  EXPECT_TRUE(std::regex_search(files[0], std::regex("\\{[-0-9. ]+ sc\r\n"))) << files[0];
  // The definition closes by naming the page's first font with gf and defining code 0, the first
  // slot.
  EXPECT_NE(files[0].find("} /" + defined_fonts(files[0]).at(0) + " gf 0 dc\r\n"), std::string::npos) << files[0];
  // The first show is at x 100 (a fraction may follow), with code 0 written as the octal string
  // (\000) and drawn by cc.
  EXPECT_TRUE(std::regex_search(files[0], std::regex("\r\n100(\\.[0-9]+)? [0-9.]+ m \\(\\\\000\\) cc\r\n")))
      << files[0];
  // The next page defines it again, under a font name of its own.
  ASSERT_EQ(defined_fonts(files[0]).size(), 1u);
  ASSERT_EQ(defined_fonts(files[1]).size(), 1u);
  // Font names differ between pages, so a page file never depends on another page's definitions.
  EXPECT_NE(defined_fonts(files[0])[0], defined_fonts(files[1])[0]);
  EXPECT_EQ(count(files[1], " dc\r\n"), 1u);
}

// Distinct glyphs: the letters at several sizes, so that the cache indexes
// pass 256 (a second font) and reach every class of code string.
std::string many_glyphs() {
  // Four passes at sizes 9, 12, 15 and 18 each show 78 distinct characters (26 capitals, 13 plus
  // 13 small letters, 10 digits, 16 signs), giving 4 × 78 = 312 glyphs, past the 256 of one font;
  // the escaped brackets and backslash exercise the string escapes.
  return "/Times-Roman findfont /T exch def 0 1 3 { /i exch def T 9 i 3 mul add scalefont setfont 20 700 i 150 mul "
         "sub moveto (ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm) show 20 640 i 150 mul sub moveto "
         "(nopqrstuvwxyz0123456789\\(\\)\\\\[]{}<>/%&*+-=) show } for\n";
}

TEST_F(PsMarksProgramTest, TextPagesRenderLikeGhostscript) {
  // Each case gives a trace name and a PostScript program that may run over several pages.
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"more than 256 glyphs on two pages, shown again from the first font",
       many_glyphs() + "/Times-Roman findfont 9 scalefont setfont 300 50 moveto (ABC xyz) show showpage\n" +
           many_glyphs() + "showpage\n"},
      {"colours, rotation, a slanted font and a clip",
       "1 0 0 setrgbcolor /Helvetica-Bold findfont 24 scalefont setfont 50 700 moveto (Red text) show\n"
       "0 0 1 0 setcmykcolor gsave 300 400 translate 0 45 315 { gsave rotate 20 0 moveto (rot) show grestore } for "
       "grestore\n"
       "0.4 setgray /Helvetica findfont [30 0 10 30 0 0] makefont setfont 50 100 moveto (Slanted) show\n"
       "gsave 300 100 60 12 rectclip 300 100 moveto (Clipped text) show grestore showpage\n"},
      {"a Type 3 font of strokes",
       "/S << /FontType 3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /Encoding 256 array\n"
       "  dup 120 /x put /BuildChar { pop pop 100 0 -5 -5 105 105 setcachedevice 10 setlinewidth 1 setlinecap\n"
       "  0 0 moveto 100 100 lineto 0 100 moveto 100 0 lineto stroke } >> definefont pop\n"
       "/S findfont 60 scalefont setfont 100 600 moveto (xxx) show\n"
       "/S findfont [60 0 0 20 0 0] makefont setfont 100 300 moveto (xx) show showpage\n"},
  };
  tessel::testing::CaseSample sample("text renders");
  for (const auto& c : cases) {
    // The sample decides which cases run; a case it declines is skipped without failing.
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    expect_pages_render_like_ghostscript(c.source, q5::testing::kTextTolerance);
  }
}

// A glyph procedure that fails after setcachedevice leaves no half-written
// definition: the file stays whole, the fill after it is on the page and
// the next glyphs are defined.
TEST_F(PsMarksProgramTest, AFailingGlyphProcedureLeavesNoDefinition) {
  // BuildChar calls setcachedevice, fills, then runs an undefined name; stopped catches the error
  // and == prints the result, so the program keeps going.
  const std::string source =
      "/B << /FontType 3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /Encoding 256 array\n"
      "  dup 120 /x put /BuildChar { pop pop 100 0 0 0 100 100 setcachedevice 0 0 50 50 rectfill nosuchthing } >>\n"
      "definefont pop /B findfont 50 scalefont setfont 100 600 moveto { (x) show } stopped ==\n"
      "0.5 setgray 300 200 200 150 rectfill 0 setgray\n" +
      std::string(kHelvetica) + "100 500 moveto (ok) show showpage\n";
  const std::vector<std::string> files = page_texts(source);
  ASSERT_EQ(files.size(), 1u);
  // Two sc, two dc and two cc: these are the glyphs of "ok"; the failed "x" adds no definition and
  // no show.
  EXPECT_EQ(count(files[0], " sc\r\n"), 2u) << files[0];
  EXPECT_EQ(count(files[0], " dc\r\n"), 2u) << files[0];
  EXPECT_EQ(count(files[0], " cc\r\n"), 2u) << files[0];
  // The grey fill after the failure must still be written, with its 0.5 g and then the move to its
  // corner.
  const std::size_t grey = files[0].find("\r\n0.5 g\r\n");
  EXPECT_NE(grey, std::string::npos) << files[0];
  EXPECT_NE(files[0].find("\r\n300 200 m\r\n", grey), std::string::npos) << files[0];
  // The same program must also render like the source, so the file left after the failure still
  // runs to its end.
  expect_pages_render_like_ghostscript(source, q5::testing::kTextTolerance);
}

// ---- patterns ----

const char* const kChecker =
    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20\n"
    "   /PaintProc { pop 1 0 0 setrgbcolor 0 0 10 10 rectfill 0 0 1 setrgbcolor 10 10 10 10 rectfill } >>\n";
// Uncoloured pattern (PaintType 2): a radius-4 dot in a 10-unit box, repeated every 12 units, with
// its colour set at use.
const char* const kDots =
    "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 12 /YStep 12\n"
    "   /PaintProc { pop 5 5 4 0 360 arc fill } >>\n";

TEST_F(PsMarksProgramTest, APatternIsDefinedOncePerPage) {
  // Page one uses P, then grey, then P again; page two uses P once, so both reuse within a page
  // and redefinition per page are covered.
  const std::vector<std::string> files =
      page_texts(std::string(kChecker) + "matrix makepattern /P exch def P setpattern 50 50 100 100 rectfill\n"
                 "0.5 setgray 200 50 100 100 rectfill P setpattern 350 50 100 100 rectfill showpage\n"
                 "P setpattern 50 50 100 100 rectfill showpage\n");
  ASSERT_EQ(files.size(), 2u);
  // Each page holds exactly one makepattern def, even where the pattern is selected twice.
  for (const std::string& f : files) EXPECT_EQ(count(f, " makepattern def\r\n"), 1u) << f;
  // Page one switches to P twice, so setpattern appears twice.
  EXPECT_EQ(count(files[0], " setpattern\r\n"), 2u) << files[0];
  const std::size_t definition = files[0].find("/pat");
  ASSERT_NE(definition, std::string::npos);
  // Defined outside the clip bracket and before the page's first use.
  EXPECT_LT(definition, files[0].find("setpattern"));
  // Equal gs and gr counts before the definition show it is not inside an open clip bracket.
  EXPECT_EQ(count(files[0].substr(0, definition), "\r\ngs\r\n"), count(files[0].substr(0, definition), "\r\ngr\r\n"));
  // Entries come in this order, each on its own line; numbers carry the trailing space the number
  // writer adds.
  EXPECT_NE(files[0].find("/PatternType 1\r\n/TilingType 1\r\n/PaintType 1\r\n/XStep 20 \r\n/YStep 20 \r\n"),
            std::string::npos)
      << files[0];
  // The page's set-up stays out of the cell.
  const std::string cell = files[0].substr(definition, files[0].find("makepattern", definition) - definition);
  // A "clippath fill" inside the cell would mean page set-up had leaked into every tile.
  EXPECT_EQ(cell.find("clippath fill"), std::string::npos) << cell;
}

TEST_F(PsMarksProgramTest, PatternsAndShadingsRenderLikeGhostscript) {
  // Each case gives a trace name and the PostScript to render.
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"coloured and uncoloured tiling patterns, scaled, rotated and in a glyph",
       std::string(kChecker) + "matrix makepattern /P exch def\n" + kDots +
           "[0.5 0.3 -0.3 0.5 0 0] makepattern /D exch def\n"
           "P setpattern 50 50 200 200 rectfill gsave 300 50 translate 30 rotate P setpattern 0 0 150 100 rectfill "
           "grestore\n"
           "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 D setcolor 50 300 200 200 rectfill\n"
           "[/Pattern /DeviceCMYK] setcolorspace 0 0 0 1 D setcolor 300 300 200 200 rectfill\n"
           "P setpattern /Helvetica-Bold findfont 100 scalefont setfont 50 600 moveto (Tile) show showpage\n"},
      {"axial, radial, function-based and mesh shadings, filled and as patterns",
       "gsave 50 550 200 150 rectclip << /ShadingType 3 /ColorSpace /DeviceGray /Coords [150 625 0 150 625 80]\n"
       "  /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill grestore\n"
       "gsave 300 550 200 150 rectclip << /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 300 550 1 0 0 0 500 "
       "550 0 1 0 0 400 700 0 0 1 0 300 700 1 1 0 0 500 700 0 1 1 0 400 550 1 0 1] >> shfill grestore\n"
       "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0]\n"
       "  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>\n"
       "  [0.7 0.7 -0.7 0.7 50 300] makepattern setpattern 50 300 200 200 rectfill\n"
       "<< /PatternType 2 /Shading << /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1]\n"
       "  /Matrix [200 0 0 200 300 300] /Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2]\n"
       "  /BitsPerSample 8 /DataSource <00FF8040> >> >> >> matrix makepattern setpattern 300 300 200 200 rectfill\n"
       "<< /PatternType 2 /Shading << /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 50 50 50 100 50 150 50 "
       "200 100 200 150 200 200 200 200 150 200 100 200 50 150 50 100 50 1 0 0 0 1 0 0 0 1 1 1 0] >> >>\n"
       "  matrix makepattern setpattern 50 50 200 200 rectfill showpage\n"},
      {"a shading function read from a file, sampled in its stead",
       "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [50 0 550 0] /Function << /FunctionType 0 /Domain [0 1]\n"
       "  /Range [0 1] /Size [3] /BitsPerSample 8 /DataSource (\\000\\377\\100) /ReusableStreamDecode filter >> >> "
       "shfill showpage\n"},
  };
  // A cell drawn once and tiled lies on the pixel grid a little apart from
  // cells painted in place: the tiles' edges may move by a pixel.
  const RENDER_TOLERANCE tiles{0.02, 32, true};
  // The sample decides which cases run; a case it declines is skipped without failing.
  tessel::testing::CaseSample sample("pattern and shading renders");
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    expect_pages_render_like_ghostscript(c.source, tiles);
  }
}

// A work file with text, patterns and shadings printed with "/ps": the PDF
// input's fonts, patterns and shadings reach the page file, and its render
// matches the work file's in pdftoppm.
TEST_F(PsMarksProgramTest, AWorkFilePrintsLikeItRendersAsPdf) {
  // The reference here comes from pdftoppm, but the page file is still rendered with Ghostscript,
  // so Ghostscript must be installed.
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  const std::string source =
      std::string(kChecker) + "matrix makepattern setpattern 50 50 200 200 rectfill\n" + kHelvetica +
      "0 0 1 setrgbcolor 300 100 moveto (Work file) show\n"
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 300 500 500]\n"
      "  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> matrix makepattern "
      "setpattern 300 300 200 200 rectfill\n"
      "gsave 50 550 200 150 rectclip << /ShadingType 3 /ColorSpace /DeviceGray /Coords [150 625 0 150 625 80]\n"
      "  /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill grestore showpage\n";
  // The "/opdf" run writes the work file that the second run reads as job.pdf.
  auto r = convert(source, {"/opdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Page files from the first run are removed, so only those printed from job.pdf remain.
  for (const fs::path& p : page_files()) fs::remove(p);
  r = q5_test::run_q5(folder(), {"/ps", "job.pdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  ASSERT_EQ(page_files().size(), 1u);
  const std::string file = q5_test::read_file(page_files()[0]);
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  // Two definitions: the checker tiling and the axial shading pattern.
  EXPECT_EQ(count(file, " makepattern def\r\n"), 2u) << file;
  // A gf shows that the PDF's font reached the page file as defined glyphs.
  EXPECT_NE(file.find(" gf "), std::string::npos) << file;
  // The radial shfill is written as a shading dictionary drawn inside its own gs/gr bracket.
  EXPECT_NE(file.find(">>shfill gr\r\n"), std::string::npos) << file;
  RENDER_SETUP setup;
  std::string error;
  const std::vector<RASTER_IMAGE> reference = q5::testing::render_pdf_with_pdftoppm(pdf(), setup, &error);
  ASSERT_EQ(reference.size(), 1u) << error;
  const std::vector<RASTER_IMAGE> ours = q5::testing::render_with_ghostscript(file, setup, &error);
  ASSERT_EQ(ours.size(), 1u) << error;
  // The pixel threshold of 64 is given here; only the allowed share is taken from the text
  // tolerance.
  const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[0], ours[0], 64);
  EXPECT_TRUE(diff.same_size) << diff.text();
  EXPECT_LE(diff.differing_share(), q5::testing::kTextTolerance.share) << diff.text();
}

TEST_F(PsMarksProgramTest, ShadingDictionariesAndTheirEntries) {
  // Shared axial shading, left open so that each page can add entries before closing it.
  const std::string axial =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> ";
  std::vector<std::string> files = page_texts(axial + ">> shfill showpage\n" + axial +
                                              "/Extend [false true] >> shfill showpage\n");
  ASSERT_EQ(files.size(), 2u);
  // Without extension no /Extend; drawn in the shading's space under the clip.
  EXPECT_EQ(files[0].find("/Extend"), std::string::npos) << files[0];
  // Each shading is preceded by a "% shfill" comment line.
  EXPECT_NE(files[0].find("% shfill\r\n"), std::string::npos);
  // The shading's space is set with concat inside gs; here it is the identity, as the source set
  // none.
  EXPECT_NE(files[0].find("gs\r\n[1 0 0 1 0 0 ] concat\r\n<</ShadingType 2\r\n/ColorSpace /DeviceRGB \r\n"),
            std::string::npos)
      << files[0];
  EXPECT_NE(files[0].find("/Coords[0 0 100 0 ]\r\n"), std::string::npos);
  EXPECT_NE(files[0].find(">>shfill gr\r\n"), std::string::npos);
  // On the second page the /Extend array keeps the source's false/true pair.
  EXPECT_NE(files[1].find("/Extend[false true ]\r\n"), std::string::npos) << files[1];

  // A free-form mesh of type 5 is written as type 4, one triangle at a time;
  // a function read from a file is sampled.
  files = page_texts("<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2 /DataSource [100 100 0 200 100 "
                     "1 100 200 1 200 200 0] >> shfill\n"
                     "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 300 0 300 300 50] /Function << "
                     "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /DataSource (\\000\\377) "
                     "/ReusableStreamDecode filter >> >> shfill showpage\n");
  ASSERT_EQ(files.size(), 1u);
  // The 2×2 lattice of type 5 splits into two triangles, so no type 5 is written and exactly two
  // type 4 dictionaries appear; the radial shading adds none.
  EXPECT_EQ(files[0].find("/ShadingType 5"), std::string::npos) << files[0];
  EXPECT_EQ(count(files[0], "<</ShadingType 4\r\n"), 2u) << files[0];
  // The function read from the file becomes a sampled function of 256 samples at 16 bits each.
  EXPECT_NE(files[0].find("/Function <</FunctionType 0\r\n/Domain[0 1 ]\r\n/Range[0 1 ]\r\n/Size[256 ]\r\n"
                          "/BitsPerSample 16\r\n"),
            std::string::npos)
      << files[0];
}

// A PaintProc that fails: the definition is finished, the writer's state
// comes back (the glyphs after it are defined on the main page again) and
// the error reaches the program.
TEST_F(PsMarksProgramTest, AFailingPaintProcRestoresTheWriterAndRaisesTheErrorAgain) {
  // PaintProc fills, then runs an undefined name; stopped around the fill catches it, and the text
  // "stopped: " is printed before the result.
  const std::string source =
      "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20\n"
      "   /PaintProc { pop 0 0 10 10 rectfill nosuchthing } >> matrix makepattern /P exch def\n"
      "gsave P setpattern { 100 100 200 200 rectfill } stopped (stopped: ) print == grestore\n"
      "0 0 1 setrgbcolor 350 100 100 100 rectfill " +
      std::string(kHelvetica) + "100 500 moveto (after) show showpage\n";
  // Old page files are removed by hand, because this test calls convert() directly instead of
  // page_texts.
  for (const fs::path& p : page_files()) fs::remove(p);
  const q5_test::Q5Run r = convert(source, {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // The output shows that the PaintProc's error reached the program's stopped.
  EXPECT_NE(r.out.find("stopped: true"), std::string::npos) << r.out;
  ASSERT_EQ(page_files().size(), 1u);
  const std::string file = q5_test::read_file(page_files()[0]);
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  // The pattern definition is closed and ends with the identity matrix, even though its PaintProc
  // failed.
  EXPECT_EQ(count(file, "}>> [1 0 0 1 0 0 ] makepattern def\r\n"), 1u) << file;
  // One gf means the glyphs of "after" were defined once, on the main page, not left inside the
  // cell.
  EXPECT_EQ(count(file, " gf "), 1u) << file;
  // The blue fill after the failure is written with its rgb colour operator.
  EXPECT_NE(file.find("0 0 1 r\r\n"), std::string::npos) << file;
  // The page file runs to its end in Ghostscript, with the blue square.
  std::string error;
  const std::vector<RASTER_IMAGE> pages = q5::testing::render_with_ghostscript(file, RENDER_SETUP{}, &error);
  ASSERT_EQ(pages.size(), 1u) << error;
}

}  // namespace
