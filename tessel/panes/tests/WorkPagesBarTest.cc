// The Work Files pane in the program's window over fixture work files and
// real operations: the blocks of rows, the counters after placements and
// their rewrite in place on undo and redo, the information button, the
// pages a drag carries, drops from the File Browser and the desktop, the
// Delete key and its refusals, and the first column widths.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <fstream>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/model/AddPageElements.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/RunListCtrl.h"
#include "tessel/panes/bars/RunPagesBar.h"
#include "tessel/panes/bars/WorkPagesBar.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using Pairs = std::vector<DraggedWorkPage>;

class WorkPagesBarTest : public test::PaneWindowTest {
protected:
  WorkPagesBar& Bar() { return *Panes().WorkPages(); }
  QAbstractItemModel& Model() { return *Bar().List()->model(); }
  CPageLayoutSet& Set() { return ActiveDocument()->GetLayoutSet(); }

  // A work file of `pages` pages in the test's folder; with `tint`, each
  // page has a spot colour Gold whose tint transform is that code.
  std::string Write(const std::string& name, int pages, const std::string& tint = "") {
    workfile_fixtures::WorkFile file;
    file.pages.resize(static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) {
      file.pages[static_cast<std::size_t>(p)].sourcePage = p + 1;
      file.pages[static_cast<std::size_t>(p)].screenList.clear();
      if (!tint.empty()) file.pages[static_cast<std::size_t>(p)].spotColors = {{"CS0", "Gold", tint, false}};
    }
    const std::string path = (folder.path() / name).string();
    workfile_fixtures::WriteWorkFile(path, file);
    return path;
  }
  std::string WriteText(const std::string& name) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path) << "%PDF-1.4\n% no work file\n";
    return path;
  }
  void AddFiles(const std::vector<std::string>& paths) {
    ASSERT_EQ(ActiveDocument()->Execute(std::make_unique<COpAddWorkFiles>(&Set(), paths, 0)), 1);
  }
  std::uint32_t IdOf(const std::string& name) {
    for (const DocWorkFileRef& f : Set().WorkFiles())
      if (fs::path(f->workFile->path).filename() == name) return f->id;
    return 0;
  }
  // The rows as shown: "col0|col1".
  Texts Shown() {
    Texts texts;
    for (int r = 0; r < Model().rowCount(); ++r)
      texts.push_back(Model().index(r, 0).data().toString().toStdString() + "|" +
                      Model().index(r, 1).data().toString().toStdString());
    return texts;
  }
  void Select(const std::vector<int>& rows) {
    QItemSelectionModel& selection = *Bar().List()->selectionModel();
    selection.clearSelection();
    for (int r : rows) selection.select(Model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Places page `page` of the file `id` `times` times as one "Add page(s)".
  void Place(std::uint32_t id, int page, int times) {
    CDocumentTESSEL& document = *ActiveDocument();
    auto compound = std::make_unique<COpAddPageElements>(&Set());
    COpAddPageElements* step = compound.get();
    ASSERT_EQ(document.Execute(std::move(compound)), 1);
    for (int i = 0; i < times; ++i)
      ASSERT_EQ(document.ExecuteInCurrent(std::make_unique<COpPlaceElement>(&Set(), id, page, 20.0 + 30 * i, 20.0, 1,
                                                                            0, 0, 0, 0, 0, 0.0, 1.0, 1.0)),
                1);
    step->RefreshViews(document);
    document.FlushViewUpdates();
  }
  // Drops `mime` on the list as the window system would.
  bool Drop(const QMimeData& mime) {
    QWidget* viewport = Bar().List()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return enter.isAccepted() && drop.isAccepted();
  }
  static void SetBrowserFiles(QMimeData& mime, const std::vector<std::string>& paths) {
    const std::string payload = EncodeBrowserFiles(std::vector<fs::path>(paths.begin(), paths.end()));
    mime.setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray::fromStdString(payload));
  }
  // The next message box: its text is kept, button `button` pressed.
  void Answer(int button, QString* text = nullptr) {
    dialogs.Push([button, text](QDialog& d) {
      auto& box = dynamic_cast<MessageBoxDlg&>(d);
      if (text) *text = box.TextField()->toPlainText();
      QTest::mouseClick(box.Button(button), Qt::LeftButton);
    });
  }
};

