/*
 * Shows a run's pages as a two-column list of number and page name, held as plain strings in a
 * table model. Rewrite changes only the cells whose text differs. The view turns off Qt's item
 * dragging and accepts only drops from outside. Reordering inside the list is driven by its own
 * press, move and release handlers, which share the press state, the drag flag and the insertion
 * index. While a drag runs, a timer scrolls the list and paintEvent draws the marker. Keys,
 * finished drags, outside drops and right clicks go to the owner through the three callbacks.
 */
#include "tessel/panes/bars/RunListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/TextCatalog.h"

namespace tessel {

// ---- The model ----

int RunListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RunListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant RunListModel::data(const QModelIndex& index, int role) const {
  // Only display text is served; an index past the last row gives an empty value.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const RunListRow& row = rows_[static_cast<std::size_t>(index.row())];
  return QString::fromStdString(index.column() == 0 ? row.number : row.page);
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Entries 2 and 3 of the "RunPagesBar" catalog name the columns, with English text when the
  // catalog has none.
  const char* text = CatalogText("RunPagesBar", section == 0 ? 2 : 3);
  return QString::fromUtf8(text ? text : (section == 0 ? "Nr." : "Page"));
}

void RunListModel::Reset(std::vector<RunListRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Worked example with 5 rows shown and 3 wanted, where rows 0 and 1 differ in the page column:
// rows 3 and 4 are removed, then one dataChanged covers rows 0..1 of column 1, and rewritten_ is
// 2.
void RunListModel::Rewrite(std::vector<RunListRow> rows) {
  rewritten_ = 0;
  const int had = static_cast<int>(rows_.size()), has = static_cast<int>(rows.size());
  // Rows are removed before the comparison so that removed rows are never reported as changed.
  if (has < had) {
    beginRemoveRows({}, has, had - 1);
    rows_.resize(static_cast<std::size_t>(has));
    endRemoveRows();
  }
  // Changed cells are reported in runs of rows, one column at a time.
  for (int column = 0; column < 2; ++column) {
    int first = -1;
    // Emits one signal for the run of changed rows [first, end) and closes that run.
    auto flush = [&](int end) {
      if (first >= 0) Q_EMIT dataChanged(index(first, column), index(end - 1, column), {Qt::DisplayRole});
      first = -1;
    };
    for (int i = 0; i < std::min(had, has); ++i) {
      std::string& shown = column == 0 ? rows_[static_cast<std::size_t>(i)].number : rows_[static_cast<std::size_t>(i)].page;
      std::string& wanted = column == 0 ? rows[static_cast<std::size_t>(i)].number : rows[static_cast<std::size_t>(i)].page;
      if (shown == wanted) {
        flush(i);
        continue;
      }
      // Only indices below min(had, has) are moved out of `rows`, so the tail from `had` is still
      // whole for the insertion below.
      shown = std::move(wanted);
      ++rewritten_;
      if (first < 0) first = i;
    }
    // Closes a run that reaches the last shared row.
    flush(std::min(had, has));
  }
  // Appended rows are announced as an insertion and are not counted in rewritten_.
  if (has > had) {
    beginInsertRows({}, had, has - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + had), std::make_move_iterator(rows.end()));
    endInsertRows();
  }
}

// ---- The view ----

RunListCtrl::RunListCtrl(QWidget* parent) : QTreeView(parent), model_(this) {
  setObjectName(QStringLiteral("RunList"));
  setModel(&model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // DropOnly turns off the built-in item drag, so the mouse handlers below own reordering inside
  // the list.
  setDragDropMode(QAbstractItemView::DropOnly);
  // The timer starts only in BeginDrag and stops in EndDrag, and each tick scrolls according to
  // the last pointer position.
  timer_.setInterval(kScrollInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { OnScrollTick(); });
}

std::vector<int> RunListCtrl::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  // Each range spans both columns but is counted once per row; ranges may overlap or be out of
  // order, hence the sort and dedupe.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int RunListCtrl::FocusRow() const {
  const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
  return current.isValid() ? current.row() : -1;
}

void RunListCtrl::SelectRows(const std::vector<int>& rows) {
  QItemSelection selection;
  const int count = model_.rowCount();
  // Consecutive rows are grouped into ranges, for example {2,3,4,7} gives 2..4 and 7..7. A range
  // is selected only when it lies wholly within the rows.
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (rows[i] >= 0 && rows[j] < count) selection.select(model_.index(rows[i], 0), model_.index(rows[j], 1));
    i = j + 1;
  }
  // ClearAndSelect in a single call makes one selection change instead of a clear followed by a
  // select.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int RunListCtrl::TopRow() const {
  // Probes just inside the viewport's corner; when no row lies there but rows exist, row 0 counts
  // as the top.
  const QModelIndex top = indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : (model_.rowCount() > 0 ? 0 : -1);
}

