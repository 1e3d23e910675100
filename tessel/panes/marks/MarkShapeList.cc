/*
 * Draws the two registration symbols of the shape list. The constructor makes a horizontal strip
 * of two empty items with no scroll bars, and the delegate paints each item as a square with a
 * cross and a circle, filled for row 1. Each resize gives both items the viewport's height as
 * their side. SetShape selects a row without emitting the list's signals, and clears the selection
 * for a row the list does not hold.
 */
#include "tessel/panes/marks/MarkShapeList.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace tessel {

namespace {

// Paints a registration symbol in its square.
class ShapeDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QPalette& palette = option.palette;
    const QColor window = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(r, window);
    if (option.state & QStyle::State_Selected) {
      painter->setPen(text);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(r.adjusted(1, 1, -2, -2));  // outline inset by one pixel
    }
    const int w = r.width();
    const int cx = r.left() + w / 2, cy = r.top() + r.height() / 2;
    // Example: an item 48 px wide gives arms reaching 18 px each way ((48 / 8) * 3) and a circle
    // radius of 12, so the cross reaches past the circle.
    const int arm = (w / 8) * 3, radius = w / 4;
    auto cross = [&](const QColor& colour, int reach) {
      // Each arm is one pixel thick and 2 * reach + 1 long, so it is centred on (cx, cy).
      painter->fillRect(cx - reach, cy, 2 * reach + 1, 1, colour);
      painter->fillRect(cx, cy - reach, 1, 2 * reach + 1, colour);
    };
    cross(text, arm);
    const QRect circle(cx - radius, cy - radius, 2 * radius, 2 * radius);
    painter->setPen(text);
    if (index.row() == 1) {
      painter->setBrush(text);
      painter->drawEllipse(circle);
      // radius - 1 keeps the inner cross inside the edge of the filled circle.
      cross(window, radius - 1);  // the cross inside the filled circle, in the window colour
    } else {
      painter->setBrush(Qt::NoBrush);
      painter->drawEllipse(circle);
    }
    painter->restore();
  }
};

}  // namespace

MarkShapeList::MarkShapeList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QString::number(kId));
  setFlow(QListView::LeftToRight);
  setWrapping(false);
  setUniformItemSizes(true);
  setSpacing(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setItemDelegate(new ShapeDelegate(this));
  addItem(QString());
  addItem(QString());
  setFixedHeight(48);
  setFixedWidth(2 * 48 + 2 * frameWidth());  // the two squares, no wider
}

// The side is the viewport's height, so the list's frame is not counted.
int MarkShapeList::ItemSide() const { return viewport()->height(); }

void MarkShapeList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  const QSize side(ItemSide(), ItemSide());
  // The size hints are reset on every resize; without this the items would not follow the list's
  // height.
  for (int i = 0; i < count(); ++i) item(i)->setSizeHint(side);
}

void MarkShapeList::SetShape(int shape) {
  // The blocker keeps setCurrentRow and clearSelection from emitting the list's signals while the
  // shape is set from code.
  const QSignalBlocker block(this);
  if (shape >= 0 && shape < count()) {
    setCurrentRow(shape);
  } else {
    // Row -1 together with clearSelection leaves no symbol highlighted, for example for shape -1
    // or 2.
    setCurrentRow(-1);
    clearSelection();
  }
}

}  // namespace tessel
