/*
 * The Run Pages pane: the upper part edits the active job's default run-page parameters, and the
 * lower part lists the job's run pages. Every user edit goes through Modify, which turns
 * ChangeParam's record into a COpModifyTemplateSheet. List keys, drags, the context menu and drops
 * each build a run-list operation on the active layout set. UpdateParamControls and UpdateRunList
 * bring the widgets in line with the model without building any operation. OnLayout places the
 * parameter rows first and puts the list below their bottom. The list's column widths come from
 * settings once the pane is visible, and the destructor writes them back.
 */
#include "tessel/panes/bars/RunPagesBar.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "tessel/app/controls/FieldWidths.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/controls/WidgetGroup.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/panes/bars/BrowserFiles.h"
#include "tessel/panes/bars/RunListCtrl.h"
#include "tessel/panes/bars/RunListRows.h"
#include "tessel/panes/bars/RunPageParamFields.h"
#include "tessel/panes/bars/TrimPositionGroup.h"
#include "tessel/panes/dialogs/CustomRunpageDlg.h"
#include "tessel/panes/dialogs/InsertBlankDlg.h"

namespace tessel {
namespace {

using namespace runparams;

// Layout measures in pixels, used both by LayoutParams and by minimumSizeHint, so the two stay in
// step.
constexpr int kMargin = 7;
constexpr int kIndent = 12;
constexpr int kGap = 4;
constexpr int kSectionGap = 6;
constexpr int kLineHeight = 2;
constexpr int kNumberWidth = 88;
constexpr int kMinListWidth = 64;

// One context-menu entry: the command stored as the action's data, the text shown, and the status
// tip.
struct MenuEntry {
  int command;  // 0: a separator
  const char* text;
  const char* prompt;
};

// The context menu, in its order. "Select pages with the same name prefix"
// is left out: it has no rule for the prefix and would do nothing.
constexpr MenuEntry kMenu[] = {
    {RunPagesBar::kInsertBlank, "Insert blank page(s) ...",
     "Insert blank page(s) into the pagelist at specified position"},
    {RunPagesBar::kRemovePages, "Remove selected pages\t<Del>", "Remove the selected pages from the pagelist"},
    {0, "", ""},
    {RunPagesBar::kSelectAll, "Select all pages", "Select all pages in the pagelist"},
    {RunPagesBar::kSelectOdd, "Select odd pages", "Select odd pages in the pagelist"},
    {RunPagesBar::kSelectEven, "Select even pages", "Select even pages in the pagelist"},
    {0, "", ""},
    {RunPagesBar::kCustomSettings, "Custom settings of selected page(s)...",
     "Set custom parameters of the selected pages"},
    {RunPagesBar::kRemoveCustom, "Remove custom page settings", "Remove custom parameters of the selected pages"},
};

}  // namespace

// Each edit's Notified signal and each list's activated signal lead to Modify with the control's
// id; the trim group reports through onEdited in the same way.
RunPagesBar::RunPagesBar(PaneHost& host, QWidget* parent) : PaneBase(Pane::kRunPages, host, parent) {
  trim_ = new TrimPositionGroup(TrimPositionGroup::kPaneStyle, UnitText::kEnterCommits, this);
  trim_->onEdited = [this](int control, int code) { Modify(control, code); };
  trimLine_ = NewLine("TrimLine");
  shinglingLabel_ = NewLabel("Shingling:");
  shingling_ = new QComboBox(this);
  shingling_->setObjectName(QStringLiteral("ShinglingMode"));
  shingling_->addItems({QStringLiteral("None"), QStringLiteral("Paper thickness:"),
                        QStringLiteral("Correction at pages")});
  thickness_ = NewEdit(kPaperThickness, "PaperThickness");
  correctionLabel_ = NewLabel("correction:");
  side_ = new QComboBox(this);
  side_->setObjectName(QStringLiteral("CorrectionSide"));
  side_->addItems({QStringLiteral("inner"), QStringLiteral("outer"), QStringLiteral("inner & outer")});
  inmostLabel_ = NewLabel("inmost:");
  inmost_ = NewEdit(kInmost, "Inmost");
  outmostLabel_ = NewLabel("outmost:");
  outmost_ = NewEdit(kOutmost, "Outmost");
  shinglingLine_ = NewLine("ShinglingLine");
  bleedLabel_ = NewLabel("Bleed margin size:");
  bleed_ = NewEdit(kBleed, "BleedMargin");
  bleedLine_ = NewLine("BleedLine");

  // Only the user's own choices build operations; what the refresh sets
  // signals nothing here.
  connect(shingling_, &QComboBox::activated, this, [this] { Modify(kShinglingList, 0); });
  connect(side_, &QComboBox::activated, this, [this] { Modify(kCorrectionSide, 0); });

  // The list reports keys and the end of a drag through onNotify, hands drops to DropOnList, and
  // asks for the menu through onContextMenu.
  list_ = new RunListCtrl(this);
  list_->onNotify = [this](int code, int index) { OnListNotify(code, index); };
  list_->onDrop = [this](const QMimeData& data) { return DropOnList(data); };
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("RunListMenu"));
  // Each action keeps its command in data(); MenuAction and UpdateMenuStates find actions by that
  // value, and separators are skipped here.
  for (const MenuEntry& entry : kMenu) {
    if (!entry.command) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(entry.text));
    action->setData(entry.command);
    action->setStatusTip(QString::fromUtf8(entry.prompt));
    const int command = entry.command;
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  // States are refreshed before the popup and again on aboutToShow, so the enabled entries match
  // the current selection either way.
  connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
  list_->onContextMenu = [this](const QPoint& at) {
    UpdateMenuStates();
    menu_->popup(at);
  };

