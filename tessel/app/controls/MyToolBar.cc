/*
 * Builds toolbars whose buttons are either the registry's shared actions or, once a pane is set,
 * actions the bar makes and parents itself, which run their command through a chain that holds
 * only that pane. buttons_ keeps them in bar order with separators included, and lookup,
 * replacement, images and the update pass all go through it. EnableCommandForwarding must come
 * before SetButtons or LoadToolBar, because MakeButtonAction reads the pane as each action is
 * made.
 */
#include "tessel/app/controls/MyToolBar.h"

#include <QAction>
#include <algorithm>
#include <QHelpEvent>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>

#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/commands/CommandStrings.h"
#include "tessel/app/commands/CommandTables.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"

namespace tessel {
namespace {

// A label that is drawn as if enabled whatever its state.
void KeepLabelColours(QLabel* label) {
  // Copies each text role's active colour into the disabled group, so a disabled label draws like
  // an enabled one.
  QPalette palette = label->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
  label->setPalette(palette);
}

}  // namespace

CMyToolBar::CMyToolBar(CommandRegistry& registry, QWidget* parent) : QToolBar(parent), registry_(registry) {
  setWindowTitle(QStringLiteral("Standard"));
  setIconSize(QSize(16, 15));
  setAllowedAreas(Qt::TopToolBarArea);
  registry_.AddToolBar(this);
}

CMyToolBar::~CMyToolBar() { registry_.RemoveToolBar(this); }

QString ToolBarName(ToolBarId bar) { return QStringLiteral("toolbar-%1").arg(static_cast<int>(bar)); }

bool CMyToolBar::LoadToolBar(ToolBarId bar) {
  const ToolbarResource* resource = FindToolbarResource(bar);
  if (!resource) return false;
  setObjectName(ToolBarName(bar));
  setWindowTitle(QString::fromUtf8(resource->title));
  SetButtons(resource->buttons);
  return true;
}

void CMyToolBar::SetButtons(const std::vector<int>& commands) {
  clear();
  // clear() only takes the actions off the bar. Those the bar parented itself are deleted here,
  // and the others are left to their owners.
  for (QAction* a : buttons_)
    if (a->parent() == this) delete a;
  buttons_.clear();
  for (int command : commands) {
    if (command == 0) {
      buttons_.push_back(addSeparator());
      continue;
    }
    QAction* action = MakeButtonAction(command);
    // Ids with no action get no button and no slot in buttons_.
    if (!action) continue;
    addAction(action);
    buttons_.push_back(action);
    if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
  }
}

void CMyToolBar::EnableCommandForwarding(CommandTarget* pane) { pane_ = pane; }

QAction* CMyToolBar::MakeButtonAction(int command) {
  if (!pane_) return registry_.Action(command);
  // A pane's button: its own action, run and updated through the pane.
  auto* action = new QAction(this);
  CommandRegistry::SetCommandOf(action, command);
  SetCommandTexts(action, command);
  action->setIcon(CommandIcon(command));
  action->setCheckable(IsToggleCommand(command));
  connect(action, &QAction::triggered, this, [this, command] { RunOwn(command); });
  return action;
}

void CMyToolBar::RunOwn(int command) {
  if (!pane_) return;
  CommandChain chain;
  chain.pane = pane_;
  ExecuteCommand(chain, command);
  // Asks the registry for an idle update, so the button states can follow what the command
  // changed.
  registry_.RequestIdleUpdate();
}

QAction* CMyToolBar::ButtonAction(int command) const {
  for (QAction* a : buttons_)
    if (CommandRegistry::CommandOf(a) == command) return a;
  return nullptr;
}

QWidget* CMyToolBar::ButtonWidget(int command) const {
  QAction* action = ButtonAction(command);
  return action ? widgetForAction(action) : nullptr;
}

bool CMyToolBar::ReplaceButton(int command, QWidgetAction* control) {
  QAction* old = ButtonAction(command);
  if (!old || !control) return false;
  control->setParent(this);
  CommandRegistry::SetCommandOf(control, command);
  // The control goes in before the old action so that it takes its place. Only afterwards does the
  // old one leave the bar and buttons_, and it is deleted only if the bar parented it.
  insertAction(old, control);
  // A control shows its command's prompt in What's This mode, as a button
  // does.
  if (QWidget* widget = widgetForAction(control)) widget->setWhatsThis(old->statusTip());
  removeAction(old);
  std::replace(buttons_.begin(), buttons_.end(), old, static_cast<QAction*>(control));
  if (old->parent() == this) delete old;
  return true;
}

void CMyToolBar::SetButtonImage(int command, const std::string& image) {
  if (QAction* action = ButtonAction(command))
    action->setIcon(image.empty() ? CommandIcon(command) : ToolbarImage(image));
}

void CMyToolBar::UpdateButtons() {
  CommandChain chain;
  if (pane_) {
    chain.pane = pane_;
  } else {
    chain = registry_.CurrentChain();
  }
  // Actions whose command id is 0 are skipped.
  for (QAction* action : buttons_)
    if (CommandRegistry::CommandOf(action)) registry_.UpdateAction(action, chain);
}

QString CMyToolBar::TooltipOf(int command) {
  return QString::fromStdString(CommandTooltip(command));
}

bool CMyToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* button = qobject_cast<QToolButton*>(watched);
    // Watched objects that are not tool buttons, or whose action has no command, go on to
    // QToolBar's filter.
    const int command = button ? CommandRegistry::CommandOf(button->defaultAction()) : 0;
    if (command) {
      // Commands without a catalog string fall back to the action's icon text.
      const QString tip = HasCommandString(command) ? TooltipOf(command) : button->defaultAction()->iconText();
      // An empty tip hides any tooltip already showing, and returning true keeps Qt from showing
      // one of its own.
      if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, button);
      }
      return true;
    }
  }
  return QToolBar::eventFilter(watched, event);
}

CMyToolbarLabel::CMyToolbarLabel(int commandId, const QString& text, bool alwaysEnabled, QObject* parent)
    : QWidgetAction(parent), command_(commandId), alwaysEnabled_(alwaysEnabled), label_(new QLabel(text)) {
  CommandRegistry::SetCommandOf(this, commandId);
  setText(text);
  // Four pixels on either side keep the text off its neighbours.
  label_->setContentsMargins(4, 0, 4, 0);
  if (alwaysEnabled_) KeepLabelColours(label_);
  setDefaultWidget(label_);
}

ToolbarSpinFrame::ToolbarSpinFrame(int width, QWidget* parent)
    : QFrame(parent), edit_(new UnitEdit(this)) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // The edit is at least as tall as the spin, so the spin fits beside it. The frame adds one pixel
  // on each side for its border, so width 60 gives 60 + UnitSpin::kSize + 2 across.
  const int editHeight = std::max(edit_->sizeHint().height(), UnitSpin::kSize);
  edit_->setGeometry(1, 1, width, editHeight);
  // The spin (made by the owner's Setup) sits at the edit's right edge.
  setFixedSize(width + UnitSpin::kSize + 2, editHeight + 2);
}

void ToolbarSpinFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  edit_->AttachSpin();
}

CMyToolbarSpinEdit::CMyToolbarSpinEdit(int commandId, int width, QObject* parent)
    : QWidgetAction(parent), command_(commandId), width_(width), frame_(new ToolbarSpinFrame(width, nullptr)) {
  CommandRegistry::SetCommandOf(this, commandId);
  setDefaultWidget(frame_);
}

}  // namespace tessel
