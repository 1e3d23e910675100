// The print job with the real q5: a sheet that tessel-impose made from a
// converted page (paths, crop and registration marks) is printed through a
// private print service's raw queue with the layout size as paper size, and
// Ghostscript draws the bytes the queue delivered like poppler draws the
// sheet (where there is ink) and Ghostscript draws the sheet (grey levels).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/TempFolder.h"
#include "platform/tests/PrivateCups.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/output/ConverterJob.h"
#include "tessel/output/LayoutPrintSource.h"
#include "tessel/output/PrintJob.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

using namespace tessel::output;
namespace fs = std::filesystem;
using pdfio_test::Quote;
using pdfio_test::RunCommand;

// One layout of 320 x 450 mm: the prepared sheet.
class SheetSource : public PrintSource {
public:
  explicit SheetSource(fs::path sheet) : sheet_(std::move(sheet)) {}
  int CurrentLayout() const override { return 0; }
  int LayoutCount() const override { return 1; }
  bool HasPlateList(int) const override { return false; }
  std::vector<std::string> UsedPlates(int) const override { return {}; }
  double WidthMm(int) const override { return 320; }
  double HeightMm(int) const override { return 450; }
  bool WriteSheetPdf(int, const std::string&, const fs::path& path, const std::function<bool(int, int)>&) override {
    fs::copy_file(sheet_, path, fs::copy_options::overwrite_existing);
    return true;
  }

private:
  fs::path sheet_;
};

class Events : public ConverterEvents {
public:
  void Text(std::string_view bytes) override { text += bytes; }
  std::string text;
};

// The run's output converted by q5 (default: a work file).
fs::path Convert(const fs::path& input) {
  CConverterJob job;
  ConverterStart start;
  start.input = input.string();
  start.converter = Q5_BINARY;
  EXPECT_TRUE(job.Start(start)) << job.LastError();
  Events events;
  job.Run(events);
  EXPECT_TRUE(job.Succeeded()) << events.text;
  return job.OutputFile();
}

// The page converted (a work file of the main job's switches) and imposed
// one-up by tessel-impose into sheet.pdf beside it; empty when either fails.
fs::path ImposedOneUp(const fs::path& page) {
  const fs::path work = Convert(page);
  if (work.empty()) return {};
  const fs::path sheet = page.parent_path() / "sheet.pdf";
  const auto impose = RunCommand(Quote(TESSEL_IMPOSE) + " --template " +
                                 Quote((fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string()) + " -o " +
                                 Quote(sheet.string()) + " " + Quote(work.string()));
  EXPECT_EQ(impose.status, 0) << impose.out;
  return impose.status == 0 ? sheet : fs::path();
}

// Ghostscript draws page `page` of the printed bytes like the sheet PDF:
// the paper is the layout rounded up to whole points (at most a pixel more)
// and both are drawn from the bottom-left corner. Poppler and Ghostscript
// turn inks into grey differently, so the grey levels are held against
// Ghostscript's own drawing of the sheet and poppler's drawing decides where
// there is ink at all. At least 1/inkShare of the sheet carries ink.
void ExpectDrawsLikeTheSheet(const fs::path& printed, int page, const fs::path& sheet, const fs::path& dir,
                             int widthPx, std::size_t inkShare) {
  SCOPED_TRACE(sheet.filename().string());
  const auto gsDraw = [&](const fs::path& in, const fs::path& out, int first) {
    ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r50.8 -dGraphicsAlphaBits=1 -dFirstPage=" +
                         std::to_string(first) + " -dLastPage=" + std::to_string(first) + " -sOutputFile=" +
                         Quote(out.string()) + " " + Quote(in.string()))
                  .status,
              0);
  };
  const fs::path drawn = dir / ("printed" + std::to_string(page) + ".pgm");
  const fs::path gsSheet = dir / (sheet.stem().string() + ".pgm");
  gsDraw(printed, drawn, page);
  gsDraw(sheet, gsSheet, 1);
  const auto fromJob = placement_test::ReadPgm(drawn.string());
  const auto fromSheet = placement_test::RenderGray(sheet.string(), 50.8);
  const auto fromSheetGs = placement_test::ReadPgm(gsSheet.string());
  ASSERT_EQ(fromSheet.width, widthPx);
  ASSERT_GE(fromJob.width, fromSheet.width);
  ASSERT_LE(fromJob.width, fromSheet.width + 1);
  ASSERT_GE(fromJob.height, fromSheet.height);
  ASSERT_LE(fromJob.height, fromSheet.height + 1);
  ASSERT_EQ(fromSheetGs.pixels.size(), fromSheet.pixels.size());
  const int dy = fromJob.height - fromSheet.height;
  std::size_t inked = 0, offGs = 0, inkDiffers = 0;
  for (int y = 0; y < fromSheet.height; ++y)
    for (int x = 0; x < fromSheet.width; ++x) {
      int a = fromSheet.pixels[static_cast<std::size_t>(y) * fromSheet.width + x];
      int b = fromJob.pixels[static_cast<std::size_t>(y + dy) * fromJob.width + x];
      int g = fromSheetGs.pixels[static_cast<std::size_t>(y) * fromSheet.width + x];
      offGs += std::abs(g - b) > 32;
      inkDiffers += (a < 250) != (b < 250);
      inked += a < 250;
    }
  const std::size_t total = fromSheet.pixels.size();
  EXPECT_LE(offGs, total / 100) << offGs << " of " << total;
  EXPECT_LE(inkDiffers, total / 1000) << inkDiffers << " of " << total;
  EXPECT_GE(inked, total / inkShare) << "the artwork is on the sheet";
}

