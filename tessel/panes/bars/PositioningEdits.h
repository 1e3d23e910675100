// What the Positioning pane's typed and stepped values change, worked out
// without widgets: the offset that brings the selection's fix point to a
// typed position, the crop rectangle of a typed cut size or cutting
// margin, and whether the order and alignment commands may run.
//
// Lengths are millimetres on the layout, y growing downwards (a box's
// minimum y is its top). A fix-point choice is 0 for the minimum, 1 the
// centre, 2 the maximum.
#pragma once

#include <optional>

#include "tessel/model/DRect.h"

namespace tessel {

class CPageLayoutSet;

// The cut fields in the order of the pane's controls (and of
// PositioningControls::cut).
enum CutField : int { kCutWidth, kCutHeight, kCutLeft, kCutBottom, kCutRight, kCutTop, kCutFieldCount };

// The offset along one axis that brings the fix point of [minimum, maximum]
// to `value`.
double OffsetToFixPoint(double minimum, double maximum, int choice, double value);

// Gives the crop span [low, high] the length `length` (at most the full
// span's), anchored by the fix point's choice: 0 keeps the low end, 1 the
// centre, 2 the high end. A span that then leaves [fullLow, fullHigh] is
// shifted back inside it, keeping its length.
void SetCutLength(double& low, double& high, double fullLow, double fullHigh, double length, int choice);

// The crop rectangle a typed `value` of a cut field asks for: `crop` is the
// single selected element's crop box and `full` its page box; the cut width
// and height use the fix point's column and row. Nothing when a box is
// empty or not finite, the value is not finite (or DBL_MAX, an empty
// field), or the rectangle would stay as it is.
std::optional<DRect> CropForCutField(CutField field, double value, const DRect& crop, const DRect& full, int column,
                                     int row);

// The states of the pane's order and alignment buttons: each needs a set, a
// selection and no locked element in it; Forward one also needs the
// current layout's top-most element unselected, Backward one its
// bottom-most.
struct OrderCommandStates {
  bool forward = false;
  bool backward = false;
  bool align = false;
  friend bool operator==(const OrderCommandStates&, const OrderCommandStates&) = default;
};
OrderCommandStates OrderCommandsOf(const CPageLayoutSet* set);

}  // namespace tessel
