// The PostScript page-file writer as q5 runs it: files and their names, the
// structuring comments of every file, the content the written-state cache
// gives for small programs, and the failures that must leave no file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>

#include "common/tests/CaseSample.h"
#include "common/tests/TestFolder.h"
#include "q5/devices/tests/DscCheck.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct PsWriterProgramTest : tessel::test_support::FolderTest {
  void clear_outputs() {
    for (const fs::path& p : page_files()) fs::remove(p);
  }
  q5_test::Q5Run run(const std::string& program, std::vector<std::string> words) {
    q5_test::write_file(folder() / "job.ps", program);
    words.push_back("job.ps");
    return q5_test::run_q5(folder(), words);
  }
  // The files in the folder other than the program and q5's own.
  std::vector<fs::path> outputs() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string name = e.path().filename().string();
      if (name != "job.ps" && name != "q5.out" && name != "q5.err" && name != "config") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<fs::path> page_files() const {
    std::vector<fs::path> out;
    for (const fs::path& p : outputs())
      if (p.extension() == ".cps" || p.extension() == ".sep") out.push_back(p);
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const fs::path& p : outputs()) out.push_back(p.filename().string());
    return out;
  }
};

std::string unix_lines(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The content of page `n` (from 1) of a file: from its page set-up to its
// showpage, with LF line ends.
std::string page_content(const std::string& file_text, int n = 1) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = file_text.find("%%EndPageSetup\r\n", at);
    if (at == std::string::npos) return "";
    at += 16;
  }
  const std::size_t end = file_text.find("showpage\r\n", at);
  return unix_lines(file_text.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

void expect_every_file_conforms(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    const std::string problems = q5_test::dsc_problems(q5_test::read_file(f));
    EXPECT_EQ(problems, "") << f;
  }
}

const char* const kBox = "100 100 moveto 200 100 lineto 200 200 lineto 100 200 lineto closepath fill\n";

