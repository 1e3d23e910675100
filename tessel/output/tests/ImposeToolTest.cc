// tessel-impose end to end: work files whose pages show their number and a
// corner marker, imposed on a 2 x 2 Sheetwise Turn template, saddle-
// stitched with crop and registration marks; the sheet PDF checked by qpdf,
// pdfinfo, poppler renders and Ghostscript's separations. Then the tool's
// refusals: each leaves no output file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/PreSeparatedJob.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tessel/output/tests/PlateSeparations.h"
#include "q5/tests/RunQ5.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using pdfio_test::Quote;
using pdfio_test::RunCommand;
using placement_test::Crop;
using placement_test::Gray;
using placement_test::Mirror;
using placement_test::ReadTiff;
using placement_test::RenderGray;
using namespace tessel;

constexpr double kPt = 72 / 25.4;
// The page: 116 x 156 mm, its trim box 100 x 140 mm 8 mm inside.
constexpr double kPageW = 116, kPageH = 156, kInset = 8, kTrimW = 100, kTrimH = 140, kBleed = 3;
// The sheet: 260 x 340 mm, content 206 x 286 mm (gutters of 3 + 3) centred.
constexpr double kSheetW = 260, kSheetH = 340, kMargin = 27, kGutter = 6;

std::string Num(double v) { return common::FormatShortest(v); }

std::string Rect(double x, double y, double w, double h) {
  return Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re f\n";
}

// A digit of seven segments, 28 x 56 mm with strokes of 6 mm, lower-left
// corner at (x, y) in mm.
std::string Digit(int d, double x, double y) {
  static const char* const kSegments[] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                          "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
  const double w = 28, h = 56, t = 6;
  std::string out;
  for (const char* s = kSegments[d]; *s; ++s) switch (*s) {
      case 'a': out += Rect(x, y + h - t, w, t); break;
      case 'b': out += Rect(x + w - t, y + h / 2, t, h / 2); break;
      case 'c': out += Rect(x + w - t, y, t, h / 2); break;
      case 'd': out += Rect(x, y, w, t); break;
      case 'e': out += Rect(x, y, t, h / 2); break;
      case 'f': out += Rect(x, y + h / 2, t, h / 2); break;
      case 'g': out += Rect(x, y + (h - t) / 2, w, t); break;
    }
  return out;
}

// Page n: a light cyan ground over the whole page, the number in black,
// a magenta triangle at the trim's top-left corner and a yellow bar across
// the bottom trim edge into the bleed at the right. Drawn in mm.
std::string PageContent(int n) {
  std::string c = Num(kPt) + " 0 0 " + Num(kPt) + " 0 0 cm\n";
  c += "0.2 0 0 0 k\n" + Rect(0, 0, kPageW, kPageH);
  c += "0 0 0 1 k\n";
  if (n >= 10)
    c += Digit(n / 10, kPageW / 2 - 32, 50) + Digit(n % 10, kPageW / 2 + 4, 50);
  else
    c += Digit(n, kPageW / 2 - 14, 50);
  const double top = kInset + kTrimH;
  c += "0 1 0 0 k\n" + Num(kInset) + " " + Num(top) + " m " + Num(kInset + 30) + " " + Num(top) + " l " + Num(kInset) +
       " " + Num(top - 30) + " l f\n";
  c += "0 0 1 0 k\n" + Rect(kInset + kTrimW - 40, kInset - 5, 45, 12);
  return c;
}

workfile_fixtures::WorkFile WorkFileOf(int first, int count) {
  workfile_fixtures::WorkFile file;
  for (int n = first; n < first + count; ++n) {
    workfile_fixtures::Page page;
    page.width = kPageW * kPt;
    page.height = kPageH * kPt;
    page.trimInfo = {{1, kInset * kPt, kInset * kPt, (kInset + kTrimW) * kPt, (kInset + kTrimH) * kPt}};
    page.bbox = {0, 0, page.width, page.height};
    page.usedSeparations = {"Cyan", "Magenta", "Yellow", "Black"};
    page.sourcePage = n;
    page.content = PageContent(n);
    file.pages.push_back(page);
  }
  file.trimSize = {{kTrimW * kPt, kTrimH * kPt}};
  return file;
}

// A work file of `pages` composite pages that paint in the spot colour
// Gold, its tint transform the calculator code `tint`; with `selfReference`
// the function of the last page's Gold refers to itself.
workfile_fixtures::WorkFile GoldWorkFile(const std::string& tint, int pages = 1, bool selfReference = false) {
  workfile_fixtures::WorkFile file = WorkFileOf(1, pages);
  for (workfile_fixtures::Page& page : file.pages) {
    page.usedSeparations = {"Gold", "Black"};
    page.spotColors = {{"CS0", "Gold", tint, false}};
    page.content += "\n/CS0 cs 1 scn 50 50 100 200 re f\n";
  }
  file.pages.back().spotColors[0].selfReference = selfReference;
  return file;
}

// An 8-page signature on one 2 x 2 Sheetwise Turn sheet: the upper row
// turned head down; front 5 4 / 8 1, backs 6 3 / 7 2.
void WriteTemplate(const fs::path& path, bool marks = true, bool brokenNumbering = false, double sheetW = kSheetW) {
  ImpositionTemplateRef tpl(new ImpositionTemplate());
  tpl->SetTrimWidth(kTrimW);
  tpl->SetTrimHeight(kTrimH);
  tpl->SetBinding(kSaddleStitched, false, 2);
  SignatureRef signature(new Signature(tpl.get()));
  signature->SetName("Eight");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetStoredSize(sheetW, kSheetH);
  sheet->SetPendingDimensions(kSheetwiseTurn, 2, 2);
  sheet->SetInitialGutters(true, kGutter, true, kGutter);
  if (marks) {
    sheet->AddMark(SheetMarkRef(new SheetCropMark(sheet.get())));
    sheet->AddMark(SheetMarkRef(new SheetRegistrationMark(sheet.get())));
  }
  sheet->ApplyDimensions(true);
  const int front[4] = {5, 4, 8, brokenNumbering ? 9 : 1}, back[4] = {6, 3, 7, 2};
  for (int c = 0; c < 4; ++c) {
    sheet->SetPageNumber(c, kFront, front[c]);
    sheet->SetPageNumber(c, kBack, back[c]);
    for (int side : {kFront, kBack}) sheet->Cell(c).SetRotation(side, c < 2 ? 2 : 0);
  }
  signature->AddSheet(std::move(sheet));
  tpl->InsertSignature(signature, -1);
  ExportTemplateFile(path, *tpl);
}

struct ToolRun {
  int status;
  std::string out, err;
};

// `shell` goes before the command (a umask, say).
ToolRun Impose(const std::vector<std::string>& args, const std::string& shell = "") {
  const std::string err = (platform::PrivateTempFolder() / "impose.err").string();
  std::string command = Quote(TESSEL_IMPOSE);
  for (const std::string& a : args) command += " " + Quote(a);
  const auto run = RunCommand("{ " + shell + command + " 2>" + Quote(err) + "; }");
  return {run.status, run.out, pdfio_test::ReadAll(err)};
}

// Where a cell's trim lies on the sheet, in mm from the top-left corner.
double CellLeft(int column) { return kMargin + column * (kTrimW + kGutter); }
double CellTop(int row) { return kMargin + row * (kTrimH + kGutter); }

class ImposeTool : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = platform::PrivateTempFolder() / "impose-tool";
    fs::create_directories(folder_);
    // Run pages 1-16 from two files, in command-line order.
    workfile_fixtures::WriteWorkFile((folder_ / "first.pdf").string(), WorkFileOf(1, 10));
    workfile_fixtures::WriteWorkFile((folder_ / "second.pdf").string(), WorkFileOf(11, 6));
    PDFIO::ClearStack();
    WriteTemplate(folder_ / "eight.tpl");
  }
  static std::string Path(const std::string& name) { return (folder_ / name).string(); }
  static inline fs::path folder_;
};

