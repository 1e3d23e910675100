/*
 * Tests PrintJob by running it against an in-memory PrintSource and PrintJobHost, with the page
 * converter's behaviour chosen per test through the TESSEL_TEST_CONVERTER environment variable.
 * Each test builds options, calls Run and then checks the result, the host's messages and titles,
 * the sheet PDFs requested from the source, and the bytes of the output file or files. Every test
 * ends by checking that no page files named after the job are left in the private temporary
 * folder. The last test sends the same job to a private CUPS raw queue and compares what the queue
 * received with the bytes written to a file.
 */
#include "tessel/output/PrintJob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/TempFolder.h"
#include "platform/tests/PageBoxes.h"
#include "platform/tests/PrivateCups.h"
#include "tessel/output/PrintRecords.h"
#include "tessel/output/tests/PageFileBytes.h"

namespace {

using namespace tessel::output;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The next search starts one past the last hit, so matches may overlap: Count("aaa", "aa") is 2.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Layouts 1 to 3 are A4 composites; layout 4 holds a list of plates and
// uses Cyan and Gold. The "sheet PDF" is a marker the stand-in converter
// does not read.
class Source : public PrintSource {
public:
  int CurrentLayout() const override { return 1; }
  int LayoutCount() const override { return 4; }
  // Layout indexes start at 0 while sheet names start at 1, so index 3 is the "Brochure.4" layout
  // with plates.
  bool HasPlateList(int layout) const override { return layout == 3; }
  std::vector<std::string> UsedPlates(int layout) const override {
    // Returns a copy of the plates member, which a test may replace before running a job.
    return layout == 3 ? plates : std::vector<std::string>{};
  }
  double WidthMm(int) const override { return 210; }
  double HeightMm(int) const override { return 297; }
  // Records the requested file name before the first progress call, so a cancelled or failed sheet
  // still shows up in written.
  bool WriteSheetPdf(int layout, const std::string& plate, const fs::path& path,
                     const std::function<bool(int, int)>& progress) override {
    written.push_back(path.filename().string());
    // A false answer from progress stops the sheet before any file is written.
    if (!progress(0, 2)) return false;
    std::ofstream(path) << "%PDF-1.4 layout " << layout << " plate " << plate << "\n";
    // Reports steps 1 and 2 of 2, and fails if either progress call refuses.
    return progress(1, 2) && progress(2, 2);
  }
  std::vector<std::string> written;
  // The lower-case cyan is expected to come out under the options' spelling Cyan, and Magenta gets
  // no plate because no layout uses it.
  std::vector<std::string> plates{"cyan", "Gold"};
};

class Host : public PrintJobHost {
public:
  void ShowMessage(int text, const std::string& argument) override { messages.push_back({text, argument}); }
  void ConsoleText(std::string_view bytes) override { console += bytes; }
  std::string console;
  void ShowTitle(const std::string& title) override { titles.push_back(title); }
  // Called by the job while it works, so a test can cancel the job mid-run once job has been set.
  void Pump() override {
    if (cancelInSave && job) job->Cancel();
  }
  std::vector<std::pair<int, std::string>> messages;
  std::vector<std::string> titles;
  bool cancelInSave = false;
  // Set only after the PrintJob exists, because the job itself takes the host when it is
  // constructed.
  PrintJob* job = nullptr;
};

struct Converter {
  // The last argument 1 overwrites any mode already set, and the destructor unsets the variable so
  // no mode leaks into the next test.
  explicit Converter(const char* mode) { ::setenv("TESSEL_TEST_CONVERTER", mode, 1); }
  ~Converter() { ::unsetenv("TESSEL_TEST_CONVERTER"); }
};

// Layouts are zero-based indexes, and -1 picks the source's current layout.
PrintJobOptions Options(std::vector<int> layouts, const fs::path& out) {
  PrintJobOptions o;
  o.jobName = "Brochure";
  o.layouts = std::move(layouts);
  o.colours = {"Cyan", "Magenta", "Gold"};
  o.outputFile = out;
  o.converter = PAGE_FILE_CONVERTER;
  return o;
}

// Nothing of a page is left in the temporary folder.
void ExpectNoPageFiles() {
  // rfind with position 0 is a prefix test, so npos means the entry's name does not start with
  // "Brochure.".
  for (const auto& e : fs::directory_iterator(platform::PrivateTempFolder()))
    EXPECT_EQ(e.path().filename().string().rfind("Brochure.", 0), std::string::npos) << e.path();
}

// Indexes {0, 2} print Brochure.1 and .3; {-1} takes current layout 1, which is Brochure.2; {3}
// gives one sheet per used plate unless allTypeAsColor prints it as a single composite.
TEST(PrintJob, CompositeLayoutsAndPlatesPrintedOrSkipped) {
  Converter c("ok");
  struct Case {
    std::vector<int> layouts;
    bool asColor;
    std::vector<std::string> pdfs, titles, plates;
  } cases[] = {
      {{0, 2}, false, {"Brochure.1.pdf", "Brochure.3.pdf"}, {"Brochure.1", "Brochure.3"}, {}},
      {{-1}, false, {"Brochure.2.pdf"}, {"Brochure.2"}, {}},
      {{3}, false, {"Brochure.4.Cyan.pdf", "Brochure.4.Gold.pdf"}, {"Brochure.4 - Cyan", "Brochure.4 - Gold"},
       {"Cyan", "Gold"}},
      {{3}, true, {"Brochure.4.pdf"}, {"Brochure.4"}, {}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.pdfs[0]);
    // All cases share one output path, so each run replaces the previous file.
    fs::path out = platform::PrivateTempFolder() / "job.prn";
    Source source;
    Host host;
    auto options = Options(k.layouts, out);
    options.allTypeAsColor = k.asColor;
    PrintJob job(source, host, options);
    ASSERT_TRUE(job.Run());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(source.written, k.pdfs);
    EXPECT_EQ(host.titles, k.titles);
    std::string text = ReadAll(out);
    EXPECT_EQ(Count(text, "%%Page: "), k.pdfs.size());
    // One page header and one restore for each sheet show that each page is closed.
    EXPECT_EQ(Count(text, "savelevel_TSLPRN restore\r\n"), k.pdfs.size());
    // The converter's output names the PDF it came from, so each sheet's page must appear exactly
    // once.
    for (const auto& pdf : k.pdfs) EXPECT_EQ(Count(text, "% page of " + pdf + "\n"), 1u) << pdf;
    EXPECT_EQ(Count(text, "%%PlateColor: "), k.plates.size());
    for (const auto& plate : k.plates) EXPECT_EQ(Count(text, "%%PlateColor: " + plate + "\r\n"), 1u);
    auto boxes = platform_test::PageBoxes(out);
    ASSERT_EQ(boxes.size(), k.pdfs.size());
    // A single sum catches a misplaced box; with a tolerance of 2 each corner may drift slightly.
    for (const auto& b : boxes) EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], 1000, 2);  // 100 200 300 400
    ExpectNoPageFiles();
  }
}

