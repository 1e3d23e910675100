/*
 * Edits a screen's frequency and angle, each through an optional pointer. A null pointer disables
 * that field's label and edit, and accept does not write to it. The unit texts come from the
 * catalog and are kept in lpi_ and degrees_, whose addresses the edits are set up with. LayOut
 * places each widget by hand in dialog units derived from the font.
 */
#include "tessel/panes/dialogs/ScreenEditDlg.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

constexpr int kDecimals = 2;

// Returns the catalog text for the id, or an empty string when the catalog has none, so the unit
// strings are never built from null.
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
  // The angle range is symmetric, from -kMaxAngle to kMaxAngle.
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
  for (const auto& f : fields) {
    // A field without a value keeps the edit's initial text and is only disabled.
    if (f.value) f.edit->SetValue(*f.value);
    f.edit->EnableWindow(f.value != nullptr);
    f.label->setEnabled(f.value != nullptr);
  }
  LayOut();
  (frequency_ ? frequencyEdit_ : angleEdit_)->setFocus();
}

bool CDlgScreenEdit::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

void CDlgScreenEdit::accept() {
  // Each edit reads its text back within its range.
  if (frequency_) *frequency_ = frequencyEdit_->GetValue();
  if (angle_) *angle_ = angleEdit_->GetValue();
  QDialog::accept();
}

// The 193 x 50 dialog units of the template: the two fields on the left,
// OK and Cancel above each other on the right. The labels keep their
// whole text, and the dialog grows when they need more room.
void CDlgScreenEdit::LayOut() {
  // A horizontal unit is a quarter of the average character width and a vertical unit an eighth of
  // the line height. With 8-pixel characters and 16-pixel lines, dx(40) is 80 px and dy(12) is 24
  // px.
  const QFontMetrics metrics = fontMetrics();
  const double ux = metrics.averageCharWidth() / 4.0, uy = metrics.height() / 8.0;
  auto dx = [&](int units) { return qRound(units * ux); };
  auto dy = [&](int units) { return qRound(units * uy); };
  // The label column is 40 units wide, or wider when either label needs more room.
  const int labelWidth = std::max({dx(40), frequencyLabel_->sizeHint().width(), angleLabel_->sizeHint().width()});
  // The edits start past a 7-unit margin, the label column and a 3-unit gap.
  const int editX = dx(7) + labelWidth + dx(3);
  // The frequency edit's spin width is reserved to the right of both edits; it is 0 when that edit
  // has no spin.
  const int spin = frequencyEdit_->GetSpin() ? frequencyEdit_->GetSpin()->sizeHint().width() : 0;
  // The template's width, or more when a value would not show whole.
  const int editWidth = std::max({dx(70), frequencyEdit_->sizeHint().width(), angleEdit_->sizeHint().width()});
  // The buttons sit at 136 units, unless the edits, the spin and a 7-unit gap reach further.
  const int buttonX = std::max(dx(136), editX + editWidth + spin + dx(7));
  const struct {
    QLabel* label;
    UnitEdit* edit;
    int y;
  } rows[] = {{frequencyLabel_, frequencyEdit_, 7}, {angleLabel_, angleEdit_, 27}};
  for (const auto& r : rows) {
    // Each row is 12 units high, at 7 and 27 units from the top, beside OK and Cancel.
    r.label->setGeometry(dx(7), dy(r.y), labelWidth, dy(12));
    r.edit->setGeometry(editX, dy(r.y), editWidth, dy(12));
  }
  ok_->setGeometry(buttonX, dy(7), dx(50), dy(14));
  cancel_->setGeometry(buttonX, dy(27), dx(50), dy(14));
  // The width is 193 units, or the buttons' x plus their 50 units and a 7-unit margin if that is
  // larger; with the buttons at 136 both give 193.
  setFixedSize(std::max(dx(193), buttonX + dx(57)), dy(50));
}

}  // namespace tessel
