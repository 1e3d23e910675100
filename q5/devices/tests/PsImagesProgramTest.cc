// Images in the PostScript page files as q5 writes them: every image form
// renders in Ghostscript as the source does, the data sections hold exactly
// the bytes their counts say, the visible window and the matrix follow the
// clip, and JPEG data pass unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "common/tests/TestFolder.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/DscCheck.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/pdf/tests/PdfFromObjects.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::RASTER_IMAGE;
using q5::testing::RENDER_SETUP;

// A 64 x 64 8-bit gradient in /pix, a 16 x 16 RGB pattern in /rgb.
const char* const kSamples =
    "/pix 4096 string def 0 1 4095 { dup dup 64 idiv exch 64 mod add 2 mul 255 and pix 3 1 roll put } for\n"
    "/rgb 768 string def 0 1 767 { dup 37 mul 255 and rgb 3 1 roll put } for\n"
    "/bits 512 string def 0 1 511 { dup 13 mul 255 and bits 3 1 roll put } for\n";

struct PsImagesProgramTest : tessel::test_support::FolderTest {
  // The program run with the words; the one page file it wrote ("" when
  // there is none or more than one).
  std::string page_file(const std::string& program, std::vector<std::string> words, q5_test::Q5Run* run = nullptr) {
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".cps" || e.path().extension() == ".sep") fs::remove(e.path());
    q5_test::write_file(folder() / "job.ps", program);
    words.push_back("//SetupSpace#0");
    words.push_back("job.ps");
    q5_test::Q5Run r = q5_test::run_q5(folder(), words);
    if (run) *run = r;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".cps" || e.path().extension() == ".sep") files.push_back(e.path());
    if (files.size() != 1) return "";
    return q5_test::read_file(files[0]);
  }
};

// The data of every section: the bytes after the operator line that follows
// "%%BeginData", up to the "%%EndData" line (the checker has made sure the
// count is right).
std::vector<std::string> data_sections(const std::string& file) {
  std::vector<std::string> out;
  const std::regex begin(R"(%%BeginData (\d+) \w+ bytes\r\n[^\r]*\r\n)");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), begin); it != std::sregex_iterator(); ++it) {
    const std::size_t start = static_cast<std::size_t>(it->position(0) + it->length(0));
    out.push_back(file.substr(start, std::stoul((*it)[1])));
  }
  return out;
}

// The numbers of the header line that begins with `start` (up to "] ").
std::vector<double> header_numbers(const std::string& file, const std::string& start) {
  std::vector<double> out;
  const std::size_t at = file.find("\r\n" + start);
  if (at == std::string::npos) return out;
  const std::string line = file.substr(at + 2, file.find("] ", at) - at - 2);
  std::string token;
  for (char c : line + " ") {
    if (c == ' ' || c == '[') {
      if (!token.empty()) out.push_back(std::stod(token));
      token.clear();
    } else {
      token += c;
    }
  }
  return out;
}

