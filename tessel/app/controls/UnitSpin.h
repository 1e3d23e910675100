// The up-down button of a unit edit: 20 x 20 pixels beside its buddy, an up
// half and a down half. A press steps the buddy at once and, held, again
// and again; the button keeps no position of its own.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tessel {

class UnitEdit;

class UnitSpin : public QWidget {
  Q_OBJECT

public:
  static constexpr int kSize = 20;

  explicit UnitSpin(UnitEdit* buddy, QWidget* parent);

  UnitEdit* Buddy() const { return buddy_; }
  void SetBuddy(UnitEdit* buddy) { buddy_ = buddy; }

  QSize sizeHint() const override { return {kSize, kSize}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void StepBuddy();

  QPointer<UnitEdit> buddy_;
  QTimer repeat_;
  int delta_ = 0;  // of the held half: -1 up, +1 down, 0 none
  Qt::KeyboardModifiers modifiers_;
};

}  // namespace tessel
