/*
 * Lays out the Insert Blank Pages dialog as one sentence: a count edit, a before/after combo and a
 * page edit. The constructor shows the caller's 0-based index as a 1-based page number, along with
 * the caller's count. accept reads both edits as whole numbers and turns the page and side into an
 * index through InsertBlankIndex. It writes the index and count through the caller's pointers;
 * Cancel leaves them untouched.
 */
#include "tessel/panes/dialogs/InsertBlankDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/panes/bars/RunListRows.h"

namespace tessel {
namespace {

// Smallest width in pixels of a number edit.
constexpr int kNumberWidth = 64;

// Makes an edit for whole numbers from 1 to `maximum`, with no unit and a fixed width.
UnitEdit* NewNumberEdit(QWidget* parent, const char* name, double maximum) {
  auto* edit = new UnitEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Enter is the dialog's: it presses OK.
  edit->Setup(1, maximum, 0, nullptr, 0);
  // The largest number whole, however the font draws digits.
  edit->setFixedWidth(std::max(kNumberWidth, edit->sizeHint().width()));
  return edit;
}

// Truncates the edit's value to an int; a value that is not finite gives 1, the lowest value the
// edits allow.
int WholeValue(UnitEdit* edit) {
  const double value = edit->GetValue(0);
  return std::isfinite(value) ? static_cast<int>(value) : 1;
}

}  // namespace

CDlgInsertBlank::CDlgInsertBlank(int* insertionIndex, int* count, int largestIndex, QWidget* parent)
    : QDialog(parent), index_(insertionIndex), countOut_(count) {
  setObjectName(QStringLiteral("InsertBlankPages"));
  setWindowTitle(QStringLiteral("Insert blank page(s)"));
  count_ = NewNumberEdit(this, "BlankCount", kMaxCount);
  where_ = new QComboBox(this);
  where_->setObjectName(QStringLiteral("BeforeAfter"));
  where_->addItems({QStringLiteral("before"), QStringLiteral("after")});
  // Page numbers run from 1 to largestIndex + 1, so largestIndex 9 allows pages 1 to 10; a
  // negative largestIndex still allows page 1.
  page_ = NewNumberEdit(this, "BlankPage", std::max(0, largestIndex) + 1.0);

  auto* sentence = new QHBoxLayout;
  // Each edit keeps room for its spin, which it places beside itself.
  auto addEdit = [&](UnitEdit* edit) {
    sentence->addWidget(edit);
    sentence->addSpacing(UnitSpin::kSize + 2);
  };
  sentence->addWidget(new QLabel(QStringLiteral("Insert"), this));
  addEdit(count_);
  sentence->addWidget(new QLabel(QStringLiteral("blank page(s)"), this));
  sentence->addWidget(where_);
  sentence->addWidget(new QLabel(QStringLiteral("page"), this));
  addEdit(page_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sentence);
  layout->addWidget(buttons);

  // Example: insertionIndex 3 is shown as page 4.
  page_->SetValue(*insertionIndex + 1.0);
  count_->SetValue(*count);
  // Opening on "before" means an OK without changes gives back the opening index: before page 4
  // gives index 3.
  where_->setCurrentIndex(0);
}

int CDlgInsertBlank::DoModal() { return platform::CurrentDialogRunner().DoModal(*this); }

void CDlgInsertBlank::accept() {
  // The edits clamp what was typed into their ranges.
  *index_ = InsertBlankIndex(WholeValue(page_), where_->currentIndex() == 1);
  *countOut_ = WholeValue(count_);
  QDialog::accept();
}

}  // namespace tessel