std::string ascii85_decode(const std::string& text) {
  std::string out;
  std::uint32_t group = 0;
  int n = 0;
  for (char c : text) {
    if (c == '~') break;
    if (c == 'z' && n == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') continue;
    group = group * 85 + static_cast<std::uint32_t>(c - '!');
    if (++n == 5) {
      for (int i = 3; i >= 0; --i) out += static_cast<char>(group >> (8 * i));
      group = 0;
      n = 0;
    }
  }
  if (n > 0) {
    for (int i = n; i < 5; ++i) group = group * 85 + 84;
    for (int i = 3; i > 3 - (n - 1); --i) out += static_cast<char>(group >> (8 * i));
  }
  return out;
}

// Ghostscript's render of the page file against its render of the source:
// at most 2 % of the pixels differ by more than 64.
void expect_renders_like_source(const std::string& source, const std::string& page_file, const std::string& what) {
  if (q5::testing::ghostscript_program().empty()) FAIL() << "Ghostscript is missing (Debian package ghostscript)";
  RENDER_SETUP setup;
  std::string error;
  const std::vector<RASTER_IMAGE> expected = q5::testing::render_with_ghostscript(source, setup, &error);
  ASSERT_EQ(expected.size(), 1u) << what << ": " << error;
  const std::vector<RASTER_IMAGE> ours = q5::testing::render_with_ghostscript(page_file, setup, &error);
  ASSERT_EQ(ours.size(), 1u) << what << ": " << error;
  const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(expected[0], ours[0], 64);
  EXPECT_TRUE(diff.same_size && diff.differing_share() <= 0.02) << what << ": " << diff.text();
}

struct ImageCase {
  const char* what;
  const char* program;
  bool in_procedure = false;  // inside a glyph definition: hexadecimal strings, no data section
};

// Every form the writer has: operator, dictionary and masked headers, the
// bit depths, the lookups, separate sources, stencil masks, and crops.
const ImageCase kImages[] = {
    {"gray", "100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] {pix} image"},
    {"gray clipped", "150 170 90 130 rectclip 100 100 translate 300 300 scale 64 64 8 [64 0 0 -64 0 64] {pix} image"},
    {"rgb", "100 100 translate 300 200 scale 16 16 8 [16 0 0 16 0 0] {rgb} false 3 colorimage"},
    {"cmyk", "100 100 translate 300 200 scale 16 12 8 [16 0 0 12 0 0] {rgb} false 4 colorimage"},
    {"1 bit cropped", "113 100 200 300 rectclip 100 100 translate 256 256 scale 64 64 1 [64 0 0 64 0 0] {bits} image"},
    {"2 bit", "100 100 translate 300 300 scale 32 64 2 [32 0 0 64 0 0] {bits} image"},
    {"4 bit", "100 100 translate 300 300 scale 32 32 4 [32 0 0 32 0 0] {bits} image"},
    {"12 bit", "100 100 translate 300 300 scale 16 16 12 [16 0 0 16 0 0] {rgb} image"},
    {"indexed 2 bit",
     "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFF00>] setcolorspace 100 100 translate 300 300 scale "
     "<< /ImageType 1 /Width 32 /Height 32 /BitsPerComponent 2 /ImageMatrix [32 0 0 32 0 0] /DataSource {bits} "
     "/Decode [0 3] >> image"},
    {"indexed above the highest index",
     "[/Indexed /DeviceRGB 1 <FF0000 0000FF>] setcolorspace 100 100 translate 300 300 scale "
     "<< /ImageType 1 /Width 32 /Height 32 /BitsPerComponent 2 /ImageMatrix [32 0 0 32 0 0] /DataSource {bits} "
     "/Decode [0 3] >> image"},
    {"indexed gray 8 bit",
     "[/Indexed /DeviceGray 255 256 string] setcolorspace 100 100 translate 300 300 scale "
     "<< /ImageType 1 /Width 64 /Height 64 /BitsPerComponent 8 /ImageMatrix [64 0 0 64 0 0] /DataSource {pix} "
     "/Decode [0 255] >> image"},
    {"decode inverted", "100 100 translate 300 300 scale << /ImageType 1 /Width 64 /Height 64 /BitsPerComponent 8 "
                        "/ImageMatrix [64 0 0 64 0 0] /DataSource {pix} /Decode [1 0] >> image"},
    {"separate sources", "100 100 translate 300 300 scale 32 16 8 [32 0 0 16 0 0] {bits 0 256 getinterval} "
                         "{bits 256 256 getinterval} {bits 100 256 getinterval} true 3 colorimage"},
    {"separate sources 1 bit", "100 100 translate 300 300 scale 64 64 1 [64 0 0 64 0 0] {bits} {bits} {bits} {bits} "
                               "true 4 colorimage"},
    {"stencil masks", "1 0 0 setrgbcolor 100 100 translate 200 200 scale 64 64 true [64 0 0 64 0 0] {bits} imagemask "
                      "0 0 1 setrgbcolor 0 1.2 translate 64 64 false [64 0 0 64 0 0] {bits} imagemask"},
    {"masked samples interleaved",
     "/DeviceRGB setcolorspace 100 100 translate 300 300 scale << /ImageType 3 /InterleaveType 1 "
     "/DataDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 8 /ImageMatrix [8 0 0 8 0 0] /DataSource {rgb} "
     "/Decode [0 1 0 1 0 1] >> /MaskDict << /ImageType 1 /Width 8 /Height 8 /BitsPerComponent 8 /ImageMatrix [8 0 0 "
     "8 0 0] /Decode [0 1] >> >> image"},
    {"masked rows interleaved",
     "/DeviceGray setcolorspace 100 100 translate 300 300 scale << /ImageType 3 /InterleaveType 2 "
     "/DataDict << /ImageType 1 /Width 64 /Height 32 /BitsPerComponent 8 /ImageMatrix [64 0 0 32 0 0] "
     "/DataSource {pix} /Decode [0 1] >> /MaskDict << /ImageType 1 /Width 64 /Height 16 /BitsPerComponent 1 "
     "/ImageMatrix [64 0 0 16 0 0] /Decode [0 1] >> >> image"},
    {"masked separate, cropped",
     "150 150 200 230 rectclip /DeviceGray setcolorspace 100 100 translate 300 300 scale "
     "<< /ImageType 3 /InterleaveType 3 /DataDict << /ImageType 1 /Width 64 /Height 64 /BitsPerComponent 8 "
     "/ImageMatrix [64 0 0 64 0 0] /DataSource {pix} /Decode [0 1] >> /MaskDict << /ImageType 1 /Width 64 /Height "
     "64 /BitsPerComponent 1 /ImageMatrix [64 0 0 64 0 0] /DataSource {bits} /Decode [1 0] >> >> image"},
    {"colour key", "/DeviceGray setcolorspace 100 100 translate 300 300 scale << /ImageType 4 /Width 64 /Height 64 "
                   "/BitsPerComponent 8 /ImageMatrix [64 0 0 64 0 0] /DataSource {pix} /Decode [0 1] "
                   "/MaskColor [0 100] >> image"},
    {"separation", "[/Separation /Spot /DeviceCMYK {dup 0.5 mul exch 0 exch 0}] setcolorspace 100 100 translate "
                   "300 300 scale << /ImageType 1 /Width 64 /Height 64 /BitsPerComponent 8 /ImageMatrix [64 0 0 64 0 0] "
                   "/DataSource {pix} /Decode [0 1] >> image"},
    {"CIE-based", "[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] /MatrixLMN [0.4124 0.2126 0.0193 0.3576 0.7152 "
                  "0.1192 0.1805 0.0722 0.9505] >>] setcolorspace 100 100 translate 300 200 scale << /ImageType 1 "
                  "/Width 16 /Height 16 /BitsPerComponent 8 /ImageMatrix [16 0 0 16 0 0] /DataSource {rgb} "
                  "/Decode [0 1 0 1 0 1] >> image"},
    {"magnified beyond the page", "-3000 -2500 translate 9000 9000 scale 4 4 8 [4 0 0 4 0 0] {pix} image"},
    {"stencil mask in a glyph",
     "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /Encoding StandardEncoding "
     "/BuildChar { pop pop 1000 0 0 0 1000 1000 setcachedevice 1000 1000 scale 8 8 true [8 0 0 8 0 0] "
     "{<F0F0F0F00F0F0F0F>} imagemask } >> definefont pop /T3 findfont 100 scalefont setfont 0 0 1 setrgbcolor "
     "100 100 moveto (AAA) show 1 0 0 setrgbcolor 100 300 moveto (AB) show",
     true},
    {"constant transfer", "{pop 0.4} settransfer 100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] {pix} image"},
};

TEST_F(PsImagesProgramTest, EveryImageFormRendersLikeTheSource) {
  tessel::testing::CaseSample sample("image forms and encodings");
  for (const ImageCase& c : kImages) {
    const std::string program = std::string(kSamples) + c.program + "\nshowpage\n";
    for (const char* encoding : {"/bin", "/ascii"}) {
      if (!sample.take()) continue;
      const std::string what = std::string(c.what) + " " + encoding;
      // The page Ghostscript renders on (the magnified image is stretched to
      // cover q5's page, no more).
      const std::string file = page_file(program, {"/ps", encoding, "/x=.612", "/y=.792"});
      ASSERT_FALSE(file.empty()) << what;
      EXPECT_EQ(q5_test::dsc_problems(file), "") << what;
      EXPECT_EQ(data_sections(file).empty(), c.in_procedure) << what;
      if (c.in_procedure) {
        EXPECT_NE(file.find(">} msk"), std::string::npos) << what;
      }
      expect_renders_like_source(program, file, what);
    }
  }
}

TEST_F(PsImagesProgramTest, OnlyTheVisibleWindowIsWrittenWithItsMatrixMoved) {
  // A 100 x 100 image over 300 points with only its top-right corner
  // (samples 90..99 both ways) inside the clip.
  const std::string corner =
      std::string(kSamples) + "370 370 30 30 rectclip 100 100 translate 300 300 scale "
                              "100 100 8 [100 0 0 100 0 0] {pix} image showpage\n";
  std::string file = page_file(corner, {"/ps", "//Fix1pix#0"});
  std::vector<double> n = header_numbers(file, "10 10 8 [");
  ASSERT_EQ(n.size(), 9u) << file.substr(0, 4000);
  const double expected[] = {10, 10, 8, 1 / 3.0, 0, 0, 1 / 3.0, -100 / 3.0 - 90, -100 / 3.0 - 90};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(n[i], expected[i], 1e-4) << i;
  ASSERT_EQ(data_sections(file).size(), 1u);
  EXPECT_EQ(data_sections(file)[0].size(), 100u);

  // A 1-bit image cut at column 13 is written from column 8 (whole bytes).
  const std::string cut = std::string(kSamples) +
                          "113 0 500 800 rectclip 100 100 translate 64 64 scale 64 64 1 [64 0 0 64 0 0] {bits} image "
                          "showpage\n";
  file = page_file(cut, {"/ps", "//Fix1pix#0"});
  n = header_numbers(file, "56 64 1 [");
  ASSERT_EQ(n.size(), 9u) << file.substr(0, 4000);
  EXPECT_NEAR(n[7], -108, 1e-4);
  EXPECT_NEAR(n[8], -100, 1e-4);
  ASSERT_EQ(data_sections(file).size(), 1u);
  EXPECT_EQ(data_sections(file)[0].size(), 7u * 64);

  // A transfer that maps everything to one value leaves one sample.
  const std::string flat =
      std::string(kSamples) + "{pop 0.4} settransfer 100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] {pix} "
                              "image showpage\n";
  file = page_file(flat, {"/ps"});
  EXPECT_NE(file.find("\r\n1 1 8 ["), std::string::npos) << file.substr(0, 4000);
  ASSERT_EQ(data_sections(file).size(), 1u);
  EXPECT_EQ(data_sections(file)[0], std::string(1, '\0'));

  // A row longer than a string holds is read in pieces that divide it.
  const std::string wide = "/row 45000 string def 0 1 44999 { row exch dup 255 and put } for "
                           "100 100 translate 400 20 scale 30000 2 8 [30000 0 0 2 0 0] {row} false 3 colorimage "
                           "showpage\n";
  file = page_file(wide, {"/ps"});
  EXPECT_NE(file.find(" 45000 bin 3 \r\n%%BeginData 180000 binary bytes\r\ncimg\r\n"), std::string::npos)
      << file.substr(0, 4000);
  EXPECT_EQ(q5_test::dsc_problems(file), "");

  // Skipped images keep their place with one sample.
  file = page_file(corner, {"/ps", "/skipimages"});
  EXPECT_NE(file.find("\r\n1 1 8 ["), std::string::npos) << file.substr(0, 4000);
  ASSERT_EQ(data_sections(file).size(), 1u);
  EXPECT_EQ(data_sections(file)[0].size(), 1u);
}

// A PDF image with a soft mask: the image is written without it, with one
// warning for the image (not one a row).
TEST_F(PsImagesProgramTest, ASoftMaskIsLeftOutWithOneWarning) {
  std::string samples, alpha;
  for (int i = 0; i < 64; ++i) samples += static_cast<char>(i * 4), alpha += static_cast<char>(255 - i * 4);
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string content = "q 300 0 0 300 100 100 cm /Im1 Do Q";
  const std::string pdf = q5::testing::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /Im1 5 0 R >> >> >>",
      stream("", content),
      stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/SMask 6 0 R",
             samples),
      stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", alpha),
  });
  q5_test::write_file(folder() / "soft.pdf", pdf);
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().extension() == ".cps" || e.path().extension() == ".sep") fs::remove(e.path());
  const q5_test::Q5Run r = q5_test::run_q5(folder(), {"/ps", "//SetupSpace#0", "soft.pdf"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::size_t warnings = 0;
  for (std::size_t at = r.out.find("Soft mask"); at != std::string::npos; at = r.out.find("Soft mask", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << r.out;
  std::string file;
  for (const auto& e : fs::directory_iterator(folder()))
    if (e.path().extension() == ".sep" || e.path().extension() == ".cps") file = q5_test::read_file(e.path());
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  ASSERT_EQ(data_sections(file).size(), 1u);
  EXPECT_EQ(data_sections(file)[0], samples);
}

TEST_F(PsImagesProgramTest, JpegDataPassUnchanged) {
  const fs::path cjpeg = q5::testing::find_program("cjpeg");
  ASSERT_FALSE(cjpeg.empty()) << "cjpeg is missing (Debian package libjpeg-turbo-progs)";
  std::string pgm = "P5 48 40 255\n";
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) pgm += static_cast<char>((x * 5 + y * 3) & 255);
  q5_test::write_file(folder() / "in.pgm", pgm);
  int status = -1;
  q5::testing::command_output(cjpeg.string() + " -quality 80 -outfile " + (folder() / "img.jpg").string() + " " +
                                  (folder() / "in.pgm").string(),
                              &status);
  ASSERT_EQ(status, 0);
  const std::string jpeg = q5_test::read_file(folder() / "img.jpg");
  // A JPEG followed by more data in the same string: only the JPEG passes.
  std::string hex;
  for (unsigned char c : jpeg + "trailing bytes") {
    static const char digits[] = "0123456789ABCDEF";
    hex += {digits[c >> 4], digits[c & 15]};
    if (hex.size() % 80 == 78) hex += "\n";
  }
  const std::string program =
      "100 100 translate 240 200 scale 48 40 8 [48 0 0 -40 0 40] <" + hex + "> /DCTDecode filter image showpage\n";

  std::string file = page_file(program, {"/ps", "/jpeg"});
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  EXPECT_NE(file.find("bjpg \r\n%%BeginData "), std::string::npos) << file.substr(0, 4000);
  std::vector<std::string> data = data_sections(file);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0], jpeg);
  expect_renders_like_source(program, file, "binary JPEG");

  file = page_file(program, {"/ps", "/jpeg", "/ascii"});
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  EXPECT_NE(file.find("ajpg \r\n%%BeginData "), std::string::npos);
  data = data_sections(file);
  ASSERT_EQ(data.size(), 1u);
  ASSERT_GE(data[0].size(), 2u);
  EXPECT_EQ(data[0].substr(data[0].size() - 2), "~>");
  EXPECT_EQ(ascii85_decode(data[0]), jpeg);
  for (std::size_t at = 0, lf; (lf = data[0].find("\r\n", at)) != std::string::npos; at = lf + 2)
    EXPECT_LE(lf - at, 64u);
  expect_renders_like_source(program, file, "ASCII85 JPEG");

  // Without "/jpeg" the decoded samples are written.
  file = page_file(program, {"/ps", "/nojpeg"});
  EXPECT_EQ(file.find("jpg \r\n"), std::string::npos);
  data = data_sections(file);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].size(), 48u * 40);
}

