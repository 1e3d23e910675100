// The pane bar as the program fills it: the six panes in their order with
// their titles, the tabs each view kind shows, the one layout after
// start-up, a drag hovering a tab, the panes' keys and toolbars, and a
// pane working on the document of the host it was made with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QDragMoveEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/QtUiSink.h"
#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/app/templateview/TrimSizeBar.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/panes/bars/BindingBar.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/ScreenBar.h"
#include "tessel/panes/testing/PaneWindow.h"

namespace tessel {
namespace {

class PaneFrameTest : public test::PaneWindowTest {};

const std::vector<QString> kTitles = {QStringLiteral("File Browser"), QStringLiteral("Work Files"),
                                      QStringLiteral("Positioning"),  QStringLiteral("Screens"),
                                      QStringLiteral("Run Pages"),    QStringLiteral("Binding")};

void ExpectPagesInOrder(QTabWidget& tabs) {
  ASSERT_EQ(tabs.count(), kPaneCount);
  for (int i = 0; i < kPaneCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tabs.widget(i)->objectName(), QString::fromLatin1(kPaneSections[i]));
    EXPECT_EQ(tabs.tabText(i), kTitles[i]);
  }
}

TEST_F(PaneFrameTest, TheSixPanesFillTheBarInOrderAndEachLaysOutOnceAfterStartUp) {
  {
    // Before start-up completes a pane lays out nothing, resized or not.
    LonePaneHost lone;
    PaneBase early(Pane::kScreens, lone);
    early.show();
    early.resize(240, 300);
    QApplication::processEvents();
    EXPECT_EQ(early.LayoutCount(), 0);
  }
  CMainFrame& frame = Start();
  QTabWidget& tabs = *frame.PaneTabs();
  ExpectPagesInOrder(tabs);
  for (int i = 0; i < kPaneCount; ++i) {
    auto* pane = dynamic_cast<PaneBase*>(tabs.widget(i));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane, Panes().PaneOf(static_cast<Pane>(i)));
    EXPECT_EQ(pane->Title(), kTitles[i]);
    EXPECT_EQ(pane->LayoutCount(), 1) << i;
  }
  EXPECT_NE(dynamic_cast<BindingBar*>(tabs.widget(5)), nullptr);

  // After start-up a resize lays the pane out again: the Binding pane's
  // separator spans it, its tree keeps the left margin on both sides and
  // stops that margin above the bottom.
  frame.SetActiveView(nullptr, ViewKind::kTemplate);
  ShowPane(Pane::kBinding);
  BindingBar& binding = *Panes().Binding();
  const int before = binding.LayoutCount();
  binding.resize(260, 420);
  QApplication::processEvents();
  EXPECT_GT(binding.LayoutCount(), before);
  const QRect tree = binding.SchemeTree()->geometry();
  EXPECT_EQ(tree.left(), binding.width() - 1 - tree.right());
  EXPECT_EQ(binding.height() - 1 - tree.bottom(), tree.left());
  const QFrame* line = binding.findChild<QFrame*>(QStringLiteral("SeparatorLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->width(), binding.width());
  // A pane smaller than its controls gives the tree no height at all.
  binding.resize(260, 40);
  QApplication::processEvents();
  EXPECT_EQ(binding.SchemeTree()->height(), 0);
}

TEST_F(PaneFrameTest, EachViewKindShowsItsPanesAndTheOrderHolds) {
  CMainFrame& frame = Start();
  QTabWidget& tabs = *frame.PaneTabs();
  // File Browser, Work Files, Positioning, Screens, Run Pages, Binding.
  const struct {
    ViewKind kind;
    std::array<bool, kPaneCount> shown;
  } table[] = {
      {ViewKind::kNoView, {true, false, false, false, false, false}},
      {ViewKind::kLayout, {true, true, true, true, false, false}},
      {ViewKind::kTemplate, {true, true, false, false, true, true}},
      {ViewKind::kImposition, {true, true, false, false, true, true}},
      {ViewKind::kLayout, {true, true, true, true, false, false}},
      {ViewKind::kNoView, {true, false, false, false, false, false}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    frame.SetActiveView(nullptr, row.kind);
    for (int i = 0; i < kPaneCount; ++i) EXPECT_EQ(tabs.isTabVisible(i), row.shown[static_cast<std::size_t>(i)]) << i;
    ExpectPagesInOrder(tabs);
  }
}

// A drag carrying `data` enters the pane tab bar and rests on the pane's
// tab until the tab turns current (half a second; the bound only guards
// against a hang).
void HoverTab(CMainFrame& frame, Pane pane, QMimeData& data) {
  QTabBar* bar = frame.PaneTabs()->tabBar();
  const QPoint at = bar->tabRect(static_cast<int>(pane)).center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.PaneTabs()->currentIndex() == static_cast<int>(pane); }, 10000));
  QApplication::processEvents();
}

