// What the Edit Signature dialog does to its working signature, without
// widgets: the margin and positioning sets it edits for the shown sheet
// (read from and written into the sheet's positioning words and values),
// the back side that follows the front, the sheet counter and the sheet
// buttons' states, the copy that "Add sheet" appends, and the check of
// the name on OK.
//
// The sets are indexed [side][axis] with side 0 front, 1 back and axis 0
// horizontal, 1 vertical; the margins [side][edge].
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tessel {

class ImpositionTemplate;
class Signature;
class TemplateSheet;

// The edges, as indexes of the margins.
inline constexpr int kLeftEdge = 0, kRightEdge = 1, kTopEdge = 2, kBottomEdge = 3;
// The axis of an edge (0 horizontal for left and right), and the margin
// bit that fixes it (kFixedStartMargin for left and top, else
// kFixedEndMargin).
constexpr int EdgeAxis(int edge) { return edge < kTopEdge ? 0 : 1; }
unsigned EdgeBit(int edge);

// The fixed margins of an automatic-size sheet: the margin-bit words (bits
// other than the two margin bits are kept as they were read) and the four
// margins of each side in millimetres.
struct SheetMarginSet {
  std::array<std::array<unsigned, 2>, 2> bits{};
  std::array<std::array<double, 4>, 2> margins{};
  friend bool operator==(const SheetMarginSet&, const SheetMarginSet&) = default;
};

// The position of a custom-size sheet's content: the mode of each axis as
// read (a word outside 0..2 is kept until the mode is chosen anew) and the
// distance in millimetres.
struct SheetPlacementSet {
  std::array<std::array<unsigned, 2>, 2> modes{};
  std::array<std::array<double, 2>, 2> distances{};
  friend bool operator==(const SheetPlacementSet&, const SheetPlacementSet&) = default;
};

// The mode a list shows for a word: a word outside 0..2 shows as centred.
int ShownMode(unsigned word);

// The highest left or top margin the packing keeps (PackFixedMargins
// refuses 1000 mm and more).
inline constexpr double kMaxStartMargin = 999.99;

SheetMarginSet ReadMargins(const TemplateSheet& sheet);
SheetPlacementSet ReadPlacement(const TemplateSheet& sheet);
// Into the sheet's positioning words and values, both sides. A margin the
// packing refuses throws ImpositionValueError before the sheet changes.
void WriteMargins(TemplateSheet& sheet, const SheetMarginSet& set);
void WritePlacement(TemplateSheet& sheet, const SheetPlacementSet& set);

// The back side when it follows the front: a copy of the front; mirrored,
// the turn styles exchange left and right (margins and their bits, or
// position modes 1 and 2 of the horizontal axis) and the tumble styles top
// and bottom.
void FollowFront(SheetMarginSet& set, int workStyle, bool mirrored);
void FollowFront(SheetPlacementSet& set, int workStyle, bool mirrored);

// The sheet counter: the format (printf, the shown sheet and the count,
// both from 1) filled in; a format that takes other arguments is not used,
// "%d of %d" is.
std::string SheetCounterText(std::string_view format, int index, int count);

// The sheet buttons for sheet `index` of `count`.
struct SheetButtonStates {
  bool canDelete = false;
  bool previous = false;
  bool next = false;
  friend bool operator==(const SheetButtonStates&, const SheetButtonStates&) = default;
};
SheetButtonStates SheetButtonsFor(int index, int count);
// The sheet shown after deleting sheet `index`: the same index, or the one
// before when it was the last.
int IndexAfterDelete(int index, int countBefore);

// Before the dialog shows anything: each sheet's pending work style, rows
// and columns become its own (rows and columns at least 1).
void StartPendingDimensions(Signature& signature);
// OK: each sheet whose pending work style, rows or columns differ from
// its own, or that has "Set column (row) gutters to" checked, applies them
// (a new grid, marks at their default positions); the others keep their
// cells and marks and only lay them out again for the new size.
void ApplyPendingDimensions(Signature& signature);
// "Add sheet": appends a copy of sheet `index` with a new id and every page
// number 1 (settings, cells, gutters and marks copied); returns its index.
int AppendSheetCopy(Signature& signature, int index);

// The name as OK takes it: blanks at both ends removed.
std::string TrimmedName(std::string_view name);
// Letters compared without regard to ASCII case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
enum class SignatureNameCheck { kAccepted, kEmpty, kTaken };
// An empty name is refused; so is a new signature's name that a signature
// of the template already has, in any case.
SignatureNameCheck CheckSignatureName(std::string_view trimmed, const ImpositionTemplate* tpl, bool newSignature);

}  // namespace tessel