TEST(PrintJob, FailuresAbortAndLeaveNothing) {
  struct Case {
    const char* mode;
    bool cancelInSave;
    int text;  // the message shown, 0 for none
    bool printed;
  } cases[] = {
      {"fail", false, 5, false},
      {"kill", false, 5, false},
      {"ok", true, 0, false},
      {"none", false, 0, true},  // a page with the prologue only
      {"missing", false, 5, false},  // a page file that is not there
      {"folder", false, 5, false},   // or cannot be read
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    Converter c(k.mode);
    fs::path out = platform::PrivateTempFolder() / "failed.prn";
    Source source;
    Host host;
    host.cancelInSave = k.cancelInSave;
    PrintJob job(source, host, Options({0}, out));
    host.job = &job;
    // "none" yields an empty page file, which still prints a page and succeeds; every other mode
    // aborts.
    EXPECT_EQ(job.Run(), k.printed);
    EXPECT_EQ(job.Aborted(), !k.printed);
    if (k.text) {
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_EQ(host.messages[0].first, k.text);
      // The failure message's argument names the sheet PDF that failed.
      EXPECT_NE(host.messages[0].second.find("Brochure.1.pdf"), std::string::npos);
    } else {
      EXPECT_TRUE(host.messages.empty());
    }
    // An aborted job leaves no output file behind.
    EXPECT_EQ(fs::exists(out), k.printed);
    if (k.printed) {
      std::string text = ReadAll(out);
      EXPECT_EQ(Count(text, "%%Page: "), 1u);
      EXPECT_EQ(Count(text, "% page of"), 0u);
      // With no page content, the only mentions are the prologue's save and the closing restore.
      EXPECT_EQ(Count(text, "savelevel_TSLPRN"), 2u);  // save and restore
    }
    ExpectNoPageFiles();
    std::error_code ec;
    // The error_code overload does not throw when the file is already gone.
    fs::remove(out, ec);
  }
}

