/*
 * Shows the File Browser pane on Qt. BrowserListModel holds one folder's listing, read by
 * ListFolder and ordered by SortEntries, as a four-column table that can be dragged out as encoded
 * paths. FileBrowserBar puts a folder combo box (current folder, then remembered work folders),
 * that table and a vertical splitter with a lower part (a properties table, or a page toolbar
 * above a page preview) into the pane. A chosen folder goes through the model and then
 * OnFolderChanged, which updates the combo and the settings; the current row goes to ShowFileInfo,
 * which opens the file's work-file summary and feeds the properties and the preview. The folder,
 * sort, column widths, lower-part mode and height persist in settings, and OnLayout places the
 * parts with LayoutBrowserHeights.
 */
#include "tessel/panes/bars/FileBrowserBar.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitText.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/panes/bars/WorkFileProperties.h"
#include "tessel/panes/marks/PreviewCtrls.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Target pixel height of the folder combo's drop-down list, turned into an item count in the
// constructor.
constexpr int kDroppedHeight = 200;
constexpr int kPageFieldWidth = 60;

// The column widths' setting default: a column at it was never sized by
// the user.
constexpr int kFirstColumnWidth = 100;
// Indexed by list column 0..3, so widths can be read and stored in one loop.
CRegIntSetting* const kListWidths[4] = {&settings::FileBrowser_ColumnWidth0, &settings::FileBrowser_ColumnWidth1,
                                        &settings::FileBrowser_ColumnWidth2, &settings::FileBrowser_ColumnWidth3};

// Turns a browser catalog text, with its arguments filled in, into a QString.
QString Text(int id, const std::vector<FormatArg>& args = {}) { return QString::fromStdString(BrowserText(id, args)); }

const CTextCatalogEntry& Entry(int id) { return CatalogEntry("FileBrowserBar", id); }

// Mode 0 is off and 1 is properties; every other value counts as the preview, matching the
// FileBrowser_ShowInfo setting.
bool PreviewMode(int mode) { return mode != 0 && mode != 1; }

// The selection keeps its colours while the list has no focus.
void KeepSelectionColours(QWidget* list) {
  // Copies the active group's highlight colours into the inactive group, so a selected row looks
  // the same after focus moves elsewhere.
  QPalette keep = list->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
  list->setPalette(keep);
}

// The folder list's items with a line in the frame colour under item 0
// while the list is dropped.
class FolderItemDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Row 0 is the current folder; the line drawn under it separates it from the remembered work
  // folders below.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.row() != 0) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
  // One extra pixel of height, so the line under row 0 does not cover the item's text.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 1);
  }
};

}  // namespace

// ---- The list model ----

BrowserListModel::BrowserListModel(QObject* parent) : QAbstractTableModel(parent), dateFormat_(BrowserText(7)) {}

// The folder is listed and sorted before the reset begins, so on failure the model and the view
// keep the old folder and its rows untouched.
bool BrowserListModel::ShowFolder(const fs::path& folder, std::error_code& error) {
  std::vector<BrowserEntry> entries;
  const std::string filter = settings::FileBrowser_FilterExtensions.Get();
  if (!ListFolder(folder, filter, entries, error)) return false;
  // Sorts by the stored column and direction, the same ones the header's sort indicator is set
  // from.
  SortEntries(entries, settings::FileBrowser_SortingColumn.Get(), settings::FileBrowser_SortAscending.Get() != 0);
  beginResetModel();
  folder_ = folder;
  entries_ = std::move(entries);
  endResetModel();
  return true;
}

// Uses a layout change rather than a reset so the selection and current row survive: each
// persistent index's path is recorded before sorting and looked up again afterwards. For example,
// a selected row 0 whose entry sorts to row 7 is moved to row 7.
void BrowserListModel::SortBy(int column, bool ascending) {
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<fs::path> paths;
  for (const QModelIndex& index : before) paths.push_back(entries_[static_cast<std::size_t>(index.row())].path);
  SortEntries(entries_, column, ascending);
  QModelIndexList after;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const BrowserEntry& e) { return e.path == paths[i]; });
    after.push_back(index(static_cast<int>(found - entries_.begin()), before[static_cast<int>(i)].column()));
  }
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Null for any row outside the listing, including the -1 of an invalid index, so callers test the
// pointer instead of the row.
const BrowserEntry* BrowserListModel::EntryAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < entries_.size() ? &entries_[static_cast<std::size_t>(row)]
                                                                      : nullptr;
}

int BrowserListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, and likewise for columns.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int BrowserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant BrowserListModel::data(const QModelIndex& index, int role) const {
  const BrowserEntry* entry = EntryAt(index.row());
  if (!entry) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    // Builds the name from its raw bytes as UTF-8, so bytes that are not valid UTF-8 show as
    // replacement characters while the entry's path stays unchanged.
    case 0: return QString::fromUtf8(entry->name.data(), static_cast<qsizetype>(entry->name.size()));
    case 1: return QString::fromStdString(SizeText(*entry));
    case 2: return QString::fromStdString(TypeText(*entry));
    case 3: return QString::fromStdString(ModifiedText(*entry, dateFormat_));
    default: return {};
  }
}

QVariant BrowserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section > 3) return {};
  // Header texts are catalog ids 3 to 6, one per column in order.
  if (role == Qt::DisplayRole) return Text(3 + section);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags BrowserListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only real cells can start a drag; the invalid root index keeps the default flags.
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList BrowserListModel::mimeTypes() const { return {QString::fromLatin1(kMimeBrowserFiles)}; }

// Gets one index per cell, so a row selected across four columns appears four times; sorting and
// deduplicating turns, say, rows 5,5,2,2 into 2,5, giving each path once in list order.
QMimeData* BrowserListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& index : indexes) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<fs::path> paths;
  for (int row : rows)
    if (const BrowserEntry* entry = EntryAt(row)) paths.push_back(entry->path);
  // The new object passes to the caller, as the model interface requires.
  auto* mime = new QMimeData;
  const std::string payload = EncodeBrowserFiles(paths);
  mime->setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
  return mime;
}

// ---- The pane ----

