// q5's renders through q5-raster against Ghostscript's: clip, fill and
// stroke sheets and the corpus files that need neither fonts nor images,
// at 72 and 150 dpi, gray and RGB (and one CMYK sheet).
//
// Limits: both renderers paint every pixel a shape touches, but they decide
// pixels that a boundary only grazes differently, and flatten curves and
// build stroke joins their own way; so pixels may differ along edges, a
// small share of the page in all, and none may differ more than a pixel
// away from every edge (those would be wrong colours or missing shapes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/tests/CaseSample.h"
#include "q5/core/tests/ImageToolSupport.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/testing/tests/RenderAgreement.h"
#include "q5/graphics/tests/CiePatches.h"

namespace q5::testing {
namespace {

const char* const kFillSheet = R"(
1 0 0 setrgbcolor 50 50 moveto 250 60 lineto 150 300 lineto closepath fill
0 0.6 0 setrgbcolor 300 50 moveto 550 50 lineto 550 300 lineto 300 300 lineto closepath
  360 110 moveto 360 240 lineto 490 240 lineto 490 110 lineto closepath fill
0 0 1 setrgbcolor 300 350 moveto 550 350 lineto 550 600 lineto 300 600 lineto closepath
  360 410 moveto 490 410 lineto 490 540 lineto 360 540 lineto closepath eofill
0.8 0.4 0.1 setrgbcolor 150 500 100 0 360 arc closepath fill
0.3 setgray 50 650 moveto 300 760 lineto 50 760 lineto 300 650 lineto closepath fill
0.5 0.2 0.7 setrgbcolor 320 650 moveto 340 770 500 620 560 760 curveto 400 700 lineto closepath eofill
)";

const char* const kClipSheet = R"(
gsave 150 200 120 0 360 arc clip
  0 0 1 setrgbcolor 0 0 moveto 300 0 lineto 300 300 lineto 0 300 lineto closepath fill
  1 0 0 setrgbcolor 60 60 moveto 280 320 lineto 20 320 lineto closepath fill
grestore
gsave 320 60 moveto 580 60 lineto 580 360 lineto 320 360 lineto closepath
  400 140 moveto 500 140 lineto 500 280 lineto 400 280 lineto closepath eoclip
  330 200 moveto 570 100 lineto 570 300 lineto closepath clip
  0 0.5 0.2 setrgbcolor 0 0 moveto 612 0 lineto 612 792 lineto 0 792 lineto closepath fill
grestore
gsave 100 450 moveto 300 450 lineto 300 650 lineto 100 650 lineto closepath clip
  newpath 200 550 150 0 360 arc 0.6 setgray 20 setlinewidth stroke
  initclip 0.9 0.6 0 setrgbcolor 20 700 moveto 220 700 lineto 220 720 lineto 20 720 lineto closepath fill
grestore
gsave newpath clip 0 setgray 0 0 moveto 612 0 lineto 612 792 lineto closepath fill grestore
gsave 350 450 moveto 550 450 lineto 450 650 lineto closepath clip clippath 0.2 0.8 0.8 setrgbcolor fill grestore
)";

const char* const kStrokeSheet = R"(
0 setgray 1 setlinewidth 40 40 moveto 570 60 lineto stroke
0.7 0 0 setrgbcolor 12 setlinewidth 0 setlinejoin 0 setlinecap
  50 120 moveto 150 220 lineto 250 120 lineto 350 220 lineto stroke
0 0.5 0 setrgbcolor 1 setlinejoin 1 setlinecap 400 120 moveto 480 220 lineto 560 120 lineto stroke
0 0 0.7 setrgbcolor 2 setlinejoin 2 setlinecap 60 300 moveto 200 420 lineto 300 300 lineto closepath stroke
0.4 setgray 6 setlinewidth [20 10] 0 setdash 0 setlinecap 350 300 moveto 560 420 lineto stroke
[] 0 setdash 4 setlinewidth 0.5 0.3 0.1 setrgbcolor 100 600 80 0 360 arc stroke
gsave 400 600 translate 3 1 scale 0 0 40 0 360 arc 2 setlinewidth stroke grestore
0.2 setgray 8 setlinewidth 50 720 moveto 150 780 250 660 350 740 curveto 450 700 lineto stroke
)";

