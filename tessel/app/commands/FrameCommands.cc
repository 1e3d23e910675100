/*
 * Registers the main window's Window, Help and split-pane commands on the frame's command map, and
 * carries them out on the frame's QMdiArea. Cascade and Tile first call LeaveTabs, which switches
 * the area from tabs to sub-windows and restores the windows. The arrangement functions then
 * compute one rectangle per window, and Place applies them. An event filter on the menu bar and
 * the area's viewport does the rest: it hooks each new popup so the Window menu rebuilds its
 * document list on opening. It also gives new document windows caption buttons, returns to tabs
 * when one is maximised, and goes back to tabs once the last window closes.
 */
#include "tessel/app/commands/FrameCommands.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QWhatsThis>

#include "platform/Folders.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/frame/HelpWindow.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/app/frame/WindowArrangement.h"

namespace tessel {
namespace {

// Converts a Qt size to the ISize the arrangement functions take.
ISize SizeOf(const QSize& size) { return {size.width(), size.height()}; }

// The rectangle's width and height are narrowed to int for setGeometry.
void Place(QMdiSubWindow* window, const IRect& r) {
  window->setGeometry(r.left, r.top, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}

// A window among windows can be minimised, maximised (back to the tabs)
// and closed from its caption; as a tab it has none of that, nor a system
// menu, which the buttons bring with them.
void SetCaptionButtons(QMdiSubWindow* window, bool on) {
  // Minimise/maximise, close and the system menu always go on or off together.
  constexpr Qt::WindowFlags kButtons =
      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
  const Qt::WindowFlags flags = on ? window->windowFlags() | kButtons : window->windowFlags() & ~kButtons;
  // Setting flags hides a window, so when they would not change at all the window is left
  // untouched.
  if (flags == window->windowFlags()) return;
  // New flags hide a window: it comes back as it was.
  const bool shown = window->isVisible();
  window->setWindowFlags(flags);
  if (shown) window->show();
}

}  // namespace

// The default opener is installed before anything can ask for help; SetHelpOpener replaces it
// later. The filter is installed only after the commands are registered.
FrameCommands::FrameCommands(CMainFrame& frame) : frame_(frame) {
  // One help window, made when first wanted and closed with the frame.
  opener_ = [this](const std::filesystem::path& file) {
    // helpWindow_ is a QPointer: if the window is destroyed, the next help request builds a new
    // one, parented to the frame.
    if (!helpWindow_) helpWindow_ = new HelpWindow(&frame_);
    return helpWindow_->ShowFile(file);
  };
  RegisterCommands();
  // The exact menu bar and viewport objects are stored, because eventFilter compares watched
  // against them.
  menuBar_ = frame_.menuBar();
  viewport_ = frame_.DocumentArea()->viewport();
  menuBar_->installEventFilter(this);
  viewport_->installEventFilter(this);
}

FrameCommands::~FrameCommands() = default;

void FrameCommands::RegisterCommands() {
  CommandMap& commands = frame_.Commands();
  commands.On(cmd::kWindowCascade, [this] { Cascade(); });
  commands.On(cmd::kWindowTile, [this] { Tile(); });
  commands.On(cmd::kWindowArrange, [this] { ArrangeIcons(); });
  // Cascade and Tile need a window that is not minimised; Arrange Icons (below) needs one that is.
  const auto whenOpen = [this](CommandUpdate& u) { u.Enable(AnyWindow(false)); };
  commands.OnUpdate(cmd::kWindowCascade, whenOpen);
  commands.OnUpdate(cmd::kWindowTile, whenOpen);
  commands.OnUpdate(cmd::kWindowArrange, [this](CommandUpdate& u) { u.Enable(AnyWindow(true)); });

  // Help Topics, F1 and the default help all end in OpenHelp.
  for (int help : {cmd::kHelpTopics, cmd::kHelp, cmd::kDefaultHelp}) commands.On(help, [this] { OpenHelp(); });
  commands.On(cmd::kContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
  // Disabled while What's This mode is already on, so the command cannot re-enter it.
  commands.OnUpdate(cmd::kContextHelp, [](CommandUpdate& u) { u.Enable(!QWhatsThis::inWhatsThisMode()); });

  commands.On(cmd::kNextPane, [this] { MovePaneFocus(1); });
  commands.On(cmd::kPreviousPane, [this] { MovePaneFocus(-1); });
  // F6 and Shift+F6 are enabled only when ActiveSplit finds a visible split with two focusable
  // panes.
  const auto whenSplit = [this](CommandUpdate& u) { u.Enable(ActiveSplit() != nullptr); };
  commands.OnUpdate(cmd::kNextPane, whenSplit);
  commands.OnUpdate(cmd::kPreviousPane, whenSplit);
}

// ---- Window ----

QList<QMdiSubWindow*> FrameCommands::Windows() const { return frame_.DocumentArea()->subWindowList(); }

// True when some document window's minimised state equals `minimized`; false when there are no
// windows.
bool FrameCommands::AnyWindow(bool minimized) const {
  for (QMdiSubWindow* window : Windows())
    if (window->isMinimized() == minimized) return true;
  return false;
}

// The active window is taken before the view mode changes so that it can be put last in the
// result.
QList<QMdiSubWindow*> FrameCommands::LeaveTabs() {
  QMdiArea* area = frame_.DocumentArea();
  QMdiSubWindow* active = frame_.ActiveSubWindow();
  if (area->viewMode() == QMdiArea::TabbedView) area->setViewMode(QMdiArea::SubWindowView);
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* window : Windows()) {
    // Every window gets caption buttons, the minimised ones too; only non-minimised windows are
    // returned, and maximised or hidden ones go back to normal.
    SetCaptionButtons(window, true);
    if (window->isMinimized()) continue;
    if (window->isMaximized() || window->isHidden()) window->showNormal();
    if (window != active) shown.push_back(window);
  }
  // Putting the active window last lets Cascade raise it after the others and activate it, so it
  // ends on top.
  if (active && !active->isMinimized()) shown.push_back(active);
  return shown;
}

// Nothing to do when the area already shows tabs. Otherwise the caption buttons come off first,
// and the previously active window is reactivated after the switch.
void FrameCommands::ShowAsTabs() {
  QMdiArea* area = frame_.DocumentArea();
  if (area->viewMode() == QMdiArea::TabbedView) return;
  QMdiSubWindow* active = frame_.ActiveSubWindow();
  for (QMdiSubWindow* window : Windows()) SetCaptionButtons(window, false);
  area->setViewMode(QMdiArea::TabbedView);
  if (active) area->setActiveSubWindow(active);
}

void FrameCommands::Cascade() {
  const QList<QMdiSubWindow*> windows = LeaveTabs();
  // All windows minimised, or none open: nothing to cascade.
  if (windows.isEmpty()) return;
  // Each step is one title bar plus one frame width; with a 22-pixel title bar and 4-pixel frame,
  // the windows sit 26 pixels apart.
  QStyle* style = windows.front()->style();
  // Each window one title bar below the one before: every title shows.
  const int step = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) +
                   style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.front());
  const std::vector<IRect> rects =
      CascadeWindows(SizeOf(frame_.DocumentArea()->viewport()->size()), static_cast<int>(windows.size()), step);
  // The windows are placed and raised in order, so each covers the one before it except for its
  // title bar.
  for (qsizetype i = 0; i < windows.size(); ++i) {
    Place(windows[i], rects[static_cast<std::size_t>(i)]);
    windows[i]->raise();
  }
  frame_.DocumentArea()->setActiveSubWindow(windows.back());
}

