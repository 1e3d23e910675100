// Tiling patterns and forms painted by the raster test device against
// Ghostscript: coloured and uncoloured patterns, cells larger than their
// step, patterns made and used under rotated and translated spaces,
// patterns inside patterns, stroked and even-odd pattern fills, nested
// forms, the rectangle operators; and the corpus's Separation fills
// (spots.ps). Gray, RGB and CMYK.
//
// The steps are whole pixels at 72 and 150 dpi (multiples of 12 points),
// so that Ghostscript's tiles, which it may align to pixels, and q5's
// cells, which it clips anew each time, cover the same pixels; pixels may
// then differ only where a cell's or a shape's edge grazes them. These
// sheets are mostly edges (a cell edge every 12 or 24 points, most of them
// on pixel boundaries, where the raster device paints the pixel beyond and
// Ghostscript does not), so up to 5% of the pixels may differ along edges;
// none may differ away from them (a missing, shifted or miscoloured cell).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/tests/CaseSample.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/tests/RenderAgreement.h"

namespace q5::testing {
namespace {

const char* const kColouredSheet = R"(
/checks << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24
  /PaintProc { pop 1 0 0 setrgbcolor 0 0 12 12 rectfill 0 0 1 setrgbcolor 12 12 12 12 rectfill
               0.2 0.7 0.2 setrgbcolor 18 6 5 0 360 arc fill } >> matrix makepattern def
checks setpattern 36 36 240 168 rectfill
% cells larger than the step overlap, later ones over earlier ones
/overlap << /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 30 30] /XStep 24 /YStep 24
  /PaintProc { pop 0.9 0.6 0.1 setrgbcolor 0 0 30 30 rectfill 0.1 0.1 0.5 setrgbcolor 2 2 26 26 rectfill } >>
  matrix makepattern def
overlap setpattern 324 36 240 168 rectfill
% an even-odd fill, and a stroke, with the checks
checks setpattern 48 240 moveto 264 240 lineto 264 420 lineto 48 420 lineto closepath
  108 300 moveto 204 300 lineto 204 360 lineto 108 360 lineto closepath eofill
24 setlinewidth 336 252 moveto 552 420 lineto stroke
% the lattice follows the pattern matrix: translated by (6, 6) and rotated
gsave 400 460 translate 30 rotate
  /turned << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 36 /YStep 36
    /PaintProc { pop 0.8 0 0.4 setrgbcolor 0 0 moveto 24 12 lineto 0 24 lineto closepath fill } >>
    [1 0 0 1 6 6] makepattern def
grestore
turned setpattern 336 456 228 168 rectfill
% a pattern whose cells are filled with another pattern
/outer << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 72 72] /XStep 96 /YStep 96
  /PaintProc { pop checks setpattern 0 0 72 72 rectfill 0 setgray 24 24 24 24 rectfill } >>
  matrix makepattern def
outer setpattern 36 456 264 288 rectfill
)";

const char* const kUncolouredSheet = R"(
/stripes << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12
  /PaintProc { pop 0 0 12 6 rectfill } >> matrix makepattern def
/wedge << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24
  /PaintProc { pop 0 0 moveto 24 0 lineto 12 24 lineto closepath fill } >> matrix makepattern def
[/Pattern /DeviceRGB] setcolorspace 1 0 0 stripes setcolor 36 36 240 168 rectfill
0 0 1 wedge setcolor 324 36 240 168 rectfill
[/Pattern /DeviceGray] setcolorspace 0.4 wedge setcolor 36 240 240 168 rectfill
[/Pattern /DeviceCMYK] setcolorspace 0 0.8 0.8 0.1 stripes setcolor 324 240 240 168 rectfill
% setpattern under a plain space makes [/Pattern space] itself
0 0.5 0 setrgbcolor 0.3 0.9 0.2 wedge setpattern 36 444 240 168 rectfill
gsave 324 444 translate 45 rotate
  /tilted << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24
    /PaintProc { pop 0 0 24 8 rectfill } >> matrix makepattern def
grestore
[/Pattern /DeviceRGB] setcolorspace 0.6 0 0.6 tilted setcolor 324 444 240 168 rectfill
)";

