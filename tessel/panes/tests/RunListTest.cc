// The Run Pages pane's run list on a job document in the main window: the
// rows, tab label and selection a refresh shows; the keys; reordering by
// mouse (with Esc and auto-scroll); the context menu's commands and the
// Insert Blank Pages dialog; drops of Work Files pages, browser files and
// desktop files from hand-built drag data. The undo list is the oracle of
// what each gesture built.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QProcess>
#include <QTableView>
#include <QTabBar>
#include <QUrl>
#include <fstream>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/RunListCtrl.h"
#include "tessel/panes/bars/RunPagesBar.h"
#include "tessel/panes/bars/TrimPositionGroup.h"
#include "tessel/panes/dialogs/CustomRunpageDlg.h"
#include "tessel/panes/dialogs/InsertBlankDlg.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tessel/panes/tests/OnePageSheetJob.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Rows = std::vector<int>;

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// Sends the drag's enter and drop to the list as a drop from outside would
// come; whether the drop was taken.
bool SendDrop(RunListCtrl* list, const QMimeData& data, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &drop);
  return drop.isAccepted();
}

class RunListTest : public test::PaneWindowTest {
protected:
  RunPagesBar& Pane() { return *Panes().RunPages(); }
  RunListCtrl& List() { return *Pane().RunList(); }
  CPageLayoutSet& Set() { return ActiveDocument()->GetLayoutSet(); }

  CDocumentTESSEL& OpenJob() { return OpenJobWithPane(tessel::Pane::kRunPages); }
  // A work file of `pages` pages written as folder/name.pdf; page i is
  // filled with the grey grays[i] when given.
  std::string WriteFile(const std::string& name, int pages, const std::vector<double>& grays = {}) {
    workfile_fixtures::WorkFile file;
    file.pages.resize(static_cast<std::size_t>(pages));
    for (std::size_t i = 0; i < file.pages.size(); ++i) {
      file.pages[i].sourcePage = static_cast<int>(i) + 1;
      if (i < grays.size()) file.pages[i].content = common::FormatShortest(grays[i]) + " g 0 0 595.28 841.89 re f";
    }
    return test::WriteWorkFixture(folder.path(), name, file);
  }
  // The file in the document under `id`, its pages put into the run list
  // as a job read from a file would hold them, and the list refreshed.
  void HoldPages(std::uint32_t id, int pages, int blanks = 0) {
    ASSERT_TRUE(Set().AddWorkFile(WriteFile("file" + std::to_string(id), pages), id, 0));
    std::vector<int> pairs;
    for (int i = 0; i < pages; ++i) pairs.insert(pairs.end(), {static_cast<int>(id), i});
    ActiveJob()->InsertRunPages(pairs, -1);
    if (blanks) ActiveJob()->InsertBlankRunPages(ActiveJob()->RunPageCount(), blanks);
    Refresh();
  }
  void Refresh(const Rows& selection = {}, int focus = -1) {
    ActiveDocument()->RequestRunListUpdate(1, selection, focus);
    ActiveDocument()->FlushViewUpdates();
  }
  // The run list as (work-file id, page) pairs, blanks as (0, page).
  std::vector<std::pair<std::uint32_t, int>> RunOrder() {
    std::vector<std::pair<std::uint32_t, int>> order;
    for (const RunPageRef& page : ActiveJob()->RunPages()) order.emplace_back(page->WorkFileId(), page->Page());
    return order;
  }
  RunPage* RunPageAt(int row) { return ActiveJob()->RunPages()[static_cast<std::size_t>(row)].get(); }
  std::string Cell(int row, int column) { return List().Model().index(row, column).data().toString().toStdString(); }
  std::string TabText() {
    return Frame().PaneTabs()->tabText(static_cast<int>(tessel::Pane::kRunPages)).toStdString();
  }
  QPoint RowPoint(int row, bool lower) {
    const QRect r = List().visualRect(List().Model().index(row, 1));
    return QPoint(r.center().x(), lower ? r.bottom() - 1 : r.top() + 1);
  }
  // Press on a row, move over `to` (upper or lower half), release or Esc.
  void DragRows(int from, int to, bool lower, bool cancel = false) {
    QWidget* port = List().viewport();
    const QPoint start = RowPoint(from, false);
    Mouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Mouse(port, QEvent::MouseMove, start + QPoint(0, 2 * QApplication::startDragDistance()), Qt::NoButton,
          Qt::LeftButton);
    Mouse(port, QEvent::MouseMove, RowPoint(to, lower), Qt::NoButton, Qt::LeftButton);
    if (cancel) {
      EXPECT_TRUE(List().Dragging());
      QTest::keyClick(&List(), Qt::Key_Escape);
      EXPECT_FALSE(List().Dragging());
    }
    Mouse(port, QEvent::MouseButtonRelease, RowPoint(to, lower), Qt::LeftButton, Qt::NoButton);
  }
  // Runs a context-menu command as the menu does, after its states.
  void Command(int command) {
    Pane().UpdateMenuStates();
    QAction* action = Pane().MenuAction(command);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
  }
  bool Enabled(int command) {
    Pane().UpdateMenuStates();
    return Pane().MenuAction(command)->isEnabled();
  }
};

