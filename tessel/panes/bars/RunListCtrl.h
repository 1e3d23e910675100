// The Run Pages pane's list: a model that holds the two texts of each row
// (no object per item, so long run lists stay cheap) and rewrites only the
// cells whose text changed, and the view with its own drag inside the list.
//
// A drag starts when the mouse, pressed on a selected row, moves past the
// drag distance: the view keeps the mouse (the press holds it until the
// release), shows the north-south cursor and runs a 50 ms timer that
// scrolls the list while the pointer is above or below the rows. The insertion marker (a small triangle at the left edge,
// with a line across the list) is painted over the rows. Releasing the
// button ends the drag and reports the last insertion index; Esc cancels.
// The view reports Delete, Ctrl+Up, Ctrl+Down, a finished drag, drops from
// outside and right clicks to its owner, which builds the operations.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <vector>

#include "tessel/panes/bars/RunListRows.h"

namespace tessel {

class RunListModel final : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Every row anew.
  void Reset(std::vector<RunListRow> rows);
  // Rows added or removed at the end as needed, then only the cells whose
  // text differs are replaced (and reported changed).
  void Rewrite(std::vector<RunListRow> rows);
  const std::vector<RunListRow>& Rows() const { return rows_; }
  // Cells replaced by the last Rewrite.
  int LastRewrittenCells() const { return rewritten_; }

private:
  std::vector<RunListRow> rows_;
  int rewritten_ = 0;
};

class RunListCtrl final : public QTreeView {
public:
  // What the view reports to its owner.
  enum Notification : int { kDeleteKey = 1, kMoveUp = 2, kMoveDown = 3, kDragEnded = 4 };
  static constexpr int kScrollInterval = 50;

  explicit RunListCtrl(QWidget* parent = nullptr);

  RunListModel& Model() { return model_; }
  // The selected rows, ascending.
  std::vector<int> SelectedRows() const;
  // The focused row, or -1.
  int FocusRow() const;
  // Replaces the selection with `rows` (under one selection change).
  void SelectRows(const std::vector<int>& rows);

  bool Dragging() const { return dragging_; }
  // Ends a drag in progress without reporting it (the rows are going).
  void CancelDrag() {
    if (dragging_) EndDrag(false);
  }
  int InsertionIndex() const { return insertion_; }
  const QTimer& ScrollTimer() const { return timer_; }
  // The first row shown at the top, or -1 without rows.
  int TopRow() const;

  // Code and, for kDragEnded, the insertion index.
  std::function<void(int code, int index)> onNotify;
  // A drop from outside; answers whether it was taken.
  std::function<bool(const class QMimeData& data)> onDrop;
  std::function<void(const QPoint& globalPos)> onContextMenu;

  // The MIME types a drop may carry: the Work Files pane's pages, the File
  // Browser's files, desktop files.
  static bool OffersDrop(const QMimeData& data);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Scrolls up and down only: the current row's page column is wider than
  // the list beside its vertical scroll bar, and showing it whole would
  // hide the "Nr." column.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void BeginDrag();
  // Ends the drag; with `report`, a valid insertion index goes to the owner.
  void EndDrag(bool report);
  void TrackInsertion(const QPoint& pos);
  void SetInsertion(int index);
  void OnScrollTick();
  void Notify(int code, int index = 0);

  RunListModel model_;
  QTimer timer_;
  bool dragging_ = false;
  int insertion_ = -1;
  QPoint lastPos_;
  // The press that may start a drag: its row and point; a press on a
  // selected row without modifiers keeps the selection until the release
  // shows it was no drag.
  int pressRow_ = -1;
  QPoint pressPos_;
  bool pressKeptSelection_ = false;
};

}  // namespace tessel
