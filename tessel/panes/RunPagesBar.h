// The Run Pages pane: above its run list, the active imposition job's
// default run-page parameters (trim size and position handling, shingling,
// bleed margin). Each change copies the defaults, changes one field and
// hands the copy to the active document as one operation, whose kind names
// it and whose field number lets consecutive spin steps of one edit merge.
// The document's refresh after each operation, undo and redo, and window
// activation show the defaults again. Rows a mode does not use are hidden
// and take no space.
#pragma once

#include <QString>

#include "tessel/panes/PaneBase.h"

class QComboBox;
class QFrame;
class QLabel;

namespace tessel {

class ImpositionJob;
class TrimPositionGroup;
class UnitEdit;

class RunPagesBar final : public CPaneBase {
public:
  explicit RunPagesBar(CommandRegistry* registry, QWidget* parent = nullptr);

  // Shows the active job's default parameters and lays the pane out again;
  // without an active imposition job the controls keep their texts and are
  // disabled.
  void UpdateParamControls();

  TrimPositionGroup* TrimGroup() const { return trim_; }
  QComboBox* ShinglingList() const { return shingling_; }
  QComboBox* CorrectionSide() const { return side_; }
  // The pane's own edits: kPaperThickness, kInmost, kOutmost, kBleed (the
  // trim positions are the group's).
  UnitEdit* Edit(int control) const;
  // The bottom of the parameter controls' last separator line.
  int ParamsBottom() const { return paramsBottom_; }

protected:
  void OnLayout() override;

private:
  static ImpositionJob* ActiveJob();
  // The edits the pane holds itself, by id, else null.
  UnitEdit* PaneEdit(int control) const;
  // One operation from the control's present value; `code` is an edit's
  // notification code (0 for lists and check boxes).
  void Modify(int control, int code);
  void SetParamsEnabled(bool enabled);
  QFrame* NewLine(const char* name);
  QLabel* NewLabel(const char* text);
  UnitEdit* NewEdit(int control, const char* name);
  // Lays out the parameter rows from the top; returns the bottom of the
  // last separator.
  int LayoutParams();

  TrimPositionGroup* trim_;
  QFrame* trimLine_;
  QLabel* shinglingLabel_;
  QComboBox* shingling_;
  UnitEdit* thickness_;
  QLabel* correctionLabel_;
  QComboBox* side_;
  QLabel* inmostLabel_;
  UnitEdit* inmost_;
  QLabel* outmostLabel_;
  UnitEdit* outmost_;
  QFrame* shinglingLine_;
  QLabel* bleedLabel_;
  UnitEdit* bleed_;
  QFrame* bleedLine_;
  int paramsBottom_ = 0;
};

}  // namespace tessel