// JPEG images drawn with Decode arrays, one a page, through the page file as
// it is printed: the source's own page files ("/ps"), and the work file
// (plain and with the main job's switches) turned into page files by
// "/pdf /ps". Ghostscript draws every page as it draws the source. The
// Decode was written as a comment beside the passed JPEG data, so inverted
// and partial arrays printed as the identity; an indexed JPEG passed as if
// its indices were colours (in the work file too). The JPEG data still pass
// unchanged, and an identity array keeps the operator form. Ghostscript
// decodes the same JPEG bytes on both sides: only where sample edges fall
// may differ.
struct JpegDecodeCase {
  const char* space;
  const char* jpeg;    // in jpeg-images.ps
  const char* decode;
  const char* header;  // what the page file holds
};
const JpegDecodeCase kJpegDecodes[] = {
    {"/DeviceGray", "grayjpg", "[0 1]", "] bjpg \r\n"},
    {"/DeviceGray", "grayjpg", "[1 0]", "/Decode [ 1 0 ]\r\n/DataSource bjpg >>\r\n"},
    {"/DeviceGray", "grayjpg", "[0.2 0.7]", "/Decode [ 0.2 0.7 ]\r\n/DataSource bjpg >>\r\n"},
    {"/DeviceRGB", "rgbjpg", "[0 1 0 1 0 1]", "] bjpg 3 \r\n"},
    {"/DeviceRGB", "rgbjpg", "[1 0 1 0 1 0]", "/Decode [ 1 0 1 0 1 0 ]\r\n/DataSource bjpg >>\r\n"},
    {"/DeviceRGB", "rgbjpg", "[1 0 0 .5 1 0]", "/Decode [ 1 0 0 0.5 1 0 ]\r\n/DataSource bjpg >>\r\n"},
    {"/DeviceCMYK", "cmykjpg", "[0 1 0 1 0 1 0 1]", "] bjpg 4 \r\n"},
    // As photo editors write CMYK JPEGs: the samples stored inverted.
    {"/DeviceCMYK", "cmykjpg", "[1 0 1 0 1 0 1 0]", "/Decode [ 1 0 1 0 1 0 1 0 ]\r\n/DataSource bjpg >>\r\n"},
    {"/DeviceCMYK", "cmykjpg", "[0 .5 0 1 0 1 0 0]", "/Decode [ 0 0.5 0 1 0 1 0 0 ]\r\n/DataSource bjpg >>\r\n"},
    // Written as its colours: no JPEG data.
    {"[/Indexed /DeviceRGB 255 pal]", "grayjpg", "[0 255]", " bin 3 \r\n"},
};

