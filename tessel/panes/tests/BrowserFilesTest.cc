// The File Browser's rules apart from its widgets: the extension filter,
// the listing of a real folder (sizes and times against the system's
// `stat` and `date`), the sort, where the pane starts, the heights of its
// parts, the property rows of work files and the split of a selection.
#include "tessel/panes/bars/BrowserFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/tests/TestFolder.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/WorkFile.h"
#include "tessel/panes/bars/WorkFileProperties.h"
#include "tessel/panes/tests/BrowserOracles.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file with `bytes` copies of 'x'; the temporary stream closes at the end
// of the statement, so the file is complete on disk before the next line.
void Touch(const fs::path& path, std::size_t bytes = 0) { std::ofstream(path) << std::string(bytes, 'x'); }

// Entry names in their current order, for comparing listings and sorts.
std::vector<std::string> Names(const std::vector<BrowserEntry>& entries) {
  std::vector<std::string> names;
  for (const BrowserEntry& e : entries) names.push_back(e.name);
  return names;
}

class BrowserFilesTest : public test_support::FolderTest {
protected:
  // Writes the work-file fixture as `name`.pdf in the test's folder and returns its path.
  std::string Fixture(const std::string& name, const workfile_fixtures::WorkFile& file) {
    const std::string path = (folder() / (name + ".pdf")).string();
    workfile_fixtures::WriteWorkFile(path, file);
    return path;
  }
  // An unknown fixture name records a non-fatal failure and returns an empty path, so the test
  // goes on and fails later at that path.
  std::string Standard(const std::string& name) {
    for (auto& [fixtureName, file] : workfile_fixtures::StandardFixtures())
      if (fixtureName == name) return Fixture(name, file);
    ADD_FAILURE() << "no fixture " << name;
    return {};
  }
};

TEST(BrowserFilterTest, ExtensionsAsTheFilterNamesThem) {
  struct Case {
    const char* filter;
    const char* name;
    bool listed;
  };
  // The extension is the text after the last dot. A name with no dot is never listed, even when it
  // equals an entry ("eps"). Blanks stay part of an entry ("pdf, ps" lists "x. ps", not "x.ps"),
  // and empty entries never match an empty extension. Only ASCII letters fold case; the other
  // bytes must match exactly.
  const Case cases[] = {
      {"pdf,tsd,ps,prn,eps", "a.PDF", true},   {"pdf,tsd,ps,prn,eps", "b.txt", false},
      {"pdf,tsd,ps,prn,eps", "c", false},      {"pdf,tsd,ps,prn,eps", "x.tar.ps", true},
      {"pdf,tsd,ps,prn,eps", "eps", false},    {"pdf,tsd,ps,prn,eps", ".eps", true},
      {"pdf, ps", "x.ps", false},              {"pdf, ps", "x. ps", true},
      {"pdf, ps", "x.pdf", true},              {"", "x.pdf", false},
      {"pdf,,ps", "x.", false},                {",", "x.", false},
      {"PdF", "x.pDf", true},                  {"pdf", "x.pdf.bak", false},
      {"p\xc3\xa9", "x.P\xc3\xa9", true},      {"p\xc3\xa9", "x.P\xc3\x89", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionListed(c.filter, c.name), c.listed) << c.filter << " / " << c.name;
  // Only the first 1000 characters of the filter are read.
  const std::string longFilter = std::string(kMaxFilterText - 3, 'x') + ",abc,def";
  EXPECT_FALSE(ExtensionListed(longFilter, "y.abc"));
  EXPECT_TRUE(ExtensionListed(std::string(kMaxFilterText - 4, 'x') + ",abc", "y.abc"));
}

TEST_F(BrowserFilesTest, AFolderListsItsFoldersAndTheFilteredFiles) {
  // The sizes are checked against the oracle, which rounds up to whole kilobytes: 3000 bytes give
  // "3 KB" ((3000 + 1023) / 1024) and 1024 give "1 KB".
  Touch(folder() / "a.PDF", 3000);
  Touch(folder() / "b.txt");
  Touch(folder() / "c");
  Touch(folder() / "x.ps", 1024);
  // A name with raw high bytes is still listed under those bytes.
  Touch(folder() / "bad\xff\xfe.pdf", 1);
  fs::create_directory(folder() / "sub");
  // Folders are listed whatever their extension, so "sub.txt" stays in the list while b.txt goes.
  fs::create_directory(folder() / "sub.txt");
  // Hidden entries stay out of the list.
  fs::create_directory(folder() / ".cache");
  Touch(folder() / ".hidden.pdf");
  // A link to nothing: its status cannot be read.
  fs::create_symlink(folder() / "nowhere", folder() / "gone.pdf");
  // A named pipe matching the filter is listed like a file.
  ASSERT_EQ(::mkfifo((folder() / "pipe.ps").c_str(), 0600), 0);

  std::vector<BrowserEntry> entries;
  std::error_code error;
  ASSERT_TRUE(ListFolder(folder(), "pdf,tsd,ps,prn,eps", entries, error)) << error.message();
  // Column 0 ascending: the folders come first, then the files by name without regard to case;
  // hidden entries, b.txt and c are absent.
  SortEntries(entries, 0, true);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"sub", "sub.txt", "a.PDF", "bad\xff\xfe.pdf", "gone.pdf",
                                                      "pipe.ps", "x.ps"}));
  const std::string format = "%m/%d/%Y %H:%M:%S";
  for (const BrowserEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.path, folder() / e.name);
    if (e.name == "gone.pdf") {
      // An entry whose status could not be read has empty Size and Modified texts.
      EXPECT_FALSE(e.statusRead);
      EXPECT_EQ(SizeText(e), "");
      EXPECT_EQ(ModifiedText(e, format), "");
      continue;
    }
    ASSERT_TRUE(e.statusRead);
    // The system's own tools as the oracle.
    const test::ColumnOracle expected = test::SystemColumns(e.path, format);
    EXPECT_EQ(ModifiedText(e, format), expected.modified);
    if (e.folder) {
      EXPECT_EQ(SizeText(e), "");
      EXPECT_EQ(TypeText(e), "File folder");
    } else {
      EXPECT_EQ(SizeText(e), expected.size);
    }
  }
  // After the sort, entries[2] is a.PDF; its type text comes from the extension whatever its case.
  EXPECT_EQ(TypeText(entries[2]), "PDF File");

  // "pdf, ps": the blank is part of the entry, so x.ps goes.
  ASSERT_TRUE(ListFolder(folder(), "pdf, ps", entries, error));
  SortEntries(entries, 0, true);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"sub", "sub.txt", "a.PDF", "bad\xff\xfe.pdf", "gone.pdf"}));

  // A vanished folder and a file given as a folder fail and leave the
  // entries as they were.
  for (const fs::path& bad : {folder() / "vanished", folder() / "a.PDF"}) {
    EXPECT_FALSE(ListFolder(bad, "pdf", entries, error)) << bad;
    EXPECT_TRUE(error);
    EXPECT_EQ(entries.size(), 5u);
  }
}

