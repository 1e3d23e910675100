// The print job with the real q5: a sheet that tessel-impose made from a
// converted page (paths, crop and registration marks) is printed through a
// private print service's raw queue with the layout size as paper size, and
// Ghostscript draws the bytes the queue delivered like poppler draws the
// sheet (where there is ink) and Ghostscript draws the sheet (grey levels).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/TempFolder.h"
#include "platform/tests/PrivateCups.h"
#include "tessel/output/ConverterJob.h"
#include "tessel/output/PrintJob.h"
#include "tessel/output/tests/PlacementTestSupport.h"

namespace {

using namespace tessel::output;
namespace fs = std::filesystem;
using pdfio_test::Quote;
using pdfio_test::RunCommand;

// One layout of 320 x 450 mm: the prepared sheet.
class SheetSource : public CPrintSource {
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

class Events : public CConverterEvents {
public:
  void Text(std::string_view bytes) override { text += bytes; }
  std::string text;
};

TEST(PrintJobEndToEnd, ImposedSheetThroughTheQueueDrawsLikeTheSheet) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  ASSERT_EQ(::access("/usr/bin/gs", X_OK), 0) << "package ghostscript";
  ASSERT_EQ(::access("/usr/bin/pdftoppm", X_OK), 0) << "package poppler-utils";
  const fs::path dir = platform::PrivateTempFolder() / "e2e";
  fs::create_directories(dir);
  fs::copy_file(fs::path(TESSEL_SOURCE_DIR) / "q5/samples/page.ps", dir / "page.ps");
  fs::path work;
  {
    CConverterJob job;
    ConverterStart start;
    start.input = (dir / "page.ps").string();
    start.converter = Q5_BINARY;
    ASSERT_TRUE(job.Start(start)) << job.LastError();
    Events events;
    job.Run(events);
    ASSERT_TRUE(job.Succeeded()) << events.text;
    work = job.OutputFile();
  }
  const fs::path sheet = dir / "sheet.pdf";
  const auto impose = RunCommand(Quote(TESSEL_IMPOSE) + " --template " +
                                 Quote((fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string()) + " -o " +
                                 Quote(sheet.string()) + " " + Quote(work.string()));
  ASSERT_EQ(impose.status, 0) << impose.out;

  platform_test::LoopbackListener listener;
  PrivateCups cups;
  if (!cups.Running()) GTEST_SKIP() << "cupsd (package cups) cannot run in this sandbox";
  ASSERT_TRUE(cups.AddRawQueue("rawq", "socket://127.0.0.1:" + std::to_string(listener.Port())));

  SheetSource source(sheet);
  CPrintJobHost host;
  PrintJobOptions options;
  options.jobName = "Sheet";
  options.layouts = {0};
  options.layoutSize = true;
  options.printer = "rawq";
  options.converter = Q5_BINARY;
  CPrintJob job(source, host, options);
  ASSERT_TRUE(job.Run());
  ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
  const fs::path received = dir / "received.ps";
  std::ofstream(received, std::ios::binary) << listener.Received()[0];

  const fs::path drawn = dir / "received.pgm";
  ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r50.8 -dGraphicsAlphaBits=1 -sOutputFile=" +
                       Quote(drawn.string()) + " " + Quote(received.string()))
                .status,
            0);
  const auto fromJob = placement_test::ReadPgm(drawn.string());
  const auto fromSheet = placement_test::RenderGray(sheet.string(), 50.8);
  const fs::path gsSheet = dir / "sheet.pgm";
  ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r50.8 -dGraphicsAlphaBits=1 -sOutputFile=" +
                       Quote(gsSheet.string()) + " " + Quote(sheet.string()))
                .status,
            0);
  const auto fromSheetGs = placement_test::ReadPgm(gsSheet.string());
  ASSERT_EQ(fromSheet.width, 640);
  // The paper is the layout rounded up to whole points: at most a pixel more.
  ASSERT_GE(fromJob.width, fromSheet.width);
  ASSERT_LE(fromJob.width, fromSheet.width + 1);
  ASSERT_GE(fromJob.height, fromSheet.height);
  ASSERT_LE(fromJob.height, fromSheet.height + 1);
  // Both drawn from the bottom-left corner: compare the sheet's area there.
  const int dy = fromJob.height - fromSheet.height;
  // Poppler and Ghostscript turn inks into grey differently, so the grey
  // levels are held against Ghostscript's own drawing of the sheet and
  // poppler's drawing decides where there is ink at all.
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
  EXPECT_GE(inked, total / 4) << "the artwork is on the sheet";
}

}  // namespace