// The page files q5 wrote for `stem` in the folder, in page order.
std::vector<fs::path> numbered_page_files(const fs::path& folder, const std::string& stem) {
  std::vector<fs::path> files;
  for (int n = 1;; ++n) {
    fs::path file = folder / (stem + "." + std::to_string(n) + ".sep");
    if (!fs::exists(file)) file.replace_extension(".cps");
    if (!fs::exists(file)) return files;
    files.push_back(file);
  }
}

TEST_F(PsImagesProgramTest, JpegImagesPrintWithTheirDecode) {
  if (q5::testing::ghostscript_program().empty()) FAIL() << "Ghostscript is missing (Debian package ghostscript)";
  const char* root = std::getenv("TESSEL_SOURCE_DIR");
  const fs::path jpegs = fs::path(root ? root : "../..") / "q5/devices/tests/data/jpeg-images.ps";
  ASSERT_TRUE(fs::exists(jpegs)) << jpegs << " (TESSEL_SOURCE_DIR names the checkout)";
  std::string source = q5_test::read_file(jpegs) +
                       "<< /PageSize [200 150] >> setpagedevice\n"
                       "/pal 768 string def 0 1 255 { /i exch def pal i 3 mul i put pal i 3 mul 1 add 255 i sub put "
                       "pal i 3 mul 2 add 128 put } for\n";
  for (const JpegDecodeCase& c : kJpegDecodes)
    source += std::string("gsave ") + c.space + " setcolorspace 20 15 translate 160 120 scale << /ImageType 1 "
              "/Width 64 /Height 48 /BitsPerComponent 8 /ImageMatrix [64 0 0 -48 0 48] /Decode " + c.decode +
              " /DataSource " + c.jpeg + " /DCTDecode filter >> image grestore showpage\n";
  q5_test::write_file(folder() / "jpeg.ps", source);
  const q5::testing::RENDER_SETUP setup{72, q5::testing::RASTER_MODE::cmyk, 200, 150};
  std::string error;
  const std::vector<RASTER_IMAGE> expected = q5::testing::render_file_with_ghostscript(folder() / "jpeg.ps", setup, &error);
  ASSERT_EQ(expected.size(), std::size(kJpegDecodes)) << error;

  // The source's own page files, then those of each kind of work file.
  std::vector<std::vector<std::string>> routes = {{}};
  for (const std::vector<std::string>& words : q5_test::kWorkFilePaths) routes.push_back(words);
  tessel::testing::CaseSample sample("ways to a page file");
  for (const std::vector<std::string>& work_file : routes) {
    if (!sample.take()) continue;
    std::string route = work_file.empty() ? "/ps on the source" : "/pdf /ps on the work file of";
    for (const std::string& w : work_file) route += " " + w;
    SCOPED_TRACE(route);
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path().extension() == ".cps" || e.path().extension() == ".sep" || e.path().extension() == ".pdf")
        fs::remove(e.path());
    std::string stem = "jpeg";
    if (!work_file.empty()) {
      std::vector<std::string> words = work_file;
      words.insert(words.end(), {"/o=work", "jpeg.ps"});
      const q5_test::Q5Run r = q5_test::run_q5(folder(), words);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      stem = "work";
    }
    const q5_test::Q5Run r =
        q5_test::run_q5(folder(), work_file.empty() ? std::vector<std::string>{"/ps", "jpeg.ps"}
                                                    : std::vector<std::string>{"/pdf", "/ps", "work.pdf"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<fs::path> files = numbered_page_files(folder(), stem);
    ASSERT_EQ(files.size(), std::size(kJpegDecodes)) << r.out;
    const std::vector<RASTER_IMAGE> pages = q5::testing::render_files_with_ghostscript(files, setup, &error);
    ASSERT_EQ(pages.size(), files.size()) << error;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const JpegDecodeCase& c = kJpegDecodes[i];
      const std::string what = std::string(c.space) + " " + c.decode;
      const std::string file = q5_test::read_file(files[i]);
      EXPECT_EQ(q5_test::dsc_problems(file), "") << what;
      EXPECT_NE(file.find(c.header), std::string::npos) << what;
      const q5::testing::RASTER_DIFF diff = q5::testing::compare_rasters(expected[i], pages[i], 16);
      EXPECT_TRUE(diff.same_size && diff.differing_share() <= 0.005) << what << ": " << diff.text();
    }
  }
}