FileBrowserBar::FileBrowserBar(PaneHost& host, QWidget* parent)
    : PaneBase(Pane::kFileBrowser, host, parent) {
  // Fills the pane's background with the button colour.
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);

  // The lower part's mode and height come from settings; OnLayout may still switch the mode off
  // when there is no room.
  mode_ = settings::FileBrowser_ShowInfo.Get();
  lowerHeight_ = settings::FileBrowser_InfoHeight.Get();

  folders_ = new QComboBox(this);
  folders_->setObjectName(QStringLiteral("FolderComboBox"));
  folders_->setItemDelegate(new FolderItemDelegate(folders_));
  // Makes the drop-down list about kDroppedHeight high: with a 15-pixel font, 200 / (15 + 5) gives
  // 10 visible items, and never fewer than 2.
  folders_->setMaxVisibleItems(std::max(2, kDroppedHeight / std::max(1, folders_->fontMetrics().height() + 5)));
  for (const std::string& folder : settings::FileBrowser_WorkFolder.Get()) InsertRemembered(QString::fromStdString(folder));
  // Item 0 is a placeholder for the current folder's path, which OnFolderChanged writes in;
  // remembered folders follow from item 1.
  folders_->insertItem(0, QStringLiteral(" "));
  folders_->setCurrentIndex(0);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("HorzSplitterBar"));
  // With opaque resize off the list and lower part are resized only when the handle is released,
  // which is when splitterMoved reaches OnSplitterMoved.
  splitter_->setOpaqueResize(false);
  // Keeps the handle as high as LayoutBrowserHeights assumes, so the computed sizes add up to the
  // splitter's height.
  splitter_->setHandleWidth(kSplitterHeight);

  model_ = new BrowserListModel(this);
  list_ = new QTableView(splitter_);
  list_->setObjectName(QStringLiteral("BrowserShellList"));
  list_->setModel(model_);
  list_->setShowGrid(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row height of font height plus 4 pixels; the properties table uses the same rule.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->setTabKeyNavigation(false);
  list_->setDragEnabled(true);
  // The list only starts drags (as copies) and never accepts drops.
  list_->setDragDropMode(QAbstractItemView::DragOnly);
  list_->setDefaultDropAction(Qt::CopyAction);
  KeepSelectionColours(list_);
  QHeaderView* header = list_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Shows the stored sort, which ShowFolder also applies, so the indicator and the order agree
  // from the start.
  header->setSortIndicator(settings::FileBrowser_SortingColumn.Get(),
                           settings::FileBrowser_SortAscending.Get() ? Qt::AscendingOrder : Qt::DescendingOrder);
  header->setStretchLastSection(false);
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, kListWidths[c]->Get());
  // Two header heights, the same minimum that LayoutBrowserHeights keeps for the list.
  list_->setMinimumHeight(MinListHeight());

  lower_ = new QWidget(splitter_);
  lower_->setObjectName(QStringLiteral("FileInfo"));
  auto* lowerLayout = new QVBoxLayout(lower_);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  properties_ = new QTableWidget(0, 2, lower_);
  properties_->setObjectName(QStringLiteral("FileInfoList"));
  properties_->setHorizontalHeaderLabels({Text(9), Text(10)});
  for (int c = 0; c < 2; ++c) properties_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  properties_->verticalHeader()->hide();
  properties_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  properties_->verticalHeader()->setDefaultSectionSize(properties_->fontMetrics().height() + 4);
  properties_->setShowGrid(true);
  properties_->setSelectionBehavior(QAbstractItemView::SelectRows);
  properties_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  properties_->setWordWrap(false);
  properties_->horizontalHeader()->setStretchLastSection(false);
  // A negative stored width means the first column was never sized; OnLayout then splits the width
  // in half on first display.
  if (settings::FileInfo_ColumnWidth0.Get() >= 0) properties_->setColumnWidth(0, settings::FileInfo_ColumnWidth0.Get());
  lowerLayout->addWidget(properties_);
  // Draws pages from the host's picture.
  preview_ = new PagePreviewCtrl(lower_, Host().Picture());
  preview_->setObjectName(QStringLiteral("PagePreviewCtrl"));

  splitter_->addWidget(list_);
  splitter_->addWidget(lower_);
  // The list can never be collapsed by the handle; the lower part can be.
  splitter_->setCollapsible(0, false);
  splitter_->setCollapsible(1, true);

  // Must come before the page bar is added to the lower layout, since that bar is created here; it
  // goes between the properties table and the preview.
  BuildToolBars();
  if (pageBar_) lowerLayout->addWidget(pageBar_);
  // The preview takes the stretch, so it gets all the lower part's height that the page bar
  // leaves.
  lowerLayout->addWidget(preview_, 1);

  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClicked(column); });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnCurrentChanged(current); });
  // Activating a folder row opens that folder; activating a file does nothing here.
  connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    const BrowserEntry* entry = model_->EntryAt(index.row());
    if (entry && entry->folder) ShowFolder(entry->path);
  });
  connect(folders_, &QComboBox::activated, this, [this](int index) { OnFolderChosen(index); });
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { OnSplitterMoved(); });

  // The stored folder, else the home folder, else "/": quietly, since
  // no one asked for a folder yet.
  created_ = true;
  // Tries the stored folder, then the home folder, then "/" by going to the model directly, so no
  // error box appears. If all three fail, OnFolderChanged is not run and the list stays empty.
  std::error_code error;
  if (model_->ShowFolder(StartFolder(settings::FileBrowser_Folder.Get()), error) ||
      model_->ShowFolder(StartFolder({}), error) || model_->ShowFolder("/", error))
    OnFolderChanged();
  // Puts the page toolbar in its no-file state.
  UpdatePageToolbar();
  // The buttons show the stored mode from the start, before any idle pass.
  if (bar_) bar_->UpdateButtons();
}

FileBrowserBar::~FileBrowserBar() {
  // Saves the column widths once, as the pane goes away, and closes any work file still open for
  // the properties or preview.
  StoreColumnWidths();
  workFile_.Close();
}

