// Documents in the main window: New, Open (menu, command line, recent
// list, drop), Save As, Close and Exit with the question, the child frame's
// tab container and its labels, activation as the panes see it, and the
// hints of a flush reaching the view of every tab. Each test runs the
// program's start over a settings store in its own XDG folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QMimeData>
#include <QUrl>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/tests/TestFolder.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/MessageBoxDlg.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/app/tests/FakePanes.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/WorkFile.h"
#include "tessel/model/tests/DocumentRoundTrip.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using Calls = std::vector<std::string>;

// A view that records the hints it gets, with its tab.
class RecordingView final : public DocumentView {
public:
  RecordingView(CDocumentTESSEL& d, ViewKind kind, Calls& calls) : DocumentView(d, kind), calls_(calls) {}
  void OnUpdate(int hint, long argument) override {
    calls_.push_back("view " + std::to_string(static_cast<int>(Kind())) + " hint " + std::to_string(hint) + " " +
                     std::to_string(argument));
  }

private:
  Calls& calls_;
};

TEST_F(DocumentWindowsTest, ANewManualJobShowsItsLayoutsInTheFirstTabAndTheIndexEdit) {
  CMainFrame& frame = Start();
  // The placer bar's layout-index edit, as the placer bar puts it there.
  auto* bar = dynamic_cast<CMyToolBar*>(frame.Toolbar(FrameBar::kPlacerBar));
  ASSERT_NE(bar, nullptr);
  auto* control = new CMyToolbarSpinEdit(cmd::kLayoutIndex, 40);
  ASSERT_TRUE(bar->ReplaceButton(cmd::kLayoutIndex, control));
  ASSERT_NE(LayoutIndexEdit(&frame), nullptr);

  ASSERT_TRUE(Run(cmd::kNewManualJob));
  CChildFrame* child = Active();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(FrameCount(), 1);
  EXPECT_EQ(child->Container().count(), 1);
  EXPECT_EQ(TabText(child, 0), QStringLiteral("Layout: 1/1"));
  EXPECT_EQ(LayoutIndexEdit(&frame)->Rules().Maximum(), 1);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kLayout);
  EXPECT_EQ(frame.CurrentMenu(), MenuId::kLayout);
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Tessel1"));
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tessel1 - Tessel"));
  EXPECT_TRUE(child->isMaximized());
  EXPECT_FALSE(child->windowFlags() & Qt::WindowSystemMenuHint);
  // The client area never gets smaller than 230 x 80.
  EXPECT_EQ(child->Container().minimumSize(), QSize(230, 80));
  EXPECT_GE(child->minimumSizeHint().width(), 230);
  EXPECT_GE(child->minimumSizeHint().height(), 80);

  // A second layout, made current by an executed step: "2/2", the edit's
  // range follows, and the tab's title gains the mark; undo takes it back.
  CDocumentTESSEL& doc = child->Document();
  ASSERT_EQ(doc.Execute(std::make_unique<COpInsertLayout>(&doc.GetLayoutSet(), 1)), 1);
  EXPECT_EQ(TabText(child, 0), QStringLiteral("Layout: 2/2"));
  EXPECT_EQ(LayoutIndexEdit(&frame)->Rules().Maximum(), 2);
  EXPECT_EQ(LayoutIndexEdit(&frame)->text(), QStringLiteral("2"));
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Tessel1 *"));
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tessel1 * - Tessel"));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(TabText(child, 0), QStringLiteral("Layout: 1/1"));
  EXPECT_EQ(child->windowTitle(), QStringLiteral("Tessel1"));
}

