/*
 * Converts the signature editor's working data without widgets. Margins and placements are read
 * from a sheet's two SidePositioning records into [side][axis] arrays, edited there, and written
 * back only after every entry has been converted, so a packing refusal leaves the sheet as it was.
 * FollowFront copies the front to the back and, for a mirrored turn or tumble style, swaps one
 * axis. The sheet counter, the button states and the index after a delete are plain arithmetic on
 * index and count. StartPendingDimensions must run before editing and ApplyPendingDimensions on
 * OK, because the latter compares the pending values against the ones the former copied.
 */
#include "tessel/panes/dialogs/SignatureSheetEdit.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

// These are the two bits that say which margin of an axis is fixed. FollowFront clears them and
// sets them crosswise, keeping every other bit of the word.
constexpr unsigned kMarginBits = kFixedStartMargin | kFixedEndMargin;

// Axis 0 selects the horizontal word or value and any other axis the vertical one. The const and
// non-const pairs let the read and write loops share one indexing.
unsigned& Word(SidePositioning& p, int axis) { return axis == 0 ? p.horizontalWord : p.verticalWord; }
unsigned Word(const SidePositioning& p, int axis) { return axis == 0 ? p.horizontalWord : p.verticalWord; }
double& Value(SidePositioning& p, int axis) { return axis == 0 ? p.horizontalValue : p.verticalValue; }
double Value(const SidePositioning& p, int axis) { return axis == 0 ? p.horizontalValue : p.verticalValue; }

// The axis a mirrored back turns over: the turn styles swap left and
// right, the tumble styles top and bottom, the others nothing (-1).
int MirroredAxis(int workStyle) {
  if (IsTurnStyle(workStyle)) return 0;
  if (IsTumbleStyle(workStyle)) return 1;
  return -1;
}

bool IsNameBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char NameAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// Left and top map to the start bit; right, bottom and any other edge map to the end bit.
unsigned EdgeBit(int edge) { return edge == kLeftEdge || edge == kTopEdge ? kFixedStartMargin : kFixedEndMargin; }

// Words up to kPositionFromEnd show as themselves, and any larger word shows as centred. The set
// itself still holds the larger word.
int ShownMode(unsigned word) { return word <= kPositionFromEnd ? int(word) : int(kPositionCentred); }

SheetMarginSet ReadMargins(const TemplateSheet& sheet) {
  SheetMarginSet set;
  for (int side : {kFront, kBack}) {
    const SidePositioning& p = sheet.Positioning(side);
    for (int axis : {0, 1}) {
      set.bits[side][axis] = Word(p, axis);
      // Each axis value packs two margins. Axis 0 unpacks into edges 0 and 1 (left, right) and
      // axis 1 into edges 2 and 3 (top, bottom), so the edge index is 2 * axis for the first
      // margin and 2 * axis + 1 for the second.
      const FixedMargins m = UnpackFixedMargins(Value(p, axis));
      set.margins[side][2 * axis] = m.first;
      set.margins[side][2 * axis + 1] = m.second;
    }
  }
  return set;
}

SheetPlacementSet ReadPlacement(const TemplateSheet& sheet) {
  SheetPlacementSet set;
  for (int side : {kFront, kBack}) {
    const SidePositioning& p = sheet.Positioning(side);
    for (int axis : {0, 1}) {
      set.modes[side][axis] = Word(p, axis);
      set.distances[side][axis] = Value(p, axis);
    }
  }
  return set;
}

void WriteMargins(TemplateSheet& sheet, const SheetMarginSet& set) {
  // Both sides are packed before either is written, so a refused margin
  // leaves the sheet as it was.
  std::array<SidePositioning, 2> packed{};
  for (int side : {kFront, kBack}) {
    for (int axis : {0, 1}) {
      Word(packed[side], axis) = set.bits[side][axis];
      Value(packed[side], axis) = PackFixedMargins(set.margins[side][2 * axis], set.margins[side][2 * axis + 1]);
    }
  }
  for (int side : {kFront, kBack}) sheet.SetPositioning(side, packed[side]);
}

void WritePlacement(TemplateSheet& sheet, const SheetPlacementSet& set) {
  std::array<SidePositioning, 2> placed{};
  for (int side : {kFront, kBack}) {
    for (int axis : {0, 1}) {
      // All four distances pass CheckFinite before the first SetPositioning, so the check covers
      // the whole set ahead of any change to the sheet.
      CheckFinite(axis == 0 ? "horizontal positioning value" : "vertical positioning value",
                  set.distances[side][axis]);
      Word(placed[side], axis) = set.modes[side][axis];
      Value(placed[side], axis) = set.distances[side][axis];
    }
  }
  for (int side : {kFront, kBack}) sheet.SetPositioning(side, placed[side]);
}

