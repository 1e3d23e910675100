// The PostScript page files q5 writes, run through Ghostscript as a black
// box, against Ghostscript's own render of the program they came from:
// small sheets of clips, colour spaces, transfer functions and screens, and
// the corpus files. Both sides run the program behind the same prologue
// (rand pinned); a page may differ from the source's render in at most 1 %
// of its pixels by more than 32 (curves are flattened and edges decided
// differently, nothing else). Every file also passes the structuring
// checker, and on sheets without curves or miter joins Ghostscript's bbox
// device agrees with the file's page bounding boxes within a point.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/devices/tests/DscCheck.h"
#include "q5/tests/RunQ5.h"

namespace q5::testing {
namespace {

namespace fs = std::filesystem;

constexpr RENDER_SETUP kSetup{72, RASTER_MODE::gray, 612, 792};

struct PageFile {
  fs::path path;
  std::string text;
};

// q5 "/ps=big" on the program (the comparison prologue in front, the page
// size of the render) at the render's resolution, since programs that snap
// to device pixels (tiger does) must snap to the same grid on both sides:
// the one page file it wrote.
PageFile write_page_file(const std::string& name, const std::string& source) {
  const fs::path folder = platform::PrivateTempFolder() / ("ps-render-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  q5_test::write_file(folder / "job.ps",
                      "<< /PageSize [612 792] >> setpagedevice\n" + comparison_program(source));
  const q5_test::Q5Run r = q5_test::run_q5(folder, {"/ps=big", "/r=" + std::to_string(kSetup.dpi), "job.ps"});
  EXPECT_EQ(r.status, 0) << name << ": " << r.out << r.err;
  PageFile out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".cps" || e.path().extension() == ".sep") out.path = e.path();
  if (!out.path.empty()) out.text = q5_test::read_file(out.path);
  return out;
}

void expect_page_file_renders_like_source(const std::string& name, const std::string& source) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const PageFile file = write_page_file(name, source);
  ASSERT_FALSE(file.text.empty()) << name << ": no page file";
  EXPECT_EQ(q5_test::dsc_problems(file.text), "") << name;
  std::string error;
  const std::vector<RASTER_IMAGE> source_pages = render_with_ghostscript(source, kSetup, &error);
  ASSERT_FALSE(source_pages.empty()) << name << ": " << error;
  const std::vector<RASTER_IMAGE> file_pages = render_with_ghostscript(file.text, kSetup, &error);
  ASSERT_EQ(file_pages.size(), source_pages.size()) << name << ": " << error;
  for (std::size_t i = 0; i < file_pages.size(); ++i) {
    const RASTER_DIFF d = compare_rasters(file_pages[i], source_pages[i], 32);
    ASSERT_TRUE(d.same_size) << name;
    EXPECT_LE(d.differing_share(), 0.01) << name << " page " << i + 1 << ": " << d.text();
  }
}

const char* const kClips = R"(
gsave
300 400 moveto 380 150 lineto 170 310 lineto 430 310 lineto 220 150 lineto closepath eoclip
0.2 setgray 100 100 400 400 rectfill
grestore
gsave 50 500 200 200 rectclip 0.5 setgray 0 450 300 300 rectfill
  80 530 80 80 rectclip 0 setgray 0 0 612 792 rectfill grestore
0.7 setgray 400 550 150 150 rectfill
newpath 450 600 40 0 360 arc clip 0 setgray 400 550 150 150 rectfill
showpage
)";

const char* const kColourSpaces = R"(
[/CIEBasedABC << /WhitePoint [0.9505 1 1.089]
  /DecodeABC [{1 2.2 div exp} bind {1 2.2 div exp} bind {1 2.2 div exp} bind]
  /MatrixLMN [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] setcolorspace
0.8 0.2 0.1 setcolor 50 50 150 150 rectfill
0.1 0.5 0.9 setcolor 250 50 150 150 rectfill
[/CIEBasedA << /WhitePoint [0.9505 1 1.089] /MatrixA [0.9505 1 1.089] >>] setcolorspace
0.3 setcolor 450 50 100 150 rectfill
[/Separation /Orange /DeviceCMYK {dup 0.6 mul exch 0 exch 0 exch}] setcolorspace
0.4 setcolor 50 300 150 150 rectfill 1 setcolor 250 300 150 150 rectfill
[/DeviceN [/Cyan /Spot] /DeviceCMYK {exch 0.5 mul 0 3 -1 roll 0} bind] setcolorspace
0.5 0.8 setcolor 450 300 100 150 rectfill
[/Separation /Gray /DeviceGray {1 exch sub null pop}] setcolorspace
0.25 setcolor 50 550 150 150 rectfill
1 0 0 setrgbcolor 250 550 100 100 rectfill 0 0.5 0.5 0.2 setcmykcolor 400 550 100 100 rectfill
showpage
)";

