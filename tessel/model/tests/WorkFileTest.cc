/*
 * Tests how CWorkFile reads work files and refuses damaged ones. Files are opened either through
 * the reference-counted registry (OpenWorkFile / ReleaseWorkFile) or as private objects with Open
 * flags. The tests check the page geometry, plates, separations, screens and colour alternates
 * read from the metadata. Damaged, unstamped or non-PDF input must be refused with a specific
 * error, leaving no registration, open descriptor or operand stack entry behind. Later tests cover
 * how a change on disk is noticed and when a changed file may be read anew. Each test writes its
 * fixtures into a folder of its own. TearDown requires every opened file to be released and the
 * PDFIO stack to be empty, so each test releases what it opens.
 */
#include "tessel/model/WorkFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "pdfio/Document.h"
#include "pdfio/Error.h"
#include "pdfio/Stack.h"
#include "tessel/model/WorkFileMessage.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::RawWorkFile;
using workfile_fixtures::WorkFile;

// Converts points to millimetres: a 595.28 pt wide page is expected as 595.28 * k.
constexpr double k = kMillimetresPerPoint;

// Counts the entries of /proc/self/fd. The count is taken before and after an open, so a
// descriptor left open shows up as a difference. The iterator's own descriptor is in both counts.
int OpenDescriptors() {
  int n = 0;
  for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

std::vector<std::string> Names(const PlateColorList& list) {
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c->name);
  return names;
}

std::vector<std::string> Screens(const ScreenList& list) {
  std::vector<std::string> out;
  // Format(true) gives strings like "1 \"Cyan\" 133 15": the name in quotes, then the frequency
  // and angle.
  for (const CScreen& s : list) out.push_back(s.Format(true));
  return out;
}

class WorkFileTest : public testing::Test {
protected:
  void TearDown() override {
    // Runs after every test, so any test that leaves a file registered or entries on the stack
    // fails here.
    EXPECT_TRUE(RegisteredWorkFilePaths().empty()) << "a work file stayed registered";
    EXPECT_EQ(PDFIO::StackCount(), 0) << "the operand stack was left with entries";
  }

  // Opens through the registry, expecting success.
  CWorkFile* Open(const std::string& path) {
    CWorkFile* file = nullptr;
    // On failure the test is marked failed and nullptr comes back, which is why callers ASSERT_NE
    // on the result.
    EXPECT_EQ(OpenWorkFile(path, file), 0) << path;
    return file;
  }

  std::string Fixture(const std::string& name) { return test::WriteWorkFixture(folder_, name, test::StandardFixture(name)); }
  std::string Write(const std::string& name, const WorkFile& file) { return test::WriteWorkFixture(folder_, name, file); }
  std::string Raw(const std::string& name, const RawWorkFile& file) { return test::WriteRawWorkFile(folder_, name, file); }

  // Each test object gets a fresh folder, so fixtures written under one name never meet those of
  // another test.
  fs::path folder_ = test::NewFixtureFolder();
};

TEST_F(WorkFileTest, CompositePage) {
  CWorkFile* file = Open(Fixture("composite"));
  ASSERT_NE(file, nullptr);
  // One Open through the registry gives a reference count of 1.
  EXPECT_EQ(file->refCount, 1);
  EXPECT_TRUE(file->IsDocumentOpen());
  ASSERT_EQ(file->workPages.size(), 1u);
  EXPECT_TRUE(file->separationPages.empty());
  const CWorkPage& page = *file->workPages[0];
  EXPECT_DOUBLE_EQ(page.width, 595.28 * k);
  EXPECT_DOUBLE_EQ(page.height, 841.89 * k);
  EXPECT_EQ(page.pageNumber, 1);
  EXPECT_EQ(page.index, 0);
  EXPECT_EQ(page.file, file);
  EXPECT_EQ(page.plate, nullptr);
  // The boxes turn y downwards from the page's top edge.
  EXPECT_EQ(page.hasTrimBox, 1);
  EXPECT_DOUBLE_EQ(page.trimBox.x0, 28.35 * k);
  // The trim's top in PDF, 813.54 pt from the bottom, becomes height - 813.54 * k measured from
  // the top.
  EXPECT_DOUBLE_EQ(page.trimBox.y0, page.height - 813.54 * k);
  EXPECT_DOUBLE_EQ(page.trimBox.x1, 566.93 * k);
  EXPECT_DOUBLE_EQ(page.trimBox.y1, page.height - 28.35 * k);
  EXPECT_DOUBLE_EQ(page.boundingBox.y0, page.height - 821.89 * k);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.pageOffset[i], identity[i]);
  // /DeviceRGB stands for the four process colorants.
  EXPECT_EQ(Names(file->separationColors),
            (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "PANTONE 185 C"}));
  // The numbers are positions in separationColors: Cyan through PANTONE 185 C are 0 to 4.
  EXPECT_EQ(page.usedSeparations, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(file->plateColors.empty());
  // The "Default" halftone is no colorant of the page; of [150 45 0 0]
  // only the 0 0 pair counts.
  EXPECT_EQ(Screens(file->screens), (std::vector<std::string>{"1 \"\" 0 0"}));
  EXPECT_EQ(file->pageKinds, CWorkFile::kHasCompositePages);
  double w, h;
  // The trim size is the trim box's extent: 566.93 - 28.35 = 538.58 wide and 813.54 - 28.35 =
  // 785.19 high, times k.
  EXPECT_EQ(file->GetPageGeometry(w, h), CWorkFile::kFixedTrim);
  EXPECT_DOUBLE_EQ(w, 538.58 * k);
  EXPECT_DOUBLE_EQ(h, 785.19 * k);
  EXPECT_TRUE(file->GetFirstPageSize(w, h));
  EXPECT_DOUBLE_EQ(h, 841.89 * k);
  CPlateColor color;
  page.GetPlateColor(color, nullptr);
  EXPECT_EQ(color.kind, CPlateColor::kSeparationList);
  EXPECT_EQ(color.names.size(), 5u);
  // The last release returns 0 remaining references and sets the caller's pointer to nullptr.
  EXPECT_EQ(ReleaseWorkFile(file), 0);
  EXPECT_EQ(file, nullptr);
}

