#include "tessel/app/commands/CommandRegistry.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <algorithm>
#include <cstdio>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandStrings.h"
#include "tessel/app/controls/MyToolBar.h"

// The toolbar images live in the app library's resource; a static library
// has to start its resource itself.
static void InitToolbarImages() { Q_INIT_RESOURCE(toolbar_images); }

namespace tessel {
namespace {

constexpr char kOnlyItsOwnKeys[] = "tesselOnlyItsOwnKeys";

// The line edit that types for a focused text field: a line edit itself,
// or the edit inside a spin box or an editable combo box.
QLineEdit* LineEditOf(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
  if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
  return nullptr;
}

// A widget the operator types text into: its standard editing keys are
// its own, whatever the window's key table binds them to.
bool IsTextField(const QWidget* w) {
  return LineEditOf(const_cast<QWidget*>(w)) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w);
}

// Whether the focused widget takes an edit key as its own: a text field
// every one, an item view all but those a tree or list box marked by
// KeepOnlyItsOwnEditKeys cannot use.
bool TakesEditKey(const QWidget* w, EditForward forward) {
  if (IsTextField(w)) return true;
  if (!qobject_cast<const QAbstractItemView*>(w)) return false;
  switch (forward) {
    case EditForward::kCopy:
    case EditForward::kCut:
    case EditForward::kPaste:
    case EditForward::kUndo: return !w->property(kOnlyItsOwnKeys).toBool();
    default: return true;
  }
}

int KeyCodeOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kKeyF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Plus: return '+';
    case Qt::Key_Minus: return '-';
    case Qt::Key_Asterisk: return '*';
    case Qt::Key_Backspace: return kKeyBackspace;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Escape: return kKeyEscape;
    default: return 0;
  }
}

int QtKeyOf(int code) {
  if (code >= 'A' && code <= 'Z') return Qt::Key_A + (code - 'A');
  if (code >= kKeyF1 && code < kKeyF1 + 24) return Qt::Key_F1 + (code - kKeyF1);
  switch (code) {
    case '+': return Qt::Key_Plus;
    case '-': return Qt::Key_Minus;
    case '*': return Qt::Key_Asterisk;
    case kKeyBackspace: return Qt::Key_Backspace;
    case kKeyDelete: return Qt::Key_Delete;
    case kKeyInsert: return Qt::Key_Insert;
    case kKeyHome: return Qt::Key_Home;
    case kKeyEnd: return Qt::Key_End;
    case kKeyPageUp: return Qt::Key_PageUp;
    case kKeyPageDown: return Qt::Key_PageDown;
    case kKeyEscape: return Qt::Key_Escape;
    default: return 0;
  }
}

// A key press (and its release) for the focused widget, as the key itself
// would have come.
void SendKey(QWidget* to, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QCoreApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  QCoreApplication::sendEvent(to, &release);
}

// Drops the entries whose widget is gone.
template <typename T>
void Prune(std::vector<std::pair<QPointer<QWidget>, T>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return e.first.isNull(); }), list.end());
}

QIcon IconFromResource(const std::string& name) {
  if (name.empty()) return {};
  static const bool started = (InitToolbarImages(), true);
  (void)started;
  const QString base = QStringLiteral(":/tessel/toolbar/") + QString::fromStdString(name);
  QIcon icon;
  if (QFile::exists(base + QStringLiteral(".png"))) icon.addFile(base + QStringLiteral(".png"), QSize(16, 15));
  if (QFile::exists(base + QStringLiteral("@2x.png"))) icon.addFile(base + QStringLiteral("@2x.png"), QSize(32, 30));
  return icon;
}

}  // namespace

QIcon CommandIcon(int command) { return IconFromResource(CommandImageName(command)); }

QIcon ToolbarImage(const std::string& name) { return IconFromResource(name); }

KeyChord ChordOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  if (m & Qt::MetaModifier) return {};  // no table binds the Meta key
  KeyChord chord;
  chord.key = KeyCodeOf(event.key());
  if (m & Qt::ControlModifier) chord.modifiers |= kCtrl;
  if (m & Qt::ShiftModifier) chord.modifiers |= kShift;
  if (m & Qt::AltModifier) chord.modifiers |= kAlt;
  // Only the pad's +, - and * differ from their main-keyboard twins; Home,
  // End or Del on the pad (Num Lock off) are the same keys.
  if ((m & Qt::KeypadModifier) && (chord.key == '+' || chord.key == '-' || chord.key == '*'))
    chord.modifiers |= kKeypad;
  return chord;
}

