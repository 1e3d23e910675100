/*
 * Derives the placer bar's values from the layout set's selection summary without touching
 * widgets. ComputePlacerReadouts reads the summary once and hands on the parts: the bounds go to
 * GeometryReadout, a lone croppable element's page and placed boxes go to CutFieldsReadout, and
 * the set goes to SizeControlsOf. Any locked element in the selection makes the fields read-only.
 * Every box passes IsUsableBox first, so a damaged box leaves the default empty, disabled fields.
 */
#include "tessel/app/layoutview/PlacerReadouts.h"

#include <cmath>

#include "common/Numbers.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {
namespace {

// The shortest width the cut fields accept, and the gap a margin leaves.
constexpr double kMinimumCut = 0.1;

// Every field built here is enabled; only changeable varies.
ReadoutField Field(double value, bool changeable) { return {value, true, changeable}; }

SizeControls SizeControlsOf(const CPageLayoutSet& set) {
  const SelectionSummary& s = set.Selection();
  const bool locked = s.lockedCount > 0;
  SizeControls size;
  size.plusEnabled = true;
  // With nothing selected, the set's defaults show and stay editable.
  if (s.count == 0) {
    size.sizeTypeItem = set.defaultSizeType;
    size.sizeTypeEnabled = true;
    size.correction = Field(set.defaultSizeCorrection, true);
  } else if (s.count == 1 && s.single) {
    const CLayoutElement& e = *s.single;
    // An element without a size type reads as kSizeWholeNoCorrection. A negative type shows item 0
    // but disables the combo.
    const int type = e.hasSizeType ? e.GetSizeType() : kSizeWholeNoCorrection;
    size.sizeTypeItem = type < 0 ? 0 : type;
    size.sizeTypeEnabled = type >= 0 && !locked;
    // The correction shows only for a known type other than kSizeOwnCrop, and a locked element
    // disables it outright instead of only making it read-only.
    if (type >= 0 && type != kSizeOwnCrop) size.correction = {e.GetSizeCorrection(), !locked, !locked};
  } else {
    size.sizeTypeItem = kSizeTypeSeveral;
    size.sizeTypeEnabled = !locked;
  }
  // Any item outside the combo's six falls back to the empty item 5.
  if (size.sizeTypeItem < 0 || size.sizeTypeItem >= kSizeTypeItems) size.sizeTypeItem = kSizeTypeSeveral;
  return size;
}

}  // namespace

bool IsUsableBox(const DRect& box) {
  // A damaged document may hold infinities or NaN (which no comparison
  // would catch as empty); DBL_MAX stands for "no value".
  for (const double v : {box.x0, box.y0, box.x1, box.y1})
    if (!std::isfinite(v) || v == DBL_MAX || v == -DBL_MAX) return false;
  return !box.IsEmpty();
}

double FixPointCoordinate(double minimum, double maximum, int choice) {
  // Any choice other than 1 or 2 gives the minimum. Example: 10 and 30 give 10, 20 or 30 for
  // choices 0, 1 and 2.
  if (choice == 1) return (minimum + maximum) * 0.5;
  return choice == 2 ? maximum : minimum;
}

SelectionGeometry GeometryReadout(const DRect& box, bool editable, int column, int row) {
  SelectionGeometry g;
  if (!IsUsableBox(box)) return g;
  g.x = Field(FixPointCoordinate(box.x0, box.x1, column), editable);
  g.y = Field(FixPointCoordinate(box.y0, box.y1, row), editable);
  g.width = box.Width();
  g.height = box.Height();
  return g;
}

CutReadout CutFieldsReadout(const DRect& outer, const DRect& cut, bool editable) {
  CutReadout r;
  if (!IsUsableBox(outer) || !IsUsableBox(cut)) return r;
  r.present = true;
  // Layout y grows downwards: the top margin lies between the minima.
  const std::array<double, 6> values = {cut.Width(),        cut.Height(),       cut.x0 - outer.x0,
                                        outer.y1 - cut.y1,  outer.x1 - cut.x1,  cut.y0 - outer.y0};
  r.minimum = {kMinimumCut, kMinimumCut, 0, 0, 0, 0};
  // Each margin's maximum leaves at least kMinimumCut of cut width or height while the opposite
  // edge stays put. Example: outer x 0..210 and cut 10..200 give a left margin of 10 with a
  // maximum of 199.9.
  r.maximum = {outer.Width(),
               outer.Height(),
               cut.x1 - outer.x0 - kMinimumCut,
               outer.y1 - cut.y0 - kMinimumCut,
               outer.x1 - cut.x0 - kMinimumCut,
               cut.y1 - outer.y0 - kMinimumCut};
  for (int i = 0; i < 6; ++i) r.fields[i] = Field(values[i], editable);
  return r;
}

std::string LengthReadout(double millimetres, const MeasureUnits& units) {
  if (millimetres == kNoReadout) return {};
  // Converts the millimetres into the current unit, then appends that unit's name after two
  // decimals.
  return common::FormatFixed(units.Convert(millimetres, 0, -1), 2) + " " + units.GetName(-1, true);
}

PlacerReadouts ComputePlacerReadouts(const CPageLayoutSet* set, bool layoutViewActive, int column, int row,
                                     const std::string& selectedText, const std::string& elementsText) {
  PlacerReadouts r;
  if (!set || !layoutViewActive) return r;
  const SelectionSummary& s = set->Selection();
  // A single locked element makes the whole selection read-only.
  const bool editable = s.lockedCount == 0;
  r.geometry = GeometryReadout(s.bounds, editable, column, row);

  const CLayoutElement* single = s.count == 1 ? s.single.get() : nullptr;
  if (s.count == 0) {
    r.scaleX = Field(set->defaultScalingX * 100, true);
    r.scaleY = Field(set->defaultScalingY * 100, true);
  } else if (single && single->scalable) {
    const CPlacementTransform& t = single->GetTransform();
    // An odd orientation is a quarter turn, so the element's x scale runs along the view's y axis
    // and the two fields swap.
    const bool quarter = t.orientation % 2 != 0;
    r.scaleX = Field((quarter ? t.yScale : t.xScale) * 100, editable);
    r.scaleY = Field((quarter ? t.xScale : t.yScale) * 100, editable);
  }

  if (single && single->croppable) {
    DRect outer, cut;
    single->GetBox(kPageBox, outer);
    single->GetBox(kPlacedBox, cut);
    r.cut = CutFieldsReadout(outer, cut, editable);
  }

  // With no selection, the status stays empty.
  if (single) {
    r.status = selectedText + " " + single->GetSourceName(1);
  } else if (s.count > 0) {
    r.status = selectedText + " " + std::to_string(s.count) + " " + elementsText;
  }
  r.size = SizeControlsOf(*set);
  return r;
}

}  // namespace tessel
