// The print job's view of a real layout document: which layouts hold lists
// of plates, and one layout or one plate written as a one-page sheet PDF
// that qpdf and poppler accept, the elements' own plates kept.
#include "tessel/output/LayoutPrintSource.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "pdfio/tests/WriterSupport.h"
#include "platform/TempFolder.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/LayoutTestElement.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace {

using namespace tessel;
using namespace tessel::output;
namespace fs = std::filesystem;
using pdfio_test::Quote;
using pdfio_test::RunCommand;

LayoutTestElement* Put(CPageLayout& layout, int id, std::vector<std::string> plates) {
  auto* e = new LayoutTestElement(id, 10 * id, 10, 10, 10);
  e->inLayoutColors = 1;
  e->colors.SetPlateList(plates);
  layout.InsertElement(ElementRef(e), false, -1);
  return e;
}

std::vector<std::string> PlateNames(const CPageLayout& layout) {
  std::vector<std::string> names;
  for (const ElementRef& e : layout.OwnElements()) names.push_back(e->plateName);
  return names;
}

// Layout 1: 210 x 297 mm, one element in process Cyan (a single colour).
// Layout 2: 320 x 450 mm, plates Cyan and Gold over two elements, the
// second of which shows its Gold plate of its own.
struct Document {
  Document() {
    CPageLayout* a = set.InsertLayout(0, 210, 297, nullptr);
    auto* cyan = new LayoutTestElement(1, 10, 10, 10, 10);
    cyan->inLayoutColors = 1;
    cyan->colors.SetName("Cyan");
    a->InsertElement(ElementRef(cyan), false, -1);
    plates = set.InsertLayout(1, 320, 450, nullptr);
    Put(*plates, 2, {"Cyan"});
    Put(*plates, 3, {"Gold", "Cyan"})->plateName = "Gold";
    plates->UpdatePlateColors();
    set.SetCurrentLayout(1, nullptr, 1);
  }
  CPageLayoutSet set;
  CPageLayout* plates = nullptr;
};

TEST(LayoutPrintSource, LayoutsSizesAndPlates) {
  Document doc;
  LayoutPrintSource source(doc.set);
  EXPECT_EQ(source.LayoutCount(), 2);
  EXPECT_EQ(source.CurrentLayout(), 1);
  EXPECT_FALSE(source.HasPlateList(0));
  EXPECT_EQ(source.UsedPlates(0), (std::vector<std::string>{"Cyan"}));
  EXPECT_DOUBLE_EQ(source.WidthMm(0), 210);
  EXPECT_DOUBLE_EQ(source.HeightMm(1), 450);
  // Element 3 shows Gold alone; element 2 brings Cyan.
  EXPECT_TRUE(source.HasPlateList(1));
  auto used = source.UsedPlates(1);
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, (std::vector<std::string>{"Cyan", "Gold"}));
}

// Each write: a one-page sheet of the layout's size; a plate page carries
// its plate in the page label, a composite page none; the elements' own
// plate names are back afterwards, also when the save is abandoned.
TEST(LayoutPrintSource, WritesOnePageSheetsAndKeepsTheElementsPlates) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  Document doc;
  LayoutPrintSource source(doc.set);
  const std::vector<std::string> before = PlateNames(*doc.plates);
  ASSERT_EQ(before, (std::vector<std::string>{"", "Gold"}));
  const fs::path dir = platform::PrivateTempFolder() / "layout-source";
  fs::create_directories(dir);

  struct Case {
    int layout;
    std::string plate;
    std::string size;   // pdfinfo's page size
    std::string label;  // in the file, or empty for no page labels at all
  };
  const Case cases[] = {
      {0, "", "595.276 x 841.89 pts", ""},
      {1, "Gold", "907.087 x 1275.59 pts", "(Gold: )"},
      {1, "Cyan", "907.087 x 1275.59 pts", "(Cyan: )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plate);
    const fs::path pdf = dir / ("sheet" + std::to_string(c.layout) + c.plate + ".pdf");
    int calls = 0;
    ASSERT_TRUE(source.WriteSheetPdf(c.layout, c.plate, pdf, [&](int, int) { return ++calls > 0; }))
        << source.LastError();
    EXPECT_GT(calls, 0) << "the save reports its progress";
    EXPECT_EQ(PlateNames(*doc.plates), before);
    const auto check = RunCommand("qpdf --check " + Quote(pdf.string()));
    EXPECT_EQ(check.status, 0) << check.out;
    const auto info = RunCommand("pdfinfo " + Quote(pdf.string()));
    EXPECT_TRUE(std::regex_search(info.out, std::regex("\nPages: +1\n"))) << info.out;
    EXPECT_NE(info.out.find(c.size), std::string::npos) << info.out;
    const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + Quote(pdf.string()) + " -");
    if (c.label.empty())
      EXPECT_EQ(qdf.out.find("/PageLabels"), std::string::npos);
    else
      EXPECT_NE(qdf.out.find(c.label), std::string::npos) << "the page names its plate";
  }
  EXPECT_TRUE(source.HasPlateList(1)) << "the layout's colours are as they were";

  // Abandoned in the save: false, and the file is not a finished sheet.
  const fs::path cancelled = dir / "cancelled.pdf";
  EXPECT_FALSE(source.WriteSheetPdf(1, "Gold", cancelled, [](int, int) { return false; }));
  EXPECT_FALSE(source.LastError().empty());
  EXPECT_EQ(PlateNames(*doc.plates), before);
  EXPECT_NE(RunCommand("qpdf --check " + Quote(cancelled.string()) + " 2>&1").status, 0);

  // A folder that does not exist: a clear error, nothing thrown.
  EXPECT_FALSE(source.WriteSheetPdf(0, "", dir / "missing" / "x.pdf", {}));
  EXPECT_NE(source.LastError().find("cannot create"), std::string::npos) << source.LastError();
  EXPECT_EQ(PlateNames(*doc.plates), before);
}

