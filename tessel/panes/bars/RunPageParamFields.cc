/*
 * Turns a control's raw value into a changed copy of a RunPageParams record, and says which rows
 * that record shows and where they stand. ChangeParam looks the control up in the table that
 * ParamControls builds once and shares, and sends the value down one of four paths: a list choice
 * into an int field, the check box through SetEvenSame, a trim position through SetTrimPosition,
 * or any other edit into its double field. Each edit's value is first clamped by ShownValue to the
 * table's range. VisibleRows reads the record's modes, and StackRows turns row heights, gaps and
 * visibility into tops.
 */
#include "tessel/panes/bars/RunPageParamFields.h"

#include <algorithm>
#include <cmath>

namespace tessel::runparams {
namespace {

// Positions and creep are signed and use the negated limit as their minimum; thickness and bleed
// start at 0 in the table below.
constexpr double kPositionLimit = 999999.99;
constexpr double kThicknessLimit = 99.999;
constexpr double kCreepLimit = 99.99;
constexpr double kBleedLimit = 999999.99;

// The stored choice a list stands for.
int* ListField(RunPageParams& p, int control) {
  // A null return tells ChangeParam that the control is not one of the three lists, so it moves on
  // to its other branches.
  switch (control) {
    case kTrimModeList: return &p.trimMode;
    case kShinglingList: return &p.shinglingMode;
    case kCorrectionSide: return &p.stepCorrection;
    default: return nullptr;
  }
}

// The length an edit shows.
double* EditField(RunPageParams& p, int control) {
  // Null for the lists and the check box; ChangeParam only dereferences the result after it has
  // ruled those out.
  switch (control) {
    case kOddLeft: return &p.oddTrimLeft;
    case kOddBottom: return &p.oddTrimBottom;
    case kEvenLeft: return &p.evenTrimLeft;
    case kEvenBottom: return &p.evenTrimBottom;
    case kPaperThickness: return &p.shinglingStep;
    case kInmost: return &p.inmostCreep;
    case kOutmost: return &p.outmostCreep;
    case kBleed: return &p.bleed;
    default: return nullptr;
  }
}

bool IsTrimPosition(int control) {
  return control == kOddLeft || control == kOddBottom || control == kEvenLeft || control == kEvenBottom;
}

}  // namespace

// Edits carry field numbers 1 to 8 and the lists and check box carry 0; the paper thickness alone
// keeps 3 decimals.
const std::array<ParamControl, 12>& ParamControls() {
  static const std::array<ParamControl, 12> controls = {{
      {kTrimModeList, kTrimKind, 0, false},
      {kEvenSameCheck, kTrimKind, 0, false},
      {kOddLeft, kTrimKind, 1, true, -kPositionLimit, kPositionLimit, 2},
      {kOddBottom, kTrimKind, 2, true, -kPositionLimit, kPositionLimit, 2},
      {kEvenLeft, kTrimKind, 3, true, -kPositionLimit, kPositionLimit, 2},
      {kEvenBottom, kTrimKind, 4, true, -kPositionLimit, kPositionLimit, 2},
      {kShinglingList, kShinglingKind, 0, false},
      {kCorrectionSide, kShinglingKind, 0, false},
      {kPaperThickness, kShinglingKind, 5, true, 0, kThicknessLimit, 3},
      {kInmost, kShinglingKind, 6, true, -kCreepLimit, kCreepLimit, 2},
      {kOutmost, kShinglingKind, 7, true, -kCreepLimit, kCreepLimit, 2},
      {kBleed, kBleedKind, 8, true, 0, kBleedLimit, 2},
  }};
  return controls;
}

const ParamControl* FindParamControl(int id) {
  for (const ParamControl& c : ParamControls())
    if (c.id == id) return &c;
  return nullptr;
}

std::optional<ParamChange> ChangeParam(const RunPageParams& stored, int control, double value) {
  const ParamControl* c = FindParamControl(control);
  // Non-finite values are turned away before any cast, so NaN or infinity never reaches
  // static_cast<int>.
  if (!c || !std::isfinite(value)) return std::nullopt;
  ParamChange change{stored, c->kind, c->field};
  RunPageParams& p = change.params;
  if (int* choice = ListField(p, control)) {
    // A fractional value inside the range is truncated: 2.7 passes the test and becomes choice 2,
    // while 3 and -0.5 are refused.
    if (value < 0 || value >= kListChoices) return std::nullopt;
    const int index = static_cast<int>(value);
    // Choosing the entry that is already stored builds no change. The check box and the edits have
    // no such test and return a record even when it is unchanged.
    if (index == *choice) return std::nullopt;
    *choice = index;
  } else if (control == kEvenSameCheck) {
    SetEvenSame(p, value != 0);
  } else if (IsTrimPosition(control)) {
    // The position is clamped first and then coupled, so the other pair takes the clamped value.
    SetTrimPosition(p, control, ShownValue(control, value));
  } else {
    *EditField(p, control) = ShownValue(control, value);
  }
  return change;
}

void SetTrimPosition(RunPageParams& p, int control, double millimetres) {
  if (!IsTrimPosition(control)) return;
  *EditField(p, control) = millimetres;
  // Example: with evenSameAsOdd set, editing odd left to 5 sets even left to 5 and copies odd
  // bottom into even bottom as well.
  if (!p.evenSameAsOdd) return;
  if (control == kOddLeft || control == kOddBottom) {
    p.evenTrimLeft = p.oddTrimLeft;
    p.evenTrimBottom = p.oddTrimBottom;
  } else {
    p.oddTrimLeft = p.evenTrimLeft;
    p.oddTrimBottom = p.evenTrimBottom;
  }
}

void SetEvenSame(RunPageParams& p, bool same) {
  p.evenSameAsOdd = same ? 1 : 0;
  if (!same) return;
  p.evenTrimLeft = p.oddTrimLeft;
  p.evenTrimBottom = p.oddTrimBottom;
}

// Example: a stored 3 or -1 gives -1, which leaves the list with no selection.
int ListIndex(int stored) { return stored >= 0 && stored < kListChoices ? stored : -1; }

double ShownValue(int control, double millimetres) {
  const ParamControl* c = FindParamControl(control);
  // Lists, the check box and unknown ids pass through unchanged, and so does NaN; std::clamp needs
  // minimum <= maximum, which every edit row of the table keeps.
  if (!c || !c->isEdit || std::isnan(millimetres)) return millimetres;
  return std::clamp(millimetres, c->minimum, c->maximum);
}

ParamRows VisibleRows(const RunPageParams& p) {
  const bool positions = p.trimMode == 2;
  return {positions, positions && !p.evenSameAsOdd, p.shinglingMode == 1, p.shinglingMode == 2};
}

// Example: top 10 with rows {2,6,shown}, {20,4,hidden}, {20,4,shown} gives 16, 18, 22 and a last
// element of 42, so the hidden row shares the top of the row after it.
std::vector<int> StackRows(std::span<const StackRow> rows, int top) {
  std::vector<int> tops;
  tops.reserve(rows.size() + 1);
  int y = top;
  for (const StackRow& row : rows) {
    if (!row.shown) {
      tops.push_back(y);
      continue;
    }
    y += row.gap;
    tops.push_back(y);
    y += row.height;
  }
  tops.push_back(y);
  return tops;
}

}  // namespace tessel::runparams
