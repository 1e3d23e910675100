/*
 * Drives the Work Files pane: a table model holds the rows built for the active layout set, and a
 * tree view shows them with a delegate that indents page rows. A counter-only update rewrites the
 * model's rows in place and tells the view only of changed rows on screen; any other update resets
 * the whole model. The list passes the Delete key, drag starts and drops to the pane, which turns
 * them into remove or add operations on the active set and keeps the dragged pages for later
 * readers. Column widths are sized once from the list's visible width and kept in settings, and
 * the value column is widened to its content while the pane is visible.
 */
#include "tessel/panes/bars/WorkPagesBar.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/WorkFileMessage.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/panes/bars/BrowserFiles.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Catalog text of section "WorkPagesBar"; headerData reads entries 2 and 3 from it for the two
// column titles.
QString Text(int id) { return CatalogQString("WorkPagesBar", id); }

// Copies exactly s.size() bytes, so zero bytes inside an encoded payload are kept rather than
// ending the copy.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A view that does not own its bytes: it is valid only while `bytes` lives.
std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The paths of the browser's payload, when it is this process's.
std::optional<std::vector<fs::path>> BrowserPaths(const QMimeData* mime) {
  const QString format = QString::fromLatin1(kMimeBrowserFiles);
  // nullopt means the payload is not the browser's; what its content holds is left to
  // DecodeBrowserFiles.
  if (!mime || !mime->hasFormat(format)) return std::nullopt;
  // The QByteArray returned by data() lives until the end of this full expression, so the view
  // stays valid for the whole decode call.
  return DecodeBrowserFiles(View(mime->data(format)));
}

// The local files of a desktop drop; other addresses are left out.
std::vector<fs::path> LocalPaths(const QMimeData* mime) {
  std::vector<fs::path> paths;
  if (!mime || !mime->hasUrls()) return paths;
  // toStdString gives UTF-8; remote URLs and URLs with an empty local path are skipped.
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.emplace_back(url.toLocalFile().toStdString());
  return paths;
}

// Page rows are drawn one level in; the row's background still spans the
// whole cell.
class IndentDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Every cell other than the first column of a page row is painted as usual.
    if (index.column() != 0 || !index.data(WorkFileListModel::kIndentRole).toBool()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The background is drawn over the whole cell with the text cleared, so the selection colour
    // also fills the indent.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    QStyleOptionViewItem shifted = option;
    const auto* tree = qobject_cast<const QTreeView*>(widget);
    // Example: with a tree indentation of 20 and a cell starting at x 0, the text starts at x 20;
    // outside a tree view the indent is 20.
    shifted.rect.setLeft(shifted.rect.left() + (tree ? tree->indentation() : 20));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

}  // namespace

// ---- The rows ----

WorkFileListModel::WorkFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void WorkFileListModel::Reset(std::vector<WorkFileRow> rows) {
  // The begin/end bracket makes attached views drop their indexes and selection before the rows
  // are swapped.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// `changed` must be sorted ascending, because lower_bound and upper_bound rely on that order.
void WorkFileListModel::RowsChanged(const std::vector<int>& changed, int first, int last) {
  // One notice per run of consecutive rows.
  auto i = std::lower_bound(changed.begin(), changed.end(), first);
  // Example: changed {2,3,4,7,9,10} with first 3 and last 9 covers 3,4,7,9, which gives three
  // notices: rows 3 to 4, row 7 and row 9.
  const auto end = std::upper_bound(i, changed.end(), last);
  while (i != end) {
    auto j = i + 1;
    while (j != end && *j == *(j - 1) + 1) ++j;
    // Only column 1 is named, because only the counter texts there are rewritten in place.
    Q_EMIT dataChanged(index(*i, 1), index(*(j - 1), 1), {Qt::DisplayRole});
    i = j;
  }
}

int WorkFileListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invalid root index has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int WorkFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant WorkFileListModel::data(const QModelIndex& index, int role) const {
  // A valid index is never negative, so these checks keep row.texts to its two entries.
  if (!index.isValid() || index.row() >= rowCount() || index.column() > 1) return {};
  const WorkFileRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(row.texts[static_cast<std::size_t>(index.column())]);
    case Qt::FontRole:
      // Each call builds a fresh bold copy of the application font.
      if (row.itemData & kRowBold) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::BackgroundRole:
      // Information rows take the palette's tooltip colours for both background and text.
      if (row.itemData & kRowInfoColours) return QApplication::palette().brush(QPalette::ToolTipBase);
      return {};
    case Qt::ForegroundRole:
      if (row.itemData & kRowInfoColours) return QApplication::palette().brush(QPalette::ToolTipText);
      return {};
    // Only rows with a page index of 0 or more are indented.
    case kIndentRole: return row.page >= 0;
    default: return {};
  }
}