bool RunListCtrl::OffersDrop(const QMimeData& data) {
  return data.hasFormat(QString::fromLatin1(kMimeDragWorkFiles)) ||
         data.hasFormat(QString::fromLatin1(kMimeBrowserFiles)) || data.hasUrls();
}

void RunListCtrl::Notify(int code, int index) {
  if (onNotify) onNotify(code, index);
}

void RunListCtrl::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked off, so the keypad's Delete and arrow keys act like the main ones.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (dragging_) EndDrag(false);
      event->accept();
      return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
      event->accept();
      return;
    case Qt::Key_Delete:
      if (mods == Qt::NoModifier) {
        Notify(kDeleteKey);
        event->accept();
        return;
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (mods == Qt::ControlModifier) {
        Notify(event->key() == Qt::Key_Up ? kMoveUp : kMoveDown);
        event->accept();
        return;
      }
      break;
    default: break;
  }
  // While dragging, no other key reaches the tree view, so navigation cannot move the selection in
  // the middle of a drag.
  if (!dragging_) QTreeView::keyPressEvent(event);
}

void RunListCtrl::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // Each press clears the previous press state, including a press made while dragging.
  pressRow_ = -1;
  pressKeptSelection_ = false;
  if (dragging_) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    pressRow_ = index.row();
    pressPos_ = event->position().toPoint();
    // A press on a selected row may start dragging the whole selection:
    // the selection stays until the release shows it was a plain click.
    if (event->modifiers() == Qt::NoModifier && selectionModel()->isRowSelected(index.row(), {})) {
      pressKeptSelection_ = true;
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      event->accept();
      return;
    }
  }
  // Presses with modifiers, or on unselected rows, get the tree view's normal selection handling.
  QTreeView::mousePressEvent(event);
}

