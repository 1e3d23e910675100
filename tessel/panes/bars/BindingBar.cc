/*
 * Keeps the Binding pane in step with the active imposition job's template and turns each user
 * choice into one COpModifyBinding. UpdateFromJob reads the method, the nesting settings, the
 * partial-signature settings and, for a custom binding, the signature tree into the controls,
 * enabling only what the method allows. Every handler goes through Modify. Modify snapshots the
 * template's five binding values, lets a lambda change one of them or decline, and executes an
 * operation carrying all five. A refused operation is followed by a fresh UpdateFromJob.
 */
#include "tessel/panes/bars/BindingBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/imposition/SignatureTree.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {
namespace {

// The nesting limit ranges from 2 to 9999999 and the partial count from 0 to 99999999. Both edits
// are set up with no decimals.
constexpr int kMinLimit = 2;
constexpr int kMaxLimit = 9999999;
constexpr int kMaxPartial = 99999999;
constexpr int kBindingMargin = 7;
constexpr int kBindingGap = 4;
constexpr int kBindingNumberWidth = 72;

QString BindingText(int id) { return CatalogQString("BindingBar", id); }

// The whole number an edit holds, or -1 for none.
int WholeValue(UnitEdit& edit) {
  const double value = edit.GetValue();
  // Rounds to the nearest whole number, so 3.6 gives 4. An empty edit gives -1, which both commit
  // handlers reject because it lies below their lower bounds.
  return value == UnitText::kNoValue ? -1 : static_cast<int>(std::lround(value));
}

}  // namespace

BindingBar::BindingBar(PaneHost& host, QWidget* parent) : PaneBase(Pane::kBinding, host, parent) {
  methodLabel_ = new QLabel(QStringLiteral("Method:"), this);
  method_ = new QComboBox(this);
  method_->setObjectName(QStringLiteral("BindingMethod"));
  // The two rows stand for perfect bound and saddle stitched. ShowMethod and OnMethodChosen use
  // those method constants directly as row indices.
  method_->addItems({BindingText(2), BindingText(3)});
  nesting_ = new QCheckBox(QStringLiteral("Nesting limit:"), this);
  nesting_->setObjectName(QStringLiteral("NestingOn"));
  limit_ = new UnitEdit(this);
  limit_->setObjectName(QStringLiteral("NestingLimit"));
  limit_->Setup(kMinLimit, kMaxLimit, 0, nullptr, UnitText::kEnterCommits);
  placeLabel_ = new QLabel(QStringLiteral("Place the partial signature to:"), this);
  partial_ = new UnitEdit(this);
  partial_->setObjectName(QStringLiteral("PartialCount"));
  partial_->Setup(0, kMaxPartial, 0, nullptr, UnitText::kEnterCommits);
  fromLabel_ = new QLabel(QStringLiteral("signatures from"), this);
  side_ = new QComboBox(this);
  side_->setObjectName(QStringLiteral("PartialSide"));
  side_->addItems({BindingText(7), BindingText(8)});
  endLabel_ = new QLabel(QStringLiteral("signature."), this);
  line_ = new QFrame(this);
  line_->setObjectName(QStringLiteral("SeparatorLine"));
  line_->setFrameShape(QFrame::HLine);
  line_->setFrameShadow(QFrame::Sunken);
  schemeLabel_ = new QLabel(QStringLiteral("Custom signature scheme:"), this);
  schemeLabel_->setObjectName(QStringLiteral("SchemeLabel"));
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("SchemeTree"));
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName(QStringLiteral("Tree1"));
  // The scheme label and tree start disabled; only a custom binding enables them.
  schemeLabel_->setEnabled(false);
  tree_->setEnabled(false);

  // Only the user's own choices build operations; what the refresh sets
  // signals nothing here.
  connect(method_, &QComboBox::activated, this, [this](int index) { OnMethodChosen(index); });
  connect(nesting_, &QCheckBox::clicked, this, [this](bool checked) { OnNestingClicked(checked); });
  connect(limit_, &UnitEdit::Notified, this, [this](int code) { OnLimitCommitted(code); });
  connect(partial_, &UnitEdit::Notified, this, [this](int code) { OnPartialCommitted(code); });
  connect(side_, &QComboBox::activated, this, [this](int index) { OnSideChosen(index); });
}