TEST(PrintJobEndToEnd, ImposedSheetThroughTheQueueDrawsLikeTheSheet) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  ASSERT_EQ(::access("/usr/bin/gs", X_OK), 0) << "package ghostscript";
  ASSERT_EQ(::access("/usr/bin/pdftoppm", X_OK), 0) << "package poppler-utils";
  const fs::path dir = platform::PrivateTempFolder() / "e2e";
  fs::create_directories(dir);
  fs::copy_file(fs::path(TESSEL_SOURCE_DIR) / "q5/samples/page.ps", dir / "page.ps");
  const fs::path sheet = ImposedOneUp(dir / "page.ps");
  ASSERT_FALSE(sheet.empty());

  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);

  SheetSource source(sheet);
  PrintJobHost host;
  PrintJobOptions options;
  options.jobName = "Sheet";
  options.layouts = {0};
  options.layoutSize = true;
  options.printer = "rawq";
  options.converter = Q5_BINARY;
  PrintJob job(source, host, options);
  ASSERT_TRUE(job.Run());
  ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
  const fs::path received = dir / "received.ps";
  std::ofstream(received, std::ios::binary) << listener.Received()[0];

  ExpectDrawsLikeTheSheet(received, 1, sheet, dir, 640, 4);
}

// A work file with one printed page of paths on two plates, Cyan and Gold,
// grouped as one separation page.
void WritePlatesWorkFile(const fs::path& path) {
  namespace wf = workfile_fixtures;
  wf::WorkFile file;
  file.trimSize = {{226.76, 226.76}};
  file.inputFile = "plates.ps";
  wf::Page cyan;
  cyan.width = cyan.height = 283.46;
  cyan.trimInfo = {{1, 28.35, 28.35, 255.11, 255.11}};
  cyan.bbox = {0, 0, 283.46, 283.46};
  cyan.usedSeparations = {"Cyan"};
  cyan.plate = "Cyan";
  cyan.content = "0 g 40 40 m 240 40 l 140 240 l h f 0.5 g 20 250 240 20 re f";
  wf::Page gold = cyan;
  gold.plate = "Gold";
  gold.usedSeparations = {"Gold"};
  // In whole millimetres, on the pixel grid of the comparison, so that the
  // two renderers' rules for partly covered pixels do not decide.
  gold.content = "q 2.834646 0 0 2.834646 0 0 cm 0 g 15 15 70 70 re f 1 g 32 32 36 36 re f 0.3 g 7 88 21 7 re f Q";
  file.pages = {cyan, gold};
  wf::AllPagesInfo all;
  all.colors = {"1 (Cyan) 0 1 0 0 0 0", "1 (Gold) -1 0 0.3 0.9 0.1 0"};
  wf::SeparationPage page;
  page.plates = {0, 1};
  page.pageSize = {283.46, 283.46};
  page.bbox = {0, 0, 283.46, 283.46};
  page.trimInfo = {1, 28.35, 28.35, 255.11, 255.11};
  page.pageNumber = 1;
  all.pages = {page};
  file.allPages = all;
  wf::WriteWorkFile(path.string(), file);
}

// A 320 x 450 mm layout: the 100 x 100 mm page of the plates work file
// shown separated in a cell, crop marks at two of its corners and a
// registration mark above it; its sheets on each plate, cyan.pdf and
// gold.pdf, are written into `dir`.
struct PlatesLayout {
  tessel::CPageLayoutSet set;
  tessel::CPageLayout* layout = nullptr;
  fs::path cyanSheet, goldSheet;
};