TEST_F(WorkFileTest, SeparatedPages) {
  CWorkFile* file = Open(Fixture("separated"));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->workPages.size(), 4u);
  EXPECT_EQ(Names(file->plateColors), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
  for (int i = 0; i < 4; ++i) {
    // Work page i points to plate i, in the order the plates were read.
    EXPECT_EQ(file->workPages[i]->plate, file->plateColors[i].get());
    EXPECT_TRUE(file->workPages[i]->usedSeparations.empty());
  }
  EXPECT_TRUE(file->separationColors.empty());
  EXPECT_EQ(file->pageKinds, CWorkFile::kHasSeparatedPages);
  // Each page's halftone takes its plate's name; the 0 0 pair adds the
  // plate's default screen, which sorts first among that plate's screens.
  EXPECT_EQ(Screens(file->screens),
            (std::vector<std::string>{"1 \"Cyan\" 0 0", "1 \"Cyan\" 133 15", "1 \"Magenta\" 0 0",
                                      "1 \"Magenta\" 133 15", "1 \"Yellow\" 0 0", "1 \"Yellow\" 133 15",
                                      "1 \"Black\" 0 0", "1 \"Black\" 133 15"}));
  CPlateColor color;
  file->workPages[1]->GetPlateColor(color, nullptr);
  EXPECT_EQ(color.name, "Magenta");
  EXPECT_EQ(color.kind, CPlateColor::kMagenta);
  ReleaseWorkFile(file);
}

TEST_F(WorkFileTest, TrimStates) {
  CWorkFile* mixed = Open(Fixture("mixed-trim"));
  ASSERT_NE(mixed, nullptr);
  double w, h;
  EXPECT_EQ(mixed->GetPageGeometry(w, h), CWorkFile::kMixedTrim);
  ASSERT_EQ(mixed->workPages.size(), 2u);
  const CWorkPage& second = *mixed->workPages[1];
  EXPECT_EQ(second.pageNumber, 2);
  EXPECT_DOUBLE_EQ(second.width, 420.94 * k);
  EXPECT_DOUBLE_EQ(second.trimBox.y0, second.height - 581.1 * k);
  // The page offset is kept as the PDF gives it.
  EXPECT_EQ(second.pageOffset[1], 1);
  // The offset is compared with the raw 595.28, not 595.28 * k: it is not converted to
  // millimetres.
  EXPECT_EQ(second.pageOffset[4], 595.28);
  ReleaseWorkFile(mixed);

  // Only "mixed" exactly is mixed; other texts mean no common trim.
  for (const char* text : {"Mixed", "none", ""}) {
    RawWorkFile raw;
    // Replaces only the document's /TrimInfo text. A comparison that ignored case would wrongly
    // treat "Mixed" as mixed.
    raw.objects[4] = std::string("<< /Count 1 /TrimInfo (") + text + ") /Pages [5 0 R 1 (C)] >>";
    CWorkFile* file = Open(Raw("trim", raw));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetPageGeometry(w, h), CWorkFile::kNoTrim) << text;
    ReleaseWorkFile(file);
  }
}

TEST_F(WorkFileTest, PageWithoutTrimBoxIsAllZero) {
  RawWorkFile raw;
  // The first /TrimInfo value 0 means no trim box, so the other four values are ignored.
  raw.objects[5] =
      "<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0 10 10 190 90] /BBox [5 5 195 95]"
      " /UsedSeparations [/Black] >>";
  CWorkFile* file = Open(Raw("no-trim-box", raw));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->workPages[0]->hasTrimBox, 0);
  // The trim box is all zero rather than the given values.
  EXPECT_EQ(file->workPages[0]->trimBox, (DRect{0, 0, 0, 0}));
  ReleaseWorkFile(file);
}