ImpositionJob* BindingBar::ActiveJob() const {
  CPageLayoutSet* set = ActiveLayoutSet();
  return set ? dynamic_cast<ImpositionJob*>(set->GetJob()) : nullptr;
}

void BindingBar::ShowMethod(int method) {
  // Any other method, such as a custom binding, shows no selection.
  method_->setCurrentIndex(method == kPerfectBound || method == kSaddleStitched ? method : -1);
}

void BindingBar::UpdateFromJob() {
  const ImpositionJob* job = ActiveJob();
  if (!job) return;
  const ImpositionTemplate& tpl = job->Template();
  const int method = tpl.GetBindingMethod();
  ShowMethod(method);

  const bool saddle = method == kSaddleStitched;
  // Nesting counts only for saddle stitching. For any other method the box is unchecked and the
  // limit is empty and disabled, whatever the template stores.
  const bool nesting = saddle && tpl.NestingOn();
  nesting_->setEnabled(saddle);
  nesting_->setChecked(nesting);
  // A stored limit outside 2..9999999 is clamped for display only; the template keeps its value.
  limit_->SetValue(nesting ? std::clamp(tpl.NestingLimit(), kMinLimit, kMaxLimit) : UnitText::kNoValue);
  limit_->EnableWindow(nesting);

  const bool custom = method == kCustomBinding;
  SetEnabled({placeLabel_, fromLabel_, endLabel_}, !custom);
  // A custom binding blanks and disables the partial count. Otherwise the stored position is shown
  // clamped to 0..kMaxPartial.
  partial_->SetValue(custom ? UnitText::kNoValue : std::clamp(tpl.PartialSignaturePosition(), 0, kMaxPartial));
  partial_->EnableWindow(!custom);
  // Row 0 when PartialFromFirst holds, else row 1, and no selection for a custom binding.
  side_->setCurrentIndex(custom ? -1 : tpl.PartialFromFirst() ? 0 : 1);
  side_->setEnabled(!custom);
  schemeLabel_->setEnabled(custom);
  tree_->setEnabled(custom);
  if (custom) FillSchemeTree(*job);
  else ClearSchemeTree();
}

void BindingBar::ClearSchemeTree() {
  // Updates are held off so that clearing a large tree repaints only once.
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  tree_->setUpdatesEnabled(true);
}

// The template's custom tree as it stands, each node named after its
// signature (a node whose signature is gone shows no name).
void BindingBar::FillSchemeTree(const ImpositionJob& job) {
  const ImpositionTemplate& tpl = job.Template();
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  struct Level {
    const SignatureNodeList* nodes;
    QTreeWidgetItem* parent;
  };
  // Uses an explicit stack instead of recursion. Each level pairs a node list with the item its
  // nodes hang under, or null for the top level.
  std::vector<Level> pending = {{&tpl.CustomTree(), nullptr}};
  while (!pending.empty()) {
    const Level level = pending.back();
    pending.pop_back();
    for (const auto& node : *level.nodes) {
      // Null entries are skipped and get no item.
      if (!node) continue;
      const SignatureRef signature = ResolveTreeNode(*node, &tpl);
      const QStringList text = {signature ? QString::fromStdString(signature->Name()) : QString()};
      // Items are created in list order under their parent, so siblings keep the template's order
      // even though levels are taken from the back of the stack.
      auto* item = level.parent ? new QTreeWidgetItem(level.parent, text) : new QTreeWidgetItem(tree_, text);
      // A child list is queued with the item just made, so its nodes attach under that item when
      // the level is popped.
      if (!node->children.empty()) pending.push_back({&node->children, item});
    }
  }
  tree_->expandAll();
  tree_->setUpdatesEnabled(true);
}

template <class Change>
void BindingBar::Modify(Change change, int mergeable) {
  CPageLayoutSet* set = ActiveLayoutSet();
  ImpositionJob* job = ActiveJob();
  if (!job) return;
  const ImpositionTemplate& tpl = job->Template();
  // Flags are held as 0 and 1 so the lambdas compare them like the other ints. The snapshot is
  // taken fresh on each call, so every change starts from what the template holds.
  Values v{tpl.GetBindingMethod(), tpl.NestingOn() ? 1 : 0, tpl.NestingLimit(), tpl.PartialSignaturePosition(),
           tpl.PartialFromFirst() ? 1 : 0};
  // false means nothing changed or the input is unusable. No operation is built, and the display
  // stays as it is unless the lambda restored it itself.
  if (!change(v)) return;
  auto operation = std::make_unique<COpModifyBinding>(set, v.method, v.nesting, v.limit, v.partial, v.fromFirst);
  operation->mergeable = mergeable;
  // A refused operation leaves the model as it was: show it again.
  if (!ExecuteOperation(std::move(operation))) UpdateFromJob();
}

