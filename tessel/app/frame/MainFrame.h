// The program's main window: the menu bar, four toolbars (standard, placer,
// template, imposition), the document windows as tabs, the status bar, and
// the pane bar: one dock on the left holding the six panes as tabs in a
// fixed order. The bars and panes shown follow the kind of the active view;
// the bar layout is saved when the window closes and restored at start.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/frame/FrameLayout.h"
#include "tessel/app/frame/Panes.h"

class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class QToolBar;

namespace tessel {

class ChildFrameLink;
class FrameCommands;
class CMyToolBar;
class ScreenPicture;
class CUndoButton;
class CommandRegistry;
class PlacerBar;

// The pane bar's state version (saveState/restoreState).
inline constexpr int kBarStateVersion = kUiVersion;

// The window owns the program's command registry: its menus, keys and
// toolbars run commands through the route of the moment (the focused pane,
// the active view, its document, the active document window, this window,
// the application).
class CMainFrame : public QMainWindow, public CommandTarget {
  Q_OBJECT

public:
  // `picture` (may be null) grows with the screen on a display change.
  explicit CMainFrame(std::unique_ptr<FramePanes> panes, ScreenPicture* picture = nullptr);
  ~CMainFrame() override;

  CommandRegistry& Registry() { return *registry_; }
  // The Window and Help menus' commands and the split views' F6.
  FrameCommands& GetFrameCommands() { return *frameCommands_; }
  // The last link of the command route (the application's commands).
  void SetApplicationTarget(CommandTarget* application) { application_ = application; }
  // The route of the moment, as the registry asks for it.
  CommandChain RouteChain();

  // Records the active view (null with kNoView) and switches the menu,
  // toolbars and pane tabs to its kind.
  void SetActiveView(QWidget* view, ViewKind kind);
  ViewKind ActiveViewKind() const { return kind_; }
  QWidget* ActiveView() const { return view_; }
  // Shows and hides bars and pane tabs for the recorded view kind.
  void UpdatePanesForView();
  // Each pane lays out its controls, in tab order.
  void LayoutPanes();
  // Stores the docked pane bar's width (a floating bar stores nothing).
  void SaveDockedBarWidth();
  // What the window keeps when it closes: the docked width, the bar
  // layout, and its size, place and maximised state.
  void SaveWorkspaceState();
  // The stored size and place, fitted to the screen (960 x 720 when none
  // is stored); ShowPlaced then shows the window, maximised when it was.
  void RestorePlacement();
  void ShowPlaced();
  // The placer bar's controls and the selection read-outs, which the
  // layout view and the panes update.
  PlacerBar& Placer() { return *placer_; }

  // Puts the controls of a toolbar in place of their buttons: Undo and Redo
  // become split buttons on the placer, template and imposition bars; the
  // placer bar also gets its own controls.
  void OnToolbarReset(ToolBarId id);
  // The split Undo (Redo) button of a document bar, or null.
  CUndoButton* UndoButton(FrameBar bar, int command) const;

  // The layout views count themselves here; zoom mode is shared by all of
  // them and goes off when the last one closes.
  void CountLayoutView(int delta);
  int LayoutViewCount() const { return layoutViews_; }
  bool ZoomMode() const { return zoomMode_; }
  void SetZoomMode(bool on) { zoomMode_ = on; }

  // Commands 32934 and 32935: the page frames and names on layouts.
  void ToggleDrawPageFrame();
  void ToggleDrawPageName();
  // The screen changed size: the off-screen picture grows to it.
  void OnDisplayChange(int width, int height);

  FramePanes& Panes() { return *panes_; }
  // The off-screen picture handed to the window, or null.
  ScreenPicture* Picture() const { return picture_; }
  QDockWidget* PaneBar() const { return paneBar_; }
  QTabWidget* PaneTabs() const { return paneTabs_; }
  QToolBar* Toolbar(FrameBar bar) const;  // the four toolbars only
  QMdiArea* DocumentArea() const { return area_; }
  // The active document window, or null; the window activated last while
  // the document area counts none as current (the focus in a pane).
  ChildFrameLink* ActiveChildFrame() const;
  QMdiSubWindow* ActiveSubWindow() const;
  // Status panes: 0 the message, 1 the 100-pixel pane, 2 the selection text.
  QLabel* StatusPane(int index) const { return status_[index]; }

  // The menu the window shows for the active view kind (kNoDocument
  // without a document).
  MenuId CurrentMenu() const;
  // Shows that menu when another one is shown (the document windows call
  // it when the first opens and the last closes).
  void UpdateFrameMenu();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Gives the focus to the pane shown now (its last focused control, its
  // first control, else the tab bar) as `leaving` goes.
  void KeepFocusInPaneBar(QWidget* leaving);
  void CreateToolbars();
  void CreateStatusBar();
  void CreatePaneBar();
  void RestoreWorkspaceState();
  void RepaintAllViews();
  void RegisterCommands();
  void RunUndoSteps(int command, int steps, QPointer<QObject> owner);

  std::unique_ptr<CommandRegistry> registry_;
  std::unique_ptr<PlacerBar> placer_;
  std::unique_ptr<FrameCommands> frameCommands_;
  CommandTarget* application_ = nullptr;
  std::unique_ptr<FramePanes> panes_;
  ScreenPicture* picture_;
  QMdiArea* area_ = nullptr;
  std::array<CMyToolBar*, 4> toolbars_{};
  std::array<QLabel*, 3> status_{};
  QDockWidget* paneBar_ = nullptr;
  QTabWidget* paneTabs_ = nullptr;
  bool showMaximised_ = false;
  QWidget* view_ = nullptr;
  ViewKind kind_ = ViewKind::kNoView;
  MenuId currentMenu_ = MenuId::kLayout;
  MenuId shownMenu_{};  // none yet
  int layoutViews_ = 0;
  bool zoomMode_ = false;
};

}  // namespace tessel