void FollowFront(SheetMarginSet& set, int workStyle, bool mirrored) {
  // The back starts as an exact copy of the front, bits outside the margin bits included.
  set.bits[kBack] = set.bits[kFront];
  set.margins[kBack] = set.margins[kFront];
  // When the back is not mirrored, or the style is neither a turn nor a tumble style, the plain
  // copy stands.
  const int axis = mirrored ? MirroredAxis(workStyle) : -1;
  if (axis < 0) return;
  unsigned& word = set.bits[kBack][axis];
  const unsigned start = word & kFixedStartMargin, end = word & kFixedEndMargin;
  // This swaps the two margin bits: a word with only kFixedStartMargin ends with only
  // kFixedEndMargin. A word with both bits or neither keeps them, and other bits are kept.
  word = (word & ~kMarginBits) | (start ? kFixedEndMargin : 0u) | (end ? kFixedStartMargin : 0u);
  // The margins of that axis swap too, so a front with 5 mm left and 8 mm right gives a back with
  // 8 mm left and 5 mm right.
  std::swap(set.margins[kBack][2 * axis], set.margins[kBack][2 * axis + 1]);
}

void FollowFront(SheetPlacementSet& set, int workStyle, bool mirrored) {
  set.modes[kBack] = set.modes[kFront];
  set.distances[kBack] = set.distances[kFront];
  const int axis = mirrored ? MirroredAxis(workStyle) : -1;
  if (axis < 0) return;
  // Only the from-start and from-end modes swap. Centred and unknown words stay as they are, and
  // the distance keeps its value.
  unsigned& mode = set.modes[kBack][axis];
  if (mode == kPositionFromStart) {
    mode = kPositionFromEnd;
  } else if (mode == kPositionFromEnd) {
    mode = kPositionFromStart;
  }
}

std::string SheetCounterText(std::string_view format, int index, int count) {
  static constexpr const char* kBuiltIn = "%d of %d";
  // A format that SameConversions rejects is replaced by the built-in one before it reaches
  // snprintf.
  const std::string chosen = SameConversions(format, kBuiltIn) ? std::string(format) : kBuiltIn;
  const int shown = index + 1;
  // The first snprintf only measures the text: index 2 of 5 gives "3 of 5", size 6. The second
  // call writes those characters plus the terminator into the extra byte std::string keeps at
  // data()[size()]. A negative size yields an empty string.
  const int size = std::snprintf(nullptr, 0, chosen.c_str(), shown, count);
  std::string text(std::size_t(std::max(size, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, chosen.c_str(), shown, count);
  return text;
}

SheetButtonStates SheetButtonsFor(int index, int count) {
  // Delete needs a second sheet, previous needs one before and next needs one after. Index 0 of 1
  // gives all false; index 1 of 3 gives all true.
  return {count > 1, index > 0, index < count - 1};
}

// The result is clamped to the new last index, countBefore - 2. Deleting index 4 of 5 shows 3,
// deleting index 1 of 5 shows 1, and with one sheet before the delete the result is 0.
int IndexAfterDelete(int index, int countBefore) { return std::max(0, std::min(index, countBefore - 2)); }

void StartPendingDimensions(Signature& signature) {
  for (int i = 0; i < signature.SheetCount(); ++i) {
    TemplateSheet& sheet = signature.Sheet(i);
    // Rows and columns below 1 are raised to 1, so the pending grid never has zero cells.
    sheet.SetPendingDimensions(sheet.WorkStyle(), std::max(1, sheet.Rows()), std::max(1, sheet.Columns()));
  }
}

void ApplyPendingDimensions(Signature& signature) {
  for (int i = 0; i < signature.SheetCount(); ++i) {
    TemplateSheet& sheet = signature.Sheet(i);
    // The || chain short-circuits, so the gutter calls run only when the work style, rows and
    // columns all match. A cell count other than rows × columns also forces a new grid.
    const bool changed = sheet.PendingWorkStyle() != sheet.WorkStyle() || sheet.PendingRows() != sheet.Rows() ||
                         sheet.PendingColumns() != sheet.Columns() || sheet.ApplyInitialColumnGutter() ||
                         sheet.ApplyInitialRowGutter() ||
                         sheet.CellCount() != sheet.PendingRows() * sheet.PendingColumns();
    if (changed) {
      sheet.ApplyDimensions(true);
    } else if (sheet.Template()) {
      sheet.ComputeCells();
    }
  }
}

int AppendSheetCopy(Signature& signature, int index) {
  // The copy is appended, so its index is the new count minus one, whichever sheet was copied.
  signature.AddSheet(signature.Sheet(index).Clone(&signature, true, true));
  return signature.SheetCount() - 1;
}

// Blanks are the six C whitespace bytes. Any other byte stays, including the bytes of a multibyte
// UTF-8 space.
std::string TrimmedName(std::string_view name) {
  while (!name.empty() && IsNameBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsNameBlank(name.back())) name.remove_suffix(1);
  return std::string(name);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The lengths must match, and each byte is compared after ASCII lowering. Bytes outside A–Z,
  // such as those of UTF-8 letters, must match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return NameAsciiLower(x) == NameAsciiLower(y); });
}

SignatureNameCheck CheckSignatureName(std::string_view trimmed, const ImpositionTemplate* tpl, bool newSignature) {
  // Emptiness is tested first, so an empty name reads kEmpty even where it would also clash.
  if (trimmed.empty()) return SignatureNameCheck::kEmpty;
  // For an existing signature, or with a null template, the duplicate check is skipped, so
  // renaming an existing signature never reports kTaken.
  if (newSignature && tpl) {
    for (const SignatureRef& other : tpl->Signatures()) {
      if (SameNameIgnoringCase(other->Name(), trimmed)) return SignatureNameCheck::kTaken;
    }
  }
  return SignatureNameCheck::kAccepted;
}

}  // namespace tessel
