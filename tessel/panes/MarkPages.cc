#include "tessel/panes/MarkPages.h"

#include <QGridLayout>
#include <QLabel>

#include "tessel/app/UnitEdit.h"
#include "tessel/imposition/SheetLineMark.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/panes/MarkSettingsDlg.h"

namespace tessel {

CMarkPage::CMarkPage(CDlgMarkSettings& dialog) : dialog_(dialog) {}

CLineMarkPage::CLineMarkPage(CDlgMarkSettings& dialog, int firstId) : CMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const char* labels[] = {"Line length:", "Line width:", "Distance from the trim rectangle:"};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
    edits_[i] = new UnitEdit(this);
    edits_[i]->setObjectName(QString::number(firstId + i));
    edits_[i]->Setup(0, kMaxLength, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    grid->addWidget(edits_[i], i, 1);
    connect(edits_[i], &UnitEdit::Notified, this, [this, i] {
      auto* line = dynamic_cast<SheetLineMark*>(mark_);
      if (!line) return;
      const double value = edits_[i]->GetValue();
      if (value == UnitText::kNoValue) return;
      double* fields[] = {&line->lineLength, &line->lineWidth, &line->distance};
      *fields[i] = value;
    });
  }
  grid->setColumnStretch(2, 1);
}

void CLineMarkPage::SetMark(SheetMark* mark) {
  mark_ = mark;
  auto* line = dynamic_cast<SheetLineMark*>(mark);
  if (line) {
    edits_[0]->SetValue(line->lineLength);
    edits_[1]->SetValue(line->lineWidth);
    edits_[2]->SetValue(line->distance);
  }
  dialog_.EnableColorControls(true);
  dialog_.ShowColorSettings();
  dialog_.ShowSide(true, mark ? mark->sides : 0);
  dialog_.ShowMirrorOnBack(false, false);
  dialog_.ShowSignatureSelection(true, mark ? mark->signatureMode : 0, mark ? mark->signatureNumber : 0);
}

}  // namespace tessel