  // Until a job is shown: the default record's rows, nothing to change.
  trim_->Show(RunPageParams());
  // These rows stay hidden until UpdateParamControls knows the shingling mode; LayoutParams reads
  // isHidden to give them no space.
  SetVisible({thickness_, correctionLabel_, side_, inmostLabel_, inmost_, outmostLabel_, outmost_}, false);
  SetParamsEnabled(false);
}

// Widths are saved only once LayoutList has sized the columns and stored them; a pane that was
// never shown leaves the settings at -1.
RunPagesBar::~RunPagesBar() {
  if (settings::RunList_ColumnWidth0.Get() < 0) return;
  settings::RunList_ColumnWidth0.Set(list_->columnWidth(0));
  settings::RunList_ColumnWidth1.Set(list_->columnWidth(1));
}

QFrame* RunPagesBar::NewLine(const char* name) {
  auto* line = new QFrame(this);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* RunPagesBar::NewLabel(const char* text) { return new QLabel(QString::fromLatin1(text), this); }

UnitEdit* RunPagesBar::NewEdit(int control, const char* name) {
  auto* edit = new UnitEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  // The range and decimals come from the parameter table, and every id passed here is in it, so
  // the pointer is dereferenced without a check.
  const ParamControl& c = *FindParamControl(control);
  edit->Setup(c.minimum, c.maximum, c.decimals, &MeasureUnits::Program(), UnitText::kEnterCommits);
  connect(edit, &UnitEdit::Notified, this, [this, control](int code) { Modify(control, code); });
  return edit;
}

// The four edits the pane owns directly; the trim positions live in trim_, and a null return makes
// Modify fall through to trim_->Change.
UnitEdit* RunPagesBar::PaneEdit(int control) const {
  switch (control) {
    case kPaperThickness: return thickness_;
    case kInmost: return inmost_;
    case kOutmost: return outmost_;
    case kBleed: return bleed_;
    default: return nullptr;
  }
}

// The pane's own edit if it has one, otherwise the trim group's edit for that id.
UnitEdit* RunPagesBar::Edit(int control) const {
  UnitEdit* edit = PaneEdit(control);
  return edit ? edit : trim_->Edit(control);
}

// Null when no layout set is active or when the set's job is not an ImpositionJob; every command
// checks this before building an operation.
ImpositionJob* RunPagesBar::ActiveJob() const {
  CPageLayoutSet* set = ActiveLayoutSet();
  return set ? dynamic_cast<ImpositionJob*>(set->GetJob()) : nullptr;
}

void RunPagesBar::SetParamsEnabled(bool enabled) {
  trim_->setEnabled(enabled);
  SetEnabled({shinglingLabel_, shingling_, correctionLabel_, side_, inmostLabel_, outmostLabel_, bleedLabel_}, enabled);
  SetEnabled({thickness_, inmost_, outmost_, bleed_}, enabled);
}

// Edit values are written only for the rows that are now shown, so a hidden edit keeps its last
// value until its mode returns. Visibility is set before LayoutPane so the stacking sees the new
// rows.
void RunPagesBar::UpdateParamControls() {
  const ImpositionJob* job = ActiveJob();
  SetParamsEnabled(job != nullptr);
  if (!job) return;
  const RunPageParams& p = job->DefaultParams();
  trim_->Show(p);
  // A stored mode outside the list shows as no selection rather than being forced to a valid
  // entry.
  shingling_->setCurrentIndex(ListIndex(p.shinglingMode));
  const ParamRows rows = VisibleRows(p);
  if (rows.paperThickness) {
    thickness_->SetValue(ShownValue(kPaperThickness, p.shinglingStep));
    side_->setCurrentIndex(ListIndex(p.stepCorrection));
  }
  if (rows.creep) {
    inmost_->SetValue(ShownValue(kInmost, p.inmostCreep));
    outmost_->SetValue(ShownValue(kOutmost, p.outmostCreep));
  }
  bleed_->SetValue(ShownValue(kBleed, p.bleed));
  SetVisible({thickness_, correctionLabel_, side_}, rows.paperThickness);
  SetVisible({inmostLabel_, inmost_, outmostLabel_, outmost_}, rows.creep);
  LayoutPane();
}

// The widget's current value is read here, not a value carried by the signal: a list's index, a
// pane edit's GetValue(0), or trim_->Change for the positions. When no change results, no
// operation is built.
void RunPagesBar::Modify(int control, int code) {
  CPageLayoutSet* set = ActiveLayoutSet();
  const ImpositionJob* job = ActiveJob();
  if (!job) return;
  const RunPageParams& stored = job->DefaultParams();
  std::optional<ParamChange> change;
  if (control == kShinglingList) change = ChangeParam(stored, control, shingling_->currentIndex());
  else if (control == kCorrectionSide) change = ChangeParam(stored, control, side_->currentIndex());
  else if (UnitEdit* edit = PaneEdit(control)) change = ChangeParam(stored, control, edit->GetValue(0));
  else change = trim_->Change(stored, control);
  if (!change) return;
  auto operation = std::make_unique<COpModifyTemplateSheet>(set, change->params, change->kind, change->field);
  // The notification code decides whether this operation may merge with an earlier one; the field
  // number carried with it is what keeps merging to the same edit.
  operation->mergeable = MergeableFor(code);
  // A refused operation leaves the model as it was: show it again.
  if (!ExecuteOperation(std::move(operation))) UpdateParamControls();
}

// A number field is at least kNumberWidth wide, or wider when the edit's own size hint asks for
// more.
int RunPagesBar::NumberWidth(const UnitEdit* edit) { return std::max(kNumberWidth, edit->sizeHint().width()); }

// The width is the widest of the four parameter rows plus both margins, and at least the trim
// group's minimum; the height is left to the base pane.
QSize RunPagesBar::minimumSizeHint() const {
  // Each row's labels, fields and spins whole, and the trim choices.
  const int creepLabel = std::max(inmostLabel_->sizeHint().width(), outmostLabel_->sizeHint().width());
  const int rows[] = {
      shinglingLabel_->sizeHint().width() + kGap + ComboWidthFor(*shingling_),
      kIndent + NumberWidth(thickness_) + UnitSpin::kSize + 2 * kGap + correctionLabel_->sizeHint().width() + kGap +
          std::max(kMinListWidth, ComboWidthFor(*side_)),
      kIndent + creepLabel + kGap + std::max(NumberWidth(inmost_), NumberWidth(outmost_)) + UnitSpin::kSize,
      bleedLabel_->sizeHint().width() + kGap + NumberWidth(bleed_) + UnitSpin::kSize,
  };
  // max_element over a fixed array of four, so it never reaches end().
  const int widest = *std::max_element(std::begin(rows), std::end(rows)) + 2 * kMargin;
  return {std::max(widest, trim_->minimumSizeHint().width()), PaneBase::minimumSizeHint().height()};
}

// The trim group spans the full width at the top, and its LayoutRows returns its bottom. The eight
// stacked rows below are line, shingling, thickness, inmost, outmost, line, bleed and line, and
// tops[] is indexed in that order. The return value is the bottom of the last line.
int RunPagesBar::LayoutParams() {
  const int width = this->width();
  const int full = std::max(0, width - 2 * kMargin);
  trim_->setGeometry(0, 0, width, trim_->height());
  const int trimBottom = trim_->LayoutRows();
  // One row height for every control row: the taller of a combo box and an edit.
  const int row = std::max(shingling_->sizeHint().height(), bleed_->sizeHint().height());
  const StackRow rows[] = {
      {kLineHeight, kSectionGap, true},
      {row, kSectionGap, true},
      {row, kGap, !thickness_->isHidden()},
      {row, kGap, !inmost_->isHidden()},
      {row, kGap, !outmost_->isHidden()},
      {kLineHeight, kSectionGap, true},
      {row, kSectionGap, true},
      {kLineHeight, kSectionGap, true},
  };
  // Hidden rows still get a top, so their widgets are placed at that top; they take no height only
  // because they are hidden.
  const std::vector<int> tops = StackRows(rows, trimBottom);
  trimLine_->setGeometry(0, tops[0], width, kLineHeight);

  int x = kMargin;
  // place sets a widget at the running x and advances x by its width plus kGap; a negative width
  // is treated as 0 in both steps.
  auto place = [&](QWidget* w, int y, int w_) {
    w->setGeometry(x, y, std::max(0, w_), row);
    x += std::max(0, w_) + kGap;
  };
  place(shinglingLabel_, tops[1], shinglingLabel_->sizeHint().width());
  // The combo box takes what is left of the line after the label and its gap.
  place(shingling_, tops[1], full - (x - kMargin));

  // The paper thickness takes a number's width; the side list the rest.
  x = kMargin + kIndent;
  const int label = correctionLabel_->sizeHint().width();
  place(thickness_, tops[2], NumberWidth(thickness_));
  // Skips past the spin buttons beside the thickness edit, the same UnitSpin::kSize that
  // minimumSizeHint counts for this row.
  x += UnitSpin::kSize + kGap;
  place(correctionLabel_, tops[2], label);
  // The side list keeps at least kMinListWidth even when the pane is narrower, and then runs past
  // the right margin.
  place(side_, tops[2], std::max(kMinListWidth, width - kMargin - x));

  // inmost and outmost one above the other, the edits aligned.
  const int creepLabel = std::max(inmostLabel_->sizeHint().width(), outmostLabel_->sizeHint().width());
  // Both creep rows start at the same indent and use the wider label width, so the inmost and
  // outmost edits line up.
  x = kMargin + kIndent;
  place(inmostLabel_, tops[3], creepLabel);
  place(inmost_, tops[3], NumberWidth(inmost_));
  x = kMargin + kIndent;
  place(outmostLabel_, tops[4], creepLabel);
  place(outmost_, tops[4], NumberWidth(outmost_));

  shinglingLine_->setGeometry(0, tops[5], width, kLineHeight);
  x = kMargin;
  place(bleedLabel_, tops[6], bleedLabel_->sizeHint().width());
  place(bleed_, tops[6], NumberWidth(bleed_));
  bleedLine_->setGeometry(0, tops[7], width, kLineHeight);
  return tops.back();
}

// The list sits one margin below the parameters and fills the rest of the pane, with its height
// floored at 0 when the parameters take all the space.
void RunPagesBar::LayoutList(int top) {
  const int width = std::max(kMinListWidth, this->width() - 2 * kMargin);
  list_->setGeometry(kMargin, top + kMargin, width, std::max(0, height() - top - 2 * kMargin));
  // A pane behind another tab has no size of its own yet: its columns are
  // sized when it is first shown.
  if (columnsSet_ || !isVisible()) return;
  // -1 in either setting means the columns were never sized. Example: a viewport 300 wide gives a
  // first column of 30 and a second of 270, and both are saved at once.
  const int first = settings::RunList_ColumnWidth0.Get(), second = settings::RunList_ColumnWidth1.Get();
  if (first < 0 || second < 0) {
    // First sized: a tenth for the number, the rest for the page.
    const int client = list_->viewport()->width();
    list_->setColumnWidth(0, FirstColumnWidth(client));
    list_->setColumnWidth(1, client - FirstColumnWidth(client));
    settings::RunList_ColumnWidth0.Set(list_->columnWidth(0));
    settings::RunList_ColumnWidth1.Set(list_->columnWidth(1));
  } else {
    list_->setColumnWidth(0, first);
    list_->setColumnWidth(1, second);
  }
  // Set only once, so later layouts keep whatever widths the user has dragged the columns to.
  columnsSet_ = true;
}

// Painting is held off while both parts move, so no half-laid-out state is drawn.
void RunPagesBar::OnLayout() {
  setUpdatesEnabled(false);
  paramsBottom_ = LayoutParams();
  LayoutList(paramsBottom_);
  setUpdatesEnabled(true);
}

// A hidden pane skipped column sizing in LayoutList; the first show lays it out again so the
// columns get their widths.
void RunPagesBar::showEvent(QShowEvent* event) {
  PaneBase::showEvent(event);
  if (!columnsSet_) LayoutPane();
}

// ---- The run list ----

void RunPagesBar::SetTabLabel(const QString& label) {
  // Only the nearest QTabWidget ancestor is looked at; if the pane has none, nothing happens, and
  // the text is set only when it differs.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      const int tab = tabs->indexOf(this);
      if (tab >= 0 && tabs->tabText(tab) != label) tabs->setTabText(tab, label);
      return;
    }
  }
}

