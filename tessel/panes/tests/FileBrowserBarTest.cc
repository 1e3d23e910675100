// The File Browser pane as the operator works it, in the program's window
// over real temporary folders of fixture work files: the filtered list and
// its sort, a folder that cannot be shown, the remembered work folders,
// the properties and page previews of the focused file with the page
// toolbar, the splitter, and the files a drag carries to a drop target
// that asks GetSelectedFiles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/qt/UserFeedback.h"
#include "q5/tests/RunQ5.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/WorkPagesBar.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tessel/panes/tests/BrowserOracles.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// A drop target as the panes and the layout view are: it takes the
// browser's files of this process only and then asks the pane bar.
class BrowserDropTarget final : public QWidget {
public:
  explicit BrowserDropTarget(FramePanes& panes) : panes_(panes) { setAcceptDrops(true); }
  std::vector<fs::path> workFiles, others;
  int drops = 0;

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (Ours(event->mimeData())) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (!Ours(event->mimeData())) return;
    ++drops;
    panes_.GetSelectedFiles(workFiles, others);
    event->acceptProposedAction();
  }

private:
  static bool Ours(const QMimeData* mime) {
    const QByteArray bytes = mime->data(QString::fromLatin1(kMimeBrowserFiles));
    return DecodeBrowserFiles(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).has_value();
  }
  FramePanes& panes_;
};

class FileBrowserBarTest : public test::PaneWindowTest {
protected:
  void SetUp() override {
    test::PaneWindowTest::SetUp();
    files = folder.path() / "files";
    fs::create_directories(files / "sub");
    for (const char* name : {"composite", "separated", "all-pages-info", "no-stamp"})
      paths[name] = test::WriteWorkFixture(files, name, test::StandardFixture(name));
    std::ofstream(files / "notes.txt") << "text";
    platform::InstallBeep([this] { ++beeps; });
  }
  void TearDown() override {
    platform::InstallBeep({});
    test::PaneWindowTest::TearDown();
  }

  FileBrowserBar& StartBrowser() {
    Start();
    ShowPane(Pane::kFileBrowser);
    FileBrowserBar& bar = *Panes().FileBrowser();
    bar.window()->resize(1000, 760);
    QApplication::processEvents();
    return bar;
  }
  std::vector<QString> Column(FileBrowserBar& bar, int column) {
    std::vector<QString> texts;
    auto* model = bar.ListModel();
    for (int r = 0; r < model->rowCount(); ++r) texts.push_back(model->index(r, column).data().toString());
    return texts;
  }
  int RowOf(FileBrowserBar& bar, const QString& name) {
    const std::vector<QString> names = Column(bar, 0);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
  }
  void Focus(FileBrowserBar& bar, const QString& name) {
    const int row = RowOf(bar, name);
    ASSERT_GE(row, 0) << name.toStdString();
    bar.FileList()->setCurrentIndex(bar.ListModel()->index(row, 0));
  }
  std::vector<std::pair<std::string, std::string>> Properties(FileBrowserBar& bar) {
    std::vector<std::pair<std::string, std::string>> rows;
    QTableWidget* list = bar.PropertyList();
    for (int r = 0; r < list->rowCount(); ++r)
      rows.emplace_back(list->item(r, 0)->text().toStdString(), list->item(r, 1)->text().toStdString());
    return rows;
  }
  bool Run(FileBrowserBar& bar, int command) {
    const bool ran = bar.OnCommand(command);
    bar.ToolBar()->UpdateButtons();
    bar.PageToolBar()->UpdateButtons();
    return ran;
  }
  static bool Enabled(CMyToolBar* bar, int command) { return bar->ButtonAction(command)->isEnabled(); }
  static bool Checked(CMyToolBar* bar, int command) { return bar->ButtonAction(command)->isChecked(); }
  // The next message box: its text is kept, button `button` pressed.
  void Answer(int button, QString* text = nullptr) {
    dialogs.Push([button, text](QDialog& d) {
      auto& box = dynamic_cast<MessageBoxDlg&>(d);
      if (text) *text = box.TextField()->toPlainText();
      QTest::mouseClick(box.Button(button), Qt::LeftButton);
    });
  }

  fs::path files;
  std::map<std::string, std::string> paths;
  int beeps = 0;
};

