/*
 * Works out the Positioning pane's edits as plain numbers. A typed position becomes an offset from
 * the fix point's current coordinate. A typed cut size or cutting margin becomes a new crop
 * rectangle, clamped to the page box. The order and alignment button states come from the active
 * set's selection summary and its current layout's own elements.
 */
#include "tessel/panes/bars/PositioningEdits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tessel/app/layoutview/PlacerReadouts.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

// The fix point's coordinate comes from FixPointCoordinate for the same span and choice, so the
// result is how far that point must move.
double OffsetToFixPoint(double minimum, double maximum, int choice, double value) {
  return value - FixPointCoordinate(minimum, maximum, choice);
}

void SetCutLength(double& low, double& high, double fullLow, double fullHigh, double length, int choice) {
  // Worked example with full span 0..100, crop 10..50, length 60 and choice 2: low becomes -10 and
  // high 50, then the shift below gives 0..60.
  length = std::min(length, fullHigh - fullLow);
  if (choice == 1) low = ((low + high) - length) / 2;
  else if (choice == 2) low = high - length;
  high = low + length;
  if (low < fullLow) {
    high += fullLow - low;
    low = fullLow;
  }
  if (high > fullHigh) {
    low -= high - fullHigh;
    high = fullHigh;
  }
}

std::optional<DRect> CropForCutField(CutField field, double value, const DRect& crop, const DRect& full, int column,
                                     int row) {
  // DBL_MAX is tested apart from isfinite because it is a finite value.
  if (!IsUsableBox(crop) || !IsUsableBox(full) || !std::isfinite(value) || value == DBL_MAX)
    return std::nullopt;
  DRect c = crop;
  switch (field) {
    case kCutWidth: SetCutLength(c.x0, c.x1, full.x0, full.x1, value, column); break;
    case kCutHeight: SetCutLength(c.y0, c.y1, full.y0, full.y1, value, row); break;
    // Margins are measured inward from the page box, so right and bottom subtract from its maximum
    // edges.
    case kCutLeft: c.x0 = full.x0 + value; break;
    case kCutRight: c.x1 = full.x1 - value; break;
    case kCutTop: c.y0 = full.y0 + value; break;
    case kCutBottom: c.y1 = full.y1 - value; break;
    default: return std::nullopt;
  }
  // A value that lands on the current crop, such as a length clamped to the one it already has,
  // yields nothing.
  if (c == crop) return std::nullopt;
  return c;
}

OrderCommandStates OrderCommandsOf(const CPageLayoutSet* set) {
  OrderCommandStates states;
  if (!set) return states;
  const SelectionSummary& s = set->Selection();
  // Alignment needs only a selection with no locked element in it.
  if (s.count == 0 || s.lockedCount > 0) return states;
  states.align = true;
  if (const CPageLayout* layout = set->GetCurrentLayout()) {
    const CElementRefList& own = layout->OwnElements();
    if (!own.IsEmpty()) {
      // Forward needs the last of the layout's own elements unselected, and backward needs the
      // first unselected; a layout with no own elements leaves both off.
      states.forward = !own[own.GetCount() - 1]->selected;
      states.backward = !own[0]->selected;
    }
  }
  return states;
}

}  // namespace tessel
