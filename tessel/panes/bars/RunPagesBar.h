// The Run Pages pane: above its run list, the active imposition job's
// default run-page parameters (trim size and position handling, shingling,
// bleed margin). Each change copies the defaults, changes one field and
// hands the copy to the active document as one operation, whose kind names
// it and whose field number lets consecutive spin steps of one edit merge.
// The document's refresh after each operation, undo and redo, and window
// activation show the defaults again. Rows a mode does not use are hidden
// and take no space.
//
// The run list below shows the job's run pages with the selection and
// focus the last operation asked for; the tab reads "Run Pages [n]".
// Pages dropped on it (Work Files pages, File Browser files, desktop
// files) are appended; dragging inside it reorders, Ctrl+Up and Ctrl+Down
// move, Delete removes, and its context menu inserts blanks, selects all,
// odd or even rows and sets or removes custom parameters. Each change is
// one operation of the active document; the selection commands change the
// list alone.
#pragma once

#include <QString>
#include <vector>

#include "tessel/panes/bars/PaneBase.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;

namespace tessel {

class ImpositionJob;
class RunListCtrl;
class TrimPositionGroup;
class UnitEdit;

class RunPagesBar final : public PaneBase {
public:
  // The context menu's commands.
  enum : int {
    kInsertBlank = 32944,
    kRemovePages = 32945,
    kSelectAll = 32946,
    kSelectEven = 32947,
    kSelectOdd = 32948,
    kCustomSettings = 32950,
    kRemoveCustom = 32951,
  };

  explicit RunPagesBar(PaneHost& host, QWidget* parent = nullptr);
  // Stores the column widths.
  ~RunPagesBar() override;

  // Shows the active job's run list: every row anew (`rebuild`) or only the
  // changed texts; then the selection becomes `selection` (rows the list
  // does not have are left out) and, for a focus of 0 or more, that row
  // takes the focus. Without an active job nothing changes.
  void UpdateRunList(bool rebuild, const std::vector<int>& selection, int focus);
  // No rows, and the tab reads "Run Pages" again.
  void ClearRunList();
  // The selected rows, ascending.
  void GetSelectedIndices(std::vector<int>& out) const;

  RunListCtrl* RunList() const { return list_; }
  // The context menu (its entries' states as of its last showing) and the
  // action of one of its commands.
  QMenu* ContextMenu() const { return menu_; }
  QAction* MenuAction(int command) const;
  // Sets the entries' enabled states as the list stands now.
  void UpdateMenuStates();
  // Runs a context-menu command.
  void RunCommand(int command);
  // A drop from outside; whether it was taken.
  bool DropOnList(const QMimeData& data);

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

  // Wide enough for every field and list of the parameters to show whole.
  QSize minimumSizeHint() const override;

protected:
  void OnLayout() override;
  void showEvent(QShowEvent* event) override;

private:
  // A number field's width: its widest value whole, and never narrower
  // than the usual width.
  static int NumberWidth(const UnitEdit* edit);
  ImpositionJob* ActiveJob() const;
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
  void LayoutList(int top);
  void SetTabLabel(const QString& label);
  void OnListNotify(int code, int index);
  void RemoveSelected();
  void MoveSelected(bool up);
  void Reorder(int target);
  void InsertBlank();
  void CustomSettings();
  void RemoveCustom();
  // The pages a drop carries as (work-file id, page) pairs; files not held
  // yet are added first as one operation.
  std::vector<int> DroppedPairs(const QMimeData& data);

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
  RunListCtrl* list_;
  QMenu* menu_;
  bool columnsSet_ = false;
};

}  // namespace tessel