// 12 run pages: the tab label, the number and page columns with " *" and
// "<blank>", a selection naming rows beyond the list, and the window's
// deactivation clearing the list.
TEST_F(RunListTest, RowsTabLabelSelectionAndClear) {
  OpenJob();
  HoldPages(7, 10, 2);
  RunPageParams custom;
  custom.trimMode = 1;
  RunPageAt(2)->SetCustomParams(&custom);
  Refresh({1, 11, 12, 40}, 11);
  EXPECT_EQ(TabText(), "Run Pages [12]");
  ASSERT_EQ(List().Model().rowCount(), 12);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(2, 0), "3 *");
  EXPECT_EQ(Cell(0, 1), "file7 . 1");
  EXPECT_EQ(Cell(9, 1), "file7 . 10");
  EXPECT_EQ(Cell(10, 1), "<blank>");
  EXPECT_EQ(List().model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nr."));
  EXPECT_EQ(List().model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Page"));
  // First shown: a tenth of the list for the numbers, the rest for pages.
  const int width = List().viewport()->width();
  EXPECT_GT(width, 100);
  EXPECT_EQ(List().columnWidth(0), width / 10);
  EXPECT_EQ(List().columnWidth(1), width - width / 10);
  EXPECT_EQ(settings::RunList_ColumnWidth0.Get(), width / 10);
  std::vector<int> selected;
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{1, 11}));
  EXPECT_EQ(List().FocusRow(), 11);

  // A rewrite touches only the cells that changed.
  RunPageAt(2)->SetCustomParams(nullptr);
  ActiveDocument()->RequestRunListUpdate(0, {2}, 2);
  ActiveDocument()->FlushViewUpdates();
  EXPECT_EQ(Cell(2, 0), "3");
  EXPECT_EQ(List().Model().LastRewrittenCells(), 1);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, Rows{2});

  // Another window active (a manual job has no run list): nothing shown.
  NewManualJob();
  EXPECT_EQ(TabText(), "Run Pages");
  EXPECT_EQ(List().Model().rowCount(), 0);
}