TEST_F(ImposeTool, ImposesSaddleStitchedSheetsWithMarks) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("gs", "ghostscript");
  const std::string sheets = Path("sheets.pdf");
  const ToolRun run =
      Impose({"--template", Path("eight.tpl"), "--bleed", "3", "-o", sheets, Path("first.pdf"), Path("second.pdf")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two instances in one chain: the outer holds 1-4 and 13-16. Marks per
  // side: 16 crop lines (4 along each outer edge; the 3 mm gutter halves
  // leave no room inside) and 12 registration symbols (outer corners and
  // the middles of the outer page edges).
  EXPECT_EQ(run.out,
            "sheet_1_front 260.00 x 340.00 mm, 4 pages, 28 marks\n"
            "sheet_1_back 260.00 x 340.00 mm, 4 pages, 28 marks\n"
            "sheet_2_front 260.00 x 340.00 mm, 4 pages, 28 marks\n"
            "sheet_2_back 260.00 x 340.00 mm, 4 pages, 28 marks\n")
      << run.out;

  const auto check = RunCommand("qpdf --check " + Quote(sheets));
  EXPECT_EQ(check.status, 0) << check.out;
  const auto info = RunCommand("pdfinfo -f 1 -l 4 " + Quote(sheets));
  ASSERT_EQ(info.status, 0) << info.out;
  for (int page = 1; page <= 4; ++page) {
    const std::string key = "Page " + std::string(page < 10 ? "   " : "  ") + std::to_string(page) + " size: ";
    const std::size_t at = info.out.find(key);
    ASSERT_NE(at, std::string::npos) << info.out;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.out.c_str() + at + key.size(), "%lf x %lf", &w, &h), 2);
    EXPECT_NEAR(w, kSheetW * kPt, 0.01);
    EXPECT_NEAR(h, kSheetH * kPt, 0.01);
  }

  // Cells by layout: (row, column on that side, page, turned). The back of
  // a turn sheet has its columns mirrored.
  struct Cell {
    int row, column, page;
    bool turned;
  };
  const std::vector<std::vector<Cell>> layouts = {
      {{0, 0, 13, true}, {0, 1, 4, true}, {1, 0, 16, false}, {1, 1, 1, false}},
      {{0, 1, 14, true}, {0, 0, 3, true}, {1, 1, 15, false}, {1, 0, 2, false}},
      {{0, 0, 9, true}, {0, 1, 8, true}, {1, 0, 12, false}, {1, 1, 5, false}},
      {{0, 1, 10, true}, {0, 0, 7, true}, {1, 1, 11, false}, {1, 0, 6, false}},
  };
  // At 127 dpi a millimetre is 5 pixels, so every edge lies on whole pixels.
  constexpr double kDpi = 127, kPx = 5;
  const int cellW = int(std::lround((kTrimW + 2 * kBleed) * kPx)),
            cellH = int(std::lround((kTrimH + 2 * kBleed) * kPx));
  std::vector<Gray> sources;
  for (int n = 1; n <= 16; ++n) {
    const Gray page = RenderGray(n <= 10 ? Path("first.pdf") : Path("second.pdf"), kDpi, n <= 10 ? n : n - 10);
    ASSERT_FALSE(page.pixels.empty());
    const int x = int(std::lround((kInset - kBleed) * kPx)),
              y = int(std::lround((kPageH - kInset - kTrimH - kBleed) * kPx));
    sources.push_back(Crop(page, x, y, cellW, cellH));
  }
  auto matching = [](const Gray& a, const Gray& b) {
    long same = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) same += std::abs(a.pixels[i] - b.pixels[i]) <= 16;
    return double(same) / double(a.pixels.size());
  };
  for (std::size_t l = 0; l < layouts.size(); ++l) {
    const Gray sheet = RenderGray(sheets, kDpi, int(l) + 1);
    // poppler rounds the page's pixel size up.
    ASSERT_GE(sheet.width, int(std::lround(kSheetW * kPx)));
    ASSERT_LE(sheet.width, int(std::lround(kSheetW * kPx)) + 1);
    for (const Cell& c : layouts[l]) {
      const int x = int(std::lround((CellLeft(c.column) - kBleed) * kPx)),
                y = int(std::lround((CellTop(c.row) - kBleed) * kPx));
      const Gray shown = Crop(sheet, x, y, cellW, cellH);
      for (int n = 1; n <= 16; ++n) {
        const Gray expected = c.turned ? Mirror(sources[n - 1], true, true) : sources[n - 1];
        const double share = matching(shown, expected);
        if (n == c.page)
          EXPECT_GE(share, 0.995) << "layout " << l + 1 << " cell " << c.row << "," << c.column << " page " << n;
        else
          EXPECT_LT(share, 0.995) << "layout " << l + 1 << " cell " << c.row << "," << c.column << " looks like page "
                                  << n;
      }
    }
  }

  // Crop marks at the content's outer corners: 10 mm lines starting 3 mm
  // out, on the trim lines, within a pixel at 300 dpi.
  constexpr double kFine = 300 / 25.4;
  for (int page : {1, 2}) {
    const Gray fine = RenderGray(sheets, 300, page);
    ASSERT_FALSE(fine.pixels.empty());
    const double left = kMargin, right = kMargin + 2 * kTrimW + kGutter, top = kMargin,
                 bottom = kMargin + 2 * kTrimH + kGutter;
    // The dark pixels' middle along a row (vertical line) or a column.
    auto darkMiddle = [&](bool alongRow, double at, double from, double to) {
      double sum = 0;
      int count = 0;
      for (int p = int(from * kFine); p <= int(to * kFine); ++p) {
        const int x = alongRow ? p : int(at * kFine), y = alongRow ? int(at * kFine) : p;
        if (fine.At(x, y) < 128) sum += p + 0.5, ++count;
      }
      return count ? sum / count : -1.0;
    };
    for (double x : {left, right})
      for (double y : {top - 3 - 5, bottom + 3 + 5})
        EXPECT_NEAR(darkMiddle(true, y, x - 2, x + 2), x * kFine, 1.0) << "vertical crop line at " << x << ", " << y;
    for (double y : {top, bottom})
      for (double x : {left - 3 - 5, right + 3 + 5})
        EXPECT_NEAR(darkMiddle(false, x, y - 2, y + 2), y * kFine, 1.0) << "horizontal crop line at " << x << ", " << y;
  }

  // Registration marks on every plate: Ghostscript's separations show ink
  // at the symbols' centres, 8 mm out from the content's corners, and none
  // in the sheet's empty corner.
  const fs::path seps = folder_ / "seps";
  fs::create_directories(seps);
  const auto gs = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -sCompression=none -r150 -sOutputFile=" +
                             Quote((seps / "sheet%d.tif").string()) + " " + Quote(sheets));
  ASSERT_EQ(gs.status, 0) << gs.out;
  for (int page = 1; page <= 4; ++page)
    for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
      const std::string file = (seps / ("sheet" + std::to_string(page) + "(" + plate + ").tif")).string();
      const Gray sep = ReadTiff(file);
      ASSERT_FALSE(sep.pixels.empty()) << file;
      const double scale = 150 / 25.4;
      const int paper = sep.At(int(3 * scale), int(3 * scale));
      auto inked = [&](double x, double y) {
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx)
            if (std::abs(sep.At(int(x * scale) + dx, int(y * scale) + dy) - paper) > 64) return true;
        return false;
      };
      const double right = kMargin + 2 * kTrimW + kGutter, bottom = kMargin + 2 * kTrimH + kGutter;
      for (double x : {kMargin - 8, right + 8})
        for (double y : {kMargin - 8, bottom + 8})
          EXPECT_TRUE(inked(x, y)) << plate << " plate of sheet " << page << " lacks the mark at " << x << ", " << y;
      EXPECT_FALSE(inked(kSheetW - 5, 5)) << plate << " plate of sheet " << page;
    }
}

