// Text in the PDF writer's output as q5 runs it ("/opdf"): glyphs become
// procedures of Type 3 fonts. The fonts are read back from uncompressed
// files (codes, procedures, widths, font switches), and text pages must pass
// `qpdf --check` and render in pdftoppm like Ghostscript renders the
// PostScript (glyph rasterisation differs: at most 2 % of the pixels off by
// more than 64).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;
using q5::testing::RENDER_SETUP;

// The objects of an uncompressed file by number ("N 0 obj" .. "endobj").
std::map<int, std::string> objects_of(const std::string& file) {
  std::map<int, std::string> objects;
  static const std::regex head("(\\d+) 0 obj\r\n");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), head); it != std::sregex_iterator(); ++it) {
    const std::size_t start = static_cast<std::size_t>(it->position() + it->length());
    const std::size_t end = file.find("endobj", start);
    if (end == std::string::npos) continue;
    objects[std::stoi((*it)[1])] = file.substr(start, end - start);
  }
  return objects;
}

struct TYPE3_FONT {
  int objnum = 0;
  std::map<int, int> procedures;  // code -> object
  std::vector<double> widths;
  int last_char = -1;
};

int ref_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

// The Type 3 fonts of the file, in object order.
std::vector<TYPE3_FONT> type3_fonts(const std::map<int, std::string>& objects) {
  std::vector<TYPE3_FONT> fonts;
  for (const auto& [n, text] : objects) {
    if (text.find("/Subtype/Type3") == std::string::npos) continue;
    TYPE3_FONT f;
    f.objnum = n;
    f.last_char = ref_after(text, "/LastChar ");
    const std::string& procs = objects.at(ref_after(text, "/CharProcs "));
    static const std::regex entry("/c([0-9A-F]{2}) (\\d+) 0 R");
    for (auto it = std::sregex_iterator(procs.begin(), procs.end(), entry); it != std::sregex_iterator(); ++it)
      f.procedures[std::stoi((*it)[1], nullptr, 16)] = std::stoi((*it)[2]);
    std::istringstream widths(objects.at(ref_after(text, "/Widths ")));
    std::string word;
    while (widths >> word)
      if (word != "[" && word != "]") f.widths.push_back(std::stod(word));
    fonts.push_back(f);
  }
  return fonts;
}

struct PdfGlyphsProgramTest : q5::testing::PDF_PROGRAM_TEST {
  // Converted uncompressed: the file's objects.
  std::map<int, std::string> objects(const std::string& source, std::vector<std::string> words = {}) {
    words.insert(words.begin(), {"/opdf", "//DeflatePDF=0"});
    const auto r = convert(source, words);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    return objects_of(q5::testing::file_bytes(pdf()));
  }
};

using q5::testing::expect_sound_work_file;

void expect_text_renders_like_ghostscript(const fs::path& pdf, const std::string& source,
                                          const std::vector<int>& gs_pages) {
  q5::testing::expect_renders_like_ghostscript(pdf, source, gs_pages, q5::testing::kTextTolerance);
}

// Distinct glyphs: the letter o at n sizes (each size its own font instance).
std::string sizes_of_o(int from, int count) {
  return "/Helvetica findfont /F exch def 0 1 " + std::to_string(count - 1) + " { /i exch def F " +
         std::to_string(from) + " i add 10 div scalefont setfont 20 i 20 mod 25 mul add 100 i 20 idiv 50 mul add "
         "moveto (o) show } for\n";
}

