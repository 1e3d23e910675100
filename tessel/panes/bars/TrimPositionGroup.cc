/*
 * Holds the trim mode list, the even-same check box and four labelled trim position edits, in a
 * dialog style or a pane style. The constructor sets each edit's limits from its parameter entry
 * and connects every user action to the owner's onEdited callback with a control id and a code.
 * Show writes a RunPageParams into the controls: in the dialog style every control stays and is
 * enabled only in trim mode 2, while in the pane style VisibleRows decides what is shown. Value
 * and Change read a control back into a ParamChange. Each resize runs LayoutRows, which stacks the
 * visible rows top-down, puts each Left/Bottom pair side by side or one below the other, and fixes
 * the group's height to the result.
 */
#include "tessel/panes/bars/TrimPositionGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <algorithm>
#include <optional>

#include "tessel/app/controls/FieldWidths.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/model/MeasureUnits.h"

namespace tessel {
namespace {

using namespace runparams;

// edits_[i] and labels_[i] belong to kEditIds[i]: the odd pair is 0 and 1, the even pair 2 and 3,
// and even indexes are Left, odd indexes Bottom.
constexpr std::array<int, 4> kEditIds = {kOddLeft, kOddBottom, kEvenLeft, kEvenBottom};
constexpr int kTrimMargin = 7;
constexpr int kTrimIndent = 12;
constexpr int kTrimGap = 4;
constexpr int kTitleGap = 8;
constexpr int kMinEditWidth = 48;

// An edit of the pair: its widest value whole.
int PairEditWidth(const UnitEdit* first, const UnitEdit* second) {
  // Both edits of a pair get one width, the wider hint and never under 48 pixels, so the pair
  // lines up.
  return std::max({kMinEditWidth, first->sizeHint().width(), second->sizeHint().width()});
}

// The width of "first: [edit] second: [edit]" with the spins.
int PairWidth(const QLabel* first, const UnitEdit* firstEdit, const QLabel* second, const UnitEdit* secondEdit) {
  // Two labels, two edits, two spins and four 4-pixel gaps.
  return first->sizeHint().width() + second->sizeHint().width() + 2 * PairEditWidth(firstEdit, secondEdit) +
         2 * UnitSpin::kSize + 4 * kTrimGap;
}

// Lays out "first: [edit] second: [edit]" in one row from `x` to `right`,
// the two edits (each with its spin) sharing what the labels leave; or,
// with `below` (a narrow group), the second label and edit at `x` on the
// row at `belowY`, the labels' widths alike so the edits line up.
void PlaceEditPair(QLabel* first, UnitEdit* firstEdit, QLabel* second, UnitEdit* secondEdit, int x, int right,
                   int y, int height, std::optional<int> belowY) {
  const int spin = UnitSpin::kSize;
  if (belowY) {
    const int label = std::max(first->sizeHint().width(), second->sizeHint().width());
    // Stacked: the edit fills the row after the label, a gap and the spin's width, but is never
    // narrower than the pair's edit width.
    const int editWidth = std::max(PairEditWidth(firstEdit, secondEdit), right - x - label - spin - kTrimGap);
    first->setGeometry(x, y, label, height);
    firstEdit->setGeometry(x + label + kTrimGap, y, editWidth, height);
    second->setGeometry(x, *belowY, label, height);
    secondEdit->setGeometry(x + label + kTrimGap, *belowY, editWidth, height);
    return;
  }
  const int firstLabel = first->sizeHint().width();
  const int secondLabel = second->sizeHint().width();
  const int editWidth = std::max(PairEditWidth(firstEdit, secondEdit),
                                 (right - x - firstLabel - secondLabel - 2 * spin - 4 * kTrimGap) / 2);
  first->setGeometry(x, y, firstLabel, height);
  x += firstLabel + kTrimGap;
  firstEdit->setGeometry(x, y, editWidth, height);
  // Skips the first edit's spin width and two gaps before the second label.
  x += editWidth + spin + 2 * kTrimGap;
  second->setGeometry(x, y, secondLabel, height);
  x += secondLabel + kTrimGap;
  secondEdit->setGeometry(x, y, editWidth, height);
}

// The width of one label, edit and spin of a pair laid out one below the
// other.
int StackedPairWidth(const QLabel* first, const UnitEdit* firstEdit, const QLabel* second,
                     const UnitEdit* secondEdit) {
  // The wider label, one gap, one edit and one spin.
  return std::max(first->sizeHint().width(), second->sizeHint().width()) + kTrimGap +
         PairEditWidth(firstEdit, secondEdit) + UnitSpin::kSize;
}

}  // namespace

TrimPositionGroup::TrimPositionGroup(Style style, int editOptions, QWidget* parent)
    : QWidget(parent), style_(style) {
  setObjectName(QStringLiteral("TrimPositionGroup"));
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("TrimMode"));
  mode_->addItems({QStringLiteral("Get exact size and position from the page"),
                   QStringLiteral("Get size from the template, position from the page"),
                   QStringLiteral("Get size from the template, position from here:")});
  // The pane may be narrower than the choices: the open list shows them
  // whole.
  mode_->view()->setMinimumWidth(mode_->view()->sizeHintForColumn(0) + 2 * mode_->view()->frameWidth() + 8);
  // The closed list shows the chosen one whole too: the last two differ
  // only at their ends.
  mode_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  oddTitle_ = new QLabel(QStringLiteral("Trim position on odd pages:"), this);
  evenSame_ = new QCheckBox(QStringLiteral("Even pages are same"), this);
  evenSame_->setObjectName(QStringLiteral("EvenPagesSame"));
  evenTitle_ = new QLabel(QStringLiteral("Trim position on even pages:"), this);
  const char* names[] = {"OddLeft", "OddBottom", "EvenLeft", "EvenBottom"};
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    // Odd indexes are labelled "Bottom:", even ones "Left:".
    labels_[i] = new QLabel(i % 2 ? QStringLiteral("Bottom:") : QStringLiteral("Left:"), this);
    edits_[i] = new UnitEdit(this);
    edits_[i]->setObjectName(QString::fromLatin1(names[i]));
    // The edit's minimum, maximum and decimals come from its parameter entry, in the program's
    // measure units.
    const ParamControl& c = *FindParamControl(kEditIds[i]);
    edits_[i]->Setup(c.minimum, c.maximum, c.decimals, &MeasureUnits::Program(), editOptions);
    const int id = kEditIds[i];
    // The id is captured by value, so each edit reports its own control id. onEdited is checked
    // because the owner may not have set it.
    connect(edits_[i], &UnitEdit::Notified, this, [this, id](int code) {
      if (onEdited) onEdited(id, code);
    });
  }
  // Only the user's own choices reach the owner; what Show sets signals
  // nothing.
  connect(mode_, &QComboBox::activated, this, [this] {
    if (onEdited) onEdited(kTrimModeList, 0);
  });
  connect(evenSame_, &QCheckBox::clicked, this, [this] {
    if (onEdited) onEdited(kEvenSameCheck, 0);
  });
}