TEST_F(ImposeTool, RefusalsLeaveNoOutput) {
  const std::string damaged = Path("damaged.pdf");
  std::ofstream(damaged) << "%PDF-1.4\nnot a work file\n";
  const std::string broken = Path("broken.tpl");
  std::ofstream(broken) << "BeginTemplateHeader 1\nTrimPageSize 1 oops\n";
  WriteTemplate(folder_ / "gap.tpl", false, true);
  ExportTemplateFile(folder_ / "empty.tpl", *ImpositionTemplateRef(new ImpositionTemplate()));
  // Templates that are no files; a work file encrypted after conversion,
  // and one converted without the trim finder (no /TrimInfo on its pages).
  const std::string fifo = Path("pipe.tpl");
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  REQUIRE_TOOL("qpdf", "qpdf");
  const std::string encrypted = Path("encrypted.pdf");
  ASSERT_EQ(RunCommand("qpdf --encrypt user owner 128 --use-aes=y -- " + Quote(Path("first.pdf")) + " " + Quote(encrypted)).status,
            0);
  workfile_fixtures::WorkFile untrimmed = WorkFileOf(1, 8);
  untrimmed.omit = {"Page/TrimInfo"};
  const std::string noTrim = Path("no-trim.pdf");
  workfile_fixtures::WriteWorkFile(noTrim, untrimmed);
  // A colorant name of 128 bytes, one more than a PDF reader takes.
  workfile_fixtures::WorkFile longName = WorkFileOf(1, 8);
  longName.pages[2].usedSeparations.push_back("Gold-" + std::string(123, 'x'));
  const std::string tooLong = Path("long-name.pdf");
  workfile_fixtures::WriteWorkFile(tooLong, longName);
  // A tint function that refers to itself on its second page.
  const std::string loop = Path("loop.pdf");
  workfile_fixtures::WriteWorkFile(loop, GoldWorkFile("{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}", 2, true));
  // Second pages whose resources or content reach a reference loop: none
  // is read on loading; the sheet output copies the resources (the font
  // and the image as they stand, the pattern rebased) and translates the
  // content.
  struct Looping {
    const char* what;
    const char* file;
    workfile_fixtures::LoopingResource resource;
    const char* contents;
  };
  const Looping loopings[] = {
      {"work file whose page reaches a loop through a font", "font-loop.pdf", {"Font", "", "", ""}, ""},
      {"work file whose page reaches a loop through an image", "image-loop.pdf",
       {"XObject", "<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8>>",
        "SMask", "\x10\xF0"},
       ""},
      {"work file whose page reaches a loop through a pattern", "pattern-loop.pdf", {"Pattern", "", "", ""}, ""},
      {"work file whose page's content is a loop", "contents-loop.pdf", {}, "loop"},
  };
  for (const Looping& l : loopings) {
    workfile_fixtures::WorkFile file = WorkFileOf(1, 2);
    if (!l.resource.category.empty()) file.pages[1].loopingResources = {l.resource};
    file.pages[1].contentsDamage = l.contents;
    workfile_fixtures::WriteWorkFile(Path(l.file), file);
  }
  PDFIO::ClearStack();
  auto line = [](const std::string& text) { return "tessel-impose: " + text + "\n"; };
  // A sheet of 20 km is no length a template holds: edited in as damage
  // would be, the reader refuses it at its line.
  WriteTemplate(folder_ / "huge.tpl", false, false);
  std::string huge = pdfio_test::ReadAll(Path("huge.tpl"));
  const std::size_t size = huge.find("SheetSize 1 260.00 340.00");
  ASSERT_NE(size, std::string::npos);
  huge.replace(size, 25, "SheetSize 1 20000000.00 340.00");
  std::ofstream(Path("huge.tpl"), std::ios::binary | std::ios::trunc) << huge;
  const std::string hugeLine = std::to_string(std::count(huge.begin(), huge.begin() + std::ptrdiff_t(size), '\n') + 1);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
    std::string shell = "";  // before the command
  };
  const std::string out = Path("refused.pdf");
  std::vector<Case> cases = {
      {"work file that cannot be opened", {"--template", Path("eight.tpl"), "-o", out, damaged}, 1, "damaged.pdf"},
      {"missing work file", {"--template", Path("eight.tpl"), "-o", out, Path("none.pdf")}, 1, "none.pdf"},
      {"template with a syntax error", {"--template", broken, "-o", out, Path("first.pdf")}, 1, "at line 2"},
      {"build with errors",
       {"--template", Path("gap.tpl"), "-o", out, Path("first.pdf")},
       1,
       "Missing page number '1' in signature 'Eight'"},
      {"template without signatures",
       {"--template", Path("empty.tpl"), "-o", out, Path("first.pdf")},
       1,
       "makes no signatures"},
      {"unknown option",
       {"--template", Path("eight.tpl"), "--sideways", "-o", out, Path("first.pdf")},
       2,
       "--sideways"},
      {"bleed that is no number",
       {"--template", Path("eight.tpl"), "--bleed", "3mm", "-o", out, Path("first.pdf")},
       2,
       "3mm"},
      {"trim mode out of range",
       {"--template", Path("eight.tpl"), "--trim-mode", "3", "-o", out, Path("first.pdf")},
       2,
       "trim mode"},
      {"no work file", {"--template", Path("eight.tpl"), "-o", out}, 2, "no work file"},
      // Whole messages, word by word.
      {"template that never ends",
       {"--template", "/dev/zero", "-o", out, Path("first.pdf")},
       1,
       line("Cannot open the template file \"/dev/zero\": it is not a file")},
      {"template that is a pipe",
       {"--template", fifo, "-o", out, Path("first.pdf")},
       1,
       line("Cannot open the template file \"" + fifo + "\": it is not a file")},
      {"template that is a folder",
       {"--template", folder_.string(), "-o", out, Path("first.pdf")},
       1,
       line("Cannot open the template file \"" + folder_.string() + "\": it is not a file")},
      {"work file that is a pipe",
       {"--template", Path("eight.tpl"), "-o", out, fifo},
       1,
       line("The work file \"" + fifo + "\" cannot be opened: it is not a file.")},
      {"missing work file, in words",
       {"--template", Path("eight.tpl"), "-o", out, Path("none.pdf")},
       1,
       line("The work file \"" + Path("none.pdf") + "\" cannot be opened: the file does not exist.")},
      {"encrypted work file",
       {"--template", Path("eight.tpl"), "-o", out, encrypted},
       1,
       line("The work file \"" + encrypted + "\" cannot be opened: it is encrypted; decrypt it first.")},
      {"work file without trim information",
       {"--template", Path("eight.tpl"), "-o", out, noTrim},
       1,
       line("The work file \"" + noTrim +
            "\" cannot be opened: it has no trim information: convert it with /findtrim.")},
      {"work file with a name too long",
       {"--template", Path("eight.tpl"), "-o", out, tooLong},
       1,
       line("The work file \"" + tooLong +
            "\" cannot be opened: it holds a name longer than 127 bytes, the most a PDF reader takes: convert it "
            "again.")},
      {"work file whose page has a damaged colour space",
       {"--template", Path("eight.tpl"), "-o", out, Path("first.pdf"), loop},
       1,
       line("The work file \"" + loop + "\" cannot be opened: its page 2 is damaged (invalid structure).")},
      {"sheet of 20 km",
       {"--template", Path("huge.tpl"), "-o", out, Path("first.pdf")},
       1,
       "at line " + hugeLine},
  };
  // The sheets and the job under one name, however it is written: the
  // job would replace the sheets. A link that dangles in the second run
  // still names the file; a hard link is the file.
  auto sameFile = [&](const std::string& sheets, const std::string& job) {
    return line("-o \"" + sheets + "\" and --save \"" + job +
                "\" name one file: the sheets and the job need a file each");
  };
  fs::create_directories(folder_ / "sub");
  for (const char* name : {"to-refused.pdf", "kept.pdf", "kept-too.pdf"}) fs::remove(Path(name));
  fs::create_symlink("refused.pdf", Path("to-refused.pdf"));
  std::ofstream(Path("kept.pdf")) << "kept";
  fs::create_hard_link(Path("kept.pdf"), Path("kept-too.pdf"));
  for (const std::string& job : {out, Path("./refused.pdf"), Path("sub/../refused.pdf"), Path("to-refused.pdf")})
    cases.push_back({"-o and --save naming one file",
                     {"--template", Path("eight.tpl"), "-o", out, "--save", job, Path("first.pdf")},
                     1,
                     sameFile(out, job)});
  cases.push_back({"-o and --save naming one file, a bare name and ./",
                   {"--template", Path("eight.tpl"), "-o", "refused.pdf", "--save", "./refused.pdf", Path("first.pdf")},
                   1,
                   sameFile("refused.pdf", "./refused.pdf"),
                   "cd " + Quote(folder_.string()) + " && "});
  cases.push_back({"-o and --save naming one file by two hard links",
                   {"--template", Path("eight.tpl"), "-o", Path("kept.pdf"), "--save", Path("kept-too.pdf"),
                    Path("first.pdf")},
                   1,
                   sameFile(Path("kept.pdf"), Path("kept-too.pdf"))});
  // Their second pages are damaged where the sheet output meets it.
  for (const Looping& l : loopings)
    cases.push_back({l.what,
                     {"--template", Path("eight.tpl"), "-o", out, Path("first.pdf"), Path(l.file)},
                     1,
                     line("cannot write \"" + out + "\": page 2 of the work file \"" + Path(l.file) +
                          "\" is damaged (invalid structure)")});
  tessel::testing::CaseSample sample("refusals");
  for (const Case& c : cases) {
    if (!sample.take()) continue;
    std::ofstream(out) << "old";
    // Every file the command names keeps its bytes.
    std::vector<std::pair<std::string, std::string>> named;
    for (const std::string& arg : c.args)
      if (std::error_code e; fs::is_regular_file(arg, e)) named.emplace_back(arg, pdfio_test::ReadAll(arg));
    const ToolRun run = Impose(c.args, c.shell);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(pdfio_test::ReadAll(out), "old") << c.what << ": the old file stays";
    for (const auto& [path, bytes] : named) EXPECT_EQ(pdfio_test::ReadAll(path), bytes) << c.what << ": " << path;
    fs::remove(out);
    const ToolRun fresh = Impose(c.args, c.shell);
    EXPECT_FALSE(fs::exists(out)) << c.what;
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename().string().rfind("refused.pdf.", 0), std::string::npos)
          << c.what << ": temporary " << entry.path();
    (void)fresh;
  }
}

