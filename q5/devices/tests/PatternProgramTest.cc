// Patterns and shadings as q5 runs them. Through the PDF writer ("/opdf"):
// the documents pass `qpdf --check` and render in pdftoppm like
// Ghostscript renders the PostScript; the objects carry what the writer
// promises (normalised tiling cells, shading and function dictionaries,
// mesh coding), and a pattern is written once per content that uses it.
// Through the preview writer ("/pv"): its TIFF pages match Ghostscript's
// renders of the same fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/PdfWriterChecks.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

// The fixture base supplies convert, pdf() and folder(). uncompressed deletes the previous PDF
// first, so a failed conversion cannot leave an older file to be read. DeflatePDF=0 keeps the
// streams as plain text that the tests search.
struct PatternProgramTest : q5::testing::PDF_PROGRAM_TEST {
  // The whole file, written uncompressed.
  std::string uncompressed(const std::string& source) {
    fs::remove(pdf());
    const auto r = convert(source, {"/opdf", "//DeflatePDF=0"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    return q5::testing::file_bytes(pdf());
  }
};

// Each search resumes one character after the last hit, so overlapping occurrences are counted as
// well.
int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The body of object `n` ("n 0 obj" to "endobj").
std::string object_text(const std::string& file, int n) {
  // The newline before the number keeps "1 0 obj" from matching inside "11 0 obj". The header line
  // must end with "\r\n", as the writer emits it. An absent object gives an empty string.
  const std::string head = "\n" + std::to_string(n) + " 0 obj\r\n";
  const std::size_t at = file.find(head);
  if (at == std::string::npos) return {};
  return file.substr(at + head.size(), file.find("endobj", at) - at - head.size());
}

// The object whose dictionary holds `marker` (its text from the marker on).
std::string object_with(const std::string& file, const std::string& marker) {
  // Only the first occurrence of the marker counts. The text returned runs from the marker up to
  // the next endobj, so parts of the dictionary before the marker are left out.
  const std::size_t at = file.find(marker);
  if (at == std::string::npos) return {};
  return file.substr(at, file.find("endobj", at) - at);
}

// Shared PostScript pieces of the fixtures.
const std::string kChecker =
    "/Checker << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48\n"
    "  /PaintProc { pop 1 0 0 setrgbcolor 0 0 24 24 rectfill 0 0 1 setrgbcolor 24 24 24 24 rectfill } >> def\n";
// Hatch is uncoloured (PaintType 2): its PaintProc sets no colour, so every fill using it takes
// the colour given with setcolor. Checker, by contrast, paints its own red and blue squares.
const std::string kHatch =
    "/Hatch << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 48 48] /XStep 48 /YStep 48\n"
    "  /PaintProc { pop 6 6 24 24 rectfill 30 30 moveto 48 48 lineto 4 setlinewidth stroke } >> def\n";
// kRedBlue is a type 2 function with N 1, which runs linearly from red at 0 to blue at 1.
const std::string kRedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

// gs_pages lists the page indices to compare with Ghostscript. Its length must equal the number of
// pages Ghostscript renders; the last fixture has two pages.
struct PatternFixture {
  const char* name;
  std::string source;
  std::vector<int> gs_pages;
};

std::vector<PatternFixture> fixtures() {
  // The fixtures cover shading types 1 to 7, tiling patterns of both paint types, shading
  // patterns, and a pattern nested in another's cell across two pages.
  return {
      {"function-based shading, sampled function of two inputs",
       "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [300 0 0 200 100 100]\n"
       "   /Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8\n"
       "                /DataSource <00FF8020> >> >> shfill showpage\n",
       {0}},
      {"axial shadings with and without Extend, a function array",
       "gsave 0 400 612 300 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 0 400 0]\n"
       "   /Function " + kRedBlue + " >> shfill grestore\n"
       "gsave 0 50 612 300 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 100 400 300]\n"
       "   /Extend [true true] /Function [ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>\n"
       "     << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> << /FunctionType 2 /Domain [0 1] /C0 [0.5] "
       "/C1 [0.5] /N 1 >> ] >> shfill grestore showpage\n",
       {0}},
      {"radial shadings, stitched function, with and without Extend",
       "/Stitch << /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions [\n"
       "  << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 "
       "[0.2] /N 1 >> ] >> def\n"
       "gsave 0 400 612 392 rectclip << /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 600 20 300 600 150]\n"
       "  /Function Stitch >> shfill grestore\n"
       "gsave 0 0 612 390 rectclip << /ShadingType 3 /ColorSpace /DeviceGray /Coords [250 200 10 330 200 120]\n"
       "  /Extend [true true] /Function Stitch >> shfill grestore showpage\n",
       {0}},
      {"free-form and lattice triangle meshes",
       "<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 100 100 1 0 0 0 300 120 0 1 0 0 180 350 0 0 1\n"
       "   1 350 330 1 1 0] >> shfill\n"
       "<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 3 /DataSource [350 450 0 450 450 0.5 550 450 "
       "1\n"
       "   350 600 1 450 650 0.5 550 600 0 350 750 0 450 750 1 550 750 0] >> shfill showpage\n",
       {0}},
      {"Coons and tensor patches",
       "<< /ShadingType 6 /ColorSpace /DeviceGray /DataSource [0 100 100 80 200 120 300 100 400 200 420 300 380\n"
       "   400 400 420 300 380 200 400 100 300 80 200 120 0 1 0.5 0.2] >> shfill\n"
       "<< /ShadingType 7 /ColorSpace /DeviceRGB /DataSource [0 100 450 100 550 100 650 100 750 200 750 300 750\n"
       "   400 750 400 650 400 550 400 450 300 450 200 450 200 550 200 650 300 650 300 550\n"
       "   1 0 0 0 1 0 0 0 1 1 1 0] >> shfill showpage\n",
       {0}},
      {"coloured and uncoloured tiling patterns, scaled and rotated",
       kChecker + kHatch +
           "gsave 2 2 scale Checker matrix makepattern setpattern 24 24 96 96 rectfill grestore\n"
           "gsave 300 50 translate 30 rotate Checker matrix makepattern setpattern 0 0 96 96 rectfill grestore\n"
           "[/Pattern /DeviceGray] setcolorspace 0.3 Hatch matrix makepattern setcolor 48 432 144 144 rectfill\n"
           "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 Hatch [1.5 0 0 1.5 0 0] makepattern setcolor\n"
           "336 432 144 144 rectfill showpage\n",
       {0}},
      {"shading patterns: axial and a mesh",
       "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true "
       "true]\n"
       "   /Function " + kRedBlue + " >> >> [2 0 0 2 100 100] makepattern setpattern\n"
       "100 100 moveto 300 150 lineto 200 350 lineto closepath fill\n"
       "<< /PatternType 2 /Shading << /ShadingType 4 /ColorSpace /DeviceGray /DataSource [0 350 450 0 0 550 450 1\n"
       "   0 450 700 0.5] >> >> matrix makepattern setpattern 300 420 300 300 rectfill showpage\n",
       {0}},
      {"a pattern inside a pattern cell, patterns on two pages",
       kChecker +
           "/Outer << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 120 120] /XStep 160 /YStep 160\n"
           "  /PaintProc { pop Checker matrix makepattern setpattern 0 0 120 120 rectfill\n"
           "    0 setgray 4 setlinewidth 0 0 moveto 120 120 lineto stroke } >> def\n"
           "/O Outer matrix makepattern def /C Checker matrix makepattern def\n"
           "O setpattern 0 0 280 280 rectfill C setpattern 384 48 96 96 rectfill O setpattern 320 480 160 160 "
           "rectfill showpage\n"
           "C setpattern 96 96 96 96 rectfill O setpattern 320 320 160 160 rectfill showpage\n",
       {0, 1}},
  };
}

// The full-size level of a preview file (uncompressed, one gray byte a
// pixel); nothing when the file is not such a TIFF.
std::optional<q5::testing::RASTER_IMAGE> read_preview(const fs::path& file) {
  const std::string d = q5::testing::file_bytes(file);
  // Both readers are little-endian. A read past the end of the file gives 0 rather than failing,
  // so a truncated file cannot be read out of bounds.
  auto u16 = [&](std::size_t at) { return at + 2 <= d.size() ? std::uint32_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8) : 0u; };
  auto u32 = [&](std::size_t at) { return at + 4 <= d.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  // Only "II" (little-endian) TIFF files are read; anything else gives nothing.
  if (d.size() < 8 || d.compare(0, 2, "II") != 0) return std::nullopt;
  // The offset of the first image file directory sits at byte 4; that directory is taken as the
  // full-size level.
  const std::size_t ifd = u32(4);
  std::uint32_t width = 0, height = 0, offset = 0, samples = 1, compression = 1;
  // Each 12-byte entry holds a 2-byte tag, a 2-byte type and, at offset 8, the value. Type 3 is a
  // 16-bit SHORT, read from the value field's first two bytes.
  for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t value = u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
    // Per the TIFF standard, tags 256 and 257 give width and height, 259 the compression, 273 the
    // strip offset and 277 the samples per pixel. Absent tags keep the defaults: one sample,
    // compression 1.
    switch (u16(e)) {
      case 256: width = value; break;
      case 257: height = value; break;
      case 259: compression = value; break;
      case 273: offset = value; break;
      case 277: samples = value; break;
      default: break;
    }
  }
  // Only uncompressed single-sample images are accepted, and only when width times height bytes
  // from the offset lie inside the file.
  if (compression != 1 || samples != 1 || std::size_t(offset) + std::size_t(width) * height > d.size())
    return std::nullopt;
  q5::testing::RASTER_IMAGE image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  // The pixels are copied as one block, row after row, starting at the strip offset.
  image.pixels.assign(d.begin() + offset, d.begin() + offset + std::size_t(width) * height);
  return image;
}

TEST_F(PatternProgramTest, PreviewsOfTheFixturesMatchGhostscript) {
  // Ghostscript makes the reference renders, so without it the test cannot run.
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  tessel::testing::CaseSample sample("fixture previews");
  for (const PatternFixture& f : fixtures()) {
    // CaseSample decides which fixtures this run checks.
    if (!sample.take()) continue;
    SCOPED_TRACE(f.name);
    // Old .tif files are deleted first, so a page left by an earlier fixture is never compared.
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".tif") fs::remove(e.path());
    const auto r = convert(f.source, {"/pv"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::string error;
    const std::vector<q5::testing::RASTER_IMAGE> reference =
        q5::testing::render_with_ghostscript(f.source, q5::testing::RENDER_SETUP{}, &error);
    ASSERT_EQ(reference.size(), f.gs_pages.size()) << error;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      // Preview pages are named job.1.tif, job.2.tif and so on, counting from 1 while reference
      // counts from 0.
      const auto preview = read_preview(folder() / ("job." + std::to_string(i + 1) + ".tif"));
      ASSERT_TRUE(preview) << "page " << i + 1;
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[i], *preview, 32);
      EXPECT_TRUE(diff.same_size) << diff.text();
      // At most 1% of the pixels may differ.
      EXPECT_LE(diff.differing_share(), 0.01) << "page " << i + 1 << ": " << diff.text();
    }
  }
}

