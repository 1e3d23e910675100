// The PDF writer as q5 runs it ("/opdf"): each fixture is converted in a
// folder of its own (q5 writes beside its input), and the file must pass
// `qpdf --check`, carry the work-file stamp for the PDF library, and render
// in pdftoppm like Ghostscript renders the PostScript. The content itself
// is checked where the writer's choices show (clip groups, closing lines,
// stroke matrices, dashes), and the failures must leave no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "pdfio/Document.h"
#include "pdfio/Object.h"
#include "pdfio/Stream.h"
#include "platform/TempFolder.h"
#include "q5/devices/preview/PreviewFile.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;
using q5::testing::RENDER_SETUP;
using q5::testing::expect_renders_like_ghostscript;
using q5::testing::expect_sound_work_file;

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  names.erase("q5.out");
  names.erase("q5.err");
  return names;
}

struct PdfWriterProgramTest : q5::testing::PDF_PROGRAM_TEST {};

struct Fixture {
  const char* name;
  const char* source;
  std::vector<std::string> words;
  std::vector<int> gs_pages;
};

const Fixture kFixtures[] = {
    {"fills",
     "0.2 setgray 50 50 200 150 rectfill\n"
     "1 0 0 setrgbcolor 300 100 moveto 500 100 lineto 400 300 lineto closepath fill\n"
     "0 0.5 1 0 setcmykcolor 100 400 moveto 100 600 200 600 200 400 curveto 150 350 lineto fill\n"
     "showpage\n",
     {},
     {0}},
    {"even-odd",
     "/star { 300 400 moveto 4 { 144 rotate 0 -200 rlineto } repeat closepath } def\n"
     "gsave 300 400 translate -300 -400 translate star eofill grestore\n"
     "0.5 setgray 100 100 moveto 300 100 lineto 300 300 lineto 100 300 lineto closepath\n"
     "150 150 moveto 250 150 lineto 250 250 lineto 150 250 lineto closepath eofill\n"
     "showpage\n",
     {},
     {0}},
    {"clip-changes",
     "gsave 100 100 300 300 rectclip 0 0 1 setrgbcolor 0 0 612 792 rectfill grestore\n"
     "gsave newpath 300 500 120 0 360 arc clip 0.3 setgray 0 0 612 792 rectfill\n"
     "0 setgray 250 300 100 100 rectfill grestore\n"
     "gsave 50 650 100 100 rectclip 200 650 100 100 rectclip 0 setgray 0 0 612 792 rectfill grestore\n"
     "1 0 0 setrgbcolor 450 50 100 100 rectfill\n"
     "showpage\n",
     {},
     {0}},
    {"strokes-under-scales",
     "gsave 3 1 scale 4 setlinewidth newpath 60 200 40 0 360 arc stroke grestore\n"
     "gsave 300 500 translate 30 rotate 1 0.3 scale 10 setlinewidth 0 0 moveto 200 0 lineto stroke grestore\n"
     "gsave 100 600 translate 0.5 2 scale 6 setlinewidth 0 0 moveto 100 50 lineto stroke grestore\n"
     "showpage\n",
     {},
     {0}},
    {"dashes-caps-joins",
     "12 setlinewidth [30 10] 0 setdash 50 700 moveto 550 700 lineto stroke\n"
     "[20 10 5 10] 15 setdash 50 650 moveto 550 650 lineto stroke [] 0 setdash\n"
     "0 1 2 { dup setlinecap dup setlinejoin 150 mul 100 add dup 300 moveto dup 80 add 500 lineto 120 add 300 "
     "lineto stroke } for\n"
     "2 setlinecap 20 setlinewidth 100 150 moveto 500 150 lineto stroke\n"
     "showpage\n",
     {},
     {0}},
    {"closing-lines",
     "10 setlinewidth 1 setlinejoin 100 100 moveto 300 100 lineto 300 300 lineto 100 300 lineto 100 100 lineto "
     "closepath stroke\n"
     "0 setlinejoin 350 100 moveto 550 100 lineto 550 300 lineto 350 300 lineto 350 100 lineto stroke\n"
     "0.5 setgray 100 400 moveto 300 400 lineto 300 600 lineto 100 600 lineto 100 400 lineto closepath fill\n"
     "showpage\n",
     {},
     {0}},
    {"device-colours",
     "0 1 9 { dup 0.1 mul setgray 50 mul 50 add 50 40 40 rectfill } for\n"
     "0 1 9 { dup 0.1 mul 1 exch sub 0.5 2 index 0.1 mul setrgbcolor 50 mul 50 add 150 40 40 rectfill } for\n"
     "0 1 9 { dup 0.1 mul 0 0 2 index 0.05 mul setcmykcolor 50 mul 50 add 250 40 40 rectfill } for\n"
     "1 0 setlinewidth 0 0 1 0 setcmykcolor 50 400 moveto 550 420 lineto stroke\n"
     "showpage\n",
     {},
     {0}},
    {"separation-and-devicen",
     "[/Separation /Spot /DeviceCMYK { dup 0.2 mul exch 0 exch 0.5 mul 0 }] setcolorspace\n"
     "0.8 setcolor 100 100 200 200 rectfill 0.3 setcolor 350 100 100 100 rectfill\n"
     "[/DeviceN [/A /B] /DeviceRGB { 1 exch sub exch 1 exch sub 0.5 }] setcolorspace\n"
     "0.2 0.9 setcolor 100 400 150 150 rectfill 1 0 setcolor 300 400 150 150 rectfill\n"
     "[/Indexed [/Separation (Name 2) /DeviceGray { 1 exch sub }] 1 <00FF>] setcolorspace 1 setcolor\n"
     "100 650 100 50 rectfill\n"
     "showpage\n",
     {},
     {0}},
    {"white-paint",
     "1 setgray 0 0 612 792 rectfill\n"
     "0 setgray 100 100 400 400 rectfill 1 setgray 200 200 200 200 rectfill 1 1 1 setrgbcolor 150 150 50 50 "
     "rectfill\n"
     "showpage\n",
     {},
     {0}},
    {"unselected-pages",
     "0 0 200 200 rectfill showpage 0.5 setgray 300 300 100 100 rectfill showpage 200 200 moveto 400 600 lineto "
     "stroke showpage\n",
     {"/pages=2"},
     {1}},
    {"erased-page",
     "0 0 1 setrgbcolor 0 0 612 792 rectfill erasepage 0.3 setgray 100 100 200 300 rectfill showpage\n"
     "0 0 400 400 rectfill erasepage showpage 0 setgray 50 50 100 100 rectfill showpage\n",
     {"/pages=1,3"},
     {0, 2}},
};