UnitEdit* TrimPositionGroup::Edit(int control) const {
  // Ids that are not trim position edits, such as the mode list, give null.
  for (std::size_t i = 0; i < edits_.size(); ++i)
    if (kEditIds[i] == control) return edits_[i];
  return nullptr;
}

int TrimPositionGroup::EditId(const UnitEdit* edit) const {
  // Null, or an edit not held here, gives 0.
  for (std::size_t i = 0; i < edits_.size(); ++i)
    if (edit && edits_[i] == edit) return kEditIds[i];
  return 0;
}

UnitEdit* TrimPositionGroup::FocusedEdit() const {
  // The first of the four edits that has the focus, else null.
  for (UnitEdit* edit : edits_)
    if (edit->hasFocus()) return edit;
  return nullptr;
}

void TrimPositionGroup::Show(const RunPageParams& p) {
  mode_->setCurrentIndex(ListIndex(p.trimMode));
  // Only trim mode 2 shows and uses positions.
  const bool here = p.trimMode == 2;
  const double values[] = {p.oddTrimLeft, p.oddTrimBottom, p.evenTrimLeft, p.evenTrimBottom};
  if (style_ == kDialogStyle) {
    // Dialog style: nothing is hidden. Outside mode 2 the titles, check box, labels and edits are
    // disabled, the box is cleared and the edits are blanked with kNoValue.
    SetEnabled({oddTitle_, evenTitle_, evenSame_}, here);
    evenSame_->setChecked(here && p.evenSameAsOdd);
    SetEnabled(labels_, here);
    SetEnabled(edits_, here);
    for (std::size_t i = 0; i < edits_.size(); ++i)
      edits_[i]->SetValue(here ? ShownValue(kEditIds[i], values[i]) : UnitText::kNoValue);
    return;
  }
  const ParamRows rows = VisibleRows(p);
  if (here) {
    evenSame_->setChecked(p.evenSameAsOdd);
    // Pane style: the edits are written only in mode 2, and with even pages the same as odd only
    // the odd pair is written.
    const std::size_t shown = p.evenSameAsOdd ? 2 : 4;
    for (std::size_t i = 0; i < shown; ++i) edits_[i]->SetValue(ShownValue(kEditIds[i], values[i]));
  }
  // Visibility follows VisibleRows, so a hidden row takes no space the next time LayoutRows runs.
  SetVisible({oddTitle_, evenSame_, labels_[0], labels_[1], edits_[0], edits_[1]}, rows.oddPositions);
  SetVisible({evenTitle_, labels_[2], labels_[3], edits_[2], edits_[3]}, rows.evenPositions);
}