TEST_F(PaneFrameTest, ADragHoveringTheRunPagesTabMakesThatPaneCurrent) {
  CMainFrame& frame = Start();
  frame.SetActiveView(nullptr, ViewKind::kTemplate);
  ShowPane(Pane::kWorkPages);
  QMimeData data;
  data.setData(QString::fromLatin1(kMimeDragWorkFiles), QByteArray::fromStdString(EncodeWorkPages({})));
  HoverTab(frame, Pane::kRunPages, data);
  EXPECT_EQ(frame.PaneTabs()->currentWidget(), Panes().PaneOf(Pane::kRunPages));
  QDragLeaveEvent leave;
  QApplication::sendEvent(frame.PaneTabs()->tabBar(), &leave);
}

// The focus in the File Browser's list, three documents open: a drag
// hovering the "Work Files" tab turns that pane current, and the focus
// stays in the pane bar instead of moving into a document window, which
// would make another document the active one.
TEST_F(PaneFrameTest, ADragHoveringATabLeavesTheActiveDocument) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  NewImpositionJob();
  NewImpositionJob();
  CDocumentTESSEL& third = NewImpositionJob();
  ShowPane(Pane::kFileBrowser);
  QWidget* list = Find<QWidget>("BrowserShellList");
  ASSERT_NE(list, nullptr);
  list->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), list);
  QMimeData data;
  data.setData(QString::fromLatin1(kMimeBrowserFiles), QByteArray::fromStdString(EncodeBrowserFiles({})));
  HoverTab(frame, Pane::kWorkPages, data);
  EXPECT_EQ(frame.PaneTabs()->currentIndex(), static_cast<int>(Pane::kWorkPages));
  EXPECT_EQ(ActiveDocument(), &third);
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus && frame.PaneBar()->isAncestorOf(focus))
      << (focus ? focus->metaObject()->className() : "no focus");
  QDragLeaveEvent leave;
  QApplication::sendEvent(frame.PaneTabs()->tabBar(), &leave);
}

// Every tab the view shows lies whole inside the bar, at the bar's width
// as the program docks it; the whole title is its tip.
void ExpectShownTabsInsideTheBar(QTabWidget& tabs, const char* step) {
  SCOPED_TRACE(step);
  QTabBar* bar = tabs.tabBar();
  for (int i = 0; i < kPaneCount; ++i) {
    if (!tabs.isTabVisible(i)) continue;
    const QRect rect = bar->tabRect(i);
    EXPECT_FALSE(rect.isEmpty()) << i;
    EXPECT_GE(rect.left(), 0) << i;
    EXPECT_LE(rect.right(), bar->width() - 1) << kTitles[std::size_t(i)].toStdString() << " ends past the bar";
    EXPECT_EQ(tabs.tabToolTip(i), kTitles[std::size_t(i)]);
  }
}

TEST_F(PaneFrameTest, TheLayoutViewsPanesStayReachableAfterOpeningAtStartAndANewDocument) {
  Start();
  NewManualJob();
  const std::string path = (folder.path() / "job.tsl").string();
  ASSERT_TRUE(ActiveDocument()->OnSaveDocument(path));

  // The program started on a document, then a click on its Layout tab.
  CMainFrame& frame = Start(path);
  QTabWidget& tabs = *frame.PaneTabs();
  ASSERT_TRUE(tabs.isTabVisible(static_cast<int>(Pane::kScreens)));
  ExpectShownTabsInsideTheBar(tabs, "opened at start");
  auto* views = Find<QTabWidget>("ViewTabContainer");
  ASSERT_NE(views, nullptr);
  QTest::mouseClick(views->tabBar(), Qt::LeftButton, {}, views->tabBar()->tabRect(0).center());
  QApplication::processEvents();
  ExpectShownTabsInsideTheBar(tabs, "Layout tab clicked");
  // Each pane turned current in turn stays so, the others still whole.
  for (Pane pane : {Pane::kScreens, Pane::kPositioning, Pane::kFileBrowser}) {
    ShowPane(pane);
    ExpectShownTabsInsideTheBar(tabs, kPaneSections[static_cast<int>(pane)]);
  }

  // A second manual document with one open.
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  QApplication::processEvents();
  ExpectShownTabsInsideTheBar(tabs, "Shift+Ctrl+N");
}