TEST(GhostscriptComparison, FillClipAndStrokeSheets) {
  const std::pair<const char*, const char*> sheets[] = {
      {"fill sheet", kFillSheet}, {"clip sheet", kClipSheet}, {"stroke sheet", kStrokeSheet}};
  tessel::testing::CaseSample sample("sheet renders");
  for (const auto& [name, source] : sheets)
    for (const RENDER_SETUP& setup : kSetups)
      if (sample.take()) expect_renders_agree(name, source, setup, LIMITS{});
}

TEST(GhostscriptComparison, CmykSheet) {
  const std::string sheet = std::string("0.1 0.5 0.9 0.2 setcmykcolor 50 50 moveto 550 50 lineto 300 700 lineto "
                                        "closepath fill 0 0 0 1 setcmykcolor ") +
                            kClipSheet;
  expect_renders_agree("cmyk sheet", sheet, {72, RASTER_MODE::cmyk}, LIMITS{});
}

// The preview writer paints with the raster test device's span rule from
// device space at 2540 dpi, so its files must agree just as well.
TEST(GhostscriptComparison, PreviewFilesOfTheSheets) {
  const std::pair<const char*, const char*> sheets[] = {
      {"fill sheet", kFillSheet}, {"clip sheet", kClipSheet}, {"stroke sheet", kStrokeSheet}};
  tessel::testing::CaseSample sample("sheet previews");
  for (const auto& [name, source] : sheets) {
    for (int dpi : {72, 150})
      if (sample.take()) expect_renders_agree(name, source, {dpi, RASTER_MODE::gray}, LIMITS{}, RENDERER::previews);
  }
  const std::string sheet = std::string("0.1 0.5 0.9 0.2 setcmykcolor 50 50 moveto 550 50 lineto 300 700 lineto "
                                        "closepath fill 0 0 0 1 setcmykcolor ") +
                            kClipSheet;
  expect_renders_agree("cmyk sheet", sheet, {72, RASTER_MODE::cmyk}, LIMITS{}, RENDERER::previews);
  // Black ink only: filed as gray, read back as K.
  expect_renders_agree("black sheet", std::string("0 0 0 1 setcmykcolor ") + kStrokeSheet, {72, RASTER_MODE::cmyk},
                       LIMITS{}, RENDERER::previews);
}

// CIE-based colours painted on the device through the start-up file's sRGB
// rendering dictionary, set first: flat patches within 3 of 255 of
// Ghostscript's, which ignores rendering dictionaries and converts CIE
// colours to sRGB itself.
TEST(GhostscriptComparison, CiePatchesOnAnRgbPage) {
  std::string page = "/DefaultColorRendering /ColorRendering findresource setcolorrendering\n"
                     "0.2 0.2 0.2 setrgbcolor 0 0 moveto 612 0 lineto 612 792 lineto 0 792 lineto closepath fill\n";
  int x = 20;
  for (const auto& [space, colour] : cie_patches()) {
    page += space + "setcolorspace " + colour + " setcolor " + std::to_string(x) +
            " 300 moveto 50 0 rlineto 0 80 rlineto -50 0 rlineto closepath fill\n";
    x += 58;
  }
  LIMITS limits;
  limits.tolerance = 3;
  expect_renders_agree("CIE patches", page, {72, RASTER_MODE::rgb}, limits);
}

// Image sheets: sampled images of 1 to 12 bits in the device, Indexed,
// Separation and DeviceN spaces, with Decode arrays, a transfer function,
// stencil masks, ImageType 3 and 4 masks and data through filters; the
// operand forms of image and colorimage under a Separation space (their
// samples are gray and RGB all the same) and a stencil mask painted with a
// shading pattern. A ramp
// string made by the program feeds them, so both renderers read the same
// samples. Each device pixel takes the image pixel under its centre on both
// sides; pixels where an image edge or a sample boundary falls on a pixel
// centre may go either way.
const char* const kImageSheet = R"(
/ramp { % n -> string of n bytes 0, step, 2 step ... (mod 256)
  dup string exch 1 sub 0 1 3 -1 roll { 1 index exch dup 37 mul 256 mod put } for } def