// -o naming an input, directly or through a symbolic or hard link, is
// refused before anything is read or written.
TEST_F(ImposeTool, OutputNamingAnInputIsRefused) {
  for (const char* name : {"link-first.pdf", "link-link.pdf", "hard-eight.tpl"}) fs::remove(Path(name));
  fs::create_symlink(Path("first.pdf"), Path("link-first.pdf"));
  fs::create_symlink("link-first.pdf", Path("link-link.pdf"));  // relative, to a link
  fs::create_hard_link(Path("eight.tpl"), Path("hard-eight.tpl"));
  const std::vector<std::string> inputs = {Path("eight.tpl"), Path("first.pdf"), Path("second.pdf")};
  std::vector<std::string> before;
  for (const std::string& input : inputs) before.push_back(pdfio_test::ReadAll(input));
  struct Case {
    std::string output, input;
  };
  const Case cases[] = {
      {Path("first.pdf"), Path("first.pdf")},      {Path("second.pdf"), Path("second.pdf")},
      {Path("eight.tpl"), Path("eight.tpl")},      {Path("link-first.pdf"), Path("first.pdf")},
      {Path("link-link.pdf"), Path("first.pdf")},  {Path("hard-eight.tpl"), Path("eight.tpl")},
  };
  for (const Case& c : cases) {
    const ToolRun run = Impose({"--template", inputs[0], "-o", c.output, inputs[1], inputs[2]});
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_EQ(run.err, "tessel-impose: \"" + c.output + "\" is one of the files this run reads (\"" + c.input +
                           "\"); choose another output file\n");
    EXPECT_EQ(run.out, "");
    for (std::size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(pdfio_test::ReadAll(inputs[i]), before[i]) << inputs[i] << " after -o " << c.output;
  }
  EXPECT_TRUE(fs::is_symlink(Path("link-first.pdf")));
}

// Outputs that are there but are no regular files, directly or at the end
// of a link, are refused before any work with one message, and stay what
// they were: a device node is never replaced by a file. A link to a
// regular file is written through.
TEST_F(ImposeTool, OutputsThatAreNoFilesAreRefused) {
  const fs::path dir = folder_ / "no-files";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const fs::path node = dir / "node", fifo = dir / "fifo", plain = dir / "plain";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The null device's numbers: a node that would swallow a stray write.
  const bool nodes = ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (!nodes) std::printf("[ NOTE     ] device nodes left out: mknod is not permitted here\n");
  std::ofstream(plain) << "old";
  fs::create_symlink(fifo, dir / "to-fifo");
  fs::create_symlink("plain", dir / "to-plain");
  if (nodes) fs::create_symlink(node, dir / "to-node");
  auto kind = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  std::vector<fs::path> refused = {fifo, dir / "to-fifo", dir / "folder"};
  if (nodes) refused.insert(refused.end(), {node, dir / "to-node"});
  for (const char* option : {"-o", "--save"}) {
    for (const fs::path& target : refused) {
      const auto before = kind(target);
      const ToolRun run = Impose({"--template", Path("eight.tpl"), option, target.string(), Path("first.pdf")});
      EXPECT_EQ(run.status, 1) << option << " " << target;
      EXPECT_EQ(run.err, "tessel-impose: cannot write \"" + target.string() + "\": it is not a file\n")
          << option << " " << target;
      EXPECT_EQ(run.out, "") << "refused before any work";
      EXPECT_EQ(kind(target), before) << target;
    }
    // Written through the link: the file changes, the link stays.
    const ToolRun run = Impose({"--template", Path("eight.tpl"), option, (dir / "to-plain").string(), Path("first.pdf")});
    EXPECT_EQ(run.status, 0) << option << ": " << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "to-plain"));
    EXPECT_NE(pdfio_test::ReadAll(plain.string()), "old") << option;
    std::ofstream(plain) << "old";
  }
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) ++entries, (void)entry;
  EXPECT_EQ(entries, nodes ? 7u : 5u) << "no temporary is left in the folder";
}