TEST_F(PsWriterProgramTest, EachPageBecomesAFileOfItsOwn) {
  auto r = run(std::string(kBox) + "showpage 0.5 setgray " + kBox + "showpage\n", {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(names(), (std::vector<std::string>{"job.1.sep", "job.2.sep"}));
  const std::string second = q5_test::read_file(folder() / "job.2.sep");
  EXPECT_NE(second.find("%%Page: 2 1\r\n"), std::string::npos);
  EXPECT_NE(second.find("%%Pages: 1\r\n%%EOF\r\n"), std::string::npos);
  EXPECT_NE(q5_test::read_file(folder() / "job.1.sep").find("%%Pages: 1\r\n"), std::string::npos);
  expect_every_file_conforms(page_files());
}

TEST_F(PsWriterProgramTest, BigModeWritesOneFileForTheJob) {
  const std::string three = std::string(kBox) + "showpage " + kBox + "showpage " + kBox + "showpage\n";
  auto r = run(three, {"/ps=big"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(names(), (std::vector<std::string>{"job.3.sep"}));
  const std::string text = q5_test::read_file(folder() / "job.3.sep");
  for (const char* page : {"%%Page: 1 1\r\n", "%%Page: 2 2\r\n", "%%Page: 3 3\r\n", "%%Pages: 3\r\n"})
    EXPECT_NE(text.find(page), std::string::npos) << page;
  expect_every_file_conforms(page_files());

  // A page outside the selection is cut out again; the pages before it stay.
  fs::remove(folder() / "job.3.sep");
  r = run(three, {"/ps=big", "/pages=1,3"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(names(), (std::vector<std::string>{"job.3.sep"}));
  const std::string picked = q5_test::read_file(folder() / "job.3.sep");
  EXPECT_EQ(count(picked, "%%Page: "), 2u);
  EXPECT_NE(picked.find("%%Page: 2 2\r\n"), std::string::npos);
  EXPECT_NE(picked.find("%%Pages: 2\r\n"), std::string::npos);
  expect_every_file_conforms(page_files());
}

// "/getbox" wants the first page's box only: the run ends after page 1, and
// the file keeps the frame and the trailer with the box but no content.
TEST_F(PsWriterProgramTest, GetboxEndsTheRunAfterTheFirstPage) {
  std::string program;
  for (const char* w : {"595.28", "500", "400"})
    program += std::string("statusdict begin 10 10 addtrimpoint ") + w + " 10 add 851.89 addtrimpoint end " + kBox +
               "showpage\n";
  auto r = run(program, {"/ps=big", "/getbox"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(names(), (std::vector<std::string>{"job.1.sep"}));
  const std::string text = q5_test::read_file(folder() / "job.1.sep");
  // The box is the first page's (a later page's would be narrower).
  EXPECT_NE(text.find("%WQ5TrimBox: 10.00 10.00 605.28 851.89\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("%%Page:"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\nf\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("%%Trailer\r\n"), std::string::npos) << text;
}

TEST_F(PsWriterProgramTest, TheExtensionSaysWhetherColourWasPainted) {
  struct Case {
    const char* color;
    const char* name;
  } cases[] = {
      {"0.3 setgray", "job.1.sep"},          {"0 0 0 0.6 setcmykcolor", "job.1.sep"},
      {"0.2 0.2 0.2 setrgbcolor", "job.1.sep"}, {"1 0 0 setrgbcolor", "job.1.cps"},
      {"0 1 0 0 setcmykcolor", "job.1.cps"},
      {"[/Separation /Spot /DeviceGray {1 exch sub}] setcolorspace 0.5 setcolor", "job.1.cps"},
  };
  for (const Case& c : cases) {
    clear_outputs();
    auto r = run(std::string(c.color) + " " + kBox + "showpage\n", {"/ps"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(), std::vector<std::string>{c.name}) << c.color;
  }
}

TEST_F(PsWriterProgramTest, FileFrameAndTrailer) {
  auto r = run(std::string("1 0 0 setrgbcolor ") + kBox + "showpage\n", {"/ps", "/pvr=72", "//LCaseNames#0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = q5_test::read_file(folder() / "job.1.cps");
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
  EXPECT_NE(text.find("%WQ5BeginPageSetup\r\n" + std::string(20000, ' ') + "\r\n%WQ5EndPageSetup\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("%WQ5InputFile: " + (folder() / "job.ps").string() + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("%WQ5PageSize: 210 300\r\n"), std::string::npos);
  EXPECT_NE(text.find("%%PageBoundingBox: 100 100 200 200\r\n%%HiResPageBoundingBox: 100 100 200 200\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("%%BoundingBox: 100 100 200 200\r\n%%HiResBoundingBox: 100 100 200 200\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("[{596 851 1 statusdict begin setpage end}stopped cleartomark\r\n%%Page: 1 1\r\n"),
            std::string::npos);

  clear_outputs();
  r = run(std::string(kBox) + "showpage\n", {"/ps", "//SetupSpace#0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bare = q5_test::read_file(folder() / "job.1.sep");
  EXPECT_EQ(bare.find("%WQ5BeginPageSetup"), std::string::npos);
  // By default the input's path is written in lower case.
  std::string lower = (folder() / "job.ps").string();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(bare.find("%WQ5InputFile: " + lower + "\r\n"), std::string::npos);
  expect_every_file_conforms(page_files());
}

// The input's name goes into the trailer as one line, whatever it holds.
TEST_F(PsWriterProgramTest, AnInputNameWithLineEndsStaysOneTrailerLine) {
  const std::string name = "in\r\n%%EOF\x7f.ps";
  q5_test::write_file(folder() / name, std::string(kBox) + "showpage\n");
  auto r = q5_test::run_q5(folder(), {"/ps", "//LCaseNames#0", name});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(page_files().size(), 1u) << names().size();
  const std::string text = q5_test::read_file(page_files()[0]);
  EXPECT_NE(text.find("%WQ5InputFile: " + (folder() / "in??%%EOF?.ps").string() + "\r\n"), std::string::npos)
      << text.substr(text.size() - 300);
  expect_every_file_conforms(page_files());
}

TEST_F(PsWriterProgramTest, EmptyPagesAreWrittenUnlessNoemptyIsGiven) {
  const std::string program = "showpage 1 setgray " + std::string(kBox) + "showpage 0 setgray " + kBox + "showpage\n";
  auto r = run(program, {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(names(), (std::vector<std::string>{"job.1.sep", "job.2.sep", "job.3.sep"}));
  // The white fill before any mark writes nothing: only the frame and the
  // background.
  for (const char* name : {"job.1.sep", "job.2.sep"}) {
    const std::string content = page_content(q5_test::read_file(folder() / name));
    EXPECT_NE(content.find("gsave 1 setgray clippath fill grestore\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("\nf\n"), std::string::npos) << content;
  }
  expect_every_file_conforms(page_files());

  clear_outputs();
  r = run(program, {"/ps", "/noempty"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The page keeps its number among the pages shown.
  EXPECT_EQ(names(), (std::vector<std::string>{"job.3.sep"}));
}

// Content snippets: the program, what the page's content must hold, and
// what it must not.
TEST_F(PsWriterProgramTest, ContentIsWrittenFromTheCache) {
  struct Case {
    const char* program;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"100 100 moveto 100 100 lineto stroke", {"n\n100 100 m\n0 y\n"}, {}},
      {"100 100 moveto 200 100 lineto 200 200 lineto 100 100 lineto closepath fill",
       {"n\n100 100 m\n100 x\n100 y\n-100 -100 l\nf\n"},
       {"cp\n"}},
      {"100 100 moveto 200 100 lineto 200 200 lineto 100 100 lineto closepath stroke",
       {"n\n100 100 m\n100 x\n100 y\n% -100 -100 l\ncp\ns\n"},
       {}},
      {"50 50 moveto 100 100 moveto 200 100 lineto stroke", {"n\n100 100 m\n100 x\ns\n"}, {"50 50 m"}},
      {"100 100 moveto 150 120 160 180 200 200 curveto stroke", {"100 100 m\n50 20 60 80 100 100 c\n"}, {}},
      {"1 0 0 setrgbcolor 100 100 50 50 rectfill 300 300 50 50 rectfill", {"1 0 0 r\n"}, {"1 0 0 r\n*1 0 0 r"}},
      {"2 setlinecap 1 setlinejoin 3 setmiterlimit [6 3] 2 setdash 4 setlinewidth 0 0 moveto 100 0 lineto stroke",
       {"2 cap\n1 join\n3 mit\n[6 3 ] 2 setdash\n4 w\n"}, {}},
      {"1 2 scale 0 0 moveto 100 0 lineto stroke", {" ssm ms\n"}, {"\ns\n"}},
      {"true setoverprint 100 100 50 50 rectfill", {"ov\n"}, {"kn\n"}},
      {"{1 exch sub} settransfer 100 100 50 50 rectfill", {"{1 exch sub} str\n"}, {"{} str"}},
      {"{pop 0.25} settransfer 100 100 50 50 rectfill", {"{pop 0.25 } str\n"}, {}},
      {"{dup mul} settransfer 100 100 50 50 rectfill",
       {"{{0 0 0 0 0 0 ", "} exch 255 mul cvi get 1020 div} bind str\n"}, {}},
      {"85 45 {dup mul exch dup mul add 1 exch sub} setscreen 100 100 50 50 rectfill",
       {"85 45 {dup mul exch dup mul add 1 exch sub } scr\n"}, {"noscreen"}},
      {"50 -45 {dup mul exch dup mul add 1 exch sub} setscreen 100 100 50 50 rectfill", {"50 135 {"}, {}},
      {"<< /HalftoneType 1 /Frequency 100 /Angle 30 /SpotFunction {pop} >> sethalftone 100 100 50 50 rectfill",
       {"100 30 defscr\n"}, {}},
      {"[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] /MatrixLMN [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 "
       "0.1805 0.0722 0.9505] >>] setcolorspace 0.5 0.25 0.125 setcolor 100 100 50 50 rectfill",
       {"[/CIEBasedABC <<\n/WhitePoint [0.9505 1 1.089 ] \n/MatrixLMN [0.4124 ", ">>] scs\n0.5 0.25 0.125 scl\n"},
       {}},
      {"[/Separation (Spot/Red) cvn /DeviceCMYK {dup 0 0 4 -1 roll}] setcolorspace 0.7 setcolor "
       "100 100 50 50 rectfill 200 200 50 50 rectfill",
       {"[/Separation (Spot/Red) /DeviceCMYK {dup 0 0 4 -1 roll } ] scs\n0.7 scl\n"}, {"] scs\n*] scs"}},
      // A transform that cannot be written as text is written as a table of
      // its values over the tints.
      {"[/Separation /S /DeviceGray {pop null pop 0.3}] setcolorspace 0.5 setcolor 100 100 50 50 rectfill",
       {"[/Separation /S /DeviceGray {6 dict begin ", "/t { 0.3 ", " end } ] scs\n0.5 scl\n"}, {"null"}},
      // An operator the printer does not know (statusdict's here) cannot
      // be written by name.
      {"[/Separation /S /DeviceGray [/pop load statusdict /ismarksonpage get /pop load 0.3] cvx] setcolorspace "
       "0.5 setcolor 100 100 50 50 rectfill",
       {"[/Separation /S /DeviceGray {6 dict begin ", "/t { 0.3 ", " end } ] scs\n0.5 scl\n"},
       {"ismarksonpage"}},
      // A transform that keeps its operand in a name is not frozen at the
      // value the name holds.
      {"[/Separation /S /DeviceGray {/tv exch def 1 tv sub}] setcolorspace 0.25 setcolor 100 100 50 50 rectfill",
       {"[/Separation /S /DeviceGray {6 dict begin ", "/t { 1 ", "0.9960784 0.9921569 ", " end } ] scs\n0.25 scl\n"}, {"/tv"}},
      // The PDF input's Lab decoding operator is written as its formula.
      {"[/CIEBasedA << /WhitePoint [0.9505 1 1.089] /DecodeA [PDFSupport /pdf_lab_finv get] cvx >>] setcolorspace "
       "0.5 setcolor 100 100 50 50 rectfill",
       {"/DecodeA {dup 0.2068966 ge {dup dup mul mul} {0.137931 sub 0.1284185 mul} ifelse } \n"},
       {"pdf_lab_finv"}},
  };
  tessel::testing::CaseSample sample("programs");
  for (const Case& c : cases) {
    if (!sample.take()) continue;
    clear_outputs();
    auto r = run(std::string(c.program) + "\nshowpage\n", {"/ps"});
    ASSERT_EQ(r.status, 0) << c.program << "\n" << r.out << r.err;
    const std::vector<fs::path> files = page_files();
    ASSERT_EQ(files.size(), 1u) << c.program;
    const std::string content = page_content(q5_test::read_file(files[0]));
    for (const char* text : c.present) EXPECT_NE(content.find(text), std::string::npos) << c.program << "\n" << content;
    for (const char* text : c.absent) {
      // "a*b": a must not occur twice.
      const std::string t = text;
      const std::size_t star = t.find('*');
      if (star == std::string::npos)
        EXPECT_EQ(content.find(t), std::string::npos) << c.program << "\n" << content;
      else
        EXPECT_EQ(count(content, t.substr(0, star)), 1u) << c.program << "\n" << content;
    }
    expect_every_file_conforms(files);
  }
}

// Spaces whose objects cannot be written as text: the CIE space and the
// Separation space fall back as far as they can, and a Separation space
// that cannot be written at all is an error with a grey stand-in.
TEST_F(PsWriterProgramTest, UnwritableSpacesFallBack) {
  auto r = run(
      "[/CIEBasedABC << /WhitePoint [0.9505 1 1.089] /DecodeABC [{null pop} {} {}] >>] setcolorspace "
      "0.5 0.5 0.5 setcolor 100 100 50 50 rectfill 0.2 0.2 0.2 setcolor 200 200 50 50 rectfill showpage\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string content = page_content(q5_test::read_file(page_files().at(0)));
  EXPECT_EQ(count(content, "% error writing CIE space\n0 0 0 r\n"), 2u) << content;
  EXPECT_EQ(content.find("scs"), std::string::npos) << content;

  clear_outputs();
  r = run(
      "[/Separation /S [/CIEBasedA << /WhitePoint [0.9505 1 1.089] /DecodeA {null pop} >>] {pop 0.5}] "
      "setcolorspace 1 setcolor { 100 100 50 50 rectfill } stopped == $error /errorname get == showpage\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "true\n/undefinedresult\n") << r.err;
  ASSERT_EQ(page_files().size(), 1u);
  content = page_content(q5_test::read_file(page_files()[0]));
  EXPECT_NE(content.find("% error writing /Separation space\n0 g\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("scs"), std::string::npos) << content;
}

// A shading's DeviceN space whose tint transform keeps its operands in a
// dictionary goes into a colour page file with its transform as a table;
// a space that cannot be written at all fails the conversion (DeviceGray
// stood in for it beside a function of five outputs, a file Ghostscript
// stops on with a rangecheck, and the run ended as a success).
TEST_F(PsWriterProgramTest, ShadingSpacesAreWrittenOrTheShadingFails) {
  const std::string shading =
      "<< /ShadingType 2 /Coords [100 0 300 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 0.2] /N 1 "
      ">>\n   /ColorSpace ";
  auto r = run(shading +
                   "[/DeviceN [/Gold /Cyan] /DeviceCMYK { 5 dict begin /c exch def /g exch def g 0.04 mul c add "
                   "g 0.5 mul g 0.96 mul 0 end }] >> shfill showpage\n",
               {"/ps"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(names(), std::vector<std::string>{"job.1.cps"});
  std::string content = page_content(q5_test::read_file(page_files()[0]));
  EXPECT_NE(content.find("/ColorSpace [/DeviceN [/Gold /Cyan ] /DeviceCMYK {"), std::string::npos) << content;
  EXPECT_EQ(content.find("error writing"), std::string::npos) << content;

  clear_outputs();
  r = run("0 0 0 1 setcmykcolor 10 10 50 50 rectfill\n" + shading +
              "[/DeviceN [/A /B] [/CIEBasedA << /WhitePoint [0.9505 1 1.089] /DecodeA {null pop} >>] {pop}] >> "
              "shfill showpage\n",
          {"/ps"});
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Error: undefinedresult; OffendingCommand: shfill"), std::string::npos) << r.out;
  for (const fs::path& file : page_files()) {
    content = page_content(q5_test::read_file(file));
    EXPECT_EQ(content.find("/ColorSpace"), std::string::npos) << content;
    EXPECT_EQ(content.find("error writing"), std::string::npos) << content;
  }
}

TEST_F(PsWriterProgramTest, ClipsAndTheBracket) {
  auto r = run(
      "100 100 200 200 rectclip 0 0 400 400 rectfill\n"
      "100 100 200 200 rectclip 0 0 400 400 rectfill\n"     // the same clip: nothing new
      "initclip 120 120 50 50 rectclip 0 0 400 400 rectfill\n"  // a new one: the bracket again
      "showpage\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string content = page_content(q5_test::read_file(folder() / "job.1.sep"));
  EXPECT_EQ(count(content, "gs\n"), 2u) << content;
  EXPECT_EQ(count(content, "cl\n"), 2u) << content;
  EXPECT_NE(content.find("gr\ngs\nn\n120 120 m\n"), std::string::npos) << content;
  EXPECT_EQ(count(content, "\ngr\n"), 2u) << content;  // the second closed before showpage
  expect_every_file_conforms(page_files());
}

TEST_F(PsWriterProgramTest, TransferIsWrittenOncePerPage) {
  auto r = run(
      "{} settransfer 100 100 50 50 rectfill gsave 200 200 50 50 rectfill grestore 300 300 50 50 rectfill "
      "showpage 100 100 50 50 rectfill showpage\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(page_content(q5_test::read_file(folder() / "job.1.sep")), "{} str\n"), 1u);
  EXPECT_EQ(count(page_content(q5_test::read_file(folder() / "job.2.sep")), "{} str\n"), 1u);
}

TEST_F(PsWriterProgramTest, StatusdictOperators) {
  auto r = run(
      "statusdict begin ismarksonpage == (%MyDirect\\r\\n) writedirectstring ismarksonpage == "
      "false setmarksonpage ismarksonpage == end 100 100 50 50 rectfill showpage\n"
      "statusdict /outputtype get ==\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "false\ntrue\nfalse\n/PS\n") << r.err;
  const std::string text = q5_test::read_file(folder() / "job.1.sep");
  EXPECT_NE(text.find("%%EndPageSetup\r\n%MyDirect\r\n% marksonpage: 0\r\n"), std::string::npos) << text;

  // Under another device the string goes nowhere.
  clear_outputs();
  r = run("statusdict begin (%MyDirect\\r\\n) writedirectstring end showpage\n", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(page_files().empty());
}

TEST_F(PsWriterProgramTest, ASingularStrokeIsAnErrorAndNotWritten) {
  auto r = run(
      "100 100 50 50 rectfill gsave 1 0 scale 0 0 moveto 100 100 lineto { stroke } stopped == "
      "$error /errorname get == grestore showpage\n",
      {"/ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "true\n/undefinedresult\n") << r.err;
  ASSERT_EQ(page_files().size(), 1u);
  const std::string content = page_content(q5_test::read_file(page_files()[0]));
  EXPECT_NE(content.find("f\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("ms\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("0 0 m"), std::string::npos) << content;
}

TEST_F(PsWriterProgramTest, SwitchesMakeTheWriterCurrent) {
  for (const char* word : {"/ps", "/poster", "/ppv", "/sk", "/ascii", "/bin", "/freq=120", "/angle=15"}) {
    clear_outputs();
    auto r = run("statusdict /currentdevname get exec == 100 100 50 50 rectfill showpage\n", {word});
    ASSERT_EQ(r.status, 0) << word << r.err;
    EXPECT_NE(r.out.find("(SEP)"), std::string::npos) << word << r.out;
    EXPECT_EQ(page_files().size(), 1u) << word;
  }
  // "/ppv" adds the preview writer's file of the page.
  EXPECT_TRUE(fs::exists(folder() / "job.1.tif"));
  // The screen switches apply to every screen the page sets.
  const std::string text = q5_test::read_file(folder() / "job.1.sep");
  EXPECT_TRUE(std::regex_search(text, std::regex("\r\n%WQ5Screen: [0-9.]+ 15\r\n"))) << text.substr(text.size() - 300);
}

// Failures leave no file behind: no temporary file and no page file.
TEST_F(PsWriterProgramTest, AnUnwritableFolderEndsTheRun) {
  auto r = run(kBox + std::string("showpage\n"), {"/ps", "/o=" + (folder() / "missing" / "out").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot create output file: "), std::string::npos) << r.err;
  EXPECT_TRUE(outputs().empty()) << names().size();
}

TEST_F(PsWriterProgramTest, ANameOutsideTheOutputFolderIsRefused) {
  const fs::path outside = folder().parent_path() / "outside-ps-writer.sep";
  fs::remove(outside);
  auto r = run("true setglobal statusdict /generateoutputfilename { (" + outside.string() + ") } put false setglobal " +
                   kBox + "showpage\n",
               {"/ps"});
  EXPECT_NE(r.out.find("invalidfileaccess"), std::string::npos) << r.out << r.err;
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(outputs().empty()) << names().size();
}

// A write that fails: the file size limit stands in for a full disk.
TEST_F(PsWriterProgramTest, AFailedWriteEndsTheRunAndRemovesTheFile) {
  q5_test::write_file(folder() / "job.ps", std::string(kBox) + "showpage\n");
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    std::freopen("/dev/null", "r", stdin);
    std::freopen((folder() / "q5.err").c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    if (::chdir(folder().c_str()) != 0) ::_exit(127);
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    ::execl(Q5_BINARY, Q5_BINARY, "/ps", "job.ps", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = q5_test::read_file(folder() / "q5.err");
  EXPECT_NE(err.find("!!! DISK FULL writing "), std::string::npos) << err;
  EXPECT_TRUE(outputs().empty()) << names().size();
}

}  // namespace