TEST_F(DocumentWindowsTest, ANewImpositionJobOpensOnTheTemplateWithCompanionsOnlyOnTheirTab) {
  CMainFrame& frame = Start();
  ASSERT_TRUE(Run(cmd::kNewImpositionJob));
  CChildFrame* child = Active();
  ASSERT_NE(child, nullptr);
  CViewTabContainer& tabs = child->Container();
  ASSERT_EQ(tabs.count(), 3);
  EXPECT_EQ(TabText(child, 0), QStringLiteral("Layout: 1/1"));
  EXPECT_EQ(TabText(child, 1), QStringLiteral("Template"));
  EXPECT_EQ(TabText(child, 2), QStringLiteral("Imposition"));
  EXPECT_EQ(tabs.currentIndex(), 1);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kTemplate);
  EXPECT_EQ(frame.CurrentMenu(), MenuId::kTemplate);
  EXPECT_NE(dynamic_cast<CViewTemplate*>(tabs.View(1)), nullptr);
  EXPECT_NE(dynamic_cast<CViewSignatureTree*>(tabs.View(2)), nullptr);

  std::vector<QWidget*> companions;
  for (int i = 0; i < 3; ++i) {
    companions.push_back(new QWidget(&frame));
    tabs.View(i)->AddCompanion(companions.back());
  }
  const auto shown = [&] {
    std::vector<bool> out;
    for (int i = 0; i < 3; ++i) out.push_back(tabs.View(i)->CompanionsShown());
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
  for (const int tab : {0, 2, 1}) {
    tabs.setCurrentIndex(tab);
    std::vector<bool> expected(3, false);
    expected[static_cast<std::size_t>(tab)] = true;
    EXPECT_EQ(shown(), expected) << tab;
    EXPECT_EQ(companions[static_cast<std::size_t>(tab)]->isHidden(), false);
    EXPECT_EQ(frame.ActiveViewKind(), static_cast<ViewKind>(tab));
  }
}

// Activation refreshes the panes from the new document, deactivation
// empties them; the last window closing leaves no view.
TEST_F(DocumentWindowsTest, SwitchingDocumentsRefreshesThePanesAndTheLastCloseLeavesNoView) {
  CMainFrame& frame = Start();
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  CChildFrame* first = Active();
  ASSERT_TRUE(Run(cmd::kNewImpositionJob));
  CChildFrame* second = Active();
  ASSERT_NE(first, second);
  EXPECT_EQ(CTesselApp::Instance()->GetActiveLayoutSet(), &second->Document().GetLayoutSet());

  const Calls deactivate = {"clear file list", "clear screen list", "clear run list", "clear scheme tree"};
  const Calls activate = {"file list 1", "screen list 1", "run list 1 [] -1", "param controls", "binding"};
  Calls both = deactivate;
  both.insert(both.end(), activate.begin(), activate.end());
  panes.clear();
  second->Document().placerBarRefreshMask = 0;
  frame.DocumentArea()->setActiveSubWindow(first);
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(panes, both);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kLayout);
  EXPECT_EQ(first->Document().placerBarRefreshMask & 1, 1);
  EXPECT_EQ(CTesselApp::Instance()->GetActiveLayoutSet(), &first->Document().GetLayoutSet());
  panes.clear();
  frame.DocumentArea()->setActiveSubWindow(second);
  EXPECT_EQ(panes, both);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kTemplate);

  // Closing the active one activates the other; closing that one empties
  // the panes and leaves the no-document state.
  panes.clear();
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(Active(), first);
  EXPECT_EQ(panes, both);
  panes.clear();
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(panes, deactivate);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kNoView);
  EXPECT_EQ(frame.CurrentMenu(), MenuId::kNoDocument);
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tessel"));
  EXPECT_TRUE(CDocumentTESSEL::GetOpenDocuments().empty());
}