TEST_F(WorkPagesBarTest, RowsCountersAndTheirRewriteOnUndoAndRedo) {
  Start();
  NewManualJob();
  ShowPane(Pane::kWorkPages);
  AddFiles({Write("eight.pdf", 8)});
  const std::uint32_t id = IdOf("eight.pdf");
  // The information is on by default; the button takes it off.
  ASSERT_EQ(Model().rowCount(), 1 + 6 + 8);  // path, page size, trim size, two counts, colours
  Bar().ToolBar()->UpdateButtons();
  QAction* info = Bar().ToolBar()->ButtonAction(cmd::kShowWorkFileInfo);
  ASSERT_TRUE(info && info->isEnabled());
  EXPECT_TRUE(info->isChecked());
  info->trigger();
  EXPECT_EQ(Shown().size(), 9u);
  EXPECT_EQ(Shown()[0], "eight.pdf|0 / 8");
  EXPECT_EQ(Model().index(0, 0).data(Qt::FontRole).value<QFont>().bold(), true);
  EXPECT_EQ(Model().index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
            QApplication::palette().color(QPalette::ToolTipBase));
  EXPECT_FALSE(Model().index(3, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Model().index(3, 0).data(WorkFileListModel::kIndentRole).toBool());
  EXPECT_EQ(Shown()[3], "     3|0");

  // Two placements of page 3: the file row and that page's row change,
  // rewritten in place.
  QSignalSpy resets(&Model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(&Model(), &QAbstractItemModel::dataChanged);
  Place(id, 2, 2);
  EXPECT_EQ(Shown()[0], "eight.pdf|2 / 8");
  EXPECT_EQ(Shown()[3], "     3|2");
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(changes[1][0].value<QModelIndex>().row(), 3);
  EXPECT_EQ(changes[1][1].value<QModelIndex>().row(), 3);

  changes.clear();
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Shown()[0], "eight.pdf|0 / 8");
  EXPECT_EQ(Shown()[3], "     3|0");
  EXPECT_EQ(changes.count(), 2);
  changes.clear();
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(Shown()[3], "     3|2");
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(resets.count(), 0);

  // With the information again: two screen groups make 17 rows.
  DocWorkFileRef file = Set().FindDocWorkFile(id);
  file->screens.resize(2);
  file->screens[0].Set("Cyan", 150, 15);
  file->screens[1].Set("Black", 0, 0);
  info->trigger();
  EXPECT_EQ(Model().rowCount(), 17);
  EXPECT_EQ(Shown()[8], "  Black|undefined screen");
  DocWorkFileRef found;
  int page = 0;
  EXPECT_TRUE(Bar().FindItemFile(11, found, page));
  EXPECT_EQ(found.get(), file.get());
  EXPECT_EQ(page, 2);
  EXPECT_FALSE(Bar().FindItemFile(4, found, page));

  Panes().ClearFileList();
  EXPECT_EQ(Model().rowCount(), 0);
}

// The view is told only of changed rows it shows: finding a row far from
// the last one it painted walks the whole list. A row changed out of sight
// is shown as it is now once it scrolls in.
TEST_F(WorkPagesBarTest, ARowChangedOutOfSightIsShownAsItIsWhenItScrollsIn) {
  Start();
  NewManualJob();
  ShowPane(Pane::kWorkPages);
  AddFiles({Write("long.pdf", 300)});
  const std::uint32_t id = IdOf("long.pdf");
  QApplication::processEvents();
  const int pageRow = Model().rowCount() - 300 + 250;
  ASSERT_EQ(Shown()[static_cast<std::size_t>(pageRow)], "   251|0");
  QTreeView& list = *Bar().List();
  ASSERT_FALSE(list.viewport()->rect().intersects(list.visualRect(Model().index(pageRow, 0))));

  QSignalSpy changes(&Model(), &QAbstractItemModel::dataChanged);
  Place(id, 250, 1);
  EXPECT_EQ(Shown()[0], "long.pdf|1 / 300");
  EXPECT_EQ(Shown()[static_cast<std::size_t>(pageRow)], "   251|1");
  ASSERT_EQ(changes.count(), 1) << "the file row alone is in sight";
  EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 0);

  list.scrollTo(Model().index(pageRow, 0), QAbstractItemView::PositionAtCenter);
  QApplication::processEvents();
  ASSERT_TRUE(list.viewport()->rect().intersects(list.visualRect(Model().index(pageRow, 0))));
  const QImage scrolled = list.viewport()->grab().toImage();
  Bar().UpdateFileList(1);
  list.scrollTo(Model().index(pageRow, 0), QAbstractItemView::PositionAtCenter);
  QApplication::processEvents();
  EXPECT_EQ(list.viewport()->grab().toImage(), scrolled) << "the rebuilt list shows the same";

  // In sight, a change is told.
  changes.clear();
  Place(id, 250, 1);
  EXPECT_EQ(Shown()[static_cast<std::size_t>(pageRow)], "   251|2");
  ASSERT_EQ(changes.count(), 1) << "the page row alone is in sight";
  EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), pageRow);
}