// Ctrl+Up and Ctrl+Down at the ends do nothing; inside they move one
// place; Delete (through the panes' key table) removes the selection.
TEST_F(RunListTest, KeysMoveAndRemove) {
  OpenJob();
  HoldPages(3, 4);
  List().setFocus();
  Refresh({0}, 0);
  QTest::keyClick(&List(), Qt::Key_Up, Qt::ControlModifier);
  Refresh({3}, 3);
  QTest::keyClick(&List(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_TRUE(UndoNames().empty());

  QTest::keyClick(&List(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(UndoNames(), (Names{"Move up run-pages"}));
  EXPECT_EQ(RunOrder()[2], std::make_pair(3u, 3));
  std::vector<int> selected;
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, Rows{2});  // the selection follows the page
  QTest::keyClick(&List(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(RunOrder()[3], std::make_pair(3u, 3));

  Refresh({0, 1}, 1);
  List().setFocus();
  QTest::keyClick(&List(), Qt::Key_Delete);
  EXPECT_EQ(UndoNames().back(), "Remove run-pages");
  EXPECT_EQ(RunOrder(), (std::vector<std::pair<std::uint32_t, int>>{{3u, 2}, {3u, 3}}));
  EXPECT_EQ(TabText(), "Run Pages [2]");
  // Nothing selected: Delete builds nothing.
  Refresh({}, -1);
  List().setFocus();
  const std::size_t steps = UndoNames().size();
  QTest::keyClick(&List(), Qt::Key_Delete);
  EXPECT_EQ(UndoNames().size(), steps);
}

// Press, move and release: one "Reorder run-pages"; dropped inside its own
// block nothing happens; Esc cancels; a plain click on a selected row
// selects that row alone.
TEST_F(RunListTest, ReorderByMouse) {
  OpenJob();
  HoldPages(5, 8);
  using Order = std::vector<std::pair<std::uint32_t, int>>;
  // Rows 1 and 5 dropped over the upper half of row 3: they go to 2 and 3.
  Refresh({1, 5}, 5);
  DragRows(5, 3, false);
  EXPECT_FALSE(List().Dragging());
  EXPECT_EQ(UndoNames(), (Names{"Reorder run-pages"}));
  EXPECT_EQ(RunOrder(), (Order{{5, 0}, {5, 2}, {5, 1}, {5, 5}, {5, 3}, {5, 4}, {5, 6}, {5, 7}}));
  std::vector<int> selected;
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{2, 3}));

  // The block 2..3 over the lower half of row 3 (index 4): unchanged.
  DragRows(2, 3, true);
  EXPECT_EQ(UndoNames().size(), 1u);
  // Over the lower half of row 6 (index 7): the block starts at 5.
  DragRows(2, 6, true);
  EXPECT_EQ(UndoNames().size(), 2u);
  EXPECT_EQ(RunOrder()[5], std::make_pair(5u, 1));
  EXPECT_EQ(RunOrder()[6], std::make_pair(5u, 5));

  // Esc: no step, and the selection as it was.
  DragRows(5, 0, false, true);
  EXPECT_EQ(UndoNames().size(), 2u);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{5, 6}));
  EXPECT_EQ(List().InsertionIndex(), -1);

  // A click without a move: row 6 alone.
  QWidget* port = List().viewport();
  Mouse(port, QEvent::MouseButtonPress, RowPoint(6, false), Qt::LeftButton, Qt::LeftButton);
  Mouse(port, QEvent::MouseButtonRelease, RowPoint(6, false), Qt::LeftButton, Qt::NoButton);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, Rows{6});
  EXPECT_EQ(UndoNames().size(), 2u);
}

// While dragging below the rows the 50 ms timer scrolls down, above them
// up; over a row it stays; the timer lives only during the drag. The test
// waits for the rows scrolled, or for the timer's ticks, never for a time:
// a busy machine runs fewer ticks in one.
TEST_F(RunListTest, AutoScrollWhileDragging) {
  OpenJob();
  HoldPages(9, 1, 199);
  Refresh({0}, 0);
  QWidget* port = List().viewport();
  const QPoint start = RowPoint(0, false);
  Mouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  Mouse(port, QEvent::MouseMove, start + QPoint(0, 2 * QApplication::startDragDistance()), Qt::NoButton,
        Qt::LeftButton);
  ASSERT_TRUE(List().Dragging());
  EXPECT_TRUE(List().ScrollTimer().isActive());
  EXPECT_EQ(List().TopRow(), 0);
  int ticks = 0;
  const QObject counting;
  QObject::connect(&List().ScrollTimer(), &QTimer::timeout, &counting, [&] { ++ticks; });
  // The bounds only guard against a hang: a tick comes every 50 ms.
  constexpr int kGuard = 5000;
  Mouse(port, QEvent::MouseMove, QPoint(20, port->height() + 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(List().InsertionIndex(), -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return List().TopRow() >= 3; }, kGuard)) << "scrolled down to " << List().TopRow();
  const int scrolled = List().TopRow();
  // Over a row: three ticks more, and no more scrolling.
  Mouse(port, QEvent::MouseMove, QPoint(20, port->height() / 2), Qt::NoButton, Qt::LeftButton);
  const int over = ticks;
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= over + 3; }, kGuard));
  EXPECT_EQ(List().TopRow(), scrolled);
  Mouse(port, QEvent::MouseMove, QPoint(20, -10), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return List().TopRow() < scrolled; }, kGuard)) << "scrolled up to " << List().TopRow();
  // Released over no row: no step.
  Mouse(port, QEvent::MouseButtonRelease, QPoint(20, -10), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(List().ScrollTimer().isActive());
  EXPECT_TRUE(UndoNames().empty());
}

