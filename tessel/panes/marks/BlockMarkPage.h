#pragma once

#include "tessel/imposition/MarkGrid.h"
#include "tessel/panes/marks/MarkPage.h"

class QComboBox;

namespace tessel {

class MarkPreviewCtrl;
class SheetBlockMark;

// The parts of the text, calibration and image pages that are alike: the
// mark's point picked in the preview, the anchor picked on the sheet and
// the offsets typed in the dialog, each written to both sides.
class BlockMarkPage : public CMarkPage {
public:
  using CMarkPage::CMarkPage;
  MarkPreviewCtrl* Preview() const { return preview_; }

protected:
  // The preview's pick as the positioning point on the mark, both sides.
  void StorePreviewPoint(int x, int y);
  // The offsets (1274, 1275, to the fields the placement shows them from)
  // and the picker's point (1289); false for any other notification.
  bool StorePointNotify(int id, int code);
  // The dialog's shared controls for a block: the colours enabled or not,
  // the placement types of `mask`, then the mark's placement.
  void ShowSharedControls(bool colours, int mask);
  // The mark's point or line on the picker with its offsets; the preview
  // offers its points for a point placement only.
  void ShowPlacement();
  SheetBlockMark* Block() const;
  // The preview under its label in rows `row` and `row` + 1 of the page's
  // grid; its pick is the mark's point.
  void AddPreview(QGridLayout* grid, int row, int id, const char* label, int minimumHeight);

  // "Rotation:" and its combo of quarter turns 0 .. 3 in row `row` of the
  // page's grid.
  QComboBox* AddRotationRow(QGridLayout* grid, int row, int id);
  // Selects the turn's entry; none for a turn outside 0 .. 3 (from a file).
  static void ShowRotation(QComboBox* combo, int rotation);

  // The placements of text labels and images: points only.
  static constexpr int kPointPlacements = kPageBasedPoint | kSheetBasedPoint | kGutterBasedPoint;

  MarkPreviewCtrl* preview_ = nullptr;
};

}  // namespace tessel