const char* const kTransferAndScreens = R"(
/bars { 0 1 9 { dup 10 div setgray 50 mul 50 add exch 50 45 120 rectfill } for } def
100 bars
{dup mul} settransfer 200 bars
{1 exch sub} settransfer 300 bars
gsave {pop 0.4} settransfer 420 bars grestore
{} settransfer 85 45 {dup mul exch dup mul add 1 exch sub} setscreen 540 bars
<< /HalftoneType 1 /Frequency 70 /Angle 15 /SpotFunction {pop} >> sethalftone 650 bars
showpage
)";

const char* const kStrokes = R"(
0 setlinejoin 2 setlinecap 6 setlinewidth
50 700 moveto 300 700 lineto stroke
[20 10] 5 setdash 50 650 moveto 550 650 lineto stroke [] 0 setdash
gsave 1 3 scale 1 setlinejoin 100 100 moveto 300 100 lineto 300 180 lineto closepath stroke grestore
gsave 3 1 scale 30 rotate 1 setlinecap 40 40 moveto 150 40 lineto stroke grestore
1 setlinejoin 400 300 moveto 450 450 500 250 550 400 curveto stroke
0.5 setgray 12 setlinewidth 1 setlinejoin 400 100 moveto 550 100 lineto 550 200 lineto 400 200 lineto closepath stroke
showpage
1 setlinewidth 0 setgray 100 100 moveto 200 200 lineto stroke showpage
)";

TEST(PsWriterRender, ClipSheet) { expect_page_file_renders_like_source("clips", kClips); }
TEST(PsWriterRender, ColourSpaceSheet) { expect_page_file_renders_like_source("colours", kColourSpaces); }
TEST(PsWriterRender, TransferAndScreenSheet) {
  expect_page_file_renders_like_source("transfer", kTransferAndScreens);
}
TEST(PsWriterRender, StrokeSheet) { expect_page_file_renders_like_source("strokes", kStrokes); }

// The bounding boxes of the page trailers against Ghostscript's bbox device,
// on pages of straight lines with round joins and caps (a projecting cap
// reaches further than half the width along a diagonal).
TEST(PsWriterRender, PageBoundingBoxesAgreeWithGhostscript) {
  if (ghostscript_program().empty()) FAIL() << "Ghostscript is missing: install the Debian package ghostscript";
  const std::string source =
      "100 120 200 150 rectfill showpage\n"
      "1 setlinejoin 1 setlinecap 10 setlinewidth 60 70 moveto 400 70 lineto 400 500 lineto stroke\n"
      "0.5 setgray 300 600 50 50 rectfill showpage\n"
      "gsave 150 150 100 100 rectclip 0 0 612 792 rectfill grestore showpage\n";
  const PageFile file = write_page_file("bbox", source);
  ASSERT_FALSE(file.text.empty());
  std::vector<std::array<double, 4>> ours;
  const std::regex hires(R"(%%HiResPageBoundingBox: (\S+) (\S+) (\S+) (\S+))");
  for (std::sregex_iterator it(file.text.begin(), file.text.end(), hires), end; it != end; ++it)
    ours.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  const std::string command = ghostscript_program().string() + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " +
                              file.path.string() + " 2>&1";
  std::string theirs_text;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) theirs_text.append(buf, n);
    pclose(p);
  }
  const std::regex gs_box(R"(%%HiResBoundingBox: (\S+) (\S+) (\S+) (\S+))");
  std::vector<std::array<double, 4>> theirs;
  for (std::sregex_iterator it(theirs_text.begin(), theirs_text.end(), gs_box), end; it != end; ++it)
    theirs.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  ASSERT_EQ(ours.size(), 3u) << file.text;
  ASSERT_EQ(theirs.size(), ours.size()) << theirs_text;
  for (std::size_t i = 0; i < ours.size(); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[i][k], theirs[i][k], 1.0) << "page " << i + 1 << " side " << k;
}

class PsWriterCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(PsWriterCorpus, PageFilesRenderLikeTheSource) {
  const fs::path corpus = corpus_ps_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or put it in ../shared/corpus";
  std::ifstream in(corpus / GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << "missing from the corpus: " << GetParam();
  std::stringstream text;
  text << in.rdbuf();
  std::string name = GetParam();
  expect_page_file_renders_like_source(name.substr(0, name.find('.')), text.str());
}

INSTANTIATE_TEST_SUITE_P(Corpus, PsWriterCorpus, ::testing::Values("tiger.eps", "vasarely.ps", "spots.ps"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace q5::testing
