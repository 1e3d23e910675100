// The main window's own commands for its document windows, help and split
// views:
// - Window: Cascade and Tile take the documents out of their tabs into
//   windows of the document area and arrange them; Arrange Icons lines up
//   the minimised ones; below these the menu lists the open documents, the
//   active one checked, and choosing one activates it. Maximising a window
//   brings the tabs back.
// - Help: Help Topics, F1 and the default help show the help file beside
//   the program in the program's help window, or say where it was looked
//   for; Shift+F1 enters "What's This" mode, in which a click on a button,
//   a menu entry or a control shows its command's prompt.
// - F6 and Shift+F6 move the focus to the next or previous pane of the
//   active view's split.
// Each command is enabled exactly when it can act.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <vector>

class QAction;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QWidget;

namespace tessel {

class HelpWindow;
class CMainFrame;

class FrameCommands final : public QObject {
public:
  // Shows the help file; false when it could not.
  using Opener = std::function<bool(const std::filesystem::path&)>;

  explicit FrameCommands(CMainFrame& frame);
  ~FrameCommands() override;

  // The help file's name in the program folder.
  static constexpr const char* kHelpFileName = "tessel.html";
  // Where the help file is looked for (the program folder unless set) and
  // what shows it (the help window unless set).
  void SetHelpFolder(std::filesystem::path folder) { helpFolder_ = std::move(folder); }
  void SetHelpOpener(Opener opener) { opener_ = std::move(opener); }
  std::filesystem::path HelpFile() const;
  // The help window, once help has been shown in it; else null.
  HelpWindow* GetHelpWindow() const;

  void Cascade();
  void Tile();
  void ArrangeIcons();
  void OpenHelp();
  // +1 the next pane, -1 the previous one.
  void MovePaneFocus(int direction);

  // The document windows in the order the Window menu lists them.
  QList<QMdiSubWindow*> Windows() const;
  // The window list's entries of the menu (after the last open), for
  // tests.
  const std::vector<QPointer<QAction>>& ListEntries() const { return listEntries_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RegisterCommands();
  // Leaves the tabs for windows in their normal state; the windows that
  // are not minimised, the active one last.
  QList<QMdiSubWindow*> LeaveTabs();
  void ShowAsTabs();
  void FillWindowList(QMenu* menu);
  void Activate(QMdiSubWindow* window);
  // The visible split of the active view and its panes that take the
  // focus; null when there is none with two of them.
  QSplitter* ActiveSplit(std::vector<QWidget*>* panes = nullptr) const;
  bool AnyWindow(bool minimized) const;

  CMainFrame& frame_;
  // What the filter watches, kept apart from the frame's accessors, which
  // make a new menu bar while the frame goes.
  QPointer<QWidget> menuBar_;
  QPointer<QWidget> viewport_;
  std::filesystem::path helpFolder_;
  Opener opener_;
  QPointer<HelpWindow> helpWindow_;
  std::vector<QPointer<QAction>> listEntries_;
};

}  // namespace tessel