// Rows are rebuilt from the job on every call. A rebuild resets the model, while otherwise the
// rows are rewritten in place. The wanted selection is applied only when it differs from the shown
// one, and focus moves without touching the selection. The tab then reads, for example, "Title
// [12]".
void RunPagesBar::UpdateRunList(bool rebuild, const std::vector<int>& selection, int focus) {
  const ImpositionJob* job = ActiveJob();
  if (!job) return;
  const std::vector<RunPageRef>& pages = job->RunPages();
  std::vector<RunListRow> rows;
  rows.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) rows.push_back(RunListRowOf(*pages[i], static_cast<int>(i)));
  const int count = static_cast<int>(rows.size());
  if (rebuild) {
    // A drag over rows that are replaced would point at other pages.
    list_->CancelDrag();
    // Updates stay off from the reset through the selection and focus steps, and are turned back
    // on at the end of the call.
    list_->setUpdatesEnabled(false);
    list_->Model().Reset(std::move(rows));
  } else {
    list_->Model().Rewrite(std::move(rows));
  }
  // MergeSelection here only tells whether anything differs; SelectRows is then given the whole
  // wanted selection, filtered to the valid rows.
  const SelectionChange change = MergeSelection(list_->SelectedRows(), selection, count);
  if (!change.select.empty() || !change.deselect.empty()) {
    std::vector<int> wanted;
    for (int row : selection)
      if (row >= 0 && row < count) wanted.push_back(row);
    list_->SelectRows(wanted);
  }
  // A focus of -1, or one past the new row count, leaves the current index as it is.
  if (focus >= 0 && focus < count)
    list_->selectionModel()->setCurrentIndex(list_->Model().index(focus, 0), QItemSelectionModel::NoUpdate);
  if (rebuild) list_->setUpdatesEnabled(true);
  SetTabLabel(Title() + QStringLiteral(" [%1]").arg(count));
}