// A full disk: the message gives the system's reason, the old file stays
// and no temporary is left. The file system is a small tmpfs mounted in a
// mount namespace of the run's own, so nothing outlives the command.
TEST_F(ImposeTool, AFullDiskSaysNoSpace) {
  if (RunCommand("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' 2>/dev/null").status != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here (unshare -m and mount need privileges)";
  const fs::path dir = folder_ / "full";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* option : {"-o", "--save"}) {
    const std::string target = (dir / "out").string();
    std::string script = "mount -t tmpfs -o size=64k tmpfs " + Quote(dir.string()) + " && echo old > " +
                         Quote(target) + " && { cat /dev/zero > " + Quote((dir / "filler").string()) +
                         " 2>/dev/null; " + Quote(TESSEL_IMPOSE) + " --template " + Quote(Path("eight.tpl")) + " " +
                         option + " " + Quote(target) + " " + Quote(Path("first.pdf")) + "; echo status $?; cat " +
                         Quote(target) + "; ls -A " + Quote(dir.string()) + "; }";
    const auto run = RunCommand("unshare -m sh -c " + Quote(script) + " 2>&1");
    EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << option << ": " << run.out;
    EXPECT_NE(run.out.find(" \"" + target + "\""), std::string::npos) << option << ": names the file: " << run.out;
    EXPECT_NE(run.out.find("status 1\nold\nfiller\nout\n"), std::string::npos)
        << option << ": the old file stays, no temporary: " << run.out;
  }
}

// A new sheet file gets 0666 less the umask, a replaced one its old mode; a
// link is written through and stays a link.
TEST_F(ImposeTool, SheetFileModesAndLinks) {
  const fs::path dir = folder_ / "modes";
  fs::create_directories(dir);
  auto mode = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  auto impose = [&](const fs::path& out, const char* umask) {
    const ToolRun run = Impose({"--template", Path("eight.tpl"), "-o", out.string(), Path("first.pdf")},
                               std::string("umask ") + umask + "; ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pdfio_test::ReadAll(out.string()).rfind("%PDF-1.", 0), 0u) << out;
  };
  impose(dir / "new022.pdf", "022");
  EXPECT_EQ(mode(dir / "new022.pdf"), 0644u);
  impose(dir / "new077.pdf", "077");
  EXPECT_EQ(mode(dir / "new077.pdf"), 0600u);

  std::ofstream(dir / "shared.pdf") << "old";
  ::chmod((dir / "shared.pdf").c_str(), 0664);
  impose(dir / "shared.pdf", "077");
  EXPECT_EQ(mode(dir / "shared.pdf"), 0664u);

  // The link's target lies in another folder: its temporary goes there.
  const fs::path hot = folder_ / "hot";
  fs::create_directories(hot);
  std::ofstream(hot / "target.pdf") << "old";
  ::chmod((hot / "target.pdf").c_str(), 0640);
  fs::remove(dir / "link.pdf");
  fs::create_symlink(hot / "target.pdf", dir / "link.pdf");
  impose(dir / "link.pdf", "022");
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(mode(hot / "target.pdf"), 0640u);
  std::size_t entries = 0;
  for (const fs::path& folder : {dir, hot})
    for (const auto& entry : fs::directory_iterator(folder)) ++entries, (void)entry;
  EXPECT_EQ(entries, 5u) << "no temporary is left beside the files";
}

// SIGTERM while the sheet file is being written: the folder holds what it
// held before, the old file as it was.
TEST_F(ImposeTool, TerminatedRunLeavesTheFolderAsItWas) {
  const fs::path dir = folder_ / "terminated";
  fs::create_directories(dir);
  // Many sheets, so that the writing lasts long enough to be caught.
  workfile_fixtures::WriteWorkFile((dir / "a.pdf").string(), WorkFileOf(1, 96));
  workfile_fixtures::WriteWorkFile((dir / "b.pdf").string(), WorkFileOf(1, 96));
  PDFIO::ClearStack();
  const fs::path out = folder_ / "terminated-out";
  fs::create_directories(out);
  std::ofstream(out / "sheets.pdf") << "old";

  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
  const std::string tool = TESSEL_IMPOSE, tpl = Path("eight.tpl"), target = (out / "sheets.pdf").string(),
                    a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string();
  std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("--template"),
                             const_cast<char*>(tpl.c_str()),  const_cast<char*>("-o"),
                             const_cast<char*>(target.c_str()), const_cast<char*>(a.c_str()),
                             const_cast<char*>(b.c_str()),     nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Stopped as soon as its temporary appears; the temporary must still be
  // there, so the signal comes while the file is being written.
  pollfd ready{watch, POLLIN, 0};
  const bool created = ::poll(&ready, 1, 60000) == 1;
  ::kill(pid, SIGSTOP);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(watch);
  ASSERT_TRUE(created) << "no temporary appeared";
  ASSERT_EQ(names.size(), 2u) << "the run ended before it could be stopped while writing";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  names.clear();
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"sheets.pdf"});
  EXPECT_EQ(pdfio_test::ReadAll(target), "old");
}

// Cells and gutters wider than the sheet: imposed all the same, with a
// warning per layout. 206 mm of cells on 200 mm, centred, reach 3 mm past
// each side (their bleed is cut back to the edge).
// An image mark read from a template carries no sizes: they come from its
// page. Three marks at the sheet's top centre, aligned by their left edge,
// their centre and their right edge, are placed a half and a whole image
// width apart in the sheet's content.
TEST_F(ImposeTool, ImageMarkAlignmentsMoveTheImageByItsWidth) {
  ImpositionTemplateRef tpl(new ImpositionTemplate());
  tpl->SetTrimWidth(kTrimW);
  tpl->SetTrimHeight(kTrimH);
  SignatureRef signature(new Signature(tpl.get()));
  signature->SetName("Images");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetStoredSize(kSheetW, kSheetH);
  sheet->SetPendingDimensions(kSingleSided, 1, 1);
  sheet->ApplyDimensions(true);
  sheet->SetPageNumber(0, kFront, 1);
  for (int align = 0; align < 3; ++align) {
    auto* image = new SheetImageMark(sheet.get());
    image->SetImage(Path("first.pdf"), 0, 0, 0, 1, 1, 1, 1);  // sizes the template does not keep
    image->anchor.InitPoint(kSheetBasedPoint, 1, 0, 0, 0);
    image->hAlign = {align, align};
    image->vAlign = {2, 2};
    sheet->AddMark(SheetMarkRef(image));
  }
  signature->AddSheet(std::move(sheet));
  tpl->InsertSignature(signature, -1);
  const std::string tplPath = Path("images.tpl"), out = Path("images-sheet.pdf");
  ExportTemplateFile(tplPath, *tpl);
  const ToolRun run = Impose({"--template", tplPath, "-o", out, Path("first.pdf")});
  ASSERT_EQ(run.status, 0) << run.err;

  // Every page placed is drawn after its matrix: "a b c d e f cm" and the
  // translated page. The three images stand on one line, the page below
  // them.
  const std::string content =
      RunCommand("qpdf --qdf --object-streams=disable " + Quote(out) + " - | grep -a -B1 'START OF TRANSLATED'").out;
  std::vector<std::array<double, 6>> placed;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" cm") == std::string::npos) continue;
    // The matrix is the last six numbers before "cm".
    std::istringstream numbers(line);
    std::vector<double> all;
    for (std::string word; numbers >> word && word.rfind("cm", 0) != 0;) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      if (end && *end == 0) all.push_back(v);
    }
    ASSERT_GE(all.size(), 6u) << line;
    std::array<double, 6> m{};
    std::copy(all.end() - 6, all.end(), m.begin());
    placed.push_back(m);
  }
  // One sheet a page: the first sheet's four.
  ASSERT_EQ(placed.size(), 40u) << content;
  placed.resize(4);
  std::vector<double> imageX;
  for (const auto& m : placed) {
    const auto level = [&m](const std::array<double, 6>& n) { return std::abs(n[5] - m[5]) < 0.01; };
    if (std::count_if(placed.begin(), placed.end(), level) == 3) imageX.push_back(m[4]);
  }
  ASSERT_EQ(imageX.size(), 3u) << content;
  const double width = kPageW * kPt;
  EXPECT_NEAR(imageX[0], kSheetW / 2 * kPt, 0.01);  // the left edge at the anchor
  EXPECT_NEAR(imageX[0] - imageX[1], width / 2, 0.01);
  EXPECT_NEAR(imageX[0] - imageX[2], width, 0.01);
}