const char* const kFormSheet = R"(
/inner << /FormType 1 /BBox [0 0 48 48] /Matrix [1 0 0 1 0 0]
  /PaintProc { pop 1 0 0 setrgbcolor -20 -20 100 100 rectfill 0 0 1 setrgbcolor 12 12 24 24 rectfill } >> def
/outer << /FormType 1 /BBox [0 0 120 120] /Matrix [1 0 0 1 12 12]
  /PaintProc { pop 0.8 0.8 0 setrgbcolor 0 0 200 200 rectfill
               gsave 24 24 translate inner execform grestore
               gsave 72 0 translate 30 rotate inner execform grestore } >> def
gsave 48 48 translate outer execform grestore
gsave 300 300 translate 1.5 1.5 scale 20 rotate outer execform grestore
gsave 72 600 translate inner execform 60 0 translate inner execform grestore
)";

// The rectangle operators: numbers, arrays and encoded number strings,
// negative sizes, rectclip, rectstroke with and without a matrix.
const char* const kRectangleSheet = R"(
0.9 0.2 0.1 setrgbcolor 36.5 36.5 120 80 rectfill
0.1 0.6 0.3 setrgbcolor [200.5 36.5 100 80 420.5 116.5 -100 -80] rectfill
0.2 0.2 0.8 setrgbcolor <95200008 01cc 0024 0064 001e 01cc 005a 0064 001e> rectfill
gsave 36.5 200.5 240 160 rectclip 0.5 setgray 0 0 612 792 rectfill
  0 0 0 1 setcmykcolor 100.5 250.5 40 60 rectclip 0 0 612 792 rectfill grestore
gsave 0.4 0.1 0.6 setrgbcolor 6 setlinewidth 320.5 200.5 200 120 rectstroke
  2 setlinewidth 330.5 420.5 100 60 [1 0 0 3 0 0] rectstroke
  [340.5 560.5 60 40 440.5 560.5 60 40] [2 0 0 1 0 0] rectstroke grestore
)";

struct SHEET {
  const char* name;
  const char* source;
  LIMITS limits;
};
// The rectangles have few edges: the limits of the other sheets of shapes.
const SHEET kSheets[] = {
    {"coloured patterns", kColouredSheet, {0.05, 0}},
    {"uncoloured patterns", kUncolouredSheet, {0.05, 0}},
    {"forms", kFormSheet, {0.05, 0}},
    {"rectangles", kRectangleSheet, {}},
};

TEST(PatternComparison, SheetsInGrayRgbAndCmyk) {
  tessel::testing::CaseSample sample("sheet renders");
  for (const SHEET& sheet : kSheets) {
    for (const RENDER_SETUP& setup : kSetups)
      if (sample.take()) expect_renders_agree(sheet.name, sheet.source, setup, sheet.limits);
    expect_renders_agree(sheet.name, sheet.source, {72, RASTER_MODE::cmyk}, sheet.limits);
  }
}

// The preview writer hands pattern fills to the same cell loop.
TEST(PatternComparison, PreviewFilesOfTheSheets) {
  tessel::testing::CaseSample sample("sheet previews", 1);
  for (const SHEET& sheet : kSheets) {
    for (RASTER_MODE mode : {RASTER_MODE::gray, RASTER_MODE::cmyk})
      if (sample.take()) expect_renders_agree(sheet.name, sheet.source, {72, mode}, sheet.limits, RENDERER::previews);
  }
}

TEST(PatternComparison, SpotsOfTheCorpus) {
  const std::filesystem::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  std::ifstream in(corpus / "spots.ps", std::ios::binary);
  ASSERT_TRUE(in) << "missing from the corpus: spots.ps";
  std::stringstream text;
  text << in.rdbuf();
  tessel::testing::CaseSample sample("renders", 2);
  for (const RENDER_SETUP& setup : kSetups)
    if (sample.take()) expect_renders_agree("spots.ps", text.str(), setup, LIMITS{0.02, 0});
  expect_renders_agree("spots.ps", text.str(), {72, RASTER_MODE::cmyk}, LIMITS{0.02, 0});
}

}  // namespace
}  // namespace q5::testing