// Used when there is no job to show: the drag is cancelled for the same reason as in a rebuild,
// and the tab loses its count.
void RunPagesBar::ClearRunList() {
  list_->CancelDrag();
  list_->setUpdatesEnabled(false);
  list_->Model().Reset({});
  list_->setUpdatesEnabled(true);
  SetTabLabel(Title());
}

void RunPagesBar::GetSelectedIndices(std::vector<int>& out) const { out = list_->SelectedRows(); }

// Null when no action carries that command.
QAction* RunPagesBar::MenuAction(int command) const {
  for (QAction* action : menu_->actions())
    if (action->data().toInt() == command) return action;
  return nullptr;
}

// Insert blank is also allowed on an empty list, which has nothing to select. Remove and the two
// custom commands need both a job and a selection, and the select commands are never disabled
// here.
void RunPagesBar::UpdateMenuStates() {
  const bool selected = !list_->SelectedRows().empty();
  const bool hasJob = ActiveJob() != nullptr;
  for (QAction* action : menu_->actions()) {
    switch (action->data().toInt()) {
      case kInsertBlank: action->setEnabled(hasJob && (selected || list_->Model().rowCount() == 0)); break;
      case kRemovePages:
      case kCustomSettings:
      case kRemoveCustom: action->setEnabled(hasJob && selected); break;
      default: break;
    }
  }
}