TEST_F(PdfGlyphsProgramTest, GlyphsBecomeCodesOfType3FontsWithAlignedWidths) {
  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> words;
    std::vector<int> last_chars;        // per font
    std::vector<std::set<int>> codes;   // the codes with procedures, per font
  } cases[] = {
      {"one glyph shown twice is one code",
       "/Helvetica findfont 40 scalefont setfont 100 500 moveto (oo) show showpage\n",
       {}, {0}, {{0}}},
      {"a space between two letters keeps its code unused and its width padded",
       "/Helvetica findfont 40 scalefont setfont 100 500 moveto (a b) show showpage\n", {}, {2}, {{0, 2}}},
      {"the 257th glyph opens a second font", sizes_of_o(100, 257) + "showpage\n", {}, {255, 0}, {{}, {0}}},
      {"a space at the last code: the next glyph starts the second font, not a duplicate code",
       sizes_of_o(100, 255) + "/Helvetica findfont 40 scalefont setfont 300 700 moveto ( o) show showpage\n", {},
       {254, 0}, {{}, {0}}},
      {"a dropped page leaves its codes unused in the font an earlier page opened",
       "/Helvetica findfont 30 scalefont setfont 100 500 moveto (a) show showpage\n"
       "100 500 moveto (bc) show showpage 100 500 moveto (d) show showpage\n",
       {"/pages=1,3"}, {3}, {{0, 3}}},
      {"a font opened on a dropped page goes with it",
       "/Helvetica findfont 30 scalefont setfont 100 500 moveto (ab) show showpage\n"
       "100 500 moveto (cd) show showpage\n",
       {"/pages=2"}, {3}, {{2, 3}}},
      {"glyphs in a pattern colour are filled where the pattern is, not defined",
       "/Helvetica findfont 60 scalefont setfont << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10]\n"
       "/XStep 10 /YStep 10 /PaintProc { pop 0 0 5 5 rectfill } >> matrix makepattern setpattern\n"
       "100 500 moveto (Pat) show 0 setgray 100 300 moveto (Pet) show showpage\n",
       {}, {2}, {{0, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto objects = this->objects(c.source, c.words);
    expect_sound_work_file(pdf());
    const std::vector<TYPE3_FONT> fonts = type3_fonts(objects);
    ASSERT_EQ(fonts.size(), c.last_chars.size());
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      EXPECT_EQ(fonts[i].last_char, c.last_chars[i]);
      // /FirstChar 0: one width per code up to the last.
      EXPECT_EQ(fonts[i].widths.size(), static_cast<std::size_t>(c.last_chars[i] + 1));
      std::set<int> codes;
      for (const auto& [code, proc] : fonts[i].procedures) {
        codes.insert(code);
        EXPECT_GT(fonts[i].widths.at(static_cast<std::size_t>(code)), 0) << "code " << code;
        ASSERT_TRUE(objects.count(proc)) << "procedure " << proc << " of code " << code;
        EXPECT_NE(objects.at(proc).find(" d1\r\n"), std::string::npos);
      }
      for (std::size_t code = 0; code < fonts[i].widths.size(); ++code) {
        if (!codes.count(static_cast<int>(code))) {
          EXPECT_EQ(fonts[i].widths[code], 0) << "unused code " << code;
        }
      }
      if (!c.codes[i].empty()) {
        EXPECT_EQ(codes, c.codes[i]);
      } else {
        EXPECT_EQ(codes.size(), static_cast<std::size_t>(c.last_chars[i] + 1));
      }
    }
  }
}

TEST_F(PdfGlyphsProgramTest, GlyphsDefinedOnOnePageAreShownUnderTheirCodesOnTheNext) {
  // The same glyph on two pages: one code of one font, defined once.
  const auto objects = this->objects(
      "/Helvetica findfont 40 scalefont setfont 100 500 moveto (oo) show showpage\n"
      "0 0 1 setrgbcolor 200 300 moveto (o) show showpage\n");
  expect_sound_work_file(pdf());
  const std::vector<TYPE3_FONT> fonts = type3_fonts(objects);
  ASSERT_EQ(fonts.size(), 1u);
  ASSERT_EQ(fonts[0].procedures.size(), 1u);
  EXPECT_EQ(fonts[0].last_char, 0);
  std::vector<std::string> contents;
  for (const auto& [n, text] : objects)
    if (text.find("TJ ET") != std::string::npos) contents.push_back(text);
  ASSERT_EQ(contents.size(), 2u);
  const std::string select = "BT /R" + std::to_string(fonts[0].objnum) + " 1 Tf ";
  // Each page selects the font once; the glyphs of a line are one text
  // object placed at the first glyph's origin, in the fill colour.
  const std::regex first_page("0 g\r\n" + select +
                              "1 0 0 1 [\\d.]+ [\\d.]+ Tm \\[\\(\\\\000(\\)-?\\d+\\()?\\\\000\\)\\] TJ ET\r\n");
  EXPECT_TRUE(std::regex_search(contents[0], first_page)) << contents[0];
  const std::regex second_page("0 0 1 rg\r\n" + select +
                               "1 0 0 1 200.0[\\d]* 299.9[\\d]* Tm \\[\\(\\\\000\\)\\] TJ ET\r\n");
  EXPECT_TRUE(std::regex_search(contents[1], second_page)) << contents[1];
  // The page names the font as a resource of its own number.
  bool named = false;
  for (const auto& [n, text] : objects)
    named = named || text.find("/Font<</R" + std::to_string(fonts[0].objnum) + " " +
                               std::to_string(fonts[0].objnum) + " 0 R>>") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(PdfGlyphsProgramTest, TheSecondFontIsSelectedAfterThe256thCode) {
  const auto objects = this->objects(sizes_of_o(100, 257) + "showpage\n");
  const std::vector<TYPE3_FONT> fonts = type3_fonts(objects);
  ASSERT_EQ(fonts.size(), 2u);
  // One Encoding for the document, naming the 256 codes.
  int encodings = 0;
  for (const auto& [n, text] : objects) {
    if (text.find("/Type/Encoding") == std::string::npos) continue;
    ++encodings;
    EXPECT_NE(text.find("/Differences[0/c00/c01"), std::string::npos) << text;
    EXPECT_NE(text.find("/cFE/cFF\r\n]>>"), std::string::npos) << text;
    for (const TYPE3_FONT& f : fonts) EXPECT_EQ(ref_after(objects.at(f.objnum), "/Encoding "), n);
  }
  EXPECT_EQ(encodings, 1);
  for (const auto& [n, text] : objects) {
    if (text.find("TJ ET") == std::string::npos) continue;
    const std::string first = "/R" + std::to_string(fonts[0].objnum) + " 1 Tf ";
    const std::string second = "/R" + std::to_string(fonts[1].objnum) + " 1 Tf ";
    const std::size_t a = text.find(first), b = text.find(second);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // The run goes on in the second font, placed anew.
    EXPECT_TRUE(std::regex_search(text, std::regex("\\(\\\\377\\)\\] TJ (ET\r\nBT )?" + second +
                                                   "(1 0 0 1 [\\d.]+ [\\d.]+ Tm|-?[\\d.]+ -?[\\d.]+ Td) \\[\\(\\\\000\\)")))
        << text;
  }
}

TEST_F(PdfGlyphsProgramTest, ALineOfGlyphsIsOneTextObjectAndAPatternCellSelectsItsFont) {
  // "ab" on one line, "c" on the next in the same text object, "d" after a
  // colour change in a new one; a pattern cell showing text after the page
  // selected the font must select it in its own content.
  const auto objects = this->objects(
      "/Helvetica findfont 30 scalefont setfont 100 700 moveto (ab) show 100 650 moveto (c) show\n"
      "1 0 0 setrgbcolor (d) show\n"
      "/p << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 60 60] /XStep 60 /YStep 60 /PaintProc { pop\n"
      "  /Helvetica findfont 30 scalefont setfont 0 0 1 setrgbcolor 5 20 moveto (ab) show } >> matrix makepattern def\n"
      "p setpattern 0 0 600 300 rectfill showpage\n");
  expect_sound_work_file(pdf());
  const std::vector<TYPE3_FONT> fonts = type3_fonts(objects);
  ASSERT_EQ(fonts.size(), 1u);
  const std::string select = "BT /R" + std::to_string(fonts[0].objnum) + " 1 Tf 1 0 0 1 ";
  int pages = 0, cells = 0;
  for (const auto& [n, text] : objects) {
    if (text.find("TJ ET") == std::string::npos) continue;
    if (text.find("/PatternType") != std::string::npos) {
      ++cells;
      EXPECT_TRUE(std::regex_search(text, std::regex(select + "[\\d.]+ [\\d.]+ Tm \\[\\(\\\\000(\\)-?\\d+\\()?\\\\001\\)\\] TJ ET")))
          << text;
      continue;
    }
    ++pages;
    const std::regex lines(select + "100.0[\\d]* 699.9[\\d]* Tm \\[\\(\\\\000(\\)-?\\d+\\()?\\\\001\\)\\] TJ " +
                           "-?0(\\.\\d+)? -[45]\\d(\\.\\d+)? Td \\[\\(\\\\002\\)\\] TJ ET\r\n" +
                           "1 0 0 rg\r\nBT 1 0 0 1 [\\d.]+ 6[45]\\d\\.[\\d]* Tm \\[\\(\\\\003\\)\\] TJ ET\r\n");
    EXPECT_TRUE(std::regex_search(text, lines)) << text;
  }
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(cells, 1);
}

TEST_F(PdfGlyphsProgramTest, AWordIsOneStringAndOnlyItsSpacesAreAdjustments) {
  // Glyphs stand on whole device pixels while the pen moves by the true
  // advances: a letter whose pixel is within a pixel of the pen needs no
  // adjustment, so a word is one string and only the spaces (which have no
  // procedure) are gaps. Two lines of nine words in two sizes and fonts.
  const auto objects = this->objects(
      "/Times-Roman findfont 10 scalefont setfont 72 700 moveto (the quick brown fox jumps over the lazy dog) show\n"
      "/Helvetica findfont 13.7 scalefont setfont 72 680 moveto (the quick brown fox jumps over the lazy dog) show\n"
      "showpage\n");
  expect_sound_work_file(pdf());
  int runs = 0;
  for (const auto& [n, text] : objects) {
    // Each line: "... Tm [...] TJ" or, the second in the same text object, "... Td [...] TJ".
    static const std::regex line(" T[md] \\[(.*?)\\] TJ");
    for (auto l = std::sregex_iterator(text.begin(), text.end(), line); l != std::sregex_iterator(); ++l) {
      ++runs;
      const std::string run = (*l)[1];
      static const std::regex gap("\\)(-?\\d+)\\(");
      std::vector<long> gaps;
      for (auto it = std::sregex_iterator(run.begin(), run.end(), gap); it != std::sregex_iterator(); ++it)
        gaps.push_back(std::stol((*it)[1]));
      ASSERT_EQ(gaps.size(), 8u) << run;
      // A space's gap is its width, over two points at these sizes.
      for (long g : gaps) EXPECT_LT(g, -2000) << run;
    }
  }
  EXPECT_EQ(runs, 2);
}

TEST_F(PdfGlyphsProgramTest, AFailingGlyphProcedureLeavesNoCodeAndNoHalfWrittenFont) {
  // The glyph /bad draws, then fails; the good glyphs before and after are
  // codes 0 and 1 and the failed capture's marks are nowhere.
  const std::string source =
      "/T3 << /FontType 3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /Encoding 256 array\n"
      "  dup 97 /good put dup 98 /bad put dup 99 /other put\n"
      "  /BuildChar { exch begin Encoding exch get dup /bad eq { 100 0 0 0 100 100 setcachedevice\n"
      "    0 0 50 50 rectfill 0 0 moveto 1 0 div } { 100 0 0 0 100 100 setcachedevice\n"
      "    /good eq { 10 10 80 80 rectfill } { 50 50 40 0 360 arc fill } ifelse } ifelse end } >> definefont pop\n"
      "/T3 findfont 100 scalefont setfont 100 500 moveto (a) show { (b) show } stopped pop\n"
      "200 500 moveto (c) show 300 500 moveto (a) show showpage\n";
  const auto objects = this->objects(source);
  expect_sound_work_file(pdf());
  const std::vector<TYPE3_FONT> fonts = type3_fonts(objects);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].procedures.size(), 2u);
  EXPECT_EQ(fonts[0].last_char, 1);
  for (const auto& [n, text] : objects) EXPECT_EQ(text.find("50 50 l"), std::string::npos) << "object " << n;
  expect_text_renders_like_ghostscript(pdf(), source, {0});
}

