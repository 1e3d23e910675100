/*
 * Edits one side of a page cell: a page number from 1 to kMaxPageNumber, and a choice of upright
 * or turned. The constructor seeds the rotation outputs from the cell and records whether this
 * side opened turned. accept writes the number and, only when the turn choice changed, adds a half
 * turn to both sides' rotations. The destructor clears the cell's pending state on both sides,
 * after OK or Cancel alike.
 */
#include "tessel/panes/dialogs/PageParamsDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/PageCell.h"

namespace tessel {

CDlgPageParams::CDlgPageParams(PageCell& cell, int side, int& pageNumber, int& frontRotation, int& backRotation,
                               QWidget* parent)
    : QDialog(parent),
      cell_(cell),
      pageNumber_(pageNumber),
      frontRotation_(frontRotation),
      backRotation_(backRotation) {
  setObjectName(QStringLiteral("PageParams"));
  setWindowTitle(QStringLiteral("Page Parameters"));
  // The outputs are set at once, so callers read the cell's own rotations after Cancel or after an
  // OK that leaves the turn unchanged.
  frontRotation_ = cell.Rotation(kFront);
  backRotation_ = cell.Rotation(kBack);

  number_ = new UnitEdit(this);
  number_->setObjectName(QStringLiteral("PageNumber"));
  number_->Setup(1, kMaxPageNumber, 0, nullptr);
  upright_ = new QRadioButton(QString::fromUtf8("0\xc2\xb0 rotation"), this);
  turned_ = new QRadioButton(QString::fromUtf8("180\xc2\xb0 rotation"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* form = new QFormLayout;
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(number_);
  // Room for the spin beside the edit.
  numberRow->addSpacing(UnitSpin::kSize);
  form->addRow(QStringLiteral("Page number:"), numberRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(form);
  whole->addWidget(upright_);
  whole->addWidget(turned_);
  whole->addLayout(buttons);

  number_->SetValue(cell.PageNumber(side));
  // Focusing the edit with its text selected means typing replaces the number straight away.
  number_->setFocus();
  number_->selectAll();
  // Rotation values above 1 count as turned: 2 checks "180°", while 0 or 1 checks "0°".
  turnedAtOpening_ = cell.Rotation(side) > 1;
  (turnedAtOpening_ ? turned_ : upright_)->setChecked(true);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgPageParams::~CDlgPageParams() {
  // Both sides are cleared because the destructor runs however the dialog ended.
  cell_.SetPending(kFront, false);
  cell_.SetPending(kBack, false);
}

bool CDlgPageParams::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

void CDlgPageParams::accept() {
  // The value is truncated to an int, within the edit's range of 1 to kMaxPageNumber.
  pageNumber_ = static_cast<int>(number_->GetValue());
  if (turned_->isChecked() != turnedAtOpening_) {
    // The page turns by 180° on both sides.
    frontRotation_ = PageCell::NormalRotation(cell_.Rotation(kFront) + 2);
    backRotation_ = PageCell::NormalRotation(cell_.Rotation(kBack) + 2);
  }
  QDialog::accept();
}

}  // namespace tessel