void RunPagesBar::RunCommand(int command) {
  switch (command) {
    case kInsertBlank: InsertBlank(); break;
    case kRemovePages: RemoveSelected(); break;
    case kSelectAll: {
      // Row indexes 0 to rowCount - 1, in order.
      std::vector<int> all(static_cast<std::size_t>(list_->Model().rowCount()));
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
      list_->SelectRows(all);
      break;
    }
    case kSelectOdd:
    // Example: 5 rows with "odd" give rows 0, 2 and 4, which are the 1-based positions 1, 3 and 5.
    case kSelectEven: list_->SelectRows(OddOrEvenRows(list_->Model().rowCount(), command == kSelectOdd)); break;
    case kCustomSettings: CustomSettings(); break;
    case kRemoveCustom: RemoveCustom(); break;
    default: break;
  }
}

void RunPagesBar::OnListNotify(int code, int index) {
  switch (code) {
    case RunListCtrl::kDeleteKey: RemoveSelected(); break;
    case RunListCtrl::kMoveUp:
    case RunListCtrl::kMoveDown: MoveSelected(code == RunListCtrl::kMoveUp); break;
    case RunListCtrl::kDragEnded: Reorder(index); break;
    default: break;
  }
}

// The focus row goes along with the selection so that the operation has both to work with.
void RunPagesBar::RemoveSelected() {
  const std::vector<int> selection = list_->SelectedRows();
  if (selection.empty() || !ActiveJob()) return;
  ExecuteOperation(std::make_unique<COpRemoveRunListEntries>(ActiveLayoutSet(), selection, list_->FocusRow()));
}

