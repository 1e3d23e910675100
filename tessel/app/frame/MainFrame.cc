#include "tessel/app/frame/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <algorithm>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/DocumentCommands.h"
#include "tessel/app/commands/FrameCommands.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UndoButton.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/ChildFrameLink.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/UiSink.h"

namespace tessel {
namespace {

// The toolbar resources of the standard, placer, template and imposition
// bars (each bar is named after its resource: the window system saves bars
// by name, and the four share one id and one title).
constexpr std::array kToolbarResources = {ToolBarId::kStandard, ToolBarId::kPlacer, ToolBarId::kTemplate,
                                          ToolBarId::kImposition};
constexpr const char* kPaneBarName = "PaneBar";
constexpr int kWidePaneLetters = 27;  // the selection pane is as wide as 27 "W"

QString CommandPrompt(int id) {
  return CatalogQString("Command", id).section(QLatin1Char('\n'), 0, 0);
}

int ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() : 0;
}

}  // namespace

CMainFrame::CMainFrame(std::unique_ptr<FramePanes> panes, ScreenPicture* picture)
    : registry_(std::make_unique<CommandRegistry>()),
      placer_(std::make_unique<PlacerBar>(*this)),
      panes_(std::move(panes)),
      picture_(picture) {
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QStringLiteral("Tessel"));
  setDockOptions(QMainWindow::AnimatedDocks);

  // Documents as tabs at the top, each with a close button, no icons.
  area_ = new QMdiArea(this);
  area_->setViewMode(QMdiArea::TabbedView);
  area_->setTabPosition(QTabWidget::North);
  area_->setTabsClosable(true);
  area_->setTabsMovable(true);
  area_->setDocumentMode(true);
  // The area makes its tab bar anew each time it turns to tabs again.
  area_->installEventFilter(this);
  if (auto* tabs = area_->findChild<QTabBar*>()) tabs->installEventFilter(this);
  setCentralWidget(area_);
  connect(area_, &QMdiArea::subWindowActivated, this, [this] { UpdateFrameMenu(); });

  menuBar()->setObjectName(QStringLiteral("MenuBar"));
  RegisterCommands();
  frameCommands_ = std::make_unique<FrameCommands>(*this);
  CreateToolbars();
  CreateStatusBar();
  panes_->AttachFrame(*this);
  CreatePaneBar();
  RestoreWorkspaceState();

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    connect(screen, &QScreen::geometryChanged, this,
            [this](const QRect& geometry) { OnDisplayChange(geometry.width(), geometry.height()); });
  }
}

// The bars (and the panes' toolbars in the pane bar) use the registry:
// they go before it.
CMainFrame::~CMainFrame() {
  registry_->SetChainSource({});
  registry_->RemoveCommandWindow(this);
  paneTabs_ = nullptr;  // the pages go with the bar, telling of it
  delete paneBar_;
  for (CMyToolBar* bar : toolbars_) delete bar;
  delete menuBar();
}

void CMainFrame::RegisterCommands() {
  registry_->SetChainSource([this] { return RouteChain(); });
  registry_->AddCommandWindow(this, KeyTableId::kMainWindow);
  Commands().On(cmd::kAppExit, [this] { close(); });
  Commands().On(cmd::kDrawPageFrame, [this] { ToggleDrawPageFrame(); });
  Commands().OnUpdate(cmd::kDrawPageFrame,
                      [](CommandUpdate& u) { u.SetCheck(settings::FilmView_DrawPageFrame.Get() ? 1 : 0); });
  Commands().On(cmd::kShowPageName, [this] { ToggleDrawPageName(); });
  Commands().OnUpdate(cmd::kShowPageName,
                      [](CommandUpdate& u) { u.SetCheck(settings::FilmView_DrawPageName.Get() ? 1 : 0); });
  placer_->RegisterCommands(Commands());
}

CommandChain CMainFrame::RouteChain() {
  CommandChain chain;
  chain.view = dynamic_cast<CommandTarget*>(view_);
  if (ChildFrameLink* child = ActiveChildFrame()) {
    chain.document = child->DocumentTarget();
    chain.childFrame = child;
  }
  chain.mainFrame = this;
  chain.application = application_;
  return chain;
}

void CMainFrame::CreateToolbars() {
  for (int i = 0; i < 4; ++i) {
    auto* bar = new CMyToolBar(*registry_, this);
    bar->LoadToolBar(kToolbarResources[i]);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    toolbars_[i] = bar;
    OnToolbarReset(kToolbarResources[i]);
  }
}