TEST_F(FileBrowserBarTest, TheListFiltersSortsAndKeepsAFolderItCannotShow) {
  const fs::path table = folder.path() / "table";
  fs::create_directories(table / "d");
  std::ofstream(table / "a.PDF") << std::string(5000, 'a');
  std::ofstream(table / "b.txt") << "b";
  std::ofstream(table / "c") << "c";
  std::ofstream(table / "x.ps") << std::string(100, 'x');
  std::ofstream(table / "d" / "big.pdf") << std::string(9000, 'b');
  std::ofstream(table / "d" / "small.pdf") << "s";
  std::ofstream(table / "d" / "mid.eps") << std::string(3000, 'm');

  FileBrowserBar& bar = StartBrowser();
  ASSERT_TRUE(bar.ShowFolder(table));
  EXPECT_EQ(Column(bar, 0), (std::vector<QString>{"d", "a.PDF", "x.ps"}));
  EXPECT_EQ(bar.FolderList()->itemText(0).toStdString(), table.string());
  EXPECT_EQ(settings::FileBrowser_Folder.Get(), table.string());
  // Size and Modified as the system's `stat` and `date` give them.
  for (const char* name : {"a.PDF", "x.ps"}) {
    const int row = RowOf(bar, name);
    const test::ColumnOracle expected = test::SystemColumns(table / name, "%m/%d/%Y %H:%M:%S");
    EXPECT_EQ(Column(bar, 1)[row].toStdString(), expected.size);
    EXPECT_EQ(Column(bar, 3)[row].toStdString(), expected.modified);
  }
  EXPECT_EQ(Column(bar, 1)[0], QString());
  EXPECT_EQ(bar.ListModel()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

  // The filter is read at each listing: "pdf, ps" drops x.ps.
  settings::FileBrowser_FilterExtensions.Set("pdf, ps");
  ASSERT_TRUE(Run(bar, cmd::kRefreshFolder));
  EXPECT_EQ(Column(bar, 0), (std::vector<QString>{"d", "a.PDF"}));
  settings::FileBrowser_FilterExtensions.Set("pdf,eps");

  // Size clicked twice: by size, descending; stored, and the next folder
  // is sorted the same way.
  QHeaderView* header = bar.FileList()->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
  EXPECT_EQ(settings::FileBrowser_SortingColumn.Get(), 1);
  EXPECT_EQ(settings::FileBrowser_SortAscending.Get(), 0);
  bar.FileList()->activated(bar.ListModel()->index(0, 0));  // opens the folder "d"
  EXPECT_EQ(bar.ListModel()->Folder(), table / "d");
  EXPECT_EQ(Column(bar, 0), (std::vector<QString>{"big.pdf", "mid.eps", "small.pdf"}));

  // Parent folder goes back up; a vanished folder chosen from the folder
  // list, and a file given as a folder, say "Unable to browse" and keep
  // the folder shown.
  ASSERT_TRUE(Run(bar, cmd::kParentFolder));
  EXPECT_EQ(bar.ListModel()->Folder(), table);
  bar.FolderList()->addItem(QString::fromStdString((table / "gone").string()));
  QString said;
  Answer(1, &said);
  bar.FolderList()->setCurrentIndex(bar.FolderList()->count() - 1);
  Q_EMIT bar.FolderList()->activated(bar.FolderList()->count() - 1);
  EXPECT_EQ(said.toStdString(), "Unable to browse: " + (table / "gone").string());
  EXPECT_EQ(bar.FolderList()->currentIndex(), 0);
  EXPECT_EQ(bar.ListModel()->Folder(), table);
  Answer(1, &said);
  EXPECT_FALSE(bar.ShowFolder(table / "a.PDF"));
  EXPECT_EQ(said.toStdString(), "Unable to browse: " + (table / "a.PDF").string());
  EXPECT_EQ(bar.ListModel()->Folder(), table);
  EXPECT_EQ(RowOf(bar, "a.PDF"), 1);
  EXPECT_TRUE(dialogs.Done());

  // "/" has no parent.
  ASSERT_TRUE(bar.ShowFolder("/"));
  bar.ToolBar()->UpdateButtons();
  EXPECT_FALSE(Enabled(bar.ToolBar(), cmd::kParentFolder));
}

TEST_F(FileBrowserBarTest, RememberedWorkFolders) {
  const fs::path jobs = folder.path() / "Jobs", lower = folder.path() / "jobs";
  fs::create_directories(jobs);
  fs::create_directories(lower);
  FileBrowserBar& bar = StartBrowser();
  QComboBox* list = bar.FolderList();
  ASSERT_TRUE(bar.ShowFolder(jobs));
  ASSERT_TRUE(Run(bar, cmd::kRememberWorkFolder));
  ASSERT_TRUE(bar.ShowFolder(lower));
  ASSERT_TRUE(Run(bar, cmd::kRememberWorkFolder));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(settings::FileBrowser_WorkFolder.Get(), (std::vector<std::string>{jobs.string(), lower.string()}));
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(bar.Remembered());

  // Remember again does nothing.
  ASSERT_TRUE(Run(bar, cmd::kRememberWorkFolder));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(settings::FileBrowser_WorkFolder.Get().size(), 2u);

  // Forget: "No" keeps it; "Yes" forgets this folder only, not the one
  // whose name differs in letter case.
  QString asked;
  Answer(2, &asked);
  ASSERT_TRUE(Run(bar, cmd::kForgetWorkFolder));
  EXPECT_EQ(asked, QStringLiteral("Really forget the current workfolder location?"));
  EXPECT_EQ(list->count(), 3);
  Answer(1);
  ASSERT_TRUE(Run(bar, cmd::kForgetWorkFolder));
  EXPECT_EQ(settings::FileBrowser_WorkFolder.Get(), std::vector<std::string>{jobs.string()});
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1).toStdString(), jobs.string());
  EXPECT_FALSE(bar.Remembered());
  EXPECT_FALSE(Enabled(bar.ToolBar(), cmd::kForgetWorkFolder));

  // A remembered folder is known again after a restart; choosing it
  // shows it.
  FileBrowserBar& again = StartBrowser();
  ASSERT_EQ(again.FolderList()->count(), 2);
  EXPECT_EQ(again.ListModel()->Folder(), lower);
  Q_EMIT again.FolderList()->activated(1);
  EXPECT_EQ(again.ListModel()->Folder(), jobs);
  EXPECT_TRUE(again.Remembered());

  // Forget all, then the current folder can be remembered at once.
  Answer(1, &asked);
  ASSERT_TRUE(Run(again, cmd::kForgetAllWorkFolders));
  EXPECT_EQ(asked, QStringLiteral("Really forget all workfolder locations?"));
  EXPECT_TRUE(settings::FileBrowser_WorkFolder.Get().empty());
  EXPECT_EQ(again.FolderList()->count(), 1);
  EXPECT_FALSE(Enabled(again.ToolBar(), cmd::kForgetAllWorkFolders));
  ASSERT_TRUE(Run(again, cmd::kRememberWorkFolder));
  EXPECT_EQ(settings::FileBrowser_WorkFolder.Get(), std::vector<std::string>{jobs.string()});
  EXPECT_EQ(again.FolderList()->count(), 2);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(FileBrowserBarTest, PropertiesPreviewsAndThePageToolbar) {
  // A bad name: not valid UTF-8, shown with a replacement character and
  // still opened by its bytes.
  fs::copy_file(paths["composite"], files / "bad\xff.pdf");
  FileBrowserBar& bar = StartBrowser();
  ASSERT_TRUE(bar.ShowFolder(files));
  EXPECT_EQ(bar.Mode(), 1);
  EXPECT_TRUE(Checked(bar.ToolBar(), cmd::kShowFileProperties)) << "shown from the start";
  EXPECT_TRUE(bar.PropertyList()->isVisible());
  EXPECT_FALSE(bar.Preview()->isVisible());

  Focus(bar, "composite.pdf");
  EXPECT_EQ(bar.CurrentFile(), paths["composite"]);
  const auto rows = Properties(bar);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Filename", "composite.pdf"}));
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Pagesize", "210.00 x 297.00 mm"}));
  EXPECT_EQ(rows[5], (std::pair<std::string, std::string>{"Plate colors", "<composit>"}));
  EXPECT_TRUE(bar.FileOpen());

  Focus(bar, QString::fromUtf8("bad\xff.pdf"));
  ASSERT_EQ(Properties(bar).size(), 7u);
  EXPECT_EQ(Properties(bar)[0].second, "bad\xef\xbf\xbd.pdf");

  Focus(bar, "no-stamp.pdf");
  EXPECT_EQ(Properties(bar),
            (std::vector<std::pair<std::string, std::string>>{
                {"Not a preprocessed pdf", "it is a PDF file, not a work file: convert it with q5 first"}}));
  EXPECT_FALSE(bar.FileOpen());
  EXPECT_FALSE(Enabled(bar.PageToolBar(), cmd::kPreviewPageNumber));

  // The preview: two work pages, stepped with the buttons and the field.
  ASSERT_TRUE(Run(bar, cmd::kShowFilePreview));
  EXPECT_EQ(bar.Mode(), 2);
  EXPECT_EQ(settings::FileBrowser_ShowInfo.Get(), 2);
  EXPECT_TRUE(Checked(bar.ToolBar(), cmd::kShowFilePreview));
  EXPECT_FALSE(Checked(bar.ToolBar(), cmd::kShowFileProperties));
  EXPECT_TRUE(bar.Preview()->isVisible());
  EXPECT_FALSE(bar.PropertyList()->isVisible());
  Focus(bar, "all-pages-info.pdf");
  auto* count = dynamic_cast<CMyToolbarLabel*>(bar.PageToolBar()->ButtonAction(cmd::kPreviewPageCount));
  auto* field = dynamic_cast<CMyToolbarSpinEdit*>(bar.PageToolBar()->ButtonAction(cmd::kPreviewPageNumber));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(count->Label()->text(), QStringLiteral("/ 2"));
  EXPECT_EQ(field->Edit()->text(), QStringLiteral("1"));
  EXPECT_EQ(bar.PageCount(), 2);
  ASSERT_TRUE(bar.Preview()->WorkFile());
  EXPECT_FALSE(bar.Preview()->PictureRect().IsEmpty());
  EXPECT_FALSE(Enabled(bar.PageToolBar(), cmd::kFirstPreviewPage));
  EXPECT_FALSE(Enabled(bar.PageToolBar(), cmd::kPreviousPreviewPage));
  EXPECT_TRUE(Enabled(bar.PageToolBar(), cmd::kNextPreviewPage));
  QTest::mouseClick(bar.PageToolBar()->ButtonWidget(cmd::kNextPreviewPage), Qt::LeftButton);
  bar.PageToolBar()->UpdateButtons();
  EXPECT_EQ(bar.Page(), 2);
  EXPECT_EQ(field->Edit()->text(), QStringLiteral("2"));
  EXPECT_TRUE(Enabled(bar.PageToolBar(), cmd::kFirstPreviewPage));
  EXPECT_FALSE(Enabled(bar.PageToolBar(), cmd::kLastPreviewPage));
  ASSERT_TRUE(Run(bar, cmd::kFirstPreviewPage));
  EXPECT_EQ(bar.Page(), 1);
  field->Edit()->setText(QStringLiteral("2"));
  QTest::keyClick(field->Edit(), Qt::Key_Return);
  EXPECT_EQ(bar.Page(), 2);

  // Plate/composit view on a file without separation pages: "/ 0", the
  // four stepping buttons off.
  Focus(bar, "composite.pdf");
  ASSERT_TRUE(Run(bar, cmd::kPlateCompositView));
  EXPECT_EQ(settings::FileBrowser_AllpageView.Get(), 1);
  EXPECT_TRUE(Checked(bar.ToolBar(), cmd::kPlateCompositView));
  EXPECT_EQ(count->Label()->text(), QStringLiteral("/ 0"));
  for (int command : {cmd::kFirstPreviewPage, cmd::kPreviousPreviewPage, cmd::kNextPreviewPage, cmd::kLastPreviewPage})
    EXPECT_FALSE(Enabled(bar.PageToolBar(), command)) << command;
  // No picture, neither a composite page nor the file shown before: the
  // preview says that there are no plates.
  const auto saysNoPlates = [&] {
    EXPECT_TRUE(bar.Preview()->PictureRect().IsEmpty());
    EXPECT_FALSE(bar.Preview()->WorkFile());
    EXPECT_EQ(bar.Preview()->Notice(), QStringLiteral("This file has no plates."));
  };
  saysNoPlates();
  // With separation pages it steps through them.
  Focus(bar, "all-pages-info.pdf");
  EXPECT_EQ(count->Label()->text(), QStringLiteral("/ 2"));
  ASSERT_TRUE(Run(bar, cmd::kLastPreviewPage));
  EXPECT_EQ(bar.Page(), 2);
  EXPECT_FALSE(bar.Preview()->PictureRect().IsEmpty());
  EXPECT_TRUE(bar.Preview()->Notice().isEmpty());
  Focus(bar, "composite.pdf");
  saysNoPlates();
  Focus(bar, "all-pages-info.pdf");
  EXPECT_TRUE(bar.Preview()->Notice().isEmpty());
  ASSERT_TRUE(Run(bar, cmd::kPlateCompositView));

  // A focused folder empties the lower part.
  Focus(bar, "sub");
  EXPECT_EQ(bar.PropertyList()->rowCount(), 0);
  EXPECT_FALSE(bar.Preview()->WorkFile());
  EXPECT_TRUE(bar.CurrentFile().empty());
  EXPECT_FALSE(Enabled(bar.PageToolBar(), cmd::kPreviewPageNumber));
  EXPECT_TRUE(count->Label()->text().isEmpty());
  EXPECT_TRUE(field->Edit()->text().isEmpty());
}

