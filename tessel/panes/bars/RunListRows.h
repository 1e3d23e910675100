// The Run Pages list apart from its widgets: the two texts of a row, the
// insertion index a drag inside the list points at, where a dragged
// selection lands (and when it stays), the odd and even selections, what
// the Insert Blank Pages dialog offers and what its answer means, how a
// refresh brings the shown selection in line with the wanted one, and the
// list's column-width settings.
//
// Indexes are 0-based rows; a selection is ascending and without repeats.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/RegSettings.h"

namespace tessel {

class ImpositionJob;
class RunPage;

namespace settings {
// Widths of the list's two columns in pixels; -1 until the pane first
// sized them.
extern CRegIntSetting RunList_ColumnWidth0;
extern CRegIntSetting RunList_ColumnWidth1;
}  // namespace settings

struct RunListRow {
  std::string number;  // "3", or "3 *" for a run page with its own parameters
  std::string page;    // the work page's display name, or "<blank>"
  friend bool operator==(const RunListRow&, const RunListRow&) = default;
};

// The row of the run page at `index` (0-based) of the list.
RunListRow RunListRowOf(const RunPage& page, int index);

// A drag over row `item` (negative: over no row) whose top is `rowTop` and
// height `rowHeight`: the row itself in its upper half, the row after it
// in the lower half, -1 over no row.
int InsertionIndexAt(int item, int rowTop, int rowHeight, int y);

// Dropping `selection` at insertion index `target` changes nothing: the
// selection is one unbroken block and the target lies within it or right
// after it. An empty selection never moves either.
bool ReorderKeepsPlace(const std::vector<int>& selection, int target);
// Where the selected rows stand after the drop: one block, in their order,
// starting at the target less the selected rows above it.
std::vector<int> ReorderedIndices(const std::vector<int>& selection, int target);

// The rows at odd (1, 3, 5, ...) or even 1-based positions of `count`.
std::vector<int> OddOrEvenRows(int count, bool odd);

// What the Insert Blank Pages dialog starts with: the insertion index (the
// first selected row, 0 without a selection) and the largest index it
// offers (count - 1, at least 0). The dialog shows pages 1 .. largest + 1.
struct InsertBlankOffer {
  int index = 0;
  int largest = 0;
};
InsertBlankOffer OfferInsertBlank(const std::vector<int>& selection, int count);
// The dialog's answer: blanks go before the index of `page` (1-based), one
// further on "after". On an empty list they go to index 0 whatever the
// dialog said.
int InsertBlankIndex(int page, bool after);
int InsertBlankTarget(int dialogIndex, int count);

// A refresh's selection change: the rows to deselect (shown but not
// wanted) and to select (wanted but not shown). Wanted rows at or beyond
// `count` are left out, as are negative ones.
struct SelectionChange {
  std::vector<int> deselect;
  std::vector<int> select;
};
SelectionChange MergeSelection(const std::vector<int>& shown, const std::vector<int>& wanted, int count);

// Auto-scroll while dragging: -1 when the pointer is above the list's
// visible rows (scroll one row up), 1 when below them, else 0 (over a row
// or beside the list).
int AutoScrollDirection(int y, int viewportHeight);

// The first column's width for a list `listWidth` wide: one tenth.
inline int FirstColumnWidth(int listWidth) { return listWidth / 10; }

}  // namespace tessel
