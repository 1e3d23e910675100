// A 3 x 3 grid of points in an etched frame, one of them raised: the
// reference point of a rectangle (left, centre or right with top, middle or
// bottom). A left press picks the point of its third of the width and of
// the height, repaints when the choice changed and always notifies.
#pragma once

#include <QWidget>

namespace tessel {

class ReferencePointPicker : public QWidget {
  Q_OBJECT

public:
  static constexpr int kPressed = -2;

  explicit ReferencePointPicker(QWidget* parent = nullptr);

  int Column() const { return column_; }  // 0 left, 1 centre, 2 right
  int Row() const { return row_; }        // 0 top, 1 middle, 2 bottom
  // Sets the choice; the owner repaints.
  void SetPoint(int column, int row);

  // The centre of a point and its half size in the widget's pixels.
  QPoint PointCentre(int column, int row) const;
  int HalfSize() const { return width() / 12; }

Q_SIGNALS:
  void Notified(int code);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int column_ = 0;
  int row_ = 0;
};

}  // namespace tessel