TEST_F(WorkPagesBarTest, DragsCarryEachPageOnceAndStayForTheReceivers) {
  Start();
  NewManualJob();
  ShowPane(Pane::kWorkPages);
  settings::WorkFileList_ShowInfo.Set(0);
  AddFiles({Write("a.pdf", 3), Write("b.pdf", 4)});
  const std::uint32_t a = IdOf("a.pdf"), b = IdOf("b.pdf");
  ASSERT_EQ(Shown()[4], "b.pdf|0 / 4");

  // The file row of a and two of its page rows: each page once.
  Select({0, 2, 3});
  std::unique_ptr<QMimeData> mime(Bar().StartDrag());
  ASSERT_TRUE(mime);
  const Pairs all_a{{a, 0}, {a, 1}, {a, 2}};
  EXPECT_EQ(Bar().GetDraggedPages(), all_a);
  const QByteArray payload = mime->data(QString::fromLatin1(kMimeDragWorkFiles));
  EXPECT_EQ(DecodeWorkPages(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size()))), all_a);

  // The second file's pages 2 and 3, as the layout view reads them.
  Select({6, 7});
  mime.reset(Bar().StartDrag());
  ASSERT_TRUE(mime);
  EXPECT_EQ(Bar().GetDraggedPages(), (Pairs{{b, 1}, {b, 2}}));
  EXPECT_EQ(Panes().WorkPagesSelection(),
            (std::vector<SelectedWorkPage>{{static_cast<int>(b), 1}, {static_cast<int>(b), 2}}));

  // Nothing selected: no drag, and the last drag's pages are gone.
  Select({});
  EXPECT_EQ(Bar().StartDrag(), nullptr);
  EXPECT_TRUE(Bar().GetDraggedPages().empty());
}