// A list longer than its height (its vertical scroll bar narrows the
// rows): a right click on the page column of a row, with its context
// menu, and a drag of that row by its page never scroll it sideways: the
// "Nr." column stays in sight.
TEST_F(RunListTest, TheNumberColumnStaysInSight) {
  OpenJob();
  HoldPages(9, 1, 199);
  Refresh({}, -1);
  QWidget* port = List().viewport();
  QScrollBar* sideways = List().horizontalScrollBar();
  // The list is laid out as events run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->maximum() > 0; }, 5000))
      << "the columns are as wide as the list without its scroll bar";
  const auto inSight = [&](const char* step) {
    SCOPED_TRACE(step);
    QApplication::processEvents();
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_EQ(List().visualRect(List().Model().index(List().TopRow(), 0)).left(), 0);
  };
  // The row chosen by its number, then the context menu over its page.
  const auto row = [&](int r) { return RowPoint(r, false).y(); };
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(5, row(3)));
  const QPoint rightEdge(port->width() - 2, row(3));
  Mouse(port, QEvent::MouseButtonPress, rightEdge, Qt::RightButton, Qt::RightButton);
  Mouse(port, QEvent::MouseButtonRelease, rightEdge, Qt::RightButton, Qt::NoButton);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, rightEdge, port->mapToGlobal(rightEdge));
  QApplication::sendEvent(port, &menu);
  auto* shown = Pane().findChild<QMenu*>(QStringLiteral("RunListMenu"));
  ASSERT_NE(shown, nullptr);
  shown->hide();
  inSight("context menu");

  // The row chosen by its number again, then dragged by its page three
  // rows down and back to its place.
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(5, row(3)));
  const QPoint start(port->width() - 2, row(3));
  Mouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  Mouse(port, QEvent::MouseMove, start + QPoint(0, 2 * QApplication::startDragDistance()), Qt::NoButton,
        Qt::LeftButton);
  Mouse(port, QEvent::MouseMove, QPoint(port->width() - 2, row(6)), Qt::NoButton, Qt::LeftButton);
  inSight("dragging");
  Mouse(port, QEvent::MouseMove, start, Qt::NoButton, Qt::LeftButton);
  Mouse(port, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
  inSight("dragged back");
}

// The selection commands change the list alone; the commands that need a
// selection are disabled without one.
TEST_F(RunListTest, SelectionCommandsAndStates) {
  OpenJob();
  // An empty list: blanks may go in, nothing else needs doing.
  EXPECT_TRUE(Enabled(RunPagesBar::kInsertBlank));
  EXPECT_FALSE(Enabled(RunPagesBar::kRemovePages));
  HoldPages(4, 5);
  EXPECT_FALSE(Enabled(RunPagesBar::kInsertBlank));
  EXPECT_FALSE(Enabled(RunPagesBar::kCustomSettings));
  EXPECT_FALSE(Enabled(RunPagesBar::kRemoveCustom));
  std::vector<int> selected;
  Command(RunPagesBar::kSelectOdd);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{0, 2, 4}));
  Command(RunPagesBar::kSelectEven);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{1, 3}));
  Command(RunPagesBar::kSelectAll);
  Pane().GetSelectedIndices(selected);
  EXPECT_EQ(selected, (Rows{0, 1, 2, 3, 4}));
  EXPECT_TRUE(Enabled(RunPagesBar::kInsertBlank));
  EXPECT_TRUE(UndoNames().empty());
  Command(RunPagesBar::kRemovePages);
  EXPECT_EQ(UndoNames(), Names{"Remove run-pages"});
  // The menu has no entry for the name-prefix selection.
  EXPECT_EQ(Pane().MenuAction(32949), nullptr);
}

