/*
 * Builds the Screens pane from a mode list, an optional toolbar and a three-column table, and
 * keeps the table in step with the active layout set. UpdateScreenList asks MakeScreenRows for the
 * rows as they now stand, then either rebuilds the table or rewrites only the replacement column
 * in place. The rows last shown stay in rows_, because the toolbar commands map the selected table
 * rows back to screens through them. A choice in the mode list and each toolbar command end in one
 * operation on the set. The column widths are kept in three settings: they are sized once, when
 * the list is first visible at its real width, and written back when the pane is destroyed.
 */
#include "tessel/panes/bars/ScreenBar.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/panes/dialogs/ScreenEditDlg.h"

namespace tessel {
namespace {

constexpr int kScreenDroppedHeight = 200;
constexpr int kItemDataRole = Qt::UserRole;

QString ScreenText(int id) { return CatalogQString("ScreenBar", id); }

CRegIntSetting* const kWidthSettings[3] = {&settings::ScreenList_ColumnWidth0, &settings::ScreenList_ColumnWidth1,
                                           &settings::ScreenList_ColumnWidth2};

}  // namespace

ScreenBar::ScreenBar(PaneHost& host, QWidget* parent) : PaneBase(Pane::kScreens, host, parent) {
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);

  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("ScreenMode"));
  mode_->addItems({ScreenText(2), ScreenText(3)});
  // The open list aims at 200 pixels with rows of font height plus 4. For example, a font height
  // of 16 gives 200 / 20 = 10 entries. It never shows fewer than 2, and the inner max keeps the
  // divisor at 1 or more.
  mode_->setMaxVisibleItems(std::max(2, kScreenDroppedHeight / std::max(1, mode_->fontMetrics().height() + 4)));
  // Stays disabled until UpdateScreenList finds an active layout set.
  mode_->setEnabled(false);

  bar_ = CreatePaneToolBar(PaneBarButtons(PaneBarId::kScreens));
  // The toolbar may be null; OnLayout then gives its space to the list.
  if (bar_) bar_->setObjectName(QStringLiteral("ScreenToolBar"));

  list_ = new QTableWidget(0, 3, this);
  list_->setObjectName(QStringLiteral("ScreenListCtrl"));
  list_->setHorizontalHeaderLabels({ScreenText(4), ScreenText(5), ScreenText(6)});
  for (int c = 0; c < 3; ++c) list_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed rows of font height plus 4, so every row is the same height whatever it holds.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->setTabKeyNavigation(false);
  list_->setFocusPolicy(Qt::StrongFocus);
  // The selection stays visible while the list has no focus.
  QPalette keep = list_->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
  list_->setPalette(keep);
  for (int c = 0; c < 3; ++c) {
    // A stored -1 means the pane never sized the column: Qt's default width stays until
    // SizeColumns sets all three.
    const int width = kWidthSettings[c]->Get();
    if (width >= 0) list_->setColumnWidth(c, width);
  }

  // Only the user's own choice of mode builds an operation.
  connect(mode_, &QComboBox::activated, this, [this](int index) { OnModeChosen(index); });
  for (int command : PaneBarButtons(PaneBarId::kScreens)) {
    Commands().On(command, [this, command] { OnScreenCommand(command); });
    // The commands are enabled only while a layout set is active; OnScreenCommand checks the same
    // thing again.
    Commands().OnUpdate(command, [this](CommandUpdate& update) { update.Enable(ActiveLayoutSet() != nullptr); });
  }
}

ScreenBar::~ScreenBar() { StoreColumnWidths(); }

void ScreenBar::StoreColumnWidths() const {
  // Widths the pane never sized are the list's defaults: they stay unset.
  if (settings::ScreenList_ColumnWidth0.Get() < 0) return;
  for (int c = 0; c < 3; ++c) kWidthSettings[c]->Set(list_->columnWidth(c));
}

void ScreenBar::UpdateScreenList(int rebuild) {
  const CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) return;
  mode_->setEnabled(true);
  // Any mode other than 1 shows as the first entry, the same folding MakeScreenRows uses.
  mode_->setCurrentIndex(set->GetScreenMode() == 1 ? 1 : 0);
  ScreenRows now = MakeScreenRows(*set);
  if (rebuild || !SameRowShape(rows_, now)) {
    Rebuild(now);
  } else {
    // Same shape: only column 2 (the replacement) is rewritten, and an item is touched only when
    // its text differs. Header rows are skipped because their column 2 is empty.
    for (std::size_t i = 0; i < now.rows.size(); ++i) {
      if (now.rows[i].header) continue;
      QTableWidgetItem* item = list_->item(static_cast<int>(i), 2);
      const QString text = QString::fromStdString(now.rows[i].texts[2]);
      if (item && item->text() != text) item->setText(text);
    }
  }
  // rows_ must describe exactly what the table shows, since CollectScreens turns table rows into
  // screens through it.
  rows_ = std::move(now);
}

