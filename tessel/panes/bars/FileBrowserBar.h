// The File Browser pane: a folder list (the current folder, then the
// remembered work folders), its toolbar, the list of one folder's folders
// and filtered files, and under a splitter either the work-file properties
// of the focused file or its page previews with the page toolbar. The file
// list is the drag source of the files the Work Files pane, the Run Pages
// pane and the layout view take: receivers ask GetSelectedFiles.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <filesystem>
#include <string>
#include <vector>

#include "tessel/model/WorkFile.h"
#include "tessel/panes/bars/BrowserFiles.h"
#include "tessel/panes/bars/PaneBase.h"

class QComboBox;
class QSplitter;
class QTableWidget;

namespace tessel {

class CMyToolBar;
class CMyToolbarLabel;
class CMyToolbarSpinEdit;
class PagePreviewCtrl;

// The entries of one folder as the file list shows them: Name, Size
// (right-aligned), Type, Modified. A folder is read whole before it
// replaces the shown one. Rows drag as the browser's files.
class BrowserListModel final : public QAbstractTableModel {
public:
  explicit BrowserListModel(QObject* parent = nullptr);

  // Reads `folder` with the filter setting (read once) and shows it sorted
  // by the stored column and direction. False, and the shown folder kept,
  // when it cannot be read.
  bool ShowFolder(const std::filesystem::path& folder, std::error_code& error);
  // Sorts the shown entries.
  void SortBy(int column, bool ascending);

  const std::filesystem::path& Folder() const { return folder_; }
  const std::vector<BrowserEntry>& Entries() const { return entries_; }
  const BrowserEntry* EntryAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // The payload of the browser's files: the rows' paths with this
  // process's token.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
  std::filesystem::path folder_;
  std::vector<BrowserEntry> entries_;
  std::string dateFormat_;
};

class FileBrowserBar final : public PaneBase {
public:
  explicit FileBrowserBar(PaneHost& host, QWidget* parent = nullptr);
  ~FileBrowserBar() override;

  // The selected paths in list order, folders and unreadable paths left
  // out: those that open as work files, and the others.
  void GetSelectedFiles(std::vector<std::filesystem::path>& workFiles, std::vector<std::filesystem::path>& others);

  // Shows a folder in the file list; on failure says "Unable to browse"
  // and keeps the old folder.
  bool ShowFolder(const std::filesystem::path& folder);
  // Fills the lower part for one file; empty: nothing.
  void ShowFileInfo(const std::string& path);
  void UpdatePageToolbar();

  // The parts, for tests and the drop targets' checks.
  QComboBox* FolderList() const { return folders_; }
  QTableView* FileList() const { return list_; }
  BrowserListModel* ListModel() const { return model_; }
  QTableWidget* PropertyList() const { return properties_; }
  PagePreviewCtrl* Preview() const { return preview_; }
  QSplitter* Splitter() const { return splitter_; }
  CMyToolBar* ToolBar() const { return bar_; }
  CMyToolBar* PageToolBar() const { return pageBar_; }
  int Mode() const { return mode_; }
  int LowerHeight() const { return lowerHeight_; }
  int MinListHeight() const;
  int Page() const { return page_; }
  int PageCount() const;
  bool FileOpen() const { return fileOpen_; }
  bool Remembered() const { return remembered_; }
  const std::string& CurrentFile() const { return currentFile_; }

protected:
  void OnLayout() override;

private:
  void BuildToolBars();
  void OnFolderChanged();
  void OnFolderChosen(int index);
  void OnHeaderClicked(int column);
  void OnCurrentChanged(const QModelIndex& current);
  void OnSplitterMoved();
  void Browse();
  void Remember();
  void Forget();
  void ForgetAll();
  void SetMode(int mode);
  void ShowPreviewPage();
  void FillPropertyColumns(int valueWidth);
  void StoreColumnWidths() const;
  // The size and date columns at least as wide as their widest entry.
  void WidenValueColumns();
  void InsertRemembered(const QString& folder);

  CMyToolBar* bar_ = nullptr;
  QComboBox* folders_ = nullptr;
  QTableView* list_ = nullptr;
  BrowserListModel* model_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QWidget* lower_ = nullptr;
  QTableWidget* properties_ = nullptr;
  CMyToolBar* pageBar_ = nullptr;
  CMyToolbarSpinEdit* pageEdit_ = nullptr;
  CMyToolbarLabel* pageCountLabel_ = nullptr;
  PagePreviewCtrl* preview_ = nullptr;

  bool created_ = false;
  bool remembered_ = false;
  int mode_ = 1;
  int lowerHeight_ = -1;
  int valueWidth_ = 0;
  std::string currentFile_;
  CWorkFile workFile_;
  bool fileOpen_ = false;
  bool previewShown_ = false;
  int page_ = 1;
};

}  // namespace tessel
