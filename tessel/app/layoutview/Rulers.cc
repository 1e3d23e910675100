#include "tessel/app/layoutview/Rulers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cfloat>

#include "platform/qt/Clock.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/model/PageLayout.h"

namespace tessel {
namespace {

// A point of a ruler's mouse event in the view's client area.
QPoint ToClient(const CViewPlacer& view, const QWidget& from, const QMouseEvent* event) {
  return view.Client()->mapFromGlobal(from.mapToGlobal(event->position().toPoint()));
}

// The last press on each kind of window (horizontal ruler, vertical ruler,
// corner), for the double click.
constexpr long long kNoPress = LLONG_MIN / 2;
long long lastPress[3] = {kNoPress, kNoPress, kNoPress};

// True when this press completes a double click on that kind of window;
// the press time is then forgotten, else it is kept.
bool DoubleClick(int kind) {
  const long long now = platform::ProgramClock().NowMs();
  if (now - lastPress[kind] < QApplication::doubleClickInterval()) {
    lastPress[kind] = kNoPress;
    return true;
  }
  lastPress[kind] = now;
  return false;
}

QFont RulerFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

void ForgetRulerPresses() {
  for (long long& press : lastPress) press = kNoPress;
}

Ruler::Ruler(CViewPlacer& view, bool horizontal, QWidget* parent)
    : QWidget(parent), view_(view), horizontal_(horizontal), font_(RulerFont()) {
  setObjectName(horizontal ? QStringLiteral("HorzRuler") : QStringLiteral("VertRuler"));
  if (horizontal) setFixedHeight(kThickness);
  else setFixedWidth(kThickness);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setCursor(Qt::ArrowCursor);
}

int Ruler::DigitWidth() const { return QFontMetrics(font_).horizontalAdvance(QLatin1Char('0')); }

RulerView Ruler::View() const {
  RulerView v;
  const CPageLayout* layout = view_.CurrentLayout();
  v.mapper = layout ? &view_.Mapper() : nullptr;
  v.horizontal = horizontal_;
  v.length = horizontal_ ? width() : height();
  const QPoint at = view_.Client()->mapTo(&view_, QPoint(0, 0)) - mapTo(&view_, QPoint(0, 0));
  v.offset = horizontal_ ? at.x() : at.y();
  v.digitWidth = DigitWidth();
  if (layout) v.layoutSize = horizontal_ ? layout->GetWidth() : layout->GetHeight();
  return v;
}

void Ruler::UpdateScale(int force) {
  if (scale_.Update(force, View()) && isVisible()) repaint();
}

void Ruler::RecomputeForScale() {
  scale_.Update(1, View());
  ClearMark();
}

std::array<double, 3> Ruler::SpacingsMm() const { return scale_.SpacingsMm(View()); }

void Ruler::ClearMark() {
  const int old = scale_.mark;
  scale_.mark = INT_MIN;
  UpdateMarkColumn(old);
}

void Ruler::DrawMark(QPoint screen) {
  const QPoint local = mapFromGlobal(screen);
  int position = horizontal_ ? local.x() : local.y();
  if (position < 0) position = INT_MIN;
  if (position == scale_.mark) return;
  const int old = scale_.mark;
  scale_.mark = position;
  UpdateMarkColumn(old);
  UpdateMarkColumn(position);
}

// The mark is drawn over the ruler by its paint: only its column (row)
// is painted again, so moving it leaves no trace.
void Ruler::UpdateMarkColumn(int position) {
  if (position == INT_MIN) return;
  update(horizontal_ ? QRect(position, 0, 1, height()) : QRect(0, position, width(), 1));
}

void Ruler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.button());
  const int across = kThickness - 1;
  if (horizontal_) {
    p.setPen(pal.light().color());
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(pal.dark().color());
    p.drawLine(0, across, width() - 1, across);
  } else {
    p.setPen(pal.light().color());
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(pal.dark().color());
    p.drawLine(across, 0, across, height() - 1);
  }
  const RulerView view = View();
  if (view.mapper) {
    p.setPen(Qt::black);
    p.setFont(font_);
    const QFontMetrics metrics(font_);
    for (const RulerTick& tick : scale_.Ticks(view)) {
      // A tick's end pixel is left out, as lines are.
      if (horizontal_) p.drawLine(tick.at, tick.from, tick.at, RulerScale::kTickEnd - 1);
      else p.drawLine(tick.from, tick.at, RulerScale::kTickEnd - 1, tick.at);
      if (tick.label.empty()) continue;
      const QString text = QString::fromStdString(tick.label);
      const int w = metrics.horizontalAdvance(text);
      if (horizontal_) {
        p.drawText(tick.at - w / 2, metrics.ascent(), text);
      } else {
        // Read from the bottom up, the top of the letters at x = 1.
        p.save();
        p.translate(1, tick.at + w / 2);
        p.rotate(-90);
        p.drawText(0, metrics.ascent(), text);
        p.restore();
      }
    }
  }
  if (scale_.mark != INT_MIN) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(Qt::white);
    if (horizontal_) p.drawLine(scale_.mark, 2, scale_.mark, height() - 1);
    else p.drawLine(2, scale_.mark, width() - 1, scale_.mark);
  }
}

