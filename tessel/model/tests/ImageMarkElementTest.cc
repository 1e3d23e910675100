// Image marks: files shared through the layout set's registry, use counts
// across attach and detach, clones, and MRK_IMAGE records that find their
// file beside a moved document.
#include <gtest/gtest.h>

#include <filesystem>

#include "tessel/model/ElementFactory.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::PageFixtures;

// Checks image marks against the layout set's registry of image files. Marks with the same path
// and the same value in the argument after the id share one file, whose use count is kept under
// the id of the mark that first registered it. A repeated attach or detach leaves the count
// unchanged, and a clone adds a use. Records written by Write are read back through
// ReadLayoutElement; when the stored folder is gone, the file is found by its name beside the
// document. ReadImageMarkRecord and ImageMarkRecord do the reading and writing for every test.
ElementRef ReadImageMarkRecord(CPageLayoutSet& set, const std::string& text, int* line = nullptr) {
  CKeywordReader reader;
  reader.OpenBuffer(text);
  // The leading BeginElement keyword is consumed here, before ReadLayoutElement reads the rest of
  // the record.
  reader.ReadKeyword();
  return ReadLayoutElement(&set, reader, line);
}

// Gives the record text the element writes, so that tests can compare it or read it again.
std::string ImageMarkRecord(const CLayoutElement& e) {
  std::string out;
  e.Write(out, 0);
  return out;
}

TEST(ImageMarkElement, MarksShareOneFilePerPathAndFlag) {
  PageFixtures f;
  CPageLayoutSet set;
  ElementRef a(new CImageMarkElement(&set, f.plates, 501, 0, 0, 10, 10, 0, 0, 0, 0));
  ElementRef b(new CImageMarkElement(&set, f.plates, 502, 0, 1, 30, 10, 1, 0, 0, 0));
  ElementRef c(new CImageMarkElement(&set, f.plates, 503, 1, 0, 50, 10, 0, 0, 0, 0));
  // a and b share one file and c has its own, so there are two files, and b's use is counted under
  // 501.
  ASSERT_EQ(set.ImageMarkFiles().size(), 2u);
  EXPECT_EQ(set.GetImageMarkUseCount(501), 2);
  EXPECT_EQ(set.GetImageMarkUseCount(503), 1);
  auto* first = static_cast<CImageMarkElement*>(a.get());
  auto* second = static_cast<CImageMarkElement*>(b.get());
  EXPECT_EQ(first->ImageFile().get(), second->ImageFile().get());
  EXPECT_FALSE(first->IsUnavailable());
  // b shows page 1 of the plates fixture.
  EXPECT_EQ(second->GetShownPage(true)->plate->name, "Magenta");

  // The mark that shares the file gives its use back too.
  b->DetachSource();
  EXPECT_EQ(set.GetImageMarkUseCount(501), 1);
  a->DetachSource();
  EXPECT_EQ(set.GetImageMarkUseCount(501), 0);
  // With no use left, the 501 file leaves the registry and only c's file remains.
  EXPECT_EQ(set.ImageMarkFiles().size(), 1u);
  EXPECT_NE(first->ImageFile(), nullptr) << "kept until the mark goes";
}

TEST(ImageMarkElement, AttachAndDetachCyclesLeaveTheCountsAsTheyWere) {
  PageFixtures f;
  CPageLayoutSet set;
  ElementRef a(new CImageMarkElement(&set, f.plain, 601, 0, 0, 10, 10, 0, 0, 0, 0));
  ElementRef b(new CImageMarkElement(&set, f.plain, 602, 0, 0, 10, 10, 0, 0, 0, 0));
  ASSERT_EQ(set.GetImageMarkUseCount(601), 2);
  for (int round = 0; round < 3; ++round) {
    b->AttachSource();  // a second attach holds no second use
    EXPECT_EQ(set.GetImageMarkUseCount(601), 2);
    b->DetachSource();
    // The second detach gives back nothing more.
    b->DetachSource();
    EXPECT_EQ(set.GetImageMarkUseCount(601), 1);
    EXPECT_TRUE(b->IsUnavailable());
    // AttachSource returns 1 when it takes the use back.
    EXPECT_EQ(b->AttachSource(), 1);
    EXPECT_EQ(set.GetImageMarkUseCount(601), 2);
  }
  // Through the set's own remove and reinsert, as operations do.
  CPageLayout* layout = set.InsertLayout(0, 300, 300, nullptr);
  (void)layout;
  set.SetCurrentLayout(0, nullptr, 1);
  set.AddElementToCurrent(a);
  int board = -1;
  long position = -1;
  // RemoveElement returns 1 and reports the board and position that ReinsertElement then uses to
  // put the element back.
  ASSERT_EQ(set.RemoveElement(nullptr, a->id, &board, &position), 1);
  EXPECT_EQ(set.GetImageMarkUseCount(601), 1);
  set.ReinsertElement(a, board, position);
  EXPECT_EQ(set.GetImageMarkUseCount(601), 2);
}