TEST_F(FileBrowserBarTest, StoredModesAndTheSplitter) {
  FileBrowserBar& first = StartBrowser();
  settings::FileBrowser_ShowInfo.Set(5);
  settings::FileBrowser_Folder.Set(files.string());
  (void)first;
  // Mode 5 shows the preview with neither button checked; the preview
  // button then makes it 2 and keeps the preview.
  FileBrowserBar& bar = StartBrowser();
  EXPECT_EQ(bar.ListModel()->Folder(), files);
  EXPECT_EQ(bar.Mode(), 5);
  bar.ToolBar()->UpdateButtons();
  EXPECT_FALSE(Checked(bar.ToolBar(), cmd::kShowFileProperties));
  EXPECT_FALSE(Checked(bar.ToolBar(), cmd::kShowFilePreview));
  EXPECT_TRUE(bar.Preview()->isVisible());
  Focus(bar, "composite.pdf");
  EXPECT_FALSE(bar.Preview()->PictureRect().IsEmpty());
  ASSERT_TRUE(Run(bar, cmd::kShowFilePreview));
  EXPECT_EQ(bar.Mode(), 2);
  EXPECT_TRUE(bar.Preview()->isVisible());
  EXPECT_TRUE(Checked(bar.ToolBar(), cmd::kShowFilePreview));
  // Pressed again: off.
  ASSERT_TRUE(Run(bar, cmd::kShowFilePreview));
  EXPECT_EQ(bar.Mode(), 0);
  EXPECT_FALSE(bar.Preview()->isVisible());
  ASSERT_TRUE(Run(bar, cmd::kShowFileProperties));
  EXPECT_EQ(bar.Mode(), 1);

  // The splitter: the first height is a third of the room; a drag moves
  // it and is stored; dragged to the bottom the lower part switches off.
  QSplitter* splitter = bar.Splitter();
  const int available = splitter->height();
  const QList<int> sizes = splitter->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_EQ(sizes[1], bar.LowerHeight());
  EXPECT_EQ(settings::FileBrowser_InfoHeight.Get(), bar.LowerHeight());
  QWidget* handle = splitter->handle(1);
  auto drag = [&](int dy) {
    const QPoint at(handle->width() / 2, 1);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(p), handle->mapToGlobal(QPointF(p)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(0, dy), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(0, dy), Qt::NoButton);
  };
  const int before = bar.LowerHeight();
  drag(-50);
  EXPECT_EQ(bar.LowerHeight(), before + 50);
  EXPECT_EQ(settings::FileBrowser_InfoHeight.Get(), before + 50);
  EXPECT_EQ(bar.Mode(), 1);
  drag(available);
  QApplication::processEvents();
  EXPECT_EQ(bar.Mode(), 0);
  EXPECT_EQ(settings::FileBrowser_ShowInfo.Get(), 0);
  EXPECT_FALSE(bar.PropertyList()->isVisible());
  EXPECT_EQ(bar.FileList()->height(), available);
  // Switched on again, the lower part starts over at a third.
  ASSERT_TRUE(Run(bar, cmd::kShowFileProperties));
  EXPECT_EQ(bar.LowerHeight(), (available - kSplitterHeight) / 3);
  EXPECT_TRUE(bar.PropertyList()->isVisible());
  // The file list never gets less than twice its header.
  drag(-available);
  EXPECT_GE(bar.FileList()->height(), bar.MinListHeight());

  // Column widths are kept for the next start.
  bar.FileList()->setColumnWidth(0, 150);
  bar.FileList()->setColumnWidth(3, 60);
  bar.PropertyList()->setColumnWidth(0, 77);
  FileBrowserBar& next = StartBrowser();
  EXPECT_EQ(next.FileList()->columnWidth(0), 150);
  EXPECT_EQ(next.FileList()->columnWidth(1), 100);
  EXPECT_EQ(next.FileList()->columnWidth(3), 60);
  EXPECT_EQ(next.PropertyList()->columnWidth(0), 77);
  EXPECT_EQ(settings::FileInfo_ColumnWidth0.Get(), 77);
}

