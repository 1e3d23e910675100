/*
 * Builds a split toolbar button whose click runs one step and whose arrow opens a menu holding a
 * CUndoBar. Opening the menu asks source_ for a document and owner and fills the list. Moving over
 * the list selects a run from the top through ChooseUpTo. Releasing counts the selected items
 * through Take into Taken, which closes the menu and hands the count and the recorded owner to
 * run_.
 */
#include "tessel/app/controls/UndoButton.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRegistry.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UndoList.h"

namespace tessel {
namespace {

constexpr int kInset = 5;  // around the list and its line, and between them

}  // namespace

UndoListBox::UndoListBox(CUndoBar& bar) : QListWidget(&bar), bar_(bar) {
  setObjectName(QStringLiteral("UndoList"));
  // Multi-selection lets ChooseUpTo mark every item of the run at once.
  setSelectionMode(QAbstractItemView::MultiSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setUniformItemSizes(true);
  setMouseTracking(true);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
}

// Presses and double-clicks are swallowed, so the view never changes the selection by itself.
void UndoListBox::mousePressEvent(QMouseEvent* event) { event->accept(); }

void UndoListBox::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void UndoListBox::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QModelIndex index = indexAt(event->position().toPoint());
  // Moving over blank list area keeps the last choice.
  if (index.isValid()) bar_.ChooseUpTo(index.row());
}

void UndoListBox::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) bar_.Take(index.row());
}

CUndoBar::CUndoBar(bool redo, QWidget* parent) : QWidget(parent), redo_(redo) {
  setObjectName(redo ? QStringLiteral("RedoBar") : QStringLiteral("UndoBar"));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  list_ = new UndoListBox(*this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("UndoStatus"));
  status_->setAlignment(Qt::AlignCenter);
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_->setLineWidth(1);
  // Two pixels over the font height leave room for the one-pixel sunken frame.
  status_->setFixedHeight(status_->fontMetrics().height() + 2);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(kInset);
  // The list takes all the height the status line does not.
  column->addWidget(list_, 1);
  column->addWidget(status_);
}

QString CUndoBar::StatusText() const { return status_->text(); }

void CUndoBar::Fill(const std::vector<std::string>& names) {
  list_->clear();
  for (const std::string& name : names) list_->addItem(QString::fromStdString(name));
  status_->clear();
}

void CUndoBar::ChooseUpTo(int index) {
  // Index 2 selects items 0 to 2, and the undo line then reads "Undo 3 Actions".
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(i <= index);
  status_->setText(QString::fromStdString(UndoRunText(redo_, index + 1)));
  status_->repaint();
}

void CUndoBar::Take(int index) {
  int steps = 0;
  // The count comes from the selection, not from index, so a release with nothing chosen emits 0.
  for (int i = 0; i < list_->count(); ++i) steps += list_->item(i)->isSelected() ? 1 : 0;
  (void)index;
  Q_EMIT Taken(steps);
}

CUndoButton::CUndoButton(int command, const QString& text, DocumentSource source, RunOne click, RunSteps run,
                         QObject* parent)
    : QWidgetAction(parent), command_(command), source_(std::move(source)), run_(std::move(run)) {
  setText(text);
  button_ = new QToolButton;
  button_->setObjectName(command == cmd::kEditRedo ? QStringLiteral("RedoButton") : QStringLiteral("UndoButton"));
  button_->setPopupMode(QToolButton::MenuButtonPopup);
  button_->setAutoRaise(true);
  button_->setIcon(CommandIcon(command));
  button_->setText(text);
  button_->setToolTip(CMyToolBar::TooltipOf(command));
  menu_ = new QMenu(button_);
  bar_ = new CUndoBar(command == cmd::kEditRedo, menu_);
  auto* holder = new QWidgetAction(menu_);
  holder->setDefaultWidget(bar_);
  menu_->addAction(holder);
  button_->setMenu(menu_);
  setDefaultWidget(button_);

  QObject::connect(button_, &QToolButton::clicked, this, [this, click = std::move(click)] {
    if (click) click(command_);
  });
  QObject::connect(menu_, &QMenu::aboutToShow, this, [this] {
    // The source is asked on every opening. With no source, an empty UndoSource yields an empty
    // list.
    const UndoSource from = source_ ? source_() : UndoSource{};
    owner_ = from.owner;
    bar_->Fill(UndoListNames(from.document, bar_->IsRedo()));
  });
  QObject::connect(bar_, &CUndoBar::Taken, this, [this](int steps) {
    // The owner is copied before the menu closes. Being a QPointer, it is null if that window is
    // gone by the time run_ is called.
    const QPointer<QObject> owner = owner_;
    menu_->close();
    if (run_) run_(command_, steps, owner);
  });
}

}  // namespace tessel