TEST_F(WorkFileTest, SeparationNames) {
  struct Case {
    const char* pagesEntry;  // the text of /Pages [5 0 R 1 (...)]
    const char* used;        // /UsedSeparations
    std::vector<std::string> plates, separations;
    std::vector<int> usedPositions;
  };
  const Case cases[] = {
      // The four process colorants once each, in their order.
      {"C", "[/DeviceRGB /Cyan /devicergb]", {}, {"Cyan", "Magenta", "Yellow", "Black"}, {0, 1, 2, 3}},
      {"C", "[/Spot#201 /Cyan /spot#201 7 (Black)]", {}, {"Spot 1", "Cyan"}, {0, 1}},
      // Escapes are the parser's business: "#23" is "#", which stays a "#".
      {"C", "[/A#2341]", {}, {"A#41"}, {0}},
      // A type mark alone is the black plate.
      {"S", "[]", {"Black"}, {}, {}},
      {"SPANTONE 185 C", "[]", {"PANTONE 185 C"}, {}, {}},
  };
  for (const Case& c : cases) {
    RawWorkFile raw;
    // The text after "1 (" marks the page's kind. "C" pages list separations, and "S" pages are
    // plates named by the rest of the text.
    raw.objects[4] = std::string("<< /Count 1 /TrimInfo (none) /Pages [5 0 R 1 (") + c.pagesEntry + ")] >>";
    raw.objects[5] = std::string("<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0 0 0 0 0]") +
                     " /BBox [0 0 200 100] /UsedSeparations " + c.used + " >>";
    CWorkFile* file = Open(Raw("names", raw));
    ASSERT_NE(file, nullptr) << c.used;
    EXPECT_EQ(Names(file->plateColors), c.plates) << c.used;
    EXPECT_EQ(Names(file->separationColors), c.separations) << c.used;
    // The used positions index separationColors.
    EXPECT_EQ(file->workPages[0]->usedSeparations, c.usedPositions) << c.used;
    ReleaseWorkFile(file);
  }
}

TEST_F(WorkFileTest, HalftonesOfTheSeparations) {
  CWorkFile* file = Open(Fixture("halftone-type5"));
  ASSERT_NE(file, nullptr);
  // The type 5 components that are separations of the page count; the
  // /Default one does not; of the /ScreenList only the 0 0 pair.
  EXPECT_EQ(Screens(file->screens),
            (std::vector<std::string>{"1 \"Cyan\" 133 15", "1 \"Magenta\" 133 75", "1 \"\" 0 0"}));
  ReleaseWorkFile(file);
}