QKeySequence ToKeySequence(const KeyChord& chord) {
  Qt::KeyboardModifiers m;
  if (chord.modifiers & kCtrl) m |= Qt::ControlModifier;
  if (chord.modifiers & kShift) m |= Qt::ShiftModifier;
  if (chord.modifiers & kAlt) m |= Qt::AltModifier;
  if (chord.modifiers & kKeypad) m |= Qt::KeypadModifier;
  return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(QtKeyOf(chord.key))));
}

void SetCommandTexts(QAction* action, int command) {
  const QString tooltip = QString::fromStdString(CommandTooltip(command));
  // As a button's or an entry's text an ampersand is doubled again, or it
  // would underline the letter after it.
  QString asText = tooltip;
  asText.replace(QLatin1Char('&'), QLatin1String("&&"));
  const char* menuText = MenuText(command);
  action->setText(menuText ? QString::fromUtf8(menuText) : asText);
  action->setIconText(tooltip.isEmpty() ? action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'))
                                        : asText);
  action->setStatusTip(QString::fromStdString(GetMessageString(command)));
  // What's This shows the prompt too.
  action->setWhatsThis(action->statusTip());
  action->setToolTip(tooltip);
}

void KeepOnlyItsOwnEditKeys(QAbstractItemView* view) { view->setProperty(kOnlyItsOwnKeys, true); }

bool ForwardEditCommand(int command, QWidget* focus) {
  const EditForward forward = EditForwardOf(command);
  if (forward == EditForward::kNone || !focus || !TakesEditKey(focus, forward)) return false;
  QLineEdit* edit = LineEditOf(focus);
  auto* text = qobject_cast<QTextEdit*>(focus);
  auto* plain = qobject_cast<QPlainTextEdit*>(focus);
  const bool changeable = (edit && !edit->isReadOnly()) || (text && !text->isReadOnly()) ||
                          (plain && !plain->isReadOnly());
  // Each operation on whichever kind of field has the focus.
  const auto apply = [&](const auto& operation) {
    if (edit) operation(*edit);
    if (text) operation(*text);
    if (plain) operation(*plain);
  };
  switch (forward) {
    case EditForward::kCopy: apply([](auto& field) { field.copy(); }); break;
    case EditForward::kCut:
      if (changeable) apply([](auto& field) { field.cut(); });
      break;
    case EditForward::kPaste:
      if (changeable) apply([](auto& field) { field.paste(); });
      break;
    case EditForward::kUndo:
      if (changeable) apply([](auto& field) { field.undo(); });
      break;
    case EditForward::kTypePlus: SendKey(focus, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+")); break;
    case EditForward::kTypeMinus: SendKey(focus, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-")); break;
    case EditForward::kTypeAsterisk:
      SendKey(focus, Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
      break;
    case EditForward::kDeleteKey: SendKey(focus, Qt::Key_Delete, Qt::NoModifier, {}); break;
    case EditForward::kHomeKey: SendKey(focus, Qt::Key_Home, Qt::NoModifier, {}); break;
    case EditForward::kEndKey: SendKey(focus, Qt::Key_End, Qt::NoModifier, {}); break;
    case EditForward::kNone: break;
  }
  return true;
}

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent) {
  idle_.setSingleShot(true);
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, &CommandRegistry::RunIdleUpdate);
  if (qApp) qApp->installEventFilter(this);
}

CommandRegistry::~CommandRegistry() {
  if (qApp) qApp->removeEventFilter(this);
}

QAction* CommandRegistry::Action(int id) {
  if (auto it = actions_.find(id); it != actions_.end()) return it->second;
  if (!IsKnownCommand(id)) return nullptr;
  auto* action = new QAction(this);
  SetCommandOf(action, id);
  action->setCheckable(IsToggleCommand(id));
  action->setIcon(CommandIcon(id));
  actions_.emplace(id, action);
  SetCommandTexts(action, id);
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  return action;
}

int CommandRegistry::CommandOf(const QAction* action) {
  // The action's data, not a named property: the update pass asks it of
  // every button and entry, and a data read costs no lookup by name.
  return action ? action->data().toInt() : 0;
}

void CommandRegistry::SetCommandOf(QAction* action, int command) {
  action->setData(command);
}

QList<QKeySequence> CommandRegistry::Keys(int id) const {
  QList<QKeySequence> keys;
  for (const KeyChord& chord : KeysOf(KeyTableId::kMainWindow, id)) keys.push_back(ToKeySequence(chord));
  return keys;
}

void CommandRegistry::ReloadTexts() {
  for (auto& [id, action] : actions_) SetCommandTexts(action, id);
}

void CommandRegistry::SetChainSource(ChainSource source) { chainSource_ = std::move(source); }

void CommandRegistry::SetPaneTarget(QWidget* pane, CommandTarget* target) {
  Prune(panes_);
  auto it = std::find_if(panes_.begin(), panes_.end(), [pane](const auto& e) { return e.first == pane; });
  if (it != panes_.end()) panes_.erase(it);
  if (pane && target) panes_.emplace_back(pane, target);
}

void CommandRegistry::SetPaneKeyTable(QWidget* pane, KeyTableId table) {
  Prune(paneTables_);
  auto it = std::find_if(paneTables_.begin(), paneTables_.end(), [pane](const auto& e) { return e.first == pane; });
  if (it != paneTables_.end()) paneTables_.erase(it);
  if (pane && table != KeyTableId::kNone) paneTables_.emplace_back(pane, table);
}

CommandTarget* CommandRegistry::FocusedPane(QWidget* window) const {
  QWidget* focus = window ? window->focusWidget() : QApplication::focusWidget();
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    for (const auto& [pane, target] : panes_)
      if (pane == w) return target;
    if (w->isWindow()) break;
  }
  return nullptr;
}

