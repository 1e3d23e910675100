/*
 * Holds the helpers shared by the block-mark pages. They view the current mark as a
 * SheetBlockMark, write preview picks, typed offsets and picker points into it, and push its
 * placement, sides, mirroring and signature choice to the dialog. A mark of another kind makes
 * each method do nothing or show defaults. ShowSharedControls ends in ShowPlacement, which a point
 * click on the picker also calls after changing the anchor, so the picker and offset fields follow
 * the mark.
 */
#include "tessel/panes/marks/BlockMarkPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/SheetBlockMark.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace tessel {

QComboBox* BlockMarkPage::AddRotationRow(QGridLayout* grid, int row, int id) {
  grid->addWidget(new QLabel(QStringLiteral("Rotation:"), this), row, 0);
  auto* combo = new QComboBox(this);
  Keep(combo, id);
  // The entries are quarter turns 0..3, so a combo index is the rotation value itself.
  combo->addItems(
      {QString::fromUtf8("0°"), QString::fromUtf8("90°"), QString::fromUtf8("180°"), QString::fromUtf8("270°")});
  grid->addWidget(combo, row, 1);
  return combo;
}

// This is null when no mark is set or the mark is not a block, and every caller checks for that.
SheetBlockMark* BlockMarkPage::Block() const { return dynamic_cast<SheetBlockMark*>(mark_); }

void BlockMarkPage::StorePreviewPoint(int x, int y) {
  if (SheetBlockMark* block = Block()) {
    // Both elements of each pair get the same point, so front and back alike.
    block->hAlign = {x, x};
    block->vAlign = {y, y};
  }
}

bool BlockMarkPage::StorePointNotify(int id, int code) {
  SheetBlockMark* block = Block();
  if (!block) return false;
  if (id == CDlgMarkSettings::kXOffset || id == CDlgMarkSettings::kYOffset) {
    auto* edit = dynamic_cast<UnitEdit*>(dialog_.Control(id));
    // An edit that is missing or shows no value leaves the offset alone, but the notification
    // still counts as handled.
    const double value = edit ? edit->GetValue() : UnitText::kNoValue;
    // The X offset writes axis 0 and the Y offset writes axis 1.
    if (value != UnitText::kNoValue) block->anchor.SetEditedOffset(id == CDlgMarkSettings::kXOffset ? 0 : 1, value);
    return true;
  }
  if (id == SheetPositionPicker::kControlId && code == SheetPositionPicker::kClickCode) {
    const SheetPositionPicker& picker = *dialog_.Picker();
    // A click on a line placement is not taken here yet is still reported as handled.
    // CCalibrationMarkPage catches line clicks before it calls this.
    if (picker.PlacementType() & kPointPlacements) {
      block->anchor.SetPoint(picker.PlacementType(), picker.GetFirstIndex(), picker.GetSecondIndex());
      ShowPlacement();
    }
    return true;
  }
  return false;
}

void BlockMarkPage::AddPreview(QGridLayout* grid, int row, int id, const char* label, int minimumHeight) {
  grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0, 1, 3);
  preview_ = new MarkPreviewCtrl(this, dialog_.Screen());
  Keep(preview_, id);
  preview_->setMinimumSize(160, minimumHeight);
  grid->addWidget(preview_, row + 1, 0, 1, 3);
  connect(preview_, &MarkPreviewCtrl::pointChosen, this, [this](int x, int y) { StorePreviewPoint(x, y); });
}

void BlockMarkPage::ShowRotation(QComboBox* combo, int rotation) {
  // A turn outside the combo's range selects -1, which clears the selection rather than showing a
  // wrong turn.
  combo->setCurrentIndex(rotation >= 0 && rotation < combo->count() ? rotation : -1);
}

void BlockMarkPage::ShowSharedControls(bool colours, int mask) {
  SheetBlockMark* block = Block();
  // Images print in their own colours: no choice, nothing checked.
  dialog_.EnableColorControls(colours);
  // The colour settings are filled only when the colour controls are enabled.
  if (colours) dialog_.ShowColorSettings();
  dialog_.SetAllowedPlacements(mask);
  ShowPlacement();
  // Without a block, the side, mirroring and signature controls show zeros and an unchecked box.
  dialog_.ShowSide(true, block ? block->sides : 0);
  dialog_.ShowMirrorOnBack(true, block && block->mirrorOnBack == 1);
  dialog_.ShowSignatureSelection(true, block ? block->signatureMode : 0, block ? block->signatureNumber : 0);
}

void BlockMarkPage::ShowPlacement() {
  SheetBlockMark* block = Block();
  const MarkAnchor anchor = block ? block->anchor : MarkAnchor();
  const bool line = IsLinePlacement(anchor.type);
  // The preview offers points only for point placements.
  if (preview_) preview_->SetPointsOffered(!line);
  if (line) {
    dialog_.ShowLinePlacement(anchor.type, anchor.linePosition, anchor.vertical);
  } else {
    // A point placement shows only the front column and row.
    dialog_.ShowPointPlacement(anchor.type, anchor.column[kFront], anchor.row[kFront]);
  }
  // EditedOffsets returns the same pair that StorePointNotify writes through SetEditedOffset.
  const std::array<double, 2> offsets = anchor.EditedOffsets();
  dialog_.ShowOffsets(true, offsets[0], offsets[1]);
}

}  // namespace tessel