double TrimPositionGroup::Value(int control) const {
  // The mode list reads as its index and the check box as 1 or 0; an unknown control gives
  // kNoValue.
  if (control == kTrimModeList) return mode_->currentIndex();
  if (control == kEvenSameCheck) return evenSame_->isChecked() ? 1 : 0;
  UnitEdit* edit = Edit(control);
  return edit ? edit->GetValue(0) : UnitText::kNoValue;
}

std::optional<ParamChange> TrimPositionGroup::Change(const RunPageParams& base, int control) {
  const double value = Value(control);
  // An edit reading kNoValue yields no change, so nothing is handed on.
  if (value == UnitText::kNoValue) return std::nullopt;
  return ChangeParam(base, control, value);
}

void TrimPositionGroup::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every resize lays the rows out again and so resets the fixed height.
  LayoutRows();
}

int TrimPositionGroup::PairsWidth(bool stacked) const {
  if (stacked)
    return std::max(StackedPairWidth(labels_[0], edits_[0], labels_[1], edits_[1]),
                    StackedPairWidth(labels_[2], edits_[2], labels_[3], edits_[3]));
  // Whichever pair, odd or even, needs more room sets the width.
  return std::max(PairWidth(labels_[0], edits_[0], labels_[1], edits_[1]),
                  PairWidth(labels_[2], edits_[2], labels_[3], edits_[3]));
}

QSize TrimPositionGroup::minimumSizeHint() const {
  // The edits go one below the other rather than make the group wider.
  const int width = std::max(ComboWidthFor(*mode_), kTrimIndent + PairsWidth(true)) + 2 * kTrimMargin;
  return {width, height()};
}

int TrimPositionGroup::LayoutRows() {
  const int width = this->width();
  // The mode list and the edits share one row height, and the titles and check box share another.
  const int row = std::max(mode_->sizeHint().height(), edits_[0]->sizeHint().height());
  const int label = std::max(fontMetrics().height(), evenSame_->sizeHint().height());
  // Left and Bottom side by side, or one below the other when the group
  // is too narrow for both whole.
  const bool stacked = width < 2 * kTrimMargin + kTrimIndent + PairsWidth(false);
  // Each entry is a height, a gap above and whether it is shown. The tops follow this order: 0 is
  // the mode list, 3 and 4 the odd pair, 6 and 7 the even pair. The second row of a pair is shown
  // only when stacked.
  const StackRow rows[] = {
      {row, kTrimMargin, true},
      {label, kTitleGap, !oddTitle_->isHidden()},
      {label, kTrimGap, !evenSame_->isHidden()},
      {row, kTrimGap, !edits_[0]->isHidden()},
      {row, kTrimGap, stacked && !edits_[1]->isHidden()},
      {label, kTitleGap, !evenTitle_->isHidden()},
      {row, kTrimGap, !edits_[2]->isHidden()},
      {row, kTrimGap, stacked && !edits_[3]->isHidden()},
  };
  const std::vector<int> tops = StackRows(rows, 0);
  mode_->setGeometry(kTrimMargin, tops[0], std::max(0, width - 2 * kTrimMargin), row);
  oddTitle_->setGeometry(kTrimMargin, tops[1], std::max(0, width - 2 * kTrimMargin), label);
  // The check box keeps its natural width but never runs past the right margin.
  evenSame_->setGeometry(kTrimMargin + kTrimIndent, tops[2],
                         std::min(evenSame_->sizeHint().width(), std::max(0, width - 2 * kTrimMargin - kTrimIndent)),
                         label);
  evenTitle_->setGeometry(kTrimMargin, tops[5], std::max(0, width - 2 * kTrimMargin), label);

  for (int pair = 0; pair < 2; ++pair) {
    const int first = pair == 0 ? 3 : 6;
    PlaceEditPair(labels_[2 * pair], edits_[2 * pair], labels_[2 * pair + 1], edits_[2 * pair + 1],
                  kTrimMargin + kTrimIndent, width - kTrimMargin, tops[first], row,
                  stacked ? std::optional<int>(tops[first + 1]) : std::nullopt);
  }
  const int height = tops.back();
  // The last top is the group's height; fixing it lets hidden rows shrink the group, so the owner
  // lays out below it.
  setFixedHeight(height);
  return height;
}

}  // namespace tessel