// Insert blank pages through the dialog: the offer from the selection, the
// answer's index ("before" and "after"), the count, an empty list.
TEST_F(RunListTest, InsertBlankPages) {
  OpenJob();
  Command(RunPagesBar::kInsertBlank);  // empty list
  // No step given: the scripted runner answers with no OK.
  EXPECT_TRUE(UndoNames().empty());
  dialogs.Push([](QDialog& d) {
    auto& dlg = dynamic_cast<CDlgInsertBlank&>(d);
    EXPECT_EQ(dlg.PageEdit()->text(), QStringLiteral("1"));
    dlg.Where()->setCurrentIndex(1);
    dlg.PageEdit()->setText(QStringLiteral("5"));  // beyond 1: brought back
    d.accept();
  });
  Command(RunPagesBar::kInsertBlank);
  EXPECT_EQ(UndoNames(), Names{"Insert blank run-pages"});
  EXPECT_EQ(ActiveJob()->RunPageCount(), 1);

  ASSERT_TRUE(Set().AddWorkFile(WriteFile("ten", 10), 8, 0));
  std::vector<int> pairs;
  for (int i = 0; i < 9; ++i) pairs.insert(pairs.end(), {8, i});
  ActiveJob()->InsertRunPages(pairs, -1);
  Refresh({3, 6}, 3);
  // Index 3 of ten: page 4; "after" with a count of 2 puts two blanks at 4.
  dialogs.Push([](QDialog& d) {
    auto& dlg = dynamic_cast<CDlgInsertBlank&>(d);
    EXPECT_EQ(dlg.PageEdit()->text(), QStringLiteral("4"));
    EXPECT_EQ(dlg.CountEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(dlg.Where()->currentIndex(), 0);
    dlg.Where()->setCurrentIndex(1);
    dlg.CountEdit()->setText(QStringLiteral("2"));
    d.accept();
  });
  Command(RunPagesBar::kInsertBlank);
  ASSERT_EQ(ActiveJob()->RunPageCount(), 12);
  EXPECT_EQ(Cell(4, 1), "<blank>");
  EXPECT_EQ(Cell(5, 1), "<blank>");
  EXPECT_EQ(Cell(3, 1), "ten . 3");
  EXPECT_EQ(Cell(6, 1), "ten . 4");
}

// The dialog on its own: the index answered for "before" and "after", the
// count's range (0 becomes 1, 250 stays) and the page's range.
TEST_F(RunListTest, InsertBlankDialogAnswers) {
  Start();
  struct Case {
    int index, largest;
    const char* page;
    int where;
    const char* count;
    int wantIndex, wantCount;
  };
  const Case cases[] = {
      {3, 9, "", 0, "", 3, 1},     {3, 9, "", 1, "", 4, 1},      {3, 9, "12", 1, "250", 10, 250},
      {0, 0, "3", 1, "0", 1, 1},   {0, 0, "", 0, "120000", 0, CDlgInsertBlank::kMaxCount},
  };
  for (const Case& c : cases) {
    int index = c.index, count = 1;
    CDlgInsertBlank dlg(&index, &count, c.largest);
    EXPECT_EQ(dlg.PageEdit()->text(), QString::number(c.index + 1));
    if (*c.page) dlg.PageEdit()->setText(QString::fromLatin1(c.page));
    if (*c.count) dlg.CountEdit()->setText(QString::fromLatin1(c.count));
    dlg.Where()->setCurrentIndex(c.where);
    dlg.accept();
    EXPECT_EQ(index, c.wantIndex) << c.page << " " << c.where;
    EXPECT_EQ(count, c.wantCount) << c.count;
  }
  // Cancel leaves the caller's values.
  int index = 2, count = 3;
  CDlgInsertBlank dlg(&index, &count, 5);
  dlg.CountEdit()->setText(QStringLiteral("9"));
  dlg.reject();
  EXPECT_EQ(index, 2);
  EXPECT_EQ(count, 3);
}

// Custom settings start from the first selected page's own record; OK
// gives every selected page a copy; removing them falls back to the
// defaults.
TEST_F(RunListTest, CustomSettingsAndRemoval) {
  OpenJob();
  HoldPages(6, 5);
  RunPageParams own;
  own.trimMode = 2;
  own.oddTrimLeft = 4;
  RunPageAt(3)->SetCustomParams(&own);
  Refresh({1, 3, 4}, 1);
  dialogs.Push([](QDialog& d) {
    auto& dlg = dynamic_cast<CDlgCustomRunpage&>(d);
    EXPECT_EQ(dlg.Working().trimMode, 2);
    EXPECT_DOUBLE_EQ(dlg.Working().oddTrimLeft, 4);
    dlg.DisableShinglingCheck()->click();
    d.accept();
  });
  Command(RunPagesBar::kCustomSettings);
  EXPECT_EQ(UndoNames().size(), 1u);
  for (int row : {1, 3, 4}) {
    const RunPageParams* params = RunPageAt(row)->CustomParams();
    ASSERT_NE(params, nullptr) << row;
    EXPECT_EQ(params->disableShingling, 1);
    EXPECT_EQ(params->trimMode, 2);
    EXPECT_EQ(Cell(row, 0), std::to_string(row + 1) + " *");
  }
  EXPECT_EQ(Cell(0, 0), "1");
  // None of the selection has its own record: the defaults start.
  Refresh({0}, 0);
  dialogs.Push([](QDialog& d) {
    EXPECT_EQ(dynamic_cast<CDlgCustomRunpage&>(d).Working().trimMode, RunPageParams().trimMode);
    d.reject();
  });
  Command(RunPagesBar::kCustomSettings);
  EXPECT_EQ(UndoNames().size(), 1u);
  EXPECT_TRUE(List().hasFocus() || !List().isActiveWindow());

  Refresh({3, 4}, 3);
  Command(RunPagesBar::kRemoveCustom);
  EXPECT_EQ(UndoNames().size(), 2u);
  EXPECT_EQ(RunPageAt(3)->CustomParams(), nullptr);
  EXPECT_NE(RunPageAt(1)->CustomParams(), nullptr);
  EXPECT_EQ(Cell(3, 0), "4");
}

// Work Files pages go to the end wherever they are dropped, in one step;
// a payload of another program or pages the document lacks are refused.
TEST_F(RunListTest, DropsOfWorkFilesPages) {
  OpenJob();
  HoldPages(11, 3);
  QMimeData pages;
  const std::string payload = EncodeWorkPages({{11, 2}, {11, 0}});
  pages.setData(QString::fromLatin1(kMimeDragWorkFiles), QByteArray::fromStdString(payload));
  EXPECT_TRUE(SendDrop(&List(), pages, RowPoint(1, true)));
  EXPECT_EQ(UndoNames(), Names{"Add run-pages"});
  using Order = std::vector<std::pair<std::uint32_t, int>>;
  EXPECT_EQ(RunOrder(), (Order{{11, 0}, {11, 1}, {11, 2}, {11, 2}, {11, 0}}));
  EXPECT_EQ(TabText(), "Run Pages [5]");

  // Another token, pages of a file the document does not hold, bytes that
  // are no payload, and a payload of no format the list takes.
  std::string foreign = payload;
  foreign[foreign.find(ProcessDragToken())] ^= 1;
  for (const std::string& bad : {foreign, EncodeWorkPages({{12, 0}, {11, 7}}), std::string("\x01junk")}) {
    QMimeData data;
    data.setData(QString::fromLatin1(kMimeDragWorkFiles), QByteArray::fromStdString(bad));
    EXPECT_FALSE(SendDrop(&List(), data, RowPoint(0, false)));
  }
  QMimeData text;
  text.setText(QStringLiteral("file11 . 1"));
  EXPECT_FALSE(SendDrop(&List(), text, RowPoint(0, false)));
  EXPECT_EQ(UndoNames().size(), 1u);
}

// Desktop files of 4 and 2 pages (and a text file): both files, then six
// run pages in order, two steps. Dropped again: no file added, the pages
// appended, one step. Browser files the same way; no job, no drop.
TEST_F(RunListTest, DropsOfFiles) {
  OpenJob();
  const std::string four = WriteFile("four", 4), two = WriteFile("two", 2);
  const fs::path note = fs::path(folder.path()) / "note.txt";
  std::ofstream(note) << "not a work file\n";
  QMimeData desktop;
  desktop.setUrls({QUrl::fromLocalFile(QString::fromStdString(four)), QUrl::fromLocalFile(QString::fromStdString(note.string())),
                   QUrl::fromLocalFile(QString::fromStdString(two))});
  ASSERT_TRUE(SendDrop(&List(), desktop, QPoint(5, 5)));
  EXPECT_EQ(UndoNames(), (Names{"Add workfile(s)", "Add run-pages"}));
  ASSERT_EQ(List().Model().rowCount(), 6);
  const std::string names[] = {"four . 1", "four . 2", "four . 3", "four . 4", "two . 1", "two . 2"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Cell(i, 1), names[i]) << i;
  EXPECT_EQ(static_cast<int>(Set().WorkFiles().size()), 2);

  QMimeData browser;
  browser.setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray::fromStdString(EncodeBrowserFiles({two})));
  ASSERT_TRUE(SendDrop(&List(), browser, QPoint(5, 5)));
  EXPECT_EQ(UndoNames().size(), 3u);
  EXPECT_EQ(UndoNames().back(), "Add run-pages");
  EXPECT_EQ(static_cast<int>(Set().WorkFiles().size()), 2);
  EXPECT_EQ(Cell(7, 1), "two . 2");

  // Nothing that opens as a work file: refused, no step.
  QMimeData onlyText;
  onlyText.setUrls({QUrl::fromLocalFile(QString::fromStdString(note.string()))});
  EXPECT_FALSE(SendDrop(&List(), onlyText, QPoint(5, 5)));
  EXPECT_EQ(UndoNames().size(), 3u);

  // A manual job has no run list: the drop is refused.
  NewManualJob();
  EXPECT_FALSE(Pane().DropOnList(desktop));
  EXPECT_TRUE(UndoNames().empty());
}

