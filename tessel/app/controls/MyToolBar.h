// The program's toolbars and the controls that sit on them.
//
// CMyToolBar shows the buttons of a toolbar resource (CommandTables.h) or
// of a pane's own list. A frame toolbar shows the registry's actions, so
// its buttons run and update through the main window's route; a toolbar
// with command forwarding (a pane's) makes actions of its own whose
// commands and updates go to its pane alone. Its tooltips come from the
// catalog section "Command" (the text after the first line feed; none for
// a text without one). The idle pass of the registry updates its buttons.
//
// CMyToolbarLabel is a fixed text on a toolbar that is never greyed, even
// when its command is disabled. CMyToolbarSpinEdit is a UnitEdit with its
// spin, framed together, for values on a toolbar.
#pragma once

#include <QFrame>
#include <QToolBar>
#include <QWidgetAction>
#include <string>
#include <vector>

class QLabel;

namespace tessel {

class CommandRegistry;
class CommandTarget;
class UnitEdit;
enum class ToolBarId : int;

// A toolbar's object name, "toolbar-<resource number>": the window saves
// its bars' places by name, so a bar keeps its name from run to run.
QString ToolBarName(ToolBarId bar);

class CMyToolBar : public QToolBar {
  Q_OBJECT

public:
  // A toolbar of the main window; its title is "Standard", as all four are.
  // The registry outlives its toolbars.
  explicit CMyToolBar(CommandRegistry& registry, QWidget* parent = nullptr);
  ~CMyToolBar() override;

  // The buttons of one of the main window's toolbar resources (replacing
  // the bar's buttons); the bar's object name becomes its ToolBarName, so
  // bars keep apart in saved window state. False for an unknown resource.
  bool LoadToolBar(ToolBarId bar);
  // The buttons of a list of command ids (0 a separator); unknown ids get
  // no button.
  void SetButtons(const std::vector<int>& commands);

  // The bar's commands and updates go to `pane` (the panes call this
  // before loading their buttons).
  void EnableCommandForwarding(CommandTarget* pane);
  bool ForwardsCommands() const { return pane_ != nullptr; }

  // The action of a button or control, or null.
  QAction* ButtonAction(int command) const;
  // The widget that shows it (a QToolButton, or a control's widget).
  QWidget* ButtonWidget(int command) const;
  // Puts a control (label, spin edit, combo) in the place of a button;
  // the bar owns it. False when the bar has no such button.
  bool ReplaceButton(int command, QWidgetAction* control);
  // Sets a button's image to a state image by name (CommandTables.h); an
  // empty name gives back the command's own image.
  void SetButtonImage(int command, const std::string& image);

  // The update pass over the bar's buttons: through the pane with
  // forwarding, else through the registry's current route. Controls
  // (labels, spin edits) are updated too.
  void UpdateButtons();

  // The tooltip a button shows (empty: none).
  static QString TooltipOf(int command);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QAction* MakeButtonAction(int command);
  void RunOwn(int command);

  CommandRegistry& registry_;
  CommandTarget* pane_ = nullptr;
  std::vector<QAction*> buttons_;  // in bar order, separators included
};

// A fixed text on a toolbar. With alwaysEnabled (the program's labels) it
// is drawn in the normal text colour whatever the command's state. The
// label widget is the action's own (one toolbar at a time), so it stays
// the same when the bar moves it into its overflow menu.
class CMyToolbarLabel : public QWidgetAction {
  Q_OBJECT

public:
  CMyToolbarLabel(int commandId, const QString& text, bool alwaysEnabled, QObject* parent = nullptr);

  int CommandId() const { return command_; }
  bool AlwaysEnabled() const { return alwaysEnabled_; }
  QLabel* Label() const { return label_; }

private:
  int command_;
  bool alwaysEnabled_;
  QLabel* label_;
};

// The frame of a spin edit: the edit and its spin side by side with a
// one-pixel border around both.
class ToolbarSpinFrame final : public QFrame {
  Q_OBJECT

public:
  ToolbarSpinFrame(int width, QWidget* parent);
  UnitEdit* Edit() const { return edit_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  UnitEdit* edit_;
};

// A UnitEdit and its spin on a toolbar, `width` pixels for the edit. The
// owner configures the edit with UnitEdit::Setup, which makes the spin. The
// frame is the action's own widget: the edit exists from construction and
// stays the same wherever the bar shows it.
class CMyToolbarSpinEdit : public QWidgetAction {
  Q_OBJECT

public:
  CMyToolbarSpinEdit(int commandId, int width, QObject* parent = nullptr);

  int CommandId() const { return command_; }
  int Width() const { return width_; }
  UnitEdit* Edit() const { return frame_->Edit(); }

private:
  int command_;
  int width_;
  ToolbarSpinFrame* frame_;
};

}  // namespace tessel