void CMainFrame::OnToolbarReset(ToolBarId id) {
  CMyToolBar* bar = nullptr;
  for (int i = 0; i < 4; ++i)
    if (toolbars_[i] && toolbars_[i]->objectName() == ToolBarName(id)) bar = toolbars_[i];
  if (!bar || id == ToolBarId::kStandard) return;

  for (const int command : {cmd::kEditUndo, cmd::kEditRedo}) {
    auto* button = new CUndoButton(
        command, CatalogQString("MainFrame", command == cmd::kEditUndo ? 1 : 2),
        [this] {
          UndoSource source;
          if (ChildFrameLink* child = ActiveChildFrame()) {
            source.document = child->GetActiveDocument();
            source.owner = dynamic_cast<QObject*>(child);
          }
          return source;
        },
        [this](int id) { registry_->Execute(id); },
        [this](int id, int steps, QPointer<QObject> owner) { RunUndoSteps(id, steps, owner); });
    bar->ReplaceButton(command, button);
  }
  if (id == ToolBarId::kPlacer) placer_->PlaceControls(*bar);
}

void CMainFrame::RunUndoSteps(int command, int steps, QPointer<QObject> owner) {
  // Queued: the drop-down closes first; the steps go to the document whose
  // list was shown, and only while its window is the active one.
  QMetaObject::invokeMethod(
      this,
      [this, command, steps, owner] {
        if (!owner) return;
        ChildFrameLink* child = ActiveChildFrame();
        if (!child || dynamic_cast<QObject*>(child) != owner.data()) return;
        auto* commands = dynamic_cast<DocumentCommands*>(child->DocumentTarget());
        if (!commands) return;
        commands->SetRepeatCount(steps);
        if (!registry_->Execute(command)) commands->SetRepeatCount(0);
      },
      Qt::QueuedConnection);
}

CUndoButton* CMainFrame::UndoButton(FrameBar bar, int command) const {
  auto* toolbar = dynamic_cast<CMyToolBar*>(Toolbar(bar));
  return toolbar ? dynamic_cast<CUndoButton*>(toolbar->ButtonAction(command)) : nullptr;
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  // The message pane shows the idle prompt; command prompts come and go as
  // temporary messages over it.
  status_[0] = new QLabel(CommandPrompt(57345), bar);
  status_[1] = new QLabel(QStringLiteral(" "), bar);
  status_[1]->setFixedWidth(100);
  status_[2] = new QLabel(QString(), bar);
  status_[2]->setMinimumWidth(status_[2]->fontMetrics().horizontalAdvance(QString(kWidePaneLetters, QLatin1Char('W'))));
  status_[2]->setEnabled(true);
  bar->addWidget(status_[0], 1);
  bar->addPermanentWidget(status_[1]);
  bar->addPermanentWidget(status_[2]);
}

void CMainFrame::CreatePaneBar() {
  paneBar_ = new QDockWidget(QString(), this);
  paneBar_->setObjectName(QString::fromLatin1(kPaneBarName));
  paneBar_->setAllowedAreas(Qt::LeftDockWidgetArea);
  paneBar_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                        QDockWidget::DockWidgetClosable);
  paneTabs_ = new QTabWidget(paneBar_);
  paneTabs_->setObjectName(QStringLiteral("PaneTabs"));
  paneTabs_->setMovable(false);
  // A page dragged from Work Files reaches Run Pages: hovering a tab
  // during a drag makes it current.
  paneTabs_->tabBar()->setChangeCurrentOnDrag(true);
  paneTabs_->tabBar()->setAcceptDrops(true);
  // Every shown tab stays in the bar, its title shortened rather than
  // scrolled out of sight when the bar is narrow (the whole title is its
  // tip). The tab bar's scroll arrows go by
  // the last tab, hidden in the layout view: both stayed greyed there, and
  // Positioning and Screens, past the bar's edge, could not be reached.
  paneTabs_->setElideMode(Qt::ElideRight);
  for (int i = 0; i < kPaneCount; ++i) {
    const QString title = CatalogQString(kPaneSections[i], 1);
    paneTabs_->addTab(panes_->Page(static_cast<Pane>(i)), title);
    paneTabs_->setTabToolTip(i, title);
    paneTabs_->widget(i)->installEventFilter(this);
  }
  paneTabs_->setCurrentIndex(static_cast<int>(Pane::kFileBrowser));
  paneBar_->setWidget(paneTabs_);
  addDockWidget(Qt::LeftDockWidgetArea, paneBar_);
}