// The most common grey below white in a rendered sheet and how many
// pixels have it; 255 with no ink.
std::pair<int, int> CommonInk(const placement_test::Gray& image) {
  std::array<int, 256> counts{};
  for (unsigned char p : image.pixels) ++counts[p];
  int best = 255;
  for (int g = 0; g < 250; ++g)
    if (counts[static_cast<std::size_t>(g)] > (best == 255 ? 0 : counts[static_cast<std::size_t>(best)])) best = g;
  return {best, best == 255 ? 0 : counts[static_cast<std::size_t>(best)]};
}

// The user's way through: work files of grey pages dropped on the list,
// a page dragged to the top, a blank inserted after page 3, Create
// Imposition, and the sheets written as a PDF: each layout, rendered by
// poppler, shows the grey of the page the pane shows in its place.
TEST_F(RunListTest, ImposedSheetsFollowTheListsOrder) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  CDocumentTESSEL& document = OpenJob();
  ASSERT_NE(test::AddOnePageSheetJob(Set(), *ActiveJob(), 901), nullptr);
  const std::vector<double> greysA = {0.1, 0.3, 0.5}, greysB = {0.7, 0.85};
  const std::string a = WriteFile("greysA", 3, greysA), b = WriteFile("greysB", 2, greysB);
  QMimeData desktop;
  desktop.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
  ASSERT_TRUE(SendDrop(&List(), desktop, QPoint(5, 5)));
  // B's first page to the top, by mouse.
  Refresh({3}, 3);
  DragRows(3, 0, false);
  // A blank after page 3.
  Refresh({2}, 2);
  dialogs.Push([](QDialog& d) {
    auto& dlg = dynamic_cast<CDlgInsertBlank&>(d);
    dlg.Where()->setCurrentIndex(1);
    d.accept();
  });
  Command(RunPagesBar::kInsertBlank);
  EXPECT_EQ(UndoNames(), (Names{"Add workfile(s)", "Add run-pages", "Reorder run-pages", "Insert blank run-pages"}));
  const std::vector<std::string> shown = {"greysB . 1", "greysA . 1", "greysA . 2", "<blank>", "greysA . 3",
                                          "greysB . 2"};
  ASSERT_EQ(List().Model().rowCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Cell(i, 1), shown[static_cast<std::size_t>(i)]) << i;
  const std::vector<double> want = {0.7, 0.1, 0.3, -1, 0.5, 0.85};  // -1: no page

  ASSERT_TRUE(Run(cmd::kCreateImposition));
  const CPageLayoutSet& set = document.GetLayoutSet();
  ASSERT_EQ(set.GetLayoutCount(), 6);
  const std::string pdf = (fs::path(folder.path()) / "sheets.pdf").string();
  ASSERT_TRUE(test::WriteSheetPdf(set, pdf));
  const std::string base = (fs::path(folder.path()) / "sheet").string();
  const auto run = pdfio_test::RunCommand("pdftoppm -gray -aa no -aaVector no -r 12 " + pdfio_test::Quote(pdf) +
                                          " " + pdfio_test::Quote(base));
  ASSERT_EQ(run.status, 0) << run.out;
  for (int i = 0; i < 6; ++i) {
    const placement_test::Gray sheet = placement_test::ReadPgm(base + "-" + std::to_string(i + 1) + ".pgm");
    ASSERT_FALSE(sheet.pixels.empty()) << i;
    const auto [grey, pixels] = CommonInk(sheet);
    if (want[static_cast<std::size_t>(i)] < 0) {
      EXPECT_LT(pixels, static_cast<int>(sheet.pixels.size()) / 20) << "layout " << i << " grey " << grey;
    } else {
      EXPECT_NEAR(grey, want[static_cast<std::size_t>(i)] * 255, 4) << "layout " << i;
      EXPECT_GT(pixels, static_cast<int>(sheet.pixels.size()) / 4) << "layout " << i;
    }
  }
}