TEST_F(PdfWriterProgramTest, FixturesPassQpdfCarryTheStampAndRenderLikeGhostscript) {
  tessel::testing::CaseSample sample("fixtures");
  for (const Fixture& f : kFixtures) {
    if (!sample.take()) continue;
    SCOPED_TRACE(f.name);
    std::vector<std::string> words = f.words;
    words.insert(words.begin(), "/opdf");
    fs::remove(pdf());
    const auto r = convert(f.source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_TRUE(fs::exists(pdf())) << r.err;
    expect_sound_work_file(pdf());
    expect_renders_like_ghostscript(pdf(), f.source, f.gs_pages);
    // Only the input and the document are left (no temporary file).
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.pdf", "job.ps"}));
  }
}

TEST_F(PdfWriterProgramTest, CorpusFilesConvertAndRenderLikeGhostscript) {
  const fs::path corpus = q5::testing::corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  // The plain PDF output, and Tessel's work-file line on the files its
  // demonstration takes.
  const std::vector<std::string> work_line = {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"};
  const struct {
    const char* name;
    std::vector<std::string> words;
  } runs[] = {{"tiger.eps", {"/opdf"}},    {"doretree.ps", {"/opdf"}}, {"snowflak.ps", {"/opdf"}},
              {"vasarely.ps", {"/opdf"}},  {"spots.ps", {"/opdf"}},    {"tiger.eps", work_line},
              {"vasarely.ps", work_line},  {"spots.ps", work_line}};
  tessel::testing::CaseSample sample("corpus conversions");
  for (const auto& run : runs) {
    if (!sample.take()) continue;
    const char* name = run.name;
    SCOPED_TRACE(std::string(name) + " " + run.words.back());
    ASSERT_TRUE(fs::exists(corpus / name)) << "missing from the corpus";
    const std::string source = q5::testing::file_bytes(corpus / name);
    fs::remove(pdf());
    const auto r = convert(source, run.words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    // Dense artwork with hairlines: the two renderers' rules for the pixels
    // a thin stroke touches differ along edges (Ghostscript rendering this
    // PDF differs from its own PostScript raster of tiger by about 1 % too),
    // so the share is that of the corpus comparisons, with nothing off
    // inside a shape.
    expect_renders_like_ghostscript(pdf(), source, {0}, {.share = 0.02});
  }
}

// The content stream of job.pdf, written uncompressed.
std::string content_of(PdfWriterProgramTest& t, const std::string& source) {
  fs::remove(t.pdf());
  const auto r = t.convert(source, {"/opdf", "//DeflatePDF=0"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string text = q5::testing::file_bytes(t.pdf());
  EXPECT_EQ(text.find("/FlateDecode"), std::string::npos);
  const std::size_t start = text.find("stream\r\n"), end = text.find("endstream");
  if (start == std::string::npos || end == std::string::npos) return {};
  return text.substr(start + 8, end - start - 8);
}

TEST_F(PdfWriterProgramTest, ContentIsWrittenOnlyWhereTheTrackedStateChanged) {
  const struct {
    const char* name;
    const char* source;
    std::vector<const char*> present;  // in this order
    std::vector<const char*> absent;
  } cases[] = {
      {"a clip change closes the group, opens another and writes the colour set inside the old one again",
       "0 0 100 100 rectclip 0.5 setgray 0 0 50 50 rectfill 0.2 setgray 0 0 40 40 rectfill initclip\n"
       "0 0 200 200 rectclip 10 10 20 20 rectfill showpage\n",
       {"0.5 g\r\nq\r\n", "W n\r\n", "f\r\n0.2 g\r\n", "f\r\nQ\r\n0.2 g\r\nq\r\n", "200 0 l\r\n", "W n\r\n",
        "f\r\nQ\r\n"},
       {}},
      {"a stroked rectangle closed back to its start: the last line is a comment and h closes it",
       "newpath 10 10 moveto 110 10 lineto 110 110 lineto 10 110 lineto 10 10 lineto closepath stroke showpage\n",
       {"10 10 m\r\n110 10 l\r\n110 110 l\r\n10 110 l\r\n% 10 10 l\r\nh\r\nS\r\n"},
       {}},
      {"the same rectangle filled: the line is written and no h",
       "newpath 10 10 moveto 110 10 lineto 110 110 lineto 10 110 lineto 10 10 lineto closepath fill showpage\n",
       {"10 110 l\r\n10 10 l\r\nf\r\n"},
       {"h\r\n"}},
      {"a CTM scaling x by 2 strokes under a matrix",
       "gsave 2 1 scale 10 10 moveto 100 10 lineto stroke grestore showpage\n",
       {"q 1.414213 0 0 0.707106 0 0 cm \r\n", "S Q\r\n"},
       {}},
      {"a dash at user scale 1 and line parameters once while unchanged",
       "[3 2] 0 setdash 10 10 moveto 100 10 lineto stroke 10 20 moveto 100 20 lineto stroke showpage\n",
       {"[3 2 ]0 d\r\n1 w\r\n", "W n\r\n10 10 m\r\n100 10 l\r\nS\r\n10 20 m\r\n100 20 l\r\nS\r\n"},
       {}},
      {"an overprint change between two fills of one colour reaches the second fill",
       "0 0 1 0 setcmykcolor 0 0 10 10 rectfill true setoverprint 20 20 10 10 rectfill showpage\n",
       {"0 0 1 0 k\r\n", "f\r\n/R", " gs\r\n", "20 20 m\r\n"},
       {}},
      {"the \"0 g\" of a refused stroke colour makes the next fill write its colour again",
       "0.5 setgray 0 0 10 10 rectfill gsave { [/DeviceN [/a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p /q] "
       "/DeviceGray {17 array astore pop 0}] setcolorspace 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 setcolor "
       "0 0 moveto 100 100 lineto stroke } stopped pop grestore 20 20 10 10 rectfill showpage\n",
       {"0.5 g\r\n", "% error writing /Separation space\r\n0 g\r\n", "0.5 g\r\n", "20 20 m\r\n"},
       {}},
      {"the colour is written once for two fills",
       "0 0 1 0 setcmykcolor 0 0 10 10 rectfill 20 20 10 10 rectfill showpage\n",
       {"0 0 1 0 k\r\n", "f\r\n", "f\r\n"},
       {"k\r\n20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = content_of(*this, c.source);
    std::size_t at = 0;
    for (const char* piece : c.present) {
      const std::size_t found = content.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing \"" << piece << "\" in\n" << content;
      at = found + std::string(piece).size();
    }
    for (const char* piece : c.absent) EXPECT_EQ(content.find(piece), std::string::npos) << content;
  }
}

TEST_F(PdfWriterProgramTest, SpotColorantsAreListedAndMakeTheLetter) {
  const struct {
    const char* source;
    const char* used;    // the page's /UsedSeparations, or "" when absent
    const char* letter;  // the page's entry in the document's /Pages
  } cases[] = {
      {"[/Separation /Spot /DeviceGray {1 exch sub}] setcolorspace 1 setcolor 0 0 10 10 rectfill "
       "0 0 0 1 setcmykcolor 20 20 10 10 rectfill showpage\n",
       "/UsedSeparations[/Spot/Black]", "(C)"},
      {"[/DeviceN [/A (B c) /None] /DeviceGray {pop pop pop 0}] setcolorspace 1 1 1 setcolor 0 0 10 10 rectfill "
       "showpage\n",
       "/UsedSeparations[/A/B#20c]", "(C)"},
      // All prints on every plate; None on none, so the page is not composite.
      {"[/Separation /All /DeviceGray {1 exch sub}] setcolorspace 1 setcolor 0 0 10 10 rectfill showpage\n",
       "/UsedSeparations[/Cyan/Magenta/Yellow/Black]", "(C)"},
      {"[/Separation /None /DeviceGray {1 exch sub}] setcolorspace 1 setcolor 0 0 10 10 rectfill showpage\n", "",
       "(S)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove(pdf());
    const auto r = convert(c.source, {"/opdf", "//DeflatePDF=0"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    if (*c.used) {
      EXPECT_NE(text.find(std::string(c.used) + ">>"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("/UsedSeparations"), std::string::npos);
    }
    EXPECT_NE(text.find(std::string(" 0 R 1 ") + c.letter + "]"), std::string::npos);
  }
}

// A shading marks the page as any painting does: its colours make the
// page's letter and its area joins the page's box. A page of a CMYK
// gradient and black text was a Black plate ("(S)") whose box held the
// text alone.
TEST_F(PdfWriterProgramTest, ShadingsMarkTheLetterAndTheBox) {
  const std::string text = "/Helvetica findfont 20 scalefont setfont 0 setgray 400 400 moveto (Hi) show\n";
  const struct {
    const char* source;
    const char* box;     // the page's /BBox, in points
    const char* letter;  // the page's entry in the document's /Pages
  } cases[] = {
      {"gsave 100 100 200 300 rectclip << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [100 0 300 0]\n"
       "  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 1 0 0] /N 1 >> >> shfill grestore\n",
       "/BBox[100 100 ", "(C)"},
      // A mesh covers its triangles, a function-based shading its domain.
      {"<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 50 60 1 0 0  0 250 60 0 1 0  0 150 200 0 0 1] >> "
       "shfill\n",
       "/BBox[50 60 ", "(C)"},
      {"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [100 0 0 50 70 80]\n"
       "  /Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8\n"
       "    /DataSource <00FF8040> >> >> shfill\n",
       "/BBox[70 80 ", "(S)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"/opdf"}, std::vector<std::string>{"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}}) {
      std::vector<std::string> all = words;
      all.emplace_back("//DeflatePDF=0");
      const auto r = convert(c.source + text + "showpage\n", all);
      ASSERT_EQ(r.status, 0) << r.err << r.out;
      expect_sound_work_file(pdf());
      const std::string bytes = q5::testing::file_bytes(pdf());
      EXPECT_NE(bytes.find(c.box), std::string::npos) << words.back();
      EXPECT_NE(bytes.find(std::string(" 0 R 1 ") + c.letter + "]"), std::string::npos) << words.back();
    }
  }
}

// The document's /TrimInfo over pages whose boxes a program states
// (statusdict addtrimpoint, kind 3) or that have no crop marks (kind 0).
TEST_F(PdfWriterProgramTest, TrimSummaries) {
  const auto page = [](const char* w, const char* h) {
    return std::string("statusdict begin 10 10 addtrimpoint ") + w + " 10 add " + h +
           " 10 add addtrimpoint end 0 0 5 5 rectfill showpage\n";
  };
  const std::string no_marks = "0 0 5 5 rectfill showpage\n";
  const struct {
    std::string source;
    std::vector<std::string> words;
    const char* summary;
    const char* first_page;
  } cases[] = {
      {page("595.28", "841.89") + page("595.28", "841.895"), {"/findtrim"}, "/TrimInfo[595.28 841.89 ]",
       "/TrimInfo[3 10 10 605.28 851.89 ]"},
      {page("595.28", "841.89") + page("595.28", "841.895") + page("600", "841.89"), {"/findtrim"},
       "/TrimInfo(mixed)", nullptr},
      {page("595.28", "841.89") + no_marks, {"/findtrim"}, "/TrimInfo(mixed)", nullptr},
      {no_marks, {"/findtrim"}, "/TrimInfo(none)", "/TrimInfo[0 0 0 0 0 ]"},
      // With the finder off no page carries /TrimInfo.
      {page("595.28", "841.89"), {}, "/TrimInfo(none)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove(pdf());
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"/opdf", "//DeflatePDF=0"});
    const auto r = convert(c.source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    EXPECT_NE(text.find(std::string(c.summary) + "\r\n/Count"), std::string::npos) << text;
    if (c.first_page) {
      EXPECT_NE(text.find(c.first_page), std::string::npos) << text;
    }
    if (c.words.empty()) {
      EXPECT_EQ(text.find("/TrimInfo["), std::string::npos);
    }
  }
}

// A document named like its input would replace the file being converted:
// the run fails and the input stays as it was.
TEST_F(PdfWriterProgramTest, AnOutputThatWouldReplaceTheInputIsRefused) {
  const std::string program = "0 0 100 100 rectfill showpage\n";
  q5_test::write_file(pdf(), program);  // PostScript named job.pdf: its output is job.pdf
  const auto r = q5_test::run_q5(folder(), {"/opdf", "job.pdf"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("is the input file"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(q5::testing::file_bytes(pdf()), program);
  for (const auto& e : fs::directory_iterator(folder()))
    EXPECT_TRUE(e.path().filename() == "job.pdf" || e.path().filename() == "config" ||
                e.path().extension() == ".out" || e.path().extension() == ".err")
        << e.path();
}

// "/getbox" wants the first page's box only: the run ends after page 1 and
// the page keeps its trim information but no paths.
TEST_F(PdfWriterProgramTest, GetboxEndsTheRunAfterTheFirstPage) {
  std::string source;
  for (const char* w : {"595.28", "500", "400"})
    source += std::string("statusdict begin 10 10 addtrimpoint ") + w +
              " 10 add 851.89 addtrimpoint end 0 0 5 5 rectfill showpage\n";
  const auto r = convert(source, {"/getbox", "/opdf", "//DeflatePDF=0"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  expect_sound_work_file(pdf());
  const std::string text = q5::testing::file_bytes(pdf());
  EXPECT_NE(text.find("/TrimInfo[3 10 10 605.28 851.89 ]"), std::string::npos) << text;
  EXPECT_NE(text.find("/TrimInfo[595.28 841.89 ]\r\n/Count 1"), std::string::npos) << text;
  EXPECT_EQ(text.find(" re\n"), std::string::npos) << text;
}

// Preview levels: full size, then halvings while a side reaches MinMIPDim,
// which is at least 32.
TEST_F(PdfWriterProgramTest, PreviewLevels) {
  const struct {
    const char* setting;
    std::vector<std::string> sizes;  // width x height of each level
  } cases[] = {
      {"//MinMIPDim=64", {"500x700", "250x350", "125x175", "63x88"}},
      {"//MinMIPDim=10", {"500x700", "250x350", "125x175", "63x88", "32x44"}},
      {"//MinMIPDim=32", {"500x700", "250x350", "125x175", "63x88", "32x44"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    fs::remove(pdf());
    q5_test::write_file(folder() / "job.ps", "0 0 100 100 rectfill showpage\n");
    const auto r = q5_test::run_q5(folder(), {"/ppdf", "//DeflatePDF=0", c.setting, "/x=.500", "/y=.700",
                                            "/nosetpage", "job.ps"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    std::vector<std::string> sizes;
    for (std::size_t at = text.find("/Subtype/Image"); at != std::string::npos;
         at = text.find("/Subtype/Image", at + 1)) {
      const std::size_t w = text.find("/Width ", at) + 7, h = text.find("/Height ", at) + 8;
      sizes.push_back(text.substr(w, text.find('\r', w) - w) + "x" + text.substr(h, text.find('\r', h) - h));
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_NE(text.find("/ColorSpace/DeviceGray"), std::string::npos);
  }
  // A colour page of a CMYK run is filed as RGB, a neutral one as gray.
  const struct {
    const char* source;
    const char* space;
  } pages[] = {{"0 1 1 0 setcmykcolor 0 0 100 100 rectfill showpage\n", "/ColorSpace/DeviceRGB"},
               {"0 0 0 1 setcmykcolor 0 0 100 100 rectfill showpage\n", "/ColorSpace/DeviceGray"}};
  for (const auto& p : pages) {
    fs::remove(pdf());
    q5_test::write_file(folder() / "job.ps", p.source);
    const auto r = q5_test::run_q5(folder(), {"/ppdf", "/colorseparation", "job.ps"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    EXPECT_NE(text.find(p.space), std::string::npos) << p.source;
    EXPECT_EQ(text.find("/ColorSpace/DeviceCMYK"), std::string::npos) << p.source;
  }
}

TEST_F(PdfWriterProgramTest, WhitePaintStartsNoPage) {
  const char* white = "1 setgray 0 0 100 100 rectfill showpage\n";
  auto r = convert(white, {"/opdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_sound_work_file(pdf());
  EXPECT_NE(q5::testing::file_bytes(pdf()).find("/BBox[0 0 0 0 ]"), std::string::npos);
  // Under "/noempty" the page is not written, and no page means no file.
  fs::remove(pdf());
  r = convert(white, {"/opdf", "/noempty"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.ps"}));
  // No selected page written: no file either.
  r = convert("0 0 100 100 rectfill showpage\n", {"/opdf", "/pages=5"});
  EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.ps"}));
}

TEST_F(PdfWriterProgramTest, FailuresLeaveNoFile) {
  // An output folder that does not exist.
  auto r = convert("0 0 100 100 rectfill showpage\n", {"/opdf", "/o=" + (folder() / "missing" / "out").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Cannot create output file"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("ioerror"), std::string::npos) << r.out;
  EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.ps"}));
  // An update needs a PDF to update.
  r = convert("0 0 100 100 rectfill showpage\n", {"/spdf"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("/spdf needs PDF input"), std::string::npos) << r.out;
  EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.ps"}));
}

// A mesh the work file cannot hold (a DeviceN of more colorants than PDF
// readers take) is an error that names what failed and sets the exit
// status; the page before it stays whole.
TEST_F(PdfWriterProgramTest, AnUnwritableMeshEndsTheRunAndKeepsTheEarlierPages) {
  std::string names, pops, tints;
  for (int i = 1; i <= 33; ++i) {
    names += "/C" + std::to_string(i) + " ";
    if (i <= 32) pops += "pop ";
    tints += "0.5 ";
  }
  const std::string first = "0.5 setgray 100 100 200 200 rectfill 0 0 1 setrgbcolor 350 400 100 100 rectfill showpage\n";
  const std::string mesh = "<< /ShadingType 4 /ColorSpace [/DeviceN [" + names + "] /DeviceGray {" + pops +
                           "}]\n  /DataSource [0 10 10 " + tints + " 0 200 10 " + tints + " 0 100 200 " + tints +
                           "] >> shfill\n0 setgray 300 300 50 50 rectfill showpage\n";
  const auto r = convert(first + mesh, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("error writing /Separation space"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("undefinedresult"), std::string::npos) << r.out;
  expect_sound_work_file(pdf());
  std::string error;
  const std::vector<RASTER_IMAGE> theirs = q5::testing::render_with_ghostscript(first, RENDER_SETUP{}, &error);
  const std::vector<RASTER_IMAGE> ours = q5::testing::render_pdf_with_pdftoppm(pdf(), RENDER_SETUP{}, &error);
  ASSERT_EQ(theirs.size(), 1u) << error;
  ASSERT_GE(ours.size(), 1u) << error;
  const q5::testing::RASTER_DIFF d = q5::testing::compare_rasters(theirs[0], ours[0], 1);
  EXPECT_TRUE(d.same_size);
  EXPECT_LE(d.differing_share(), 0.01) << d.text();
}

TEST_F(PdfWriterProgramTest, ASingularStrokeIsAnErrorOfThatStrokeOnly) {
  const auto r = convert(
      "{ gsave 1 0 scale 10 10 moveto 100 100 lineto stroke grestore } stopped { (refused) = } if\n"
      "0 0 100 100 rectfill showpage\n",
      {"/opdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
  expect_sound_work_file(pdf());
}

// An output name that is there but is no file (a FIFO, or a link to one)
// is refused with the reason: it stays a FIFO and no temporary is left.
TEST_F(PdfWriterProgramTest, AnOutputThatIsNoFileIsRefused) {
  const fs::path fifo = folder() / "out.pdf", link = folder() / "link.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("out.pdf", link);
  for (const fs::path& target : {fifo, link}) {
    const auto r = convert("0 0 100 100 rectfill showpage\n", {"/opdf", "/o=" + target.string()});
    EXPECT_NE(r.status, 0) << target;
    EXPECT_NE(r.err.find("Cannot create output file: " + target.string() + ": it is not a file"), std::string::npos)
        << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.ps"})) << target << ": no temporary";
  }
}

TEST_F(PdfWriterProgramTest, AnExistingOutputIsReplacedAndOutputtypeIsPDF) {
  std::ofstream(folder() / "job.pdf") << "old";
  const auto r = convert("statusdict /outputtype get == 0 0 10 10 rectfill showpage\n", {"/opdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("/PDF"), std::string::npos) << r.out;
  expect_sound_work_file(pdf());
}

}  // namespace

namespace {

TEST_F(PdfWriterProgramTest, MarksOfPSBeginPageJoinThePageAndPreviewsGoToTheWriter) {
  // PSBeginPage runs inside the page start and paints: its mark belongs to
  // the page being started, not to another page of its own.
  const std::string source =
      "<< /PSBeginPage { 0 0 1 setrgbcolor 0 0 50 50 rectfill } >> setpagedevice\n"
      "0 setgray 100 100 50 50 rectfill showpage 0 setgray 200 200 50 50 rectfill showpage\n";
  for (const char* device : {"/opdf", "/ppdf"}) {
    SCOPED_TRACE(device);
    fs::remove(pdf());
    const auto r = convert(source, {device});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_sound_work_file(pdf());
    // Ghostscript knows no PSBeginPage: the pages are read back instead,
    // each with PSBeginPage's blue corner and its own black square.
    std::string error;
    const std::vector<RASTER_IMAGE> pages = q5::testing::render_pdf_with_pdftoppm(pdf(), RENDER_SETUP{}, &error);
    ASSERT_EQ(pages.size(), 2u) << error;
    for (int i = 0; i < 2; ++i) {
      const RASTER_IMAGE& page = pages[i];
      EXPECT_GT(*page.at(25, page.height - 25), 10) << i;
      EXPECT_LT(*page.at(25, page.height - 25), 60) << i;
      EXPECT_EQ(*page.at(125 + 100 * i, page.height - 125 - 100 * i), 0) << i;
      EXPECT_EQ(*page.at(125 + 100 * (1 - i), page.height - 125 - 100 * (1 - i)), 255) << i;
    }
    // With the preview sub-device the previews are the writer's: no TIFF
    // files beside the input.
    EXPECT_EQ(files_in(folder()), (std::set<std::string>{"job.pdf", "job.ps"}));
  }
}

}  // namespace

namespace {

std::string source_file(const std::string& relative) {
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  const fs::path path = fs::path(root ? root : "../..") / relative;
  EXPECT_TRUE(fs::exists(path)) << path << " (TESSEL_SOURCE_DIR names the checkout)";
  return q5_test::read_file(path);
}

// The work-file line ("/colorseparation /r=2540 /findtrim /ppdf") on two
// pages of calibrated colours, spot and two-colorant colours, screens and
// transfer functions: a sound file that renders like the PostScript, with
// each kind of object written the way its procedure allows.
TEST_F(PdfWriterProgramTest, TheWorkFileLineWritesCalibratedSpotScreenAndTransferObjects) {
  const std::string source = source_file("q5/devices/tests/data/two-page-work.ps");
  const auto r = convert(source, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "//DeflatePDF=0"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  expect_sound_work_file(pdf());
  expect_renders_like_ghostscript(pdf(), source, {0, 1});
  const std::string text = q5::testing::file_bytes(pdf());
  for (const char* piece : {
           "[/CalRGB<</Gamma[2.2 2.2 2.2 ]/Matrix[0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505 ]"
           "/WhitePoint[0.9505 1 1.089 ]>>]",
           "[/CalGray<</Gamma 2.2/WhitePoint[0.9505 1 1.089 ]>>]",
           " cs 0.8 0.3 0.1 sc\r\n",
           " cs 0.5 sc\r\n",
           // calculator tint transforms and transfer functions
           "stream\r\n{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0 }\r\n",
           "{1 exch sub}",
           "{dup mul }",
           // sampled ones: two inputs on 33 points each, three on 9
           "/FunctionType 0/Size[33 33 ]/BitsPerSample 16\r\n/Domain[0 1 0 1 ]\r\n/Range[0 1 0 1 0 1 0 1 ]",
           "/FunctionType 0/Size[9 9 9 ]/BitsPerSample 16\r\n/Domain[0 1 0 1 0 1 ]\r\n/Range[0 1 0 1 0 1 0 1 ]",
           "[/DeviceN [/Gold /Teal ] /DeviceCMYK ",
           "[/DeviceN [/Cyan /Magenta /Gold ] /DeviceCMYK ",
           // the spot colour over a calibrated alternative
           "[/Separation /Gold ",
           // a standard spot function by name, another sampled over the cell
           "/Frequency 133 /Angle 45 /SpotFunction /SimpleDot>>>>",
           "/FunctionType 0/Size[33 33]/BitsPerSample 16\r\n/Domain[-1 1 -1 1 ]\r\n/Range[-1 1 ]",
           "/Frequency 80 /Angle 30 /SpotFunction ",
           "/ScreenList[133 45 80 30 0 0 ]",
           "/UsedSeparations[/Gold/Teal/Black/DeviceRGB]",
           "/UsedSeparations[/Gold/Cyan/Magenta/Black]",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << "missing " << piece;
  }
  // Each page's full-size preview is the page as the raster helper renders
  // it in CMYK at 72 dpi, through the preview's CMYK-to-RGB table.
  RENDER_SETUP cmyk;
  cmyk.mode = q5::testing::RASTER_MODE::cmyk;
  std::string error;
  const std::vector<RASTER_IMAGE> cmyk_pages = q5::testing::render_with_q5(Q5_RASTER, source, cmyk, &error);
  ASSERT_EQ(cmyk_pages.size(), 2u) << error;
  std::size_t at = 0;
  for (int p = 0; p < 2; ++p) {
    at = text.find("/Subtype/Image\r\n/Width 612\r\n/Height 792\r\n/BitsPerComponent 8\r\n/ColorSpace/DeviceRGB",
                   at + 1);
    ASSERT_NE(at, std::string::npos) << "page " << p + 1;
    const std::size_t data = text.find("stream\r\n", at) + 8;
    RASTER_IMAGE preview, expected;
    preview.width = expected.width = 612;
    preview.height = expected.height = 792;
    preview.mode = expected.mode = q5::testing::RASTER_MODE::rgb;
    ASSERT_LE(data + 612 * 792 * 3, text.size());
    preview.pixels.assign(text.begin() + static_cast<std::ptrdiff_t>(data),
                          text.begin() + static_cast<std::ptrdiff_t>(data + 612 * 792 * 3));
    expected.pixels.resize(preview.pixels.size());
    ASSERT_EQ(cmyk_pages[p].width, 612);
    ASSERT_EQ(cmyk_pages[p].height, 792);
    q5::pvw_cmyk_to_rgb(expected.pixels.data(), cmyk_pages[p].pixels.data(), 612 * 792);
    const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(expected, preview, 32);
    EXPECT_LE(diff.differing_share(), 0.01) << "page " << p + 1 << ": " << diff.text();
  }

  // The spot colour's alternative, a CIEBasedA whose matrix is not its
  // white point (no CalGray), is Lab: its transform sampled through the
  // conversion over Lab's ranges.
  const std::size_t lab = text.find("[/Lab");
  ASSERT_NE(lab, std::string::npos);
  const std::size_t object_start = text.rfind("\n", text.rfind(" 0 obj", lab)) + 1;
  const std::string lab_number = text.substr(object_start, text.find(' ', object_start) - object_start);
  EXPECT_NE(text.find("[/Separation /Gold " + lab_number + " 0 R "), std::string::npos) << lab_number;
  EXPECT_NE(text.find("/Size[256 ]/BitsPerSample 16\r\n/Domain[0 1 ]\r\n/Range[0 100 -128 127 -128 127 ]"),
            std::string::npos);
}

// A tint transform (and a transfer function) is calculator code when it
// is made of numbers, booleans and calculator operators, names standing for
// their values; anything else is sampled, 256 points for one input.
TEST_F(PdfWriterProgramTest, ProceduresAreCalculatorCodeOrSampled) {
  const struct {
    const char* tint;
    const char* written;  // the code, or "" for a sampled function
  } cases[] = {
      {"{1 exch sub}", "{1 exch sub }"},
      {"{dup 0.5 gt {pop 1} if}", "{dup 0.5 gt {pop 1 } if }"},
      {"{dup 0.5 lt {2 mul} {pop 1} ifelse}", "{dup 0.5 lt {2 mul } {pop 1 } ifelse }"},
      {"{k mul}", "{0.25 mul }"},
      {"{inv}", "{1 exch sub }"},
      {"{true {1 exch sub} if}", "{true {1 exch sub } if }"},
      {"{/x exch def x}", ""},
      {"{(s) pop 1 exch sub}", ""},
      {"{{1 exch sub} exec}", ""},
      {"{{1 exch sub} pop}", ""},
      {"{[exch] 0 get}", ""},
  };
  // Each kind sampled on its own, so that both are met.
  tessel::testing::CaseSample code_sample("procedures written as code");
  tessel::testing::CaseSample sampled_sample("procedures written sampled", 1);
  for (const auto& c : cases) {
    if (!(*c.written ? code_sample : sampled_sample).take()) continue;
    SCOPED_TRACE(c.tint);
    const std::string source = std::string("/k 0.25 def /inv {1 exch sub} def\n[/Separation /Spot /DeviceGray ") +
                               c.tint + "] setcolorspace 0.4 setcolor 100 100 200 200 rectfill showpage\n";
    fs::remove(pdf());
    const auto r = convert(source, {"/opdf", "//DeflatePDF=0"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    expect_renders_like_ghostscript(pdf(), source, {0});
    const std::string text = q5::testing::file_bytes(pdf());
    if (*c.written) {
      EXPECT_NE(text.find(std::string("/FunctionType 4\r\n")), std::string::npos);
      EXPECT_NE(text.find(std::string("stream\r\n") + c.written + "\r\n"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("/FunctionType 0/Size[256 ]/BitsPerSample 16\r\n/Domain[0 1 ]\r\n/Range[0 1 ]"),
                std::string::npos);
    }
  }
  // A transfer function that is calculator code.
  const auto r = convert("{0.5 mul 0.5 add} settransfer 0.5 setgray 0 0 100 100 rectfill showpage\n",
                         {"/opdf", "//DeflatePDF=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(q5::testing::file_bytes(pdf()).find("{0.5 mul 0.5 add }"), std::string::npos);
}

// setscreen's spot function is named when it computes a standard one
// (whatever its code), else written as calculator code or sampled.
TEST_F(PdfWriterProgramTest, SpotFunctionsAreNamedWhereStandard) {
  const struct {
    const char* spot;
    const char* written;  // after "/SpotFunction", or null for a function object
  } cases[] = {
      {"{dup mul exch dup mul add 1 exch sub}", " /SimpleDot>>"},
      {"{dup mul exch dup mul add neg 1 add}", " /SimpleDot>>"},
      {"{abs exch abs 2 copy add 1 le {dup mul exch dup mul add 1 exch sub} "
       "{1 sub dup mul exch 1 sub dup mul add 1 sub} ifelse}",
       " /Round>>"},
      {"{exch pop abs neg}", " /Line>>"},
      {"{pop}", " /LineX>>"},
      {"{180 mul cos exch 180 mul cos add 2 div}", " /CosineDot>>"},
      // Not a standard one: its own calculator function.
      {"{0.5 mul exch 0.5 mul add}", nullptr},
  };
  // Each kind sampled on its own, so that both are met.
  tessel::testing::CaseSample named_sample("standard spot functions and settings");
  tessel::testing::CaseSample own_sample("other spot functions and settings");
  for (const auto& c : cases) {
    // Set by setscreen, and in a type 1 halftone dictionary.
    for (const std::string& setting :
         {std::string("100 20 ") + c.spot + " setscreen",
          std::string("<< /HalftoneType 1 /Frequency 100 /Angle 20 /SpotFunction ") + c.spot + " >> sethalftone"}) {
      if (!(c.written ? named_sample : own_sample).take()) continue;
      SCOPED_TRACE(setting);
      fs::remove(pdf());
      const auto r = convert(setting + " 0 0 100 100 rectfill showpage\n", {"/opdf", "//DeflatePDF=0"});
      ASSERT_EQ(r.status, 0) << r.err << r.out;
      expect_sound_work_file(pdf());
      const std::string text = q5::testing::file_bytes(pdf());
      const std::string ht = "/Frequency 100 /Angle 20 /SpotFunction";
      if (c.written) {
        EXPECT_NE(text.find(ht + c.written), std::string::npos) << text;
        continue;
      }
      const std::size_t at = text.find(ht + " ");
      ASSERT_NE(at, std::string::npos) << text;
      const std::size_t end = text.find(" 0 R>>>>", at);
      ASSERT_NE(end, std::string::npos);
      const std::string number = text.substr(at + ht.size() + 1, end - at - ht.size() - 1);
      EXPECT_NE(text.find("\n" + number + " 0 obj\r\n<</FunctionType 4\r\n/Domain[-1 1 -1 1 ]"), std::string::npos)
          << text;
    }
  }
}

// Colour spaces PDF output cannot hold are refused with undefinedresult,
// and the run goes on; a DeviceN of more colorants than a sampled table
// holds is written when its tint transform is calculator code.
TEST_F(PdfWriterProgramTest, UnwritableColourSpacesAreRefused) {
  std::string names17 = "[", names33 = "[", pops16, pops32;
  for (int i = 1; i <= 33; ++i) {
    const std::string name = "/C" + std::to_string(i) + " ";
    if (i <= 17) names17 += name;
    names33 += name;
    if (i <= 16) pops16 += "pop ";
    if (i <= 32) pops32 += "pop ";
  }
  names17 += "]";
  names33 += "]";
  const std::string tints17 = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5";
  const std::string tints33 = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 " + tints17;
  const struct {
    std::string space_and_colour;
    const char* error;       // printed, or "" when written
    bool separation_lines;   // the "% error writing /Separation space" lines
  } cases[] = {
      // Too many inputs to sample.
      {"[/DeviceN " + names17 + " /DeviceGray {17 array astore pop 0}] setcolorspace " + tints17 + " setcolor",
       "undefinedresult", true},
      // More colorants than PDF readers take.
      {"[/DeviceN " + names33 + " /DeviceGray {" + pops32 + "}] setcolorspace " + tints33 + " setcolor",
       "undefinedresult", true},
      {"[/DeviceN " + names17 + " /DeviceGray {" + pops16 + "}] setcolorspace " + tints17 + " setcolor", "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space_and_colour);
    fs::remove(pdf());
    const std::string source = "{ " + c.space_and_colour +
                               " 100 100 200 200 rectfill } stopped { $error /errorname get == } { (painted) = } "
                               "ifelse 0 setgray 0 0 10 10 rectfill showpage\n";
    const auto r = convert(source, {"/opdf", "//DeflatePDF=0"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    if (*c.error) {
      EXPECT_NE(r.out.find(std::string("/") + c.error), std::string::npos) << r.out;
      EXPECT_EQ(text.find("200 100 l"), std::string::npos) << "the refused fill was written";
    } else {
      EXPECT_NE(r.out.find("painted"), std::string::npos) << r.out;
      EXPECT_NE(text.find("/FunctionType 4"), std::string::npos);
      expect_renders_like_ghostscript(pdf(), source, {0});
    }
    EXPECT_EQ(text.find("% error writing /Separation space") != std::string::npos, c.separation_lines);
  }
}

// The plates of one printed page (the naming gives them one page number
// and a separation name each) share one /SeparationInfo /Pages array;
// a composite page after them has none.
TEST_F(PdfWriterProgramTest, PlatesOfOnePageShareTheirSeparationInfo) {
  const auto r = convert(
      "statusdict begin /getpagecolorinfo { showpagecount 1 sub dup 4 lt\n"
      "  { 5 [(Cyan) (Magenta) (Yellow) (Black)] 3 -1 roll get } { pop 6 () } ifelse } bind def end\n"
      "5 { 0 0 10 10 rectfill showpage } repeat\n",
      {"/opdf", "//DeflatePDF=0"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  expect_sound_work_file(pdf());
  std::unique_ptr<PDFIO::Document> d(PDFIO::Document::Open(pdf().c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  const std::string text = q5::testing::file_bytes(pdf());
  std::vector<std::string> arrays;
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
    const std::size_t at = text.find(std::string("/DeviceColorant/") + plate + ">>");
    ASSERT_NE(at, std::string::npos) << plate;
    const std::size_t pages = text.rfind("/SeparationInfo<</Pages ", at) + 24;
    arrays.push_back(text.substr(pages, at - pages));
  }
  EXPECT_EQ(std::set<std::string>(arrays.begin(), arrays.end()).size(), 1u) << arrays[0];
  // The array lists the four page objects, in order.
  const std::string number = arrays[0].substr(0, arrays[0].find(' '));
  const std::size_t array_at = text.find("\n" + number + " 0 obj");
  ASSERT_NE(array_at, std::string::npos);
  const std::string kids = text.substr(text.find("/Kids[") + 6, text.find("]", text.find("/Kids[")) - text.find("/Kids[") - 6);
  const std::string array_text = text.substr(text.find("[", array_at) + 1, text.find("]", array_at) - text.find("[", array_at) - 1);
  EXPECT_EQ(kids.substr(0, array_text.size()), array_text) << kids << " / " << array_text;
  EXPECT_EQ(text.find("/SeparationInfo", text.find("/DeviceColorant/Black") + 1), std::string::npos);
  EXPECT_NE(text.find("0<</S/D/P(Cyan: )/St 5>>"), std::string::npos);
}

// A job separated by the program that made it, as the main job converts
// it: the start-up naming takes each page's plate from its %%PlateColor
// comment (or the page device's one colorant) and gives the plates of one
// printed page one page number, so that they share their /SeparationInfo.
TEST_F(PdfWriterProgramTest, PreSeparatedJobsNameTheirPlates) {
  const auto plate = [](const char* page, const char* comment) {
    return std::string("%%Page: ") + page + "\n" + comment + "\n0 setgray 10 10 50 50 rectfill showpage\n";
  };
  const auto device = [](const char* colorant) {
    return std::string("%%Page: x 1\n<< /SeparationOrder [/") + colorant +
           "] >> setpagedevice 0 setgray 10 10 50 50 rectfill showpage\n";
  };
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> entries;  // page number and plate text of /Pages
    int groups;                        // distinct /SeparationInfo arrays
  };
  const Case cases[] = {
      {"comments, 2 pages x 3 plates",
       plate("1 1", "%%PlateColor: Cyan") + plate("1 2", "%%PlateColor: Magenta  ") +
           plate("1 3", "%%PlateColor: (PANTONE 123 C)") + plate("2 4", "%%PlateColor: Cyan") +
           plate("2 5", "%%PlateColor: Magenta") + plate("2 6", "%%PlateColor: PANTONE 123 C"),
       {"1 SCyan", "1 SMagenta", "1 SPANTONE 123 C", "2 SCyan", "2 SMagenta", "2 SPANTONE 123 C"},
       2},
      {"the page device's separation order",
       device("Cyan") + device("Black") + device("Cyan") + device("Black"),
       {"1 SCyan", "1 SBlack", "2 SCyan", "2 SBlack"},
       2},
      {"a composite page between plate pages; a page without the comment is composite",
       plate("1 1", "%%PlateColor: Black") + plate("2 2", "") + plate("3 3", "%%PlateColor: Black") +
           plate("3 4", "%%PlateColor: Gold"),
       {"1 SBlack", "2 S", "3 SBlack", "3 SGold"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = convert(c.source, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "//DeflatePDF=0"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::string text = q5::testing::file_bytes(pdf());
    const std::size_t list = text.find("<</Pages[");
    ASSERT_NE(list, std::string::npos);
    const std::string pages = text.substr(list, text.find(']', list) - list);
    std::vector<std::string> entries;
    const std::regex entry(R"( \d+ 0 R (\d+) \(([^)]*)\))");
    for (std::sregex_iterator m(pages.begin(), pages.end(), entry), end; m != end; ++m)
      entries.push_back((*m)[1].str() + " " + (*m)[2].str());
    EXPECT_EQ(entries, c.entries);
    std::set<std::string> groups;
    const std::regex info(R"(/SeparationInfo<</Pages (\d+) 0 R)");
    for (std::sregex_iterator m(text.begin(), text.end(), info), end; m != end; ++m) groups.insert((*m)[1].str());
    EXPECT_EQ(groups.size(), static_cast<std::size_t>(c.groups));
  }
}

// Names a job chooses may be longer than the 127 bytes a PDF name holds: a
// plate from %%PlateColor (up to 241 bytes, the rest of the comment's
// line), a colorant given as a string. Each is written shortened, the same
// way wherever it stands (the plate list, /SeparationInfo, /UsedSeparations,
// the colour spaces), two names that share their start stay two, a name of
// 127 bytes stays whole, and every page says once which it shortened.
TEST_F(PdfWriterProgramTest, NamesPastAPdfNamesLengthAreShortenedAlikeEverywhere) {
  const std::string gold = "Gold-" + std::string(190, 'x'), first = gold + "1", second = gold + "2",
                    whole(127, 'w');
  const auto plate = [](const std::string& page, const std::string& name) {
    return "%%Page: " + page + "\n%%PlateColor: " + name + "\n0 setgray 10 10 50 50 rectfill showpage\n";
  };
  const std::string source =
      plate("1 1", first) + plate("1 2", second) + plate("1 3", whole) +
      "%%Page: 2 4\n[/Separation (" + first + ") /DeviceCMYK {dup 0.1 mul exch 0 exch 0}] setcolorspace 1 setcolor "
      "10 10 50 50 rectfill [/DeviceN [(" + first + ") (" + second + ") /Cyan] /DeviceCMYK {pop pop 0 0 0}] "
      "setcolorspace 1 1 1 setcolor 70 70 20 20 rectfill showpage\n";
  for (const std::vector<std::string>& path : q5_test::kWorkFilePaths) {
    SCOPED_TRACE(path.size() == 1 ? "/opdf" : "main switches");
    std::vector<std::string> words = path;
    words.push_back("//DeflatePDF=0");
    const auto r = convert(source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    // The warnings, in order: the page and the text written, once a page
    // for each name (the DeviceN space of page 4 repeats its Separation's).
    std::vector<std::string> pages, texts;
    const std::regex warning(
        R"re(page (\d+): a name of 196 bytes is longer than the 127 bytes a PDF name may hold; it is written as "([^"]*)")re");
    for (std::sregex_iterator m(r.out.begin(), r.out.end(), warning), end; m != end; ++m) {
      pages.push_back((*m)[1].str());
      texts.push_back((*m)[2].str());
    }
    ASSERT_EQ(pages, (std::vector<std::string>{"1", "2", "4", "4"})) << r.out;
    const std::string one = texts[0], two = texts[1];
    EXPECT_EQ(texts[2], one);
    EXPECT_EQ(texts[3], two);
    EXPECT_NE(one, two) << "two names that share their start stay two";
    for (const std::string& t : {one, two}) {
      EXPECT_EQ(t.size(), 127u) << t;
      EXPECT_EQ(t.substr(0, 110), gold.substr(0, 110));
    }
    const std::string text = q5::testing::file_bytes(pdf());
    EXPECT_EQ(text.find(gold.substr(0, 128)), std::string::npos) << "no name is written whole";
    for (const std::string& place : {"(S" + one + ")", "(S" + two + ")", "(S" + whole + ")", "/DeviceColorant/" + one + ">>",
                                     "/DeviceColorant/" + two + ">>", "/DeviceColorant/" + whole + ">>",
                                     "/UsedSeparations[/" + one + "/" + two + "/Cyan]", "[/Separation /" + one + " ",
                                     "[/DeviceN [/" + one + " /" + two + " /Cyan ] "})
      EXPECT_NE(text.find(place), std::string::npos) << place.substr(0, 40);
  }
}

}  // namespace

// ---- Images ----

namespace {

// The picture as JPEG data from cjpeg (an RGB ramp of w x h); empty when
// cjpeg failed (the test then fails naming its package).
std::string jpeg_picture(const fs::path& folder, int w, int h) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ppm += {static_cast<char>(x * 255 / (w - 1)), static_cast<char>(y * 255 / (h - 1)), static_cast<char>(128)};
  q5_test::write_file(folder / "in.ppm", ppm);
  int status = 0;
  q5::testing::command_output("cjpeg -quality 90 '" + (folder / "in.ppm").string() + "' > '" + (folder / "in.jpg").string() + "'",
                              &status);
  return status == 0 ? q5::testing::file_bytes(folder / "in.jpg") : std::string();
}

std::string ps_hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += {digits[static_cast<unsigned char>(bytes[i]) >> 4], digits[bytes[i] & 15]};
    if (i % 40 == 39) out += '\n';
  }
  return out + ">";
}

// The image operators and masks of PostScript, written as image objects,
// render in pdftoppm like Ghostscript renders the source.
// Large images are compressed row by row through the PNG filters: the
// written data, decoded by the work-file library, are the samples (an
// indexed image's in its base space), and the page renders like the
// PostScript.
TEST_F(PdfWriterProgramTest, LargeImagesGoThroughThePngFiltersAndReadBackWhole) {
  const std::string source =
      "/row 900 string def /y 0 def\n"
      "gsave 50 100 translate 500 200 scale 300 100 8 [300 0 0 -100 0 100] { 0 1 299 { /x exch def\n"
      "  row x 3 mul x 255 mul 299 idiv put row x 3 mul 1 add y 2 mul put row x 3 mul 2 add x y add 2 idiv put\n"
      "} for /y y 1 add def row } false 3 colorimage grestore\n"
      "[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>] setcolorspace /irow 200 string def /j 0 def\n"
      "gsave 50 400 translate 400 200 scale << /ImageType 1 /Width 200 /Height 100 /BitsPerComponent 8\n"
      "  /Decode [0 255] /ImageMatrix [200 0 0 -100 0 100] /DataSource { 0 1 199 { /x exch def\n"
      "  irow x x 100 idiv j 50 idiv 2 mul add put } for /j j 1 add def irow } >> image grestore showpage\n";
  const auto r = convert(source, {"/opdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  expect_sound_work_file(pdf());
  expect_renders_like_ghostscript(pdf(), source, {0});
  const std::string text = q5::testing::file_bytes(pdf());
  std::unique_ptr<PDFIO::Document> d(PDFIO::Document::Open(pdf().c_str(), 0, nullptr));
  ASSERT_TRUE(d);
  const unsigned char palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  const struct {
    int columns, rows;
    std::function<int(int x, int y, int c)> sample;
  } images[] = {
      {300, 100, [](int x, int y, int c) { return c == 0 ? x * 255 / 299 : c == 1 ? y * 2 : (x + y) / 2; }},
      {200, 100, [&](int x, int y, int c) { return int{palette[x / 100 + y / 50 * 2][c]}; }},
  };
  for (const auto& image : images) {
    SCOPED_TRACE(image.columns);
    const std::string parms = "/DecodeParms<</Predictor 15/Colors 3/BitsPerComponent 8/Columns " +
                              std::to_string(image.columns) + ">>";
    const std::size_t at = text.find(parms);
    ASSERT_NE(at, std::string::npos) << "no " << parms;
    const std::size_t head = text.rfind(" 0 obj\r\n", at);
    ASSERT_NE(head, std::string::npos);
    const int number = std::atoi(text.c_str() + text.rfind('\n', head) + 1);
    PDFIO::Object ref = PDFIO::Object::Ref(number, 0, d.get());
    std::unique_ptr<PDFIO::Stream> data(PDFIO::Object::OpenStream(ref, 1));
    int wrong = 0;
    for (int y = 0; y < image.rows; ++y)
      for (int x = 0; x < image.columns; ++x)
        for (int c = 0; c < 3; ++c) wrong += data->GetC() != image.sample(x, y, c);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(data->GetC(), -1) << "data after the last row";
  }
}

TEST_F(PdfWriterProgramTest, ImagesRenderLikeGhostscript) {
  const std::string jpeg = jpeg_picture(folder(), 48, 32);
  ASSERT_FALSE(jpeg.empty()) << "cjpeg failed: install the Debian package libjpeg-turbo-progs (scripts/setup)";
  const std::string ramp = "/ramp 256 string def 0 1 255 { ramp exch dup put } for\n";
  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> words;
    const char* used = "";  // the page's /UsedSeparations, when the case has spots
  } cases[] = {
      {"images in a spot colour, two spot colours and an index into a spot colour",
       "<< /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 /Decode [0 1] /ImageMatrix [4 0 0 -2 0 2] "
       "/DataSource <00FF40C0808000FF> >> /gold exch def\n"
       "[/Separation /Gold /DeviceCMYK {0.8 mul 0 exch 0 0}] setcolorspace\n"
       "gsave 100 100 translate 400 150 scale gold image grestore\n"
       "[/DeviceN [/Gold /Silver] /DeviceGray {add 2 div 1 exch sub}] setcolorspace\n"
       "gsave 100 300 translate 400 150 scale << /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 "
       "/Decode [0 1 0 1] /ImageMatrix [4 0 0 -2 0 2] /DataSource <00FF40C080800000FF00FFFF2040C0A0> >> image "
       "grestore\n"
       "[/Indexed [/Separation /Gold /DeviceCMYK {0.8 mul 0 exch 0 0}] 3 <00558AFF>] setcolorspace\n"
       "gsave 100 500 translate 400 150 scale << /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 8 "
       "/Decode [0 255] /ImageMatrix [4 0 0 -2 0 2] /DataSource <0001020303020100> >> image grestore showpage\n",
       {"//DeflatePDF=0"},
       "/UsedSeparations[/Gold/Silver"},
      {"image, gray 8 and 1 bits, under a clip",
       ramp + "gsave 100 100 translate 300 200 scale 256 1 8 [256 0 0 1 0 0] ramp image grestore\n"
              "gsave 150 400 250 120 rectclip 100 350 translate 400 300 scale 16 16 1 [16 0 0 -16 0 16] "
              "<A5A55A5AFF00F0F00F0F3C3CC3C3AAAA55558181E7E7FF0F> image grestore showpage\n",
       {}},
      {"colorimage with separate sources",
       "gsave 100 200 translate 400 300 scale 4 3 8 [4 0 0 -3 0 3] "
       "{<00408000FFC0FF008040C0FF>} {<FF00804000FF40C0FF008000>} {<408000FF2020FF80C0400080>} true 3 colorimage grestore\n"
       "gsave 100 550 translate 200 100 scale 4 2 4 [4 0 0 -2 0 2] <0F3C> <F0C3> <5A5A> <A5A5> true 4 colorimage grestore "
       "showpage\n",
       {}},
      {"imagemask, both polarities",
       "0 0 1 setrgbcolor gsave 100 100 translate 200 200 scale 8 8 true [8 0 0 -8 0 8] <FF81BDA5A5BD81FF> imagemask grestore\n"
       "1 0 0 setrgbcolor gsave 350 100 translate 200 200 scale 8 8 false [8 0 0 -8 0 8] <FF81BDA5A5BD81FF> imagemask grestore "
       "showpage\n",
       {}},
      {"ImageType 3 with a separate mask",
       "/DeviceRGB setcolorspace gsave 100 150 translate 400 400 scale\n"
       "<< /ImageType 3 /InterleaveType 3 /DataDict << /ImageType 1 /Width 4 /Height 4 /BitsPerComponent 8 "
       "/Decode [0 1 0 1 0 1] /ImageMatrix [4 0 0 -4 0 4] /DataSource <FF000000FF000000FFFFFF00FF000000FF000000FFFFFF00"
       "FF000000FF000000FFFFFF00FF000000FF000000FFFFFF00> >> "
       "/MaskDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 1 /Decode [0 1] /ImageMatrix [8 0 0 -8 0 8] "
       "/DataSource <F0F0F0F00F0F0F0F> >> >> image grestore showpage\n",
       {}},
      {"DCT data passed through, and decoded",
       "/jpg " + ps_hex(jpeg) + " def\n"
       "gsave 100 100 translate 400 300 scale 48 32 8 [48 0 0 -32 0 32] jpg /DCTDecode filter false 3 colorimage grestore\n"
       "gsave 100 450 300 100 rectclip 100 450 translate 400 200 scale 48 32 8 [48 0 0 -32 0 32] jpg /DCTDecode filter "
       "false 3 colorimage grestore showpage\n",
       {"/jpeg"}},
      {"DCT data decoded", "/jpg " + ps_hex(jpeg) + " def\n"
       "gsave 100 100 translate 400 300 scale 48 32 8 [48 0 0 -32 0 32] jpg /DCTDecode filter false 3 colorimage grestore "
       "showpage\n",
       {"/nojpeg"}},
      {"an indexed image of 4 bits on CMYK",
       "[/Indexed /DeviceCMYK 3 <00000000FF000000008000000000FF80>] setcolorspace\n"
       "gsave 100 100 translate 400 300 scale << /ImageType 1 /Width 4 /Height 2 /BitsPerComponent 4 /Decode [0 15] "
       "/ImageMatrix [4 0 0 -2 0 2] /DataSource <01233210> >> image grestore showpage\n",
       {}},
  };
  tessel::testing::CaseSample sample("images");
  for (const auto& c : cases) {
    if (!sample.take()) continue;
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "/opdf");
    fs::remove(pdf());
    const auto r = convert(c.source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_TRUE(fs::exists(pdf())) << r.err;
    expect_sound_work_file(pdf());
    expect_renders_like_ghostscript(pdf(), c.source, {0});
    if (*c.used) {
      EXPECT_NE(q5::testing::file_bytes(pdf()).find(c.used), std::string::npos);
    }
  }
}

// The image objects of an uncompressed conversion: each image dictionary
// (up to "stream") and its data.
struct WRITTEN_IMAGE {
  std::string dict, data;
  int width = 0, height = 0;
};

std::vector<WRITTEN_IMAGE> written_images(const std::string& pdf) {
  std::vector<WRITTEN_IMAGE> out;
  for (std::size_t at = pdf.find("/Subtype/Image"); at != std::string::npos; at = pdf.find("/Subtype/Image", at + 1)) {
    WRITTEN_IMAGE im;
    const std::size_t start = pdf.find("stream\r\n", at);
    im.dict = pdf.substr(at, start - at);
    const std::size_t length_at = im.dict.find("/Length ");
    const std::size_t length = length_at == std::string::npos ? 0 : std::stoul(im.dict.substr(length_at + 8));
    im.data = pdf.substr(start + 8, length);
    im.width = std::stoi(im.dict.substr(im.dict.find("/Width ") + 7));
    im.height = std::stoi(im.dict.substr(im.dict.find("/Height ") + 8));
    out.push_back(im);
  }
  return out;
}

// What the writer makes of an image in a few telling cases, read from the
// objects: the visible window, whole bytes for sub-byte samples, one sample
// for a uniform image or "/skipimages", the polarity of a mask, an indexed
// image in its base space.
TEST_F(PdfWriterProgramTest, ImageObjectsHoldTheVisibleWindow) {
  // A 1000 x 1000 image at half a point a sample: sample (x, y) is
  // (x + 3y) mod 256. The clip shows samples 200 to 300 across and rows
  // 100 to 150 (the first row is at the top).
  const std::string big =
      "/base 1256 string def 0 1 1255 { base exch dup 256 mod put } for /y 0 def\n"
      "/rows { base y 3 mul 256 mod 1000 getinterval /y y 1 add def } def\n"
      "100.1 425.1 49.8 24.8 rectclip 0 0 translate 500 500 scale\n";
  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> words;
    int width, height;
    std::vector<std::string> in_dict, not_in_dict;
    int first_byte = -1;  // the first written byte, when checked
  } cases[] = {
      {"8 bits: the window only", big + "1000 1000 8 [1000 0 0 -1000 0 1000] /rows load image showpage\n", {}, 100, 50,
       {"/BitsPerComponent 8", "/ColorSpace/DeviceGray"}, {}, (200 + 300) % 256},
      {"1 bit: widened to whole bytes", big + "1000 1000 1 [1000 0 0 -1000 0 1000] /rows load image showpage\n", {}, 104, 50,
       {"/BitsPerComponent 1"}, {}},
      {"a constant transfer: one sample", big + "{ pop 0 } settransfer 1000 1000 8 [1000 0 0 -1000 0 1000] /rows load image showpage\n",
       {}, 1, 1, {}, {}},
      {"/skipimages: one sample", big + "1000 1000 8 [1000 0 0 -1000 0 1000] /rows load image showpage\n", {"/skipimages"}, 1, 1,
       {}, {}},
      {"imagemask, polarity true", "100 100 translate 100 100 scale 8 2 true [8 0 0 -2 0 2] <F00F> imagemask showpage\n", {}, 8, 2,
       {"/ImageMask true", "/Decode[1 0]"}, {}},
      {"imagemask, polarity false", "100 100 translate 100 100 scale 8 2 false [8 0 0 -2 0 2] <F00F> imagemask showpage\n", {}, 8,
       2, {"/ImageMask true"}, {"/Decode"}},
      {"4-bit indexed on CMYK: 8-bit CMYK",
       "[/Indexed /DeviceCMYK 1 <00000000FF800000>] setcolorspace 100 100 translate 100 100 scale "
       "2 1 4 [2 0 0 -1 0 1] <01> image showpage\n",
       {}, 2, 1, {"/BitsPerComponent 8", "/ColorSpace/DeviceCMYK"}, {"Indexed"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ("/skipimages" after "/opdf" would pick the PostScript writer.)
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"/opdf", "//DeflatePDF=0"});
    fs::remove(pdf());
    const auto r = convert(c.source, words);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    expect_sound_work_file(pdf());
    const std::vector<WRITTEN_IMAGE> images = written_images(q5::testing::file_bytes(pdf()));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, c.width) << images[0].dict;
    EXPECT_EQ(images[0].height, c.height) << images[0].dict;
    for (const std::string& s : c.in_dict) EXPECT_NE(images[0].dict.find(s), std::string::npos) << s << "\n" << images[0].dict;
    for (const std::string& s : c.not_in_dict) EXPECT_EQ(images[0].dict.find(s), std::string::npos) << s << "\n" << images[0].dict;
    if (c.first_byte >= 0) {
      ASSERT_FALSE(images[0].data.empty());
      EXPECT_EQ(static_cast<unsigned char>(images[0].data[0]), c.first_byte);
    }
  }
  // The indexed image's pixels are the CMYK entries: index 0 then 1.
  const std::vector<WRITTEN_IMAGE> indexed = written_images(q5::testing::file_bytes(pdf()));
  ASSERT_EQ(indexed.size(), 1u);
  EXPECT_EQ(indexed[0].data.substr(0, 8), std::string("\0\0\0\0\xFF\x80\0\0", 8));

  // Without Fix1pix the image covers exactly its square; with it, a hair more.
  const std::string square = "100 100 translate 100 100 scale 2 2 8 [2 0 0 -2 0 2] <00408040> image showpage\n";
  for (const bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "Fix1pix 1" : "Fix1pix 0");
    fs::remove(pdf());
    const auto r = convert(square, {"/opdf", "//DeflatePDF=0", fix ? "//Fix1pix=1" : "//Fix1pix=0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = q5::testing::file_bytes(pdf());
    EXPECT_EQ(text.find("q 100 0 0 100 100 100 cm /R") != std::string::npos, !fix) << text.substr(text.find("cm /R") - 60, 80);
  }
}

// With "/jpeg" the JPEG data go into the file unchanged (pdfimages -j
// gives them back byte for byte), whole even under a clip; an image drawn
// on two pages is one object.
TEST_F(PdfWriterProgramTest, JpegDataPassThroughAndImagesAreStoredOnce) {
  const std::string jpeg = jpeg_picture(folder(), 48, 32);
  ASSERT_FALSE(jpeg.empty()) << "cjpeg failed: install the Debian package libjpeg-turbo-progs (scripts/setup)";
  const std::string source = "/jpg " + ps_hex(jpeg) + " def\n"
                             "/draw { gsave 100 450 300 100 rectclip 100 450 translate 400 200 scale 48 32 8 [48 0 0 -32 0 32] "
                             "jpg /DCTDecode filter false 3 colorimage grestore } def draw showpage 0.5 setgray draw showpage\n";
  auto r = convert(source, {"/opdf", "/jpeg"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_sound_work_file(pdf());
  std::vector<WRITTEN_IMAGE> images = written_images(q5::testing::file_bytes(pdf()));
  ASSERT_EQ(images.size(), 1u) << "an image drawn twice is one object";
  EXPECT_EQ(images[0].width, 48);
  EXPECT_EQ(images[0].height, 32);
  EXPECT_NE(images[0].dict.find("/Filter/DCTDecode"), std::string::npos);
  int status = 0;
  q5::testing::command_output("cd '" + folder().string() + "' && pdfimages -j job.pdf img", &status);
  ASSERT_NE(status, 127) << "pdfimages is missing: install the Debian package poppler-utils (scripts/setup)";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(q5::testing::file_bytes(folder() / "img-000.jpg"), jpeg);
  expect_renders_like_ghostscript(pdf(), source, {0, 1});

  // Without it the samples are decoded and compressed again.
  fs::remove(pdf());
  r = convert(source, {"/opdf", "/nojpeg"});
  ASSERT_EQ(r.status, 0) << r.err;
  images = written_images(q5::testing::file_bytes(pdf()));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].dict.find("/DCTDecode"), std::string::npos);
  EXPECT_LT(images[0].width, 48) << "decoded samples are cut to the clip";
}

// The image of a glyph (a bitmap font's imagemask) goes into the glyph's
// procedure as an inline image: the font serves later pages too, whose
// resources do not hold the page's image objects.
TEST_F(PdfWriterProgramTest, GlyphImagesStayInTheirProcedures) {
  const std::string source =
      "8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def\n"
      "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 65 /A put\n"
      "/BuildChar { pop pop 1000 0 0 0 1000 1000 setcachedevice [1000 0 0 1000 0 0] concat\n"
      "  8 8 true [8 0 0 -8 0 8] <FF81BDA5A5BD81FF> imagemask } def\n"
      "currentdict end /Bits exch definefont pop /Bits findfont 100 scalefont setfont\n"
      "100 100 moveto (AAA) show showpage 0 0 1 setrgbcolor 150 400 moveto (AA) show showpage\n";
  const auto r = convert(source, {"/opdf", "//DeflatePDF=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_sound_work_file(pdf());
  const std::string text = q5::testing::file_bytes(pdf());
  EXPECT_NE(text.find(" BI /W 8 /H 8 /IM true"), std::string::npos);
  expect_renders_like_ghostscript(pdf(), source, {0, 1});
}

}  // namespace