void CMainFrame::RestoreWorkspaceState() {
  const std::string& stored = settings::MainFrameState.Get();
  if (!stored.empty()) {
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(stored),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A damaged layout leaves the built-in one.
    if (decoded) restoreState(*decoded, kBarStateVersion);
  }
  resizeDocks({paneBar_}, {PaneBarWidth(settings::MainFrm_DockedBarWidth.Get(), ScreenWidth())}, Qt::Horizontal);
}

QToolBar* CMainFrame::Toolbar(FrameBar bar) const {
  const int i = static_cast<int>(bar);
  return i >= 0 && i < 4 ? toolbars_[i] : nullptr;
}

QMdiSubWindow* CMainFrame::ActiveSubWindow() const {
  QMdiSubWindow* window = area_->currentSubWindow();
  // While the focus is outside the document area (a pane, a bar) the area
  // may count no window as current; the one activated last stays the
  // active document window, as it is for its own commands.
  if (!window && !area_->subWindowList().isEmpty())
    window = area_->subWindowList(QMdiArea::ActivationHistoryOrder).constLast();
  return window;
}

ChildFrameLink* CMainFrame::ActiveChildFrame() const {
  QMdiSubWindow* window = ActiveSubWindow();
  if (!window) return nullptr;
  if (auto* link = dynamic_cast<ChildFrameLink*>(window)) return link;
  return dynamic_cast<ChildFrameLink*>(window->widget());
}

MenuId CMainFrame::CurrentMenu() const {
  return area_->subWindowList().isEmpty() ? MenuId::kNoDocument : currentMenu_;
}

void CMainFrame::UpdateFrameMenu() {
  const MenuId menu = CurrentMenu();
  if (menu == shownMenu_) return;
  registry_->FillMenuBar(menuBar(), menu);
  shownMenu_ = menu;
}

void CMainFrame::SetActiveView(QWidget* view, ViewKind kind) {
  const bool layoutShown = kind == ViewKind::kLayout && view && !(kind_ == kind && view_ == view);
  view_ = nullptr;
  kind_ = ViewKind::kNoView;
  switch (kind) {
    case ViewKind::kLayout: currentMenu_ = MenuId::kLayout; break;
    case ViewKind::kTemplate: currentMenu_ = MenuId::kTemplate; break;
    case ViewKind::kImposition: currentMenu_ = MenuId::kImposition; break;
    default: break;
  }
  if (kind != ViewKind::kNoView) {
    view_ = view;
    kind_ = kind;
  }
  UpdatePanesForView();
  if (layoutShown) placer_->RefreshPlacerBar();
}

void CMainFrame::UpdatePanesForView() {
  UpdateFrameMenu();
  for (int i = 0; i < kFrameBarCount; ++i) {
    const auto bar = static_cast<FrameBar>(i);
    const bool shown = BarShownForView(bar, kind_);
    if (i < 4) {
      toolbars_[i]->setVisible(shown);
    } else {
      paneTabs_->setTabVisible(static_cast<int>(PaneOfBar(bar)), shown);
    }
  }
}

void CMainFrame::LayoutPanes() {
  for (int i = 0; i < kPaneCount; ++i) panes_->LayoutPane(static_cast<Pane>(i));
}

void CMainFrame::SaveDockedBarWidth() {
  if (paneBar_->isFloating()) return;
  settings::MainFrm_DockedBarWidth.Set(paneBar_->width());
}

void CMainFrame::SaveWorkspaceState() {
  SaveDockedBarWidth();
  settings::MainFrameState.Set(saveState(kBarStateVersion).toBase64().toStdString());
  // A maximised window keeps the size and place it goes back to.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  settings::MainFrm_WindowPlacement.Set(
      FormatWindowPlacement({normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()}));
}