void ScreenBar::Rebuild(const ScreenRows& rows) {
  list_->setUpdatesEnabled(false);
  list_->clearSelection();
  // Dropping every row first means no old item survives; each row gets fresh items below.
  list_->setRowCount(0);
  list_->setRowCount(static_cast<int>(rows.rows.size()));
  QFont bold = list_->font();
  bold.setBold(true);
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    const ScreenRow& row = rows.rows[i];
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(row.texts[c]));
      if (row.header) item->setData(Qt::FontRole, bold);
      // Only the column 0 item carries the row's itemData.
      if (c == 0) item->setData(kItemDataRole, row.itemData);
      list_->setItem(static_cast<int>(i), c, item);
    }
  }
  list_->setUpdatesEnabled(true);
}

void ScreenBar::ClearScreenList() {
  // Without a document the mode list shows the stored default mode, 0 or 1.
  mode_->setCurrentIndex(settings::DefaultScreenMode.Get());
  list_->setRowCount(0);
  rows_ = ScreenRows();
}

void ScreenBar::OnModeChosen(int index) {
  // A negative index carries no choice.
  if (index < 0) return;
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) {
    // With no layout set, the choice only becomes the stored default mode, and no operation is
    // built.
    settings::DefaultScreenMode.Set(index);
    return;
  }
  // Choosing the mode already in force builds no operation.
  if (index == set->GetScreenMode()) return;
  // A refused change leaves the mode as it was: show it again.
  if (!ExecuteOperation(std::make_unique<COpChangeScreenMode>(set, index))) UpdateScreenList(1);
}

std::vector<int> ScreenBar::SelectedRows() const {
  std::vector<int> rows;
  // The table selects whole rows, so each selected row appears once; the order does not matter,
  // because CollectScreens sorts.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

void ScreenBar::OnScreenCommand(int command) {
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) return;
  CollectedScreens collected = CollectScreens(*set, rows_, SelectedRows());
  // Nothing collected (only header rows, or the mode changed since the rows were made) means no
  // dialog and no operation.
  if (collected.screens.empty()) return;
  // The dialog starts from the first collected screen, and its result is applied to every
  // collected screen.
  const ScreenEditStart start = StartValues(collected.screens.front());
  double frequency = start.frequency, angle = start.angle;
  switch (command) {
    case cmd::kEditScreens:
      // A cancelled dialog builds no operation. A null pointer leaves that value out of the
      // dialog, and the value then goes to SetReplacements as nullopt.
      if (!CDlgScreenEdit(&frequency, &angle, this).DoModal()) return;
      SetReplacements(collected.screens, frequency, angle);
      break;
    case cmd::kSetScreenFrequency:
      if (!CDlgScreenEdit(&frequency, nullptr, this).DoModal()) return;
      SetReplacements(collected.screens, frequency, std::nullopt);
      break;
    case cmd::kSetScreenAngle:
      if (!CDlgScreenEdit(nullptr, &angle, this).DoModal()) return;
      SetReplacements(collected.screens, std::nullopt, angle);
      break;
    // Any other command of the bar takes the screens back to their originals, with no dialog.
    default:
      ResetReplacements(collected.screens);
      break;
  }
  // In the global mode collected.ids is empty; in the per-work-file mode it pairs each copy with
  // its file.
  ExecuteOperation(std::make_unique<COpModifyScreen>(set, collected.ids, collected.screens));
}

void ScreenBar::OnLayout() {
  const int width = this->width();
  int y = 0;
  const int comboHeight = mode_->sizeHint().height();
  // The mode list, the toolbar and the list are stacked top-down at full width; the list takes
  // what is left, never a negative height.
  mode_->setGeometry(0, y, width, comboHeight);
  y += comboHeight;
  if (bar_) {
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, y, width, barHeight);
    y += barHeight;
  }
  list_->setGeometry(0, y, width, std::max(0, height() - y));
  SizeColumns();
}

void ScreenBar::showEvent(QShowEvent* event) {
  PaneBase::showEvent(event);
  // Until the host reports startup complete, only OnLayout calls SizeColumns.
  if (Host().StartupComplete()) SizeColumns();
}

// The first time the list is seen at its real width: a pane on a hidden tab
// keeps a size of its own until its tab is shown.
void ScreenBar::SizeColumns() {
  // Runs only while every width is still unset (-1) and the pane is visible. Once it has run, the
  // stored widths block any later call.
  if (settings::ScreenList_ColumnWidth0.Get() != -1 || !isVisible()) return;
  const std::array<int, 3> widths = InitialScreenColumnWidths(list_->contentsRect().width());
  for (int c = 0; c < 3; ++c) {
    list_->setColumnWidth(c, widths[c]);
    kWidthSettings[c]->Set(widths[c]);
  }
}

}  // namespace tessel