void RunListCtrl::mouseMoveEvent(QMouseEvent* event) {
  // Stored on every move, because OnScrollTick reads it.
  lastPos_ = event->position().toPoint();
  if (dragging_) {
    TrackInsertion(lastPos_);
    event->accept();
    return;
  }
  if (pressRow_ >= 0 && (event->buttons() & Qt::LeftButton)) {
    // The drag starts only if the pressed row is still selected once the pointer has travelled the
    // platform's drag distance.
    if ((lastPos_ - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        selectionModel()->isRowSelected(pressRow_, {})) {
      BeginDrag();
      TrackInsertion(lastPos_);
    }
    // Moves with the button held are consumed even before the drag starts, so the tree view does
    // not extend the selection by dragging.
    event->accept();
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void RunListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    // Only the left button ends a drag; other buttons are swallowed until then.
    if (event->button() == Qt::LeftButton) EndDrag(true);
    event->accept();
    return;
  }
  if (pressKeptSelection_ && event->button() == Qt::LeftButton) {
    // A plain click on a selected row: that row alone.
    SelectRows({pressRow_});
    pressKeptSelection_ = false;
    pressRow_ = -1;
    event->accept();
    return;
  }
  pressRow_ = -1;
  QTreeView::mouseReleaseEvent(event);
}

void RunListCtrl::BeginDrag() {
  dragging_ = true;
  insertion_ = -1;
  pressKeptSelection_ = false;
  // The press already holds the mouse for the list until the release.
  viewport()->setCursor(Qt::SizeVerCursor);
  timer_.start();
}

void RunListCtrl::EndDrag(bool report) {
  timer_.stop();
  viewport()->unsetCursor();
  dragging_ = false;
  pressRow_ = -1;
  // The index is read before SetInsertion clears it and repaints away the marker. A release with
  // no insertion point, such as beside the list, reports nothing.
  const int index = insertion_;
  SetInsertion(-1);
  if (report && index >= 0) Notify(kDragEnded, index);
}

void RunListCtrl::TrackInsertion(const QPoint& pos) {
  // Over no row (also beside the list) there is no insertion point.
  const bool inside = viewport()->rect().contains(pos);
  const QModelIndex index = inside ? indexAt(pos) : QModelIndex();
  const QRect row = index.isValid() ? visualRect(index) : QRect();
  // The row is split at half its height: with top 40 and height 20, y 45 gives the row itself and
  // y 52 gives the next index.
  SetInsertion(InsertionIndexAt(index.isValid() ? index.row() : -1, row.top(), row.height(), pos.y()));
}

void RunListCtrl::SetInsertion(int index) {
  // Repaints only when the index changes.
  if (index == insertion_) return;
  insertion_ = index;
  viewport()->update();
}

void RunListCtrl::OnScrollTick() {
  if (!dragging_) return;
  const int direction = AutoScrollDirection(lastPos_.y(), viewport()->height());
  if (direction == 0) return;
  const int top = TopRow();
  if (top < 0) return;
  // Upward the view scrolls one row per tick. Downward it asks for the row a viewport's worth
  // below the top, clamped to the last row. With 20-pixel rows in a 200-pixel viewport and top row
  // 30, EnsureVisible brings row 40 in at the bottom, so the top moves by about one row.
  if (direction < 0) {
    if (top > 0) scrollTo(model_.index(top - 1, 0), QAbstractItemView::EnsureVisible);
  } else {
    const int height = std::max(1, rowHeight(model_.index(top, 0)));
    const int perPage = std::max(1, viewport()->height() / height);
    const int next = std::min(top + perPage, model_.rowCount() - 1);
    scrollTo(model_.index(next, 0), QAbstractItemView::EnsureVisible);
  }
  viewport()->update();
}

void RunListCtrl::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  const int count = model_.rowCount();
  if (!dragging_ || insertion_ < 0 || count == 0) return;
  // An index equal to the row count draws the marker under the last row.
  const bool atEnd = insertion_ >= count;
  const QRect row = visualRect(model_.index(atEnd ? count - 1 : insertion_, 0));
  if (!row.isValid()) return;
  // With 20-pixel rows, h is 9: a triangle with its tip at (9, y) and its base on the left edge,
  // plus a line from the tip to the right edge.
  const int h = std::max(2, row.height() / 2 - 1);
  const int y = atEnd ? row.bottom() + 1 : row.top();
  QPainter painter(viewport());
  const QColor ink = palette().color(QPalette::Text);
  painter.setPen(QPen(ink, 1));
  painter.drawLine(h, y, viewport()->width(), y);
  painter.setBrush(ink);
  const QPoint triangle[] = {{h, y}, {0, y + h}, {0, y - h}};
  painter.drawPolygon(triangle, 3);
}

void RunListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QScrollBar* sideways = horizontalScrollBar();
  const int kept = sideways->value();
  // The horizontal position is restored after the base call, so only vertical scrolling takes
  // effect.
  QTreeView::scrollTo(index, hint);
  sideways->setValue(kept);
}

void RunListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (onContextMenu) onContextMenu(event->globalPos());
  event->accept();
}

namespace {

// Drags that carry what the list takes are answered with the copy effect.
void AnswerDrag(QDragMoveEvent* event) {
  // Serves both enter and move events, because QDragEnterEvent derives from QDragMoveEvent.
  if (event->mimeData() && RunListCtrl::OffersDrop(*event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace

void RunListCtrl::dragEnterEvent(QDragEnterEvent* event) { AnswerDrag(event); }

void RunListCtrl::dragMoveEvent(QDragMoveEvent* event) { AnswerDrag(event); }

void RunListCtrl::dropEvent(QDropEvent* event) {
  // The drop is accepted only when the owner's onDrop says it took the data; otherwise the event
  // is ignored.
  const bool taken = event->mimeData() && OffersDrop(*event->mimeData()) && onDrop && onDrop(*event->mimeData());
  if (taken) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tessel