TEST(ImageMarkElement, APageOutsideTheFileLeavesTheMarkUnavailableButWritten) {
  PageFixtures f;
  CPageLayoutSet set;
  CImageMarkElement mark(&set, f.plain, 701, 0, 5, 10, 10, 0, 0, 0, 0);
  // Page 5 lies outside the file, yet the mark still holds a use.
  EXPECT_TRUE(mark.IsUnavailable());
  EXPECT_EQ(set.GetImageMarkUseCount(701), 1);
  // rfind at position 0 is a starts-with test. The two values after the path are written as given,
  // even for the page that is not there.
  EXPECT_EQ(ImageMarkRecord(mark).rfind("BeginElement MRK_IMAGE \"" + f.plain + "\" 0 5\r\n", 0), 0u);
}

TEST(ImageMarkElement, ACloneRegistersUnderItsOwnId) {
  PageFixtures f;
  CPageLayoutSet set;
  CImageMarkElement mark(&set, f.plates, 801, 1, 0, 10, 20, 1, 3, 4, 1);
  // The clone takes a fresh id from NextUniqueId.
  const int id = static_cast<int>(NextUniqueId());
  ElementRef copy = mark.Clone(id);
  auto* clone = static_cast<CImageMarkElement*>(copy.get());
  EXPECT_EQ(clone->id, id);
  EXPECT_EQ(clone->workFileId, static_cast<std::uint32_t>(id));
  EXPECT_EQ(clone->ImagePath(), f.plates);
  EXPECT_EQ(clone->Separated(), 1);
  // The use is counted under the original id 801, not the clone's.
  EXPECT_EQ(set.GetImageMarkUseCount(801), 2) << "the copy shares the file";
  EXPECT_EQ(ImageMarkRecord(*clone), ImageMarkRecord(mark));
}

TEST(ImageMarkElement, RecordsRoundTripAndFindTheirFileBesideTheDocument) {
  PageFixtures f;
  const fs::path folder = test::NewFixtureFolder();
  fs::copy_file(f.plates, folder / "logo.pdf");
  CPageLayoutSet set;
  // fileName gives the document folder in which a moved file is looked for.
  set.fileName = (folder / "job.tsl").string();

  PageElementValues v;
  v.x = 5;
  v.y = 6;
  v.transform.Set(1, 1, 0, 2, 1, 0);
  v.sizeType = 4;
  v.crop = {1, 2, 3, 4};
  v.group = 3;
  v.locked = 1;
  v.transparent = 1;
  CImageMarkElement mark(&set, (folder / "logo.pdf").string(), 901, 1, 2, 77, v);
  const std::string text = ImageMarkRecord(mark);
  // Positions are written with three decimals.
  EXPECT_EQ(text.rfind("BeginElement MRK_IMAGE \"" + (folder / "logo.pdf").string() + "\" 1 2\r\n  POS 5.000 6.000\r\n",
                       0),
            0u)
      << text;
  ElementRef read = ReadImageMarkRecord(set, text);
  ASSERT_TRUE(read);
  EXPECT_EQ(ImageMarkRecord(*read), text);
  // The record read back gets a new workFileId while writing the same text.
  EXPECT_NE(static_cast<CImageMarkElement*>(read.get())->workFileId, 901u) << "a fresh key";

  // Stored on another machine: a folder that is gone, Windows separators too.
  struct Case {
    std::string stored;
    bool found;
  };
  // A stored path whose file name matches logo.pdf resolves to the copy beside the document,
  // whatever its folder or separators. Another name, or an empty path, finds nothing.
  const Case cases[] = {
      {"/no/such/folder/logo.pdf", true},
      {"C:\\Marks\\logo.pdf", true},
      {"/no/such/folder/other.pdf", false},
      {"", false},
  };
  for (const Case& c : cases) {
    int line = -1;
    ElementRef e = ReadImageMarkRecord(set, "BeginElement MRK_IMAGE \"" + c.stored + "\" 0 0\n POS 1 1\nEndElement\n", &line);
    EXPECT_EQ(bool(e), c.found) << c.stored;
    if (e)
      EXPECT_EQ(static_cast<CImageMarkElement*>(e.get())->ImagePath(), (folder / "logo.pdf").string());
    else
      EXPECT_EQ(line, 3) << c.stored;
  }
}

TEST(ImageMarkElement, APathWithAQuoteStillReadsBack) {
  PageFixtures f;
  const fs::path folder = test::NewFixtureFolder();
  // A file name holding double quotes must survive the quoted path in the record.
  const fs::path odd = folder / "say \"cheese\".pdf";
  fs::copy_file(f.plain, odd);
  CPageLayoutSet set;
  CImageMarkElement mark(&set, odd.string(), 1901, 0, 0, 1, 1, 0, 0, 0, 0);
  const std::string text = ImageMarkRecord(mark);
  ElementRef read = ReadImageMarkRecord(set, text);
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(static_cast<CImageMarkElement*>(read.get())->ImagePath(), odd.string());
}

}  // namespace
}  // namespace tessel
