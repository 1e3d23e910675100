/*
 * Drives RawPrintJob to a file and, through a private CUPS service, to a raw queue whose bytes a
 * loopback listener catches, then checks the stream page by page. The file and queue cases print
 * the same two pages, so what the queue delivers can be compared with the file. Ghostscript's
 * bounding boxes confirm the drawing lands where default PostScript coordinates put it.
 * PrinterCaps saving and loading are checked against an in-memory settings store.
 */
#include "platform/RawPrinter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/SettingsStore.h"
#include "platform/TempFolder.h"
#include "platform/tests/PageBoxes.h"
#include "platform/tests/PrivateCups.h"

namespace {

using platform_test::PageBoxes;
using platform::PrinterCaps;
using platform::RawPrintJob;
using platform_test::LoopbackListener;
using platform_test::PrivateCups;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 600 dpi A4 device whose printable area starts 100 and 150 pixels in.
PrinterCaps Device() {
  PrinterCaps c;
  c.offsetX = 100;
  c.offsetY = 150;
  c.printableW = 4761;
  c.printableH = 6716;
  return c;
}

// What a page file under the print job's coordinate set-up undoes: the
// device pixels of the printable area back to default PostScript points.
std::string BackToPoints(const PrinterCaps&) {
  // The caps argument is unused, so the string holds only for Device(). There, 805.92 points is
  // the 6716-pixel printable height at 72/600 points per pixel, and 12 and 18 points are the 100
  // and 150 pixel offsets.
  return "600 72 div -600 72 div scale 0 -805.92 translate -12 -18 translate\n";  // h = 6716 px, ph-h-oy = 150 px
}

TEST(RawPrinter, PageSetupPutsDevicePixelsAtThePrintableTopLeft) {
  // With Device(), the default translation moves in by the offsets: 100 × 72/600 = 12 points
  // across, and 841.92 − 150 × 72/600 = 823.92 down. The last row shows each axis scaled by its
  // own resolution, 300 across and 600 down.
  struct Case {
    PrinterCaps caps;
    const char* setup;
  } cases[] = {
      {PrinterCaps{}, "0 841.92 translate 72 600 div 72 600 div neg scale\n"},
      {Device(), "12 823.92 translate 72 600 div 72 600 div neg scale\n"},
      {PrinterCaps{300, 600, 100, 100, 30, 60, 2550, 6600, 100, true},
       "7.2 784.8 translate 72 300 div 72 600 div neg scale\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RawPrintJob::PageSetup(c.caps), c.setup);
}

TEST(RawPrinter, FileJobIsTheDriverShapedStream) {
  auto out = platform::PrivateTempFolder() / "job.prn";
  RawPrintJob job;
  // The title's line break and carriage return are dropped from the %%Title comment, as the
  // expected stream shows.
  ASSERT_TRUE(job.BeginDocument("", PrinterCaps{}, "Bro\nchure\r.1", out)) << job.Error();
  EXPECT_FALSE(std::filesystem::exists(out)) << "the file appears only when the job ends";
  ASSERT_TRUE(job.BeginPage());
  ASSERT_TRUE(job.Write("A"));
  ASSERT_TRUE(job.BeginPage());  // ends the first page
  ASSERT_TRUE(job.Write("B\n"));
  ASSERT_TRUE(job.EndDocument()) << job.Error();
  // Each page repeats the set-up line. A newline follows the written bytes before showpage, even
  // when they already end in one. The page count goes in the trailer because the header says
  // (atend).
  EXPECT_EQ(ReadAll(out),
            "%!PS-Adobe-3.0\n%%Title: Brochure.1\n%%Pages: (atend)\n%%EndComments\n"
            "%%Page: 1 1\n0 841.92 translate 72 600 div 72 600 div neg scale\nA\nshowpage\n"
            "%%Page: 2 2\n0 841.92 translate 72 600 div 72 600 div neg scale\nB\n\nshowpage\n"
            "%%Trailer\n%%Pages: 2\n%%EOF\n");
}

TEST(RawPrinter, AbortedFileJobLeavesTheOldFile) {
  auto out = platform::PrivateTempFolder() / "kept.prn";
  std::ofstream(out) << "old";
  {
    RawPrintJob job;
    ASSERT_TRUE(job.BeginDocument("", PrinterCaps{}, "t", out));
    ASSERT_TRUE(job.BeginPage());
    // A large write followed by Abort, and then a job destroyed while still open, must both leave
    // the old contents in place; a write after Abort is refused.
    ASSERT_TRUE(job.Write(std::string(300000, 'x')));
    job.Abort();
    EXPECT_FALSE(job.Write("y"));
  }
  {
    RawPrintJob job;  // destroyed while open: aborted too
    ASSERT_TRUE(job.BeginDocument("", PrinterCaps{}, "t", out));
    ASSERT_TRUE(job.BeginPage());
  }
  EXPECT_EQ(ReadAll(out), "old");
  RawPrintJob bad;
  // A folder that does not exist makes BeginDocument itself fail, with a message in Error().
  EXPECT_FALSE(bad.BeginDocument("", PrinterCaps{}, "t", "/nonexistent-folder/x.prn"));
  EXPECT_FALSE(bad.Error().empty());
}

TEST(RawPrinter, CapsRoundTripAndBadValuesKeepDefaults) {
  platform::SettingsStore store{std::filesystem::path()};
  EXPECT_EQ(platform::LoadPrinterCaps(store, "Proof"), PrinterCaps{});
  PrinterCaps c = Device();
  c.acceptsPostScript = false;
  c.scalePercent = 50;
  ASSERT_TRUE(platform::SavePrinterCaps(store, "Proof", c));
  EXPECT_EQ(platform::LoadPrinterCaps(store, "Proof"), c);
  EXPECT_EQ(platform::LoadPrinterCaps(store, "Other"), PrinterCaps{});
  // A zero DpiX and a DpiY stored as a string instead of a dword are both ignored on load. Both
  // fields therefore keep the default 600, while the scale saved earlier still loads.
  store.WriteDword("Software\\Nordquill\\Tessel\\Printers\\Proof", "DpiX", 0);
  store.WriteString("Software\\Nordquill\\Tessel\\Printers\\Proof", "DpiY", "600");
  auto read = platform::LoadPrinterCaps(store, "Proof");
  EXPECT_EQ(read.dpiX, 600);
  EXPECT_EQ(read.dpiY, 600);
  EXPECT_EQ(read.scalePercent, 50);
}

class RawQueue : public ::testing::Test {
protected:
  void SetUp() override {
    // A missing install fails the test, while a service that is installed but cannot start here
    // only skips it.
    ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
    cups_ = std::make_unique<PrivateCups>();
    if (!cups_->Running()) GTEST_SKIP() << "cupsd (package cups) cannot run in this sandbox: " << cups_->Log();
    ASSERT_TRUE(cups_->AddRawQueue("rawq", "socket://127.0.0.1:" + std::to_string(listener_.Port())));
  }
  // Stops the service, unsets CUPS_SERVER and removes the service's folder before the next test
  // builds a new one.
  void TearDown() override { cups_.reset(); }

  // Two pages in default PostScript coordinates: a plate comment, then boxes.
  bool PrintTwoPages(RawPrintJob& job, const std::string& printer, const std::filesystem::path& file) {
    PrinterCaps caps = Device();
    // The && chain stops at the first failing step, so false means one step failed and the later
    // steps were never run.
    return job.BeginDocument(printer, caps, "Brochure", file) && job.BeginPage() &&
           job.Write("%%PlateColor: Cyan\n" + BackToPoints(caps) + "100 200 moveto 300 200 lineto 300 400 lineto fill\n") &&
           job.EndPage() && job.BeginPage() &&
           job.Write(BackToPoints(caps) + "50 60 moveto 500 60 lineto 500 700 lineto 50 700 lineto fill\n") &&
           job.EndPage() && job.EndDocument();
  }

  LoopbackListener listener_;
  std::unique_ptr<PrivateCups> cups_;
};

TEST_F(RawQueue, QueuesAreListedWithTheirDevices) {
  ASSERT_TRUE(cups_->AddRawQueue("tofile", "file:///dev/null"));
  auto printers = platform::ListPrinters();
  std::map<std::string, platform::PrinterInfo> byName;
  for (auto& p : printers) byName[p.name] = p;
  ASSERT_EQ(byName.count("rawq"), 1u);
  ASSERT_EQ(byName.count("tofile"), 1u);
  EXPECT_EQ(byName["rawq"].deviceUri, "socket://127.0.0.1:" + std::to_string(listener_.Port()));
  EXPECT_EQ(byName["rawq"].state, "idle");
  EXPECT_FALSE(byName["rawq"].FilePort());
  EXPECT_TRUE(byName["tofile"].FilePort());
}

TEST_F(RawQueue, BytesReceivedAreTheFilesAndGhostscriptDrawsThePages) {
  auto file = platform::PrivateTempFolder() / "same.prn";
  RawPrintJob toFile, toQueue;
  ASSERT_TRUE(PrintTwoPages(toFile, "", file)) << toFile.Error();
  ASSERT_TRUE(PrintTwoPages(toQueue, "rawq", {})) << toQueue.Error();
  ASSERT_TRUE(listener_.WaitFor(1)) << cups_->Log();
  auto received = listener_.Received();
  ASSERT_EQ(received.size(), 1u);
  // The queue is raw, so the service passes the job on byte for byte, and the delivered stream
  // equals the file copy.
  EXPECT_EQ(received[0], ReadAll(file));
  EXPECT_NE(received[0].find("%%PlateColor: Cyan\n"), std::string::npos);

  auto boxes = PageBoxes(file);
  ASSERT_EQ(boxes.size(), 2u);
  std::array<double, 4> expected[] = {{100, 200, 300, 400}, {50, 60, 500, 700}};
  // Half a point of tolerance. The expected boxes are the PostScript coordinates drawn after
  // BackToPoints undid the page set-up.
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[p][i], expected[p][i], 0.5) << "page " << p + 1;
}

TEST_F(RawQueue, AbortedJobDeliversNothing) {
  {
    RawPrintJob job;
    ASSERT_TRUE(job.BeginDocument("rawq", Device(), "abort", {})) << job.Error();
    ASSERT_TRUE(job.BeginPage());
    ASSERT_TRUE(job.Write(std::string(5 * RawPrintJob::kChunk, '%')));  // several chunks sent
    // A positive id shows the service already had the job when it was aborted.
    EXPECT_GT(job.JobId(), 0);
    job.Abort();
  }
  ASSERT_TRUE(cups_->WaitIdle());
  // Once the queue is idle, no connection may reach the listener within two seconds.
  EXPECT_FALSE(listener_.WaitFor(1, std::chrono::seconds(2)));
  // The queue still works afterwards.
  RawPrintJob next;
  ASSERT_TRUE(PrintTwoPages(next, "rawq", {})) << next.Error();
  ASSERT_TRUE(listener_.WaitFor(1));
  // The aborted job's title would appear in its %%Title line, so its absence shows the delivered
  // connection carries the new job.
  EXPECT_EQ(listener_.Received()[0].find("abort"), std::string::npos);
}

TEST_F(RawQueue, UnknownPrinterOrStoppedServiceCannotStart) {
  RawPrintJob job;
  EXPECT_FALSE(job.BeginDocument("nosuchq", Device(), "x", {}));
  EXPECT_FALSE(job.Error().empty());
  EXPECT_FALSE(job.Open());
  cups_->Stop();
  EXPECT_FALSE(job.BeginDocument("rawq", Device(), "x", {}));
  // With the service stopped, CUPS_SERVER still names its socket, and the listing comes back
  // empty.
  EXPECT_TRUE(platform::ListPrinters().empty());
}

}  // namespace