// Tile captures the active window before LeaveTabs, then tiles in Windows() order rather than
// LeaveTabs' active-last order.
void FrameCommands::Tile() {
  QMdiSubWindow* active = frame_.ActiveSubWindow();
  LeaveTabs();
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : Windows())
    if (!window->isMinimized()) windows.push_back(window);
  const std::vector<IRect> rects =
      TileWindows(SizeOf(frame_.DocumentArea()->viewport()->size()), static_cast<int>(windows.size()));
  for (qsizetype i = 0; i < windows.size(); ++i) Place(windows[i], rects[static_cast<std::size_t>(i)]);
  // The tab switch and the placing may change which window is active, so the captured one is
  // activated again.
  if (active) frame_.DocumentArea()->setActiveSubWindow(active);
}

// Only minimised windows are lined up; their current sizes go to the arrangement function, which
// returns one rectangle per icon in the same order.
void FrameCommands::ArrangeIcons() {
  QList<QMdiSubWindow*> icons;
  std::vector<ISize> sizes;
  for (QMdiSubWindow* window : Windows()) {
    if (!window->isMinimized()) continue;
    icons.push_back(window);
    sizes.push_back(SizeOf(window->size()));
  }
  const std::vector<IRect> rects = tessel::ArrangeIcons(SizeOf(frame_.DocumentArea()->viewport()->size()), sizes);
  for (qsizetype i = 0; i < icons.size(); ++i) Place(icons[i], rects[static_cast<std::size_t>(i)]);
}