void BuildPlatesLayout(PlatesLayout& p, const fs::path& dir) {
  ASSERT_EQ(::access("/usr/bin/pdftoppm", X_OK), 0) << "package poppler-utils";
  const fs::path work = dir / "plates.pdf";
  WritePlatesWorkFile(work);

  using namespace tessel;
  CPageLayoutSet& set = p.set;
  int openError = 0;
  ASSERT_TRUE(set.AddWorkFile(work.string(), 1, 1, &openError)) << openError;
  p.layout = set.InsertLayout(0, 320, 450, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  set.AddElementToCurrent(ElementRef(new CPageElement(CPageElement::Placed{}, &set, 1, 0, 1, 110, 175, 100, 100, 0, 0, 0)));
  set.AddElementToCurrent(ElementRef(new CCropMarkElement(&set, 2, {.x = 110, .y = 160, .length = 10, .lineWidth = 0.5,
      .direction = LineDirection::kVertical, .trimEdge = TrimEdge::kLeft})));
  set.AddElementToCurrent(
      ElementRef(new CCropMarkElement(&set, 3, {.x = 215, .y = 175, .length = 10, .lineWidth = 0.5})));
  set.AddElementToCurrent(ElementRef(new CRegMarkElement(&set, 4, 155, 150, 10, 0.5, 0, 0, 0, {})));
  ASSERT_EQ(p.layout->OwnElements().GetCount(), 4u);

  LayoutPrintSource source(set);
  ASSERT_TRUE(source.HasPlateList(0));
  auto used = source.UsedPlates(0);
  std::sort(used.begin(), used.end());
  ASSERT_EQ(used, (std::vector<std::string>{"Cyan", "Gold"}));
  p.cyanSheet = dir / "cyan.pdf";
  p.goldSheet = dir / "gold.pdf";
  ASSERT_TRUE(source.WriteSheetPdf(0, "Cyan", p.cyanSheet, {})) << source.LastError();
  ASSERT_TRUE(source.WriteSheetPdf(0, "Gold", p.goldSheet, {})) << source.LastError();
  // The two plates show different artwork.
  const auto cyanDrawn = placement_test::RenderGray(p.cyanSheet.string(), 50.8);
  const auto goldDrawn = placement_test::RenderGray(p.goldSheet.string(), 50.8);
  ASSERT_EQ(cyanDrawn.pixels.size(), goldDrawn.pixels.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < cyanDrawn.pixels.size(); ++i) differ += std::abs(cyanDrawn.pixels[i] - goldDrawn.pixels[i]) > 32;
  EXPECT_GE(differ, cyanDrawn.pixels.size() / 100);
}

// The plates job with the real q5: Cyan, Magenta (not on the layout) and Gold.
PrintJobOptions PlatesJobOptions() {
  PrintJobOptions options;
  options.jobName = "Plates";
  options.layouts = {0};
  options.colours = {"Cyan", "Magenta", "Gold"};
  options.converter = Q5_BINARY;
  return options;
}

// Prints the plates of a layout into `dir` through a private queue and
// holds each printed page against its sheet: cyan.pdf and gold.pdf, their
// drawings cyan.pgm and gold.pgm, the printed pages printed1.pgm and
// printed2.pgm.
void PrintPlatesOfALayout(const fs::path& dir) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  ASSERT_EQ(::access("/usr/bin/gs", X_OK), 0) << "package ghostscript";
  PlatesLayout plates;
  BuildPlatesLayout(plates, dir);
  if (::testing::Test::HasFatalFailure()) return;
  LayoutPrintSource source(plates.set);
  const fs::path &cyanSheet = plates.cyanSheet, &goldSheet = plates.goldSheet;
  tessel::CPageLayout* layout = plates.layout;

  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);

  PrintJobHost host;
  PrintJobOptions options = PlatesJobOptions();
  options.layoutSize = true;
  options.printer = "rawq";
  PrintJob job(source, host, options);
  ASSERT_TRUE(job.Run());
  EXPECT_EQ(job.PagesPrinted(), 2) << "Magenta is not on the layout";
  ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
  const std::string bytes = listener.Received()[0];
  const std::size_t cyanAt = bytes.find("%%PlateColor: Cyan\r\n"), goldAt = bytes.find("%%PlateColor: Gold\r\n");
  EXPECT_NE(cyanAt, std::string::npos);
  EXPECT_NE(goldAt, std::string::npos);
  EXPECT_LT(cyanAt, goldAt);
  EXPECT_EQ(bytes.find("Magenta"), std::string::npos);
  const fs::path received = dir / "received.ps";
  std::ofstream(received, std::ios::binary) << bytes;
  ExpectDrawsLikeTheSheet(received, 1, cyanSheet, dir, 640, 100);
  ExpectDrawsLikeTheSheet(received, 2, goldSheet, dir, 640, 100);
  // Printing showed each plate only for its page.
  for (const tessel::ElementRef& e : layout->OwnElements()) EXPECT_EQ(e->plateName, "");
}