// A one-up template whose sheet carries one text label of `text`, saved
// as `name` in the test's folder; returns its path.
std::string LabelTemplate(const std::string& text, const std::string& name) {
  ImpositionTemplateRef tpl(new ImpositionTemplate());
  tpl->SetTrimWidth(kTrimW);
  tpl->SetTrimHeight(kTrimH);
  SignatureRef signature(new Signature(tpl.get()));
  signature->SetName("Label");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetStoredSize(kSheetW, kSheetH);
  sheet->SetPendingDimensions(kSingleSided, 1, 1);
  auto* label = new SheetTextMark(sheet.get());
  label->SetText(text);
  sheet->AddMark(SheetMarkRef(label));
  sheet->ApplyDimensions(true);
  sheet->SetPageNumber(0, kFront, 1);
  signature->AddSheet(std::move(sheet));
  tpl->InsertSignature(signature, -1);
  const std::string tplPath = (platform::PrivateTempFolder() / "impose-tool" / name).string();
  ExportTemplateFile(tplPath, *tpl);
  return tplPath;
}

// A text label's $job is the job's file name in the sheets tessel-impose
// writes when it saves the job, as it is in the window's output; without a
// saved job there is no name to print.
TEST_F(ImposeTool, TextLabelsNameTheSavedJob) {
  REQUIRE_TOOL("qpdf", "qpdf");
  const std::string tplPath = LabelTemplate("$job|$sheet", "label.tpl");
  const auto shown = [&](const std::string& sheets) {
    return RunCommand("qpdf --qdf --object-streams=disable " + Quote(sheets) + " - | grep -a -o '([^()]*|sheet_1) Tj' | sort -u")
        .out;
  };
  const ToolRun saved = Impose({"--template", tplPath, "-o", Path("label-saved.pdf"), "--save",
                                Path("label-job.tsl"), Path("first.pdf")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(shown(Path("label-saved.pdf")), "(label-job.tsl|sheet_1) Tj\n");
  const ToolRun unsaved = Impose({"--template", tplPath, "-o", Path("label-unsaved.pdf"), Path("first.pdf")});
  ASSERT_EQ(unsaved.status, 0) << unsaved.err;
  EXPECT_EQ(shown(Path("label-unsaved.pdf")), "(|sheet_1) Tj\n");
}

TEST_F(ImposeTool, PagesPastTheSheetEdgeAreWarnedOf) {
  WriteTemplate(folder_ / "narrow.tpl", false, false, 200);
  const ToolRun run =
      Impose({"--template", Path("narrow.tpl"), "--bleed", "3", "-o", Path("narrow.pdf"), Path("first.pdf")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const char* layout : {"sheet_1_front", "sheet_1_back", "sheet_2_front", "sheet_2_back"})
    expected += std::string("tessel-impose: warning: ") + layout +
                ": pages or marks reach up to 3.00 mm past the 200.00 x 340.00 mm sheet and are cut off there; "
                "enlarge the sheet or reduce the margins\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_TRUE(fs::exists(Path("narrow.pdf")));

  const ToolRun fitting = Impose({"--template", Path("eight.tpl"), "--bleed", "3", "-o", Path("fits.pdf"),
                                  Path("first.pdf")});
  EXPECT_EQ(fitting.status, 0);
  EXPECT_EQ(fitting.err, "");
}

// Work-file pages whose content stream is missing (left out of the page, or
// naming an object that holds nothing) are imposed blank, but not
// silently: a warning names the file and page of each, and the sheets are
// still written.
TEST_F(ImposeTool, PagesWithoutContentAreWarnedOf) {
  workfile_fixtures::WorkFile file = WorkFileOf(1, 8);
  file.pages[2].contentsDamage = "absent";
  file.pages[5].contentsDamage = "dangling";
  workfile_fixtures::WriteWorkFile(Path("hollow.pdf"), file);
  PDFIO::ClearStack();
  const ToolRun run = Impose({"--template", Path("eight.tpl"), "-o", Path("hollow-sheets.pdf"), Path("hollow.pdf")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "tessel-impose: warning: " + Path("hollow.pdf") +
                         ": page 3 has no content stream and is imposed blank\n"
                         "tessel-impose: warning: " + Path("hollow.pdf") +
                         ": page 6 has no content stream and is imposed blank\n");
  EXPECT_TRUE(fs::exists(Path("hollow-sheets.pdf")));
}

// A 6 m sheet is more than 14,400 points wide: its page is measured in
// units of 2 points. Ghostscript draws it at its true size; poppler, which
// takes no user unit, at half of it, the same picture.
TEST_F(ImposeTool, SheetPastThePageLimitHasAUserUnit) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TOOL("gs", "ghostscript");
  constexpr double kWide = 6000;
  WriteTemplate(folder_ / "wide.tpl", false, false, kWide);
  const std::string wide = Path("wide.pdf");
  const ToolRun run = Impose({"--template", Path("wide.tpl"), "-o", wide, Path("first.pdf")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(wide)).status, 0);
  EXPECT_EQ(pdfio_test::ReadAll(wide).rfind("%PDF-1.6", 0), 0u);
  const auto page = RunCommand("qpdf --qdf --object-streams=disable " + Quote(wide) + " - | grep -a UserUnit");
  EXPECT_NE(page.out.find("/UserUnit 2"), std::string::npos) << page.out;

  // 5 px per 25.4 mm: the sheet is 1,181 px wide at its true size.
  const std::string gsOut = Path("wide.pgm");
  const auto gs = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r5 -dFirstPage=1 -dLastPage=1 "
                             "-sOutputFile=" + Quote(gsOut) + " " + Quote(wide));
  ASSERT_EQ(gs.status, 0) << gs.out;
  const Gray full = placement_test::ReadPgm(gsOut);
  const Gray half = RenderGray(wide, 10);
  const double pxPerMm = 5 / 25.4;
  EXPECT_NEAR(full.width, kWide * pxPerMm, 1);
  EXPECT_NEAR(full.height, kSheetH * pxPerMm, 1);
  EXPECT_NEAR(half.width, kWide * pxPerMm, 1);
  // The cells, 206 mm wide with 3 mm of bleed round them, lie in the middle
  // of the sheet: ink there and nowhere else, in both pictures.
  for (const Gray* image : {&full, &half}) {
    ASSERT_FALSE(image->pixels.empty());
    int inkInside = 0, inkOutside = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        const double mm = (x + 0.5) / pxPerMm;
        const bool inside = std::abs(mm - kWide / 2) < 206 / 2.0 + kBleed + 2;
        if (image->At(x, y) < 250) ++(inside ? inkInside : inkOutside);
      }
    EXPECT_GT(inkInside, 100);
    EXPECT_EQ(inkOutside, 0);
  }
}

}  // namespace

