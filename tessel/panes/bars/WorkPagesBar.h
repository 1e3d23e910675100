// The Work Files pane: the active document's work files, each as a block
// of rows (the file with its placed and total page counts, its information
// rows when the toolbar's button shows them, then its pages with their
// placing counters). Files come in by a drop from the File Browser or the
// desktop and leave by the Delete key; selected files and pages are dragged
// to the layout view and the Run Pages pane, which read GetDraggedPages
// (or the payload under kMimeDragWorkFiles, the same pairs with this
// process's token).
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <vector>

#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/panes/bars/PaneBase.h"
#include "tessel/panes/bars/WorkFileListRows.h"

class QMimeData;

namespace tessel {

class CPageLayoutSet;
class WorkPagesBar;

// The rows as the list shows them. A rewrite tells the view of the rows
// whose text changed only, one range of column 1 at a time, and only of
// those it shows.
class WorkFileListModel final : public QAbstractTableModel {
public:
  explicit WorkFileListModel(QObject* parent = nullptr);

  // Role of the rows indented one level (page rows): true.
  static constexpr int kIndentRole = Qt::UserRole + 1;

  void Reset(std::vector<WorkFileRow> rows);
  // After RewriteCounters changed the rows' texts in place.
  std::vector<WorkFileRow>& Rows() { return rows_; }
  const std::vector<WorkFileRow>& Rows() const { return rows_; }
  // Tells the view of the changed rows from `first` to `last` (the rows it
  // shows): the tree view looks each row it is told of up by walking its
  // rows from the last one it met, which in a long list costs the list's
  // length per change, while a row out of sight is read afresh anyway when
  // it scrolls in.
  void RowsChanged(const std::vector<int>& changed, int first, int last);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  std::vector<WorkFileRow> rows_;
};

// The list: multiple selection of whole rows, the Delete key and the drags
// and drops go to the pane.
class WorkFileListCtrl final : public QTreeView {
public:
  explicit WorkFileListCtrl(WorkPagesBar& pane);
  // The width of a column's widest row (the header not counted).
  using QTreeView::sizeHintForColumn;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // Copy while the pane takes the data, else nothing.
  void AnswerDrag(QDragMoveEvent* event);

  WorkPagesBar& pane_;
};

class WorkPagesBar final : public PaneBase {
public:
  enum : int { kToolBar = 170, kFileList = 171 };

  explicit WorkPagesBar(PaneHost& host, QWidget* parent = nullptr);
  // Stores the column widths.
  ~WorkPagesBar() override;

  // Shows the active layout set: every row anew, or with rebuild 0 only the
  // counters that changed (rebuilt all the same when the set's files or
  // pages are no longer the shown ones). Nothing without an active set.
  void UpdateFileList(int rebuild);
  void ClearFileList();

  // The pairs (document work file id, page index) of the last drag that
  // started in this list; they stay until the next drag starts.
  const std::vector<DraggedWorkPage>& GetDraggedPages() const { return dragged_; }

  // The document work file whose block holds `row` and the page (-1 for
  // the file row); false for an information row.
  bool FindItemFile(int row, DocWorkFileRef& file, int& page) const;

  // What the list's gestures do.
  // A drag's start: the dragged pages of the selection, and its data (null
  // when the selection holds no file or page: no drag starts).
  QMimeData* StartDrag();
  // Whether a drop of `mime` would be taken: files from the File Browser
  // or local files, while a document is active.
  bool AcceptsDrop(const QMimeData* mime) const;
  // Adds the dropped files that open as work files (after the question
  // when some from the File Browser do not); false when the drop is not
  // taken.
  bool DropFiles(const QMimeData* mime);
  // The Delete key: "Remove workfile(s)" for the selected files, refused
  // with a message while one of them has placed or run pages.
  void DeleteSelectedFiles();

  WorkFileListCtrl* List() const { return list_; }
  WorkFileListModel* Model() const { return model_; }
  CMyToolBar* ToolBar() const { return bar_; }
  std::vector<int> SelectedRows() const;

protected:
  void OnLayout() override;
  void showEvent(QShowEvent* event) override;

private:
  void ToggleInfo();
  void SizeColumns();
  // Column 1 at least as wide as its widest value.
  void WidenValueColumn();
  void StoreColumnWidths() const;

  CMyToolBar* bar_ = nullptr;
  WorkFileListCtrl* list_ = nullptr;
  WorkFileListModel* model_ = nullptr;
  std::vector<DraggedWorkPage> dragged_;
};

}  // namespace tessel