TEST_F(FileBrowserBarTest, BrowseForFolderStartsWhereItLastEnded) {
  FileBrowserBar& bar = StartBrowser();
  settings::FileBrowser_LastBrowsed.Set(folder.path().string());
  QString startedIn;
  dialogs.Push([&](QDialog& d) {
    auto& dialog = dynamic_cast<QFileDialog&>(d);
    startedIn = dialog.directory().absolutePath();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Browse for folder"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(files.string()));
    d.accept();
  });
  ASSERT_TRUE(Run(bar, cmd::kBrowseForFolder));
  EXPECT_EQ(startedIn.toStdString(), folder.path().string());
  EXPECT_EQ(bar.ListModel()->Folder(), files);
  EXPECT_EQ(settings::FileBrowser_LastBrowsed.Get(), files.string());
  EXPECT_EQ(settings::FileBrowser_Folder.Get(), files.string());
  // Cancelled: nothing changes.
  dialogs.Push([](QDialog& d) { d.reject(); });
  ASSERT_TRUE(Run(bar, cmd::kBrowseForFolder));
  EXPECT_EQ(bar.ListModel()->Folder(), files);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(FileBrowserBarTest, ADragCarriesTheSelectedFilesToADropTarget) {
  FileBrowserBar& bar = StartBrowser();
  ASSERT_TRUE(bar.ShowFolder(files));
  // A file that vanishes after it was listed.
  std::ofstream(files / "late.pdf") << "x";
  ASSERT_TRUE(Run(bar, cmd::kRefreshFolder));
  fs::remove(files / "late.pdf");
  QItemSelectionModel* selection = bar.FileList()->selectionModel();
  QModelIndexList rows;
  for (const char* name : {"no-stamp.pdf", "composite.pdf", "sub", "late.pdf", "separated.pdf"}) {
    const int row = RowOf(bar, name);
    ASSERT_GE(row, 0) << name;
    rows.push_back(bar.ListModel()->index(row, 0));
    selection->select(rows.back(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  EXPECT_EQ(bar.ListModel()->supportedDragActions(), Qt::CopyAction);
  std::unique_ptr<QMimeData> mime(bar.ListModel()->mimeData(selection->selectedIndexes()));
  ASSERT_TRUE(mime->hasFormat(QString::fromLatin1(kMimeBrowserFiles)));
  const QByteArray bytes = mime->data(QString::fromLatin1(kMimeBrowserFiles));
  const auto carried = DecodeBrowserFiles(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->size(), 5u);

  BrowserDropTarget target(Panes());
  target.resize(100, 100);
  target.show();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  EXPECT_EQ(target.drops, 1);
  // In list order: the folder and the vanished file left out.
  const std::vector<fs::path> expectedWork = {files / "composite.pdf", files / "separated.pdf"};
  EXPECT_EQ(target.workFiles, expectedWork);
  EXPECT_EQ(target.others, std::vector<fs::path>{files / "no-stamp.pdf"});

  // Another process's payload is refused.
  QMimeData foreign;
  foreign.setData(QString::fromLatin1(kMimeBrowserFiles), "tessel 0123456789abcdef0123456789abcdef files 0\n");
  QDragEnterEvent other(QPoint(5, 5), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &other);
  EXPECT_FALSE(other.isAccepted());
}

// Files dragged from the File Browser onto the layout view of a new manual
// job, and onto the Work Files list, as the window system drops them.
class BrowserToLayoutTest : public FileBrowserBarTest {
protected:
  void Open() {
    {
      std::ifstream in(paths["composite"], std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(files / "damaged.pdf", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
      std::ofstream(files / "empty.pdf").close();
      // Four plates and a composite cover: plates that do not group into
      // printed pages, so the file has no separation pages.
      workfile_fixtures::WorkFile withCover = test::StandardFixture("separated");
      withCover.pages.push_back(test::StandardFixture("composite").pages[0]);
      withCover.pages.back().sourcePage = 2;
      test::WriteWorkFixture(files, "plates-and-cover", withCover);
    }
    bar = &StartBrowser();
    ASSERT_TRUE(bar->ShowFolder(files));
    document = &NewManualJob();
    view = dynamic_cast<CViewPlacer*>(Frame().ActiveView());
    ASSERT_NE(view, nullptr);
    workFiles = Panes().WorkPages()->List()->viewport();
    // Room for every page of a drop.
    Set().GetCurrentLayout()->SetSize(2000, 2000);
    QApplication::processEvents();
  }
  CPageLayoutSet& Set() { return document->GetLayoutSet(); }
  // The drag the browser starts for those rows.
  std::unique_ptr<QMimeData> Drag(const std::vector<const char*>& names) {
    QItemSelectionModel* selection = bar->FileList()->selectionModel();
    selection->clearSelection();
    for (const char* name : names)
      selection->select(bar->ListModel()->index(RowOf(*bar, name), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return std::unique_ptr<QMimeData>(bar->ListModel()->mimeData(selection->selectedIndexes()));
  }
  // True when the target took the drag and its drop.
  static bool DropOn(QWidget* target, const QMimeData& mime) {
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
  }
  std::size_t PlacedPages() {
    std::size_t n = 0;
    for (const ElementRef& e : Set().GetCurrentLayout()->OwnElements())
      n += dynamic_cast<CPageElement*>(e.get()) != nullptr;
    return n;
  }

  FileBrowserBar* bar = nullptr;
  CDocumentTESSEL* document = nullptr;
  CViewPlacer* view = nullptr;
  QWidget* workFiles = nullptr;
};

// A damaged work file (cut short) and an empty file are taken by the
// layout view, and the drop names them in the warning the Work Files pane
// gives for the same drag, adding nothing; beside a work file the pane's
// question comes first, and only Yes places its page.
TEST_F(BrowserToLayoutTest, DamagedAndEmptyFilesAreNamedAsTheWorkFilesPaneNamesThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct Case {
    std::vector<const char*> names;
    std::vector<const char*> named;
    bool question;  // else the warning
    int button;     // on the layout view: 1 OK or Yes, 2 No
    std::size_t placed;
  } cases[] = {
      {{"damaged.pdf"}, {"damaged.pdf"}, false, 1, 0},
      {{"empty.pdf"}, {"empty.pdf"}, false, 1, 0},
      {{"sub", "damaged.pdf", "empty.pdf"}, {"damaged.pdf", "empty.pdf"}, false, 1, 0},
      {{"damaged.pdf", "composite.pdf"}, {"damaged.pdf"}, true, 2, 0},
      {{"damaged.pdf", "composite.pdf"}, {"damaged.pdf"}, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names[0]) + " and " + std::to_string(c.names.size() - 1) + " more, button " +
                 std::to_string(c.button));
    const std::unique_ptr<QMimeData> mime = Drag(c.names);
    // The Work Files pane's message for that drag, answered OK or No.
    ShowPane(Pane::kWorkPages);
    QString pane, shown;
    Answer(c.question ? 2 : 1, &pane);
    ASSERT_TRUE(DropOn(workFiles, *mime));
    ASSERT_TRUE(dialogs.Done());
    ASSERT_TRUE(Set().WorkFiles().empty());
    ShowPane(Pane::kFileBrowser);
    Answer(c.button, &shown);
    EXPECT_TRUE(DropOn(view->Client(), *mime)) << "taken, to be answered";
    ASSERT_TRUE(dialogs.Done()) << "the layout view said nothing";
    EXPECT_EQ(shown.toStdString(), pane.toStdString());
    for (const char* name : c.named) EXPECT_TRUE(shown.contains(QString::fromStdString((files / name).string())));
    EXPECT_FALSE(shown.contains(QStringLiteral("sub"))) << "a folder is no file to name";
    EXPECT_EQ(PlacedPages(), c.placed);
    EXPECT_EQ(UndoNames().size(), c.placed);
    EXPECT_EQ(view->MouseState(), kMouseIdle);
  }
}

// Each file that is no usable work file is named for what it is, in the
// same words on the Work Files list, on the layout view and in the File
// Browser's properties: PostScript and EPS to convert first, an empty
// file, a PDF never converted, a PDF that cannot be read, a work file that
// is damaged. The question beside a work file calls the others "not
// TESSEL preprocessed files" only while that is true of every one.
TEST_F(BrowserToLayoutTest, EachRefusedFileIsNamedForWhatItIs) {
  std::ofstream(files / "page.ps") << "%!PS-Adobe-3.0\n%%Pages: 1\n0 0 moveto 100 100 lineto stroke showpage\n";
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n0 0 moveto 100 100 lineto stroke\n";
  std::ofstream(files / "figure.eps") << eps;
  {
    // The DOS binary header: the PostScript at byte 30, no WMF, no TIFF.
    auto le32 = [](std::uint32_t v) {
      return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    };
    std::ofstream(files / "preview.eps", std::ios::binary)
        << "\xC5\xD0\xD3\xC6" + le32(30) + le32(std::uint32_t(eps.size())) + std::string(16, '\0') + "\xFF\xFF" + eps;
  }
  test::WriteWorkFixture(files, "missing-docinfo", test::StandardFixture("missing-docinfo"));
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string notPreprocessed = "Not a preprocessed pdf", cannot = "Cannot be opened";
  const struct Case {
    const char* name;
    std::string reason;
    const std::string& label;  // the File Browser's
  } cases[] = {
      {"page.ps", "it is a PostScript file: convert it with q5 first", notPreprocessed},
      {"figure.eps", "it is an EPS file: convert it with q5 first", notPreprocessed},
      {"preview.eps", "it is an EPS file: convert it with q5 first", notPreprocessed},
      {"empty.pdf", "the file is empty", notPreprocessed},
      {"no-stamp.pdf", "it is a PDF file, not a work file: convert it with q5 first", notPreprocessed},
      {"damaged.pdf", "it is a damaged PDF file (syntax error or damaged file)", cannot},
      {"missing-docinfo.pdf", "it is a damaged work file (wrong object type)", cannot},
  };
  // The message box's text without the line breaks' carriage returns.
  auto plain = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  auto line = [&](const char* name) { return (files / name).string() + ": "; };
  auto header = [&](int id) {
    const char* text = CatalogText("WorkPagesBar", id);
    return plain(text ? text : "");
  };
  const std::string refused = header(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QMimeData> mime = Drag({c.name});
    QString pane, shown;
    ShowPane(Pane::kWorkPages);
    Answer(1, &pane);
    ASSERT_TRUE(DropOn(workFiles, *mime));
    ASSERT_TRUE(dialogs.Done());
    EXPECT_EQ(plain(pane.toStdString()), refused + "\n" + line(c.name) + c.reason);
    ShowPane(Pane::kFileBrowser);
    Answer(1, &shown);
    EXPECT_TRUE(DropOn(view->Client(), *mime));
    ASSERT_TRUE(dialogs.Done());
    EXPECT_EQ(shown, pane);
    Focus(*bar, c.name);
    EXPECT_EQ(Properties(*bar), (std::vector<std::pair<std::string, std::string>>{{c.label, c.reason}}));
  }
  const struct Mixed {
    std::vector<const char*> names;
    int header;  // of the section "WorkPagesBar"
  } mixed[] = {
      {{"composite.pdf", "empty.pdf", "no-stamp.pdf", "page.ps"}, 4},
      {{"composite.pdf", "missing-docinfo.pdf", "page.ps"}, 9},
      {{"composite.pdf", "damaged.pdf"}, 9},
  };
  for (const Mixed& m : mixed) {
    SCOPED_TRACE(m.names[1]);
    std::string expected = header(m.header);
    // Named in the list's order, the work file left out.
    for (const char* name : m.names)
      for (const Case& c : cases)
        if (std::string_view(c.name) == name) expected += "\n" + line(c.name) + c.reason;
    const std::unique_ptr<QMimeData> mime = Drag(m.names);
    for (QWidget* target : {workFiles, view->Client()}) {
      ShowPane(target == workFiles ? Pane::kWorkPages : Pane::kFileBrowser);
      QString asked;
      Answer(2, &asked);  // No
      ASSERT_TRUE(DropOn(target, *mime));
      ASSERT_TRUE(dialogs.Done());
      EXPECT_EQ(plain(asked.toStdString()), expected);
    }
  }
  EXPECT_TRUE(Set().WorkFiles().empty());
  EXPECT_EQ(UndoNames().size(), 0u);
}

// In the all-pages view a file without separation pages joins by its own
// pages (four plates and a cover: five; a composite file: one), a job of
// four plates by its one printed page, on the Work Files list as on the
// layout view, with nothing asked; none joins with no page.
TEST_F(BrowserToLayoutTest, InTheAllPagesViewAFileIsAddedByThePagesItHas) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Run(*bar, cmd::kPlateCompositView));
  ASSERT_EQ(settings::FileBrowser_AllpageView.Get(), 1);
  const std::map<std::string, std::pair<int, std::size_t>> expected = {
      {"composite.pdf", {0, 1}}, {"plates-and-cover.pdf", {0, 5}}, {"separated.pdf", {1, 1}}};
  const std::unique_ptr<QMimeData> mime = Drag({"composite.pdf", "plates-and-cover.pdf", "separated.pdf"});
  for (QWidget* target : {workFiles, view->Client()}) {
    SCOPED_TRACE(target == workFiles ? "Work Files" : "layout view");
    ShowPane(target == workFiles ? Pane::kWorkPages : Pane::kFileBrowser);
    EXPECT_TRUE(DropOn(target, *mime));
    std::map<std::string, std::pair<int, std::size_t>> added;
    for (const DocWorkFileRef& file : Set().WorkFiles())
      added[fs::path(file->workFile->path).filename().string()] = {file->separated, file->PageCount()};
    EXPECT_EQ(added, expected);
    EXPECT_EQ(PlacedPages(), target == workFiles ? 0u : 7u);
    EXPECT_EQ(UndoNames().size(), 1u);
    document->OnEditUndo(0);
    ASSERT_TRUE(Set().WorkFiles().empty());
  }
  EXPECT_EQ(dialogs.Runs(), 0);
}

// A page the converter wrote from PostScript: its page size as the outside
// tool reads it.
TEST_F(FileBrowserBarTest, AConvertedPageShowsThePageSizeTheOutsideToolReads) {
  if (std::system("pdfinfo -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  q5_test::write_file(files / "letter.ps", "<< /PageSize [612 792] >> setpagedevice 0 setgray 100 100 200 300 rectfill showpage\n");
  const q5_test::Q5Run run = q5_test::run_q5(files, {"/r=2540", "/findtrim", "/ppdf", "letter.ps"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::string pdf = (files / "letter.pdf").string();
  const std::string info = test::ShellOutput("pdfinfo '" + pdf + "' | sed -n 's/^Page size: *\\([0-9.]*\\) x \\([0-9.]*\\) pts.*/\\1 \\2/p'");
  ASSERT_FALSE(info.empty());
  const double w = std::stod(info.substr(0, info.find(' '))) * 25.4 / 72;
  const double h = std::stod(info.substr(info.find(' ') + 1)) * 25.4 / 72;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.2f x %.2f mm", w, h);

  FileBrowserBar& bar = StartBrowser();
  ASSERT_TRUE(bar.ShowFolder(files));
  Focus(bar, "letter.pdf");
  const auto rows = Properties(bar);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Pagesize", expected}));
  Focus(bar, "letter.ps");
  EXPECT_EQ(Properties(bar), (std::vector<std::pair<std::string, std::string>>{
                                 {"Not a preprocessed pdf", "it is a PostScript file: convert it with q5 first"}}));
}

// Flat tints converted with the main job's switches: the File Browser's
// preview of each shows the hue the outside renderer draws from the work
// file. The preview simulates the press (a full magenta is 196, 25, 104,
// not 255, 0, 255), so values may differ by up to 24 a channel; but the
// order of the channels must be the renderer's wherever it sets two of them
// 10 or more apart (a lavender stays bluest, never turns a warm grey).
// Without colour separation the converter's previews are grey: there the
// renderer's grey of the same tint, within 12.
TEST_F(FileBrowserBarTest, ThePreviewOfFlatTintsKeepsTheirHue) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // Five 60 x 60 pt patches in a row.
  const char* const tints[] = {"0.9 0.9 1 setrgbcolor", "1 0.85 0.7 setrgbcolor", "0.1 0.3 0 0 setcmykcolor",
                               "0 0.05 0.25 0 setcmykcolor", "0.8 setgray"};
  std::string program = "<< /PageSize [300 60] >> setpagedevice\n";
  for (int i = 0; i < 5; ++i) program += std::string(tints[i]) + " " + std::to_string(60 * i) + " 0 60 60 rectfill\n";
  q5_test::write_file(files / "tints.ps", program + "showpage\n");
  struct Switches {
    const char* name;
    std::vector<std::string> words;
    bool colour;
  };
  const Switches runs[] = {{"sep", {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}, true},
                           {"plain", {"/r=2540", "/findtrim", "/ppdf"}, false}};
  FileBrowserBar& bar = StartBrowser();
  for (const Switches& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<std::string> words = run.words;
    words.push_back("/o=" + (files / run.name).string());
    words.push_back("tints.ps");
    const q5_test::Q5Run converted = q5_test::run_q5(files, words);
    ASSERT_EQ(converted.status, 0) << converted.err << converted.out;
    const std::string pdf = (files / (std::string(run.name) + ".pdf")).string();
    const std::string base = (files / run.name).string() + "-render";
    ASSERT_EQ(std::system(("pdftoppm -r 72 -singlefile '" + pdf + "' '" + base + "'").c_str()), 0);
    const QImage render = QImage(QString::fromStdString(base + ".ppm")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(render.isNull());

    ASSERT_TRUE(bar.ShowFolder(files));
    if (bar.Mode() != 2) {
      ASSERT_TRUE(Run(bar, cmd::kShowFilePreview));
    }
    Focus(bar, QString::fromStdString(std::string(run.name) + ".pdf"));
    QApplication::processEvents();
    PagePreviewCtrl& preview = *bar.Preview();
    ASSERT_TRUE(preview.WorkFile());
    const IRect r = preview.PictureRect();
    ASSERT_GT(r.Width(), 50);
    const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(tints[i]);
      const QRgb want = render.pixel(render.width() * (2 * i + 1) / 10, render.height() / 2);
      const QRgb got = shot.pixel(static_cast<int>(r.left + r.Width() * (2 * i + 1) / 10),
                                  static_cast<int>(r.top + r.Height() / 2));
      const int w[3] = {qRed(want), qGreen(want), qBlue(want)}, g[3] = {qRed(got), qGreen(got), qBlue(got)};
      std::ostringstream shown;
      shown << "preview " << g[0] << " " << g[1] << " " << g[2] << ", renderer " << w[0] << " " << w[1] << " " << w[2];
      if (!run.colour) {
        EXPECT_TRUE(g[0] == g[1] && g[1] == g[2]) << shown.str();
        EXPECT_LE(std::abs(g[0] - qGray(want)), 12) << shown.str();
        continue;
      }
      for (int a = 0; a < 3; ++a) {
        EXPECT_LE(std::abs(g[a] - w[a]), 24) << "channel " << a << ": " << shown.str();
        for (int b = 0; b < 3; ++b)
          if (w[a] >= w[b] + 10) {
            EXPECT_GT(g[a], g[b]) << "channels " << a << " and " << b << ": " << shown.str();
          }
      }
    }
  }
}

}  // namespace
}  // namespace tessel