// On a real display (the ctest entry runs it under xvfb-run on xcb): a
// file row of the File Browser dragged by xdotool, a real drag, over the
// "Run Pages" tab, which becomes current, and into the list: the file is
// added and its pages appended, as the job shows.
TEST_F(RunListTest, RealDragFromTheFileBrowserOverTheTab) {
  if (!StartOnDisplay()) GTEST_SKIP() << "needs a real display (xcb)";
  NewImpositionJob();
  const fs::path files = fs::path(folder.path()) / "drag";
  fs::create_directories(files);
  workfile_fixtures::WorkFile file;
  file.pages.resize(2);
  test::WriteWorkFixture(files, "dragged", file);
  // Where the list lies while its tab is shown.
  ShowPane(tessel::Pane::kRunPages);
  const QPoint listAt = List().viewport()->mapToGlobal(QPoint(List().viewport()->width() / 2, 10));
  const QPoint rowAt = BrowserRowOnDisplay(files);
  ASSERT_FALSE(rowAt.isNull());

  // A drag takes about three seconds on a quiet machine; the bound only
  // guards against a hang.
  const std::unique_ptr<RealDrag> drag = StartRealDrag(rowAt, tessel::Pane::kRunPages, listAt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ActiveJob()->RunPageCount() == 2 && drag->Ended(); }, 60000));
  EXPECT_EQ(Frame().PaneTabs()->currentIndex(), static_cast<int>(tessel::Pane::kRunPages));
  EXPECT_EQ(UndoNames(), (Names{"Add workfile(s)", "Add run-pages"}));
  EXPECT_EQ(Cell(1, 1), "dragged . 1");
}

}  // namespace
}  // namespace tessel