QVariant WorkFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return Text(2 + section);
}

Qt::ItemFlags WorkFileListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area below the rows; it must accept drops so a drop
  // there also lands.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Information rows cannot be dragged; file and page rows can.
  if (index.row() < rowCount() && rows_[static_cast<std::size_t>(index.row())].page != kInfoRow)
    f |= Qt::ItemIsDragEnabled;
  return f;
}

// ---- The list ----

WorkFileListCtrl::WorkFileListCtrl(WorkPagesBar& pane) : QTreeView(&pane), pane_(pane) {
  setObjectName(QStringLiteral("WorkFileListCtrl"));
  // No branch decorations or expanding: the tree view is used as a flat multi-column list.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Uniform heights let the view place rows without asking each one for its size, which matters in
  // long lists.
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  // The drop position does not matter, because DropFiles reads only the payload, so no indicator
  // is drawn.
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setWordWrap(false);
  // The delegate is parented to the list and is deleted with it.
  setItemDelegate(new IndentDelegate(this));
  // Ctrl+Z and the other edit commands a list cannot do reach the document.
  KeepOnlyItsOwnEditKeys(this);
  header()->setSectionsClickable(false);
  // The last section does not stretch, so column 1 keeps its set width and the list scrolls
  // sideways when it is wider.
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The selection stays visible while the list has no focus.
  QPalette keep = palette();
  // The active highlight colours are copied into the inactive group.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
  setPalette(keep);
}

