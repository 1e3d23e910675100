// The client area of a document view with its scroll bars, set up as every
// view's (SetUpViewClientArea): scrolling moves the pixels already drawn,
// the wheel scrolls vertically by a quarter of its delta.
#pragma once

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "tessel/app/layoutview/ViewPlacer.h"

namespace tessel {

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