CommandChain CommandRegistry::CurrentChain() const {
  CommandChain chain = chainSource_ ? chainSource_() : CommandChain{};
  chain.pane = FocusedPane();
  return chain;
}

bool CommandRegistry::Execute(int id) {
  const bool ran = ExecuteCommand(CurrentChain(), id);
  if (!ran && !IsKnownCommand(id) &&
      std::find(reportedUnknown_.begin(), reportedUnknown_.end(), id) == reportedUnknown_.end()) {
    reportedUnknown_.push_back(id);
    std::fprintf(stderr, "tessel: command %d is unknown and has no handler; ignored\n", id);
  }
  RequestIdleUpdate();
  return ran;
}

void CommandRegistry::AddCommandWindow(QWidget* window, KeyTableId table) {
  Prune(windows_);
  RemoveCommandWindow(window);
  if (window) windows_.emplace_back(window, table);
}

void CommandRegistry::RemoveCommandWindow(QWidget* window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [window](const auto& e) { return e.first == window; }),
                 windows_.end());
}

QWidget* CommandRegistry::CommandWindowOf(QWidget* widget) const {
  QWidget* top = widget ? widget->window() : nullptr;
  while (top) {
    for (const auto& [window, table] : windows_)
      if (window == top) return top;
    // A floating pane or toolbar still belongs to its main window; a
    // dialog or a menu does not.
    if (!qobject_cast<QDockWidget*>(top) && !qobject_cast<QToolBar*>(top)) return nullptr;
    top = top->parentWidget() ? top->parentWidget()->window() : nullptr;
  }
  return nullptr;
}

void CommandRegistry::FillMenuBar(QMenuBar* bar, MenuId menu) {
  // The old popups go once nothing runs inside them any more.
  for (QAction* a : bar->actions())
    if (QMenu* menu = a->menu(); menu && menu->parent() == bar) menu->deleteLater();
  bar->clear();
  for (const MenuItem& popup : MenuResource(menu)) bar->addMenu(BuildPopup(popup, bar));
}