void RunPagesBar::MoveSelected(bool up) {
  const std::vector<int> selection = list_->SelectedRows();
  if (selection.empty() || !ActiveJob()) return;
  // Example: with 10 rows, moving up is refused when row 0 is selected, and moving down is refused
  // when row 9 is selected.
  if (up ? selection.front() <= 0 : selection.back() >= list_->Model().rowCount() - 1) return;
  CPageLayoutSet* set = ActiveLayoutSet();
  if (up)
    ExecuteOperation(std::make_unique<COpMoveUpRunListEntries>(set, selection, list_->FocusRow()));
  else
    ExecuteOperation(std::make_unique<COpMoveDownRunListEntries>(set, selection, list_->FocusRow()));
  // Repaints at once rather than waiting for the next queued paint.
  list_->viewport()->repaint();
}

// The target is the insertion index the drag ended on. Example: for selection {2,3}, targets 2, 3
// and 4 leave the rows in place and build no operation.
void RunPagesBar::Reorder(int target) {
  const std::vector<int> selection = list_->SelectedRows();
  if (!ActiveJob() || ReorderKeepsPlace(selection, target)) return;
  ExecuteOperation(
      std::make_unique<COpReorderRunListEntries>(ActiveLayoutSet(), selection, list_->FocusRow(), target));
}

