// The program's commands in Qt: one QAction per command id, the menu bars
// and popups built from the menu tables, the keys of the accelerator
// tables, the edit keys a focused edit or list keeps for itself, and the
// update pass that enables, checks, renames and re-images actions.
//
// The main window owns the registry and tells it how to find the route of
// the moment (SetChainSource: active view, document, child frame, main
// frame, application); panes that take commands register their widget and
// target (SetPaneTarget), and the pane that holds the focus comes first in
// the route. A window added with AddCommandWindow runs the commands of its
// key table when a key is pressed anywhere inside it (not in its dialogs,
// not while a menu is open).
//
// Edit keys: while a line edit (changeable or not) or an item view has the
// focus, the keys of the panes' table whose commands are Copy, Cut, Paste, Undo,
// Delete, Home, End or the numeric pad's +, - and * act on that widget and
// run no command (ForwardEditCommand); a read-only edit then ignores what
// would change it. A tree or list box marked by KeepOnlyItsOwnEditKeys
// keeps only its keys (Delete, Home, End, the pad's keys): Copy, Cut,
// Paste and Undo, which it cannot do itself, run their commands.
//
// The update pass runs for a popup's actions when it opens, and for the
// registered toolbars' buttons when the program goes idle (after input and
// after each command, coalesced into one pass; RequestIdleUpdate asks for
// one, RunIdleUpdate runs one at once).
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/commands/CommandTables.h"

class QAbstractItemView;
class QAction;
class QIcon;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace tessel {

class CMyToolBar;

// Lets a command reach the focused widget as its own edit key: a text field
// (a line edit, spin box, editable combo box or text edit) or an item view
// takes the ten edit commands (EditForwardOf), a view marked
// by KeepOnlyItsOwnEditKeys only those that are its keys. True when
// `focus` is such a widget and the command is one of them (the widget then
// did what it does with it, which for a read-only edit may be nothing).
bool ForwardEditCommand(int command, QWidget* focus);

// Marks a tree or list box whose focus must not swallow the document's
// Copy, Cut, Paste and Undo keys (Ctrl+Z in the Imposition tab undoes).
void KeepOnlyItsOwnEditKeys(QAbstractItemView* view);

// Gives an action the texts of a command: its menu text (else its
// tooltip), the prompt as status tip, the tooltip, and for a button
// without an image the tooltip (else the menu text without its key text).
void SetCommandTexts(QAction* action, int command);

// The key of a key event in the tables' terms.
KeyChord ChordOf(const QKeyEvent& event);
QKeySequence ToKeySequence(const KeyChord& chord);

class CommandRegistry final : public QObject {
  Q_OBJECT

public:
  using ChainSource = std::function<CommandChain()>;

  explicit CommandRegistry(QObject* parent = nullptr);
  ~CommandRegistry() override;

  // ---- Actions ----

  // The one action of a command the vocabulary knows (IsKnownCommand),
  // made on first use: its menu text (else its tooltip), the prompt as
  // status tip, the tooltip, its toolbar image, checkable for toggles;
  // triggering it runs Execute. Null for an unknown id.
  QAction* Action(int id);
  // The command id of an action of this registry (or a toolbar's own
  // action), 0 for another.
  static int CommandOf(const QAction* action);
  // Marks an action (a toolbar's own, a control) as the command's.
  static void SetCommandOf(QAction* action, int command);
  // The keys of a command in the main window's table, for showing.
  QList<QKeySequence> Keys(int id) const;
  // Reads the prompts and tooltips of the actions made so far again (after
  // the catalog changed).
  void ReloadTexts();

  // ---- Routing ----

  void SetChainSource(ChainSource source);
  // Commands go to `target` first while the focus is inside `pane`; a null
  // target forgets the pane.
  void SetPaneTarget(QWidget* pane, CommandTarget* target);
  // Keys pressed while the focus is inside `pane` run the commands of
  // `table` instead of its window's table (kNone: its window's again).
  void SetPaneKeyTable(QWidget* pane, KeyTableId table);
  // The pane target that holds the focus of `window` (the active window
  // when null), or null.
  CommandTarget* FocusedPane(QWidget* window = nullptr) const;
  // The source's chain with the focused pane in front.
  CommandChain CurrentChain() const;
  // Runs a command through the current chain after its update check;
  // false when it is disabled, unhandled or unknown (an unknown id is
  // reported once on standard error and otherwise ignored).
  bool Execute(int id);

  // ---- Keys ----

  // Keys pressed inside `window` run the commands of accelerator table
  // `table`. The edit-key rule holds in every added window.
  void AddCommandWindow(QWidget* window, KeyTableId table = KeyTableId::kMainWindow);
  void RemoveCommandWindow(QWidget* window);

  // ---- Menus ----

  // Replaces the bar's menus by the popups of menu resource `menu`.
  void FillMenuBar(QMenuBar* bar, MenuId menu);
  // One popup and its submenus; the update pass runs when it opens.
  QMenu* BuildPopup(const MenuItem& popup, QWidget* parent);
  // The update pass over a popup's actions (its submenus run theirs when
  // they open).
  void UpdateMenu(QMenu* menu);

  // ---- Update pass ----

  // Applies a command's state (RouteUpdate through `chain`) to an action.
  static void ApplyUpdate(QAction* action, const CommandUpdate& update);
  void UpdateAction(QAction* action, const CommandChain& chain);
  // The toolbars whose buttons the idle pass updates (CMyToolBar adds
  // itself).
  void AddToolBar(CMyToolBar* bar);
  void RemoveToolBar(CMyToolBar* bar);
  void RequestIdleUpdate();
  void RunIdleUpdate();
  // Idle passes run so far (tests).
  int IdlePasses() const { return idlePasses_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool HandleKey(QWidget* receiver, QKeyEvent& event);
  QWidget* CommandWindowOf(QWidget* widget) const;

  ChainSource chainSource_;
  std::map<int, QAction*> actions_;
  std::vector<std::pair<QPointer<QWidget>, CommandTarget*>> panes_;
  std::vector<std::pair<QPointer<QWidget>, KeyTableId>> paneTables_;
  std::vector<std::pair<QPointer<QWidget>, KeyTableId>> windows_;
  std::vector<QPointer<CMyToolBar>> toolbars_;
  std::vector<int> reportedUnknown_;
  QTimer idle_;
  int idlePasses_ = 0;
};

// The image of a command (its toolbar image at 1x and 2x), or a null icon.
QIcon CommandIcon(int command);
// A toolbar image by name (CommandTables.h), or a null icon for a name
// the resource lacks.
QIcon ToolbarImage(const std::string& name);

}  // namespace tessel