/r64 64 ramp def
gsave 20 20 translate 160 80 scale 16 4 8 [16 0 0 4 0 0] r64 image grestore
gsave 200 20 translate 160 80 scale 32 4 4 [32 0 0 4 0 0] r64 image grestore
gsave 380 20 translate 160 80 scale 64 4 2 [64 0 0 4 0 0] r64 image grestore
gsave 20 120 translate 160 80 scale 16 8 1 [16 0 0 8 0 0] r64 image grestore
gsave 200 120 translate 160 80 scale 8 4 12 [8 0 0 4 0 0] r64 image grestore
gsave 380 120 translate 160 80 scale 8 2 8 [8 0 0 2 0 0] r64 false 3 colorimage grestore
gsave 20 220 translate 160 80 scale 8 2 8 [8 0 0 2 0 0] r64 false 4 colorimage grestore
gsave 200 220 translate 160 80 scale {1 exch sub} settransfer 16 4 8 [16 0 0 4 0 0] r64 image grestore
gsave 380 220 translate 160 80 scale
  << /ImageType 1 /Width 16 /Height 4 /BitsPerComponent 8 /ImageMatrix [16 0 0 4 0 0] /DataSource r64
     /Decode [1 0.2] >> image grestore
gsave 20 320 translate 160 80 scale [/Indexed /DeviceRGB 3 <ff000000ff000000ff808080>] setcolorspace
  << /ImageType 1 /Width 32 /Height 4 /BitsPerComponent 2 /ImageMatrix [32 0 0 4 0 0] /DataSource r64
     /Decode [0 3] >> image grestore
gsave 200 320 translate 160 80 scale [/Separation /Spot /DeviceRGB {dup 1 exch sub 0.5}] setcolorspace
  << /ImageType 1 /Width 16 /Height 4 /BitsPerComponent 8 /ImageMatrix [16 0 0 4 0 0] /DataSource r64
     /Decode [0 1] >> image grestore
gsave 380 320 translate 160 80 scale [/DeviceN [/a /b] /DeviceRGB {0.5}] setcolorspace
  << /ImageType 1 /Width 8 /Height 4 /BitsPerComponent 8 /ImageMatrix [8 0 0 4 0 0] /DataSource r64
     /Decode [0 1 0 1] >> image grestore
gsave 0.8 0.1 0.1 setrgbcolor 20 420 translate 160 80 scale 16 8 true [16 0 0 8 0 0] r64 imagemask grestore
gsave 200 420 translate 160 80 scale
  << /ImageType 4 /Width 16 /Height 4 /BitsPerComponent 8 /ImageMatrix [16 0 0 4 0 0] /DataSource r64
     /Decode [0 1] /MaskColor [0 120] >> image grestore
gsave 380 420 translate 160 80 scale
  << /ImageType 3 /InterleaveType 3
     /DataDict << /ImageType 1 /Width 16 /Height 4 /BitsPerComponent 8 /ImageMatrix [16 0 0 4 0 0]
                  /DataSource r64 /Decode [0 1] >>
     /MaskDict << /ImageType 1 /Width 8 /Height 2 /BitsPerComponent 1 /ImageMatrix [8 0 0 2 0 0]
                  /DataSource <a55a> /Decode [0 1] >> >> image grestore
gsave 20 520 translate 160 80 scale 16 4 8 [16 0 0 4 0 0]
  <789c014000bfff073c71a6db10457aafe4194e83b8ed22578cc1f62b6095caff34699ed3083d72a7dc11467bb0e51a4f84b9ee23588dc2f72c6196cb00356a9fd4093e73a8dd12f46d1f21> /FlateDecode filter image grestore
gsave 380 520 translate 160 80 scale 16 4 8 [16 0 0 4 0 0]
  (073c71a6db10457aafe4194e83b8ed22578cc1f62b6095caff34699ed3083d72a7dc11467bb0e51a4f84b9ee23588dc2f72c6196cb00356a9fd4093e73a8dd12>) /ASCIIHexDecode filter image grestore
