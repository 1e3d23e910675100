/*
 * Runs the Custom Runpage Settings dialog over a working copy of the caller's record, using a
 * trim-position group and a shingling check box. Each edit in the group goes through the group's
 * Change, the result replaces the copy, and both controls are shown again from it. Accepting
 * copies the working record back to the caller.
 */
#include "tessel/panes/dialogs/CustomRunpageDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/panes/bars/TrimPositionGroup.h"

namespace tessel {
namespace {
constexpr int kGroupWidth = 360;
}

CDlgCustomRunpage::CDlgCustomRunpage(RunPageParams* params, QWidget* parent)
    : QDialog(parent), params_(params), working_(*params) {
  setObjectName(QStringLiteral("CustomRunpageSettings"));
  setWindowTitle(QStringLiteral("Custom Runpage Settings"));
  trim_ = new TrimPositionGroup(TrimPositionGroup::kDialogStyle, 0, this);
  // The group is at least 360 wide, or wider when its own minimum size needs more.
  trim_->setMinimumWidth(std::max(kGroupWidth, trim_->minimumSizeHint().width()));
  // Only the control id is used; the edit's second argument is ignored.
  trim_->onEdited = [this](int control, int) { OnEdited(control); };
  disableShingling_ = new QCheckBox(QStringLiteral("Disable shingling"), this);
  disableShingling_->setObjectName(QStringLiteral("DisableShingling"));
  connect(disableShingling_, &QCheckBox::clicked, this,
          [this](bool checked) { working_.disableShingling = checked ? 1 : 0; });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(trim_);
  layout->addWidget(disableShingling_);
  layout->addStretch(1);
  layout->addWidget(buttons);
  ShowRecord();
  // The group is set to its minimum width before LayoutRows places its rows.
  trim_->resize(trim_->minimumWidth(), trim_->height());
  trim_->LayoutRows();
}

int CDlgCustomRunpage::DoModal() { return platform::CurrentDialogRunner().DoModal(*this); }

void CDlgCustomRunpage::ShowRecord() {
  trim_->Show(working_);
  disableShingling_->setChecked(working_.disableShingling != 0);
}

void CDlgCustomRunpage::OnEdited(int control) {
  // An empty result leaves the copy as it was, and ShowRecord still runs, so the controls return
  // to the copy's values.
  if (auto change = trim_->Change(working_, control)) working_ = change->params;
  ShowRecord();
}

void CDlgCustomRunpage::accept() {
  // A value typed but not yet committed counts only when the focused edit is enabled and differs
  // from its last committed value.
  if (UnitEdit* edit = trim_->FocusedEdit(); edit && edit->isEnabled() && edit->GetValue(0) != edit->LastCommittedValue())
    OnEdited(trim_->EditId(edit));
  *params_ = working_;
  QDialog::accept();
}

}  // namespace tessel
