// The Positioning pane: the mouse position over the layout view, the
// position (at the chosen fix point) and size of the selected elements,
// the cut size, cutting margins and scaling of a single selected page,
// and buttons that change the stacking order and align the selection.
//
// The pane holds no model data: the main window writes every field from
// the active layout set's selection (its Positioning controls), and the
// pane turns each committed value into one operation on the active
// document; a value stepped with the spin builds a mergeable one, so a run
// of steps is one undo step.
#pragma once

#include <array>
#include <memory>

#include "tessel/app/frame/Panes.h"
#include "tessel/panes/bars/PaneBase.h"
#include "tessel/panes/bars/PositioningEdits.h"

class QFrame;
class QLabel;
class QScrollArea;

namespace tessel {

class CMyToolBar;
class CPageLayoutSet;
class CPageLayoutOperation;

class PositioningBar final : public PaneBase {
public:
  // The controls' ids.
  enum : int {
    kCursorX = 1050,
    kCursorY = 1051,
    kFixPoint = 1062,
    kPositionX = 1052,
    kPositionY = 1054,
    kWidth = 1053,
    kHeight = 1055,
    kCutWidthEdit = 1058,
    kCutHeightEdit = 1059,
    kLeftMargin = 1073,
    kRightMargin = 1074,
    kTopMargin = 1075,
    kBottomMargin = 1076,
    kScaleX = 1077,
    kScaleY = 1078,
    kToolBar = 59392,
  };

  explicit PositioningBar(PaneHost& host, QWidget* parent = nullptr);

  // The controls the main window fills.
  const PositioningControls& Controls() const { return controls_; }
  // The order and alignment buttons (null without a command registry).
  CMyToolBar* ToolBar() const { return toolbar_; }

protected:
  void OnLayout() override;

private:
  // What the fields need: the widest name, the widest field (without its
  // spin) and one column of name, field and spin.
  struct Widths {
    int name = 0;
    int field = 0;
    int column = 0;
  };
  Widths MeasureWidths() const;
  // Places the controls on the page at `width`, in two columns or one;
  // returns the page's height.
  int LayOutPage(int width, const Widths& widths, bool twoColumns);

  // The active set when its selection may be changed from the pane: a
  // selection without locked elements.
  CPageLayoutSet* EditableSet() const;
  // Hands the operation to the active document; when nothing was done,
  // the main window shows the selection's values again.
  void Execute(std::unique_ptr<CPageLayoutOperation> operation);
  void Redisplay();

  void OnPositionCommitted(bool horizontal, int code);
  void OnCutCommitted(CutField field, int code);
  void OnScaleCommitted(bool horizontal, int code);
  void OnFixPointPicked();
  // Forward one / Backward one; Shift takes the selection all the way.
  void OnStack(bool forward);
  // One of the six alignments; Shift or Ctrl aligns the selection as a block.
  void OnAlign(int command);
  void RegisterCommands();

  QScrollArea* scroll_;
  QWidget* page_;
  PositioningControls controls_;
  CMyToolBar* toolbar_ = nullptr;
  QLabel* cursorLabel_;
  std::array<QLabel*, 2> cursorNames_;
  QLabel* fixPointLabel_;
  QLabel* selectionLabel_;
  std::array<QLabel*, 4> positionNames_;  // X pos, Y pos, width, height
  QLabel* cutLabel_;
  std::array<QLabel*, 2> cutNames_;
  QLabel* marginLabel_;
  std::array<QLabel*, 4> marginNames_;  // left, right, top, bottom
  QLabel* scaleLabel_;
  std::array<QLabel*, 2> scaleNames_;
  QLabel* orderLabel_;
  std::array<QFrame*, 5> lines_;
};

}  // namespace tessel