// "PDF File": the pages in print order, grouped into files as "Where:"
// says; each file checked by qpdf and its pages counted by poppler.
TEST(LayoutPrintSource, PdfFilesFollowWhere) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  Document doc;
  LayoutPrintSource source(doc.set);
  struct Case {
    int where;
    bool asColor;
    std::vector<std::pair<std::string, int>> files;  // name, pages
  };
  const Case cases[] = {
      {0, false, {{"out.pdf", 3}}},
      {1, false, {{"out.1.pdf", 1}, {"out.2.pdf", 2}}},
      {2, false, {{"out.1.pdf", 1}, {"out.2.Cyan.pdf", 1}, {"out.2.Gold.pdf", 1}}},
      {0, true, {{"out.pdf", 2}}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const fs::path dir = platform::PrivateTempFolder() / ("pdf-files-" + std::to_string(run++));
    fs::create_directories(dir);
    LayoutPrintSource::PdfFileOptions options;
    options.layouts = {0, -1};
    options.colours = {"Cyan", "Magenta", "Gold"};
    options.allTypeAsColor = c.asColor;
    options.where = c.where;
    options.target = dir / "out.pdf";
    std::vector<fs::path> written;
    ASSERT_TRUE(source.WritePdfFiles(options, written)) << source.LastError();
    std::vector<std::pair<std::string, int>> got;
    for (const fs::path& f : written) {
      const auto check = RunCommand("qpdf --check " + Quote(f.string()));
      EXPECT_EQ(check.status, 0) << check.out;
      const auto info = RunCommand("pdfinfo " + Quote(f.string()));
      std::smatch m;
      const int pages = std::regex_search(info.out, m, std::regex("\nPages: +([0-9]+)\n")) ? std::stoi(m[1]) : -1;
      got.emplace_back(f.filename().string(), pages);
    }
    EXPECT_EQ(got, c.files);
    std::size_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(dir)) onDisk += entry.is_regular_file();
    EXPECT_EQ(onDisk, c.files.size()) << "no other file left beside them";
    EXPECT_EQ(PlateNames(*doc.plates), (std::vector<std::string>{"", "Gold"}));
  }

  // Nothing to write, or a file that cannot be made after one was: an
  // error, and no file of the call is left.
  const fs::path dir = platform::PrivateTempFolder() / "pdf-files-bad";
  fs::create_directories(dir);
  LayoutPrintSource::PdfFileOptions options;
  options.layouts = {7};
  options.target = dir / "out.pdf";
  std::vector<fs::path> written;
  EXPECT_FALSE(source.WritePdfFiles(options, written));
  EXPECT_EQ(source.LastError(), "no page to write");
  options.layouts = {0, 1};
  options.colours = {"Gold"};
  options.where = 2;
  fs::create_directories(dir / "out.2.Gold.pdf");
  EXPECT_FALSE(source.WritePdfFiles(options, written));
  EXPECT_NE(source.LastError().find("out.2.Gold.pdf"), std::string::npos) << source.LastError();
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(fs::exists(dir / "out.1.pdf")) << "the first file is taken back";

  // Plates whose safe names meet: refused rather than one file replacing
  // the other.
  CPageLayout* clash = doc.set.InsertLayout(2, 100, 100, nullptr);
  Put(*clash, 4, {"Go/ld", "Cyan", "Go_ld"});
  clash->UpdatePlateColors();
  options.layouts = {2};
  options.colours = {"Go/ld", "Cyan", "Go_ld"};
  EXPECT_FALSE(source.WritePdfFiles(options, written));
  EXPECT_NE(source.LastError().find("out.3.Go_ld.pdf"), std::string::npos) << source.LastError();
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(fs::exists(dir / "out.3.Go_ld.pdf"));
  EXPECT_FALSE(fs::exists(dir / "out.3.Cyan.pdf"));
}

