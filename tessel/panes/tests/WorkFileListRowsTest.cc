// The Work Files pane's rows and gestures without the widgets, over real
// work files in a layout set: the block of a file with and without its
// information rows, the counters and their rewrite in place, the pages a
// drag of selected rows carries, which files Delete may remove, what a
// drop does, and the first column widths.
#include "tessel/panes/bars/WorkFileListRows.h"

#include <gtest/gtest.h>

#include "common/tests/TestFolder.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

using Texts = std::vector<std::string>;
using Pairs = std::vector<DraggedWorkPage>;
const std::string kDeg = "\xc2\xb0";

class WorkFileListRowsTest : public test_support::FolderTest {
protected:
  // A work file of `pages` composite pages, added to the set under `id`.
  CDocWorkFile& Add(const std::string& name, int pages, std::uint32_t id, int separated = 0) {
    workfile_fixtures::WorkFile file;
    file.pages.resize(static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) file.pages[static_cast<std::size_t>(p)].sourcePage = p + 1;
    return AddFile(name, file, id, separated);
  }
  CDocWorkFile& AddFile(const std::string& name, const workfile_fixtures::WorkFile& file, std::uint32_t id,
                        int separated = 0) {
    const std::string path = (folder() / name).string();
    workfile_fixtures::WriteWorkFile(path, file);
    const DocWorkFileRef added = set.AddWorkFile(path, id, separated);
    EXPECT_TRUE(added) << name;
    return *added;
  }
  std::vector<WorkFileRow> Rows(bool info) { return MakeWorkFileRows(set, info, MeasureUnits::Program()); }
  // Each row as "col0|col1", information rows marked "i ", file rows "# ".
  static Texts Shown(const std::vector<WorkFileRow>& rows) {
    Texts texts;
    for (const WorkFileRow& r : rows)
      texts.push_back(std::string(r.page == kFileRow ? "# " : r.page == kInfoRow ? "i " : "") + r.texts[0] + "|" +
                      r.texts[1]);
    return texts;
  }
  static void Place(CDocWorkFile& file, std::size_t page, int times) {
    for (int i = 0; i < times; ++i) file.Page(page)->AddPlacement();
  }

  CPageLayoutSet set;
};

TEST_F(WorkFileListRowsTest, AFilesBlockWithAndWithoutItsInformation) {
  CDocWorkFile& file = Add("eight.pdf", 8, 21);
  std::vector<WorkFileRow> rows = Rows(false);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(Shown(rows)[0], "# eight.pdf|0 / 8");
  EXPECT_EQ(rows[0].itemData, kRowInfoColours | kRowBold);
  EXPECT_EQ(Shown(rows)[3], "     3|0");
  EXPECT_EQ(rows[3].itemData, 0);
  EXPECT_EQ(rows[3].page, 2);
  EXPECT_EQ(file.paneRow, 0);
  EXPECT_EQ(file.paneDetailRows, 0);

  // Page 3 placed twice: the file row and the page-3 row change, nothing else.
  Place(file, 2, 2);
  const std::optional<std::vector<int>> changed = RewriteCounters(rows, set);
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, (std::vector<int>{0, 3}));
  EXPECT_EQ(rows[0].texts[1], "2 / 8");
  EXPECT_EQ(rows[3].texts[1], "2");
  EXPECT_EQ(RewriteCounters(rows, set), std::vector<int>{});

  // With the information: the document's own screens in two groups, a
  // frequency of 0 as "undefined screen".
  file.screens.clear();
  file.screens.resize(3);
  file.screens[0].Set("Cyan", 150, 15);
  file.screens[1].Set("cyan", 133, 15);
  file.screens[2].Set("Black", 0, 0);
  rows = Rows(true);
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(file.paneDetailRows, 8);
  const Texts shown = Shown(rows);
  EXPECT_EQ(shown[1], "i " + file.workFile->path + "|");
  EXPECT_EQ(shown[2], "i Pagesize|210.00 x 297.00 mm");
  EXPECT_EQ(shown[4], "i Number of plates|8");
  EXPECT_EQ(shown[5], "i Number of pages|8");
  EXPECT_EQ(shown[6], "i Plate colors|<composit>");
  EXPECT_EQ(shown[7], "i   Cyan|150 lpi  15" + kDeg + ", 133 lpi  15" + kDeg);
  EXPECT_EQ(shown[8], "i   Black|undefined screen");
  EXPECT_EQ(shown[9], "     1|0");
  EXPECT_EQ(rows[1].itemData, kRowInfoColours);
  for (std::size_t r = 1; r <= 8; ++r) EXPECT_EQ(rows[r].page, kInfoRow) << r;

  // A counter that went below zero shows none.
  file.Page(0)->RemovePlacement();
  ASSERT_TRUE(RewriteCounters(rows, set));
  EXPECT_EQ(rows[9].texts[1], "0");
}

