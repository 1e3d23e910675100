// The rows of the Work Files pane and what its gestures do with them, apart
// from the widgets: one block per document work file (a bold file row on
// the information colours, the information rows when they are shown, one
// indented row per page), the rewrite of the counters in place, the row a
// file or page is found on, the pages a drag of selected rows carries, the
// files a Delete may remove, and the first column widths. Also the pane's
// settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/RegSettings.h"

namespace tessel {

class CDocWorkFile;
class CPageLayoutSet;
class MeasureUnits;

namespace settings {
// Widths of the list's two columns; -1 until the pane first sized them.
extern CRegIntSetting PageFileList_ColumnWidth0;
extern CRegIntSetting PageFileList_ColumnWidth1;
// Whether each file shows its information rows (on by default).
extern CRegValueSetting WorkFileList_ShowInfo;
}  // namespace settings

// An entry of the catalog section "WorkPagesBar".
std::string WorkPagesText(int id);

// Item data bits: drawn on the information colours, drawn bold.
inline constexpr int kRowInfoColours = 1;
inline constexpr int kRowBold = 2;

// What a row shows of its file: the file row, an information row, or a
// page (its index in the document work file).
inline constexpr int kFileRow = -1;
inline constexpr int kInfoRow = -2;

struct WorkFileRow {
  std::uint32_t fileId = 0;
  int page = kInfoRow;
  int itemData = 0;  // kRowInfoColours | kRowBold for a file row, kRowInfoColours for information
  std::array<std::string, 2> texts;
  // The placement count column 1 shows (file and page rows): a rewrite
  // compares counts and formats only the texts that change.
  int shownCount = 0;
  friend bool operator==(const WorkFileRow&, const WorkFileRow&) = default;
};

// Column 0 of the file row: name and extension, and for a file used as
// separations "  [all-pages]" after it.
std::string FileRowName(const CDocWorkFile& file);
// Column 1 of the file row: "placed / pages".
std::string FileRowCounter(const CDocWorkFile& file);
// Column 0 of a page row: the page's number in its file right-aligned in
// six places, then its plates (" - all" for a separation page with every
// plate of the file) or its plate colour.
std::string PageRowName(const CDocWorkFile& file, std::size_t page);
// Column 1 of a page row: its placement counter.
std::string PageRowCounter(const CDocWorkFile& file, std::size_t page);

// Appends the block of one file and records its first row and its count of
// information rows in the file (paneRow, paneDetailRows); the file's noted
// page changes are shown with it.
void AppendFileBlock(std::vector<WorkFileRow>& rows, CDocWorkFile& file, bool showInfo, const MeasureUnits& units);
// Every file's block, in the set's order.
std::vector<WorkFileRow> MakeWorkFileRows(const CPageLayoutSet& set, bool showInfo, const MeasureUnits& units);

// Rewrites the counters of the shown rows from the set, each file's block
// found at its recorded first row, and gives the rows whose text changed
// (ascending): the file rows and the rows of the pages whose placement
// count changed since (as their files noted), so that one change costs the
// same in a short and a long list. Nothing when the rows no longer match
// the set's files and pages: the list must then be rebuilt.
std::optional<std::vector<int>> RewriteCounters(std::vector<WorkFileRow>& rows, const CPageLayoutSet& set);

// The file and page a row shows (page kFileRow for the file row); false for
// an information row and a row past the end.
bool FindItemFile(const std::vector<WorkFileRow>& rows, int row, std::uint32_t& fileId, int& page);

// The pages a drag of the selected rows carries, in row order: a file row
// gives every page of its file, a page row its page unless its file's row
// is selected too; information rows and files no longer in the set give
// nothing.
std::vector<DraggedWorkPage> DraggedPages(const std::vector<WorkFileRow>& rows, std::vector<int> selected,
                                          const CPageLayoutSet& set);

// The ids of the selected files (file rows only) that Delete removes, or
// none with the reason it is refused: entry 6 while one of them has placed
// pages, entry 7 while one has run pages.
struct DeleteChoice {
  std::vector<std::uint32_t> ids;
  int refusal = 0;
};
DeleteChoice ChooseFilesToDelete(const std::vector<WorkFileRow>& rows, std::vector<int> selected,
                                 const CPageLayoutSet& set);

// The first widths of the two columns for a list `width` pixels wide:
// five sevenths and the rest.
std::array<int, 2> InitialWorkFileColumnWidths(int width);

}  // namespace tessel