// Yes, No and Cancel at Close (also by the tab's close button) and at
// Exit: Cancel keeps the document and the program.
TEST_F(DocumentWindowsTest, TheQuestionAtCloseAndExit) {
  const std::string path = Saved("doc.tsl");
  const std::string before = Read(path);
  CMainFrame& frame = Start(path);
  const auto modify = [&] {
    CDocumentTESSEL& doc = Active()->Document();
    ASSERT_EQ(doc.Execute(std::make_unique<COpInsertLayout>(&doc.GetLayoutSet(), 1)), 1);
    ASSERT_TRUE(doc.IsModified());
  };
  ASSERT_NE(Active(), nullptr);
  modify();

  // Cancel, by the command and by the tab's close button.
  Answer(3);
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(FrameCount(), 1);
  Answer(3);
  Active()->close();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  EXPECT_EQ(FrameCount(), 1);
  EXPECT_TRUE(dialogs.Done());
  // Cancel at Exit: the program stays.
  Answer(3);
  EXPECT_FALSE(frame.close());
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(FrameCount(), 1);
  // No: closed, the file as it was.
  Answer(2);
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_EQ(Read(path), before);
  // Yes: saved under its name, then closed.
  ASSERT_NE(Windows().OpenDocumentFile(path), nullptr);
  modify();
  Answer(1);
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_NE(Read(path), before);
  const std::string saved = Read(path);
  // Exit with a modified document answered No: the program ends.
  ASSERT_NE(Windows().OpenDocumentFile(path), nullptr);
  modify();
  Answer(2);
  EXPECT_TRUE(frame.close());
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_EQ(Read(path), saved);
  EXPECT_TRUE(dialogs.Done());
}

// A save that fails keeps the old file and the document modified.
TEST_F(DocumentWindowsTest, AFailedSaveAsKeepsTheDocumentModified) {
  Start();
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  CDocumentTESSEL& doc = Active()->Document();
  ASSERT_EQ(doc.Execute(std::make_unique<COpInsertLayout>(&doc.GetLayoutSet(), 1)), 1);
  AnswerSaveAs((folder_.path() / "missing" / "x.tsl").string());
  Answer(1);  // the error's OK
  ASSERT_TRUE(Run(cmd::kFileSaveAs));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(Active()->windowTitle(), QStringLiteral("Tessel1 *"));
  EXPECT_TRUE(dialogs.Done());
}

// Bad files named on the command line, dropped or picked from the recent
// list show the model's message and leave no window; the program stays.
TEST_F(DocumentWindowsTest, BadFilesOpenNothing) {
  std::ofstream(folder_.path() / "damaged.tsl") << "LayoutDocument 3\nnonsense\n";
  const std::string damaged = (folder_.path() / "damaged.tsl").string();
  Answer(1);
  CMainFrame& frame = Start(damaged);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_EQ(frame.ActiveViewKind(), ViewKind::kNoView);

  std::filesystem::create_directory(folder_.path() / "folder.tsl");
  for (const std::string name : {"folder.tsl", "missing.tsl", "damaged.tsl"}) {
    Answer(1);
    EXPECT_EQ(Windows().OpenDocumentFile((folder_.path() / name).string()), nullptr) << name;
    EXPECT_EQ(FrameCount(), 0);
    EXPECT_TRUE(dialogs.Done()) << name;
  }
  // A recent entry that does not open any more leaves the list.
  const std::string good = Saved("good.tsl");
  ASSERT_NE(Windows().OpenDocumentFile(good), nullptr);
  ASSERT_TRUE(Run(cmd::kFileClose));
  std::filesystem::remove(good);
  ASSERT_EQ(Windows().RecentFiles().Paths().size(), 1u);
  Answer(1);
  ASSERT_TRUE(Run(cmd::kRecentFile));
  EXPECT_TRUE(Windows().RecentFiles().Paths().empty());
  EXPECT_EQ(FrameCount(), 0);
}

