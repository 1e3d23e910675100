#include "tessel/app/controls/ReferencePointPicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace tessel {

namespace {

// A frame one pixel wide of w x h at (x, y): `topLeft` on its top and left
// edges, `bottomRight` on the other two, which own the corners they share.
void Frame3d(QPainter& p, int x, int y, int w, int h, const QColor& topLeft, const QColor& bottomRight) {
  p.fillRect(x, y, w - 1, 1, topLeft);
  p.fillRect(x, y, 1, h - 1, topLeft);
  p.fillRect(x + w - 1, y, 1, h, bottomRight);
  p.fillRect(x, y + h - 1, w, 1, bottomRight);
}

// The third of `size` that `at` falls in: the exact thirds belong to the
// middle.
int Third(int at, int size) {
  if (3 * at < size) return 0;
  return 3 * at > 2 * size ? 2 : 1;
}

}  // namespace

ReferencePointPicker::ReferencePointPicker(QWidget* parent) : QWidget(parent) {}

void ReferencePointPicker::SetPoint(int column, int row) {
  column_ = column;
  row_ = row;
}

QPoint ReferencePointPicker::PointCentre(int column, int row) const {
  const int d = HalfSize();
  const int left = 2 * d, top = 2 * d, right = width() - 2 * d, bottom = height() - 2 * d;
  const int xs[3] = {left + 1, (left + right) / 2, right - 1};
  const int ys[3] = {top + 1, (top + bottom) / 2, bottom - 1};
  return {xs[column], ys[row]};
}

void ReferencePointPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button);
  const QColor light = pal.color(QPalette::Light);
  const QColor dark = pal.color(QPalette::Shadow);
  p.fillRect(rect(), face);
  const int d = HalfSize();
  const QRect grid = rect().adjusted(2 * d, 2 * d, -2 * d, -2 * d);
  if (grid.isValid()) qDrawShadeRect(&p, grid, pal, true, 1, 0);
  auto point = [&](int column, int row, int half, bool raised) {
    const QPoint c = PointCentre(column, row);
    p.fillRect(c.x() - half + 1, c.y() - half + 1, 2 * half - 2, 2 * half - 2, face);
    Frame3d(p, c.x() - half, c.y() - half, 2 * half, 2 * half, raised ? light : dark, raised ? dark : light);
  };
  if (d > 0) {
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) point(column, row, d, false);
  }
  point(column_, row_, d + 1, true);
}

void ReferencePointPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  const int column = Third(at.x(), width()), row = Third(at.y(), height());
  if (column != column_ || row != row_) {
    column_ = column;
    row_ = row;
    repaint();
  }
  Q_EMIT Notified(kPressed);
}

}  // namespace tessel