void FileBrowserBar::StoreColumnWidths() const {
  // The properties column width is saved only once it has been set; a stored -1 stays so OnLayout
  // still applies its first-time split.
  if (settings::FileInfo_ColumnWidth0.Get() >= 0) settings::FileInfo_ColumnWidth0.Set(properties_->columnWidth(0));
  // Widths are kept between 1 and 10000 pixels, so a hidden or oversized column does not persist
  // as 0 or huge.
  for (int c = 0; c < 4; ++c) kListWidths[c]->Set(std::clamp(list_->columnWidth(c), 1, 10000));
}

void FileBrowserBar::BuildToolBars() {
  using namespace cmd;
  // Either toolbar may be missing; everything that uses bar_ or pageBar_ checks it first.
  bar_ = CreatePaneToolBar(PaneBarButtons(PaneBarId::kFileBrowser));
  if (bar_) bar_->setObjectName(QStringLiteral("FileBrowserToolBar"));
  pageBar_ = CreatePaneToolBar(PaneBarButtons(PaneBarId::kPreviewPages));
  if (pageBar_) {
    pageBar_->setObjectName(QStringLiteral("PageToolBar"));
    auto* label = new CMyToolbarLabel(kPreviewPageLabel, Text(11), false);
    // When the toolbar has no slot for the control it is deleted here; for the page field and
    // count label the pointer is also set to null, and later code checks it.
    if (!pageBar_->ReplaceButton(kPreviewPageLabel, label)) delete label;
    pageEdit_ = new CMyToolbarSpinEdit(kPreviewPageNumber, kPageFieldWidth);
    if (!pageBar_->ReplaceButton(kPreviewPageNumber, pageEdit_)) {
      delete pageEdit_;
      pageEdit_ = nullptr;
    }
    pageCountLabel_ = new CMyToolbarLabel(kPreviewPageCount, QStringLiteral("/ 99999"), false);
    if (!pageBar_->ReplaceButton(kPreviewPageCount, pageCountLabel_)) {
      delete pageCountLabel_;
      pageCountLabel_ = nullptr;
    }
    if (pageEdit_) {
      // An empty 0..0 range until a file opens; UpdatePageToolbar sets the real range.
      pageEdit_->Edit()->Setup(0, 0, 0, nullptr, UnitText::kEnterCommits);
      connect(pageEdit_->Edit(), &UnitEdit::Notified, this, [this](int) {
        if (!fileOpen_) return;
        const double value = pageEdit_->Edit()->GetValue();
        if (value == UnitText::kNoValue) return;
        // A typed page is clamped to the file's pages: 12 in a 5-page file shows page 5, and 0
        // shows page 1.
        page_ = std::clamp(static_cast<int>(value), 1, std::max(1, PageCount()));
        ShowPreviewPage();
      });
    }
  }

  CommandMap& map = Commands();
  map.On(kParentFolder, [this] {
    if (HasParentFolder(model_->Folder())) ShowFolder(ParentFolder(model_->Folder()));
  });
  map.OnUpdate(kParentFolder, [this](CommandUpdate& u) { u.Enable(HasParentFolder(model_->Folder())); });
  map.On(kBrowseForFolder, [this] { Browse(); });
  map.On(kRefreshFolder, [this] { ShowFolder(model_->Folder()); });
  map.On(kRememberWorkFolder, [this] { Remember(); });
  map.OnUpdate(kRememberWorkFolder, [this](CommandUpdate& u) { u.Enable(!model_->Folder().empty()); });
  map.On(kForgetWorkFolder, [this] { Forget(); });
  map.OnUpdate(kForgetWorkFolder, [this](CommandUpdate& u) { u.Enable(remembered_); });
  map.On(kForgetAllWorkFolders, [this] { ForgetAll(); });
  map.OnUpdate(kForgetAllWorkFolders, [this](CommandUpdate& u) { u.Enable(folders_->count() > 1); });
  // Toggles between properties and off; from preview it goes straight to properties. The preview
  // command below works the same way with mode 2.
  map.On(kShowFileProperties, [this] { SetMode(mode_ == 1 ? 0 : 1); });
  map.OnUpdate(kShowFileProperties, [this](CommandUpdate& u) { u.SetCheck(mode_ == 1 ? 1 : 0); });
  map.On(kShowFilePreview, [this] { SetMode(mode_ == 2 ? 0 : 2); });
  map.OnUpdate(kShowFilePreview, [this](CommandUpdate& u) { u.SetCheck(mode_ == 2 ? 1 : 0); });
  map.On(kPlateCompositView, [this] {
    settings::FileBrowser_AllpageView.Set(settings::FileBrowser_AllpageView.Get() == 1 ? 0 : 1);
    // Reloads the current file so the page count, page number and preview follow the new plate or
    // composite view.
    ShowFileInfo(currentFile_);
  });
  map.OnUpdate(kPlateCompositView,
               [](CommandUpdate& u) { u.SetCheck(settings::FileBrowser_AllpageView.Get() == 1 ? 1 : 0); });

  // The page each stepping button goes to.
  const std::pair<int, std::function<int()>> steps[] = {
      {kFirstPreviewPage, [] { return 1; }},
      {kPreviousPreviewPage, [this] { return page_ - 1; }},
      {kNextPreviewPage, [this] { return page_ + 1; }},
      {kLastPreviewPage, [this] { return PageCount(); }},
  };
  for (const auto& [id, target] : steps) {
    // Each handler keeps its own copy of the target function, because the steps array goes away
    // when this function returns.
    map.On(id, [this, target = target] {
      // Previous can give 0 and Last can give 0 when there are no pages; ShowPreviewPage clamps
      // the page into 1..PageCount, or does nothing when no file is open.
      page_ = target();
      ShowPreviewPage();
    });
  }
  // The step buttons are enabled only while a file is open and the page can still move in that
  // direction.
  map.OnUpdate(kFirstPreviewPage, [this](CommandUpdate& u) { u.Enable(fileOpen_ && page_ > 1); });
  map.OnUpdate(kPreviousPreviewPage, [this](CommandUpdate& u) { u.Enable(fileOpen_ && page_ > 1); });
  map.OnUpdate(kNextPreviewPage, [this](CommandUpdate& u) { u.Enable(fileOpen_ && page_ < PageCount()); });
  map.OnUpdate(kLastPreviewPage, [this](CommandUpdate& u) { u.Enable(fileOpen_ && page_ < PageCount()); });
  for (int id : {kPreviewPageLabel, kPreviewPageNumber, kPreviewPageCount})
    map.OnUpdate(id, [this](CommandUpdate& u) { u.Enable(fileOpen_); });
}

