/*
 * Keeps the gutter's full width and its two halves consistent. A Notified signal from the full
 * edit splits the full width evenly. A Notified signal from either half edit sets the full edit to
 * their sum. fullValue_ holds the last committed full width, so CommitFull splits again only when
 * the full edit really changed. accept commits both ways once more, then writes the halves into
 * the caller's GutterHalves; Cancel writes nothing.
 */
#include "tessel/panes/dialogs/GutterParamsDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/MeasureUnits.h"

namespace tessel {
CDlgGutterParams::CDlgGutterParams(GutterHalves& gutter, int orientation, QWidget* parent)
    : QDialog(parent), gutter_(gutter) {
  setObjectName(QStringLiteral("GutterParams"));
  setWindowTitle(QStringLiteral("Gutter Parameters"));
  // Captions are read from the catalog in threes: ids 1 to 3 for orientation 1, ids 4 to 6
  // otherwise.
  const int firstCaption = orientation == 1 ? 1 : 4;
  // These point at the members, so the loop fills full_, first_ and second_ in that order.
  UnitEdit** edits[] = {&full_, &first_, &second_};
  const char* names[] = {"Full", "First", "Second"};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(CatalogQString("DlgGutterParams", firstCaption + i), this);
    UnitEdit* edit = new UnitEdit(this);
    edit->setObjectName(QString::fromLatin1(names[i]));
    edit->Setup(0, kMaxWidth, 2, &MeasureUnits::Program());
    labels_[i]->setBuddy(edit);
    grid->addWidget(labels_[i], i, 0);
    grid->addWidget(edit, i, 1);
    *edits[i] = edit;
  }
  // Room for the spins beside the edits.
  grid->setColumnMinimumWidth(2, UnitSpin::kSize);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(grid);
  whole->addWidget(line);
  whole->addLayout(buttons);

  // Example: halves 3 and 4 open with a full width of 7.
  fullValue_ = gutter_.first + gutter_.second;
  full_->SetValue(fullValue_);
  first_->SetValue(gutter_.first);
  second_->SetValue(gutter_.second);

  connect(full_, &UnitEdit::Notified, this, [this] { CommitFull(); });
  connect(first_, &UnitEdit::Notified, this, [this] { CommitHalves(); });
  connect(second_, &UnitEdit::Notified, this, [this] { CommitHalves(); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool CDlgGutterParams::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

void CDlgGutterParams::CommitFull() {
  const double full = full_->GetValue();
  // Without this check, a Notified signal with an unchanged full width would even out uneven
  // halves, turning 3 and 4 into 3.5 and 3.5.
  if (full == fullValue_) return;
  fullValue_ = full;
  // Example: a full width of 10 gives halves of 5 and 5.
  first_->SetValue(full / 2);
  second_->SetValue(full / 2);
}

void CDlgGutterParams::CommitHalves() {
  // Recording the sum here means the next CommitFull sees no change and leaves the halves as
  // typed.
  fullValue_ = first_->GetValue() + second_->GetValue();
  full_->SetValue(fullValue_);
}

void CDlgGutterParams::accept() {
  // Taking the focus away commits what is being typed; the edits are read
  // once more in case the focus could not move (an inactive window).
  ok_->setFocus();
  // CommitFull runs first, so a full width that was typed but never committed is split before
  // CommitHalves sums the halves again.
  CommitFull();
  CommitHalves();
  // Only the halves are written back; the full width is always their sum.
  gutter_.first = first_->GetValue();
  gutter_.second = second_->GetValue();
  QDialog::accept();
}

}  // namespace tessel