void FrameCommands::Activate(QMdiSubWindow* window) {
  // A minimised window is restored before activation, so choosing it from the list shows it.
  if (window->isMinimized()) window->showNormal();
  frame_.DocumentArea()->setActiveSubWindow(window);
}

// Runs each time any menu bar popup opens. The previous entries are deleted first; a QPointer
// already cleared by Qt yields null, and deleting null does nothing.
void FrameCommands::FillWindowList(QMenu* menu) {
  for (const QPointer<QAction>& old : listEntries_) delete old.data();
  listEntries_.clear();
  bool windowMenu = false;
  // Only the popup holding Arrange Icons, the Window menu, gets the list.
  for (QAction* action : menu->actions()) windowMenu = windowMenu || CommandRegistry::CommandOf(action) == cmd::kWindowArrange;
  if (!windowMenu) return;
  const QList<QMdiSubWindow*> windows = Windows();
  // With no documents open, not even the separator is added.
  if (windows.isEmpty()) return;
  listEntries_.emplace_back(menu->addSeparator());
  QMdiSubWindow* active = frame_.ActiveSubWindow();
  int number = 0;
  for (QMdiSubWindow* window : windows) {
    ++number;
    QString title = window->windowTitle();
    // Doubling '&' makes a title show it literally rather than as a mnemonic: window 3 titled
    // "Plan & Cut" becomes "&3 Plan && Cut", while window 10 gets the plain "10 Plan && Cut".
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The first nine get their number as the key.
    QAction* entry = menu->addAction(number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                                 : QStringLiteral("%1 %2").arg(number).arg(title));
    entry->setCheckable(true);
    entry->setChecked(window == active);
    // The window may close between building the menu and choosing the entry; the QPointer then is
    // null and nothing happens.
    connect(entry, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(window)] {
      if (target) Activate(target);
    });
    listEntries_.emplace_back(entry);
  }
}

// ---- Help ----

std::filesystem::path FrameCommands::HelpFile() const {
  // An empty help folder means the program folder.
  return (helpFolder_.empty() ? platform::ProgramFolder() : helpFolder_) / kHelpFileName;
}

HelpWindow* FrameCommands::GetHelpWindow() const { return helpWindow_; }