TEST_F(PdfGlyphsProgramTest, TextPagesRenderLikeGhostscript) {
  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> words;
    std::vector<int> gs_pages;
  } cases[] = {
      {"standard fonts in colours and sizes",
       "/Times-Roman findfont 36 scalefont setfont 50 700 moveto (Glyphs of Type 3 fonts) show\n"
       "1 0 0 setrgbcolor /Helvetica-Bold findfont 24 scalefont setfont 50 600 moveto (Red Helvetica, bold.) show\n"
       "0 0 1 0 setcmykcolor /Courier findfont 18 scalefont setfont 50 500 moveto (Courier: 0123456789 {}()) show\n"
       "0.5 setgray /Palatino-Italic findfont 60 scalefont setfont 50 350 moveto (Ag) show showpage\n",
       {}, {0}},
      {"rotated, slanted and repeated text across pages",
       "/Helvetica findfont 30 scalefont setfont gsave 300 400 translate 0 30 330 { gsave rotate 20 0 moveto (rot) "
       "show grestore } for grestore\n"
       "/Helvetica findfont [30 0 10 30 0 0] makefont setfont 50 100 moveto (Slanted text) show showpage\n"
       "/Helvetica findfont 30 scalefont setfont 50 700 moveto (Slanted text, page two) show showpage\n",
       {}, {0, 1}},
      {"a Type 3 font of strokes and a clipped glyph",
       "/S << /FontType 3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /Encoding 256 array\n"
       "  dup 120 /x put /BuildChar { pop pop 100 0 -5 -5 105 105 setcachedevice 10 setlinewidth 1 setlinecap\n"
       "  0 0 moveto 100 100 lineto 0 100 moveto 100 0 lineto stroke } >> definefont pop\n"
       "/S findfont 60 scalefont setfont 100 600 moveto (xxx) show\n"
       "gsave 100 300 120 30 rectclip 100 300 moveto (xxx) show grestore 100 200 moveto (x) show showpage\n",
       {}, {0}},
      {"glyphs of the first page shown again after a dropped page that defined others",
       "/Helvetica findfont 40 scalefont setfont 100 100 moveto (one) show showpage 100 100 moveto (two) show "
       "showpage 100 100 moveto (tone) show showpage\n",
       {"/pages=1,3"}, {0, 2}},
      {"text on the second of three pages only", "/Helvetica findfont 40 scalefont setfont 100 100 moveto (one) show "
       "showpage 100 100 moveto (two) show showpage 100 100 moveto (three) show showpage\n",
       {"/pages=2"}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "/opdf");
    const auto r = convert(c.source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    expect_text_renders_like_ghostscript(pdf(), c.source, c.gs_pages);
  }
}

