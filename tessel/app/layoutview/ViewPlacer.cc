/*
 * Runs the layout view: CViewPlacer sets two rulers, their corner and a PlacerArea scroll area in
 * a grid, and PlacerArea hands every client event back to the view. UpdateMapping recomputes
 * mapper_ from the current layout and the client size, then writes the scroll bars' ranges and
 * positions while settingScroll_ is set, so scrollContentsBy ignores the bar changes it makes
 * itself. Zoom commands, the wheel and hints all end in UpdateMapping, then refresh the client and
 * rulers. PaintClient draws the layout into the shared ScreenPicture and copies it to the client,
 * reusing the last drawing when only feedback changed. ApplyCursor picks the pointer shape from
 * the mouse state, zoom mode and handle.
 */
#include "tessel/app/layoutview/ViewPlacer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QCursor>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cfloat>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/ViewClientArea.h"
#include "tessel/app/layoutview/Rulers.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

namespace settings {
CRegValueSetting FilmView_Snap2Guide("FilmView_Snap2Guide", 1);
}  // namespace settings

// The client area with its scroll bars. It hands everything to the view;
// the bars' ranges are the canvas minus the client area, their page the
// client area, and a page click moves 20 pixels.
class PlacerArea final : public QAbstractScrollArea {
public:
  PlacerArea(CViewPlacer& view, QWidget* parent) : QAbstractScrollArea(parent), view_(view) {
    setObjectName(QStringLiteral("PlacerArea"));
    viewport()->setObjectName(QStringLiteral("PlacerClient"));
    SetUpViewClientArea(*this);
    // Tracking sends moves with no button held to OnMoveEvent as well.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
  }

protected:
  // Paint is done here in full and reported as handled; Resize and Leave only tell the view and
  // report false, so they are not taken as consumed.
  bool viewportEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint: view_.PaintClient(static_cast<QPaintEvent*>(event)); return true;
      case QEvent::Resize: view_.OnClientResized(); return false;
      case QEvent::Leave: view_.OnLeave(); return false;
      default: return QAbstractScrollArea::viewportEvent(event);
    }
  }
  void scrollContentsBy(int dx, int dy) override {
    // UpdateMapping has already set the mapper's scroll, and it changes one bar at a time: reading
    // the bars here mid-update would pair a new x with an old y.
    if (view_.settingScroll_) return;
    view_.mapper_.scrollX = horizontalScrollBar()->value();
    view_.mapper_.scrollY = verticalScrollBar()->value();
    // The kept picture no longer matches the client; scroll() shifts the pixels already shown and
    // asks only for the strip it uncovers.
    view_.ForgetPicture();
    viewport()->scroll(dx, dy);
    view_.ResetRulers();
  }
  void wheelEvent(QWheelEvent* event) override {
    view_.OnWheel(event->angleDelta().y(), event->position().toPoint());
    // Accepted always, so the wheel zooms and never scrolls the bars.
    event->accept();
  }
  void dragEnterEvent(QDragEnterEvent* event) override { view_.OnDragEnter(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { view_.OnDragMove(event); }
  void dragLeaveEvent(QDragLeaveEvent*) override { view_.OnDragLeave(); }
  void dropEvent(QDropEvent* event) override { view_.OnDrop(event); }
  void mousePressEvent(QMouseEvent* event) override { view_.OnPress(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { view_.OnRelease(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { view_.OnDoubleClick(event); }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The cursor follows the modifiers on every move, so a key pressed while the client lacked
    // focus still shows once the pointer moves.
    view_.ChooseZoomCursor(event->modifiers());
    view_.OnMoveEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    view_.ChooseZoomCursor(ModifiersAfter(*event, true));
    // Keys the view does not use go to the scroll area, which can scroll with them.
    if (!view_.OnKey(event, true)) QAbstractScrollArea::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    view_.ChooseZoomCursor(ModifiersAfter(*event, false));
    if (!view_.OnKey(event, false)) QAbstractScrollArea::keyReleaseEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    // A gesture belongs to the keyboard's window: losing it ends the gesture.
    view_.CancelGesture();
    // The space key's release will not come once focus is gone, so the pan it armed is dropped
    // here.
    view_.spaceHeld_ = false;
    if (view_.mouseState_ == kMousePanReady) view_.SetMouseState(kMouseIdle);
    QAbstractScrollArea::focusOutEvent(event);
  }

private:
  // The modifiers held once a key event is through: window systems differ
  // in whether a Ctrl or Shift key's own event counts that key.
  static Qt::KeyboardModifiers ModifiersAfter(const QKeyEvent& event, bool pressed) {
    // Pressing Ctrl gives Ctrl held and releasing it gives Ctrl not held, whichever way the window
    // system filled in the event's own modifiers.
    Qt::KeyboardModifiers held = event.modifiers();
    if (event.key() == Qt::Key_Control) held.setFlag(Qt::ControlModifier, pressed);
    if (event.key() == Qt::Key_Shift) held.setFlag(Qt::ShiftModifier, pressed);
    return held;
  }

  CViewPlacer& view_;
};

namespace {

std::function<QPoint()>& PointerSource() {
  // Empty until InstallPointerSource fills it; while empty, PointerInClient reads the real cursor.
  static std::function<QPoint()> source;
  return source;
}

// A local zoom mode for a view without a main window (tests of the view
// alone).
bool standaloneZoomMode = false;

// A 32 x 32 cursor picture: the strokes drawn wide in white, then narrow
// in black over them, so the cursor shows on any background.
template <class Strokes>
QPixmap CursorPicture(Strokes strokes) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Each stroke is drawn twice, first 4 pixels wide in white, then 2 wide in black, so a white rim
  // shows round the black line.
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    strokes(p);
  }
  return pixmap;
}

// The magnifier of the zoom cursors: a ring with a handle, and a plus
// (zoom in) or a minus (zoom out); the hot spot is the ring's centre.
QPixmap Magnifier(bool plus) {
  return CursorPicture([plus](QPainter& p) {
    // The ring has its centre at (11, 11) and radius 8; the handle starts near its lower right
    // edge and runs to (28, 28). The minus spans x 7 to 15, and the plus adds the same length
    // upright.
    p.drawEllipse(QPointF(11, 11), 8, 8);
    p.drawLine(QPointF(17, 17), QPointF(28, 28));
    p.drawLine(QPointF(7, 11), QPointF(15, 11));
    if (plus) p.drawLine(QPointF(11, 7), QPointF(11, 15));
  });
}

// The pan cursor: four arrows from the centre.
QPixmap PanArrows() {
  return CursorPicture([](QPainter& p) {
    p.drawLine(QPointF(16, 3), QPointF(16, 29));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    for (const QPointF& tip : {QPointF(16, 3), QPointF(16, 29), QPointF(3, 16), QPointF(29, 16)}) {
      // The head runs 5 of the 13 pixels from tip to centre: for the tip (16, 3), in is (0, 5) and
      // side is (5, 0), giving barbs to (21, 8) and (11, 8).
      const QPointF in = (QPointF(16, 16) - tip) / 13 * 5;
      const QPointF side(in.y(), -in.x());
      p.drawLine(tip, tip + in + side);
      p.drawLine(tip, tip + in - side);
    }
  });
}

}  // namespace

// Handle ids come in negated (ApplyCursor passes -handleCursor_); 0 and any id not listed get the
// arrow.
QCursor PlacerCursorShape(int id) {
  switch (id) {
    case kCursorPan: return QCursor(PanArrows(), 16, 16);
    case kCursorZoomIn: return QCursor(Magnifier(true), 11, 11);
    case kCursorZoomOut: return QCursor(Magnifier(false), 11, 11);
    case -kHandleWE: return QCursor(Qt::SizeHorCursor);
    case -kHandleNS: return QCursor(Qt::SizeVerCursor);
    case -kHandleNWSE: return QCursor(Qt::SizeFDiagCursor);
    case -kHandleNESW: return QCursor(Qt::SizeBDiagCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

// An empty function brings back the real cursor.
void CViewPlacer::InstallPointerSource(std::function<QPoint()> source) { PointerSource() = std::move(source); }

CViewPlacer::CViewPlacer(CDocumentTESSEL& document, ScreenPicture& picture, const QtFontMetrics& fonts,
                         CMainFrame* frame)
    : DocumentView(document, ViewKind::kLayout),
      picture_(picture),
      fonts_(fonts),
      frame_(frame),
      placer_(frame ? &frame->Placer() : nullptr) {
  setObjectName(QStringLiteral("ViewPlacer"));
  // Matched by the -1 in the destructor.
  if (frame_) frame_->CountLayoutView(1);
  corner_ = new RulerCorner(*this, this);
  hRuler_ = new HorzRuler(*this, this);
  vRuler_ = new VertRuler(*this, this);
  area_ = new PlacerArea(*this, this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Corner top left, horizontal ruler above the client, vertical ruler at its left, client bottom
  // right.
  grid->addWidget(corner_, 0, 0);
  grid->addWidget(hRuler_, 0, 1);
  grid->addWidget(vRuler_, 1, 0);
  grid->addWidget(area_, 1, 1);
  for (QWidget* companion : std::initializer_list<QWidget*>{corner_, vRuler_, hRuler_}) {
    // Hidden with their tab, the rulers keep their place: the client area
    // never changes size (and refits) for it.
    QSizePolicy policy = companion->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    companion->setSizePolicy(policy);
    AddCompanion(companion);
  }
  // Focus given to the view goes to the scroll area, where the key and focus events are handled.
  setFocusProxy(area_);

  CommandMap& commands = Commands();
  commands.On(cmd::kZoomIn, [this] { OnZoomIn(); });
  commands.On(cmd::kZoomOut, [this] { OnZoomOut(); });
  // Shift held when the command runs picks kFitAll instead of kFitLayout.
  commands.On(cmd::kZoomToFit,
              [this] { OnZoomToFit(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier)); });
  commands.On(cmd::kZoomMode, [this] { OnZoomMode(); });
  commands.OnUpdate(cmd::kZoomMode, [this](CommandUpdate& update) { update.SetCheck(ZoomMode() ? 1 : 0); });
  RegisterLayoutCommands();
}

CViewPlacer::~CViewPlacer() {
  if (frame_) frame_->CountLayoutView(-1);
}

QAbstractScrollArea* CViewPlacer::ScrollArea() const { return area_; }
QWidget* CViewPlacer::Client() const { return area_->viewport(); }

// May be null: most methods here do nothing, or clear the view, without a current layout.
CPageLayout* CViewPlacer::CurrentLayout() const { return GetDocument().GetLayoutSet().GetCurrentLayout(); }

bool CViewPlacer::ZoomMode() const { return frame_ ? frame_->ZoomMode() : standaloneZoomMode; }

void CViewPlacer::OnInitialUpdate() {
  CDocumentTESSEL& document = GetDocument();
  CPageLayoutSet& set = document.GetLayoutSet();
  // The first layout becomes current, if there is one.
  if (set.GetLayoutCount() > 0) set.SetCurrentLayout(0, nullptr, 1);
  mapper_.docOriginX = set.originX, mapper_.docOriginY = set.originY;
  UpdateMapping(ViewMapper::kFitLayout, 1.0, DBL_MAX, DBL_MAX);
  ResetRulers();
  document.GetSink().UpdateAllViews(document, kHintLayoutList, 0);
  mouseState_ = kMouseIdle;
  // Set last: until now OnClientResized does nothing and a geometry hint does not rezoom, so
  // resizes during setup cannot fit against a half-built view.
  initialised_ = true;
  set.UpdateSelection();
}

void CViewPlacer::OnUpdate(int hint, long) {
  switch (hint) {
    case kHintRedraw:
      // Painted at once, not queued.
      Client()->repaint();
      break;
    case kHintLayoutGeometry: {
      // A new size or origin: the same scale about the same centre.
      const CPageLayoutSet& set = GetDocument().GetLayoutSet();
      mapper_.docOriginX = set.originX, mapper_.docOriginY = set.originY;
      if (initialised_ && CurrentLayout()) {
        // Taken without the document origin, so a moved origin does not shift the centre kept for
        // the new mapping.
        const double x = mapper_.DeviceToDocX(Client()->width() / 2, ViewMapper::kClient, ViewMapper::kNoDocOrigin);
        const double y = mapper_.DeviceToDocY(Client()->height() / 2, ViewMapper::kClient, ViewMapper::kNoDocOrigin);
        UpdateMapping(ViewMapper::kZoom, 1.0, x, y);
      }
      ResetRulers();
      Client()->update();
      if (placer_) placer_->UpdatePlacerBar();
      break;
    }
    case kHintZoomToFit:
      ZoomToFit(ViewMapper::kFitLayout);
      break;
    default:
      Client()->update();
      break;
  }
}

void CViewPlacer::UpdateMapping(int mode, double factor, double centreX, double centreY) {
  const QWidget* client = Client();
  // Set around all bar changes below; scrollContentsBy returns early while it is set.
  settingScroll_ = true;
  if (CPageLayout* layout = CurrentLayout()) {
    mapper_.Compute(*layout, true, {client->width(), client->height()}, true, mode, factor, centreX, centreY,
                    hRuler_, vRuler_);
    // A bar runs from 0 to canvas minus client: a canvas 1500 wide in a client 1000 wide scrolls 0
    // to 500; a canvas narrower than the client gives 0.
    SetScrollRanges(std::max(0, mapper_.canvasW - client->width()), std::max(0, mapper_.canvasH - client->height()));
    SetScrollPositions(mapper_.scrollX, mapper_.scrollY);
  } else {
    SetScrollRanges(0, 0);
    SetScrollPositions(0, 0);
  }
  settingScroll_ = false;
}

void CViewPlacer::SetScrollRanges(int maxX, int maxY) {
  QScrollBar* h = area_->horizontalScrollBar();
  QScrollBar* v = area_->verticalScrollBar();
  h->setRange(0, maxX);
  v->setRange(0, maxY);
  // At least 1, so an empty client still gives a page step.
  h->setPageStep(std::max(1, Client()->width()));
  v->setPageStep(std::max(1, Client()->height()));
}

void CViewPlacer::SetScrollPositions(int x, int y) {
  if (area_->horizontalScrollBar()->value() != x) area_->horizontalScrollBar()->setValue(x);
  if (area_->verticalScrollBar()->value() != y) area_->verticalScrollBar()->setValue(y);
}

void CViewPlacer::ResetRulers() {
  // Force 0: each ruler recomputes and repaints only when its inputs changed.
  hRuler_->UpdateScale(0);
  vRuler_->UpdateScale(0);
}

void CViewPlacer::OnClientResized() {
  if (!initialised_) return;
  // Every resize after setup recomputes the mapping in kFitLayout mode.
  UpdateMapping(ViewMapper::kFitLayout, 1.0, DBL_MAX, DBL_MAX);
  ResetRulers();
}

void CViewPlacer::PaintClient(QPaintEvent* event) {
  // paintCount_ counts every paint, drawCount_ only those that draw the layout again.
  ++paintCount_;
  QWidget* client = Client();
  QPainter painter(client);
  const QRect r = event->rect();
  const IRect clientArea{0, 0, client->width(), client->height()};
  // QRect's right and bottom are inclusive, IRect's are taken as one past: a 100 x 50 rect at 0
  // gives right() 99, so right 100.
  const IRect repaint = IRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}.Intersect(clientArea);
  const CPageLayout* layout = CurrentLayout();
  // No layout, nothing to paint or no picture of this size: the window colour only.
  if (!layout || repaint.IsEmpty() || !picture_.Ensure(clientArea.right, clientArea.bottom)) {
    painter.fillRect(r, palette().window());
    return;
  }
  // Feedback alone comes from the picture as drawn last, when it is still
  // this view's at this size and nothing else has drawn into it since.
  const bool feedbackRequest = (event->region() - overlayOnly_).isEmpty();
  const bool feedbackOnly = feedbackRequest && PictureIsMine(client->size());
  overlayOnly_ -= event->region();
  if (!feedbackOnly) {
    // Feedback on a picture that is not this view's any more takes the
    // whole picture back at once, so that the rest of a drag is cheap again.
    const IRect drawn = feedbackRequest ? clientArea : repaint;
    ScreenBuffer& buffer = *picture_.Buffer();
    {
      QPainter onPicture(&picture_.Image());
      QtDrawingContext dc(onPicture, fonts_, buffer.Bounds(), &buffer);
      layout->Draw(mapper_, dc, buffer, clientArea, drawn);
    }
    ++drawCount_;
    const std::uint64_t before = picture_.Changes();
    picture_.Present(drawn);
    // TakePicture gets the size, whether the whole client was drawn, and the change count from
    // before Present.
    TakePicture(client->size(), drawn == clientArea, before);
  }
  // Logical pixels: the picture is drawn at device-pixel ratio 1.
  painter.drawImage(r, picture_.Display(), r);
  PaintFeedback(painter);
  // The zoom band is drawn over feedback, normalised so it may be dragged in any direction; an end
  // x of INT_MIN means no end yet.
  if (mouseState_ == kMouseZoomBand && bandEnd_.x() != INT_MIN) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(bandStart_, bandEnd_).normalized());
  }
}

IRect CViewPlacer::LayoutArea() const {
  // The layout's pixel rectangle in client coordinates; empty with no layout.
  if (!CurrentLayout()) return {};
  return mapper_.ConvertRect(0, 0, mapper_.layoutPixelsW, mapper_.layoutPixelsH, ViewMapper::kLayout,
                             ViewMapper::kClient);
}

// ---- The pointer ----

bool CViewPlacer::PointerInClient(QPoint* at) const {
  // The point is returned even when it lies outside the client.
  const QPoint p = PointerSource() ? PointerSource()() : Client()->mapFromGlobal(QCursor::pos());
  if (at) *at = p;
  return Client()->rect().contains(p);
}

void CViewPlacer::UpdateCursorReadout(QPoint point) {
  if (Client()->rect().contains(point) && CurrentLayout()) {
    if (placer_)
      placer_->ShowCursorPosition(
          mapper_.DeviceToDocX(point.x(), ViewMapper::kClient, ViewMapper::kWithDocOrigin),
          mapper_.DeviceToDocY(point.y(), ViewMapper::kClient, ViewMapper::kWithDocOrigin));
  } else {
    // A point far outside: in ruler coordinates it stays negative, which DrawMark turns into no
    // mark; DBL_MAX goes to the placer bar in place of coordinates.
    point = QPoint(-10000, -10000);
    if (placer_) placer_->ShowCursorPosition(DBL_MAX, DBL_MAX);
  }
  const QPoint screen = Client()->mapToGlobal(point);
  hRuler_->DrawMark(screen);
  vRuler_->DrawMark(screen);
}

void CViewPlacer::ChooseZoomCursor(Qt::KeyboardModifiers modifiers) {
  // Only in zoom mode with no gesture running. Shift gives 0 (no zoom cursor, so ApplyCursor falls
  // to the handle or arrow), Ctrl zoom out, else zoom in.
  if (!ZoomMode() || mouseState_ != kMouseIdle) return;
  if (modifiers.testFlag(Qt::ShiftModifier)) zoomCursor_ = 0;
  else if (modifiers.testFlag(Qt::ControlModifier)) zoomCursor_ = kCursorZoomOut;
  else zoomCursor_ = kCursorZoomIn;
  ApplyCursor();
}

void CViewPlacer::ApplyCursor() {
  // Priority: pan, then zoom, then a handle, then the arrow (0). The shape shown is kept as a
  // property of the client, so setCursor runs only on a change.
  int shape = 0;
  if (mouseState_ == kMousePan || mouseState_ == kMousePanReady) shape = kCursorPan;
  else if (ZoomMode() && zoomCursor_ != 0) shape = zoomCursor_;
  else if (handleCursor_ != kHandleNone) shape = -handleCursor_;
  const int shown = Client()->property("placerCursor").toInt();
  if (shown == shape) return;
  Client()->setProperty("placerCursor", shape);
  Client()->setCursor(PlacerCursorShape(shape));
}

void CViewPlacer::OnWheel(int delta, QPoint at) {
  if (!CurrentLayout()) return;
  const int cx = Client()->width() / 2, cy = Client()->height() / 2;
  // A positive delta zooms about the client's centre by 0.9.
  if (delta > 0) {
    ZoomAt(cx, cy, 0.9);
    return;
  }
  // Two thirds of the way from the centre to the pointer.
  const int x = cx + 2 * (at.x() - cx) / 3, y = cy + 2 * (at.y() - cy) / 3;
  const IPoint p = mapper_.ConvertPoint(x, y, ViewMapper::kClient, ViewMapper::kLayout);
  // When this one-pixel rectangle maps to under 2 client pixels, ZoomToRect keeps the factor 1.1
  // and zooms about that point.
  ZoomToRect(p.x, p.y, p.x + 1, p.y + 1, 1.1);
}

// ---- Zoom ----

void CViewPlacer::ZoomAt(int x, int y, double factor) {
  // Nothing happens once the layout shows 20 pixels or fewer either way.
  if (!CurrentLayout() || mapper_.layoutPixelsW <= 20 || mapper_.layoutPixelsH <= 20) return;
  UpdateMapping(ViewMapper::kZoom, factor, mapper_.DeviceToDocX(x, ViewMapper::kClient, ViewMapper::kNoDocOrigin),
                mapper_.DeviceToDocY(y, ViewMapper::kClient, ViewMapper::kNoDocOrigin));
  AfterZoom();
}

void CViewPlacer::ZoomToRect(int left, int top, int right, int bottom, double factor) {
  if (!CurrentLayout()) return;
  const IRect client = mapper_.ConvertRect(left, top, right, bottom, ViewMapper::kLayout, ViewMapper::kClient);
  double x = 0, y = 0;
  // Too small a rectangle: zoom by the given factor about its top left corner.
  if (client.Width() < 2 || client.Height() < 2) {
    x = mapper_.DeviceToDocX(left, ViewMapper::kLayout, ViewMapper::kNoDocOrigin);
    y = mapper_.DeviceToDocY(top, ViewMapper::kLayout, ViewMapper::kNoDocOrigin);
  } else {
    // The smaller ratio makes the rectangle fit both ways: client 800 x 600 and rectangle 200 x
    // 300 give min(4, 2) = 2.
    factor = std::min(Client()->width() / static_cast<double>(client.Width()),
                      Client()->height() / static_cast<double>(client.Height()));
    // Summed in long long so two large ints cannot overflow; with right one past the end, left 0
    // and right 200 give the middle pixel 99.
    const long long cx = (static_cast<long long>(left) + right - 1) / 2;
    const long long cy = (static_cast<long long>(top) + bottom - 1) / 2;
    x = mapper_.DeviceToDocX(SaturateToInt(cx), ViewMapper::kLayout, ViewMapper::kNoDocOrigin);
    y = mapper_.DeviceToDocY(SaturateToInt(cy), ViewMapper::kLayout, ViewMapper::kNoDocOrigin);
  }
  UpdateMapping(ViewMapper::kZoom, factor, x, y);
  AfterZoom();
}

void CViewPlacer::ZoomToFit(int mode) {
  UpdateMapping(mode, 1.0, DBL_MAX, DBL_MAX);
  Client()->update();
  ResetRulers();
}

void CViewPlacer::AfterZoom() {
  Client()->update();
  ResetRulers();
  QPoint at;
  // Runs the pointer's move again so everything tied to the pointer follows the new mapping.
  if (PointerInClient(&at)) OnMove(at);
}

void CViewPlacer::OnZoomIn() {
  const int w = Client()->width(), h = Client()->height();
  const IRect r = mapper_.ConvertRect(0, 0, w, h, ViewMapper::kClient, ViewMapper::kLayout);
  // The client's own rectangle in layout pixels, inset by a quarter of the client's width and
  // height on each side, at factor 2.
  ZoomToRect(r.left + w / 4, r.top + h / 4, r.right - w / 4, r.bottom - h / 4, 2.0);
}

void CViewPlacer::OnZoomOut() { ZoomAt(Client()->width() / 2, Client()->height() / 2, 0.5); }

void CViewPlacer::OnZoomToFit(bool shift) { ZoomToFit(shift ? ViewMapper::kFitAll : ViewMapper::kFitLayout); }

void CViewPlacer::OnZoomMode() {
  const bool on = !ZoomMode();
  if (frame_) frame_->SetZoomMode(on);
  else standaloneZoomMode = on;
  ChooseZoomCursor(QGuiApplication::keyboardModifiers());
  ApplyCursor();
}

}  // namespace tessel
