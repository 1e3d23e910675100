/*
 * Asks for a layout's new size and which layouts it applies to. The size is either exact, typed or
 * picked from the predefined sizes stored in settings, or the smallest possible. Switching between
 * exact and smallest enables or disables the size controls. Picking an entry fills both edits,
 * while typing a side that no longer matches the selected entry clears the selection. accept
 * stores the result for the getters and saves the apply-to choice; for a typed size with the box
 * checked, it also saves the default layout size. openedWidth_ and openedHeight_ keep the opening
 * size, so going back to exact restores it.
 */
#include "tessel/panes/dialogs/ResizeLayoutDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Numbers.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/RegSettings.h"

namespace tessel {
namespace {

// Builds a list entry as the name, then width x height in the program's unit with two decimals,
// then the unit's name.
QString EntryText(const PredefinedSize& size) {
  const MeasureUnits& units = MeasureUnits::Program();
  const auto side = [&](double mm) { return common::FormatFixed(units.Convert(mm, 0, -1), 2); };
  return QString::fromStdString(size.name + ":  " + side(size.width) + " x " + side(size.height) + " " +
                                units.GetName(-1, true));
}

}  // namespace

CDlgResizeLayout::CDlgResizeLayout(double width, double height, QWidget* parent)
    : QDialog(parent), width_(width), height_(height), openedWidth_(width), openedHeight_(height) {
  setObjectName(QStringLiteral("ResizeLayout"));
  setWindowTitle(QStringLiteral("Resize Page Layout"));
  exact_ = new QRadioButton(QStringLiteral("&Exact width and height"), this);
  sizes_ = new QComboBox(this);
  sizes_->setObjectName(QStringLiteral("PredefinedSizes"));
  widthLabel_ = new QLabel(QStringLiteral("&Width:"), this);
  widthEdit_ = new UnitEdit(this);
  widthEdit_->setObjectName(QStringLiteral("Width"));
  widthLabel_->setBuddy(widthEdit_);
  heightLabel_ = new QLabel(QStringLiteral("&Height:"), this);
  heightEdit_ = new UnitEdit(this);
  heightEdit_->setObjectName(QStringLiteral("Height"));
  heightLabel_->setBuddy(heightEdit_);
  smallest_ = new QRadioButton(QStringLiteral("&Smallest possible width and height  ( Ctrl+Shift+M )"), this);
  current_ = new QRadioButton(QStringLiteral("current layout"), this);
  all_ = new QRadioButton(QStringLiteral("all layouts"), this);
  saveDefault_ = new QCheckBox(QStringLiteral("Save as &default layout size"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  // The two kinds of size sit in different boxes; one group keeps them
  // exclusive.
  auto* kind = new QButtonGroup(this);
  kind->addButton(exact_);
  kind->addButton(smallest_);
  LayOut();

  // A layout larger than the edits take keeps its size through an OK
  // without typing.
  widthEdit_->Setup(kMinLayoutSide, std::max(kMaxLayoutSide, width), 2, &MeasureUnits::Program());
  // Example: a side larger than kMaxLayoutSide raises that edit's maximum to the side itself, so
  // the edit does not clamp it down.
  heightEdit_->Setup(kMinLayoutSide, std::max(kMaxLayoutSide, height), 2, &MeasureUnits::Program());
  widthEdit_->SetValue(width);
  heightEdit_->SetValue(height);
  // This runs before the connects below, so ChooseExact is not called and the edits keep the
  // opening size.
  exact_->setChecked(true);
  predefined_ = ReadPredefinedSizes(settings::PredefinedSize.Get());
  for (const PredefinedSize& size : predefined_) sizes_->addItem(EntryText(size));
  // This also runs before the connects, so selecting the matching entry does not call
  // ShowPredefined.
  sizes_->setCurrentIndex(FindPredefinedSize(predefined_, width, height));
  (settings::PredefinedApplyCurrent.Get() == 1 ? current_ : all_)->setChecked(true);

  connect(exact_, &QRadioButton::toggled, this, [this](bool on) { ChooseExact(on); });
  connect(sizes_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowPredefined(index); });
  // The member pointer chooses which side of the selected entry the typed value is compared with.
  connect(widthEdit_, &UnitEdit::Notified, this, [this] { CheckSelection(widthEdit_, &PredefinedSize::width); });
  connect(heightEdit_, &UnitEdit::Notified, this, [this] { CheckSelection(heightEdit_, &PredefinedSize::height); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool CDlgResizeLayout::DoModal() { return platform::CurrentDialogRunner().DoModal(*this) == QDialog::Accepted; }

void CDlgResizeLayout::ChooseExact(bool exact) {
  SetEnabled({sizes_, widthLabel_, heightLabel_}, exact);
  widthEdit_->EnableWindow(exact);
  heightEdit_->EnableWindow(exact);
  // Going back to exact restores the opening size, not the last typed one, and selects the list
  // entry matching it.
  if (exact) {
    widthEdit_->SetValue(openedWidth_);
    heightEdit_->SetValue(openedHeight_);
    sizes_->setCurrentIndex(FindPredefinedSize(predefined_, openedWidth_, openedHeight_));
  } else {
    // Index -1 leaves no entry selected; the currentIndexChanged(-1) this emits is ignored by
    // ShowPredefined.
    sizes_->setCurrentIndex(-1);
    widthEdit_->SetValue(UnitText::kNoValue);
    heightEdit_->SetValue(UnitText::kNoValue);
  }
}

void CDlgResizeLayout::ShowPredefined(int index) {
  // Index -1 arrives whenever no entry is selected, for example after ChooseExact(false) or
  // CheckSelection.
  if (index < 0 || static_cast<std::size_t>(index) >= predefined_.size()) return;
  widthEdit_->SetValue(predefined_[index].width);
  heightEdit_->SetValue(predefined_[index].height);
}

void CDlgResizeLayout::CheckSelection(UnitEdit* edit, double PredefinedSize::*side) {
  const int index = sizes_->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= predefined_.size()) return;
  // The comparison is exact: with an entry width of 210, typing 210.5 clears the selection, while
  // typing 210 keeps it.
  if (edit->GetValue() != predefined_[index].*side) sizes_->setCurrentIndex(-1);
}

void CDlgResizeLayout::accept() {
  if (smallest_->isChecked()) {
    // 0 x 0 tells the caller to use the smallest size; the default-size box is not read in this
    // case.
    width_ = height_ = 0;
  } else {
    width_ = widthEdit_->GetValue();
    height_ = heightEdit_->GetValue();
    if (saveDefault_->isChecked()) {
      settings::DefaultLayoutWidth.Set(width_);
      settings::DefaultLayoutHeight.Set(height_);
    }
  }
  // The setting stores 1 for the current layout and 0 for all layouts, the same values the
  // constructor reads back.
  allLayouts_ = all_->isChecked();
  settings::PredefinedApplyCurrent.Set(allLayouts_ ? 0 : 1);
  QDialog::accept();
}

// "Type of the new size" above "Apply to"; the default size box and OK
// and Cancel below.
void CDlgResizeLayout::LayOut() {
  // The grid's third column is left for the spins; the first three rows span all three columns.
  auto* type = new QGroupBox(QStringLiteral("Type of the new size"), this);
  auto* typeGrid = new QGridLayout(type);
  typeGrid->addWidget(exact_, 0, 0, 1, 3);
  typeGrid->addWidget(sizes_, 1, 0, 1, 3);
  typeGrid->addWidget(widthLabel_, 2, 0);
  typeGrid->addWidget(widthEdit_, 2, 1);
  typeGrid->addWidget(heightLabel_, 3, 0);
  typeGrid->addWidget(heightEdit_, 3, 1);
  // Room for the spins beside the edits.
  typeGrid->setColumnMinimumWidth(2, UnitSpin::kSize);
  typeGrid->addWidget(smallest_, 4, 0, 1, 3);

  auto* apply = new QGroupBox(QStringLiteral("Apply to"), this);
  auto* applyRow = new QHBoxLayout(apply);
  applyRow->addWidget(current_);
  applyRow->addWidget(all_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(saveDefault_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* whole = new QVBoxLayout(this);
  whole->addWidget(type);
  whole->addWidget(apply);
  whole->addLayout(buttons);
}

}  // namespace tessel