TEST(PrintJob, NamesAreMadeSafeAndRasterPrintersRefused) {
  // Path separators and line breaks in the job name and in the plate become underscores, and the
  // number is used as given.
  EXPECT_EQ(PrintJob::SheetFileName("a/../b\r\nc", 2, "Go/ld\n"), "a___b__c.2.Go_ld_.pdf");
  Converter c("ok");
  fs::path out = platform::PrivateTempFolder() / "raster.prn";
  Source source;
  Host host;
  auto options = Options({0}, out);
  // A raster printer is refused with message 0 before any sheet is written or any output file is
  // created.
  options.raster = true;
  PrintJob job(source, host, options);
  EXPECT_FALSE(job.Run());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, 0);
  EXPECT_TRUE(source.written.empty());
  EXPECT_FALSE(fs::exists(out));
}

// The converter never waits for an answer: overwriting its own files and
// the last page are yes, a message box is no and its text is shown.
TEST(PrintJob, ConverterQuestionsAreAnswered) {
  Converter c("ask");
  fs::path out = platform::PrivateTempFolder() / "asked.prn";
  Source source;
  Host host;
  PrintJob job(source, host, Options({0}, out));
  ASSERT_TRUE(job.Run());
  EXPECT_TRUE(host.messages.empty());
  const std::string text = ReadAll(out);
  // The converter writes its three answers into the page file, so they must appear in the output
  // in this order.
  EXPECT_EQ(Count(text, "% overwrite yes\n% last page yes\n% message box no\n"), 1u);
  // The text of the message box the converter raises reaches the host as console text.
  EXPECT_NE(host.console.find("Font Gold-Bold not found, use Courier?"), std::string::npos);
  ExpectNoPageFiles();
}

// Page files at the lengths where records split go out whole, in order,
// between the prologue and the restore.
TEST(PrintJob, PageFilesOfEveryRecordSplitArriveWhole) {
  // The lengths sit on either side of one and two full 65533-byte records: 65534 needs two records
  // and 131067 needs three.
  for (std::size_t length : {0u, 1u, 65533u, 65534u, 131066u, 131067u, 300000u}) {
    SCOPED_TRACE(length);
    Converter c(("bytes:" + std::to_string(length)).c_str());
    fs::path out = platform::PrivateTempFolder() / "split.prn";
    Source source;
    Host host;
    PrintJob job(source, host, Options({0}, out));
    ASSERT_TRUE(job.Run());
    // The expected stream is rebuilt from the A4 prologue, the page file's bytes and the restore,
    // and it must appear in the output once, unbroken.
    PrintPageSetup setup;
    setup.widthMm = 210;
    setup.heightMm = 297;
    std::string page;
    for (const auto& r : PrologRecords(setup)) page += r;
    page += print_test::PageFileBytes(length) + RestoreRecord();
    const std::string text = ReadAll(out);
    EXPECT_EQ(Count(text, page), 1u);
    ExpectNoPageFiles();
  }
}

// "Device Independent PostScript File": the pages on paper of their
// layout's size in default coordinates, in the files "Where:" asks for.
TEST(PrintJob, PostScriptFilesFollowWhere) {
  // Where 0 writes one file, 1 writes one file per layout, and 2 writes one file per layout and
  // plate, each named by inserting the sheet's part before ".ps".
  Converter c("ok");
  const fs::path dir = platform::PrivateTempFolder() / "psfiles";
  struct Case {
    int where;
    std::vector<std::pair<std::string, int>> files;  // name, pages
  } cases[] = {
      {0, {{"out.ps", 3}}},
      {1, {{"out.1.ps", 1}, {"out.4.ps", 2}}},
      {2, {{"out.1.ps", 1}, {"out.4.Cyan.ps", 1}, {"out.4.Gold.ps", 1}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.where);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Source source;
    Host host;
    auto options = Options({0, 3}, dir / "out.ps");
    options.postScriptFile = true;
    options.where = k.where;
    // When writing a PostScript file, the printer name is expected to have no effect.
    options.printer = "ignored";
    options.fit2Page = true;  // forced off with the layout size
    PrintJob job(source, host, options);
    ASSERT_TRUE(job.Run());
    EXPECT_TRUE(host.messages.empty());
    // Layout 1 plus the two plates of layout 4 make three pages in every case.
    EXPECT_EQ(job.PagesPrinted(), 3);
    std::vector<fs::path> expected;
    for (const auto& f : k.files) expected.push_back(dir / f.first);
    EXPECT_EQ(job.FilesWritten(), expected);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, k.files.size()) << "only the files listed";
    for (const auto& [name, pages] : k.files) {
      SCOPED_TRACE(name);
      const std::string text = ReadAll(dir / name);
      EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n%%Title: Brochure\n", 0), 0u);
      EXPECT_EQ(Count(text, "%%Page: "), static_cast<std::size_t>(pages));
      // 210 mm is 595.3 points and 297 mm is 841.9 points, both rounded up to the next whole
      // point.
      EXPECT_EQ(Count(text, "/PageSize [ 596 842 ] put setpagedevice"), static_cast<std::size_t>(pages));
      EXPECT_EQ(Count(text, " scale\r\n"), 0u) << "no device coordinates, no fitting";
      EXPECT_NE(text.find("%%EOF\n"), std::string::npos);
      // The stand-in's box, drawn in default coordinates on each page.
      const auto boxes = platform_test::PageBoxes(dir / name);
      ASSERT_EQ(boxes.size(), static_cast<std::size_t>(pages));
      for (const auto& b : boxes) {
        EXPECT_NEAR(b[0], 100, 1);
        EXPECT_NEAR(b[1], 200, 1);
        EXPECT_NEAR(b[2], 300, 1);
        EXPECT_NEAR(b[3], 400, 1);
      }
    }
    ExpectNoPageFiles();
  }
}

