/*
 * Lays visible items out left to right, wrapping into rows within the available width. Arrange
 * feeds item size hints to ArrangeInRows. heightForWidth calls it only to measure the height,
 * while setGeometry also places each item at its hint size.
 */
#include "tessel/app/controls/FlowLayout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "tessel/app/controls/FlowRows.h"

namespace tessel {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items; taking index 0 until nothing is left deletes every one.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// An explicit spacing (0 or more) wins; otherwise the parent's style gives the horizontal spacing,
// and a layout without a parent widget uses 0.
int FlowLayout::Spacing() const {
  if (spacing() >= 0) return spacing();
  const QWidget* owner = parentWidget();
  return owner ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, owner) : 0;
}

// The row gap comes from rowSpacing_ when set; otherwise the style's vertical spacing is used,
// with negative values clamped to 0.
int FlowLayout::RowSpacing() const {
  if (rowSpacing_ >= 0) return rowSpacing_;
  const QWidget* owner = parentWidget();
  return owner ? std::max(0, owner->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, owner)) : 0;
}

int FlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

// The preferred size is everything in one row: hint widths joined by spacing, and the tallest hint
// as the height.
QSize FlowLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += (width > 0 ? Spacing() : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// The minimum is the largest hint in each dimension, so any single item still fits on a row of its
// own.
QSize FlowLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  QSize widest;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) widest = widest.expandedTo(item->sizeHint());
  return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

// Empty items are skipped, taking no place and no spacing. The returned height includes the top
// and bottom margins.
int FlowLayout::Arrange(const QRect& rect, bool place) const {
  const QRect inside = rect.marginsRemoved(contentsMargins());
  std::vector<QLayoutItem*> shown;
  std::vector<FlowSize> sizes;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    shown.push_back(item);
    sizes.push_back({hint.width(), hint.height()});
  }
  const FlowRowsResult rows = ArrangeInRows(sizes, inside.width(), Spacing(), RowSpacing());
  if (place)
    for (std::size_t i = 0; i < shown.size(); ++i)
      shown[i]->setGeometry(QRect(inside.topLeft() + QPoint(rows.places[i].x, rows.places[i].y),
                                  QSize(sizes[i].width, sizes[i].height)));
  const QMargins m = contentsMargins();
  return rows.height + m.top() + m.bottom();
}

}  // namespace tessel
