#include "tessel/app/frame/ViewClientArea.h"

namespace tessel {

void SetUpViewClientArea(QAbstractScrollArea& area) {
  area.setFrameShape(QFrame::NoFrame);
  // Disabled bars stay in place, so the client area keeps its size.
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The view's paint covers every pixel: nothing is erased first.
  area.viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
  area.viewport()->setAutoFillBackground(false);
  area.setFocusPolicy(Qt::StrongFocus);
  for (QScrollBar* bar : {area.horizontalScrollBar(), area.verticalScrollBar()}) {
    bar->setSingleStep(1);
    // Qt's page step is also the thumb's size: the page click is our own.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, &area, [bar](int action) {
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(bar->value() + kViewPageStep);
      if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(bar->value() - kViewPageStep);
    });
  }
}

}  // namespace tessel