void RunPagesBar::InsertBlank() {
  if (!ActiveJob()) return;
  const InsertBlankOffer offer = OfferInsertBlank(list_->SelectedRows(), list_->Model().rowCount());
  int index = offer.index, count = 1;
  // The dialog edits index and count in place: the count starts at 1, and largest bounds the page
  // it offers.
  CDlgInsertBlank dlg(&index, &count, offer.largest, window());
  if (dlg.DoModal() != QDialog::Accepted) return;
  // The dialog may have changed the list's standing (a refresh meanwhile).
  const ImpositionJob* job = ActiveJob();
  if (!job) return;
  // The row count is read again after the dialog, so an empty list puts the blanks at index 0.
  const int target = InsertBlankTarget(index, job->RunPageCount());
  ExecuteOperation(std::make_unique<COpInsertBlankRunListEntries>(ActiveLayoutSet(), target, count,
                                                                  list_->SelectedRows(), list_->FocusRow()));
}

// Dialog pages are 1-based, so selected row r is asked for as run page r + 1. When no selected
// page has its own record, the dialog starts from a default RunPageParams.
void RunPagesBar::CustomSettings() {
  const ImpositionJob* job = ActiveJob();
  const std::vector<int> selection = list_->SelectedRows();
  if (!job || selection.empty()) return;
  // The first selected page with a record of its own gives the start.
  RunPageParams params;
  for (int row : selection) {
    const RunPage* page = job->GetRunPage(row + 1);
    if (page && page->CustomParams()) {
      params = *page->CustomParams();
      break;
    }
  }
  CDlgCustomRunpage dlg(&params, window());
  const int answer = dlg.DoModal();
  // Focus returns to the list whatever the answer was.
  list_->setFocus();
  // The job may have gone while the dialog was open; the selection and focus are read again below
  // for the same reason.
  if (answer != QDialog::Accepted || !ActiveJob()) return;
  ExecuteOperation(
      std::make_unique<COpCustomRunPageParams>(ActiveLayoutSet(), &params, list_->SelectedRows(), list_->FocusRow()));
}

// A null record passed to COpCustomRunPageParams marks removal of the pages' own parameters.
void RunPagesBar::RemoveCustom() {
  const std::vector<int> selection = list_->SelectedRows();
  if (!ActiveJob() || selection.empty()) return;
  ExecuteOperation(
      std::make_unique<COpCustomRunPageParams>(ActiveLayoutSet(), nullptr, selection, list_->FocusRow()));
}

// ---- Drops ----

