// The trim size and position controls that the Run Pages pane and the
// Custom Runpage Settings dialog share: the trim-mode list, "Even pages are
// same", and the left and bottom edits of the odd and the even pages with
// their labels. The group shows a RunPageParams record and tells its owner
// which control the user changed; what a change makes of a record is
// runparams::ChangeParam's.
//
// In the pane the position rows are shown only in trim mode 2 (the even
// pages' rows only while they differ from the odd pages'), and hidden rows
// take no space. In the dialog every row stays in place; outside mode 2
// they are disabled and empty.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "tessel/panes/bars/RunPageParamFields.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace tessel {

class UnitEdit;

class TrimPositionGroup final : public QWidget {
public:
  enum Style { kPaneStyle, kDialogStyle };

  // `editOptions` are the edits' UnitText options (the pane's Enter
  // commits; the dialog leaves Enter to its OK button).
  TrimPositionGroup(Style style, int editOptions, QWidget* parent = nullptr);

  // Shows the record. The pane's edits of rows that are hidden keep their
  // texts.
  void Show(const RunPageParams& params);
  // What the control's current value makes of `base` (see
  // runparams::ChangeParam).
  std::optional<runparams::ParamChange> Change(const RunPageParams& base, int control);
  // Lays the rows out in the group's width and sets its height, which it
  // returns.
  int LayoutRows();

  // Called with the control's id and, for an edit, the code of its
  // notification (0 for the list and the check box).
  std::function<void(int control, int code)> onEdited;

  QComboBox* ModeList() const { return mode_; }
  QCheckBox* EvenSameCheck() const { return evenSame_; }
  // kOddLeft, kOddBottom, kEvenLeft, kEvenBottom.
  UnitEdit* Edit(int control) const;
  // The group's edit holding the focus, or null.
  UnitEdit* FocusedEdit() const;
  // The id of one of the group's edits, or 0.
  int EditId(const UnitEdit* edit) const;

  // Wide enough for the longest trim choice and for both edit rows whole.
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The width of the edit rows: side by side, or one below the other.
  int PairsWidth(bool stacked) const;
  // The value a control shows: the list's index, the check state, the
  // edit's value in millimetres.
  double Value(int control) const;

  Style style_;
  QComboBox* mode_;
  QLabel* oddTitle_;
  QCheckBox* evenSame_;
  QLabel* evenTitle_;
  // Left, Bottom of the odd pages, then of the even pages.
  std::array<QLabel*, 4> labels_;
  std::array<UnitEdit*, 4> edits_;
};

}  // namespace tessel