TEST_F(PatternProgramTest, FixturesPassQpdfAndRenderLikeGhostscript) {
  // Other fixtures than the previews' sample.
  tessel::testing::CaseSample sample("fixture work files", 1);
  for (const PatternFixture& f : fixtures()) {
    if (!sample.take()) continue;
    SCOPED_TRACE(f.name);
    fs::remove(pdf());
    const auto r = convert(f.source, {"/opdf"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_TRUE(fs::exists(pdf())) << r.out << r.err;
    // The PDF must pass the soundness checks before its render is compared with Ghostscript's
    // render of the same PostScript, on the pages gs_pages lists.
    q5::testing::expect_sound_work_file(pdf());
    q5::testing::expect_renders_like_ghostscript(pdf(), f.source, f.gs_pages);
  }
}

// The stream data of the object whose dictionary holds `marker`.
std::string stream_data(const std::string& file, const std::string& marker) {
  // The length comes from the first /Length the object shows after the marker. The 8 skipped
  // characters are "stream\r\n". A missing stream or /Length gives an empty string.
  const std::string o = object_with(file, marker);
  const std::size_t at = o.find("stream\r\n");
  std::smatch m;
  if (at == std::string::npos || !std::regex_search(o, m, std::regex("/Length (\\d+)"))) return {};
  return o.substr(at + 8, std::stoul(m[1]));
}

TEST_F(PatternProgramTest, TilingCellsAreNormalisedToUnitAxes) {
  // The first pattern is drawn under a scale of 2. The second is drawn turned 90 degrees, scaled
  // by 3, and translated to 300 300.
  const std::string file = uncompressed(
      "gsave 2 2 scale << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 20] /XStep 10 /YStep 20\n"
      "  /PaintProc { pop 0 0 5 10 rectfill } >> matrix makepattern setpattern 0 0 100 100 rectfill grestore\n"
      "gsave 300 300 translate 90 rotate 3 3 scale << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4]\n"
      "  /XStep 8 /YStep 4 /PaintProc { pop 0 0 2 2 rectfill } >> matrix makepattern setpattern 0 0 50 50 rectfill\n"
      "grestore showpage\n");
  // Scale 2: the steps 20 and 40, the box in the same units, unit axes;
  // the cell's rectangle drawn in them.
  const std::string first = object_with(file, "/PatternType 1");
  EXPECT_NE(first.find("/XStep 20\r\n/YStep 40\r\n/BBox[0 0 20 40 ]\r\n/Matrix[1 0 0 1 0 0 ]"), std::string::npos)
      << first;
  // The 5 by 10 rectangle of the PaintProc, at scale 2, is drawn from 0 0 to 10 20 in the cell's
  // content.
  EXPECT_NE(first.find("0 0 m\r\n10 0 l\r\n10 20 l\r\n0 20 l\r\nf"), std::string::npos) << first;
  // Rotated and scaled by 3: the axes turn but keep length 1.
  const std::string second = object_with(file.substr(file.find(first) + first.size()), "/PatternType 1");
  // At scale 3, XStep 8 becomes 24, YStep 4 becomes 12 and the 4 by 4 box becomes 12 by 12. The
  // matrix keeps only the turn and the translation.
  EXPECT_NE(second.find("/XStep 24\r\n/YStep 12\r\n/BBox[0 0 12 12 ]\r\n/Matrix[0 1 -1 0 300 300 ]"),
            std::string::npos)
      << second;
}

TEST_F(PatternProgramTest, ShadingAndFunctionObjects) {
  // Four shadings: an axial with a stitching function, a radial with an RGB sampled function, a
  // Coons patch lying on x = 100, and a free-form mesh of two triangles.
  const std::string file = uncompressed(
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 3 /Domain [0 1]\n"
      "   /Bounds [0.5] /Encode [0 1 1 0] /Functions [ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>\n"
      "   << /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [1] /N 2 >> ] >> >> shfill\n"
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 300 0 300 300 50] /Extend [false true]\n"
      "   /Function << /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8\n"
      "   /Decode [0 1 1 0 0 1] /DataSource <FF000000FF00> >> >> shfill\n"
      "<< /ShadingType 6 /ColorSpace /DeviceGray /DataSource [0 100 0 100 30 100 60 100 90 100 90 100 90 100 90\n"
      "   100 60 100 30 100 0 100 0 100 0 0 1 0.5 0.25] >> shfill\n"
      "<< /ShadingType 4 /ColorSpace /DeviceGray /DataSource [0 400 400 0 0 500 400 1 0 450 500 0.5\n"
      "   0 400 600 0 0 500 600 1 0 450 700 0.5] >> shfill showpage\n");
  // Without extension no /Extend; a stitching function of two has one
  // bound; a sampled function keeps its samples and /Decode.
  const std::string axial = object_with(file, "/ShadingType 2");
  EXPECT_EQ(axial.find("/Extend"), std::string::npos) << axial;
  EXPECT_NE(file.find("/FunctionType 3\r\n/Domain[0 1 ]\r\n/Encode[0 1 1 0 ]\r\n/Bounds[0.5 ]\r\n/Functions[ "),
            std::string::npos);
  EXPECT_NE(object_with(file, "/ShadingType 3").find("/Extend[false true ]"), std::string::npos);
  EXPECT_NE(file.find("/Decode[0 1 1 0 0 1 ]"), std::string::npos);
  // The sampled function's stream holds the six DataSource bytes unchanged, NUL bytes included.
  EXPECT_EQ(stream_data(file, "/FunctionType 0"), std::string("\xFF\0\0\0\xFF\0", 6));
  // Every point of the patch on x = 100: x is coded 0 throughout, y over
  // 0..90 in 24 bits, the gray in 16.
  const std::string patch = object_with(file, "/ShadingType 6");
  // The Decode ranges come from the data: x from 100 to 100, y from 0 to 90, gray from 0 to 1.
  EXPECT_NE(patch.find("/BitsPerFlag 8/BitsPerCoordinate 24/BitsPerComponent 16\r\n/Decode[100 100 0 90 0 1 ]"),
            std::string::npos)
      << patch;
  const std::string data = stream_data(file, "/ShadingType 6");
  // One flag byte, twelve points of two 3-byte coordinates (72 bytes), then four corner colours of
  // 2 bytes each: 1 + 72 + 8 = 81.
  ASSERT_EQ(data.size(), 1u + 12 * 6 + 4 * 2);
  EXPECT_EQ(data[0], 0);
  // The x bytes of each point lie 6 bytes apart after the flag, and all are zero because x never
  // varies.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(data.substr(1 + 6 * static_cast<std::size_t>(k), 3), std::string(3, '\0')) << k;
  EXPECT_EQ(data.substr(1 + 3, 3), std::string(3, '\0'));       // y = 0
  // 30 of 90 is a third of the 24-bit range, 16777215 / 3 = 5592405, which is 55 55 55 in
  // hexadecimal.
  EXPECT_EQ(data.substr(1 + 6 + 3, 3), "\x55\x55\x55");         // y = 30 of 90
  // The colours start after the flag and the 72 coordinate bytes.
  EXPECT_EQ(data.substr(1 + 72, 4), std::string("\0\0\xFF\xFF", 4));  // gray 0, then 1
  // Two triangles of one mesh make one shading.
  EXPECT_EQ(count_of(file, "/ShadingType 4"), 1);
  // Two triangles of three vertices, each with a 1-byte flag, 6 coordinate bytes and 2 colour
  // bytes: 2 × 3 × 9 = 54 bytes.
  EXPECT_EQ(stream_data(file, "/ShadingType 4").size(), 2u * 3 * (1 + 6 + 2));
}

TEST_F(PatternProgramTest, APatternIsWrittenOncePerContentThatUsesIt) {
  const std::string inner =
      "/In << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
      "  /PaintProc { pop 0 0 5 5 rectfill } >> matrix makepattern def\n";
  // Each case gives how many tiling pattern objects the file must contain. A pattern used twice on
  // one page is written once, but it is written once again on a second page. A pattern used inside
  // its own cell is still written once. Used inside another cell and on the page, it is written in
  // each scope, making three objects together with the outer pattern.
  const struct {
    const char* name;
    std::string source;
    int tiling_objects;
  } cases[] = {
      {"used twice on a page", inner + "In setpattern 0 0 50 50 rectfill 0.5 setgray 60 60 5 5 rectfill\n"
                                       "In setpattern 100 100 50 50 rectfill showpage\n", 1},
      {"on two pages", inner + "In setpattern 0 0 50 50 rectfill showpage In setpattern 0 0 50 50 rectfill showpage\n",
       2},
      {"used in its own cell",
       "/Self << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20\n"
       "  /PaintProc { pop 0 0 10 10 rectfill Self setpattern 10 10 10 10 rectfill } >> def\n"
       "/Self Self matrix makepattern def Self setpattern 0 0 100 100 rectfill Self setpattern 0 0 9 9 rectfill "
       "showpage\n", 1},
      {"inside another cell and on the page: once in each scope",
       inner + "/Out << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30\n"
               "  /PaintProc { pop In setpattern 0 0 20 20 rectfill In setpattern 5 5 5 5 rectfill } >> matrix "
               "makepattern def\n"
               "Out setpattern 0 0 100 100 rectfill In setpattern 200 200 50 50 rectfill showpage\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = uncompressed(c.source);
    EXPECT_EQ(count_of(file, "/PatternType 1"), c.tiling_objects);
    // Each case's file must also pass the soundness checks.
    q5::testing::expect_sound_work_file(pdf());
  }
  // The nested scope: the outer cell names the inner pattern in its own
  // resources; the page names the outer one and its own copy of the inner.
  const std::string file = uncompressed(cases[3].source);
  const std::string outer = object_with(file, "/BBox[0 0 30 30 ]");
  // The regex captures the resource name and the object number of the pattern that the outer
  // cell's resources point to.
  const std::regex pattern_resources("/Pattern<</R(\\d+) (\\d+) 0 R>>");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(outer, m, pattern_resources)) << outer;
  EXPECT_NE(object_text(file, std::stoi(m[2])).find("/BBox[0 0 10 10 ]"), std::string::npos);
  // On the page, the ProcSet line is followed by two pattern resources; the first captured object
  // must be the 30-unit outer cell, the second the page's own copy of the 10-unit inner cell.
  const std::regex page_patterns("/ProcSet[^\\n]*\\r\\n/Pattern<</R\\d+ (\\d+) 0 R/R\\d+ (\\d+) 0 R>>");
  ASSERT_TRUE(std::regex_search(file, m, page_patterns)) << file;
  EXPECT_NE(object_text(file, std::stoi(m[1])).find("/BBox[0 0 30 30 ]"), std::string::npos);
  EXPECT_NE(object_text(file, std::stoi(m[2])).find("/BBox[0 0 10 10 ]"), std::string::npos);
}

TEST_F(PatternProgramTest, UncolouredPatternsSetAPatternSpaceWithTheirBase) {
  // H is used under an RGB base and under a Separation base named /Gold.
  const std::string file = uncompressed(
      "/H << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
      "  /PaintProc { pop 1 0 0 setrgbcolor 0 0 5 5 rectfill } >> matrix makepattern def\n"
      "[/Pattern /DeviceRGB] setcolorspace 0 0.6 0 H setcolor 0 0 50 50 rectfill\n"
      "[/Pattern [/Separation /Gold /DeviceCMYK {0 0.2 0.8 0}]] setcolorspace 0.7 H setcolor 100 100 50 50 "
      "rectfill showpage\n");
  // The cell sets no colour of its own; the fill gives it.
  EXPECT_EQ(object_with(file, "/PaintType 2").find(" rg"), std::string::npos);
  std::smatch m;
  // The fill selects the pattern space with cs, then gives the three RGB components and the
  // pattern name to scn.
  const std::regex rgb("/R(\\d+) cs 0 0.6 0 /R\\d+ scn\r\n");
  ASSERT_TRUE(std::regex_search(file, m, rgb)) << file;
  EXPECT_NE(file.find("[/Pattern /DeviceRGB]\r\n"), std::string::npos);
  const std::regex gold("/R\\d+ cs 0.7 /R\\d+ scn\r\n");
  EXPECT_TRUE(std::regex_search(file, gold)) << file;
  // The Separation base goes into the pattern space as a reference to a separate object.
  EXPECT_TRUE(std::regex_search(file, std::regex("\\[/Pattern \\d+ 0 R\\]\r\n")));
  // The separation the pattern was painted with appears among the used separations.
  EXPECT_NE(file.find("/UsedSeparations[/Gold"), std::string::npos);
  q5::testing::expect_sound_work_file(pdf());
}

TEST_F(PatternProgramTest, AFailingPaintProcLeavesThePageAsItWas) {
  // The PaintProc raises undefined after its first fill. stopped catches the failure, and ==
  // prints the error name to the output.
  const std::string source =
      "/Bad << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
      "  /PaintProc { pop 0 0 5 5 rectfill nosuchname } >> matrix makepattern def\n"
      "{ gsave Bad setpattern 0 0 300 300 rectfill grestore } stopped { $error /errorname get == } if\n"
      "0.5 setgray 400 400 50 50 rectfill showpage\n";
  const auto r = convert(source, {"/opdf", "//DeflatePDF=0", "/ppdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("/undefined"), std::string::npos) << r.out;
  const std::string file = q5::testing::file_bytes(pdf());
  // The page's marks: only the grey square (tracking, clip box restored),
  // written into the page content after the failed fill.
  EXPECT_NE(file.find("/BBox[400 400 450 450 ]"), std::string::npos) << file;
  EXPECT_NE(file.find("0.5 g\r\n"), std::string::npos);
  // The preview still got the page (the sub-device came back).
  EXPECT_NE(file.find("/Preview["), std::string::npos);
  q5::testing::expect_sound_work_file(pdf());
}

TEST_F(PatternProgramTest, DegenerateShadingsPaintNothing) {
  // Three degenerate shadings: a radial one with both circles of radius 0 at the same centre, a
  // triangle whose vertices lie on one line, and a patch whose points all lie at 50 50. The square
  // drawn after them must be the only mark.
  const std::string source =
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 300 0 300 300 0] /Extend [true true]\n"
      "   /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> shfill\n"
      "<< /ShadingType 4 /ColorSpace /DeviceGray /DataSource [0 100 100 0 0 200 200 0 0 300 300 0] >> shfill\n"
      "<< /ShadingType 6 /ColorSpace /DeviceGray /DataSource [0 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50 50\n"
      "   50 50 50 50 50 50 50 50 0 0 0 0] >> shfill\n"
      "0 setgray 500 500 20 20 rectfill showpage\n";
  const auto r = convert(source, {"/opdf", "/ppdf"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  q5::testing::expect_sound_work_file(pdf());
  q5::testing::expect_renders_like_ghostscript(pdf(), source, {0});
  // The preview is that of the square alone.
  std::vector<std::uint8_t> previews[2];
  // square is the source from "0 setgray" on: the same square without the shadings.
  const std::string square = source.substr(source.find("0 setgray"));
  for (int k = 0; k < 2; ++k) {
    const auto p = convert(k == 0 ? source : square, {"/pv"});
    ASSERT_EQ(p.status, 0) << p.err << p.out;
    const auto preview = read_preview(folder() / "job.1.tif");
    ASSERT_TRUE(preview);
    previews[k] = preview->pixels;
  }
  // The preview with the degenerate shadings is identical to the preview of the square alone.
  EXPECT_TRUE(previews[0] == previews[1]);
  // Some pixels have the value 0, so the square was drawn and the preview is not blank.
  EXPECT_GT(std::count(previews[0].begin(), previews[0].end(), 0), 0);
}

// One shading used many times: the PDF writer writes its dictionary, its
// function and its Separation space once, the preview converts its colours
// once; another shading with the same function under another tint transform
// keeps its own colours in both.
TEST_F(PatternProgramTest, AShadingUsedAgainIsWrittenAndConvertedOnce) {
  // A is drawn six times through clip and translate, B six times, and A once more under a 4 by 1
  // scale. A and B share the function Ramp, but their Separation spaces and tint transforms
  // differ.
  const std::string source =
      "/Ramp << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [1] /N 1 >> def\n"
      "/A << /ShadingType 2 /ColorSpace [/Separation /Spot /DeviceGray {1 exch sub}] /Coords [0 0 100 0]\n"
      "      /Extend [true true] /Function Ramp >> def\n"
      "/B << /ShadingType 2 /ColorSpace [/Separation /Other /DeviceGray {0.5 mul 1 exch sub}] /Coords [0 0 100 0]\n"
      "      /Extend [true true] /Function Ramp >> def\n"
      "0 1 5 { /i exch def gsave 40 i 110 mul add 40 100 100 rectclip 40 i 110 mul add 40 translate A shfill grestore } for\n"
      "0 1 5 { /i exch def gsave 40 i 110 mul add 200 100 100 rectclip 40 i 110 mul add 200 translate B shfill grestore } for\n"
      "gsave 40 400 400 100 rectclip 40 400 translate 4 1 scale A shfill grestore showpage\n";
  const std::string file = uncompressed(source);
  EXPECT_EQ(count_of(file, "/ShadingType 2"), 2) << "one object for each shading, however often used";
  EXPECT_EQ(count_of(file, "[/Separation /Spot"), 1);
  EXPECT_EQ(count_of(file, "[/Separation /Other"), 1);
  EXPECT_EQ(count_of(file, "/FunctionType 2"), 1) << "the same function object for both";
  // 6 + 6 + 1 = 13 draws, one for each shfill.
  EXPECT_EQ(count_of(file, " sh Q"), 13);
  q5::testing::expect_sound_work_file(pdf());
  q5::testing::expect_renders_like_ghostscript(pdf(), source, {0});
  // The preview comparison below needs Ghostscript's render, so Ghostscript must be present.
  ASSERT_FALSE(q5::testing::ghostscript_program().empty())
      << "Ghostscript is missing: install the Debian package ghostscript (scripts/setup)";
  const auto r = convert(source, {"/pv"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::string error;
  const std::vector<q5::testing::RASTER_IMAGE> reference =
      q5::testing::render_with_ghostscript(source, q5::testing::RENDER_SETUP{}, &error);
  ASSERT_EQ(reference.size(), 1u) << error;
  const auto preview = read_preview(folder() / "job.1.tif");
  ASSERT_TRUE(preview);
  const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(reference[0], *preview, 32);
  EXPECT_TRUE(diff.same_size) << diff.text();
  // The preview must match Ghostscript's render on at least 99% of its pixels, so both shadings
  // keep their own colours.
  EXPECT_LE(diff.differing_share(), 0.01) << diff.text();
}

}  // namespace