TEST_F(WorkFileTest, AllPagesDescription) {
  CWorkFile* file = Open(Fixture("all-pages-info"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Names(file->plateColors), (std::vector<std::string>{"Cyan", "PANTONE 185 C"}));
  // Screens come from the description alone; no page's halftones are read.
  EXPECT_EQ(Screens(file->screens),
            (std::vector<std::string>{"1 \"Cyan\" 133 15", "1 \"PANTONE 185 C\" 150 45"}));
  ASSERT_EQ(file->separationPages.size(), 2u);
  const CWorkPage& first = *file->separationPages[0];
  const CWorkPage& second = *file->separationPages[1];
  EXPECT_EQ(first.isSeparationPage, 1);
  // Plate numbers are positions in plateColors: 0 is Cyan and 1 is PANTONE 185 C.
  EXPECT_EQ(first.plates, (std::vector<int>{0}));
  EXPECT_EQ(first.pageNumber, 1);
  EXPECT_EQ(first.boundingBox, file->workPages[0]->boundingBox);
  EXPECT_EQ(second.plates, (std::vector<int>{0, 1}));
  EXPECT_EQ(second.pageNumber, 2);
  EXPECT_DOUBLE_EQ(second.height, 841.89 * k);
  EXPECT_DOUBLE_EQ(second.trimBox.x0, 28.35 * k);
  // Entries read from the description have an all-zero page offset, not the identity.
  for (double v : second.pageOffset) EXPECT_EQ(v, 0);
  // The logical box of work page 2 (page number 2) is separation page 1's.
  EXPECT_EQ(file->workPages[1]->GetLogicalBox(), second.boundingBox);
  // Information dictionaries of both kinds of entry.
  EXPECT_EQ(second.GetInfoDict().Type(), PDFOBJ_DICT);
  // The first entry and PDF page 0 share one information dictionary.
  EXPECT_EQ(first.GetInfoDict().DictValue(), file->GetPageInfo(0).DictValue());
  ReleaseWorkFile(file);
}

TEST_F(WorkFileTest, SummaryAndClosedLoads) {
  WorkFile ten;
  for (int i = 0; i < 10; ++i) {
    workfile_fixtures::Page page;
    page.sourcePage = i + 1;
    page.halftones = {{"", 150, 45}};
    // Pages alternate between Black and Cyan, starting with Black, and only the first page is 300
    // wide.
    page.plate = i % 2 ? "Cyan" : "Black";
    ten.pages.push_back(page);
  }
  ten.pages[0].width = 300;
  const std::string path = Write("ten", ten);

  CWorkFile summary;
  // The summary load reads counts, plates and screens without making page records. It is also not
  // registered, so its reference count stays 0.
  EXPECT_EQ(summary.Open(CWorkFile::kSummaryOnly | CWorkFile::kCloseAfterReading, path), 0);
  EXPECT_TRUE(summary.workPages.empty());
  EXPECT_EQ(summary.workPageCount, 10);
  double w, h;
  EXPECT_TRUE(summary.GetFirstPageSize(w, h));
  EXPECT_DOUBLE_EQ(w, 300 * k);
  EXPECT_EQ(summary.GetPageGeometry(w, h), CWorkFile::kFixedTrim);
  // Plates appear in the order the pages first use them, so page 0's Black comes first.
  EXPECT_EQ(Names(summary.plateColors), (std::vector<std::string>{"Black", "Cyan"}));
  // Two plates, each with a 150 45 screen and a default 0 0 screen, give 4 screens.
  EXPECT_EQ(summary.screens.size(), 4u);
  EXPECT_EQ(summary.pageKinds, CWorkFile::kHasSeparatedPages);
  EXPECT_FALSE(summary.IsDocumentOpen());
  EXPECT_EQ(summary.refCount, 0);
  EXPECT_EQ(summary.path, path);

  // Closed after reading: the records stay, the PDF values are gone.
  CWorkFile closed;
  EXPECT_EQ(closed.Open(CWorkFile::kCloseAfterReading, path), 0);
  EXPECT_EQ(closed.workPages.size(), 10u);
  EXPECT_FALSE(closed.IsDocumentOpen());
  // Closing after reading keeps the page records but drops what needs the PDF. The info dictionary
  // is null and there is no preview.
  EXPECT_TRUE(closed.workPages[3]->GetInfoDict().IsNull());
  EXPECT_EQ(closed.workPages[3]->GetPreview(10, 10), nullptr);
}

TEST_F(WorkFileTest, ErrorsLeaveNothingBehind) {
  struct Case {
    const char* fixture;
    int error;
  };
  const Case cases[] = {
      {"no-stamp", PDFIO_ERR_NOT_WORK_FILE},   {"missing-docinfo", PDFIO_ERR_TYPE},
      {"missing-doc-triminfo", PDFIO_ERR_TYPE}, {"missing-page-size", PDFIO_ERR_TYPE},
      {"missing-page-offset", PDFIO_ERR_TYPE},  {"short-pages", PDFIO_ERR_RANGE},
  };
  for (const Case& c : cases) {
    const std::string path = Fixture(c.fixture);
    const int descriptors = OpenDescriptors();
    // The pointer starts out non-null so that the test proves a failed open writes nullptr into
    // it.
    CWorkFile* file = reinterpret_cast<CWorkFile*>(1);
    EXPECT_EQ(OpenWorkFile(path, file), c.error) << c.fixture;
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(RegisteredWorkFilePaths().empty()) << c.fixture;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.fixture << ": a file stayed open";
    // A private object holds only its path afterwards.
    CWorkFile own;
    // The private object also fails, and afterwards holds only its path: no pages, colours,
    // screens or count.
    EXPECT_EQ(own.Open(0, path), c.error);
    EXPECT_EQ(own.path, path);
    EXPECT_TRUE(own.workPages.empty() && own.plateColors.empty() && own.separationColors.empty() &&
                own.screens.empty());
    EXPECT_EQ(own.workPageCount, 0);
    EXPECT_FALSE(own.IsDocumentOpen());
  }
}

TEST_F(WorkFileTest, DamagedMetadata) {
  struct Case {
    const char* what;
    int object;
    std::string body;
    int error;
  };
  // These page entries lack /UsedSeparations. A composite page without separations is refused as
  // not a work file.
  const std::string info = "<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0 0 0 0 0] /BBox [0 0 200 100]";
  const Case cases[] = {
      // Counts are checked against the entries before anything is sized by them.
      {"huge count", 4, "<< /Count 2000000000 /TrimInfo (none) /Pages [5 0 R 1 (C)] >>", PDFIO_ERR_RANGE},
      {"negative count", 4, "<< /Count -1 /TrimInfo (none) /Pages [5 0 R 1 (C)] >>", PDFIO_ERR_RANGE},
      {"count not a number", 4, "<< /Count (1) /TrimInfo (none) /Pages [5 0 R 1 (C)] >>", PDFIO_ERR_TYPE},
      {"trim info of a wrong type", 4, "<< /Count 1 /TrimInfo 7 /Pages [5 0 R 1 (C)] >>", PDFIO_ERR_TYPE},
      {"pages not an array", 4, "<< /Count 1 /TrimInfo (none) /Pages 5 0 R >>", PDFIO_ERR_TYPE},
      {"page number not an integer", 4, "<< /Count 1 /TrimInfo (none) /Pages [5 0 R (1) (C)] >>", PDFIO_ERR_TYPE},
      {"plate text too long", 4,
       "<< /Count 1 /TrimInfo (none) /Pages [5 0 R 1 (S" + std::string(600, 'x') + ")] >>", PDFIO_ERR_RANGE},
      {"page offset too short", 5, "<< /PageSize [200 100] /PageOffset [1 0 0] /TrimInfo [0] /BBox [0 0 1 1] >>",
       PDFIO_ERR_RANGE},
      {"bbox of names", 5, "<< /PageSize [200 100] /PageOffset [1 0 0 1 0 0] /TrimInfo [0] /BBox [/a /b /c /d] >>",
       PDFIO_ERR_TYPE},
      {"composite page without separations", 5, info + " >>", PDFIO_ERR_NOT_WORK_FILE},
      {"page info missing", 5, "null", PDFIO_ERR_TYPE},
      // /Count promises a page that the page tree does not have.
      {"page tree shorter than count", 2, "<< /Type /Pages /Kids [] /Count 0 >>", PDFIO_ERR_TYPE},
      {"page tree cycle", 2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", PDFIO_ERR_SYNTAX},
      {"page tree without kids", 2, "<< /Type /Pages /Count 1 >>", PDFIO_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    RawWorkFile raw;
    raw.objects[c.object] = c.body;
    CWorkFile* file = nullptr;
    EXPECT_EQ(OpenWorkFile(Raw("damaged", raw), file), c.error) << c.what;
    EXPECT_EQ(file, nullptr);
  }
}

// The colour spaces of a page (page 2 of two here): one that reaches a
// reference loop is damage, which the sheet output would meet when it
// copies the space, and the file is
// refused as the window and tessel-impose open it (the registry's full
// load and the panes' summary load), the message naming the page. A space
// that only cannot be evaluated, or that refers to a missing object,
// loads without an alternate.
TEST_F(WorkFileTest, DamagedColourSpacesRefuseTheFileNamingThePage) {
  // A type 4 function with one input and four outputs, as a CMYK alternate needs.
  const std::string calculator = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]";
  struct Case {
    const char* what;
    std::map<int, std::string> objects;
    std::map<int, std::pair<std::string, std::string>> streams;
    int error;       // 0: it loads
    bool alternate;  // when it loads: Gold has the function's alternate
  };
  // The three damaged cases reach a reference loop and must fail with PDFIO_ERR_INVALID. The other
  // three load, and only the sound function leaves an alternate for Gold.
  const Case cases[] = {
      {"function that refers to itself", {{22, "22 0 R"}}, {}, PDFIO_ERR_INVALID, false},
      {"two objects that refer to each other", {{22, "23 0 R"}, {23, "22 0 R"}}, {}, PDFIO_ERR_INVALID, false},
      {"function whose domain refers to itself",
       {{24, "24 0 R"}},
       {{22, {"/FunctionType 4 /Domain 24 0 R /Range [0 1 0 1 0 1 0 1]", "{0 0 0}"}}},
       PDFIO_ERR_INVALID,
       false},
      {"sound function", {}, {{22, {calculator, "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}"}}}, 0, true},
      {"function that cannot run", {}, {{22, {calculator, "{pop 0 0 0 -9223372036854775808 -1 idiv}"}}}, 0, false},
      {"missing function", {}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawWorkFile raw;
    // A second page, object 6, uses /CS0. That is the separation Gold, whose tint function is
    // object 22.
    raw.objects[2] = "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>";
    raw.objects[4] = "<< /Count 2 /TrimInfo (none) /Pages [5 0 R 1 (C) 5 0 R 2 (C)] >>";
    raw.objects[6] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /ColorSpace << /CS0 7 0 R >> >> >>";
    raw.objects[7] = "[/Separation /Gold /DeviceCMYK 22 0 R]";
    // insert does not overwrite existing keys. Each case's objects are new numbers (22 to 24), so
    // this is fine.
    raw.objects.insert(c.objects.begin(), c.objects.end());
    raw.streams = c.streams;
    const std::string path = Raw("spaces", raw);
    CWorkFile* file = nullptr;
    ASSERT_EQ(OpenWorkFile(path, file), c.error);
    if (c.error == 0) {
      EXPECT_EQ(file->plateAlternates.count("Gold"), c.alternate ? 1u : 0u);
      if (c.alternate) {
        // At tint 1 the program leaves 0.1, 0.3 and 0.9 from the three multiplications, then 0.
        // That is the CMYK alternate {0.1, 0.3, 0.9, 0}.
        EXPECT_EQ(file->plateAlternates.at("Gold"), (CmykAlternate{0.1, 0.3, 0.9, 0}));
      }
      ReleaseWorkFile(file);
      continue;
    }
    CWorkFile summary;
    // The summary load fails with the same error and records the damaged page as 2.
    EXPECT_EQ(summary.Open(CWorkFile::kSummaryOnly | CWorkFile::kCloseAfterReading, path), c.error);
    EXPECT_EQ(summary.failedPage, 2);
    const std::string reason =
        std::string("its page 2 is damaged (") + PDFIO::ErrorText(static_cast<PDFIO_ERROR_CODE>(c.error)) + ")";
    EXPECT_EQ(WorkFileFailureMessage(path, c.error),
              "The work file \"" + path + "\" cannot be opened: " + reason + ".");
    // NotAdded's line gives the path and the same reason as the full message.
    EXPECT_EQ(NotAdded(path, c.error).Line(), path + ": " + reason);
  }
  // A failure outside the pages names none.
  CWorkFile own;
  EXPECT_EQ(own.Open(0, Fixture("missing-docinfo")), PDFIO_ERR_TYPE);
  // failedPage stays 0 when the failure is in document-level metadata.
  EXPECT_EQ(own.failedPage, 0);
}

TEST_F(WorkFileTest, NestedPageTree) {
  RawWorkFile raw;
  raw.objects[2] = "<< /Type /Pages /Kids [6 0 R] /Count 1 >>";
  raw.objects[6] = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>";
  // The halftone sits in an ExtGState of a page below an intermediate Pages node. Finding it shows
  // the reader descends the tree.
  raw.objects[3] = "<< /Type /Page /Parent 6 0 R /Resources << /ExtGState << /G << /HT << /HalftoneType 1"
                   " /Frequency 120 /Angle 30 >> >> >> >> >>";
  // The page is plate Cyan, so its halftone screen is named Cyan.
  raw.objects[4] = "<< /Count 1 /TrimInfo (none) /Pages [5 0 R 1 (SCyan)] >>";
  CWorkFile* file = Open(Raw("nested", raw));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Screens(file->screens), (std::vector<std::string>{"1 \"Cyan\" 120 30"}));
  ReleaseWorkFile(file);
}

TEST_F(WorkFileTest, DamagedAllPages) {
  // One valid colour and screen entry each, plus entries that do not parse: a text that is not a
  // colour, a bare 5 and an empty screen text.
  const char* colors = "/Colors [(1 (Cyan) 0 1 0 0 0 0) (not a colour) 5] /ScreenList [(1 (Cyan) 133 15) ()]";
  struct Case {
    const char* what;
    std::string allPages;
    int error;
  };
  const Case cases[] = {
      {"good", std::string("<< /Count 1 ") + colors + " /AllPages [0 1] >>", 0},
      {"count beyond the entries", "<< /Count 2 /AllPages [0 1] >>", PDFIO_ERR_RANGE},
      {"entry index outside the pages", "<< /Count 1 /AllPages [1 1] >>", PDFIO_ERR_RANGE},
      {"plate index outside the pages",
       "<< /Count 1 /AllPages [<< /PageSize [1 1] /TrimInfo [0] /BBox [0 0 1 1] /Plates [0 3] >> 1] >>",
       PDFIO_ERR_RANGE},
      {"no /AllPages", "<< /Count 0 >>", PDFIO_ERR_TYPE},
      {"not a dictionary", "[1 2]", PDFIO_ERR_TYPE},
  };
  for (const Case& c : cases) {
    RawWorkFile raw;
    raw.objects[6] = c.allPages;
    raw.trailer = "/WQ5DocInfo 4 0 R /WQ5AllPagesInfo 6 0 R";
    CWorkFile* file = nullptr;
    EXPECT_EQ(OpenWorkFile(Raw("all-pages", raw), file), c.error) << c.what;
    // A failed open leaves file null, so only the good case reaches the checks below.
    if (!file) continue;
    // Texts that do not parse are passed over.
    EXPECT_EQ(Names(file->plateColors), (std::vector<std::string>{"Cyan"}));
    EXPECT_EQ(Screens(file->screens), (std::vector<std::string>{"1 \"Cyan\" 133 15"}));
    ReleaseWorkFile(file);
  }
}

TEST_F(WorkFileTest, RegistrySharesOneObjectPerFile) {
  const std::string path = Fixture("composite");
  fs::create_symlink(path, folder_ / "link.pdf");
  CWorkFile* a = Open(path);
  // A symlink reached through "." resolves to the same canonical path, so the registry hands back
  // the same object.
  CWorkFile* b = Open((folder_ / "." / "link.pdf").string());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(a->path, fs::canonical(path).string());
  // Releasing one of two references returns 1 and keeps the file registered and open.
  EXPECT_EQ(ReleaseWorkFile(b), 1);
  EXPECT_EQ(RegisteredWorkFilePaths().size(), 1u);
  EXPECT_TRUE(a->IsDocumentOpen());
  EXPECT_EQ(ReleaseWorkFile(a), 0);
  EXPECT_TRUE(RegisteredWorkFilePaths().empty());

  // Names that differ in letter case are different files here.
  fs::copy_file(path, folder_ / "Composite.pdf");
  CWorkFile* lower = Open(path);
  CWorkFile* upper = Open((folder_ / "Composite.pdf").string());
  // Paths are compared by exact case, so the copy is a separate registered file.
  EXPECT_NE(lower, upper);
  ReleaseWorkFile(lower);
  ReleaseWorkFile(upper);

  // A file the registry does not hold is left alone.
  CWorkFile own;
  CWorkFile* pointer = &own;
  // A file that is not registered is neither counted nor deleted: the result is 0 and the pointer
  // is untouched.
  EXPECT_EQ(ReleaseWorkFile(pointer), 0);
  EXPECT_EQ(pointer, &own);
}

// What a preview may show: the file still as it was read. Each change
// leaves the size alone or the inode alone, so that each part of the check
// is needed.
TEST_F(WorkFileTest, AChangeOnDiskIsSeen) {
  const std::string path = Fixture("composite");
  const std::string other = Fixture("separated");
  // The sizes must differ so that "written over" changes the size while keeping the inode.
  ASSERT_NE(fs::file_size(path), fs::file_size(other));
  struct Case {
    const char* what;
    bool current;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"unchanged", true, [] {}},
      {"a new time", false, [&] {
         // Changes only the modification time. UTIME_OMIT leaves the access time alone.
         struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"replaced by a copy", false, [&] {
         fs::copy_file(path, path + ".new");
         struct stat st {};
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         // The copy gets the original's modification time and size. Only the inode differs after
         // the rename.
         struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
         fs::rename(path + ".new", path);
       }},
      {"written over", false, [&] { fs::copy_file(other, path, fs::copy_options::overwrite_existing); }},
      {"removed", false, [&] { fs::remove(path); }},
  };
  const std::string kept = (folder_ / "kept.pdf").string();
  fs::copy_file(path, kept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an unchanged copy, because the previous case altered or removed the
    // file.
    fs::copy_file(kept, path, fs::copy_options::overwrite_existing);
    CWorkFile* file = Open(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsCurrentOnDisk());
    c.change();
    EXPECT_EQ(file->IsCurrentOnDisk(), c.current);
    ReleaseWorkFile(file);
  }
  CWorkFile closed;
  ASSERT_EQ(closed.Open(CWorkFile::kCloseAfterReading, kept), 0);
  // A file closed after reading is never current on disk.
  EXPECT_FALSE(closed.IsCurrentOnDisk());
}

// The decoded content of PDF page `index` of an open work file.
std::string PageContent(CWorkFile& file, int index) {
  PDFIO::Object page;
  file.Document()->GetPage(page, index);
  PDFIO::Object::Resolve(page);
  PDFIO::Object contents;
  page.Lookup(contents, PDFIO::Atom(PDFIO::NameId::kContents));
  PDFIO::Object::Resolve(contents);
  std::unique_ptr<PDFIO::Stream> stream(PDFIO::Object::OpenStream(contents, 1));
  // Reads at most 4096 bytes, enough for the fixtures' short contents.
  std::string bytes(4096, '\0');
  // Shrinks the buffer to the byte count that Read reports.
  bytes.resize(static_cast<std::size_t>(stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
  return bytes;
}

// A file that changed on disk is read anew only where its pages still fit
// what was read: then the page records (which elements hold) stay, and
// the PDF, the content and the previews are the new file's. Anything that
// moves a page, its plate or its previews' size is refused, and the file
// stays as it was read, still not current.
TEST_F(WorkFileTest, AChangedFileIsReadAnewWhereItsPagesStillFit) {
  WorkFile base;
  for (const char* plate : {"Cyan", "Black"}) {
    workfile_fixtures::Page page;
    page.plate = plate;
    page.usedSeparations.clear();
    // A 40 by 60 preview per page gives the "larger previews" case a size to differ from.
    page.previews = {{40, 60, false}};
    base.pages.push_back(page);
  }
  struct Case {
    const char* what;
    std::function<void(WorkFile&)> change;  // null: the file is removed
    int result;
  };
  const Case cases[] = {
      {"new content", [](WorkFile& f) { f.pages[0].content = "0 0 0 1 k 10 10 20 20 re f"; }, 0},
      {"another box", [](WorkFile& f) { f.pages[0].bbox[2] = 500; }, CWorkFile::kPagesChanged},
      {"another plate", [](WorkFile& f) { f.pages[1].plate = "Gold"; }, CWorkFile::kPagesChanged},
      {"another offset", [](WorkFile& f) { f.pages[1].pageOffset[4] = 3; }, CWorkFile::kPagesChanged},
      {"a page more", [](WorkFile& f) { f.pages.push_back(f.pages[1]); }, CWorkFile::kPagesChanged},
      {"larger previews", [](WorkFile& f) { f.pages[0].previews = {{80, 120, false}}; }, CWorkFile::kPagesChanged},
      {"removed", nullptr, PDFIO_ERR_IO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewritten under the same name each case, replacing the previous case's file.
    const std::string path = Write("changing", base);
    CWorkFile* file = Open(path);
    ASSERT_TRUE(file);
    const WorkPageRef first = file->workPages[0];
    // Decodes the pixels before the change, so a successful re-read must visibly drop them.
    CWorkPagePreview* preview = first->GetPreview(1, 1);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->GetPixels(), nullptr);
    WorkFile changed = base;
    if (c.change) {
      c.change(changed);
      // Overwrites the opened file's path with the changed fixture.
      Write("changing", changed);
    } else {
      fs::remove(path);
    }
    ASSERT_FALSE(file->IsCurrentOnDisk());
    EXPECT_EQ(file->ReadAnew(), c.result);
    // Only a successful re-read makes the file current again. A refused one leaves it not current.
    EXPECT_EQ(file->IsCurrentOnDisk(), c.result == 0);
    EXPECT_EQ(file->workPages[0], first) << "the page records stay";
    EXPECT_EQ(first->file, file);
    ASSERT_TRUE(file->IsDocumentOpen());
    if (c.result == 0) {
      EXPECT_EQ(PageContent(*file, 0), changed.pages[0].content);
      // After a successful re-read the old pixels are dropped, and GetPixels decodes them again
      // from the new file.
      EXPECT_FALSE(preview->HasPixels()) << "decoded from the new file when next drawn";
      EXPECT_NE(preview->GetPixels(), nullptr);
    } else {
      EXPECT_EQ(PageContent(*file, 0), base.pages[0].content) << "the file as it was read";
      EXPECT_TRUE(preview->HasPixels());
    }
    EXPECT_EQ(PDFIO::StackCount(), 0);
    ReleaseWorkFile(file);
  }
}

TEST_F(WorkFileTest, RegistryOrder) {
  const std::string good = Fixture("composite");
  std::vector<CWorkFile*> files;
  for (const char* name : {"b.pdf", "A.pdf", "c.pdf"}) {
    fs::copy_file(good, folder_ / name);
    files.push_back(Open((folder_ / name).string()));
  }
  const std::string base = fs::canonical(folder_).string() + "/";
  // Paths come sorted by byte value, so uppercase "A.pdf" sorts before "b.pdf". The folder is
  // canonical because the registry stores canonical paths.
  EXPECT_EQ(RegisteredWorkFilePaths(), (std::vector<std::string>{base + "A.pdf", base + "b.pdf", base + "c.pdf"}));
  for (CWorkFile* f : files) ReleaseWorkFile(f);
}

TEST_F(WorkFileTest, NotAWorkFile) {
  // Missing, a folder, a pipe (must not block), and outside PDFs.
  CWorkFile* file = nullptr;
  EXPECT_EQ(OpenWorkFile((folder_ / "missing.pdf").string(), file), PDFIO_ERR_IO);
  EXPECT_EQ(OpenWorkFile(folder_.string(), file), PDFIO_ERR_IO);
  const fs::path fifo = folder_ / "fifo.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The pipe has no writer, so the open must fail with PDFIO_ERR_IO rather than wait.
  EXPECT_EQ(OpenWorkFile(fifo.string(), file), PDFIO_ERR_IO);

  const fs::path corpus = test::CorpusPdfFolder();
  // Without a corpus folder, the checks on outside PDFs are skipped.
  if (corpus.empty()) GTEST_SKIP() << "no corpus (TESSEL_CORPUS or ../shared/corpus)";
  int tried = 0;
  for (auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    const int descriptors = OpenDescriptors();
    const int result = OpenWorkFile(entry.path().string(), file);
    // None carries the stamp: each is refused, whatever its state.
    EXPECT_NE(result, 0) << entry.path();
    EXPECT_EQ(file, nullptr);
    // The descriptor count must match after every refused file, whatever state the file is in.
    EXPECT_EQ(OpenDescriptors(), descriptors) << entry.path();
    EXPECT_EQ(PDFIO::StackCount(), 0) << entry.path();
    ++tried;
  }
  // Fails if the corpus folder holds no .pdf files at all.
  EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace tessel