TEST_F(WorkPagesBarTest, FilesDroppedFromTheBrowser) {
  Start();
  NewManualJob();
  ShowPane(Pane::kWorkPages);
  // The second one's spot colour has a tint transform that divides the
  // smallest integer by -1: it is added, without an alternate for Gold.
  const std::string one = Write("one.pdf", 1), text = WriteText("plain.pdf"),
                    two = Write("two.pdf", 2, "{pop 0 0 0 -9223372036854775808 -1 idiv}");
  const std::size_t before = UndoNames().size();

  // One of three is no work file: asked; "No" adds nothing.
  QMimeData mime;
  SetBrowserFiles(mime, {one, text, two});
  QString asked;
  Answer(2, &asked);
  EXPECT_TRUE(Drop(mime));
  EXPECT_TRUE(asked.startsWith(QString::fromLatin1("You have selected files")));
  EXPECT_TRUE(asked.contains(QString::fromStdString(text)));
  EXPECT_FALSE(asked.contains(QString::fromStdString(one)));
  EXPECT_TRUE(Set().WorkFiles().empty());
  EXPECT_EQ(UndoNames().size(), before);
  // "Yes" adds the two work files as one step.
  Answer(1);
  EXPECT_TRUE(Drop(mime));
  ASSERT_EQ(Set().WorkFiles().size(), 2u);
  ASSERT_EQ(UndoNames().size(), before + 1);
  EXPECT_EQ(UndoNames().back(), "Add workfile(s)");
  EXPECT_EQ(Shown()[0], "one.pdf|0 / 1");

  // Files the document holds, non-work files alone, another process's or a
  // damaged payload: nothing asked, nothing added, no step; the non-work
  // files alone are named in a warning.
  const int asks = dialogs.Runs();
  QString refused;
  Answer(1, &refused);
  QMimeData held, others, foreign, damaged;
  SetBrowserFiles(held, {two, one});
  SetBrowserFiles(others, {text});
  std::string payload = EncodeBrowserFiles({fs::path(one)});
  const std::size_t token = payload.find(ProcessDragToken());
  ASSERT_NE(token, std::string::npos);
  payload[token] = payload[token] == 'a' ? 'b' : 'a';
  foreign.setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray::fromStdString(payload));
  damaged.setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray("x"));
  EXPECT_TRUE(Drop(held));
  EXPECT_TRUE(Drop(others));
  EXPECT_FALSE(Drop(foreign));
  EXPECT_FALSE(Drop(damaged));
  EXPECT_EQ(dialogs.Runs(), asks + 1);
  EXPECT_TRUE(refused.contains(QString::fromStdString(text)));
  EXPECT_EQ(Set().WorkFiles().size(), 2u);
  EXPECT_EQ(UndoNames().size(), before + 1);

  // A file gone since the drag started is left out.
  const std::string three = Write("three.pdf", 1);
  QMimeData gone;
  SetBrowserFiles(gone, {three});
  fs::remove(three);
  EXPECT_TRUE(Drop(gone));
  EXPECT_EQ(UndoNames().size(), before + 1);
}

// The operator's way: two files dragged from the File Browser's list make
// two blocks; two pages of the second go to a receiver; Delete takes the
// first file away as one step.
TEST_F(WorkPagesBarTest, FromTheBrowserToTheReceiversAndAway) {
  Start();
  NewManualJob();
  settings::WorkFileList_ShowInfo.Set(0);
  const std::string one = Write("one.pdf", 2), two = Write("two.pdf", 3);
  FileBrowserBar& browser = *Panes().FileBrowser();
  ASSERT_TRUE(browser.ShowFolder(folder.path()));
  QModelIndexList picked;
  for (int r = 0; r < browser.ListModel()->rowCount(); ++r) {
    const BrowserEntry* entry = browser.ListModel()->EntryAt(r);
    if (entry && (entry->path == one || entry->path == two)) picked.push_back(browser.ListModel()->index(r, 0));
  }
  ASSERT_EQ(picked.size(), 2);
  std::unique_ptr<QMimeData> files(browser.ListModel()->mimeData(picked));
  ShowPane(Pane::kWorkPages);
  const std::size_t before = UndoNames().size();
  EXPECT_TRUE(Drop(*files));
  EXPECT_EQ(Shown(), (Texts{"one.pdf|0 / 2", "     1|0", "     2|0", "two.pdf|0 / 3", "     1|0", "     2|0",
                            "     3|0"}));

  Select({5, 6});
  std::unique_ptr<QMimeData> pages(Bar().StartDrag());
  ASSERT_TRUE(pages);
  const int id = static_cast<int>(IdOf("two.pdf"));
  EXPECT_EQ(Panes().WorkPagesSelection(), (std::vector<SelectedWorkPage>{{id, 1}, {id, 2}}));

  Select({0});
  Bar().List()->setFocus();
  QTest::keyClick(Bar().List(), Qt::Key_Delete);
  EXPECT_EQ(UndoNames().size(), before + 2);
  EXPECT_EQ(UndoNames().back(), "Remove workfile(s)");
  EXPECT_EQ(Shown()[0], "two.pdf|0 / 3");

  // A file gone from the disk keeps its rows.
  fs::remove(two);
  Panes().UpdateFileList(1);
  EXPECT_EQ(Shown(), (Texts{"two.pdf|0 / 3", "     1|0", "     2|0", "     3|0"}));
}