TEST_F(DocumentWindowsTest, DroppedDocumentsOpenAndTheRecentListSurvivesARestart) {
  const std::string a = Saved("a.tsl");
  const std::string b = Saved("b.tsl");
  CMainFrame& frame = Start();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                QUrl::fromLocalFile(QStringLiteral("/tmp/page.pdf")), QUrl(QStringLiteral("https://x/y.tsl"))});
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &drop);
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(Active()->windowTitle(), QStringLiteral("b.tsl"));

  // Nothing to open in it: refused.
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/page.pdf"))});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &refused);
  EXPECT_FALSE(refused.isAccepted());

  Start();
  EXPECT_EQ(Windows().RecentFiles().Paths(), (Calls{b, a}));
  // The File menu names them: the first in the command's place, then the
  // others after it.
  QMenu* file = nullptr;
  for (QAction* action : Frame().menuBar()->actions()) {
    if (action->menu() && action->text() == QStringLiteral("&File")) file = action->menu();
  }
  ASSERT_NE(file, nullptr);
  Q_EMIT file->aboutToShow();
  QStringList texts;
  for (QAction* action : file->actions()) texts << action->text();
  const qsizetype first = texts.indexOf(QStringLiteral("&1 b.tsl"));
  ASSERT_GE(first, 0) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(texts.value(first + 1), QStringLiteral("&2 a.tsl"));
  EXPECT_TRUE(Frame().Registry().Action(cmd::kRecentFile)->isEnabled());
  file->actions()[first + 1]->trigger();
  EXPECT_EQ(Active()->windowTitle(), QStringLiteral("a.tsl"));
}

// Every hint of a flush reaches the view of every tab, in the model's
// order, the container's label update included.
TEST_F(DocumentWindowsTest, EveryViewGetsEveryHintOfAFlushInOrder) {
  Start();
  Calls views;
  Windows().SetViewFactory([&](CDocumentTESSEL& d, const JobView* tab) -> DocumentView* {
    const ViewKind kind = !tab ? ViewKind::kLayout
                               : (*tab == JobView::kTemplate ? ViewKind::kTemplate : ViewKind::kImposition);
    return new RecordingView(d, kind, views);
  });
  ASSERT_TRUE(Run(cmd::kNewImpositionJob));
  CDocumentTESSEL& doc = Active()->Document();
  views.clear();
  doc.RequestRedraw();
  doc.RequestZoomToFit();
  doc.RequestLayoutGeometryUpdate();
  doc.RequestLayoutListUpdate();
  doc.RequestSignatureTreeUpdate(1);
  doc.RequestTemplateUpdate(6);
  doc.RequestTemplateImageUpdate();
  doc.RequestTrimBarUpdate();
  doc.FlushViewUpdates();
  Calls expected;
  for (const auto& [hint, argument] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {1, 0}, {2, 0}, {5, 1}, {6, 6}, {7, 0}, {8, 0}}) {
    for (int view = 0; view < 3; ++view)
      expected.push_back("view " + std::to_string(view) + " hint " + std::to_string(hint) + " " +
                         std::to_string(argument));
  }
  EXPECT_EQ(views, expected);
}

// tessel sample.tsl, Save As to a new name, Close, then File's first recent
// entry opens it again: the same layouts and tabs, and the file is the
// model's text of the document.
TEST_F(DocumentWindowsTest, SaveAsCloseAndReopenFromTheRecentList) {
  Start();
  const std::string sample = Saved("sample.tsl", CDocumentTESSEL::kImpositionJob);
  CMainFrame& frame = Start(sample);
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("sample.tsl - Tessel"));
  EXPECT_EQ(Active()->Container().count(), 3);
  const std::string renamed = (folder_.path() / "renamed.tsl").string();
  AnswerSaveAs(renamed);
  ASSERT_TRUE(Run(cmd::kFileSaveAs));
  EXPECT_TRUE(dialogs.Done());
  CDocumentTESSEL& doc = Active()->Document();
  EXPECT_EQ(doc.GetPathName(), renamed);
  EXPECT_EQ(Active()->windowTitle(), QStringLiteral("renamed.tsl"));
  EXPECT_EQ(Read(renamed), test::SaveToText(doc));
  const int layouts = doc.GetLayoutSet().GetLayoutCount();
  EXPECT_EQ(layouts, 2);
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(FrameCount(), 0);

  ASSERT_TRUE(Run(cmd::kRecentFile));
  ASSERT_NE(Active(), nullptr);
  CDocumentTESSEL& again = Active()->Document();
  EXPECT_EQ(again.GetPathName(), renamed);
  EXPECT_EQ(again.GetLayoutSet().GetLayoutCount(), layouts);
  EXPECT_EQ(Active()->Container().count(), 3);
  EXPECT_EQ(TabText(Active(), 0), QStringLiteral("Layout: 1/2"));
  EXPECT_EQ(Read(renamed), test::SaveToText(again));
  EXPECT_EQ(Windows().RecentFiles().Paths().front(), renamed);
}

