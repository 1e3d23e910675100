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
#include "tessel/app/layoutview/PlacerReadouts.h"

class QComboBox;
class QDockWidget;
class QLabel;
class QWidgetAction;
class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class QToolBar;

namespace tessel {

class CChildFrameLink;
class CFrameCommands;
class CMyToolBar;
class CMyToolbarLabel;
class CMyToolbarSpinEdit;
class CPageLayoutSet;
class CScreenPicture;
class CUndoButton;
class UnitEdit;
class CommandRegistry;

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
  explicit CMainFrame(std::unique_ptr<CFramePanes> panes, CScreenPicture* picture = nullptr);
  ~CMainFrame() override;

  CommandRegistry& Registry() { return *registry_; }
  // The Window and Help menus' commands and the split views' F6.
  CFrameCommands& FrameCommands() { return *frameCommands_; }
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
  // The selection read-outs of the placer bar and the Positioning pane.
  void UpdatePlacerBar();
  // Everything the placer bar shows, written afresh for the active
  // document, as when a layout view turns active.
  void RefreshPlacerBar();

  // ---- The placer bar's controls and the selection read-outs. ----

  // Puts the controls of a toolbar resource in place of their buttons:
  // Undo and Redo become split buttons on 190, 191 and 192; 190 gets the
  // size-type combo, its labels and its three spin edits.
  void OnToolbarReset(int resourceId);
  // The size-type combo, the "plus" label and the size correction.
  void UpdatePlacerSizeControls();
  // The Positioning pane's position and size of a box (the empty box
  // empties them); the edits take input only when `editable`.
  void ShowSelectionGeometry(const DRect& box, bool editable);
  // Its cut size and margins of an element's whole page box and placed
  // box; an empty box empties and disables them.
  void ShowSelectionSize(const DRect& outer, const DRect& cut, bool editable);
  void ShowCropGeometry(const DRect& outer, const DRect& cut, bool editable) { ShowSelectionSize(outer, cut, editable); }
  // The cursor read-outs, in millimetres; DBL_MAX empties a field.
  void ShowCursorPosition(double x, double y);
  UnitEdit* GetGutterEdit() const;
  UnitEdit* GetLayoutIndexEdit() const;
  UnitEdit* GetSizeCorrectionEdit() const;
  QComboBox* GetSizeTypeCombo() const;
  CMyToolbarLabel* GetPlusLabel() const { return plusLabel_; }
  // The rotate button shows orientation image 0..7 (negative: its own);
  // the invert and lock buttons their "on" images.
  void SetRotateButtonImage(int index);
  void SetInvertButtonImage(bool flag);
  void SetLockButtonImage(bool flag);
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

  CFramePanes& Panes() { return *panes_; }
  QDockWidget* PaneBar() const { return paneBar_; }
  QTabWidget* PaneTabs() const { return paneTabs_; }
  QToolBar* Toolbar(FrameBar bar) const;  // the four toolbars only
  QMdiArea* DocumentArea() const { return area_; }
  // The active document window, or null; the window activated last while
  // the document area counts none as current (the focus in a pane).
  CChildFrameLink* ActiveChildFrame() const;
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

private:
  void CreateToolbars();
  void CreateStatusBar();
  void CreatePaneBar();
  void RestoreWorkspaceState();
  void RepaintAllViews();
  void RegisterCommands();
  void RegisterPlacerCommands();
  CMyToolBar* PlacerBar() const;
  bool LayoutViewActive() const;
  CPageLayoutSet* ActiveLayoutSet() const;
  PlacerReadouts CurrentReadouts();
  void ShowGeometry(const SelectionGeometry& geometry);
  void ShowCut(const CutReadout& cut);
  void ShowSizeControls(const SizeControls& size);
  void RunUndoSteps(int command, int steps, QPointer<QObject> owner);

  std::unique_ptr<CommandRegistry> registry_;
  std::unique_ptr<CFrameCommands> frameCommands_;
  CommandTarget* application_ = nullptr;
  std::unique_ptr<CFramePanes> panes_;
  CScreenPicture* picture_;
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
  // The placer bar's controls (owned by the bar) and the size controls'
  // last state.
  QWidgetAction* sizeTypeAction_ = nullptr;
  CMyToolbarLabel* plusLabel_ = nullptr;
  CMyToolbarSpinEdit* sizeCorrection_ = nullptr;
  CMyToolbarSpinEdit* gutter_ = nullptr;
  CMyToolbarSpinEdit* layoutIndex_ = nullptr;
  SizeControls size_;
  int layoutViews_ = 0;
  bool zoomMode_ = false;
};

}  // namespace tessel
