/*
 * Builds the Work Files pane's row list from a CPageLayoutSet and answers the pane's questions
 * about those rows. MakeWorkFileRows calls AppendFileBlock once per file. AppendFileBlock records
 * in each CDocWorkFile where its block starts (paneRow) and how many information rows it has
 * (paneDetailRows). RewriteCounters and BlockSize rely on those two fields to find each block
 * without scanning, so they hold only until the list is rebuilt. Building a block and rewriting
 * counters both take the file's noted page changes. Drags and deletes start from selected row
 * indices and map them back to files through FindItemFile.
 */
#include "tessel/panes/bars/WorkFileListRows.h"

#include <algorithm>
#include <filesystem>

#include "common/Numbers.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/bars/WorkFileProperties.h"

namespace tessel {

namespace settings {
CRegIntSetting PageFileList_ColumnWidth0("PageFileList_ColumnWidth0", -1, 10000, -1);
CRegIntSetting PageFileList_ColumnWidth1("PageFileList_ColumnWidth1", -1, 10000, -1);
CRegValueSetting WorkFileList_ShowInfo("WorkFileList_ShowInfo", 1);
}  // namespace settings

namespace {

// Counters are shown as counted; a count that went below zero (a file
// that lost its pages' users unevenly) shows as none.
std::string Count(int n) { return common::FormatInt(std::max(0, n)); }

// Null for an index past the file's pages or for an empty slot, so callers can fall back to the
// index.
const CWorkPage* PageOf(const CDocWorkFile& file, std::size_t page) {
  return page < file.pages.size() && file.pages[page] ? file.pages[page]->workPage.get() : nullptr;
}

// The rows a file's block takes as the list shows it now.
std::size_t BlockSize(const CDocWorkFile& file) {
  // Uses paneDetailRows as last recorded, so it matches the rows only once AppendFileBlock has run
  // for this file; e.g. 3 information rows and 5 pages give 1 + 3 + 5 = 9 rows.
  return 1 + static_cast<std::size_t>(std::max(0, file.paneDetailRows)) + file.PageCount();
}

// Sorted and without duplicates, so callers visit each row once and in row order.
void SortUnique(std::vector<int>& rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace

std::string WorkPagesText(int id) {
  const char* text = CatalogText("WorkPagesBar", id);
  // A missing entry gives an empty text rather than a null.
  return text ? text : std::string();
}

std::string FileRowName(const CDocWorkFile& file) {
  std::string name = file.workFile ? std::filesystem::path(file.workFile->path).filename().string() : std::string();
  if (file.separated) name += "  " + WorkPagesText(5);
  return name;
}

std::string FileRowCounter(const CDocWorkFile& file) {
  return Count(file.placements) + " / " + common::FormatInt(static_cast<std::int64_t>(file.PageCount()));
}

std::string PageRowName(const CDocWorkFile& file, std::size_t page) {
  const CWorkPage* workPage = PageOf(file, page);
  // A page number of zero or below falls back to the position counted from one, e.g. index 4 shows
  // as 5.
  const int number = workPage && workPage->pageNumber > 0 ? workPage->pageNumber : static_cast<int>(page) + 1;
  std::string text = common::FormatInt(number);
  // Left-padded with spaces to six characters, e.g. 42 becomes "    42"; a longer number is left
  // whole.
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  if (!workPage || !file.workFile) return text;
  const CWorkFile& source = *file.workFile;
  if (file.separated && !workPage->plates.empty()) {
    // A page carrying as many plates as the source file has plate colours shows " - all" instead
    // of listing them.
    if (workPage->plates.size() == source.plateColors.size()) return text + " - all";
    std::string names;
    for (int plate : workPage->plates) {
      // Plate indices outside the source's work pages, and source pages without a plate, are left
      // out of the names.
      if (plate < 0 || static_cast<std::size_t>(plate) >= source.workPages.size()) continue;
      const CWorkPage* platePage = source.workPages[plate].get();
      if (!platePage || !platePage->plate) continue;
      if (!names.empty()) names += ",";
      names += platePage->plate->name;
    }
    // A composite page standing for its whole source page has no plate to
    // name.
    return names.empty() ? text : text + " - " + names;
  }
  if (workPage->plate) text += " - " + workPage->plate->name;
  return text;
}

std::string PageRowCounter(const CDocWorkFile& file, std::size_t page) {
  return page < file.pages.size() && file.pages[page] ? Count(file.pages[page]->placements) : Count(0);
}

void AppendFileBlock(std::vector<WorkFileRow>& rows, CDocWorkFile& file, bool showInfo, const MeasureUnits& units) {
  // The block shows every count as it is now.
  file.TakePaneChanges();
  // Recorded before the push, so paneRow is the index of the file row itself.
  file.paneRow = static_cast<int>(rows.size());
  rows.push_back({file.id, kFileRow, kRowInfoColours | kRowBold, {FileRowName(file), FileRowCounter(file)},
                  std::max(0, file.placements)});
  // Reset so that a block built with the information hidden counts no detail rows from an earlier
  // build.
  file.paneDetailRows = 0;
  if (showInfo && file.workFile) {
    rows.push_back({file.id, kInfoRow, kRowInfoColours, {file.workFile->path, {}}});
    for (PropertyRow& row :
         WorkFileDetailRows(*file.workFile, units, static_cast<int>(file.PageCount()), file.screens))
      rows.push_back({file.id, kInfoRow, kRowInfoColours, {std::move(row.label), std::move(row.value)}});
    // Counts the path row and the detail rows, that is every row between the file row and the
    // first page row.
    file.paneDetailRows = static_cast<int>(rows.size()) - file.paneRow - 1;
  }
  for (std::size_t p = 0; p < file.PageCount(); ++p)
    rows.push_back({file.id, static_cast<int>(p), 0, {PageRowName(file, p), PageRowCounter(file, p)},
                    std::max(0, file.Page(p)->placements)});
}

std::vector<WorkFileRow> MakeWorkFileRows(const CPageLayoutSet& set, bool showInfo, const MeasureUnits& units) {
  // Reserved from the block sizes last counted, so that a large list grows
  // once.
  std::size_t expected = 0;
  for (const DocWorkFileRef& file : set.WorkFiles()) expected += BlockSize(*file);
  std::vector<WorkFileRow> rows;
  rows.reserve(expected);
  for (const DocWorkFileRef& file : set.WorkFiles()) AppendFileBlock(rows, *file, showInfo, units);
  return rows;
}

std::optional<std::vector<int>> RewriteCounters(std::vector<WorkFileRow>& rows, const CPageLayoutSet& set) {
  std::size_t total = 0;
  for (const DocWorkFileRef& file : set.WorkFiles()) {
    const std::size_t first = static_cast<std::size_t>(std::max(0, file->paneRow));
    const std::size_t size = BlockSize(*file);
    // Each block must start at its recorded row, and that row must be this file's own file row; a
    // negative paneRow means the file was never listed.
    if (file->paneRow < 0 || first + size > rows.size() || rows[first].fileId != file->id ||
        rows[first].page != kFileRow)
      return std::nullopt;
    // Page rows close the block: with paneRow 10 and a 9-row block of 5 pages, the first page row
    // is 10 + 9 - 5 = 14.
    const std::size_t pages = first + size - file->PageCount();
    if (file->PageCount() && (rows[pages].fileId != file->id || rows[pages].page != 0)) return std::nullopt;
    total += size;
  }
  // The blocks must add up to exactly the list's length; any other total means the rows no longer
  // match the set's files.
  if (total != rows.size()) return std::nullopt;

  // The page count is part of the shape checked above: only the counts can
  // differ, on the file rows and on the rows of the pages each file noted
  // as changed; the others are not visited. A text is made only for a
  // count that differs from the one shown.
  std::vector<int> changed;
  auto rewrite = [&](std::size_t row, int count, auto text) {
    // Counts below zero compare and show as zero, as Count prints them.
    count = std::max(0, count);
    if (rows[row].shownCount == count) return;
    rows[row].shownCount = count;
    // text is called only here, so a counter string is formatted only for a row whose count
    // actually changed.
    rows[row].texts[1] = text();
    changed.push_back(static_cast<int>(row));
  };
  for (const DocWorkFileRef& file : set.WorkFiles()) {
    CDocWorkFile& f = *file;
    const std::size_t first = static_cast<std::size_t>(f.paneRow);
    rewrite(first, f.placements, [&] { return FileRowCounter(f); });
    // The same first page row as above, reached from the front: with paneRow 10 and 3 information
    // rows, page 2 is row 10 + 1 + 3 + 2 = 16.
    const std::size_t pages = first + 1 + static_cast<std::size_t>(std::max(0, f.paneDetailRows));
    // Taking the noted changes clears them, so each change is rewritten once.
    for (int p : f.TakePaneChanges()) {
      const std::size_t page = static_cast<std::size_t>(p);
      rewrite(pages + page, f.pages[page]->placements, [&] { return PageRowCounter(f, page); });
    }
  }
  // The noted pages arrive in the order each file gives them, possibly repeated, so the rows are
  // sorted and made unique before they are returned.
  SortUnique(changed);
  return changed;
}

bool FindItemFile(const std::vector<WorkFileRow>& rows, int row, std::uint32_t& fileId, int& page) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || rows[row].page == kInfoRow) return false;
  fileId = rows[row].fileId;
  page = rows[row].page;
  return true;
}

std::vector<DraggedWorkPage> DraggedPages(const std::vector<WorkFileRow>& rows, std::vector<int> selected,
                                          const CPageLayoutSet& set) {
  SortUnique(selected);
  std::vector<DraggedWorkPage> pages;
  // A page row right after its own file's row (no page row taken between)
  // is already in the pairs the file row gave.
  std::optional<std::uint32_t> fileTaken;
  for (int row : selected) {
    std::uint32_t id = 0;
    int page = 0;
    if (!FindItemFile(rows, row, id, page)) continue;
    const DocWorkFileRef file = set.FindDocWorkFile(id);
    if (!file) continue;
    if (page == kFileRow) {
      for (std::size_t p = 0; p < file->PageCount(); ++p) pages.push_back({id, static_cast<int>(p)});
      // Remembers the file, so that its own page rows selected after it, which come next in row
      // order, add no page twice.
      fileTaken = id;
    } else if (fileTaken != id && static_cast<std::size_t>(page) < file->PageCount()) {
      pages.push_back({id, page});
      fileTaken.reset();
    }
  }
  return pages;
}

DeleteChoice ChooseFilesToDelete(const std::vector<WorkFileRow>& rows, std::vector<int> selected,
                                 const CPageLayoutSet& set) {
  SortUnique(selected);
  DeleteChoice choice;
  for (int row : selected) {
    std::uint32_t id = 0;
    int page = 0;
    if (!FindItemFile(rows, row, id, page) || page != kFileRow) continue;
    const DocWorkFileRef file = set.FindDocWorkFile(id);
    if (!file) continue;
    // The first selected file with placed pages or run uses refuses the whole delete and clears
    // the ids gathered so far; placed pages decide the reason, so a file with both gives 6.
    if (file->placements > 0 || file->runUses > 0) {
      choice.ids.clear();
      choice.refusal = file->placements > 0 ? 6 : 7;
      return choice;
    }
    choice.ids.push_back(id);
  }
  return choice;
}

std::array<int, 2> InitialWorkFileColumnWidths(int width) {
  width = std::max(0, width);
  // Integer division rounds the first column down and the second takes the remainder, so the two
  // always sum to the width: 300 gives 214 and 86. A negative width gives 0 and 0.
  const int first = width * 5 / 7;
  return {first, width - first};
}

}  // namespace tessel