// Two header heights: room for the header and about one row.
int FileBrowserBar::MinListHeight() const { return 2 * list_->horizontalHeader()->sizeHint().height(); }

int FileBrowserBar::PageCount() const {
  if (!fileOpen_) return 0;
  // The plate view counts separation pages, the other view counts work pages.
  return settings::FileBrowser_AllpageView.Get() == 1 ? workFile_.separationPageCount : workFile_.workPageCount;
}

bool FileBrowserBar::ShowFolder(const fs::path& folder) {
  std::error_code error;
  bool shown = false;
  {
    // The wait cursor is scoped so it is gone before any error message appears.
    platform::WaitCursor wait;
    shown = model_->ShowFolder(folder, error);
  }
  if (!shown) {
    // Reports the folder that failed; the model still shows the previous folder.
    ShowMessageText(MessageBoxEntry(501), BrowserText(8, {folder.string()}), MessageBoxEntry(3), 1, 1, 4);
    return false;
  }
  // created_ keeps OnFolderChanged from running before construction has finished.
  if (created_) OnFolderChanged();
  return true;
}

void FileBrowserBar::WidenValueColumns() {
  // The size and the date are read whole or not at all: a column still at
  // the settings' first width grows to the widest shown (the list scrolls
  // sideways) and is kept so; a width the user chose stays as it is.
  for (int column : {1, 3}) {
    const int chosen = list_->columnWidth(column);
    // Example: a size column at 100 whose widest text needs 130 becomes 130 and stays there; if it
    // needs only 70 it is put back to 100, so it is measured again in the next folder.
    if (chosen != kFirstColumnWidth) continue;
    list_->resizeColumnToContents(column);
    if (list_->columnWidth(column) < chosen) list_->setColumnWidth(column, chosen);
  }
}