// Save As to a name that is there but is no file: a device node, a FIFO
// or a link to one is refused with the save's own message before the
// question whether to replace it, and the dialog stays open; the node
// stays a node. A link to a regular file is saved through.
TEST_F(DocumentWindowsTest, SaveAsRefusesTargetsThatAreNoFilesBeforeAsking) {
  Start();
  const std::string sample = Saved("sample.tsl");
  Start(sample);
  ASSERT_NE(Active(), nullptr);
  const std::filesystem::path dir = folder_.path() / "no-files";
  std::filesystem::create_directories(dir);
  const std::filesystem::path node = dir / "node.tsl", fifo = dir / "fifo.tsl", plain = dir / "plain.tsl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const bool nodes = ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (!nodes) std::printf("[ NOTE     ] device nodes left out: mknod is not permitted here\n");
  std::ofstream(plain) << "old";
  std::filesystem::create_symlink(fifo, dir / "to-fifo.tsl");
  std::filesystem::create_symlink("plain.tsl", dir / "to-plain.tsl");
  std::vector<std::filesystem::path> refused = {fifo, dir / "to-fifo.tsl"};
  if (nodes) {
    std::filesystem::create_symlink(node, dir / "to-node.tsl");
    refused.insert(refused.end(), {node, dir / "to-node.tsl"});
  }
  auto kind = [](const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  for (const std::filesystem::path& target : refused) {
    SCOPED_TRACE(target.string());
    const auto before = kind(target);
    bool stayedOpen = false;
    std::string message;
    dialogs.Push([&](QDialog& d) {
      auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(target.string()));
      QMetaObject::invokeMethod(&d, "accept");
      stayedOpen = d.isVisible() && d.result() != QDialog::Accepted;
      d.done(QDialog::Rejected);
    });
    dialogs.Push([&](QDialog& d) {  // the message, with no question before it
      auto* box = dynamic_cast<MessageBoxDlg*>(&d);
      ASSERT_NE(box, nullptr);
      message = box->TextField()->toPlainText().toStdString();
      d.done(1);
    });
    Run(cmd::kFileSaveAs);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(message, "Cannot save the layout document \"" + target.string() + "\": it is not a file");
    EXPECT_EQ(kind(target), before);
    EXPECT_EQ(Active()->Document().GetPathName(), sample);
  }
  AnswerSaveAs((dir / "to-plain.tsl").string());
  ASSERT_TRUE(Run(cmd::kFileSaveAs));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-plain.tsl"));
  EXPECT_EQ(Read(plain.string()), test::SaveToText(Active()->Document()));
}

// With the focus in a pane the document area may count no window as
// current (the program's window activated while a pane held the focus):
// the document window activated last still takes its commands, and Save
// writes the document.
TEST_F(DocumentWindowsTest, TheDocumentKeepsItsCommandsWhileAPaneHasTheFocus) {
  Start();
  const std::string sample = Saved("sample.tsl");
  CMainFrame& frame = Start(sample);
  ASSERT_NE(Active(), nullptr);
  frame.show();
  QApplication::setActiveWindow(&frame);
  frame.PaneTabs()->tabBar()->setFocus();
  frame.DocumentArea()->setActiveSubWindow(nullptr);
  ASSERT_EQ(frame.DocumentArea()->currentSubWindow(), nullptr);
  EXPECT_EQ(frame.ActiveChildFrame(), static_cast<ChildFrameLink*>(Active()));
  // Escape in the pane reaches the document window's Escape handling.
  QTest::keyClick(frame.PaneTabs()->tabBar(), Qt::Key_Escape);
  CDocumentTESSEL& doc = Active()->Document();
  ASSERT_TRUE(Run(cmd::kRotateLayout));
  EXPECT_TRUE(doc.IsModified());
  ASSERT_TRUE(Run(cmd::kFileSave));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(Read(sample), test::SaveToText(doc));
}