// ---- glyph bitmaps of the previews ----

// Text at 72 dpi: previews ("/pv", gray and CMYK) against Ghostscript's
// render within the text tolerance; the glyphs are stamped from coverage
// bitmaps, so black text on white has blended pixels at its edges (filled
// glyphs would give only full and empty pixels).
TEST_F(PdfGlyphsProgramTest, PreviewsStampGlyphBitmapsLikeGhostscriptRenders) {
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  const std::string text =
      "/Times-Roman findfont 36 scalefont setfont 50 700 moveto (Glyph bitmaps, 65 levels) show\n"
      "/Helvetica findfont 10 scalefont setfont 50 650 moveto (Small text: the quick brown fox jumps over) show\n"
      "/Helvetica-Bold findfont 120 scalefont setfont 50 450 moveto (Wg) show\n"
      "/Courier findfont 18 scalefont setfont gsave 300 300 translate 0 45 315 { gsave rotate 10 0 moveto (turn) "
      "show grestore } for grestore\n"
      "/Times-Italic findfont 30 scalefont setfont 50 100 moveto (again again again) show showpage\n";
  const struct {
    const char* name;
    std::string source;
    q5::testing::RASTER_MODE mode;
  } cases[] = {
      {"black text in gray", text, q5::testing::RASTER_MODE::gray},
      {"coloured text in CMYK", "0 0.8 0.6 0.1 setcmykcolor\n" + text, q5::testing::RASTER_MODE::cmyk},
      {"the same text on a second page, stamped from the bitmaps the first page captured",
       text + "0 0 0 1 setcmykcolor\n" + text, q5::testing::RASTER_MODE::cmyk},
      {"gray text over a dark box in gray",
       "0.3 setgray 0 600 612 150 rectfill 0.9 setgray\n" + text, q5::testing::RASTER_MODE::gray},
      {"a Type 3 font of stencil-image glyphs",
       "/B << /FontType 3 /FontMatrix [0.1 0 0 0.1 0 0] /FontBBox [0 0 10 10] /Encoding 256 array dup 65 /A put\n"
       "/BuildChar { pop pop 10 0 0 0 8 8 setcachedevice 8 8 true [1 0 0 1 0 0] {<183C66C3FFC3C3C3>} imagemask }\n"
       ">> definefont pop /B findfont 80 scalefont setfont 100 500 moveto (AAA) show\n"
       "0.5 setgray 100 300 moveto (AA) show /B findfont 9 scalefont setfont 100 100 moveto (AAAA) show showpage\n",
       q5::testing::RASTER_MODE::gray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RENDER_SETUP setup;
    setup.mode = c.mode;
    std::string error;
    const std::vector<RASTER_IMAGE> reference = q5::testing::render_with_ghostscript(c.source, setup, &error);
    ASSERT_FALSE(reference.empty()) << error;
    const std::vector<RASTER_IMAGE> ours = q5::testing::render_previews_with_q5(Q5_BINARY, c.source, setup, &error);
    ASSERT_EQ(ours.size(), reference.size()) << error;
    for (std::size_t page = 0; page < ours.size(); ++page) {
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[page], ours[page], 64);
      EXPECT_TRUE(diff.same_size) << "page " << page << ": " << diff.text();
      EXPECT_LE(diff.differing_share(), 0.02) << "page " << page << ": " << diff.text();
    }
    if (c.mode == q5::testing::RASTER_MODE::gray && c.name[0] == 'b') {
      std::size_t blended = 0;
      for (std::uint8_t v : ours[0].pixels) blended += v > 16 && v < 240;
      EXPECT_GT(blended, 500u);
    }
  }
}

}  // namespace