TEST_F(WorkFileListRowsTest, SeparatedFilesAndFilesWithoutPages) {
  workfile_fixtures::WorkFile plates;  // the four plates of one page
  for (const char* plate : {"Cyan", "Magenta", "Yellow", "Black"}) {
    workfile_fixtures::Page page;
    page.plate = plate;
    page.usedSeparations = {plate};
    page.screenList.clear();
    plates.pages.push_back(page);
  }
  AddFile("plates.pdf", plates, 31, 0);
  for (const auto& [name, file] : workfile_fixtures::StandardFixtures())
    if (name == "all-pages-info") AddFile("all-pages.pdf", file, 32, 1);
  AddFile("empty.pdf", workfile_fixtures::WorkFile(), 33);
  // The set keeps its files sorted by path.
  EXPECT_EQ(Shown(Rows(true)),
            (Texts{
                "# all-pages.pdf  [all-pages]|0 / 2",
                "i " + (folder() / "all-pages.pdf").string() + "|",
                "i Pagesize|210.00 x 297.00 mm",
                "i Trim size|190.00 x 277.00 mm",
                "i Number of plates|2",
                "i Number of pages|2",
                "i Plate colors|<composit>",
                "i   Cyan|133 lpi  15" + kDeg,
                "i   PANTONE 185 C|150 lpi  45" + kDeg,
                // A composite page standing for its source page has no plates to name.
                "     1|0",
                "     2 - all|0",
                // A file without pages has no page size.
                "# empty.pdf|0 / 0",
                "i " + (folder() / "empty.pdf").string() + "|",
                "i Trim size|190.00 x 277.00 mm",
                "i Number of plates|0",
                "i Number of pages|0",
                "i Plate colors|<composit>",
                "# plates.pdf|0 / 4",
                "i " + (folder() / "plates.pdf").string() + "|",
                "i Pagesize|210.00 x 297.00 mm",
                "i Trim size|190.00 x 277.00 mm",
                "i Number of plates|4",
                "i Number of pages|4",
                "i Plate colors|Cyan, Magenta, Yellow, Black",
                "     1 - Cyan|0",
                "     1 - Magenta|0",
                "     1 - Yellow|0",
                "     1 - Black|0",
            }));
}

TEST_F(WorkFileListRowsTest, RewriteGivesWayToARebuildWhenTheFilesChanged) {
  Add("a.pdf", 2, 41);
  std::vector<WorkFileRow> rows = Rows(true);
  ASSERT_TRUE(RewriteCounters(rows, set));
  Add("b.pdf", 1, 42);
  EXPECT_FALSE(RewriteCounters(rows, set));
  rows = Rows(false);
  ASSERT_TRUE(RewriteCounters(rows, set));
  set.RemoveWorkFile(41);
  EXPECT_FALSE(RewriteCounters(rows, set));
  EXPECT_EQ(Shown(Rows(false)), (Texts{"# b.pdf|0 / 1", "     1|0"}));
}

// A rewrite visits the file rows and the rows of the pages whose count
// changed, not every page row: a row it has no cause to visit keeps what it
// shows (here marked by hand), however long the list.
TEST_F(WorkFileListRowsTest, RewriteVisitsTheChangedPagesAlone) {
  CDocWorkFile& a = Add("a.pdf", 6, 61);
  CDocWorkFile& b = Add("b.pdf", 4, 62);
  std::vector<WorkFileRow> rows = Rows(false);
  const std::size_t aPages = static_cast<std::size_t>(a.paneRow) + 1, bPages = static_cast<std::size_t>(b.paneRow) + 1;
  rows[aPages + 1].texts[1] = "untouched";
  // Placed and taken away again: noted once, shown as it was.
  for (int i = 0; i < 3; ++i) a.Page(4)->AddPlacement();
  for (int i = 0; i < 3; ++i) a.Page(4)->RemovePlacement();
  EXPECT_EQ(a.paneChangedPages, std::vector<int>{4});
  b.Page(3)->AddPlacement();
  a.Page(5)->AddPlacement();
  a.Page(0)->AddPlacement();
  std::optional<std::vector<int>> changed = RewriteCounters(rows, set);
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, (std::vector<int>{a.paneRow, static_cast<int>(aPages), static_cast<int>(aPages + 5),
                                        b.paneRow, static_cast<int>(bPages + 3)}));
  EXPECT_EQ(rows[aPages + 1].texts[1], "untouched");
  EXPECT_EQ(rows[bPages + 3].texts[1], "1");
  EXPECT_TRUE(a.paneChangedPages.empty());
  EXPECT_EQ(RewriteCounters(rows, set), std::vector<int>{});
  // A rebuild shows every count: what was noted before it is done with.
  a.Page(2)->AddPlacement();
  rows = Rows(false);
  EXPECT_TRUE(a.paneChangedPages.empty());
  EXPECT_EQ(rows[aPages + 2].texts[1], "1");
  EXPECT_FALSE(a.Page(2)->paneChanged);
}