// The program's windows show the program's icon: the main window, and
// each document window once Cascade shows them as windows (never the
// toolkit's logo); the document tabs stay without icons.
TEST_F(DocumentWindowsTest, TheWindowsShowTheProgramsIcon) {
  CMainFrame& frame = Start();
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  QApplication::processEvents();
  const auto image = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
  const QImage program = image(ProgramIcon());
  ASSERT_FALSE(program.isNull());
  // Not a blank square: the sheet and its pages differ in colour.
  EXPECT_NE(program.pixelColor(16, 10), program.pixelColor(16, 22));
  EXPECT_EQ(image(frame.windowIcon()), program);
  QTabBar* tabs = frame.DocumentArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) EXPECT_TRUE(tabs->tabIcon(i).isNull()) << i;
  ASSERT_TRUE(Run(cmd::kWindowCascade));
  QApplication::processEvents();
  const QList<QMdiSubWindow*> windows = frame.DocumentArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  for (QMdiSubWindow* window : windows) {
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(image(window->windowIcon()), program);
  }
}

// ---- A job whose work file changed after it was saved ----

class ChangedWorkFileTest : public DocumentWindowsTest {
protected:
  // A manual job with every page of the work file dropped from the desktop
  // on its layout, saved as `name` through Save As and closed.
  std::string SavedJobPlacing(const std::string& work, const std::string& name, int pages) {
    auto* view = dynamic_cast<CViewPlacer*>(ShowNewManualJob());
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    QWidget* client = view->Client();
    const QPoint at = client->rect().center();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(work))});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &drop);
    EXPECT_EQ(PlacedPages(view->GetDocument().GetLayoutSet()), pages);
    const std::string path = (folder_.path() / name).string();
    AnswerSaveAs(path);
    EXPECT_TRUE(Run(cmd::kFileSaveAs));
    EXPECT_TRUE(Run(cmd::kFileClose));
    EXPECT_EQ(FrameCount(), 0);
    return path;
  }
  static int PlacedPages(const CPageLayoutSet& set) {
    int count = 0;
    for (int i = 0; i < set.GetLayoutCount(); ++i)
      for (const ElementRef& e : set.GetLayout(i)->OwnElements())
        count += dynamic_cast<const CPageElement*>(e.get()) != nullptr;
    return count;
  }
  // The next dialog is the program's message box: its text goes to `text`
  // and OK closes it.
  void KeepMessage(std::string& text) {
    dialogs.Push([&text](QDialog& d) {
      auto* box = dynamic_cast<MessageBoxDlg*>(&d);
      ASSERT_NE(box, nullptr);
      text = box->TextField()->toPlainText().toStdString();
      d.done(1);
    });
  }
  static std::string Copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }

  const std::string advice = "\nPut back the work file the job was made with, then open the job again.";
};