namespace {

// The main job of scripts/run: q5 converts the bundled sample page (artwork
// over a 210 x 297 mm trim, crop marks outside it) and tessel-impose puts it
// on a 320 x 450 mm sheet with the bundled one-up template, centred. The
// sheet's trim area matches the work file's, pixel for pixel at 2 px/mm.
TEST(ImposeSample, TheBundledPageImposesOnTheBundledTemplate) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const fs::path folder = platform::PrivateTempFolder() / "impose-sample";
  fs::create_directories(folder);
  fs::copy_file(fs::path(TESSEL_SOURCE_DIR) / "q5/samples/page.ps", folder / "page.ps",
                fs::copy_options::overwrite_existing);
  const q5_test::Q5Run q5 = q5_test::run_q5(folder, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "page.ps"});
  ASSERT_EQ(q5.status, 0) << q5.out << q5.err;
  const std::string work = (folder / "page.pdf").string(), sheet = (folder / "sheet.pdf").string();
  const ToolRun run =
      Impose({"--template", (fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string(), "-o", sheet, work});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "sheet_1 320.00 x 450.00 mm, 1 pages, 0 marks\n");
  EXPECT_EQ(RunCommand("qpdf --check " + Quote(sheet)).status, 0);

  constexpr double kDpi = 50.8;  // 2 px/mm
  const Gray page = RenderGray(work, kDpi), placed = RenderGray(sheet, kDpi);
  ASSERT_EQ(page.width, 480);   // 240 mm
  ASSERT_EQ(placed.width, 640);  // 320 mm
  int same = 0, all = 0, inked = 0;
  for (int y = 0; y < 594; ++y)
    for (int x = 0; x < 420; ++x) {
      const int a = page.pixels[std::size_t(y + 30) * page.width + x + 30];
      const int b = placed.pixels[std::size_t(y + 153) * placed.width + x + 110];
      same += std::abs(a - b) <= 16;
      inked += b < 200;
      ++all;
    }
  EXPECT_GE(same, all * 0.995) << same << " of " << all;
  EXPECT_GE(inked, all / 4) << "the artwork is on the sheet";

  // The same work file cut short or with an object damaged, as a converter
  // stopped while writing could leave it: refused, naming the file.
  const std::string bytes = pdfio_test::ReadAll(work);
  const std::size_t dictEnd = bytes.rfind(">>\r\nendobj"), streamEnd = bytes.find("endstream");
  ASSERT_NE(dictEnd, std::string::npos);
  ASSERT_NE(streamEnd, std::string::npos);
  struct Damage {
    const char* name;
    std::string bytes;
  };
  const Damage damages[] = {
      {"cut.pdf", bytes.substr(0, bytes.size() * 2 / 3)},
      {"open-dictionary.pdf", std::string(bytes).replace(dictEnd, 2, "  ")},
      {"short-stream.pdf", std::string(bytes).erase(streamEnd - 10, 1)},
  };
  for (const Damage& d : damages) {
    const std::string path = (folder / d.name).string();
    std::ofstream(path, std::ios::binary) << d.bytes;
    const ToolRun refused =
        Impose({"--template", (fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string(), "-o", sheet, path});
    EXPECT_EQ(refused.status, 1) << d.name << refused.out;
    EXPECT_NE(refused.err.find(d.name), std::string::npos) << refused.err;
  }
}

// A job separated by the program that made it (2 printed pages of 5
// plates, C, M, Y, K and the spot Gold), converted with the main job's
// switches and with the trim finder alone: imposed by its printed pages,
// one layout each, saved as a file of separation pages; each sheet is the
// page's colour preview, every plate on its own separation where the
// template puts the trim.
TEST(ImposeSample, APreSeparatedJobImposesByItsPrintedPages) {
  const fs::path folder = platform::PrivateTempFolder() / "impose-separated";
  const tessel::test_support::PreSeparatedJob job;
  const std::vector<std::vector<std::string>> switchSets = {{"/colorseparation", "/r=2540", "/findtrim", "/ppdf"},
                                                            {"/findtrim", "/opdf"}};
  for (std::size_t set = 0; set < switchSets.size(); ++set) {
    SCOPED_TRACE(switchSets[set][0]);
    const fs::path dir = folder / std::to_string(set);
    fs::create_directories(dir);
    q5_test::write_file(dir / "plates.ps", job.Source());
    std::vector<std::string> args = switchSets[set];
    args.push_back("plates.ps");
    const q5_test::Q5Run q5 = q5_test::run_q5(dir, args);
    ASSERT_EQ(q5.status, 0) << q5.out << q5.err;
    const std::string work = (dir / "plates.pdf").string(), sheet = (dir / "sheet.pdf").string(),
                      document = (dir / "plates.tsl").string();
    const ToolRun run = Impose({"--template", (fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string(),
                                "-o", sheet, "--save", document, work});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "sheet_1 320.00 x 450.00 mm, 1 pages, 0 marks\n"
              "sheet_2 320.00 x 450.00 mm, 1 pages, 0 marks\n");
    EXPECT_NE(pdfio_test::ReadAll(document).find("WorkFile \"" + work + "\" 1 "), std::string::npos)
        << "kept as a file of separation pages";
    placement_test::ExpectPlatesInTheirInks(sheet, dir / "plates.ps", job, dir / "seps");
  }
}

}  // namespace