void FileBrowserBar::OnFolderChanged() {
  WidenValueColumns();
  const std::string path = model_->Folder().string();
  // Writes the path into item 0 and selects it, so the combo always shows the folder being listed.
  folders_->setItemText(0, QString::fromStdString(path));
  folders_->setCurrentIndex(0);
  settings::FileBrowser_Folder.Set(path);
  const auto& remembered = settings::FileBrowser_WorkFolder.Get();
  // remembered_ drives whether Forget is enabled; it is true only when the exact path string is
  // among the stored work folders.
  remembered_ = !path.empty() && std::find(remembered.begin(), remembered.end(), path) != remembered.end();
  // The previous folder's file no longer applies, so the properties and preview are cleared.
  ShowFileInfo({});
}

void FileBrowserBar::OnFolderChosen(int index) {
  // Item 0 is the folder already shown, so choosing it does nothing.
  if (index <= 0) return;
  const fs::path folder(folders_->itemText(index).toStdString());
  // On failure the combo goes back to item 0, which still holds the current folder.
  if (!ShowFolder(folder)) folders_->setCurrentIndex(0);
}

void FileBrowserBar::OnHeaderClicked(int column) {
  const int stored = settings::FileBrowser_SortingColumn.Get();
  // Clicking the sorted column reverses its direction; any other column starts ascending. For
  // example, column 1 ascending becomes column 1 descending, and a click on column 2 then gives
  // column 2 ascending.
  const bool ascending = column == stored ? settings::FileBrowser_SortAscending.Get() == 0 : true;
  settings::FileBrowser_SortingColumn.Set(column);
  settings::FileBrowser_SortAscending.Set(ascending ? 1 : 0);
  list_->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  model_->SortBy(column, ascending);
}

void FileBrowserBar::OnCurrentChanged(const QModelIndex& current) {
  const BrowserEntry* entry = model_->EntryAt(current.row());
  // Only files whose status was read get properties; folders and unreadable entries pass an empty
  // path, which clears the lower part.
  ShowFileInfo(entry && !entry->folder && entry->statusRead ? entry->path.string() : std::string());
}

void FileBrowserBar::InsertRemembered(const QString& folder) {
  int at = 1;
  while (at < folders_->count() && QString::compare(folders_->itemText(at), folder, Qt::CaseInsensitive) <= 0) ++at;
  folders_->insertItem(at, folder);
}

