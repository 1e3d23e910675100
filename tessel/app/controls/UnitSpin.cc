/*
 * Paints the two halves of the spin as style bevels with arrows, and turns a left press into steps
 * of the buddy edit: one at once, then more from a timer until release. The held half, kept in
 * delta_, decides both the sunken look and the step's direction.
 */
#include "tessel/app/controls/UnitSpin.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "tessel/app/controls/UnitEdit.h"

namespace tessel {

namespace {
// The first repeat waits longer than the later ones; the timeout handler shortens the interval
// each time it fires.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
}  // namespace

UnitSpin::UnitSpin(UnitEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy) {
  resize(kSize, kSize);
  setFocusPolicy(Qt::NoFocus);
  connect(&repeat_, &QTimer::timeout, this, [this] {
    repeat_.setInterval(kRepeatMs);
    // Modifiers are read again on each repeat, so pressing Shift or Ctrl while holding changes the
    // step size.
    modifiers_ = QGuiApplication::keyboardModifiers();
    StepBuddy();
  });
}

void UnitSpin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int half = height() / 2;
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = halves[i];
    const bool held = delta_ == (i == 0 ? -1 : 1);
    button.state |= held ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(4, 2, -4, -2);
    style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &painter,
                           this);
  }
}

void UnitSpin::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The upper half (y under 10 of 20 pixels) gives -1, up.
  delta_ = event->position().y() < height() / 2 ? -1 : 1;
  modifiers_ = event->modifiers();
  update();
  repeat_.start(kFirstRepeatMs);
  StepBuddy();
}

void UnitSpin::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  repeat_.stop();
  delta_ = 0;
  update();
}

void UnitSpin::StepBuddy() {
  if (buddy_ && delta_) buddy_->Step(delta_, modifiers_);
}

}  // namespace tessel
