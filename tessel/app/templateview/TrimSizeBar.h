// The strip above the template view in which the page trim size and the
// head position of the job's template are edited: "Page trim width:",
// "Page trim height:" (unit edits, 1 to 9999999.99 mm, two decimals, Enter
// commits) and "Page head at the [top|right|bottom|left] edge.". The bar
// only shows values and tells its view of changes; the view turns them into
// undoable operations. It has no cancel action: Escape never closes it. A
// view too narrow for the bar's one row gets it in two or three rows.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace tessel {

class UnitEdit;

class TrimSizeBar final : public QWidget {
public:
  // What the bar tells: a unit edit's value changed (stepped, committed
  // with Enter or left changed), or another head position was chosen.
  struct Listener {
    virtual ~Listener() = default;
    virtual void ApplyTrimSize() = 0;
    virtual void ApplyHeadPosition(int head) = 0;
  };

  TrimSizeBar(Listener& listener, QWidget* parent);

  // Shows the template's values (millimetres, head 0 top .. 3 left); shown
  // values count as committed, so they notify nothing.
  void SetValues(double trimWidth, double trimHeight, int headPosition);

  UnitEdit& WidthEdit() const { return *width_; }
  UnitEdit& HeightEdit() const { return *height_; }
  QComboBox& HeadCombo() const { return *head_; }

  static constexpr double kMinTrim = 1.0;
  static constexpr double kMaxTrim = 9999999.99;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Listener& listener_;
  UnitEdit* width_;
  UnitEdit* height_;
  QComboBox* head_;
  bool showing_ = false;
};

}  // namespace tessel