void BindingBar::OnMethodChosen(int index) {
  Modify(
      [&](Values& v) {
        // Any index other than the two methods, such as -1, puts the template's method back into
        // the list and builds nothing.
        if (index != kPerfectBound && index != kSaddleStitched) {
          ShowMethod(v.method);
          return false;
        }
        // Choosing the method already stored builds nothing.
        if (index == v.method) return false;
        v.method = index;
        return true;
      },
      0);
}

void BindingBar::OnNestingClicked(bool checked) {
  Modify(
      [&](Values& v) {
        // There is no comparison with the stored flag: a click always passes the box's new state.
        v.nesting = checked ? 1 : 0;
        return true;
      },
      0);
}

void BindingBar::OnLimitCommitted(int code) {
  const int limit = WholeValue(*limit_);
  Modify(
      [&](Values& v) {
        // A limit below 2, including -1 for an empty edit, or equal to the stored limit builds
        // nothing.
        if (limit < kMinLimit || limit == v.limit) return false;
        v.limit = limit;
        return true;
      },
      MergeableFor(code));
}

void BindingBar::OnPartialCommitted(int code) {
  const int partial = WholeValue(*partial_);
  Modify(
      [&](Values& v) {
        // A negative value (an empty edit) or an unchanged one builds nothing; 0 is a valid
        // position.
        if (partial < 0 || partial == v.partial) return false;
        v.partial = partial;
        return true;
      },
      MergeableFor(code));
}

void BindingBar::OnSideChosen(int index) {
  Modify(
      [&](Values& v) {
        // Row 0 stores 1 and any other row stores 0. Index -1 (no selection) is rejected before
        // the comparison.
        const int fromFirst = index == 0 ? 1 : 0;
        if (index < 0 || fromFirst == v.fromFirst) return false;
        v.fromFirst = fromFirst;
        return true;
      },
      0);
}

void BindingBar::OnLayout() {
  const int width = this->width();
  // One row height for every row: the tallest of the list, the edit and a line of text.
  const int row = std::max({method_->sizeHint().height(), limit_->sizeHint().height(), fontMetrics().height()});
  // Width of the limit edit's spin control, or 0 when it has none. It is added after the partial
  // edit so the label that follows clears that edit's spin.
  const int spin = limit_->GetSpin() ? limit_->GetSpin()->sizeHint().width() : 0;
  int y = kBindingMargin;
  // Sets a widget at x on the current row and returns the x where the next widget starts. Negative
  // widths become zero.
  auto place = [&](QWidget* w, int x, int w_) {
    w->setGeometry(x, y, std::max(0, w_), row);
    return x + std::max(0, w_) + kBindingGap;
  };
  int x = place(methodLabel_, kBindingMargin, methodLabel_->sizeHint().width());
  place(method_, x, width - kBindingMargin - x);
  // Each row advances y by one row height and one gap: the method row, then the nesting row, the
  // placement sentence, and the partial count with its side list.
  y += row + kBindingGap;
  x = place(nesting_, kBindingMargin, nesting_->sizeHint().width());
  place(limit_, x, kBindingNumberWidth);
  y += row + kBindingGap;
  place(placeLabel_, kBindingMargin, width - 2 * kBindingMargin);
  y += row + kBindingGap;
  x = place(partial_, kBindingMargin, kBindingNumberWidth) + spin;
  x = place(fromLabel_, x, fromLabel_->sizeHint().width());
  x = place(side_, x, side_->sizeHint().width());
  place(endLabel_, x, endLabel_->sizeHint().width());
  y += row + kBindingGap;
  // The separator spans the pane; the tree keeps its left margin on both
  // sides and reaches down to that margin above the bottom.
  line_->setGeometry(0, y, width, 2);
  y += 2 + kBindingGap;
  place(schemeLabel_, kBindingMargin, width - 2 * kBindingMargin);
  y += row + kBindingGap;
  tree_->setGeometry(kBindingMargin, y, std::max(0, width - 2 * kBindingMargin),
                     std::max(0, height() - kBindingMargin - y));
}

}  // namespace tessel