void FileBrowserBar::Browse() {
  QFileDialog dialog(this, Text(2), QString::fromStdString(settings::FileBrowser_LastBrowsed.Get()));
  dialog.setObjectName(QStringLiteral("BrowseForFolder"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Uses Qt's own dialog, run through the platform dialog runner.
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return;
  // The chosen folder becomes the next starting point even if it then cannot be listed.
  settings::FileBrowser_LastBrowsed.Set(chosen.front().toStdString());
  ShowFolder(fs::path(chosen.front().toStdString()));
}

void FileBrowserBar::Remember() {
  if (remembered_) return;
  const std::string path = model_->Folder().string();
  if (path.empty()) return;
  InsertRemembered(QString::fromStdString(path));
  folders_->setCurrentIndex(0);
  std::vector<std::string> list = settings::FileBrowser_WorkFolder.Get();
  // The setting stores folders in the order they were remembered; only the combo is sorted.
  list.push_back(path);
  settings::FileBrowser_WorkFolder.Set(list);
  remembered_ = true;
  platform::Beep();
}

void FileBrowserBar::Forget() {
  // Goes on only when the confirmation returns 1. The folder is removed only when it is found both
  // in the setting and in the combo.
  if (ShowMessage(MessageBoxEntry(500), Entry(25), MessageBoxEntry(2), 2, 2, 2) != 1) return;
  const std::string path = model_->Folder().string();
  std::vector<std::string> list = settings::FileBrowser_WorkFolder.Get();
  const auto found = std::find(list.begin(), list.end(), path);
  if (found != list.end()) {
    int item = -1;
    for (int i = 1; i < folders_->count() && item < 0; ++i)
      if (folders_->itemText(i) == QString::fromStdString(path)) item = i;
    if (item > 0) {
      folders_->setCurrentIndex(0);
      folders_->removeItem(item);
      list.erase(found);
      settings::FileBrowser_WorkFolder.Set(list);
    }
  }
  remembered_ = false;
}

void FileBrowserBar::ForgetAll() {
  if (ShowMessage(MessageBoxEntry(500), Entry(24), MessageBoxEntry(2), 2, 2, 2) != 1) return;
  settings::FileBrowser_WorkFolder.Set({});
  folders_->setCurrentIndex(0);
  while (folders_->count() > 1) folders_->removeItem(1);
  remembered_ = false;
}

void FileBrowserBar::SetMode(int mode) {
  mode_ = mode;
  settings::FileBrowser_ShowInfo.Set(mode);
  // The preview is drawn only when the mode turns to preview and has not yet been drawn for the
  // current file; ShowFileInfo skips drawing it in other modes.
  if (PreviewMode(mode_) && !previewShown_) ShowPreviewPage();
  LayoutPane();
}

void FileBrowserBar::ShowFileInfo(const std::string& path) {
  // Resets all per-file state first, so a failed or empty selection leaves nothing from the
  // previous file.
  properties_->setRowCount(0);
  preview_->Clear();
  previewShown_ = false;
  currentFile_ = path;
  fileOpen_ = false;
  page_ = 1;
  valueWidth_ = 0;
  std::vector<PropertyRow> rows;
  if (path.empty()) {
    workFile_.Close();
  } else if (const int code = OpenWorkFileSummary(workFile_, path); code != 0) {
    workFile_.Close();
    rows = NotAWorkFileRows(path, code);
  } else {
    fileOpen_ = true;
    rows = WorkFilePropertyRows(workFile_, MeasureUnits::Program(), fs::path(path).filename().string());
  }
  properties_->setRowCount(static_cast<int>(rows.size()));
  const QFontMetrics metrics(properties_->font());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QString label = QString::fromStdString(rows[i].label), value = QString::fromStdString(rows[i].value);
    properties_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(label));
    properties_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(value));
    // Records the widest value text in pixels, so FillPropertyColumns can size the value column.
    valueWidth_ = std::max(valueWidth_, metrics.horizontalAdvance(value));
  }
  if (fileOpen_) FillPropertyColumns(valueWidth_);
  if (fileOpen_ && PreviewMode(mode_)) ShowPreviewPage();
  // Resets the page field to 1 and the count label for the new file.
  UpdatePageToolbar();
}

void FileBrowserBar::FillPropertyColumns(int valueWidth) {
  const int client = properties_->viewport()->width();
  int width = valueWidth + 16;
  // The value column is the widest value plus 16 pixels, widened to fill the viewport. For
  // example, with a 300-pixel viewport, a 120-pixel first column and 80-pixel values, 96 becomes
  // 180; with 250-pixel values it stays 266 and the table scrolls.
  if (properties_->columnWidth(0) + width < client) width = client - properties_->columnWidth(0);
  properties_->setColumnWidth(1, width);
}

void FileBrowserBar::ShowPreviewPage() {
  if (!fileOpen_) return;
  const int plateView = settings::FileBrowser_AllpageView.Get();
  // Plate view with no separation pages: shows a notice instead of a page.
  if (plateView == 1 && PageCount() == 0) {
    // Nothing to step through: the plate view says so rather than show a
    // composite page (or whatever was shown before) as if it were a plate.
    preview_->Clear();
    preview_->SetNotice(Text(29));
    previewShown_ = true;
    if (pageBar_) pageBar_->UpdateButtons();
    return;
  }
  // page_ counts from 1, while ShowPage takes a 0-based page.
  page_ = std::clamp(page_, 1, std::max(1, PageCount()));
  preview_->ShowPage(currentFile_, page_ - 1, plateView, 0, 0);
  previewShown_ = true;
  // Keeps the page field in step with the page that a step button or a clamp chose.
  if (pageEdit_) pageEdit_->Edit()->SetValue(page_);
  if (pageBar_) pageBar_->UpdateButtons();
}

