// The placer bar (ToolBarId::kPlacer) as the layout view sees it: the controls put
// in place of its placeholder buttons (the size-type combo, the "plus" and
// "Gutter:" labels, the size-correction, gutter and layout-index spin
// edits), its button images, and the selection read-outs it writes into
// the Positioning pane and the status bar. The main window makes one and
// hands it out; the layout view talks to it and not to the whole window.
#pragma once

#include "tessel/app/layoutview/PlacerReadouts.h"

class QComboBox;
class QWidgetAction;

namespace tessel {

class CMainFrame;
class CMyToolBar;
class CMyToolbarLabel;
class CMyToolbarSpinEdit;
class CPageLayoutSet;
class CommandMap;
class CommandUpdate;
class UnitEdit;

class PlacerBar {
public:
  // The window whose active document, view, Positioning pane and status
  // bar the read-outs follow.
  explicit PlacerBar(CMainFrame& frame);
  PlacerBar(const PlacerBar&) = delete;
  PlacerBar& operator=(const PlacerBar&) = delete;

  // Puts the controls in place of the bar's buttons: the size-type combo,
  // its labels and the three spin edits (their notifications run their
  // commands through the window's registry).
  void PlaceControls(CMyToolBar& bar);
  // The update handlers the window answers with while no layout view
  // answers for the bar's fields.
  void RegisterCommands(CommandMap& commands);
  // The enabled state the last refresh gave the size type, the "plus"
  // label or the size correction (the layout view's update handlers ask).
  void ShowSizeState(CommandUpdate& update) const;

  // The selection read-outs of the placer bar and the Positioning pane.
  void UpdatePlacerBar();
  // Everything the bar shows, written afresh for the active document, as
  // when a layout view turns active.
  void RefreshPlacerBar();
  // The size-type combo, the "plus" label and the size correction.
  void UpdatePlacerSizeControls();
  // The Positioning pane's position and size of a box (the empty box
  // empties them); the edits take input only when `editable`.
  void ShowSelectionGeometry(const DRect& box, bool editable);
  // Its cut size and margins of an element's whole page box and placed
  // box; an empty box empties and disables them.
  void ShowSelectionSize(const DRect& outer, const DRect& cut, bool editable);
  void ShowCropGeometry(const DRect& outer, const DRect& cut, bool editable) { ShowSelectionSize(outer, cut, editable); }
  // The cursor read-outs, in millimetres; DBL_MAX empties a field.
  void ShowCursorPosition(double x, double y);

  UnitEdit* GetGutterEdit() const;
  UnitEdit* GetLayoutIndexEdit() const;
  UnitEdit* GetSizeCorrectionEdit() const;
  QComboBox* GetSizeTypeCombo() const;
  CMyToolbarLabel* GetPlusLabel() const { return plusLabel_; }
  // The rotate button shows the image of orientation code 0..7 (any other
  // code: its own); the invert and lock buttons their "on" images.
  void SetRotateButtonImage(int orientation);
  void SetInvertButtonImage(bool flag);
  void SetLockButtonImage(bool flag);

private:
  bool LayoutViewActive() const;
  CPageLayoutSet* ActiveLayoutSet() const;
  PlacerReadouts CurrentReadouts();
  void ShowGeometry(const SelectionGeometry& geometry);
  void ShowCut(const CutReadout& cut);
  void ShowSizeControls(const SizeControls& size);

  CMainFrame& frame_;
  CMyToolBar* bar_ = nullptr;
  // The controls (owned by the bar) and the size controls' last state.
  QWidgetAction* sizeTypeAction_ = nullptr;
  CMyToolbarLabel* plusLabel_ = nullptr;
  CMyToolbarSpinEdit* sizeCorrection_ = nullptr;
  CMyToolbarSpinEdit* gutter_ = nullptr;
  CMyToolbarSpinEdit* layoutIndex_ = nullptr;
  SizeControls size_;
};

}  // namespace tessel