TEST_F(PsImagesProgramTest, BadImagesGiveErrorsAndLeaveNoPartialData) {
  q5_test::Q5Run r;
  // Separate sources of 12 bits cannot be interleaved: the message, the
  // error, and the image is not in the file.
  std::string file =
      page_file(std::string(kSamples) + "gsave { 100 100 translate 300 300 scale 16 16 12 [16 0 0 16 0 0] {rgb} {rgb} "
                                        "{rgb} true 3 colorimage } stopped { $error /errorname get == } if grestore 0 0 1 setrgbcolor "
                                        "10 10 50 50 rectfill showpage\n",
                {"/ps"}, &r);
  EXPECT_NE(r.out.find("Noninterleaved image with 12 bits"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/undefinedresult"), std::string::npos) << r.out;
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  EXPECT_EQ(file.find("%%BeginData"), std::string::npos);
  EXPECT_NE(file.find("\r\nf\r\n"), std::string::npos);

  // A data procedure that fails half-way: the image's text goes again, the
  // rest of the page is written as if it had never been there.
  const std::string failing = std::string(kSamples) +
                              "/n 0 def gsave { 0 1 0 setrgbcolor 50 50 100 100 rectclip 100 100 translate "
                              "300 300 scale 64 64 8 [64 0 0 64 0 0] { /n n 1 add def n 3 gt { 0 } { pix 0 64 getinterval } ifelse } "
                              "image } stopped { $error /errorname get == } if grestore 1 0 0 setrgbcolor 10 10 50 50 rectfill showpage\n";
  file = page_file(failing, {"/ps"}, &r);
  EXPECT_NE(r.out.find("/typecheck"), std::string::npos) << r.out;
  EXPECT_EQ(q5_test::dsc_problems(file), "");
  EXPECT_EQ(file.find("%%BeginData"), std::string::npos);
  EXPECT_EQ(file.find("0 1 0 r\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("1 0 0 r\r\n"), std::string::npos) << file;
}

TEST_F(PsImagesProgramTest, TheImageHooksRunAroundEveryImage) {
  const std::string program =
      std::string(kSamples) +
      "userdict (%%DSCDict) cvn get dup /startOPIimage { (% image begins\\r\\n) statusdict /writedirectstring get exec } put "
      "/endOPIimage { (% image ends\\r\\n) statusdict /writedirectstring get exec } put "
      "100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] {pix} image showpage\n";
  const std::string file = page_file(program, {"/ps"});
  const std::size_t begins = file.find("% image begins\r\n64 64 8 [");
  const std::size_t ends = file.find("%%EndData\r\n% image ends\r\n");
  EXPECT_NE(begins, std::string::npos) << file.substr(0, 5000);
  EXPECT_NE(ends, std::string::npos);
  EXPECT_LT(begins, ends);
  // By default the hooks are there and do nothing.
  const std::string plain = page_file(std::string(kSamples) + "100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] "
                                                              "{pix} image showpage\n",
                                      {"/ps"});
  EXPECT_EQ(q5_test::dsc_problems(plain), "");
  EXPECT_EQ(data_sections(plain).size(), 1u);
}

// The hooks are looked up as a program would: "%%DSCDict" on the dictionary
// stack, then the entry in it. What is missing is said, and the image is
// written all the same.
TEST_F(PsImagesProgramTest, MissingImageHooksAreReportedAndTheImageWritten) {
  struct Case {
    const char* setup;
    std::vector<std::string> lines;  // the program's "%% ... DSCDict" lines, in order
    const char* mark;                // written into the file by a hook found off userdict, or ""
  } cases[] = {
      {"userdict (%%DSCDict) cvn undef ", {"%% DSCDict not found", "%% DSCDict not found"}, ""},
      {"userdict (%%DSCDict) cvn get /endOPIimage undef ", {"%% endOPIimage not found in DSCDict"}, ""},
      {"userdict (%%DSCDict) cvn get dup /startOPIimage undef /endOPIimage undef ",
       {"%% startOPIimage not found in DSCDict", "%% endOPIimage not found in DSCDict"},
       ""},
      // Not a dictionary: as if there were none.
      {"userdict (%%DSCDict) cvn 5 put ", {"%% DSCDict not found", "%% DSCDict not found"}, ""},
      // A definition nearer the top of the dictionary stack wins over userdict's.
      {"1 dict begin (%%DSCDict) cvn << /startOPIimage { (% found on the stack\\r\\n) statusdict "
       "/writedirectstring get exec } /endOPIimage { } >> def ",
       {},
       "% found on the stack\r\n64 64 8 ["},
      // An entry that is no procedure is executed as a program would execute it.
      {"userdict (%%DSCDict) cvn get /startOPIimage 7 put ", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    q5_test::Q5Run r;
    const std::string file =
        page_file(std::string(kSamples) + c.setup +
                      "100 100 translate 300 300 scale 64 64 8 [64 0 0 64 0 0] {pix} image showpage\n",
                  {"/ps"}, &r);
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
      if (line.find("DSCDict") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << r.out;
    EXPECT_EQ(q5_test::dsc_problems(file), "");
    EXPECT_EQ(data_sections(file).size(), 1u);
    if (*c.mark) {
      EXPECT_NE(file.find(c.mark), std::string::npos);
    }
  }
}

}  // namespace
