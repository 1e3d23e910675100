// tessel-impose end to end: work files whose pages show their number and a
// corner marker, imposed on a 2 x 2 Sheetwise Turn template, saddle-
// stitched with crop and registration marks; the sheet PDF checked by qpdf,
// pdfinfo, poppler renders and Ghostscript's separations. Then the tool's
// refusals: each leaves no output file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/tests/CaseSample.h"
#include "platform/TempFolder.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "q5/tests/RunQ5.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using pdfio_test::Quote;
using pdfio_test::RunCommand;
using placement_test::Crop;
using placement_test::Gray;
using placement_test::Mirror;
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

// An 8-page signature on one 2 x 2 Sheetwise Turn sheet: the upper row
// turned head down; front 5 4 / 8 1, backs 6 3 / 7 2.
void WriteTemplate(const fs::path& path, bool marks = true, bool brokenNumbering = false) {
  ImpositionTemplateRef tpl(new ImpositionTemplate());
  tpl->SetTrimWidth(kTrimW);
  tpl->SetTrimHeight(kTrimH);
  tpl->SetBinding(kSaddleStitched, false, 2);
  SignatureRef signature(new Signature(tpl.get()));
  signature->SetName("Eight");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetStoredSize(kSheetW, kSheetH);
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

// One plate of Ghostscript's tiffsep output: little-endian, uncompressed,
// 8 bits of one sample. Anything else reads as an empty image.
Gray ReadTiff(const std::string& path) {
  const std::string data = pdfio_test::ReadAll(path);
  auto u16 = [&](std::size_t at) {
    return at + 2 <= data.size() ? std::uint32_t(std::uint8_t(data[at]) | std::uint8_t(data[at + 1]) << 8) : 0u;
  };
  auto u32 = [&](std::size_t at) { return at + 4 <= data.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  Gray image;
  if (data.size() < 8 || data.compare(0, 2, "II") != 0) return image;
  const std::size_t ifd = u32(4);
  std::uint32_t width = 0, height = 0, bits = 0, compression = 1, samples = 1, rowsPerStrip = 0;
  std::vector<std::uint32_t> offsets, counts;
  for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    auto value = [&](std::uint32_t k) {
      const std::size_t size = type == 3 ? 2 : 4;
      const std::size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
      return type == 3 ? u16(at + k * size) : u32(at + k * size);
    };
    switch (tag) {
      case 256: width = value(0); break;
      case 257: height = value(0); break;
      case 258: bits = value(0); break;
      case 259: compression = value(0); break;
      case 277: samples = value(0); break;
      case 278: rowsPerStrip = value(0); break;
      case 273:
        for (std::uint32_t k = 0; k < count; ++k) offsets.push_back(value(k));
        break;
      case 279:
        for (std::uint32_t k = 0; k < count; ++k) counts.push_back(value(k));
        break;
    }
  }
  (void)rowsPerStrip;
  if (bits != 8 || compression != 1 || samples != 1 || offsets.size() != counts.size() || !width || !height)
    return image;
  std::string pixels;
  for (std::size_t k = 0; k < offsets.size(); ++k) pixels.append(data, offsets[k], counts[k]);
  if (pixels.size() < std::size_t(width) * height) return image;
  image.width = int(width);
  image.height = int(height);
  image.pixels.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(width) * height);
  return image;
}

struct ToolRun {
  int status;
  std::string out, err;
};

ToolRun Impose(const std::vector<std::string>& args) {
  const std::string err = (platform::PrivateTempFolder() / "impose.err").string();
  std::string command = Quote(TESSEL_IMPOSE);
  for (const std::string& a : args) command += " " + Quote(a);
  const auto run = RunCommand("{ " + command + " 2>" + Quote(err) + "; }");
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
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const std::string out = Path("refused.pdf");
  const Case cases[] = {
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
  };
  tessel::testing::CaseSample sample("refusals");
  for (const Case& c : cases) {
    if (!sample.take()) continue;
    std::ofstream(out) << "old";
    const ToolRun run = Impose(c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(pdfio_test::ReadAll(out), "old") << c.what << ": the old file stays";
    fs::remove(out);
    const ToolRun fresh = Impose(c.args);
    EXPECT_FALSE(fs::exists(out)) << c.what;
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename().string().rfind(".refused", 0), std::string::npos)
          << c.what << ": temporary " << entry.path();
    (void)fresh;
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
}

}  // namespace