namespace {

// A view of the array's bytes with no copy; it is valid only while the QByteArray it came from
// lives.
std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// The result is a flat list of (work file id, page index) pairs. Sources are tried in order: work
// pages dragged inside the program, then browser files, then local file URLs. The set is not
// checked here because DropOnList only calls this after ActiveJob, which needs one.
std::vector<int> RunPagesBar::DroppedPairs(const QMimeData& data) {
  CPageLayoutSet* set = ActiveLayoutSet();
  std::vector<int> pairs;
  const QString workPages = QString::fromLatin1(kMimeDragWorkFiles);
  if (data.hasFormat(workPages)) {
    // Pages of files the document holds; another program's payload (or a
    // damaged one) decodes to nothing.
    const auto pages = DecodeWorkPages(View(data.data(workPages)));
    if (!pages) return pairs;
    for (const DraggedWorkPage& page : *pages) {
      const DocWorkFileRef file = set->FindDocWorkFile(page.workFileId);
      // Pages of files the document no longer holds, or with indexes past their file's page count,
      // are skipped one by one.
      if (!file || page.pageIndex < 0 || static_cast<std::size_t>(page.pageIndex) >= file->PageCount()) continue;
      pairs.push_back(static_cast<int>(page.workFileId));
      pairs.push_back(page.pageIndex);
    }
    return pairs;
  }

  std::vector<std::filesystem::path> dropped;
  const QString browserFiles = QString::fromLatin1(kMimeBrowserFiles);
  if (data.hasFormat(browserFiles)) {
    auto files = DecodeBrowserFiles(View(data.data(browserFiles)));
    if (!files) return pairs;
    dropped = std::move(*files);
  } else {
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) dropped.emplace_back(url.toLocalFile().toStdString());
  }
  // Files that do not open as work files are left out without a word.
  std::vector<std::filesystem::path> workFiles, others;
  SplitSelectedFiles(dropped, workFiles, others);
  // Separation is used only when the all-pages view setting is exactly 1; every other value counts
  // as 0.
  const int separated = settings::FileBrowser_AllpageView.Get() == 1 ? 1 : 0;
  // Each file as it is added: a file without separation pages by its own
  // pages in the all-pages view too.
  std::vector<std::string> added;
  // Files not yet in the document are gathered and added in a single operation.
  for (const std::filesystem::path& path : workFiles)
    if (!set->FindDocWorkFileByPath(path.string(), SeparatedFlagFor(path.string(), separated)))
      added.push_back(path.string());
  if (!added.empty()) ExecuteOperation(std::make_unique<COpAddWorkFiles>(set, added, separated));
  // A second lookup finds each file again, including the ones just added, and appends all of its
  // pages in order. A file whose add was refused is not found and adds no pages.
  for (const std::filesystem::path& path : workFiles) {
    const DocWorkFileRef file = set->FindDocWorkFileByPath(path.string(), SeparatedFlagFor(path.string(), separated));
    if (!file) continue;
    for (std::size_t i = 0; i < file->PageCount(); ++i) {
      pairs.push_back(static_cast<int>(file->id));
      pairs.push_back(static_cast<int>(i));
    }
  }
  return pairs;
}

bool RunPagesBar::DropOnList(const QMimeData& data) {
  // Without a job, or for data the list does not take, the drop is declined.
  if (!ActiveJob() || !RunListCtrl::OffersDrop(data)) return false;
  // Selection and focus are read before DroppedPairs, which may run an operation of its own.
  const std::vector<int> selection = list_->SelectedRows();
  const int focus = list_->FocusRow();
  const std::vector<int> pairs = DroppedPairs(data);
  if (pairs.empty()) return false;
  // Appended at the end: the list keeps its selection and focus.
  return ExecuteOperation(std::make_unique<COpAddRunListEntries>(ActiveLayoutSet(), pairs, selection, focus)) != 0;
}

}  // namespace tessel
