#include "tessel/output/PrintRecords.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>

#include "common/Numbers.h"
#include "platform/TempFolder.h"
#include "platform/tests/PageBoxes.h"

namespace {

using platform_test::PageBoxes;
using namespace tessel::output;
using platform::PrinterCaps;

TEST(PrintRecords, TextsOfThePrologue) {
  PrintPageSetup a4;
  a4.widthMm = 210;
  a4.heightMm = 297;
  auto records = PrologRecords(a4);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "userdict begin /savelevel_TSLPRN save def end\r\n");
  EXPECT_EQ(records[2].substr(0, records[2].find('\n') + 1), "8.333333 -8.333333 scale\r\n");
  EXPECT_EQ(records[2],
            "8.333333 -8.333333 scale\r\n0 -841.920000 translate\r\n0.000000 0.000000 translate\r\n");

  struct Size {
    double w, h;
    const char* box;
  } sizes[] = {{210, 297, "[ 596 842 ]"}, {215.9, 279.4, "[ 612 792 ]"}, {100.0001, 50, "[ 284 142 ]"}};
  for (const auto& s : sizes) {
    PrintPageSetup p;
    p.layoutSize = true;
    p.widthMm = s.w;
    p.heightMm = s.h;
    p.plateName = "Gold\r\n} stop {";
    auto r = PrologRecords(p);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], "%%PlateColor: Gold} stop {\r\n");
    EXPECT_NE(r[1].find(std::string("/PageSize ") + s.box + " put"), std::string::npos) << r[1];
    EXPECT_EQ(r[1].find("currenttransfer\r\n/setpagedevice where\r\n"), 0u);
    EXPECT_EQ(r[3].find("userdict begin /showpage {} def end\r\n"), 0u);
  }
  EXPECT_EQ(RestoreRecord(), "savelevel_TSLPRN restore\r\n");
}

// A layout printed as it stands fits the paper of the printer's caps
// (here A4 portrait at 600 dpi, 4961 x 7016 pixels, and the same turned
// to landscape) only when it lies within it unturned; at its own size or
// fitted to the page it always fits.
TEST(PrintRecords, WhetherTheSheetFitsThePaper) {
  const platform::PrinterCaps a4;
  platform::PrinterCaps landscape;
  std::swap(landscape.physicalW, landscape.physicalH);
  std::swap(landscape.printableW, landscape.printableH);
  const struct {
    const char* name;
    double width, height;
    const platform::PrinterCaps& caps;
    bool layoutSize, fit2Page, fits;
  } cases[] = {
      {"A4 on A4", 210, 297, a4, false, false, true},
      {"a hair over A4 (rounding)", 210.3, 297.2, a4, false, false, true},
      {"A5 on A4", 148, 210, a4, false, false, true},
      {"640 x 460 mm on A4", 640, 460, a4, false, false, false},
      {"1 mm too wide", 211, 297, a4, false, false, false},
      {"landscape A4 on portrait A4", 297, 210, a4, false, false, false},
      {"landscape A4 on landscape A4", 297, 210, landscape, false, false, true},
      {"640 x 460 mm at its own size", 640, 460, a4, true, false, true},
      {"640 x 460 mm fitted to the page", 640, 460, a4, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintPageSetup page;
    page.widthMm = c.width;
    page.heightMm = c.height;
    page.caps = c.caps;
    page.layoutSize = c.layoutSize;
    page.fit2Page = c.fit2Page;
    EXPECT_EQ(SheetFitsPaper(page), c.fits);
  }
  const PaperSize paper = PaperSizeMm(a4);
  EXPECT_NEAR(paper.widthMm, 210, 0.1);
  EXPECT_NEAR(paper.heightMm, 297, 0.1);
  platform::PrinterCaps broken;
  broken.dpiX = 0;
  EXPECT_EQ(PaperSizeMm(broken).widthMm, 0);
}

TEST(PrintRecords, PageFileRecordSplit) {
  struct Case {
    std::uintmax_t length;
    std::uintmax_t count;
    std::size_t first, last;
  } cases[] = {
      {0, 1, 0, 0},              // an empty file is one empty record
      {1, 1, 1, 1},
      {65533, 1, 65533, 65533},  // the longest single record
      {65534, 2, 65533, 1},
      {131066, 2, 65533, 65533},
      {131067, 3, 65533, 1},
      {500000000, 7630, 65533, 48743},  // the benchmark's page file
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.length);
    const RecordSplit split = SplitIntoRecords(k.length);
    EXPECT_EQ(split.Count(), k.count);
    EXPECT_EQ(split.Length(0), k.first);
    EXPECT_EQ(split.Length(split.Count() - 1), k.last);
    // The records add up to the file, none above the limit, none empty
    // but the one of an empty file.
    std::uintmax_t total = 0;
    for (std::uintmax_t i = 0; i < split.Count(); ++i) {
      EXPECT_LE(split.Length(i), kMaxRecordBytes);
      EXPECT_TRUE(split.Length(i) > 0 || k.length == 0);
      total += split.Length(i);
    }
    EXPECT_EQ(total, k.length);
  }
}