// On a real display (the ctest entry runs it under xvfb-run on xcb), with
// real drags moved by xdotool: a File Browser row over the "Work Files" tab
// into its list adds the file; its page rows 2 and 3 over the "Run Pages"
// tab into the run list append those two pages.
TEST_F(WorkPagesBarTest, RealDragsInAndOut) {
  if (!StartOnDisplay()) GTEST_SKIP() << "needs a real display (xcb)";
  NewImpositionJob();
  settings::WorkFileList_ShowInfo.Set(0);
  const fs::path files = folder.path() / "drag";
  fs::create_directories(files);
  workfile_fixtures::WorkFile file;
  file.pages.resize(3);
  for (int p = 0; p < 3; ++p) file.pages[static_cast<std::size_t>(p)].sourcePage = p + 1;
  workfile_fixtures::WriteWorkFile((files / "dragged.pdf").string(), file);
  ShowPane(Pane::kRunPages);
  RunListCtrl& runList = *Panes().RunPages()->RunList();
  const QPoint runListAt = runList.viewport()->mapToGlobal(QPoint(runList.viewport()->width() / 2, 10));
  ShowPane(Pane::kWorkPages);
  const QPoint workListAt = Bar().List()->viewport()->mapToGlobal(QPoint(Bar().List()->viewport()->width() / 2, 10));
  const QPoint rowAt = BrowserRowOnDisplay(files);
  ASSERT_FALSE(rowAt.isNull());

  // A drag takes about three seconds on a quiet machine; the bounds only
  // guard against a hang.
  const std::unique_ptr<RealDrag> in = StartRealDrag(rowAt, Pane::kWorkPages, workListAt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Set().WorkFiles().size() == 1 && in->Ended(); }, 60000));
  ASSERT_EQ(Shown(), (Texts{"dragged.pdf|0 / 3", "     1|0", "     2|0", "     3|0"}));

  Select({2, 3});
  QWidget* viewport = Bar().List()->viewport();
  const auto page = [&] { return Bar().List()->visualRect(Model().index(2, 0)).center(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->rect().contains(page()); }, 5000)) << "the row is not in sight";
  const std::unique_ptr<RealDrag> out = StartRealDrag(viewport->mapToGlobal(page()), Pane::kRunPages, runListAt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveJob()->RunPageCount() == 2 && out->Ended(); }, 60000));
  const int id = static_cast<int>(IdOf("dragged.pdf"));
  EXPECT_EQ(Panes().WorkPagesSelection(), (std::vector<SelectedWorkPage>{{id, 1}, {id, 2}}));
  EXPECT_EQ(UndoNames(), (Texts{"Add workfile(s)", "Add run-pages"}));
}

