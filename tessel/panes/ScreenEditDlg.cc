/*
 * Modal dialog that edits a screen frequency and angle through caller-owned pointers. The
 * constructor shows each pointed-to value and disables a field whose pointer is null. accept
 * writes the edited values back before closing, and Run reports whether the user accepted.
 */
#include "tessel/panes/ScreenEditDlg.h"

#include <QLabel>
#include <QPushButton>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/app/UnitSpin.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

constexpr int kDecimals = 2;

// Unit text for an edit, taken from the "ScreenEdit" catalog. A missing entry gives an empty unit.
std::string UnitTable(int id) {
  const char* text = CatalogText("ScreenEdit", id);
  return text ? text : "";
}

}  // namespace

CDlgScreenEdit::CDlgScreenEdit(double* frequency, double* angle, QWidget* parent)
    : QDialog(parent), frequency_(frequency), angle_(angle), lpi_(UnitTable(1)), degrees_(UnitTable(2)) {
  setObjectName(QStringLiteral("ScreenEdit"));
  setWindowTitle(QStringLiteral("Edit screen settings"));
  frequencyLabel_ = new QLabel(QStringLiteral("Frequency:"), this);
  frequencyEdit_ = new UnitEdit(this);
  frequencyEdit_->setObjectName(QStringLiteral("Frequency"));
  frequencyEdit_->Setup(kMinFrequency, kMaxFrequency, kDecimals, &lpi_);
  angleLabel_ = new QLabel(QStringLiteral("Angle:"), this);
  angleEdit_ = new UnitEdit(this);
  angleEdit_->setObjectName(QStringLiteral("Angle"));
  // The angle range is symmetric around zero.
  angleEdit_->Setup(-kMaxAngle, kMaxAngle, kDecimals, &degrees_);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  const struct {
    double* value;
    QLabel* label;
    UnitEdit* edit;
  } fields[] = {{frequency_, frequencyLabel_, frequencyEdit_}, {angle_, angleLabel_, angleEdit_}};
  // A field whose pointer is null shows no value and stays disabled together with its label, and
  // accept leaves it alone.
  for (const auto& f : fields) {
    if (f.value) f.edit->SetValue(*f.value);
    f.edit->EnableWindow(f.value != nullptr);
    f.label->setEnabled(f.value != nullptr);
  }
  LayOut();
  (frequency_ ? frequencyEdit_ : angleEdit_)->setFocus();
}

// True only when the runner ends the dialog with Accepted. Cancel or closing the window leaves the
// pointed-to values unchanged.
bool CDlgScreenEdit::Run() { return platform::CurrentDialogRunner().Run(*this) == QDialog::Accepted; }

void CDlgScreenEdit::accept() {
  // Each edit reads its text back within its range.
  if (frequency_) *frequency_ = frequencyEdit_->GetValue();
  if (angle_) *angle_ = angleEdit_->GetValue();
  QDialog::accept();
}

// The 193 x 50 dialog units of the template: the two fields on the left,
// OK and Cancel above each other on the right.
void CDlgScreenEdit::LayOut() {
  const QFontMetrics metrics = fontMetrics();
  // Dialog units: x in quarters of the average character width, y in eighths of the font height.
  // With an 8-pixel average width and a 16-pixel height both factors are 2. The frequency edit
  // then lands at 100,14 with a size of 140 by 24, and the dialog is fixed at 386 by 100.
  const double ux = metrics.averageCharWidth() / 4.0, uy = metrics.height() / 8.0;
  auto rect = [&](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(qRound(x * ux), qRound(y * uy), qRound(width * ux), qRound(height * uy));
  };
  rect(frequencyLabel_, 7, 9, 40, 8);
  rect(frequencyEdit_, 50, 7, 70, 12);
  rect(angleLabel_, 7, 29, 40, 8);
  rect(angleEdit_, 50, 27, 70, 12);
  rect(ok_, 136, 7, 50, 14);
  rect(cancel_, 136, 27, 50, 14);
  setFixedSize(qRound(193 * ux), qRound(50 * uy));
}

}  // namespace tessel
