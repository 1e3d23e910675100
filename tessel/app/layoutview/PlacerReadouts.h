// What the placer bar, the Positioning pane and the status pane show for the
// active layout set's selection: plain values, worked out without widgets
// so that the rules can be checked on their own. The main frame writes them
// into its controls.
//
// Lengths are millimetres (the edits convert them); scales are percent.
// kNoReadout (the largest double) stands for an empty field.
#pragma once

#include <array>
#include <cfloat>
#include <string>

#include "tessel/model/DRect.h"

namespace tessel {

class CPageLayoutSet;
class MeasureUnits;

inline constexpr double kNoReadout = DBL_MAX;

// One edit: its value (kNoReadout: empty), whether it takes input at all
// (enabled) and whether typing there changes anything (changeable).
struct ReadoutField {
  double value = kNoReadout;
  bool enabled = false;
  bool changeable = false;
  friend bool operator==(const ReadoutField&, const ReadoutField&) = default;
};

// The position edits and the size read-outs of the selection box.
struct SelectionGeometry {
  ReadoutField x, y;
  double width = kNoReadout, height = kNoReadout;  // kNoReadout: empty and disabled
};

// The cut width and height and the four cutting margins, in the order
// width, height, left, bottom, right, top, with each field's range.
struct CutReadout {
  std::array<ReadoutField, 6> fields;
  std::array<double, 6> minimum{};
  std::array<double, 6> maximum{};
  bool present = false;
};

// The size-type combo (item 5 is the empty one) and the size correction.
struct SizeControls {
  int sizeTypeItem = 5;
  bool sizeTypeEnabled = false;
  bool plusEnabled = false;
  ReadoutField correction;
};

struct PlacerReadouts {
  SelectionGeometry geometry;
  ReadoutField scaleX, scaleY;
  CutReadout cut;
  SizeControls size;
  std::string status;  // the selection pane's text
};

// The size-type combo's items.
inline constexpr int kSizeTypeItems = 6;
inline constexpr int kSizeTypeSeveral = 5;

// A box with finite edges that is not empty (DRect::Empty() and boxes
// holding DBL_MAX are not).
bool IsUsableBox(const DRect& box);

// The reference point of a box for a fix-point choice: 0 the minimum, 1 the
// centre, 2 the maximum.
double FixPointCoordinate(double minimum, double maximum, int choice);

// The read-outs of a box; an empty box (or one with DBL_MAX in it) gives
// empty, disabled fields. `column` and `row` are the fix point's choices.
SelectionGeometry GeometryReadout(const DRect& box, bool editable, int column, int row);
// The cut fields of a placed element from its whole page box (`outer`) and
// its placed box (`cut`); either empty gives six empty, disabled fields.
CutReadout CutFieldsReadout(const DRect& outer, const DRect& cut, bool editable);
// A length as the width and height read-outs show it: "%.2f %s" in the
// current unit of `units`; kNoReadout gives an empty text.
std::string LengthReadout(double millimetres, const MeasureUnits& units);

// Everything the bar shows. `set` null or no layout view active: the empty
// state. `selectedText` and `elementsText` are the catalog's "Selected:"
// and "elements".
PlacerReadouts ComputePlacerReadouts(const CPageLayoutSet* set, bool layoutViewActive, int column, int row,
                                     const std::string& selectedText, const std::string& elementsText);

}  // namespace tessel