gsave 200 520 translate 30 rotate 160 80 scale 16 4 8 [16 0 0 4 0 0] r64 image grestore
/rust [/Separation /Rust /DeviceCMYK {dup 0.2 mul exch dup 0.7 mul exch 0.9 mul 0}] def
gsave rust setcolorspace 20 620 translate 160 80 scale 16 4 8 [16 0 0 4 0 0] r64 image grestore
gsave rust setcolorspace 200 620 translate 160 80 scale 8 2 8 [8 0 0 2 0 0] r64 false 3 colorimage grestore
gsave 380 620 translate
  << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 160 0]
     /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 1] /N 1 >> >> >> matrix makepattern
  setpattern 160 80 scale 16 8 true [16 0 0 8 0 0] r64 imagemask grestore
)";

TEST(GhostscriptComparison, ImageSheets) {
  LIMITS limits;
  // The DeviceN tile's alternate colours are truncated to bytes before the
  // conversion to gray; Ghostscript rounds them, 2 of 255 apart at most.
  limits.tolerance = 2;
  tessel::testing::CaseSample sample("image sheet renders");
  for (const RENDER_SETUP& setup : kSetups)
    if (sample.take()) expect_renders_agree("image sheet", kImageSheet, setup, limits);
  expect_renders_agree("image sheet", kImageSheet, {72, RASTER_MODE::cmyk}, limits);
}

// The preview writer paints images with the raster test device's pixel
// rule, scaled from device space at 2540 dpi.
TEST(GhostscriptComparison, ImageSheetPreviews) {
  LIMITS limits;
  limits.tolerance = 2;
  for (int dpi : {72, 150})
    expect_renders_agree("image sheet", kImageSheet, {dpi, RASTER_MODE::gray}, limits, RENDERER::previews);
  expect_renders_agree("image sheet", kImageSheet, {72, RASTER_MODE::cmyk}, limits, RENDERER::previews);
}

// JPEG data made by cjpeg, read through the DCTDecode filter: a gray image
// and an RGB one (colour-converted in the JPEG, upsampled chroma). The two
// renderers decode with their own JPEG decoders.
TEST(GhostscriptComparison, DctImageSheet) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q5-dct-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto hex = [](const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = "<";
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out + ">";
  };
  const std::string gray = jpeg_of(dir.string(), make_pnm(24, 12, 1));
  const std::string rgb = jpeg_of(dir.string(), make_pnm(24, 12, 3), "-quality 75 -sample 2x2");
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(gray.empty() || rgb.empty());
  const std::string sheet =
      "gsave 20 20 translate 240 120 scale 24 12 8 [24 0 0 12 0 0] " + hex(gray) +
      " /DCTDecode filter image grestore\n"
      "gsave 300 20 translate 240 120 scale 24 12 8 [24 0 0 12 0 0] " + hex(rgb) +
      " /DCTDecode filter false 3 colorimage grestore\n"
      "gsave 20 200 translate 240 120 scale << /ImageType 1 /Width 24 /Height 12 /BitsPerComponent 8 "
      "/ImageMatrix [24 0 0 12 0 0] /Decode [1 0] /DataSource " + hex(gray) +
      " /DCTDecode filter >> image grestore\n";
  LIMITS limits;
  // The decoders' rounding differs by up to 2 in a sample (about 5 % of
  // the image pixels differ at all).
  limits.tolerance = 2;
  tessel::testing::CaseSample sample("DCT sheet renders", 1);
  for (const RENDER_SETUP& setup : kSetups)
    if (sample.take()) expect_renders_agree("DCT sheet", sheet, setup, limits);
}