TEST(BrowserSortTest, ColumnsAndDirectionsKeepFoldersFirst) {
  // Builds an entry straight from its fields, without a folder on disk; `read` false marks a
  // status that could not be read.
  auto entry = [](const char* name, bool folder, std::uintmax_t size, std::int64_t modified, bool read = true) {
    BrowserEntry e;
    e.name = name;
    e.folder = folder;
    e.size = size;
    e.modified = modified;
    e.statusRead = read;
    return e;
  };
  const std::vector<BrowserEntry> all = {entry("b.pdf", false, 10, 300),      entry("Zeta", true, 4096, 100),
                                         entry("a.ps", false, 5000, 200),     entry("C.pdf", false, 10, 100),
                                         entry("alpha", true, 4096, 400),     entry("d.eps", false, 0, 0, false)};
  struct Case {
    int column;
    bool ascending;
    std::vector<std::string> names;
  };
  // Folders always come first in either direction. Name order ignores case ("alpha" before "Zeta",
  // "b.pdf" before "C.pdf"). On column 1 the unread d.eps counts as the smallest, and the equal
  // sizes of b.pdf and C.pdf fall back to name order in the same direction, flipping when
  // descending.
  const Case cases[] = {
      {0, true, {"alpha", "Zeta", "a.ps", "b.pdf", "C.pdf", "d.eps"}},
      {0, false, {"Zeta", "alpha", "d.eps", "C.pdf", "b.pdf", "a.ps"}},
      {1, true, {"alpha", "Zeta", "d.eps", "b.pdf", "C.pdf", "a.ps"}},
      {1, false, {"Zeta", "alpha", "a.ps", "C.pdf", "b.pdf", "d.eps"}},
      {2, true, {"alpha", "Zeta", "d.eps", "b.pdf", "C.pdf", "a.ps"}},
      {3, true, {"Zeta", "alpha", "d.eps", "C.pdf", "a.ps", "b.pdf"}},
  };
  for (const Case& c : cases) {
    std::vector<BrowserEntry> entries = all;
    SortEntries(entries, c.column, c.ascending);
    EXPECT_EQ(Names(entries), c.names) << "column " << c.column << (c.ascending ? " up" : " down");
  }
}