namespace {

// The texts q5 said it wrote for names too long for a PDF name, by page:
// "<page> <text>" in the order said.
std::vector<std::string> ShortenedNames(const std::string& out) {
  std::vector<std::string> said;
  static const std::regex warning(
      R"re(page (\d+): a name of \d+ bytes is longer than the 127 bytes a PDF name may hold; it is written as "([^"]*)")re");
  for (std::sregex_iterator m(out.begin(), out.end(), warning), end; m != end; ++m)
    said.push_back((*m)[1].str() + " " + (*m)[2].str());
  return said;
}

std::vector<std::string> PlateNames(const PlateColorList& list) {
  std::vector<std::string> names;
  for (const auto& color : list) names.push_back(color->name);
  return names;
}

// A job separated by the program that made it whose plates have names of
// 127 bytes and more (two of them the same for 195 bytes), and a page in a
// spot colour of a name too long, as both conversions write them: q5 says
// which names it shortened and to what, the work files open in Tessel
// (their summary, as the File Browser and the Work Files pane read it)
// with the plates under those names, apart, and a name of 127 bytes whole;
// as the main job converts them, they impose, the spot colour's space under
// the name its plate has, on the sheet too.
TEST(ImposeSample, NamesTooLongForAPdfNameImposeShortened) {
  const fs::path folder = platform::PrivateTempFolder() / "impose-long-names";
  fs::create_directories(folder);
  const std::string stem = "Gold-" + std::string(195, 'x'), whole(127, 'w');
  tessel::test_support::PreSeparatedJob job;
  job.plates = {"Cyan", whole, stem + "1", stem + "2"};
  q5_test::write_file(folder / "plates.ps", job.Source());
  q5_test::write_file(folder / "spot.ps",
                      "%!PS\n" + tessel::test_support::kCropMarks +
                          "<< /PageSize [708.6614 935.4331] >> setpagedevice\n"
                          "56.6929 46.7717 651.9685 888.6614 cropmarks\n"
                          "[/Separation (" + stem + "3) /DeviceCMYK {dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}] "
                          "setcolorspace 1 setcolor 100 100 300 300 rectfill showpage\n");
  const std::string tpl = (fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string();
  for (const std::vector<std::string>& path : q5_test::kWorkFilePaths) {
    const bool main = path.size() > 1;
    SCOPED_TRACE(main ? "main switches" : "/opdf");
    std::vector<std::string> plates = path, spot = path;
    plates.push_back("plates.ps");
    spot.push_back("spot.ps");
    const q5_test::Q5Run platesRun = q5_test::run_q5(folder, plates), spotRun = q5_test::run_q5(folder, spot);
    ASSERT_EQ(platesRun.status, 0) << platesRun.out << platesRun.err;
    ASSERT_EQ(spotRun.status, 0) << spotRun.out << spotRun.err;
    const std::vector<std::string> said = ShortenedNames(platesRun.out), spotSaid = ShortenedNames(spotRun.out);
    ASSERT_EQ(said.size(), 4u) << platesRun.out;
    ASSERT_EQ(spotSaid.size(), 1u) << spotRun.out;
    const std::string first = said[0].substr(2), second = said[1].substr(2), gold = spotSaid[0].substr(2);
    EXPECT_EQ(said, (std::vector<std::string>{"3 " + first, "4 " + second, "7 " + first, "8 " + second}));
    EXPECT_EQ(spotSaid[0], "1 " + gold);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second, gold}) {
      EXPECT_EQ(name.size(), 127u);
      EXPECT_EQ(name.substr(0, 110), stem.substr(0, 110));
    }

    CWorkFile summary;
    ASSERT_EQ(summary.Open(CWorkFile::kCloseAfterReading | CWorkFile::kSummaryOnly, (folder / "plates.pdf").string()), 0);
    EXPECT_EQ(PlateNames(summary.plateColors), (std::vector<std::string>{"Cyan", whole, first, second}));
    ASSERT_EQ(summary.Open(CWorkFile::kCloseAfterReading | CWorkFile::kSummaryOnly, (folder / "spot.pdf").string()), 0);
    const std::vector<std::string> spots = PlateNames(summary.separationColors);
    EXPECT_NE(std::find(spots.begin(), spots.end(), gold), spots.end()) << "the page lists its spot colour";
    EXPECT_EQ(summary.plateAlternates.count(gold), 1u) << "under the name its colour space has";
    summary.Close();
    if (!main) continue;  // without the trim finder there is nothing to impose

    const std::string sheet = (folder / "sheet.pdf").string();
    for (const char* work : {"plates.pdf", "spot.pdf"}) {
      const ToolRun run = Impose({"--template", tpl, "-o", sheet, (folder / work).string()});
      ASSERT_EQ(run.status, 0) << work << ": " << run.err;
      if (std::string(work) == "spot.pdf") {
        EXPECT_NE(RunCommand("qpdf --qdf --object-streams=disable " + Quote(sheet) + " -").out.find("/" + gold),
                  std::string::npos);
      }
    }
  }
}

}  // namespace

// The alternates of Gold that a sheet's marks print: the /C1 of each Gold
// space whose tint transform lies in place (the placed page's own Gold
// space refers to its function object).
std::set<std::string> MarkGoldAlternates(const std::string& sheets) {
  const std::string qdf = RunCommand("qpdf --qdf --object-streams=disable " + Quote(sheets) + " -").out;
  static const std::regex space(R"(/Gold\s+/DeviceCMYK\s+<<\s+/C0\s+\[[^\]]*\]\s+/C1\s+\[([^\]]*)\])");
  std::set<std::string> alternates;
  for (auto m = std::sregex_iterator(qdf.begin(), qdf.end(), space); m != std::sregex_iterator(); ++m) {
    std::istringstream numbers((*m)[1].str());
    std::string text, n;
    while (numbers >> n) text += (text.empty() ? "" : " ") + n;
    alternates.insert(text);
  }
  return alternates;
}

// A text label's $color passes print each plate's name in the alternate
// colour the work file gives that plate: a spot colour no colour book
// knows (Gold) takes the CMYK of its page's tint transform at full tint,
// not a stand-in red.
TEST_F(ImposeTool, ColorLabelsPrintSpotsInTheWorkFilesAlternate) {
  REQUIRE_TOOL("qpdf", "qpdf");
  const std::string tplPath = LabelTemplate("$color", "color-label.tpl");

  struct Case {
    const char* name;
    const char* tint;  // the Gold tint transform as the page sets it
    const char* alternate;
  };
  // The converter writes these procedures as calculator code; it computes
  // on 32-bit integers, so 1 shifted by 31 places is negative there.
  const Case cases[] = {
      {"calculator", "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}", "0.1 0.3 0.9 0"},
      {"integers", "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 1 31 bitshift 0 lt {0} {1} ifelse}", "0.1 0.3 0.9 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ps = std::string(c.name) + ".ps";
    // A 100 x 140 mm trim in Gold with crop marks at its corners, from
    // which the converter finds the trim.
    q5_test::write_file(folder_ / ps,
                        std::string("%!PS\n<< /PageSize [368.5 481.89] >> setpagedevice\n"
                                    "/mm { 72 mul 25.4 div } def /tx 15 mm def /ty 15 mm def\n"
                                    "/tw 100 mm def /th 140 mm def\n"
                                    "gsave [/Separation /Gold /DeviceCMYK ") +
                            c.tint +
                            "] setcolorspace 1 setcolor tx ty tw th rectfill grestore\n"
                            "0 0 0 1 setcmykcolor 0.25 setlinewidth\n"
                            "/crop { 4 2 roll moveto 2 copy 3 mm mul exch 3 mm mul exch rmoveto\n"
                            "  10 mm mul exch 10 mm mul exch rlineto stroke } def\n"
                            "[ [tx ty] [tx tw add ty] [tx ty th add] [tx tw add ty th add] ] {\n"
                            "  aload pop /y exch def /x exch def\n"
                            "  x y x tx eq { -1 } { 1 } ifelse 0 crop\n"
                            "  x y 0 y ty eq { -1 } { 1 } ifelse crop\n"
                            "} forall showpage\n");
    const q5_test::Q5Run q5 = q5_test::run_q5(folder_, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", ps});
    ASSERT_EQ(q5.status, 0) << q5.out << q5.err;
    const std::string sheets = Path(std::string(c.name) + "-sheets.pdf");
    const ToolRun run = Impose({"--template", tplPath, "-o", sheets, Path(std::string(c.name) + ".pdf")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(MarkGoldAlternates(sheets), std::set<std::string>{c.alternate}) << run.err;
  }
}

// Work files whose Gold tint transform no interpreter can run to the end
// (written as the converter writes a spot colour, the code put in by
// hand): each imposes, and the label prints Gold in the stand-in red that
// a colour without an alternate takes. The first case shows that such a
// file gives its alternate when the code is sound.
TEST_F(ImposeTool, HostileTintTransformsGiveNoAlternate) {
  REQUIRE_TOOL("qpdf", "qpdf");
  const std::string tplPath = LabelTemplate("$color", "hostile-label.tpl");
  std::string tall = "{";
  for (int i = 0; i < 120; ++i) tall += " 0";
  tall += "}";
  std::string deep = "{pop 0.1 0.3 0.9 0";
  for (int i = 0; i < 40; ++i) deep += " true {";
  for (int i = 0; i < 40; ++i) deep += "} if";
  deep += "}";
  const struct Case {
    const char* name;
    std::string tint;
    const char* alternate;
  } cases[] = {
      {"sound", "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}", "0.1 0.3 0.9 0"},
      {"idiv", "{pop 0.1 0.3 0.9 -9223372036854775808 -1 idiv}", "0 1 1 0"},
      {"mod", "{pop 0.1 0.3 0.9 -9223372036854775808 -1 mod}", "0 1 1 0"},
      {"real-idiv", "{pop 0.1 0.3 0.9 1e300 -1 idiv}", "0 1 1 0"},
      {"roll", "{pop 0.1 0.3 0.9 0 4 1e300 roll}", "0 1 1 0"},
      {"bitshift", "{pop 0.1 0.3 0.9 1 -9223372036854775808 bitshift}", "0 1 1 0"},
      {"not", "{pop 0.1 0.3 0.9 1e300 not}", "0 1 1 0"},
      {"cvi", "{pop 0.1 0.3 0.9 1e300 cvi}", "0 1 1 0"},
      {"tall-stack", tall, "0 1 1 0"},
      {"copied-stack", "{pop 0 0 0 0 4 copy 8 copy 16 copy 32 copy 64 copy}", "0 1 1 0"},
      {"deep", deep, "0 1 1 0"},
      {"runs-itself", "{pop 0.1 0.3 0.9 0 {dup true exch if} dup true exch if}", "0 1 1 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = Path(std::string("hostile-") + c.name + ".pdf");
    workfile_fixtures::WriteWorkFile(work, GoldWorkFile(c.tint));
    PDFIO::ClearStack();
    const std::string sheets = Path(std::string("hostile-") + c.name + "-sheets.pdf");
    const ToolRun run = Impose({"--template", tplPath, "-o", sheets, work});
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) continue;
    EXPECT_EQ(MarkGoldAlternates(sheets), std::set<std::string>{c.alternate}) << run.err;
  }
}
