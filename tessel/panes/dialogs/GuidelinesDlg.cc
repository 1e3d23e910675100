/*
 * A modal dialog that edits the vertical and horizontal guidelines of the document's layout set.
 * `editor_` starts with both of the set's line lists and takes every change: Add, Modify, Delete
 * and Delete All. The list shows only the lines of the chosen orientation, as positions relative
 * to that orientation's origin. OK compares the editor's lines with the set's and, if they differ,
 * executes one `COpModifyGuidelines` through the document. Cancel leaves the set untouched.
 * Orientation 1 means vertical lines, which are measured from `originX` across the current
 * layout's width.
 */
#include "tessel/panes/dialogs/GuidelinesDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "common/Numbers.h"
#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {
namespace {

// Upper bound of the line distance edit, which has two decimals in the program's units.
constexpr double kMaxDistance = 9999.99;

// Formats a position relative to the origin as a list entry, converted by the program's units,
// with two decimals.
QString Entry(double relative) {
  return QString::fromStdString(common::FormatFixed(MeasureUnits::Program().Convert(relative, 0, -1), 2));
}

}  // namespace

// The unnamed index argument is ignored. Any orientation other than 1 is treated as 0
// (horizontal).
CDlgGuidelines::CDlgGuidelines(QWidget* parent, CDocumentTESSEL& document, int orientation, int, double position)
    : QDialog(parent),
      document_(document),
      orientation_(orientation == 1 ? 1 : 0),
      editor_(document.GetLayoutSet().VerticalGuides(), document.GetLayoutSet().HorizontalGuides()) {
  setObjectName(QStringLiteral("Guidelines"));
  setWindowTitle(QStringLiteral("Guidelines"));
  const MeasureUnits& units = MeasureUnits::Program();
  listLabel_ = new QLabel(
      QStringLiteral("Line list (%1)").arg(QString::fromStdString(units.GetName(-1, true))), this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("LineList"));
  listLabel_->setBuddy(list_);
  vertical_ = new QRadioButton(QStringLiteral("&Vertical"), this);
  horizontal_ = new QRadioButton(QStringLiteral("&Horizontal"), this);
  auto makeEdit = [this](const char* label, const char* name, QLabel*& labelOut) {
    labelOut = new QLabel(QString::fromUtf8(label), this);
    auto* edit = new UnitEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    labelOut->setBuddy(edit);
    return edit;
  };
  position_ = makeEdit("Line &position:", "Position", positionLabel_);
  count_ = makeEdit("&Number of lines:", "Count", countLabel_);
  distance_ = makeEdit("Line di&stance:", "Distance", distanceLabel_);
  // The line count is a whole number from 1 to the editor's series limit, with no unit.
  count_->Setup(1, GuidelineEditor::kMaxSeries, 0, nullptr);
  distance_->Setup(0, kMaxDistance, 2, &units);
  add_ = new QPushButton(QStringLiteral("&Add"), this);
  modify_ = new QPushButton(QStringLiteral("&Modify"), this);
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  deleteAll_ = new QPushButton(QStringLiteral("Delete A&ll"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  LayOut();

  (orientation_ == 1 ? vertical_ : horizontal_)->setChecked(true);
  SetPositionRange();
  // Selects the line whose absolute position equals `position` exactly. The edit then shows it
  // relative to the origin: with `originX` 10 and position 35 it shows 25. With no match the edit
  // stays empty.
  FillList(position);
  count_->SetValue(1);
  distance_->SetValue(0);
  position_->SetValue(list_->currentRow() >= 0 ? position - Origin() : UnitText::kNoValue);
  position_->setFocus();

  connect(vertical_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SetOrientation(1);
  });
  connect(horizontal_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) SetOrientation(0);
  });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSeries(false); });
  connect(modify_, &QPushButton::clicked, this, [this] { AddSeries(true); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(deleteAll_, &QPushButton::clicked, this, [this] { DeleteAll(); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

int CDlgGuidelines::DoModal() { return platform::CurrentDialogRunner().DoModal(*this); }

// Vertical lines are measured from `originX` and horizontal ones from `originY`.
double CDlgGuidelines::Origin() const {
  const CPageLayoutSet& set = document_.GetLayoutSet();
  return orientation_ == 1 ? set.originX : set.originY;
}

// Width for vertical lines, height for horizontal ones. It is 0 when there is no current layout.
double CDlgGuidelines::Extent() const {
  const CPageLayout* layout = document_.GetLayoutSet().GetCurrentLayout();
  if (!layout) return 0;
  return orientation_ == 1 ? layout->GetWidth() : layout->GetHeight();
}

// The range is relative, so absolute positions run from 0 to the extent. With origin 10 and width
// 210, the edit accepts -10 through 200.
void CDlgGuidelines::SetPositionRange() {
  // An empty position edit adds nothing.
  position_->Setup(-Origin(), Extent() - Origin(), 2, &MeasureUnits::Program(), UnitText::kEmptyIsNoValue);
}

// `select` is an absolute position. The blocker stops the rebuild from calling `ShowSelected`. If
// several lines equal `select`, the last one stays selected.
void CDlgGuidelines::FillList(double select) {
  const QSignalBlocker quiet(list_);
  list_->clear();
  int selected = -1;
  const std::vector<double>& lines = editor_.Lines(orientation_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    list_->addItem(Entry(lines[i] - Origin()));
    if (lines[i] == select) selected = static_cast<int>(i);
  }
  list_->setCurrentRow(selected);
}

// Switching orientation refills the list with nothing selected, resets the range to the new axis
// and empties the position edit.
void CDlgGuidelines::SetOrientation(int orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  FillList(UnitText::kNoValue);
  SetPositionRange();
  position_->SetValue(UnitText::kNoValue);
}

void CDlgGuidelines::ShowSelected() {
  const int row = list_->currentRow();
  const std::vector<double>& lines = editor_.Lines(orientation_);
  // Ignores a row of -1 and any row outside the editor's list.
  if (row >= 0 && static_cast<std::size_t>(row) < lines.size()) position_->SetValue(lines[row] - Origin());
}

// Modify needs a selected row. The position is made absolute before it reaches the editor: origin
// 10, entry 20, distance 5 and count 3 pass first 30, distance 5 and count 3. The editor's
// returned last line, if any, is then selected.
void CDlgGuidelines::AddSeries(bool replace) {
  const int row = list_->currentRow();
  if (replace && row < 0) return;
  const double relative = position_->GetValue();
  if (relative == UnitText::kNoValue) {
    // Modify without a position only removes the line.
    if (replace) {
      // The list is rebuilt rather than trimmed, and afterwards nothing is selected.
      editor_.Delete(orientation_, static_cast<std::size_t>(row));
      FillList(UnitText::kNoValue);
    }
    return;
  }
  const double distance = distance_->GetValue();
  const int count = static_cast<int>(count_->GetValue());
  const double first = Origin() + relative;
  const std::optional<double> last =
      replace ? editor_.Modify(orientation_, static_cast<std::size_t>(row), first, distance, count, Extent())
              : editor_.Add(orientation_, first, distance, count, Extent());
  FillList(last.value_or(UnitText::kNoValue));
}

// Only the one item is removed, not the whole list. With signals blocked, the position edit keeps
// its value and no row stays selected.
void CDlgGuidelines::DeleteSelected() {
  const int row = list_->currentRow();
  if (row < 0) return;
  editor_.Delete(orientation_, static_cast<std::size_t>(row));
  const QSignalBlocker quiet(list_);
  delete list_->takeItem(row);
  list_->setCurrentRow(-1);
}

// Clearing the list may report row -1, which `ShowSelected` ignores.
void CDlgGuidelines::DeleteAll() {
  editor_.DeleteAll(orientation_);
  list_->clear();
}

// `Changes` takes each orientation's edited lines and compares them with the set's current guides.
// Both results go to a single operation, so OK produces one undo step or none.
void CDlgGuidelines::accept() {
  if (editor_.Changed()) {
    CPageLayoutSet& set = document_.GetLayoutSet();
    const std::vector<double> vertical = editor_.Changes(1, set.VerticalGuides());
    const std::vector<double> horizontal = editor_.Changes(0, set.HorizontalGuides());
    // Lines added again where they were change nothing: no undo step then.
    if (!vertical.empty() || !horizontal.empty())
      document_.Execute(std::make_unique<COpModifyGuidelines>(&set, &vertical, &horizontal));
  }
  QDialog::accept();
}

// The list on the left; the type, the three edits and the four list
// buttons on the right; OK and Cancel at the bottom right.
void CDlgGuidelines::LayOut() {
  auto* listColumn = new QVBoxLayout;
  listColumn->addWidget(listLabel_);
  listColumn->addWidget(list_);

  auto* type = new QGroupBox(QStringLiteral("Guideline type"), this);
  auto* typeRow = new QHBoxLayout(type);
  typeRow->addWidget(vertical_);
  typeRow->addWidget(horizontal_);

  auto* edits = new QGridLayout;
  const std::pair<QLabel*, UnitEdit*> rows[] = {
      {positionLabel_, position_}, {countLabel_, count_}, {distanceLabel_, distance_}};
  int r = 0;
  for (const auto& [label, edit] : rows) {
    edits->addWidget(label, r, 0);
    edits->addWidget(edit, r++, 1);
  }
  // Each spin sits beside its edit; keep room for it.
  edits->setColumnMinimumWidth(2, UnitSpin::kSize);
  auto* listButtons = new QGridLayout;
  listButtons->addWidget(add_, 0, 0);
  listButtons->addWidget(modify_, 0, 1);
  listButtons->addWidget(delete_, 1, 0);
  listButtons->addWidget(deleteAll_, 1, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(type);
  right->addLayout(edits);
  right->addLayout(listButtons);
  right->addStretch();
  auto* closeButtons = new QHBoxLayout;
  closeButtons->addStretch();
  closeButtons->addWidget(ok_);
  closeButtons->addWidget(cancel_);
  right->addLayout(closeButtons);

  // Installing the outer layout on the dialog also takes ownership of the nested layouts added
  // above.
  auto* whole = new QHBoxLayout(this);
  whole->addLayout(listColumn);
  whole->addLayout(right);
}

}  // namespace tessel
