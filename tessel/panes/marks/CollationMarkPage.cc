/*
 * Builds the collation-mark page: four segment lengths, a zigzag box, the text orientation with
 * its icon, and the numbering start and step. Each control's handler casts mark_ to
 * SheetCollationMark and writes its value into the mark at once, so a null mark or a mark of
 * another kind is left untouched. SetMark loads the values and then calls RefreshOrientation,
 * which picks the combo entry, draws the icon and enables or disables numbering. SetMark then
 * limits the dialog's shared controls to the collation place. A click on the sheet position picker
 * moves the mark through OnControlNotify, and the icon is refreshed because the new place may lie
 * on a gutter of the other direction.
 */
#include "tessel/panes/marks/CollationMarkPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace tessel {

// Ids from kFirstIcon map to indexes 0 to 9. Indexes 0 to 4 are the vertical-gutter icons and 5 to
// 9 the horizontal ones. Within each group of five, index % 5 - 1 gives the orientation. For
// example, id 226 gives index 7, which is horizontal with orientation 7 % 5 - 1 = 1, a single
// quarter turn (90°).
QPixmap CollationIcon(int id) {
  const int index = id - CCollationMarkPage::kFirstIcon;
  if (index < 0 || index >= 10) return QPixmap();
  const bool horizontal = index >= 5;
  const int orientation = index % 5 - 1;  // -1 none, 0 .. 3 quarter turns
  QPixmap icon(32, 32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The bar along its gutter.
  painter.fillRect(horizontal ? QRect(1, 3, 30, 6) : QRect(3, 1, 6, 30), Qt::black);
  if (orientation >= 0) {
    // An F in a 16 x 16 box beside the bar, turned about the box's centre
    // (counter-clockwise on the screen, whose y runs down).
    const QPoint box = horizontal ? QPoint(8, 13) : QPoint(13, 8);
    // The box's local coordinates run from 0 to 16. Translating to its centre, rotating, and
    // translating back by 8 turns the F about the point (8, 8). For orientation 2 the F stands
    // upside down in the same box.
    QTransform turn;
    turn.translate(box.x() + 8, box.y() + 8);
    turn.rotate(-90.0 * orientation);
    turn.translate(-8, -8);
    painter.setTransform(turn);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    // The F's three strokes in box coordinates: the stem, the top arm, and the shorter middle arm.
    for (const QRect& stroke : {QRect(2, 1, 3, 14), QRect(2, 1, 11, 3), QRect(2, 7, 8, 3)}) painter.drawRect(stroke);
  }
  return icon;
}

CCollationMarkPage::CCollationMarkPage(CDlgMarkSettings& dialog) : CMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const MeasureUnits* units = &MeasureUnits::Program();
  // Each row of the table names a control id, a label, a range, and the mark field to write
  // through a pointer to member, so one loop builds and wires all four edits.
  struct Length {
    int id;
    const char* label;
    double minimum, maximum;
    double SheetCollationMark::*value;
  };
  const Length lengths[] = {
      {kSegmentWidth, "Width of one segment:", 0.01, 9999.99, &SheetCollationMark::segmentWidth},
      {kSegmentLength, "Length of one segment:", 0.01, 9999.99, &SheetCollationMark::segmentLength},
      {kStepDistance, "Step distance:", -9999.99, 9999.99, &SheetCollationMark::stepDistance},
      {kEmptyArea, "Top and bottom empty area size:", 0, 9999.99, &SheetCollationMark::emptyArea},
  };
  int row = 0;
  for (const Length& length : lengths) {
    // The zigzag box takes its own row just before the empty-area edit, so it stands between the
    // step distance and the empty area.
    if (length.id == kEmptyArea) {
      zigzag_ = new QCheckBox(QStringLiteral("zigzag"), this);
      Keep(zigzag_, kZigzag);
      grid->addWidget(zigzag_, row++, 1, 1, 2);
    }
    UnitEdit* edit =
        Keep(AddEditRow(this, grid, row++, length.label, length.minimum, length.maximum, 2, units), length.id);
    // Each edit is kept with its member so that SetMark can fill every edit in the same order.
    lengths_.emplace_back(edit, length.value);
    // The value is written as soon as the edit notifies. kNoValue leaves the mark's field as it
    // was.
    connect(edit, &UnitEdit::Notified, this, [this, edit, member = length.value] {
      auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
      const double value = edit->GetValue();
      if (collation && value != UnitText::kNoValue) collation->*member = value;
    });
  }
  connect(zigzag_, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* collation = dynamic_cast<SheetCollationMark*>(mark_)) collation->zigzag = on ? 1 : 0;
  });

  grid->addWidget(new QLabel(QStringLiteral("Text orientation:"), this), row, 0);
  orientation_ = new QComboBox(this);
  Keep(orientation_, kOrientation);
  orientation_->addItems({QStringLiteral("none"), QString::fromUtf8("0°"), QString::fromUtf8("90°"),
                          QString::fromUtf8("180°"), QString::fromUtf8("270°")});
  grid->addWidget(orientation_, row, 1);
  icon_ = new QLabel(this);
  Keep(icon_, kOrientationIcon);
  icon_->setFixedSize(32, 32);
  grid->addWidget(icon_, row++, 2);
  // activated fires only on a choice made by the operator. Entry 0 is "none", so textOrientation
  // becomes index - 1, a value from -1 to 3.
  connect(orientation_, &QComboBox::activated, this, [this](int index) {
    auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
    if (!collation || index < 0) return;
    collation->textOrientation = index - 1;
    orientation_->setCurrentIndex(index);
    RefreshOrientation();
  });

  auto* numbering = new QGroupBox(QStringLiteral("Numbering"), this);
  auto* numberingGrid = new QGridLayout(numbering);
  start_ = Keep(AddEditRow(numbering, numberingGrid, 0, "Start:", 1, 99999, 0, nullptr), kStart);
  step_ = Keep(AddEditRow(numbering, numberingGrid, 1, "Step by:", 1, 9999, 0, nullptr), kStep);
  // AddEditRow puts each label in column 0 of its row. Keeping the labels lets RefreshOrientation
  // disable them together with their edits.
  for (int i = 0; i < 2; ++i) {
    numberingLabels_[i] = qobject_cast<QLabel*>(numberingGrid->itemAtPosition(i, 0)->widget());
    UnitEdit* edit = i == 0 ? start_ : step_;
    int SheetCollationMark::*member = i == 0 ? &SheetCollationMark::numberingStart : &SheetCollationMark::numberingStep;
    connect(edit, &UnitEdit::Notified, this, [this, edit, member] {
      auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
      // A disabled edit stores nothing, so while the orientation is "none" the numbering values
      // the mark holds stay unchanged.
      if (!collation || !edit->isEnabled()) return;
      const double value = edit->GetValue();
      // The edits take whole numbers only (0 decimals), so the cast drops nothing.
      if (value != UnitText::kNoValue) collation->*member = static_cast<int>(value);
    });
  }
  numberingGrid->setColumnStretch(2, 1);
  grid->addWidget(numbering, row++, 0, 1, 3);
  // Column 3 is left empty and takes all extra width, so columns 0 to 2 keep their natural sizes.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row, 1);
}

void CCollationMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  auto* collation = dynamic_cast<SheetCollationMark*>(mark);
  if (collation) {
    // The edits and the zigzag box are filled only for a collation mark. With no mark, or a mark
    // of another kind, they keep what they showed before.
    for (const auto& [edit, member] : lengths_) edit->SetValue(collation->*member);
    zigzag_->setChecked(collation->zigzag != 0);
  }
  // RefreshOrientation also handles a null mark: it shows no entry and no icon.
  RefreshOrientation();
  // A collation bar goes on the front of every signature, as the folded
  // spine shows it: no sides, mirroring, signatures or offsets to choose.
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  dialog_.SetAllowedPlacements(kCollationPlace);
  // Without a collation mark, the picker shows a default-constructed anchor.
  const MarkAnchor anchor = collation ? collation->Anchor() : MarkAnchor();
  dialog_.ShowPointPlacement(kCollationPlace, anchor.column[kFront], anchor.row[kFront]);
  dialog_.ShowOffsets(false, 0, 0);
  dialog_.ShowSide(false, 0);
  dialog_.ShowMirrorOnBack(false, false);
  dialog_.ShowSignatureSelection(false, 0, 0);
}

void CCollationMarkPage::OnControlNotify(int id, int code) {
  auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
  SheetPositionPicker* picker = dialog_.Picker();
  // Only a click on the picker counts. This page shows no offsets, so any other notification is
  // ignored.
  if (!collation || id != SheetPositionPicker::kControlId || code != SheetPositionPicker::kClickCode) return;
  if (picker->PlacementType() != kCollationPlace) return;
  // SetPlace moves the anchor. Its column decides which gutter direction the icon shows, so the
  // orientation display is refreshed.
  collation->SetPlace(picker->GetFirstIndex(), picker->GetSecondIndex());
  RefreshOrientation();
}

void CCollationMarkPage::RefreshOrientation() {
  auto* collation = dynamic_cast<SheetCollationMark*>(mark_);
  // An orientation no entry stands for (from a file) shows none.
  int index = collation ? collation->textOrientation + 1 : -1;
  // For example, a textOrientation of 5 read from a file gives index 6, beyond the five entries.
  // Nothing is then selected, no icon is drawn, and numbering stays enabled, because index -1 is
  // not 0.
  if (index < 0 || index >= orientation_->count()) index = -1;
  orientation_->setCurrentIndex(index);
  // On a horizontal gutter the place lies at a page's centre column.
  const bool horizontal = collation && collation->Anchor().column[kFront] % 4 == 1;
  // For example, 180° is index 3; on a vertical gutter that gives icon 219 + 3 = 222. With no
  // entry selected, the icon id is 0.
  iconId_ = index >= 0 ? (horizontal ? kFirstHorizontalIcon : kFirstIcon) + index : 0;
  icon_->setPixmap(iconId_ ? CollationIcon(iconId_) : QPixmap());
  // "none": no numbers, so no start and step; the stored values are kept.
  const bool numbered = index != 0;
  // Each label is disabled together with its edit, so a whole numbering row greys out at once.
  SetEnabled({numberingLabels_[0], numberingLabels_[1], start_, step_}, numbered);
  if (numbered && collation) {
    start_->SetValue(collation->numberingStart);
    step_->SetValue(collation->numberingStep);
  } else {
    // The cleared edits are disabled, and a disabled edit writes nothing, so clearing them leaves
    // the mark's numbers as they were.
    start_->clear();
    step_->clear();
  }
}

}  // namespace tessel