void FrameCommands::OpenHelp() {
  const std::filesystem::path file = HelpFile();
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable path from throwing; it simply counts as
  // no file.
  if (!std::filesystem::is_regular_file(file, ec)) {
    ShowMessageText(MessageBoxEntry(503), "No help is installed: the help file " + file.string() + " was not found.",
                    MessageBoxEntry(3), 1, 1, 3);
    return;
  }
  // The file exists but the opener reported failure: a different message from the missing-file
  // case.
  if (!opener_(file))
    ShowMessageText(MessageBoxEntry(501), "The help file " + file.string() + " could not be opened.",
                    MessageBoxEntry(3), 1, 1, 4);
}

// ---- Panes of a split view ----

QSplitter* FrameCommands::ActiveSplit(std::vector<QWidget*>* panes) const {
  // Returns the first visible splitter, among all of the active view's descendants, with at least
  // two visible panes that accept Tab focus. `panes` is filled only when such a splitter is found.
  QWidget* view = frame_.ActiveView();
  if (!view) return nullptr;
  for (QSplitter* split : view->findChildren<QSplitter*>()) {
    if (!split->isVisible()) continue;
    std::vector<QWidget*> found;
    for (int i = 0; i < split->count(); ++i) {
      QWidget* pane = split->widget(i);
      if (pane->isVisible() && (pane->focusPolicy() & Qt::TabFocus)) found.push_back(pane);
    }
    if (found.size() < 2) continue;
    if (panes) *panes = std::move(found);
    return split;
  }
  return nullptr;
}

// Finds the pane holding the focus, either as the focused widget or as its ancestor, and steps
// `direction` around the panes with wraparound.
void FrameCommands::MovePaneFocus(int direction) {
  std::vector<QWidget*> panes;
  if (!ActiveSplit(&panes)) return;
  const int count = static_cast<int>(panes.size());
  QWidget* focus = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (focus && (panes[static_cast<std::size_t>(i)] == focus || panes[static_cast<std::size_t>(i)]->isAncestorOf(focus)))
      at = i;
  // With no focused pane, +1 picks the first and -1 the last. Adding count keeps the result
  // non-negative: with 3 panes, going back from pane 0 gives (0 - 1 + 3) % 3 = 2, and going
  // forward from pane 2 gives (2 + 1 + 3) % 3 = 0.
  const int next = at < 0 ? (direction > 0 ? 0 : count - 1) : (at + direction + count) % count;
  panes[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
}

// ---- Menus and windows as they come ----

bool FrameCommands::eventFilter(QObject* watched, QEvent* event) {
  // Each popup added to the menu bar gets its window list refilled whenever it opens.
  if (event->type() == QEvent::ActionAdded && watched == menuBar_) {
    QAction* action = static_cast<QActionEvent*>(event)->action();
    if (QMenu* menu = action ? action->menu() : nullptr)
      connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowList(menu); });
  } else if (event->type() == QEvent::ChildAdded && watched == viewport_) {
    // Only document windows added to the viewport are handled. The caption change is queued so it
    // runs from the event loop after this event.
    if (auto* window = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child())) {
      // A document opened among windows is a window too, once the area has
      // given it its flags.
      QMetaObject::invokeMethod(
          this,
          [this, added = QPointer<QMdiSubWindow>(window)] {
            if (added && frame_.DocumentArea()->viewMode() == QMdiArea::SubWindowView) SetCaptionButtons(added, true);
          },
          Qt::QueuedConnection);
      // Maximising a document window shows the documents as tabs again.
      connect(window, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // Only the change into the maximised state switches to tabs, not every state change of an
        // already maximised window.
        if ((now & Qt::WindowMaximized) && !(before & Qt::WindowMaximized)) ShowAsTabs();
      });
    }
  } else if (event->type() == QEvent::ChildRemoved && watched == viewport_) {
    // With the last document gone, the next one opens as a tab again.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Queued, so the count is taken after the removal has run its course.
          if (Windows().isEmpty()) frame_.DocumentArea()->setViewMode(QMdiArea::TabbedView);
        },
        Qt::QueuedConnection);
  }
  // The filter only observes; every event continues to its target.
  return false;
}

}  // namespace tessel