// Both pages of a two-page work file placed in a manual job, the job saved,
// a one-page work file copied over the work file, the job closed: opening
// it again from the recent list, the command line or File Open names the
// work file and the page it no longer holds, and opens nothing. The job
// file is whole and stays as it was; with the work file put back it opens.
TEST_F(ChangedWorkFileTest, AWorkFileThatLostAPlacedPageIsNamedWhereverTheJobIsOpened) {
  workfile_fixtures::WorkFile two, one;
  two.pages.resize(2);
  one.pages.resize(1);
  const std::string work = test::WriteWorkFixture(folder_.path(), "work", two);
  const std::string original = Copy(work, (folder_.path() / "original.pdf").string());
  const std::string shorter = test::WriteWorkFixture(folder_.path(), "shorter", one);
  const std::string job = SavedJobPlacing(work, "job-d.tsl", 2);
  ASSERT_FALSE(job.empty());
  const std::string saved = Read(job);
  Copy(shorter, work);
  const std::string expected = "The work file \"" + CanonicalWorkFilePath(work) +
                               "\" no longer holds page 2, which the job \"" + job +
                               "\" places: the file now has 1 page." + advice;

  std::string recent, commandLine, fileOpen;
  KeepMessage(recent);
  ASSERT_TRUE(Run(cmd::kRecentFile));
  EXPECT_EQ(recent, expected);
  EXPECT_EQ(FrameCount(), 0);

  KeepMessage(commandLine);
  Start(job);
  EXPECT_EQ(commandLine, expected);
  EXPECT_EQ(FrameCount(), 0);

  AnswerSaveAs(job);  // the file name typed into the Open dialog
  KeepMessage(fileOpen);
  ASSERT_TRUE(Run(cmd::kFileOpen));
  EXPECT_EQ(fileOpen, expected);
  EXPECT_EQ(FrameCount(), 0);
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(Read(job), saved);

  Copy(original, work);
  ASSERT_NE(Windows().OpenDocumentFile(job), nullptr);
  EXPECT_EQ(PlacedPages(Active()->Document().GetLayoutSet()), 2);
}

// The work file gone, or replaced by a file that does not open as a work
// file: the message names it and gives the reason the Work Files list
// gives, not a syntax error in the job.
TEST_F(ChangedWorkFileTest, AWorkFileThatNoLongerOpensIsNamedWithItsReason) {
  workfile_fixtures::WorkFile one;
  one.pages.resize(1);
  const std::string work = test::WriteWorkFixture(folder_.path(), "work", one);
  const std::string original = Copy(work, (folder_.path() / "original.pdf").string());
  test::RawWorkFile encrypted;
  encrypted.trailer += " /Encrypt << /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>";
  test::RawWorkFile unstamped;
  unstamped.stamp = false;
  const std::string damaged = (folder_.path() / "damaged.pdf").string();
  std::ofstream(damaged) << "%PDF-1.4\nnot a work file\n";
  const std::string postscript = (folder_.path() / "page.ps").string();
  std::ofstream(postscript) << "%!PS\nshowpage\n";
  const struct {
    const char* name;
    std::string replacement;  // empty: the file is removed
    std::string reason;
  } cases[] = {
      {"missing", "", "the file does not exist"},
      {"damaged", damaged, "it is a damaged PDF file ("},
      {"encrypted", test::WriteRawWorkFile(folder_.path(), "encrypted", encrypted),
       "it is encrypted; decrypt it first."},
      {"a PDF never converted", test::WriteRawWorkFile(folder_.path(), "plain", unstamped),
       "it is a PDF file, not a work file: convert it with q5 first."},
      {"PostScript", postscript, "it is a PostScript file: convert it with q5 first."},
  };
  const std::string job = SavedJobPlacing(work, "job.tsl", 1);
  ASSERT_FALSE(job.empty());
  const std::string named = CanonicalWorkFilePath(work);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.replacement.empty())
      std::filesystem::remove(work);
    else
      Copy(c.replacement, work);
    std::string message;
    KeepMessage(message);
    EXPECT_EQ(Windows().OpenDocumentFile(job), nullptr);
    EXPECT_TRUE(dialogs.Done());
    const std::string head = "The work file \"" + named + "\" of the job \"" + job + "\" cannot be opened: " + c.reason;
    EXPECT_EQ(message.substr(0, head.size()), head) << message;
    EXPECT_TRUE(message.ends_with("." + advice)) << message;
    EXPECT_EQ(FrameCount(), 0);
    Copy(original, work);
  }
}

}  // namespace
}  // namespace tessel