// The marks are thin enough to hide inside the tolerances above: each one
// is looked for in the drawing (2 pixels a millimetre from the top-left
// corner; a printed page's extra pixel row is on top).
void ExpectMarksIn(const fs::path& dir, std::initializer_list<const char*> drawings) {
  struct Spot {
    const char* what;
    int x, y;
  };
  const Spot marks[] = {{"registration cross", 320, 310}, {"registration circle", 320, 302},
                        {"crop mark left", 220, 335}, {"crop mark top", 445, 350}};
  for (const char* drawing : drawings) {
    const auto image = placement_test::ReadPgm((dir / drawing).string());
    ASSERT_GE(image.height, 900) << drawing;
    const int dy = image.height - 900;
    for (const Spot& m : marks) {
      int darkest = 255;
      for (int y = m.y - 2; y <= m.y + 2; ++y)
        for (int x = m.x - 2; x <= m.x + 2; ++x)
          darkest = std::min<int>(darkest, image.pixels[static_cast<std::size_t>(y + dy) * image.width + x]);
      EXPECT_LT(darkest, 128) << m.what << " in " << drawing;
    }
  }
}

// "Device Independent PostScript File": the plates of the layout as one
// file of two pages or one file per plate, each page drawn by Ghostscript
// like its sheet.
TEST(PrintJobEndToEnd, PostScriptFilesOfPlatesDrawLikeTheirSheets) {
  ASSERT_EQ(::access("/usr/bin/gs", X_OK), 0) << "package ghostscript";
  const fs::path dir = platform::PrivateTempFolder() / "e2e-psfile";
  fs::create_directories(dir);
  PlatesLayout plates;
  BuildPlatesLayout(plates, dir);
  if (HasFatalFailure()) return;
  LayoutPrintSource source(plates.set);
  struct Page {
    const char* file;
    int page;
    const fs::path& sheet;
  };
  struct Case {
    int where;
    std::vector<Page> pages;
  } cases[] = {
      {0, {{"plates.ps", 1, plates.cyanSheet}, {"plates.ps", 2, plates.goldSheet}}},
      {2, {{"plates.1.Cyan.ps", 1, plates.cyanSheet}, {"plates.1.Gold.ps", 1, plates.goldSheet}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.where);
    const fs::path out = dir / ("where" + std::to_string(k.where));
    fs::create_directories(out);
    PrintJobHost host;
    PrintJobOptions options = PlatesJobOptions();
    options.postScriptFile = true;
    options.where = k.where;
    options.outputFile = out / "plates.ps";
    PrintJob job(source, host, options);
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.PagesPrinted(), 2) << "Magenta is not on the layout";
    for (const Page& p : k.pages) {
      const fs::path file = out / p.file;
      ASSERT_TRUE(fs::exists(file)) << file;
      ExpectDrawsLikeTheSheet(file, p.page, p.sheet, out, 640, 100);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out)) files += e.path().extension() == ".ps";
    EXPECT_EQ(files, k.where == 0 ? 1u : 2u);
  }
  for (const tessel::ElementRef& e : plates.layout->OwnElements()) EXPECT_EQ(e->plateName, "");
}

TEST(PrintJobEndToEnd, PlatesOfALayoutThroughTheQueueDrawLikeTheirSheets) {
  const fs::path dir = platform::PrivateTempFolder() / "e2e-plates";
  fs::create_directories(dir);
  PrintPlatesOfALayout(dir);
  if (IsSkipped() || HasFatalFailure()) return;
  ExpectMarksIn(dir, {"cyan.pgm", "gold.pgm"});
}

// The marks print on every plate through a separation colour space whose
// tint transform is a sampled or exponential function: the converter must
// take it and keep the marks in the page file.
TEST(PrintJobEndToEnd, MarksReachEveryPrintedPlate) {
  const fs::path dir = platform::PrivateTempFolder() / "e2e-marks";
  fs::create_directories(dir);
  PrintPlatesOfALayout(dir);
  if (IsSkipped() || HasFatalFailure()) return;
  ExpectMarksIn(dir, {"printed1.pgm", "printed2.pgm"});
}