TEST_F(BrowserFilesTest, StartAndParentFolders) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // An existing folder is its own start folder. An empty path, a vanished folder or a file all
  // fall back to HOME, which is only checked when HOME names a directory.
  EXPECT_EQ(StartFolder(folder().string()), folder());
  if (!home.empty() && fs::is_directory(home)) {
    EXPECT_EQ(StartFolder(""), fs::path(home));
    EXPECT_EQ(StartFolder((folder() / "vanished").string()), fs::path(home));
    Touch(folder() / "file.pdf");
    EXPECT_EQ(StartFolder((folder() / "file.pdf").string()), fs::path(home));
  }
  // Root, in either spelling, has no parent, and ParentFolder of "/" is "/" itself. A trailing
  // separator is ignored ("/a/b/" gives "/a"), and "/a/b/../c" gives "/a".
  EXPECT_FALSE(HasParentFolder("/"));
  EXPECT_FALSE(HasParentFolder("//"));
  EXPECT_TRUE(HasParentFolder("/tmp"));
  EXPECT_EQ(ParentFolder("/tmp"), fs::path("/"));
  EXPECT_EQ(ParentFolder("/a/b/"), fs::path("/a"));
  EXPECT_EQ(ParentFolder("/a/b/../c"), fs::path("/a"));
  EXPECT_EQ(ParentFolder("/"), fs::path("/"));
}

TEST(BrowserHeightsTest, TheLayoutSteps) {
  struct Case {
    int available, minList, mode, lower;
    BrowserHeights expected;
  };
  const Case cases[] = {
      // First layout: the lower part takes (a - 4) / 3, and is stored.
      {304, 40, 1, -1, {1, 100, 200, true, false}},
      {304, 40, 2, 100, {2, 100, 200, false, false}},
      // The file list keeps its minimum; the lower part gives way.
      {304, 40, 5, 290, {5, 260, 40, true, false}},
      // Less than one pixel left: switched off, the list takes all.
      {44, 40, 1, 100, {0, -1, 44, false, true}},
      {45, 40, 1, 100, {1, 1, 40, true, false}},
      {10, 40, 2, -1, {0, -1, 10, false, true}},
      // Off: the list takes all, the stored height stays.
      {300, 40, 0, 120, {0, 120, 300, false, false}},
  };
  // From 304 with a list minimum of 40, the first layout gives the lower part (304 - 4) / 3 = 100
  // and the list the remaining 200. With a stored 290, the list keeps 40 and the lower part gets
  // 304 - 4 - 40 = 260. At 44, 44 - 4 - 40 leaves 0, so the lower part is switched off.
  for (const Case& c : cases)
    EXPECT_EQ(LayoutBrowserHeights(c.available, c.minList, c.mode, c.lower), c.expected)
        << c.available << " " << c.mode << " " << c.lower;
}