// A new document's window lays out its rulers after the view has set its
// scale; the labels must then run to the ruler's new end, not stop where
// its first, shorter length ended.
void Ruler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scale_.Update(0, View());
}

void Ruler::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !view_.CurrentLayout()) return;
  if (DoubleClick(horizontal_ ? 0 : 1)) {
    view_.SetMouseState(kMouseIdle);
    GetPaneDialogs().Guidelines(&view_, view_.GetDocument(), horizontal_ ? 0 : 1, -1, DBL_MAX);
    return;
  }
  // A new guideline follows the pointer into the view.
  view_.BeginRulerDrag(horizontal_ ? kMouseNewHorzGuide : kMouseNewVertGuide, ToClient(view_, *this, event));
}

void Ruler::mouseMoveEvent(QMouseEvent* event) { view_.GestureMove(ToClient(view_, *this, event), event->modifiers()); }

void Ruler::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int state = view_.MouseState();
  if (state == kMouseNewHorzGuide || state == kMouseNewVertGuide)
    view_.GestureRelease(ToClient(view_, *this, event), event->modifiers());
}

RulerCorner::RulerCorner(CViewPlacer& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("RulerCorner"));
  setFixedSize(Ruler::kThickness, Ruler::kThickness);
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setCursor(Qt::ArrowCursor);
}

void RulerCorner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.button());
  p.setPen(pal.light().color());
  p.drawLine(0, 0, width() - 1, 0);
  p.drawLine(0, 0, 0, height() - 1);
  // The origin symbol: two arrows from a small ring.
  p.setPen(Qt::black);
  p.drawLine(2, 9, 18, 9);
  p.drawLine(18, 9, 15, 6);
  p.drawLine(18, 9, 15, 12);
  p.drawLine(9, 2, 9, 18);
  p.drawLine(9, 18, 6, 15);
  p.drawLine(9, 18, 12, 15);
  p.drawEllipse(7, 6, 4, 6);
}

void RulerCorner::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !view_.CurrentLayout()) return;
  // A second press is no double click here: it is ignored.
  if (DoubleClick(2)) return;
  view_.BeginRulerDrag(kMouseMoveOrigin, ToClient(view_, *this, event));
  setCursor(Qt::SizeAllCursor);
}

void RulerCorner::mouseMoveEvent(QMouseEvent* event) {
  view_.GestureMove(ToClient(view_, *this, event), event->modifiers());
}

void RulerCorner::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && view_.MouseState() == kMouseMoveOrigin)
    view_.GestureRelease(ToClient(view_, *this, event), event->modifiers());
  setCursor(Qt::ArrowCursor);
}

}  // namespace tessel