// A one-page work file whose content stream (object 9) lies between two
// large objects: what opening the file reads stays far from it, so that
// writing the sheet reads its bytes from the disk.
test::RawWorkFile PaddedWorkFile(const std::string& content, int width = 200) {
  test::RawWorkFile raw;
  const std::string size = std::to_string(width) + " 100";
  raw.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + "] /Contents 9 0 R >>";
  raw.objects[5] = "<< /PageSize [" + size + "] /PageOffset [1 0 0 1 0 0] /TrimInfo [0 0 0 0 0] /BBox [0 0 " + size +
                   "] /UsedSeparations [/Cyan] >>";
  raw.streams[8] = {"", std::string(100000, ' ')};
  raw.streams[9] = {"", content};
  raw.streams[10] = {"", std::string(100000, ' ')};
  return raw;
}

// Overwrites the header of object `number` in place, its file's time kept:
// a file damaged where it stands, which no look at the disk can tell.
void LoseObjectInPlace(const std::string& path, int number) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::string bytes = pdfio_test::ReadAll(path);
  const std::string header = "\n" + std::to_string(number) + " 0 obj";
  const std::size_t at = bytes.find(header);
  ASSERT_NE(at, std::string::npos);
  std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<std::streamoff>(at + 1))
      << std::string(header.size() - 1, 'x');
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// "PDF File" over a placed page of a work file that changes on disk after
// the set read it: nothing is written while the file is not the one read,
// and the reason names it with what to do; a file whose pages still fit is
// read anew, and the next output writes its new content. A content stream
// lost where it stands (the file's time kept) stops the write naming the
// file and the page, never a blank page.
TEST(LayoutPrintSource, AChangedWorkFileWritesNothingAndSaysWhy) {
  REQUIRE_TOOL("qpdf", "qpdf");
  const fs::path dir = platform::PrivateTempFolder() / "changed-work-file";
  fs::create_directories(dir);
  const std::string drawn = "0 g 10 10 50 50 re f", redrawn = "0 g 20 20 30 30 re f";
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::string says;      // empty: written at once
    std::string written;   // the content written the next time; empty: refused again
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, "", drawn},
      {"written anew, its pages the same",
       [&](const std::string&) { test::WriteRawWorkFile(dir, "work", PaddedWorkFile(redrawn)); },
       "has been read anew, as its pages still fit the job: print again", redrawn},
      {"written anew, its page wider",
       [&](const std::string&) { test::WriteRawWorkFile(dir, "work", PaddedWorkFile(drawn, 300)); },
       "no longer holds the pages the job placed: put back the file the job was made with", ""},
      {"its content lost in place", [](const std::string& path) { LoseObjectInPlace(path, 9); },
       "page 1 of the work file \"<path>\" is damaged (syntax error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = fs::canonical(test::WriteRawWorkFile(dir, "work", PaddedWorkFile(drawn))).string();
    std::string says = c.says;
    if (const std::size_t at = says.find("<path>"); at != std::string::npos) says.replace(at, 6, path);
    CPageLayoutSet set;
    ASSERT_TRUE(set.AddWorkFile(path, 1, 0));
    set.InsertLayout(0, 100, 100, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    set.AddElementToCurrent(
        ElementRef(new CPageElement(CPageElement::Placed{}, &set, 1, 0, 2, 10, 10, 70, 35, 0, 0, 0)));
    c.change(path);
    LayoutPrintSource source(set);
    LayoutPrintSource::PdfFileOptions options;
    options.layouts = {0};
    options.target = dir / "sheets.pdf";
    std::vector<fs::path> written;
    fs::remove(options.target);
    if (!says.empty()) {
      EXPECT_FALSE(source.WritePdfFiles(options, written));
      EXPECT_NE(source.LastError().find(says), std::string::npos) << source.LastError();
      EXPECT_NE(source.LastError().find("\"" + path + "\""), std::string::npos) << "names the file";
      EXPECT_FALSE(fs::exists(options.target));
      EXPECT_TRUE(written.empty());
    }
    // The next output: written with the file's content, or refused again.
    const bool again = source.WritePdfFiles(options, written);
    EXPECT_EQ(again, !c.written.empty()) << source.LastError();
    if (again) {
      const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + Quote(options.target.string()) + " -");
      EXPECT_NE(qdf.out.find(c.written), std::string::npos) << qdf.out;
    } else {
      EXPECT_FALSE(fs::exists(options.target));
    }
  }
}

}  // namespace