// Whether all of `w` shows in `window`: shown, and cut by none of its
// parents up to the window.
bool WhollyShown(const QWidget& w, const QWidget& window) {
  if (!w.isVisible()) return false;
  for (const QWidget* inside = &w; inside != &window; inside = inside->parentWidget()) {
    const QWidget* parent = inside->parentWidget();
    if (!parent || !parent->rect().contains(QRect(w.mapTo(parent, QPoint()), w.size()))) return false;
  }
  return true;
}

// What the operator reaches on a bar: its fields, lists, buttons and texts.
bool IsControl(const QWidget& w) {
  return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QComboBox*>(&w) ||
         qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QLabel*>(&w) || dynamic_cast<const UnitSpin*>(&w);
}

// At the first window's size, every control on the bars of every view tab
// of a job is in reach: on the window, or behind its toolbar's extension
// button and usable there (the placer bar's layout number, typed there,
// turns the layout); the template view's trim bar wraps into rows rather
// than lose its end.
TEST_F(PaneFrameTest, EveryControlOfTheViewBarsIsInReachAtTheFirstWindowsSize) {
  CMainFrame& frame = Start();
  frame.resize(960, 720);
  QApplication::processEvents();
  CDocumentTESSEL& document = NewImpositionJob();
  ASSERT_EQ(document.Execute(std::make_unique<COpInsertLayout>(&document.GetLayoutSet(), 1)), 1);
  auto* views = Find<CViewTabContainer>("ViewTabContainer");
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(views->count(), 3);
  int overflowed = 0;
  bool typed = false;
  for (int tab = 0; tab < views->count(); ++tab) {
    views->setCurrentIndex(tab);
    QApplication::processEvents();
    SCOPED_TRACE(views->tabText(tab).toStdString());
    // The view's own bars.
    for (const QWidget* child : views->View(tab)->findChildren<QWidget*>()) {
      const auto* bar = dynamic_cast<const TrimSizeBar*>(child);
      if (!bar) continue;
      ASSERT_TRUE(bar->isVisible());
      for (const QWidget* w : bar->findChildren<QWidget*>()) {
        if (!IsControl(*w) || !w->isVisibleTo(bar)) continue;
        EXPECT_TRUE(WhollyShown(*w, frame)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                           << " at " << w->mapTo(&frame, QPoint()).x() << " of " << frame.width();
      }
    }
    // The window's toolbars this view shows: what does not fit shows on
    // the extension.
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
      if (!bar->isVisible() || bar->isFloating() || bar->parentWidget() != &frame) continue;
      std::vector<QAction*> hidden;
      for (QAction* action : bar->actions()) {
        const QWidget* w = bar->widgetForAction(action);
        if (action->isVisible() && !action->isSeparator() && w && !WhollyShown(*w, frame)) hidden.push_back(action);
      }
      if (hidden.empty()) continue;
      overflowed += static_cast<int>(hidden.size());
      auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
      ASSERT_TRUE(extension && WhollyShown(*extension, frame)) << bar->objectName().toStdString();
      extension->click();
      // The bar opens out over the view (animated as the window's bars are,
      // a quarter of a second; the bound only guards against a hang).
      (void)QTest::qWaitFor([&] { return WhollyShown(*bar->widgetForAction(hidden.back()), frame); }, 5000);
      for (QAction* action : hidden)
        EXPECT_TRUE(WhollyShown(*bar->widgetForAction(action), frame)) << action->text().toStdString();
      for (QAction* action : hidden)
        if (auto* spin = dynamic_cast<CMyToolbarSpinEdit*>(action); spin && spin->CommandId() == cmd::kLayoutIndex) {
          typed = true;
          ASSERT_EQ(document.GetLayoutSet().GetCurrentLayoutIndex(), 1);
          spin->Edit()->setFocus();
          spin->Edit()->setText(QStringLiteral("1"));
          QTest::keyClick(spin->Edit(), Qt::Key_Return);
          EXPECT_EQ(document.GetLayoutSet().GetCurrentLayoutIndex(), 0);
        }
      extension->click();
      QApplication::processEvents();
    }
  }
  // The layout tab's bar is the longest: this size does not hold its
  // end, the layout number.
  EXPECT_GT(overflowed, 0);
  EXPECT_TRUE(typed);
}

