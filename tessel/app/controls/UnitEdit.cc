#include "tessel/app/controls/UnitEdit.h"

#include <QKeyEvent>
#include <algorithm>

#include "tessel/app/controls/FieldWidths.h"
#include "tessel/app/controls/UnitSpin.h"

namespace tessel {

UnitEdit::UnitEdit(QWidget* parent) : QLineEdit(parent), lastCommitted_(DBL_MIN) {}

UnitEdit::~UnitEdit() { delete spin_; }

void UnitEdit::Setup(double minimum, double maximum, int decimals, const MeasureUnits* units, int options) {
  if (!spin_) {
    spin_ = new UnitSpin(this, parentWidget());
    PlaceSpin();
    // A spin without a parent would be a window of its own.
    if (parentWidget()) spin_->setVisible(!isHidden());
    EnableSpin();
  }
  rules_.Setup(minimum, maximum, decimals, units, options);
  updateGeometry();
}

QStringList UnitEdit::WidestTexts() const {
  // Shown on a copy: showing records what is shown, and the edit's own
  // record must stay that of its text.
  UnitText rules = rules_;
  QStringList texts{QString::fromStdString(rules.Show(rules.Minimum())),
                    QString::fromStdString(rules.Show(rules.Maximum()))};
  for (const auto* names : {&rules.belowNames, &rules.aboveNames})
    for (const std::string& name : *names) texts << QString::fromStdString(name);
  return texts;
}

QSize UnitEdit::sizeHint() const {
  QSize size = QLineEdit::sizeHint();
  size.setWidth(std::max(size.width(), LineEditWidthFor(*this, WidestTexts())));
  return size;
}

QSize UnitEdit::minimumSizeHint() const {
  QSize size = QLineEdit::minimumSizeHint();
  size.setWidth(std::max(size.width(), LineEditWidthFor(*this, WidestTexts())));
  return size;
}

void UnitEdit::SetValue(double millimetres) {
  ShowText(millimetres);
  // What the owner shows is what it holds: leaving the edit afterwards
  // commits nothing unless the user changes it.
  lastCommitted_ = rules_.Read(text().toStdString());
}

void UnitEdit::ShowText(double millimetres) {
  const QString shown = QString::fromStdString(rules_.Show(millimetres));
  if (shown != text()) setText(shown);
}

double UnitEdit::GetValue(int unit) {
  const double v = rules_.Read(text().toStdString());
  ShowText(v);
  return rules_.ToUnit(v, unit);
}

void UnitEdit::EnableWindow(bool enable) {
  if (spin_) spin_->setEnabled(enable && changeable_);
  setEnabled(enable);
}

void UnitEdit::EnableSpin() {
  // A field that takes no value has arrows that take no click either, and
  // they look it: the spin is disabled, as a disabled field's is.
  if (spin_) spin_->setEnabled(isEnabled() && changeable_);
}

void UnitEdit::ShowWindow(bool show) { setVisible(show); }

void UnitEdit::setVisible(bool visible) {
  if (spin_ && spin_->parentWidget()) spin_->setVisible(visible);
  QLineEdit::setVisible(visible);
}

UnitSpin* UnitEdit::GetSpin() const { return spin_; }

UnitEdit* UnitEdit::AttachSpin() {
  if (!spin_) return nullptr;
  UnitEdit* previous = spin_->Buddy();
  spin_->SetBuddy(this);
  return previous;
}

void UnitEdit::SetChangeable(bool changeable, const QString& why) {
  // The read-outs are written on every selection change: a look that
  // stays is not set again (a new palette costs a restyle).
  if (changeable == changeable_ && (changeable || toolTip() == why)) return;
  if (changeable_) ownToolTip_ = toolTip();
  changeable_ = changeable;
  // A read-only line edit takes no typing, paste, cut, delete or undo, from
  // the keyboard, the context menu or a drop, and still copies.
  setReadOnly(!changeable);
  EnableSpin();
  // A field that ignores every key must not look like one that takes them:
  // it shows the window's colour behind its text, as a read-out does.
  if (changeable) {
    setPalette(QPalette());  // the inherited look again
  } else {
    QPalette look = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      look.setColor(group, QPalette::Base, look.color(group, QPalette::Window));
    setPalette(look);
  }
  setToolTip(changeable ? ownToolTip_ : why);
}

void UnitEdit::Step(int delta, Qt::KeyboardModifiers modifiers) {
  if (!changeable_) return;
  const double current = GetValue(0);
  const double next = rules_.Step(current, delta, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
  if (next == current) return;
  SetValue(next);
  repaint();
  Notify(kSpinStep);
}

void UnitEdit::Notify(int code) {
  lastCode_ = code;
  Q_EMIT Notified(code);
  lastCommitted_ = GetValue(0);
}

void UnitEdit::keyPressEvent(QKeyEvent* event) {
  if (changeable_) {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
        Step(event->key() == Qt::Key_Up ? -1 : 1, event->modifiers());
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (rules_.Options() & UnitText::kEnterCommits) {
          // Taken here, so a dialog's default button does not fire.
          if (GetValue(0) != lastCommitted_) Notify(kEnterCommit);
          event->accept();
          return;
        }
        break;
      default:
        break;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void UnitEdit::focusInEvent(QFocusEvent* event) {
  if (changeable_) lastCommitted_ = GetValue(0);
  QLineEdit::focusInEvent(event);
}

void UnitEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The edit's own context menu takes the focus for a moment only.
  if (!changeable_ || event->reason() == Qt::PopupFocusReason) return;
  if (GetValue(0) != lastCommitted_) Notify(kFocusCommit);
}

void UnitEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  PlaceSpin();
}

void UnitEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceSpin();
}

void UnitEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) EnableSpin();
}

void UnitEdit::PlaceSpin() {
  // The spin sits against the edit's right edge, centred on it, and keeps
  // to it whenever the edit moves or changes its width.
  if (!spin_) return;
  spin_->setGeometry(x() + width(), y() + (height() - UnitSpin::kSize) / 2, UnitSpin::kSize, UnitSpin::kSize);
}

}  // namespace tessel
