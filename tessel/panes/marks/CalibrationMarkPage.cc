/*
 * Builds the calibration-bar page of the mark settings dialog. Its edits, check box, radios and
 * rotation combo each write straight into the current SheetCalibrationMark, while SetMark fills
 * them from a mark. SetMark clears mark_ while it fills the controls, so any handler they trigger
 * finds no mark; it then restores mark_ and refreshes the rotation, the values problem, the
 * preview and the shared controls. The values text reaches the mark only through Commit, which
 * runs on focus loss and refuses text whose escaped form is too long. Line clicks on the picker
 * turn the bar to fit, and every other notification goes to StorePointNotify.
 */
#include "tessel/panes/marks/CalibrationMarkPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace tessel {

CCalibrationMarkPage::CCalibrationMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const MeasureUnits* units = &MeasureUnits::Program();
  // Cell size has a lower bound of 0.1 and cell gap a lower bound of 0. Both use the program's
  // unit with two decimals.
  cellSize_ = Keep(AddEditRow(this, grid, 0, "Cell size:", 0.1, 99999.99, 2, units), kCellSize);
  cellGap_ = Keep(AddEditRow(this, grid, 1, "Cell gap:", 0, 99999.99, 2, units), kCellGap);
  for (UnitEdit* edit : {cellSize_, cellGap_}) {
    // A member pointer lets one handler serve both edits: the size edit writes cellSize and the
    // gap edit writes cellGap.
    double SheetCalibrationMark::*member = edit == cellSize_ ? &SheetCalibrationMark::cellSize
                                                             : &SheetCalibrationMark::cellGap;
    connect(edit, &UnitEdit::Notified, this, [this, edit, member] {
      auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
      const double value = edit->GetValue();
      // A cleared edit (kNoValue) or a mark of another kind leaves the bar as it is.
      if (bar && value != UnitText::kNoValue) bar->*member = value;
    });
  }

  grid->addWidget(new QLabel(QStringLiteral("Cell values:"), this), 2, 0, 1, 2);
  values_ = new QPlainTextEdit(this);
  Keep(values_, kValues);
  values_->setTabChangesFocus(true);
  values_->setMaximumHeight(values_->fontMetrics().lineSpacing() * 2 + 12);
  // The filter commits the values when the box loses focus.
  values_->installEventFilter(this);
  grid->addWidget(values_, 3, 0, 1, 3);
  connect(values_, &QPlainTextEdit::textChanged, this, [this] {
    // A paste beyond the edit's limit: what fits is kept, the caret after it.
    if (values_->document()->characterCount() - 1 <= kMaxValues) return;
    QString text = values_->toPlainText();
    text.truncate(kMaxValues);
    // A cut between a surrogate pair would leave half a character, so a dangling high surrogate is
    // dropped too, leaving one character fewer than kMaxValues.
    if (text.back().isHighSurrogate()) text.chop(1);
    // Signals are blocked so that the reset does not re-enter this handler.
    const QSignalBlocker block(values_);
    values_->setPlainText(text);
    values_->moveCursor(QTextCursor::End);
  });
  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  grid->addWidget(problem_, 4, 0, 1, 3);

  showValues_ = new QCheckBox(QStringLiteral("show values on the mark"), this);
  Keep(showValues_, kShowValues);
  grid->addWidget(showValues_, 5, 0, 1, 3);
  connect(showValues_, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_)) bar->showValues = on ? 1 : 0;
  });
  auto* grouping = new QGroupBox(QStringLiteral("Group the cells by:"), this);
  auto* groupingRow = new QHBoxLayout(grouping);
  bySeparations_ = new QRadioButton(QStringLiteral("separation colors"), grouping);
  Keep(bySeparations_, kBySeparations);
  byValues_ = new QRadioButton(QStringLiteral("values"), grouping);
  Keep(byValues_, kByValues);
  groupingRow->addWidget(bySeparations_);
  groupingRow->addWidget(byValues_);
  groupingRow->addStretch(1);
  grid->addWidget(grouping, 6, 0, 1, 3);
  for (QRadioButton* radio : {bySeparations_, byValues_}) {
    connect(radio, &QRadioButton::clicked, this, [this, radio] {
      // The clicked radio decides the flag: separation colors sets it true and values sets it
      // false.
      if (auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_)) bar->groupBySeparations = radio == bySeparations_;
    });
  }

  rotation_ = AddRotationRow(grid, 7, kRotation);
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
    if (!bar || index < 0) return;
    // RotationFits decides whether the anchor allows this turn. On refusal the combo is set back
    // to the bar's own rotation.
    if (!bar->anchor.RotationFits(index)) {
      // Across its line: refused, the bar keeps its turn.
      dialog_.Sink().Beep();
      ShowMarkRotation();
      return;
    }
    bar->rotation = index;
    // LoadPreview refits an already loaded preview to the new turn.
    LoadPreview();
  });

  AddPreview(grid, 8, kPreview, "Positioning point on the mark:", 90);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(9, 1);
}