// A pane with a toolbar of its own, as the panes to come make them.
class ToolPane final : public PaneBase {
public:
  using PaneBase::PaneBase;
  CMyToolBar* Bar(const std::vector<int>& buttons) { return CreatePaneToolBar(buttons); }
};

TEST_F(PaneFrameTest, KeysOfTable129AndPaneToolbarsReachTheirPane) {
  CMainFrame& frame = Start();
  NewManualJob();
  std::vector<std::string> calls;
  for (Pane pane : {Pane::kPositioning, Pane::kBinding}) {
    Panes().PaneOf(pane)->Commands().On(cmd::kNextLayout, [&calls, pane] {
      calls.push_back("next layout in " + std::string(kPaneSections[static_cast<int>(pane)]));
    });
  }
  QApplication::setActiveWindow(&frame);
  // Page Down is Next layout in table 129; the Positioning pane takes it
  // while it holds the focus.
  ShowPane(Pane::kPositioning);
  PaneBase* positioning = Panes().PaneOf(Pane::kPositioning);
  EXPECT_TRUE(positioning->UsesPaneKeys());
  positioning->setFocusPolicy(Qt::StrongFocus);
  positioning->setFocus();
  QApplication::processEvents();
  QTest::keyClick(positioning, Qt::Key_PageDown);
  EXPECT_EQ(calls, std::vector<std::string>{"next layout in PositioningBar"});
  EXPECT_FALSE(Panes().PaneOf(Pane::kBinding)->UsesPaneKeys());
  EXPECT_FALSE(Panes().PaneOf(Pane::kFileBrowser)->UsesPaneKeys());

  // A toolbar button inside a pane runs the pane's command.
  ToolPane pane(Pane::kScreens, Panes().Host());
  int runs = 0;
  pane.Commands().On(cmd::kNextLayout, [&runs] { ++runs; });
  CMyToolBar* bar = pane.Bar({cmd::kNextLayout});
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->ButtonAction(cmd::kNextLayout), nullptr);
  bar->ButtonAction(cmd::kNextLayout)->trigger();
  EXPECT_EQ(runs, 1);
}

// A host of the test's own over a document that no window shows.
class DocumentHost final : public PaneHost {
public:
  explicit DocumentHost(CDocumentTESSEL& document) : document_(document) {}
  CommandRegistry* Registry() const override { return nullptr; }
  CDocumentTESSEL* ActiveDocument() const override { return &document_; }
  bool StartupComplete() const override { return true; }
  ScreenPicture* Picture() const override { return nullptr; }
  ViewKind ActiveViewKind() const override { return ViewKind::kNoView; }
  void UpdatePlacerBar() override {}
  void ShowSelectionGeometry(const DRect&, bool) override {}

private:
  CDocumentTESSEL& document_;
};

TEST_F(PaneFrameTest, APaneChangesTheDocumentOfItsHostNotTheActiveOne) {
  Start();
  CDocumentTESSEL& active = NewManualJob();
  const int activeSteps = active.GetOperationCount();
  QtUiSink sink;
  CDocumentTESSEL other(sink);
  ASSERT_TRUE(other.OnNewDocument(CDocumentTESSEL::kManualJob));
  DocumentHost host(other);
  ScreenBar bar(host);
  bar.UpdateScreenList(1);
  QComboBox& mode = *bar.ModeList();
  ASSERT_TRUE(mode.isEnabled());
  mode.setCurrentIndex(1);
  Q_EMIT mode.activated(1);
  EXPECT_EQ(other.GetLayoutSet().GetScreenMode(), 1);
  ASSERT_EQ(other.GetOperationCount(), 1);
  EXPECT_EQ(other.GetOperation(0)->GetName(), "Change screen mode");
  EXPECT_EQ(active.GetOperationCount(), activeSteps);
  EXPECT_EQ(active.GetLayoutSet().GetScreenMode(), 0);
}

}  // namespace
}  // namespace tessel
