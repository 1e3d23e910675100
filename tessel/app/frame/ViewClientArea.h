// The client area of a document view with its scroll bars, set up alike in
// every view (the layout, template and signature tree views): scrolling
// moves the pixels already drawn, the wheel scrolls vertically by a quarter
// of its delta.
#pragma once

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace tessel {

// What the scrolled views' client areas share: both bars always shown (the
// client area never changes size with them), nothing erased before a
// paint, a line step of one pixel and a page step of `kViewPageStep`.
inline constexpr int kViewPageStep = 20;
void SetUpViewClientArea(QAbstractScrollArea& area);

class ViewClientArea : public QAbstractScrollArea {
public:
  explicit ViewClientArea(QWidget* parent) : QAbstractScrollArea(parent) { SetUpViewClientArea(*this); }

protected:
  void scrollContentsBy(int dx, int dy) override { viewport()->scroll(dx, dy); }
  void wheelEvent(QWheelEvent* event) override {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() - event->angleDelta().y() / 4);
    event->accept();
  }
};

}  // namespace tessel