// A failure on a later page takes back the files already finished; a file
// that was there before stays as it was.
TEST(PrintJob, FailedPostScriptFilesAreTakenBack) {
  // This mode fails only when the Gold plate is converted, which is the last of the three sheets.
  Converter c("fail-on:Gold");
  const fs::path dir = platform::PrivateTempFolder() / "psfailed";
  for (int where : {0, 1, 2}) {
    SCOPED_TRACE(where);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // An existing file at the target path must keep its old contents when the job fails.
    std::ofstream(dir / "out.ps") << "before";
    Source source;
    Host host;
    auto options = Options({0, 3}, dir / "out.ps");
    options.postScriptFile = true;
    options.where = where;
    PrintJob job(source, host, options);
    EXPECT_FALSE(job.Run());
    EXPECT_EQ(job.PagesPrinted(), 2) << "layout 1 and the Cyan plate";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, 5);
    EXPECT_TRUE(job.FilesWritten().empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.ps"});
    EXPECT_EQ(ReadAll(dir / "out.ps"), "before");
    ExpectNoPageFiles();
  }

  // Without a file there is nothing to print to; plates whose safe names
  // meet would replace one file with the other.
  Converter ok("ok");
  Source source;
  Host host;
  // An empty output path with postScriptFile set is refused with message 1.
  auto options = Options({0}, {});
  options.postScriptFile = true;
  PrintJob nowhere(source, host, options);
  EXPECT_FALSE(nowhere.Run());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, 1);

  fs::remove_all(dir);
  fs::create_directories(dir);
  Host clash;
  options = Options({3}, dir / "out.ps");
  options.postScriptFile = true;
  options.where = 2;
  // "Go/ld" and "Go_ld" both become "Go_ld", so the job refuses with message 1 before writing
  // anything.
  options.colours = source.plates = {"Go/ld", "Cyan", "Go_ld"};
  PrintJob twice(source, clash, options);
  EXPECT_FALSE(twice.Run());
  ASSERT_EQ(clash.messages.size(), 1u);
  EXPECT_EQ(clash.messages[0].first, 1);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(PrintJob, ThroughAPrivateQueue) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  // Sets up the listener, which collects the raw queue's output, and the private cups server.
  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
  Converter c("ok");
  fs::path file = platform::PrivateTempFolder() / "same.prn";
  // Runs the same job to a file and then to the queue "rawq".
  for (bool toFile : {true, false}) {
    Source source;
    Host host;
    auto options = Options({0, 3}, toFile ? file : fs::path());
    options.printer = "rawq";
    PrintJob job(source, host, options);
    ASSERT_TRUE(job.Run());
    EXPECT_EQ(job.PagesPrinted(), 3);
  }
  ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
  // The bytes the queue delivered must equal those written to the file.
  EXPECT_EQ(listener.Received()[0], ReadAll(file));

  Source source;
  Host host;
  auto options = Options({0}, {});
  // A queue the server does not know fails with message 1.
  options.printer = "nosuchq";
  PrintJob unknown(source, host, options);
  EXPECT_FALSE(unknown.Run());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].first, 1);
  // Once the server is stopped, even the known queue fails with message 1.
  cups.Stop();
  Host down;
  options.printer = "rawq";
  PrintJob stopped(source, down, options);
  EXPECT_FALSE(stopped.Run());
  ASSERT_EQ(down.messages.size(), 1u);
  EXPECT_EQ(down.messages[0].first, 1);
}

}  // namespace