TEST_F(WorkFileListRowsTest, DraggedPagesAndTheFilesDeleteMayRemove) {
  CDocWorkFile& a = Add("a.pdf", 3, 51);
  CDocWorkFile& b = Add("b.pdf", 2, 52);
  const std::vector<WorkFileRow> rows = Rows(true);
  const int af = a.paneRow, ap = a.paneRow + 1 + a.paneDetailRows;  // file row, first page row
  const int bf = b.paneRow, bp = b.paneRow + 1 + b.paneDetailRows;
  ASSERT_EQ(bf, ap + 3);
  const struct {
    std::vector<int> selected;
    Pairs pages;
  } cases[] = {
      {{af}, {{51, 0}, {51, 1}, {51, 2}}},
      // The file's row with two of its pages: each page once.
      {{ap + 2, af, ap}, {{51, 0}, {51, 1}, {51, 2}}},
      {{ap + 1, bf, bp + 1}, {{51, 1}, {52, 0}, {52, 1}}},
      {{af, bp}, {{51, 0}, {51, 1}, {51, 2}, {52, 0}}},
      {{ap + 1, ap + 2}, {{51, 1}, {51, 2}}},
      // Information rows, and rows past the end, give nothing.
      {{af + 1, af + 2, bf + 1, 1000, -1}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DraggedPages(rows, c.selected, set), c.pages) << ::testing::PrintToString(c.selected);

  int page = 0;
  std::uint32_t id = 0;
  EXPECT_TRUE(FindItemFile(rows, bp + 1, id, page));
  EXPECT_EQ(id, 52u);
  EXPECT_EQ(page, 1);
  EXPECT_TRUE(FindItemFile(rows, af, id, page));
  EXPECT_EQ(page, kFileRow);
  EXPECT_FALSE(FindItemFile(rows, af + 1, id, page));

  // Delete takes file rows only, and refuses the whole selection while one
  // file has placed or run pages.
  EXPECT_EQ(ChooseFilesToDelete(rows, {bf, ap, af + 1, af}, set).ids, (std::vector<std::uint32_t>{51, 52}));
  EXPECT_TRUE(ChooseFilesToDelete(rows, {ap, bp}, set).ids.empty());
  b.Page(1)->AddUse();
  DeleteChoice choice = ChooseFilesToDelete(rows, {af, bf}, set);
  EXPECT_TRUE(choice.ids.empty());
  EXPECT_EQ(choice.refusal, 7);
  a.Page(0)->AddPlacement();
  EXPECT_EQ(ChooseFilesToDelete(rows, {af, bf}, set).refusal, 6);
  EXPECT_EQ(ChooseFilesToDelete(rows, {bf}, set).refusal, 7);
  b.Page(1)->RemoveUse();
  a.Page(0)->RemovePlacement();
  EXPECT_EQ(ChooseFilesToDelete(rows, {bf}, set).refusal, 0);

  // A file that left the set since the rows were made gives nothing.
  set.RemoveWorkFile(52);
  EXPECT_EQ(DraggedPages(rows, {bf, bp}, set), Pairs{});
  EXPECT_TRUE(ChooseFilesToDelete(rows, {bf}, set).ids.empty());
}

TEST(WorkFileListRows, ColumnWidths) {
  EXPECT_EQ(InitialWorkFileColumnWidths(280), (std::array<int, 2>{200, 80}));
  EXPECT_EQ(InitialWorkFileColumnWidths(100), (std::array<int, 2>{71, 29}));
  EXPECT_EQ(InitialWorkFileColumnWidths(-5), (std::array<int, 2>{0, 0}));
}

}  // namespace
}  // namespace tessel
