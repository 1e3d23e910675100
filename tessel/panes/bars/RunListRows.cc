/*
 * Holds the widget-free rules of the Run Pages list: each row's texts, the insertion index under
 * the pointer, the indices a reorder gives, odd or even rows, the Insert Blank numbers, the
 * difference between two selections, and the autoscroll direction. Every selection passed in is
 * expected in ascending order.
 */
#include "tessel/panes/bars/RunListRows.h"

#include <algorithm>

#include "tessel/imposition/RunPage.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

namespace settings {
CRegIntSetting RunList_ColumnWidth0("RunList_ColumnWidth0", -1, 10000, -1);
CRegIntSetting RunList_ColumnWidth1("RunList_ColumnWidth1", -1, 10000, -1);
}  // namespace settings

RunListRow RunListRowOf(const RunPage& page, int index) {
  RunListRow row;
  // Numbers are 1-based, and " *" marks a page with its own parameters.
  row.number = std::to_string(index + 1);
  if (page.CustomParams()) row.number += " *";
  if (page.IsBlank()) {
    const char* blank = CatalogText("RunPagesBar", 4);
    row.page = blank ? blank : "<blank>";
  } else if (const CDocWorkPage* workPage = page.WorkPage()) {
    row.page = workPage->GetDisplayName();
  }
  // A page whose work file is gone shows no name: the job's check reports it.
  return row;
}

int InsertionIndexAt(int item, int rowTop, int rowHeight, int y) {
  if (item < 0) return -1;
  return y < rowTop + rowHeight / 2 ? item : item + 1;
}

bool ReorderKeepsPlace(const std::vector<int>& selection, int target) {
  // For example, selection {3,4,5} stays in place for any target from 3 to 6, while a
  // non-contiguous selection such as {3,5} always moves.
  if (selection.empty()) return true;
  const int first = selection.front(), last = selection.back();
  const bool block = last - first + 1 == static_cast<int>(selection.size());
  return block && first <= target && target <= last + 1;
}

std::vector<int> ReorderedIndices(const std::vector<int>& selection, int target) {
  // Selected rows above the target shift it upward. For selection {1,4,6} and target 5, two rows
  // lie below it, so the result is {3,4,5}.
  const auto above = std::lower_bound(selection.begin(), selection.end(), target) - selection.begin();
  const int start = target - static_cast<int>(above);
  std::vector<int> indices;
  indices.reserve(selection.size());
  for (std::size_t i = 0; i < selection.size(); ++i) indices.push_back(start + static_cast<int>(i));
  return indices;
}

std::vector<int> OddOrEvenRows(int count, bool odd) {
  std::vector<int> rows;
  // "Odd" counts from 1, so it gives indices 0, 2, 4 and so on.
  for (int i = odd ? 0 : 1; i < count; i += 2) rows.push_back(i);
  return rows;
}

InsertBlankOffer OfferInsertBlank(const std::vector<int>& selection, int count) {
  return {selection.empty() ? 0 : selection.front(), std::max(0, count - 1)};
}

// Converts a 1-based page to a 0-based index, one further when inserting after it: page 3 after
// gives 3.
int InsertBlankIndex(int page, bool after) { return page + (after ? 1 : 0) - 1; }

int InsertBlankTarget(int dialogIndex, int count) { return count == 0 ? 0 : std::clamp(dialogIndex, 0, count); }

SelectionChange MergeSelection(const std::vector<int>& shown, const std::vector<int>& wanted, int count) {
  SelectionChange change;
  std::size_t i = 0, j = 0;
  // Walks both ascending lists in step. With shown {1,3}, wanted {3,4,9} and count 5, the result
  // deselects {1}, selects {4} and drops 9.
  while (i < shown.size() || j < wanted.size()) {
    if (j < wanted.size() && (wanted[j] < 0 || wanted[j] >= count)) {
      ++j;  // a row the list does not have
    } else if (j == wanted.size() || (i < shown.size() && shown[i] < wanted[j])) {
      change.deselect.push_back(shown[i++]);
    } else if (i == shown.size() || wanted[j] < shown[i]) {
      change.select.push_back(wanted[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  return change;
}

int AutoScrollDirection(int y, int viewportHeight) {
  if (y < 0) return -1;
  if (y >= viewportHeight) return 1;
  return 0;
}

}  // namespace tessel