void WorkFileListCtrl::keyPressEvent(QKeyEvent* event) {
  // Delete with any modifier falls through to the tree view.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    pane_.DeleteSelectedFiles();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void WorkFileListCtrl::startDrag(Qt::DropActions) {
  // Qt's own drag setup is bypassed: the pane decides the payload, and a null result starts no
  // drag.
  QMimeData* mime = pane_.StartDrag();
  if (!mime) return;
  auto* drag = new QDrag(this);
  // QDrag takes ownership of the mime data.
  drag->setMimeData(mime);
  // Only a copy is offered, and copy is also the default action.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void WorkFileListCtrl::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void WorkFileListCtrl::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

void WorkFileListCtrl::AnswerDrag(QDragMoveEvent* event) {
  // Both enter and move events come here, so acceptance is checked again as the cursor moves.
  if (pane_.AcceptsDrop(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void WorkFileListCtrl::dropEvent(QDropEvent* event) {
  // The base dropEvent is never called, so the model's drop handling is not used; a declined
  // confirmation still counts as taken, because DropFiles then returns true.
  if (!(event->possibleActions() & Qt::CopyAction) || !pane_.DropFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// ---- The pane ----

WorkPagesBar::WorkPagesBar(PaneHost& host, QWidget* parent)
    : PaneBase(Pane::kWorkPages, host, parent) {
  // The toolbar may be null; OnLayout checks for it.
  bar_ = CreatePaneToolBar(PaneBarButtons(PaneBarId::kWorkFiles));
  if (bar_) bar_->setObjectName(QStringLiteral("WorkFilesToolBar"));

  list_ = new WorkFileListCtrl(*this);
  // The model is parented to the list and is deleted with it.
  model_ = new WorkFileListModel(list_);
  list_->setModel(model_);
  for (int c = 0; c < 2; ++c) {
    const int width = (c == 0 ? settings::PageFileList_ColumnWidth0 : settings::PageFileList_ColumnWidth1).Get();
    // A negative stored width means the column was never sized, so the view's default stays until
    // SizeColumns runs.
    if (width >= 0) list_->setColumnWidth(c, width);
  }

  Commands().On(cmd::kShowWorkFileInfo, [this] { ToggleInfo(); });
  Commands().OnUpdate(cmd::kShowWorkFileInfo, [this](CommandUpdate& update) {
    update.Enable(ActiveLayoutSet() != nullptr);
    // The button's check state mirrors the setting rather than a member, so it stays right across
    // panes.
    update.SetCheck(settings::WorkFileList_ShowInfo.Get() != 0 ? 1 : 0);
  });
}

WorkPagesBar::~WorkPagesBar() { StoreColumnWidths(); }

void WorkPagesBar::StoreColumnWidths() const {
  // Widths the pane never sized are the list's defaults: they stay unset.
  if (settings::PageFileList_ColumnWidth0.Get() < 0) return;
  // Both widths are stored together, which is why only column 0's setting is checked above.
  settings::PageFileList_ColumnWidth0.Set(list_->columnWidth(0));
  settings::PageFileList_ColumnWidth1.Set(list_->columnWidth(1));
}

void WorkPagesBar::ToggleInfo() {
  if (!ActiveLayoutSet()) return;
  settings::WorkFileList_ShowInfo.Set(settings::WorkFileList_ShowInfo.Get() != 0 ? 0 : 1);
  // A full rebuild is needed, because information rows are added or removed.
  UpdateFileList(1);
}

void WorkPagesBar::UpdateFileList(int rebuild) {
  const CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) return;
  if (!rebuild) {
    // RewriteCounters updates the rows' texts in place; nullopt means the shown files or pages
    // changed, which falls through to the full rebuild.
    if (std::optional<std::vector<int>> changed = RewriteCounters(model_->Rows(), *set)) {
      // The rows in sight: the first at the top of the list, the last at
      // its bottom (or the list's last row above an empty end). A hidden
      // list shows none.
      if (!list_->isVisible()) return;
      // indexAt works in viewport coordinates: (0,0) is the top row, and the viewport's last pixel
      // row finds the bottom one.
      const QModelIndex top = list_->indexAt(QPoint(0, 0));
      const QModelIndex bottom = list_->indexAt(QPoint(0, list_->viewport()->height() - 1));
      // Example: with 100 rows and rows 40 to 62 in view, only changed rows from 40 to 62 are
      // notified; the others are read when they scroll in.
      model_->RowsChanged(*changed, top.isValid() ? top.row() : 0,
                          bottom.isValid() ? bottom.row() : model_->rowCount() - 1);
      return;
    }
  }
  // Painting is held off so the reset and the widening show up as one repaint; the selection is
  // cleared before the rows it points to go away.
  list_->setUpdatesEnabled(false);
  list_->clearSelection();
  model_->Reset(MakeWorkFileRows(*set, settings::WorkFileList_ShowInfo.Get() != 0, MeasureUnits::Program()));
  WidenValueColumn();
  list_->setUpdatesEnabled(true);
}

void WorkPagesBar::WidenValueColumn() {
  // The values (sizes, counters) are read whole or not at all: their
  // column grows to the widest, and the list scrolls sideways when the
  // pane is narrower. It never narrows a width the user chose.
  if (!isVisible()) return;
  const int needed = list_->sizeHintForColumn(1);
  // The column only grows; a wider width the user chose is kept.
  if (needed > list_->columnWidth(1)) list_->setColumnWidth(1, needed);
}

void WorkPagesBar::ClearFileList() {
  list_->setUpdatesEnabled(false);
  model_->Reset({});
  list_->setUpdatesEnabled(true);
}

bool WorkPagesBar::FindItemFile(int row, DocWorkFileRef& file, int& page) const {
  const CPageLayoutSet* set = ActiveLayoutSet();
  std::uint32_t id = 0;
  // The row maps to a document work file id through the model's rows.
  if (!set || !tessel::FindItemFile(model_->Rows(), row, id, page)) return false;
  file = set->FindDocWorkFile(id);
  // The result is false also when that id no longer names a file of the active set.
  return bool(file);
}

std::vector<int> WorkPagesBar::SelectedRows() const {
  std::vector<int> rows;
  // selectedRows gives one index per fully selected row; the order is whatever the selection model
  // gives, not sorted here.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

QMimeData* WorkPagesBar::StartDrag() {
  // Cleared first, so a refused drag leaves no earlier pages for GetDraggedPages.
  dragged_.clear();
  const CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) return nullptr;
  dragged_ = DraggedPages(model_->Rows(), SelectedRows(), *set);
  if (dragged_.empty()) return nullptr;
  auto* mime = new QMimeData;
  // The same pages go to the payload, for readers that only see the mime data, and stay in
  // dragged_ for in-process readers.
  mime->setData(QString::fromLatin1(kMimeDragWorkFiles), Bytes(EncodeWorkPages(dragged_)));
  return mime;
}

bool WorkPagesBar::AcceptsDrop(const QMimeData* mime) const {
  if (!ActiveLayoutSet() || !mime) return false;
  // A browser payload is accepted even when it lists no path, while a desktop drop needs at least
  // one local file.
  return BrowserPaths(mime).has_value() || !LocalPaths(mime).empty();
}

bool WorkPagesBar::DropFiles(const QMimeData* mime) {
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!set || !mime) return false;
  std::vector<fs::path> workFiles, others;
  std::vector<int> failures;
  const std::optional<std::vector<fs::path>> browser = BrowserPaths(mime);
  if (browser) {
    // Split now: a file that went away since the drag started is left out.
    SplitSelectedFiles(*browser, workFiles, others, &failures);
  } else {
    const std::vector<fs::path> local = LocalPaths(mime);
    if (local.empty()) return false;
    SplitSelectedFiles(local, workFiles, others, &failures);
  }
  // Files that are no work files are named with the reason, wherever they
  // come from: a damaged file dropped alone would otherwise leave the
  // operator guessing.
  std::vector<NotAddedFile> otherLines;
  // failures[i] is read as the reason for others[i], so SplitSelectedFiles must fill both lists in
  // step.
  for (std::size_t i = 0; i < others.size(); ++i) otherLines.push_back(NotAdded(others[i].string(), failures[i]));
  // Declining the question still counts as a taken drop: nothing is added and the drop is
  // accepted.
  if (!ConfirmFileDrop(workFiles.size(), otherLines)) return true;
  std::vector<std::string> paths;
  for (const fs::path& p : workFiles) paths.push_back(p.string());
  // The wait cursor lasts until this scope ends, which covers the whole add operation.
  platform::WaitCursor wait;
  ExecuteOperation(
      std::make_unique<COpAddWorkFiles>(set, paths, settings::FileBrowser_AllpageView.Get() == 1 ? 1 : 0, true));
  return true;
}

void WorkPagesBar::DeleteSelectedFiles() {
  CPageLayoutSet* set = ActiveLayoutSet();
  if (!set) return;
  const DeleteChoice choice = ChooseFilesToDelete(model_->Rows(), SelectedRows(), *set);
  if (choice.refusal) {
    // choice.refusal is a catalog entry of section "WorkPagesBar", and it becomes the message
    // text.
    ShowMessage(MessageBoxEntry(503), CatalogEntry("WorkPagesBar", choice.refusal), MessageBoxEntry(3), 1, 1, 3);
    return;
  }
  // A selection with no file ids, such as information rows only, does nothing.
  if (!choice.ids.empty()) ExecuteOperation(std::make_unique<COpRemoveWorkFiles>(set, choice.ids));
}

void WorkPagesBar::OnLayout() {
  // The pane lays out its children by hand: the toolbar at its preferred height, and the list
  // filling what is left.
  const int width = this->width();
  int y = 0;
  if (bar_) {
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, y, width, barHeight);
    y += barHeight;
  }
  // Clamped so a pane shorter than the toolbar gives the list height 0 rather than a negative
  // height.
  list_->setGeometry(0, y, width, std::max(0, height() - y));
  SizeColumns();
}

void WorkPagesBar::showEvent(QShowEvent* event) {
  PaneBase::showEvent(event);
  // Shows before the host finishes starting up leave the columns alone; a later show or OnLayout
  // sizes them.
  if (!Host().StartupComplete()) return;
  SizeColumns();
  WidenValueColumn();
}

// The first time the list is seen at its real width: a pane on a hidden tab
// keeps a size of its own until its tab is shown.
void WorkPagesBar::SizeColumns() {
  // Only the exact value -1 marks "never sized"; once both widths are stored, this never runs
  // again.
  if (settings::PageFileList_ColumnWidth0.Get() != -1 || !isVisible()) return;
  const std::array<int, 2> widths = InitialWorkFileColumnWidths(list_->contentsRect().width());
  list_->setColumnWidth(0, widths[0]);
  list_->setColumnWidth(1, widths[1]);
  settings::PageFileList_ColumnWidth0.Set(widths[0]);
  settings::PageFileList_ColumnWidth1.Set(widths[1]);
  WidenValueColumn();
}

}  // namespace tessel