// Each case is one page printed through the driver-shaped job: the records,
// a page file drawing a rectangle in the layout's points, the restore.
TEST(PrintRecords, PagesLandWhereGhostscriptFindsThem) {
  PrinterCaps offsets;  // 600 dpi A4 with a printable area 100 and 150 px in
  offsets.offsetX = 100;
  offsets.offsetY = 150;
  offsets.printableW = 4761;
  offsets.printableH = 6716;
  const double pw = 4961 * 72.0 / 600, ph = 7016 * 72.0 / 600;  // the whole A4 device in points
  const double sq = 100 * 72 / 25.4;
  struct Case {
    const char* what;
    PrinterCaps caps;
    bool fit, layoutSize;
    double w, h;          // layout in mm
    const char* drawing;  // in layout points
    std::array<double, 4> box;
  } cases[] = {
      {"default coordinates", offsets, false, false, 210, 297,
       "100 200 moveto 300 200 lineto 300 400 lineto fill", {100, 200, 300, 400}},
      {"fit upright", PrinterCaps{}, true, false, 100, 100,
       "0 0 moveto 283.4646 0 lineto 283.4646 283.4646 lineto 0 283.4646 lineto fill",
       {0, (ph - pw) / 2, pw, (ph + pw) / 2}},
      {"fit turned", PrinterCaps{}, true, false, 297, 210, "0 0 moveto 50 0 lineto 50 20 lineto 0 20 lineto fill",
       {pw - 20, 0, pw, 50}},
      {"layout size", offsets, false, true, 100, 100,
       "0 0 moveto 283.4646 0 lineto 283.4646 283.4646 lineto 0 283.4646 lineto fill", {0, 0, sq, sq}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = platform::MakeTempFile("records", ".ps");
    platform::RawPrintJob job;
    ASSERT_TRUE(job.BeginDocument("", c.caps, c.what, file));
    ASSERT_TRUE(job.BeginPage());
    PrintPageSetup p;
    p.caps = c.caps;
    p.fit2Page = c.fit;
    p.layoutSize = c.layoutSize;
    p.widthMm = c.w;
    p.heightMm = c.h;
    for (const auto& r : PrologRecords(p)) ASSERT_TRUE(job.Write(r));
    // The page file's own showpage is kept from the printer.
    ASSERT_TRUE(job.Write(std::string(c.drawing) + "\nshowpage\n"));
    ASSERT_TRUE(job.Write(RestoreRecord()));
    ASSERT_TRUE(job.EndDocument());
    auto boxes = PageBoxes(file);
    ASSERT_EQ(boxes.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[0][i], c.box[i], 1.0) << i;
    if (c.layoutSize) {
      std::ifstream in(file, std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      EXPECT_NE(text.find("/PageSize [ 284 284 ] put setpagedevice"), std::string::npos);
    }
  }
}

}  // namespace
