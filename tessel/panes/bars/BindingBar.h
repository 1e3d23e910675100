// The Binding pane: the binding method, the nesting limit of saddle-
// stitched signatures and where the partial signature goes, of the active
// imposition job's template; for a custom binding the template's own
// signature tree, read-only. Each change is one "Modify Binding" operation
// on the active document; the pane shows what the template holds after
// every operation, undo, redo and window activation.
#pragma once

#include "tessel/panes/bars/PaneBase.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QTreeWidget;

namespace tessel {

class ImpositionJob;
class UnitEdit;

class BindingBar final : public PaneBase {
public:
  // The controls' ids.
  enum : int {
    kMethodList = 1095,
    kNestingCheck = 1102,
    kNestingLimit = 1096,
    kPartialCount = 1098,
    kPartialSide = 1099,
    kSchemeTree = 1100,
  };

  explicit BindingBar(PaneHost& host, QWidget* parent = nullptr);

  // Shows the active job's template; without an active imposition job the
  // pane keeps what it shows.
  void UpdateFromJob();
  // Empties the scheme tree.
  void ClearSchemeTree();

  QComboBox* MethodList() const { return method_; }
  QCheckBox* NestingCheck() const { return nesting_; }
  UnitEdit* NestingLimit() const { return limit_; }
  UnitEdit* PartialCount() const { return partial_; }
  QComboBox* PartialSide() const { return side_; }
  QTreeWidget* SchemeTree() const { return tree_; }
  QLabel* SchemeLabel() const { return schemeLabel_; }

protected:
  void OnLayout() override;

private:
  struct Values {
    int method, nesting, limit, partial, fromFirst;
  };
  ImpositionJob* ActiveJob() const;
  void ShowMethod(int method);
  void FillSchemeTree(const ImpositionJob& job);
  // Builds one operation with the template's values and `change` applied.
  template <class Change>
  void Modify(Change change, int mergeable);

  void OnMethodChosen(int index);
  void OnNestingClicked(bool checked);
  void OnLimitCommitted(int code);
  void OnPartialCommitted(int code);
  void OnSideChosen(int index);

  QLabel* methodLabel_;
  QComboBox* method_;
  QCheckBox* nesting_;
  UnitEdit* limit_;
  QLabel* placeLabel_;
  UnitEdit* partial_;
  QLabel* fromLabel_;
  QComboBox* side_;
  QLabel* endLabel_;
  QFrame* line_;
  QLabel* schemeLabel_;
  QTreeWidget* tree_;
};

}  // namespace tessel