// Damaged files (a work file cut short, a text file named .pdf, one with a
// name longer than a PDF reader takes, a work file whose second page has a
// tint function that refers to itself) dropped alone or with a good file,
// from the browser or the desktop: a warning names every bad file with the
// reason, and the damaged page of a work file; alone they add nothing; with
// a good file the question is asked and "No" adds nothing either.
TEST_F(WorkPagesBarTest, DamagedFilesDroppedAreNamed) {
  Start();
  ShowPane(Pane::kWorkPages);
  const std::string good = Write("good.pdf", 1), text = WriteText("text.pdf");
  const std::string cut = (folder.path() / "cut.pdf").string();
  {
    std::ifstream in(Write("whole.pdf", 1), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string longName = (folder.path() / "long-name.pdf").string();
  {
    workfile_fixtures::WorkFile file;
    file.pages.resize(1);
    file.pages[0].screenList.clear();
    file.pages[0].usedSeparations = {"Gold-" + std::string(123, 'x')};  // 128 bytes
    workfile_fixtures::WriteWorkFile(longName, file);
  }
  const std::string damaged = ": it is a damaged PDF file (syntax error or damaged file)",
                    tooLong = ": it holds a name longer than 127 bytes, the most a PDF reader takes: convert it again";
  const std::string loop = (folder.path() / "loop.pdf").string();
  {
    workfile_fixtures::WorkFile file;
    file.pages.resize(2);
    file.pages[1].sourcePage = 2;
    file.pages[1].spotColors = {{"CS0", "Gold", "", true}};
    workfile_fixtures::WriteWorkFile(loop, file);
  }
  const std::string loopLine = loop + ": its page 2 is damaged (invalid structure)";
  NewManualJob();
  const struct Case {
    const char* name;
    std::vector<std::string> dropped;
    bool desktop;
    std::vector<std::string> named;  // each line of the list: the file and why
    const char* startsWith;
  } cases[] = {
      {"one cut file from the browser", {cut}, false, {cut + damaged}, "The following files are not"},
      {"one text file from the desktop", {text}, true, {text + damaged}, "The following files are not"},
      {"a name too long from the browser", {longName}, false, {longName + tooLong}, "The following files are not"},
      {"a damaged page from the browser", {loop}, false, {loopLine}, "The following files are not"},
      {"all with a good file from the browser", {cut, good, text, loop}, false,
       {cut + damaged, text + damaged, loopLine}, "You have selected"},
      {"both with a good file from the desktop", {cut, good, text}, true, {cut + damaged, text + damaged},
       "You have selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    if (c.desktop) {
      QList<QUrl> urls;
      for (const std::string& p : c.dropped) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
      mime.setUrls(urls);
    } else {
      SetBrowserFiles(mime, c.dropped);
    }
    const int runs = dialogs.Runs();
    const std::size_t steps = UndoNames().size();
    QString shown;
    Answer(c.named.size() == c.dropped.size() ? 1 : 2, &shown);  // OK, or "No"
    EXPECT_TRUE(Drop(mime));
    EXPECT_EQ(dialogs.Runs(), runs + 1);
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(c.startsWith))) << shown.toStdString();
    for (const std::string& p : c.named) EXPECT_TRUE(shown.contains(QString::fromStdString(p))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QString::fromStdString(good)));
    EXPECT_TRUE(Set().WorkFiles().empty());
    EXPECT_EQ(UndoNames().size(), steps);
  }
}

