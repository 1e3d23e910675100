// The rules of the run-page parameter controls, apart from the widgets: the
// controls of the Run Pages pane and the Custom Runpage Settings dialog by
// id, what each one changes in a RunPageParams record, the operation kind
// and field number the pane hands on with the changed record, the ranges of
// the edits, which rows a record's modes show, and how the rows stack.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "tessel/imposition/RunPageParams.h"

namespace tessel::runparams {

// The controls' ids.
enum Control : int {
  kTrimModeList = 1224,
  kShinglingList = 1225,
  kRunList = 1226,
  kEvenSameCheck = 1228,
  kOddLeft = 1230,
  kOddBottom = 1232,
  kEvenLeft = 1235,
  kEvenBottom = 1237,
  kPaperThickness = 1240,
  kCorrectionSide = 1242,
  kInmost = 1244,
  kOutmost = 1246,
  kBleed = 1249,
  kDisableShingling = 1311,
};

// The kind names the operation: "Modify Trim Size & Position", "Modify
// Shingling", "Modify Bleed Margin".
enum Kind : int { kTrimKind = 0, kShinglingKind = 1, kBleedKind = 2 };

// Each of the three lists offers three choices, and the stored value is
// the choice's index.
inline constexpr int kListChoices = 3;

struct ParamControl {
  int id;
  int kind;
  // 0 for the lists and the check box (never merged), else the number that
  // lets consecutive commits of the same edit merge.
  int field;
  bool isEdit;
  // The edit's range in millimetres and its decimals.
  double minimum = 0, maximum = 0;
  int decimals = 0;
};

// The twelve controls of the pane that change a field of the job's default
// record.
const std::array<ParamControl, 12>& ParamControls();
// The control with that id, or null.
const ParamControl* FindParamControl(int id);

// A changed record with the kind and field number of its operation.
struct ParamChange {
  RunPageParams params;
  int kind;
  int field;
};

// What a control's new value makes of `stored`: a list's choice index, the
// check box's state (0 or 1), an edit's value in millimetres. Null when
// nothing is to be built: an unknown control, a list choice outside the
// list or equal to the stored one, a value that is not finite. An edit's
// value is brought into its range; positions are coupled as by
// SetTrimPosition, the check box as by SetEvenSame.
std::optional<ParamChange> ChangeParam(const RunPageParams& stored, int control, double value);

// Sets one of the four trim positions (kOddLeft .. kEvenBottom); while the
// even pages are the same as the odd ones, the other side's pair takes the
// pair just edited, so either pair edits both.
void SetTrimPosition(RunPageParams& params, int control, double millimetres);
// Sets the even-pages-same flag; setting it gives the even pages the odd
// pages' position at once.
void SetEvenSame(RunPageParams& params, bool same);

// The list index that shows a stored choice: -1 (no selection) for a value
// outside the list.
int ListIndex(int stored);
// A value shown in an edit of that control: brought into its range.
double ShownValue(int control, double millimetres);

// The rows a record's modes show in the pane: the trim positions only in
// trim mode 2, the even pages' rows not while they are the same as the odd
// pages'; the paper thickness with its correction side in shingling mode
// 1, inmost and outmost in mode 2.
struct ParamRows {
  bool oddPositions;
  bool evenPositions;
  bool paperThickness;
  bool creep;
  friend bool operator==(const ParamRows&, const ParamRows&) = default;
};
ParamRows VisibleRows(const RunPageParams& params);

// One row of controls stacked from the top: its height, the gap above it
// and whether it is shown.
struct StackRow {
  int height;
  int gap;
  bool shown;
};
// The top of each row, stacked from `top`: each shown row keeps its gap
// above it, a hidden row takes no space (it gets the top the next row
// would have). The last element is the bottom of the last shown row.
std::vector<int> StackRows(std::span<const StackRow> rows, int top);

}  // namespace tessel::runparams