// The PDF route of later renders: a sheet made into PDF by Ghostscript and
// rendered by pdftoppm agrees with Ghostscript's own raster of it.
TEST(GhostscriptComparison, PdftoppmRendersPdfPages) {
  const std::filesystem::path gs = ghostscript_program();
  if (gs.empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q5-pdftoppm-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string two_pages = std::string(kFillSheet) + "showpage " + kClipSheet + "showpage\n";
  std::ofstream(dir / "sheet.ps") << comparison_program(two_pages);
  const std::string command = gs.string() + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=612 "
                              "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sOutputFile=" + (dir / "sheet.pdf").string() +
                              " " + (dir / "sheet.ps").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (RASTER_MODE mode : {RASTER_MODE::gray, RASTER_MODE::rgb}) {
    std::string error;
    const RENDER_SETUP setup{72, mode};
    std::vector<RASTER_IMAGE> pdf_pages = render_pdf_with_pdftoppm(dir / "sheet.pdf", setup, &error);
    ASSERT_EQ(pdf_pages.size(), 2u) << error;
    std::vector<RASTER_IMAGE> gs_pages = render_with_ghostscript(two_pages, setup, &error);
    ASSERT_EQ(gs_pages.size(), 2u) << error;
    for (int i = 0; i < 2; ++i) {
      RASTER_DIFF d = compare_rasters(pdf_pages[i], gs_pages[i]);
      EXPECT_LE(d.differing_share(), 0.01) << d.text();
      EXPECT_LE(d.far_from_edges, 0) << d.text();
    }
  }
  EXPECT_TRUE(render_pdf_with_pdftoppm(dir / "sheet.pdf", {72, RASTER_MODE::cmyk}, nullptr).empty());
  std::filesystem::remove_all(dir);
}

// The corpus files that need neither fonts nor images, one test each.
class CorpusFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusFile, RendersLikeGhostscript) {
  const std::filesystem::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  std::ifstream in(corpus / GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << "missing from the corpus: " << GetParam();
  std::stringstream text;
  text << in.rdbuf();
  // Dense artwork: at 72 dpi a tenth of the pixels lie on some edge. Each
  // file starts the sanitizer tree's sample of set-ups at another one.
  std::size_t shift = 0;
  for (const char* c = GetParam(); *c; ++c) shift += static_cast<unsigned char>(*c);
  tessel::testing::CaseSample sample("renders", shift);
  for (const RENDER_SETUP& setup : kSetups)
    if (sample.take()) expect_renders_agree(GetParam(), text.str(), setup, LIMITS{0.02, 0});
  expect_renders_agree(GetParam(), text.str(), {72, RASTER_MODE::gray}, LIMITS{0.02, 0}, RENDERER::previews);
}

INSTANTIATE_TEST_SUITE_P(GhostscriptComparison, CorpusFile,
                         ::testing::Values("tiger.eps", "doretree.ps", "snowflak.ps", "vasarely.ps"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The corpus files as q5 files their previews, gray ("/pv") and CMYK
// ("/colorseparation /pvcmyk"), against Ghostscript's pgmraw and pamcmyk32
// at 72 dpi: at most 1 % of the pixels may differ by more than 32 levels,
// and none of those away from every edge.
//
// tiger.eps is allowed 1.5 %: its many strokes thinner than a pixel are
// painted on every pixel their outline touches here, often two a row where
// a diagonal crosses a pixel boundary, while Ghostscript draws such lines
// one pixel wide; those differences (about 1.4 % of its page) all lie on
// the lines' edges.
struct CORPUS_PREVIEW {
  const char* file;
  double share;
};

class CorpusPreview : public ::testing::TestWithParam<CORPUS_PREVIEW> {};

TEST_P(CorpusPreview, PreviewFilesMatchGhostscript) {
  const std::filesystem::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  std::ifstream in(corpus / GetParam().file, std::ios::binary);
  ASSERT_TRUE(in) << "missing from the corpus: " << GetParam().file;
  std::stringstream text;
  text << in.rdbuf();
  LIMITS limits;
  limits.share = GetParam().share;
  limits.tolerance = 32;
  for (RASTER_MODE mode : {RASTER_MODE::gray, RASTER_MODE::cmyk})
    expect_renders_agree(GetParam().file, text.str(), {72, mode}, limits, RENDERER::previews);
}

INSTANTIATE_TEST_SUITE_P(GhostscriptComparison, CorpusPreview,
                         ::testing::Values(CORPUS_PREVIEW{"tiger.eps", 0.015}, CORPUS_PREVIEW{"vasarely.ps", 0.01},
                                           CORPUS_PREVIEW{"snowflak.ps", 0.01}, CORPUS_PREVIEW{"doretree.ps", 0.01},
                                           CORPUS_PREVIEW{"spots.ps", 0.01}),
                         [](const ::testing::TestParamInfo<CORPUS_PREVIEW>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace q5::testing