// On a real display, with three documents open: a File Browser row dragged
// over the "Work Files" tab, which turns current under it, and dropped into
// its list. The document the operator works in stays active and gets the
// file; the other two are left as they were.
TEST_F(WorkPagesBarTest, RealDragOverATabKeepsTheActiveDocument) {
  if (!StartOnDisplay()) GTEST_SKIP() << "needs a real display (xcb)";
  CDocumentTESSEL& first = NewImpositionJob();
  CDocumentTESSEL& second = NewImpositionJob();
  CDocumentTESSEL& third = NewImpositionJob();
  settings::WorkFileList_ShowInfo.Set(0);
  const fs::path files = folder.path() / "drag";
  fs::create_directories(files);
  workfile_fixtures::WorkFile file;
  file.pages.resize(1);
  workfile_fixtures::WriteWorkFile((files / "dragged.pdf").string(), file);
  ShowPane(Pane::kWorkPages);
  const QPoint listAt = Bar().List()->viewport()->mapToGlobal(QPoint(Bar().List()->viewport()->width() / 2, 10));
  const QPoint rowAt = BrowserRowOnDisplay(files);
  ASSERT_FALSE(rowAt.isNull());
  // The focus is in the File Browser's list, as a click on its row left it.
  Panes().FileBrowser()->FileList()->setFocus();
  ASSERT_EQ(ActiveDocument(), &third);

  const std::unique_ptr<RealDrag> drag = StartRealDrag(rowAt, Pane::kWorkPages, listAt);
  // The drop has reached one of the documents (the bound only guards
  // against a hang: a drag takes about three seconds on a quiet machine).
  const auto added = [&] {
    std::size_t n = 0;
    for (CDocumentTESSEL* document : {&first, &second, &third}) n += document->GetLayoutSet().WorkFiles().size();
    return n;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return added() > 0 && drag->Ended(); }, 60000));
  EXPECT_EQ(ActiveDocument(), &third);
  EXPECT_EQ(third.GetLayoutSet().WorkFiles().size(), 1u);
  for (CDocumentTESSEL* other : {&first, &second}) {
    EXPECT_TRUE(other->GetLayoutSet().WorkFiles().empty());
    EXPECT_EQ(other->GetOperationCount(), 0);
  }
}

TEST_F(WorkPagesBarTest, DesktopDropsTakeLocalWorkFilesOnly) {
  Start();
  ShowPane(Pane::kWorkPages);
  const std::string one = Write("one.pdf", 1), two = Write("two.pdf", 1), text = WriteText("plain.pdf");
  fs::create_directories(folder.path() / "sub.pdf");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(one)), QUrl::fromLocalFile(QString::fromStdString(text)),
                QUrl::fromLocalFile(QString::fromStdString((folder.path() / "sub.pdf").string())),
                QUrl(QStringLiteral("https://example.com/remote.pdf")),
                QUrl::fromLocalFile(QString::fromStdString(two))});
  // No document: refused.
  EXPECT_FALSE(Drop(mime));

  NewManualJob();
  const std::size_t before = UndoNames().size();
  // The local file that is no work file is named in the question; "Yes".
  QString asked;
  Answer(1, &asked);
  EXPECT_TRUE(Drop(mime));
  EXPECT_EQ(dialogs.Runs(), 1);
  EXPECT_TRUE(asked.contains(QString::fromStdString(text)));
  EXPECT_FALSE(asked.contains(QStringLiteral("sub.pdf")));
  ASSERT_EQ(Set().WorkFiles().size(), 2u);
  EXPECT_EQ(UndoNames().size(), before + 1);
  EXPECT_NE(IdOf("one.pdf"), 0u);
  EXPECT_NE(IdOf("two.pdf"), 0u);

  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.com/remote.pdf"))});
  EXPECT_FALSE(Drop(remote));
}