void CCalibrationMarkPage::SetMark(SheetMark* mark) {
  mark_ = nullptr;  // what the controls show now is not an edit
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark);
  if (bar) {
    cellSize_->SetValue(bar->cellSize);
    cellGap_->SetValue(bar->cellGap);
  } else {
    cellSize_->clear();
    cellGap_->clear();
  }
  values_->setPlainText(bar ? QString::fromStdString(bar->Values()) : QString());
  showValues_->setChecked(bar && bar->showValues != 0);
  (bar && bar->groupBySeparations ? bySeparations_ : byValues_)->setChecked(true);
  mark_ = mark;
  ShowMarkRotation();
  ShowValuesProblem();
  preview_->Unload();  // loaded again with this mark's point
  LoadPreview();
  // Calibration bars also allow gutter and sheet lines, on top of the point placements.
  ShowSharedControls(true, kPointPlacements | kGutterBasedLine | kSheetBasedLine);
}

void CCalibrationMarkPage::ShowMarkRotation() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  ShowRotation(rotation_, bar ? bar->rotation : -1);
}

void CCalibrationMarkPage::LoadPreview() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  // A turn outside 0..3, as read from a file, unloads the preview instead of drawing it.
  if (!bar || bar->rotation < 0 || bar->rotation > 3) {
    preview_->Unload();
    return;
  }
  // A loaded preview is only refitted. A fresh load happens after Unload, as SetMark does, and
  // places the front alignment as its point.
  if (preview_->Loaded()) {
    preview_->Fit(0, bar->rotation);
    return;
  }
  const std::string sample = (GetProgramFolder() / kSample).string();
  preview_->Load(sample, 0, 0, bar->rotation, 0, bar->hAlign[kFront], bar->vAlign[kFront]);
}

void CCalibrationMarkPage::OnControlNotify(int id, int code) {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  const SheetPositionPicker& picker = *dialog_.Picker();
  // Only a click while a line placement is chosen is handled here. Everything else, point clicks
  // included, goes to StorePointNotify.
  if (bar && id == SheetPositionPicker::kControlId && code == SheetPositionPicker::kClickCode &&
      IsLinePlacement(picker.PlacementType())) {
    bar->anchor.SetLine(picker.PlacementType(), picker.GetLineOrientation(), picker.GetLineIndex());
    ShowPlacement();
    // The bar turns to lie along its line.
    const int rotation = bar->anchor.FittedRotation(bar->rotation);
    if (rotation != bar->rotation) {
      bar->rotation = rotation;
      ShowMarkRotation();
      LoadPreview();
    }
    return;
  }
  StorePointNotify(id, code);
}

void CCalibrationMarkPage::Commit() {
  // Only for the dialog's mark: a mark just deleted is gone.
  auto* bar = dialog_.CurrentMark() == mark_ ? dynamic_cast<SheetCalibrationMark*>(mark_) : nullptr;
  if (!bar) return;
  const std::string text = values_->toPlainText().toStdString();
  // Unchanged text returns early, so the problem label is not recomputed.
  if (text == bar->Values()) return;
  // The size is measured after escaping, so characters that need escaping count for more than one.
  if (EscapedRecordText(text).size() > SheetMark::kMaxEscapedText) {
    // More than a mark record carries: the mark keeps its values.
    dialog_.Sink().Beep();
    const QSignalBlocker block(values_);
    // Signals are blocked while the box is refilled with the mark's values.
    values_->setPlainText(QString::fromStdString(bar->Values()));
    return;
  }
  bar->SetValues(text);
  ShowValuesProblem();
}

QString CCalibrationMarkPage::ValuesProblem() const { return problem_->text(); }

void CCalibrationMarkPage::ShowValuesProblem() {
  auto* bar = dynamic_cast<SheetCalibrationMark*>(mark_);
  std::vector<int> cells;
  // A nonzero result names the first value that fails, and 0 means none does. The label is hidden
  // for 0.
  const int bad = bar ? bar->ParseValues(cells) : 0;
  problem_->setText(
      bad ? QString::asprintf("Value %d is not a whole number of up to nine digits: the bar ends before it.", bad)
          : QString());
  problem_->setVisible(bad != 0);
}

bool CCalibrationMarkPage::eventFilter(QObject* watched, QEvent* event) {
  // The values commit on leaving the box, and the event then goes on to the base filter unchanged.
  if (watched == values_ && event->type() == QEvent::FocusOut) Commit();
  return BlockMarkPage::eventFilter(watched, event);
}

}  // namespace tessel