TEST_F(BrowserFilesTest, PropertyRowsOfWorkFiles) {
  // A copy of the first standard fixture with one page added, so "Number of pages" reads 1.
  // Screens named "Cyan" and "cyan" share one row, "  Cyan", in their given order; a 0 0 screen
  // shows as "undefined screen".
  workfile_fixtures::WorkFile grouped = workfile_fixtures::StandardFixtures()[0].second;
  grouped.allPages = workfile_fixtures::AllPagesInfo{};
  grouped.allPages->colors = {"1 (Cyan) 0 1 0 0 0 0"};
  grouped.allPages->screens = {"1 (Cyan) 133 15", "1 (cyan) 150 45.5", "1 (Black) 0 0"};
  grouped.allPages->pages.push_back({0, {}, {}, {}, {}, 1});
  struct Case {
    std::string path;
    std::vector<PropertyRow> rows;
  };
  const std::string a4 = "210.00 x 297.00 mm", trim = "190.00 x 277.00 mm";
  const Case cases[] = {
      {Standard("composite"),
       {{"Filename", "composite.pdf"}, {"Pagesize", a4}, {"Trim size", trim}, {"Number of plates", "1"},
        {"Number of pages", "0"}, {"Plate colors", "<composit>"}, {"  ", "undefined screen"}}},
      {Standard("separated"),
       {{"Filename", "separated.pdf"}, {"Pagesize", a4}, {"Trim size", trim}, {"Number of plates", "4"},
        {"Number of pages", "1"}, {"Plate colors", "Cyan, Magenta, Yellow, Black"},
        {"  Cyan", "undefined screen, 133 lpi  15\xc2\xb0"}, {"  Magenta", "undefined screen, 133 lpi  15\xc2\xb0"},
        {"  Yellow", "undefined screen, 133 lpi  15\xc2\xb0"}, {"  Black", "undefined screen, 133 lpi  15\xc2\xb0"}}},
      {Standard("mixed-trim"),
       {{"Filename", "mixed-trim.pdf"}, {"Pagesize", a4}, {"Trim size", "Mixed"}, {"Number of plates", "2"},
        {"Number of pages", "0"}, {"Plate colors", "<composit>"}, {"  ", "undefined screen"}}},
      {Standard("no-trim"),
       {{"Filename", "no-trim.pdf"}, {"Pagesize", a4}, {"Trim size", "Unknown"}, {"Number of plates", "1"},
        {"Number of pages", "0"}, {"Plate colors", "<composit>"}}},
      {Fixture("grouped", grouped),
       {{"Filename", "grouped.pdf"}, {"Pagesize", a4}, {"Trim size", trim}, {"Number of plates", "1"},
        {"Number of pages", "1"}, {"Plate colors", "<composit>"},
        {"  Cyan", "133 lpi  15\xc2\xb0, 150 lpi  45.5\xc2\xb0"}, {"  Black", "undefined screen"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CWorkFile file;
    // 0 means the summary was read; the document itself is never opened.
    ASSERT_EQ(OpenWorkFileSummary(file, c.path), 0);
    EXPECT_FALSE(file.IsDocumentOpen());
    EXPECT_EQ(WorkFilePropertyRows(file, MeasureUnits::Program()), c.rows);
  }
  // Inches: the unit's abbreviation and the converted lengths.
  const MeasureUnits inches(MeasureUnits::kDefaultText, 1);
  CWorkFile file;
  ASSERT_EQ(OpenWorkFileSummary(file, cases[0].path), 0);
  const std::vector<PropertyRow> rows = WorkFilePropertyRows(file, inches, "shown.pdf");
  EXPECT_EQ(rows[0], (PropertyRow{"Filename", "shown.pdf"}));
  EXPECT_EQ(rows[1], (PropertyRow{"Pagesize", "8.27 x 11.69 \""}));
  EXPECT_EQ(rows[2], (PropertyRow{"Trim size", "7.48 x 10.91 \""}));
}

TEST_F(BrowserFilesTest, WhatIsNoWorkFileNeverBlocks) {
  const std::string fifo = (folder() / "pipe.pdf").string();
  // A pipe with no writer would block a plain open for reading; the loop checks that it yields a
  // failure code instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Touch(folder() / "empty.pdf");
  std::ofstream(folder() / "damaged.pdf") << "%PDF-1.4\n1 0 obj << /Type /Catalog \x01 trailer\n";
  for (const std::string& path : {fifo, (folder() / "empty.pdf").string(), (folder() / "damaged.pdf").string(),
                                   Standard("no-stamp"), folder().string(), (folder() / "missing.pdf").string()}) {
    CWorkFile file;
    // Each of these gives a non-zero code and leaves no document open.
    const int code = OpenWorkFileSummary(file, path);
    EXPECT_NE(code, 0) << path;
    EXPECT_FALSE(file.IsDocumentOpen());
    // Its row says why, read without blocking as well.
    EXPECT_EQ(NotAWorkFileRows(path, code).size(), 1u) << path;
  }
}

TEST_F(BrowserFilesTest, SelectedFilesSplitIntoWorkFilesAndOthers) {
  const fs::path work = Standard("composite"), plain = Standard("no-stamp");
  const fs::path vanished = folder() / "vanished.pdf", sub = folder() / "sub", text = folder() / "notes.txt";
  fs::create_directory(sub);
  Touch(text, 10);
  const fs::path separated = Standard("separated");
  std::vector<fs::path> workFiles{"stale"}, others{"stale"};
  // Work files and others keep their input order; the folder and the vanished path go to neither
  // list. The "stale" entries are replaced rather than appended to.
  SplitSelectedFiles({plain, work, sub, vanished, text, separated}, workFiles, others);
  EXPECT_EQ(workFiles, (std::vector<fs::path>{work, separated}));
  EXPECT_EQ(others, (std::vector<fs::path>{plain, text}));
  // An empty selection empties both lists.
  SplitSelectedFiles({}, workFiles, others);
  EXPECT_TRUE(workFiles.empty());
  EXPECT_TRUE(others.empty());
}

TEST(FillFormatTest, ConversionsLocaleFree) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  };
  // The expected halves round up: 210.125 gives 210.13 and 2.675 gives 2.68. %d takes a double
  // (12.0 gives 12), and %%, widths and left alignment work as in printf. A wrong argument type,
  // too few or too many arguments, %n, or a lone % each give an empty string.
  const Case cases[] = {
      {"%.2f x %.2f %s", {210.125, 2.675, std::string("mm")}, "210.13 x 2.68 mm"},
      {"%g lpi  %g\xc2\xb0", {150.0, 45.5}, "150 lpi  45.5\xc2\xb0"},
      {"/ %d", {12.0}, "/ 12"},
      {"  %s", {std::string("Cyan")}, "  Cyan"},
      {"100%% %5d|%-3s|", {7.0, std::string("a")}, "100%     7|a  |"},
      {"%s", {1.0}, ""},
      {"%d", {std::string("x")}, ""},
      {"%d %d", {1.0}, ""},
      {"%d", {1.0, 2.0}, ""},
      {"%n", {1.0}, ""},
      {"%", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FillFormat(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace tessel