// A job separated by the program that made it (2 printed pages of 3
// plates each) dropped on the pane: added by its printed pages whichever
// view the File Browser shows, each row listing all its plates; a file of
// composite pages is added by its pages as before.
TEST_F(WorkPagesBarTest, ASeparatedJobIsAddedByItsPrintedPages) {
  Start();
  NewManualJob();
  ShowPane(Pane::kWorkPages);
  workfile_fixtures::WorkFile job;
  for (int printed = 1; printed <= 2; ++printed)
    for (const char* plate : {"Cyan", "Black", "Gold"}) {
      workfile_fixtures::Page page;
      page.sourcePage = printed;
      page.plate = plate;
      page.usedSeparations = {plate};
      page.screenList.clear();
      job.pages.push_back(page);
    }
  const std::string plates = (folder.path() / "plates.pdf").string(), pages = Write("pages.pdf", 2);
  workfile_fixtures::WriteWorkFile(plates, job);
  QMimeData mime;
  SetBrowserFiles(mime, {plates, pages});
  EXPECT_TRUE(Drop(mime));
  ASSERT_EQ(Set().WorkFiles().size(), 2u);
  const DocWorkFileRef added = Set().FindDocWorkFile(IdOf("plates.pdf"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->separated, 1);
  ASSERT_EQ(added->PageCount(), 2u);
  EXPECT_EQ(Set().FindDocWorkFile(IdOf("pages.pdf"))->separated, 0);
  const Texts shown = Shown();
  ASSERT_GE(shown.size(), 4u) << ::testing::PrintToString(shown);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& row) { return row.find(" - all") != std::string::npos; }),
            2)
      << ::testing::PrintToString(shown);
}

TEST_F(WorkPagesBarTest, DeleteKeyRemovesFilesUnlessTheyArePlacedOrRun) {
  Start();
  NewImpositionJob();
  ShowPane(Pane::kWorkPages);
  settings::WorkFileList_ShowInfo.Set(0);
  AddFiles({Write("a.pdf", 2), Write("b.pdf", 2)});
  const std::uint32_t b = IdOf("b.pdf");
  ASSERT_EQ(ActiveDocument()->Execute(std::make_unique<COpAddRunListEntries>(
                &Set(), std::vector<int>{static_cast<int>(b), 1}, std::vector<int>{0}, 0)),
            1);
  const std::size_t before = UndoNames().size();
  QWidget* list = Bar().List();
  list->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), list);

  // Both files, the second with a run page: neither goes.
  Select({0, 3});
  QString said;
  Answer(1, &said);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(said, QString::fromLatin1("Cannot delete workfile, because it contains runpage(s)!"));
  EXPECT_EQ(Set().WorkFiles().size(), 2u);
  EXPECT_EQ(UndoNames().size(), before);

  // A placed page refuses too, named first.
  Place(IdOf("a.pdf"), 0, 1);
  Answer(1, &said);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(said, QString::fromLatin1("Cannot delete workfile, because it contains placed page(s)!"));
  ASSERT_TRUE(Run(cmd::kEditUndo));

  // Page rows alone delete nothing; the first file's row deletes it.
  const int asks = dialogs.Runs();
  Select({1, 2});
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Set().WorkFiles().size(), 2u);
  Select({0});
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(dialogs.Runs(), asks);
  ASSERT_EQ(Set().WorkFiles().size(), 1u);
  EXPECT_EQ(UndoNames().back(), "Remove workfile(s)");
  EXPECT_EQ(Shown()[0], "b.pdf|0 / 2");
  // Ctrl+Z on the focused list undoes it.
  list->activateWindow();
  list->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown()[0], "a.pdf|0 / 2");
}

TEST_F(WorkPagesBarTest, FirstColumnWidthsAndTheirSettings) {
  Start();
  ShowPane(Pane::kWorkPages);
  settings::PageFileList_ColumnWidth0.Set(-1);
  WorkPagesBar& bar = Bar();
  const int frame = bar.List()->width() - bar.List()->contentsRect().width();
  bar.resize(280 + frame, 300);
  bar.LayoutPane();
  EXPECT_EQ(bar.List()->columnWidth(0), 200);
  EXPECT_EQ(bar.List()->columnWidth(1), 80);
  EXPECT_EQ(settings::PageFileList_ColumnWidth0.Get(), 200);
  EXPECT_EQ(settings::PageFileList_ColumnWidth1.Get(), 80);
  // Once sized, a new width keeps them.
  bar.resize(400, 300);
  bar.LayoutPane();
  EXPECT_EQ(bar.List()->columnWidth(0), 200);
}

}  // namespace
}  // namespace tessel