QMenu* CommandRegistry::BuildPopup(const MenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(QString::fromUtf8(popup.text), parent);
  for (const MenuItem& item : popup.items) {
    switch (item.kind) {
      case MenuItem::kSeparator: menu->addSeparator(); break;
      case MenuItem::kPopup: menu->addMenu(BuildPopup(item, menu)); break;
      case MenuItem::kCommand:
        if (QAction* action = Action(item.command)) menu->addAction(action);
        break;
    }
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
  return menu;
}

void CommandRegistry::UpdateMenu(QMenu* menu) {
  const CommandChain chain = CurrentChain();
  for (QAction* action : menu->actions())
    if (CommandOf(action)) UpdateAction(action, chain);
}

void CommandRegistry::ApplyUpdate(QAction* action, const CommandUpdate& update) {
  action->setEnabled(update.Enabled());
  if (update.Check() >= 0) {
    action->setCheckable(true);
    action->setChecked(update.Check() == 1);
  }
  if (update.Text()) action->setText(QString::fromStdString(*update.Text()));
  if (update.Image()) action->setIcon(update.Image()->empty() ? CommandIcon(update.Id()) : ToolbarImage(*update.Image()));
}

void CommandRegistry::UpdateAction(QAction* action, const CommandChain& chain) {
  ApplyUpdate(action, RouteUpdate(chain, CommandOf(action)));
}

void CommandRegistry::AddToolBar(CMyToolBar* bar) {
  if (std::find(toolbars_.begin(), toolbars_.end(), bar) == toolbars_.end()) toolbars_.emplace_back(bar);
}

void CommandRegistry::RemoveToolBar(CMyToolBar* bar) {
  toolbars_.erase(std::remove_if(toolbars_.begin(), toolbars_.end(),
                                 [bar](const QPointer<CMyToolBar>& b) { return b.isNull() || b == bar; }),
                  toolbars_.end());
}

void CommandRegistry::RequestIdleUpdate() {
  if (!idle_.isActive()) idle_.start();
}

void CommandRegistry::RunIdleUpdate() {
  idle_.stop();
  ++idlePasses_;
  const std::vector<QPointer<CMyToolBar>> bars = toolbars_;
  for (const QPointer<CMyToolBar>& bar : bars)
    if (bar) bar->UpdateButtons();
}

bool CommandRegistry::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      RequestIdleUpdate();
      if (watched->isWidgetType() && HandleKey(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event)))
        return true;
      break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
      RequestIdleUpdate();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

bool CommandRegistry::HandleKey(QWidget* receiver, QKeyEvent& event) {
  // Only where the key first arrives: an unused key goes on to the parents
  // of its widget, and must not run a command there.
  QWidget* focus = QApplication::focusWidget();
  if (focus ? receiver != focus : !receiver->isWindow()) return false;
  QWidget* window = CommandWindowOf(receiver);
  if (!window || QApplication::activePopupWidget()) return false;
  const KeyChord chord = ChordOf(event);
  if (!chord.key) return false;

  // The edit keys: a focused edit or list takes them as its own.
  const int editCommand = FindAccelerator(KeyTableId::kPanes, chord);
  const EditForward forward = EditForwardOf(editCommand);
  if (focus && forward != EditForward::kNone && TakesEditKey(focus, forward)) {
    switch (forward) {
      case EditForward::kCopy:
      case EditForward::kCut:
      case EditForward::kPaste:
      case EditForward::kUndo:
        // Whichever key of the table it was (Shift+Ins, Alt+Backspace),
        // the widget gets the edit operation itself.
        ForwardEditCommand(editCommand, focus);
        return true;
      default:
        return false;  // the key itself: the widget types or moves
    }
  }

  // Select All in a text field selects its text, not the layout's
  // elements: the key goes on to the field.
  if (focus && IsTextField(focus) && FindAccelerator(KeyTableId::kMainWindow, chord) == cmd::kSelectAll) return false;

  KeyTableId table = KeyTableId::kMainWindow;
  for (const auto& [w, id] : windows_)
    if (w == window) table = id;
  for (QWidget* w = focus; w && w != window; w = w->parentWidget()) {
    for (const auto& [pane, id] : paneTables_)
      if (pane == w) table = id;
  }
  const int command = FindAccelerator(table, chord);
  if (!command) return false;
  // A key of the table is used up even when its command is disabled.
  Execute(command);
  return true;
}

}  // namespace tessel