void CMainFrame::RestorePlacement() {
  WindowPlacement placement{0, 0, 960, 720, false};
  const std::optional<WindowPlacement> stored = ParseWindowPlacement(settings::MainFrm_WindowPlacement.Get());
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (stored) {
    placement = *stored;
    if (screen) {
      const QRect room = screen->availableGeometry();
      placement = ClampToScreen(placement, room.x(), room.y(), room.width(), room.height());
    }
    // The frame's inside, as it was stored.
    setGeometry(placement.x, placement.y, placement.width, placement.height);
  } else if (screen) {
    // Placed here rather than where the window system puts it: a window of
    // 960 x 720 put below the top of a small screen runs past its bottom.
    // The frame is estimated from the font: a title bar of two lines and
    // a border of half a line.
    const QRect room = screen->availableGeometry();
    const int line = fontMetrics().height();
    placement = FirstPlacement(room.x(), room.y(), room.width(), room.height(), 2 * line, line / 2);
    setGeometry(placement.x, placement.y, placement.width, placement.height);
  } else {
    resize(placement.width, placement.height);
  }
  showMaximised_ = placement.maximised;
}

void CMainFrame::ShowPlaced() {
  if (showMaximised_) {
    showMaximized();
    return;
  }
  show();
  // The window system's frame is known once the window shows: the whole
  // frame comes onto the screen, the inside giving up what must go.
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect room = shownOn->availableGeometry(), frame = frameGeometry();
  const WindowPlacement fitted =
      ClampToScreen({frame.x(), frame.y(), frame.width(), frame.height(), false}, room.x(), room.y(), room.width(),
                    room.height());
  if (fitted.width != frame.width() || fitted.height != frame.height())
    resize(width() - (frame.width() - fitted.width), height() - (frame.height() - fitted.height));
  if (fitted.x != frame.x() || fitted.y != frame.y()) move(fitted.x, fitted.y);
}

void CMainFrame::CountLayoutView(int delta) {
  layoutViews_ = std::max(0, layoutViews_ + delta);
  if (layoutViews_ == 0) zoomMode_ = false;
}

void CMainFrame::ToggleDrawPageFrame() {
  settings::FilmView_DrawPageFrame.Set(settings::FilmView_DrawPageFrame.Get() ? 0 : 1);
  RepaintAllViews();
}

void CMainFrame::ToggleDrawPageName() {
  settings::FilmView_DrawPageName.Set(settings::FilmView_DrawPageName.Get() ? 0 : 1);
  RepaintAllViews();
}

void CMainFrame::RepaintAllViews() {
  for (CDocumentTESSEL* document : CDocumentTESSEL::GetOpenDocuments())
    document->GetSink().UpdateAllViews(*document, kHintRedraw, 0);
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (window->widget()) window->widget()->update();
  }
}

void CMainFrame::OnDisplayChange(int width, int height) {
  if (picture_) picture_->Ensure(width, height);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The document windows show the program's icon (after Cascade, say),
  // which the area copies onto their tabs: the tabs stay without icons.
  if (watched == area_ && event->type() == QEvent::ChildAdded) {
    if (auto* tabs = qobject_cast<QTabBar*>(static_cast<QChildEvent*>(event)->child())) tabs->installEventFilter(this);
  } else if (event->type() == QEvent::Paint && watched->parent() == area_) {
    if (auto* tabs = qobject_cast<QTabBar*>(watched)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (!tabs->tabIcon(i).isNull()) tabs->setTabIcon(i, QIcon());
    }
  }
  // A pane page that goes (another tab turned current, also under a drag)
  // while it holds the focus hands the focus to the pane shown now. Left
  // to itself the focus would travel on along the window's chain, into a
  // document window, which would become the active document: the drag's
  // drop would go to a document the operator does not see.
  if (event->type() == QEvent::Hide && paneTabs_ && watched->isWidgetType()) {
    auto* page = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == page || page->isAncestorOf(focus))) KeepFocusInPaneBar(page);
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::KeepFocusInPaneBar(QWidget* leaving) {
  QWidget* shown = paneTabs_->currentWidget();
  if (shown && shown != leaving && shown->isVisible()) {
    if (QWidget* last = shown->focusWidget(); last && last->isVisible() && last->isEnabled()) {
      last->setFocus(Qt::OtherFocusReason);
      return;
    }
    for (QWidget* w = shown->nextInFocusChain(); w && w != shown; w = w->nextInFocusChain()) {
      if (!shown->isAncestorOf(w)) continue;
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy()) {
        w->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
  }
  paneTabs_->tabBar()->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveWorkspaceState();
  QMainWindow::closeEvent(event);
}

}  // namespace tessel