// JPEG images drawn with Decode arrays on an A4 page whose trim is the
// page: the inverted CMYK that photo editors write, a CMYK array that halves
// cyan and takes black away, an inverted gray and an RGB array that keeps
// half of green. Converted with the main job's switches, imposed one-up (the
// trim centred on the 320 x 450 mm sheet, 55 and 76.5 mm in, whole pixels
// at 2 pixels a millimetre) and printed to a PostScript file, every plate of
// Ghostscript's separations holds what the source's does. The page file
// gave the Decode as a comment, and every plate printed the images as
// negatives or in the wrong inks.
TEST(PrintJobEndToEnd, JpegImagesPrintOnEveryPlateAsInTheSource) {
  ASSERT_EQ(::access("/usr/bin/gs", X_OK), 0) << "package ghostscript";
  const fs::path dir = platform::PrivateTempFolder() / "e2e-jpeg";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = dir / "jpeg.ps";
  std::ofstream(source, std::ios::binary)
      << pdfio_test::ReadAll((fs::path(TESSEL_SOURCE_DIR) / "q5/devices/tests/data/jpeg-images.ps").string()) << R"(
<< /PageSize [595.28 841.89] >> setpagedevice
statusdict /addtrimpoint known { 0 0 statusdict /addtrimpoint get exec 595.28 841.89 statusdict /addtrimpoint get exec } if
2.834646 dup scale
/jpeg { % x y space data decode: 64 x 48 mm at (x, y) mm
  gsave /d exch def /j exch def setcolorspace translate 64 48 scale
  << /ImageType 1 /Width 64 /Height 48 /BitsPerComponent 8 /ImageMatrix [64 0 0 -48 0 48] /Decode d
     /DataSource j /DCTDecode filter >> image
  grestore } def
20 200 /DeviceCMYK cmykjpg [1 0 1 0 1 0 1 0] jpeg
110 200 /DeviceCMYK cmykjpg [0 .5 0 1 0 1 0 0] jpeg
20 120 /DeviceGray grayjpg [1 0] jpeg
110 120 /DeviceRGB rgbjpg [0 1 0 .5 0 1] jpeg
showpage
)";
  const fs::path sheet = ImposedOneUp(source);
  ASSERT_FALSE(sheet.empty());

  SheetSource sheetSource(sheet);
  PrintJobHost host;
  PrintJobOptions options;
  options.jobName = "Jpeg";
  options.layouts = {0};
  options.postScriptFile = true;
  options.outputFile = dir / "printed.ps";
  options.converter = Q5_BINARY;
  PrintJob job(sheetSource, host, options);
  ASSERT_TRUE(job.Run());
  ASSERT_EQ(job.PagesPrinted(), 1);

  for (const char* name : {"jpeg", "printed"}) {
    const auto gs = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -sCompression=none -r50.8 "
                               "-dGraphicsAlphaBits=1 -sOutputFile=" + Quote((dir / (std::string(name) + "%d.tif")).string()) +
                               " " + Quote((dir / (std::string(name) + ".ps")).string()));
    ASSERT_EQ(gs.status, 0) << gs.out;
  }
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
    const auto ours = placement_test::ReadTiff((dir / ("printed1(" + std::string(plate) + ").tif")).string());
    const auto theirs = placement_test::ReadTiff((dir / ("jpeg1(" + std::string(plate) + ").tif")).string());
    ASSERT_GE(ours.width, theirs.width + 110) << plate;
    ASSERT_GE(ours.height, theirs.height + 153) << plate;
    ASSERT_FALSE(theirs.pixels.empty()) << plate;
    // Rows count from the top, the placement from the bottom.
    const int dy = ours.height - theirs.height - 153;
    const int paper = theirs.At(0, 0);
    std::size_t differ = 0, inked = 0;
    for (int y = 0; y < theirs.height; ++y)
      for (int x = 0; x < theirs.width; ++x) {
        differ += std::abs(theirs.At(x, y) - ours.At(x + 110, y + dy)) > 16;
        inked += std::abs(theirs.At(x, y) - paper) > 16;
      }
    EXPECT_LE(differ, theirs.pixels.size() / 200) << plate << ": " << differ << " of " << theirs.pixels.size();
    EXPECT_GE(inked, theirs.pixels.size() / 50) << plate << ": the images are on the plate";
  }
}

}  // namespace