void FileBrowserBar::UpdatePageToolbar() {
  if (!pageBar_) return;
  if (fileOpen_) {
    const int count = PageCount();
    if (pageEdit_) {
      // The field's range is 1 to the page count, and at least 1, so a file with no pages still
      // has a valid range.
      pageEdit_->Edit()->Setup(1, std::max(1, count), 0, nullptr, UnitText::kEnterCommits);
      pageEdit_->Edit()->SetValue(1);
    }
    if (pageCountLabel_) {
      pageCountLabel_->Label()->setText(QStringLiteral("/ %1").arg(count));
    }
  } else {
    if (pageEdit_) {
      // With no file the field gets an empty range and no value, and the count label is cleared.
      pageEdit_->Edit()->Setup(0, 0, 0, nullptr, UnitText::kEnterCommits);
      pageEdit_->Edit()->SetValue(UnitText::kNoValue);
    }
    if (pageCountLabel_) pageCountLabel_->Label()->clear();
  }
  pageBar_->UpdateButtons();
  // The count label's text width changed, so the toolbar's size hint is updated.
  pageBar_->updateGeometry();
}

void FileBrowserBar::OnSplitterMoved() {
  const QList<int> sizes = splitter_->sizes();
  // Takes the lower part's new height from the splitter; LayoutPane then fits it to the room
  // available.
  if (sizes.size() == 2) lowerHeight_ = sizes[1];
  LayoutPane();
  // The height is stored only while the lower part is shown, so a closed lower part keeps its last
  // stored height.
  if (mode_ != 0) settings::FileBrowser_InfoHeight.Set(lowerHeight_);
}

void FileBrowserBar::OnLayout() {
  const int width = this->width();
  int y = 0;
  if (bar_) {
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, y, width, barHeight);
    y += barHeight;
  }
  const int comboHeight = folders_->sizeHint().height();
  folders_->setGeometry(0, y, width, comboHeight);
  y += comboHeight;
  // The splitter gets whatever height the toolbar and combo leave, never less than 0.
  const int available = std::max(0, height() - y);
  splitter_->setGeometry(0, y, width, available);

  BrowserHeights heights = LayoutBrowserHeights(available, MinListHeight(), mode_, lowerHeight_);
  // When there is too little room the lower part is switched off and that mode is stored, so it
  // stays off until switched on again.
  if (heights.switchedOff) {
    mode_ = 0;
    settings::FileBrowser_ShowInfo.Set(0);
    lowerHeight_ = -1;
  } else if (mode_ != 0) {
    lowerHeight_ = heights.lowerHeight;
    if (heights.storeHeight) settings::FileBrowser_InfoHeight.Set(lowerHeight_);
  }
  if (mode_ == 0) {
    lower_->hide();
    return;
  }
  lower_->show();
  splitter_->setSizes({heights.listHeight, heights.lowerHeight});
  const bool preview = PreviewMode(mode_);
  properties_->setVisible(!preview);
  if (pageBar_) pageBar_->setVisible(preview);
  preview_->setVisible(preview);
  if (!preview) {
    // First time the properties table is shown: its columns split the pane width in half, and that
    // first width is stored.
    if (settings::FileInfo_ColumnWidth0.Get() == -1) {
      const int half = width / 2;
      properties_->setColumnWidth(0, half);
      properties_->setColumnWidth(1, half);
      settings::FileInfo_ColumnWidth0.Set(half);
    } else if (!fileOpen_) {
      // Without an open file the value column just fills what the first column leaves.
      const int rest = properties_->viewport()->width() - properties_->columnWidth(0);
      if (rest > 0) properties_->setColumnWidth(1, rest);
    } else {
      FillPropertyColumns(valueWidth_);
    }
  }
}

void FileBrowserBar::GetSelectedFiles(std::vector<fs::path>& workFiles, std::vector<fs::path>& others) {
  std::vector<int> rows;
  // selectedRows gives one index per fully selected row; sorting puts the paths in the list's
  // displayed order before they are split.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  std::vector<fs::path> paths;
  for (int row : rows)
    if (const BrowserEntry* entry = model_->EntryAt(row)) paths.push_back(entry->path);
  SplitSelectedFiles(paths, workFiles, others);
}

}  // namespace tessel
