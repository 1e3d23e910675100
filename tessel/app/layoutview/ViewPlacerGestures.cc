// The layout view's mouse and keyboard gestures: a press selects (Shift
// adds or takes away, Ctrl cycles through the elements under the
// pointer), a drag on empty space bands, a drag on the selection moves it
// (Ctrl at the drop copies), a drag on the selected page's handle crops
// it, a drag near a guideline moves it, from a ruler makes one and from
// the corner moves the origin; Space and a drag pan, the zoom mode's
// press zooms, a double click on a guideline opens the Guidelines dialog
// and one on empty space changes the layout's size.
//
// Each gesture is a state of the view that follows the pointer while the
// button is down (the view has the mouse): it starts once the pointer
// leaves the drag distance or the drag time passes, shows its feedback
// over the unchanged picture, and its release builds one operation.
// Leaving the view hides the feedback and keeps the gesture; a release
// outside builds nothing; Escape, another button or the focus going
// elsewhere end it without building anything.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/qt/Clock.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/frame/PlacerBar.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SizeOperations.h"

namespace tessel {

namespace {

using M = ViewMapper;

// Press times and the drag time, by the program's clock.
long long Now() { return platform::ProgramClock().NowMs(); }

// The view whose client area the program's picture holds.
const CViewPlacer* pictureOwner = nullptr;

bool Finite(const DRect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

}  // namespace

bool CViewPlacer::PictureIsMine(QSize size) const {
  // A preview drawn into the shared picture since (the File Browser's,
  // repainted while a drag from its list passes over it) leaves its pixels
  // where this view's were: feedback painted from them left fragments.
  return pictureOwner == this && pictureWhole_ && size == pictureSize_ && picture_.Changes() == pictureChanges_;
}

void CViewPlacer::TakePicture(QSize size, bool whole, std::uint64_t changesBefore) {
  if (pictureOwner != this || size != pictureSize_ || changesBefore != pictureChanges_) pictureWhole_ = false;
  pictureOwner = this;
  pictureSize_ = size;
  pictureWhole_ = pictureWhole_ || whole;
  pictureChanges_ = picture_.Changes();
}

// ---- Coordinates and the elements ----

IPoint CViewPlacer::ToLayout(QPoint client) const {
  return mapper_.ConvertPoint(client.x(), client.y(), M::kClient, M::kLayout);
}

QRect CViewPlacer::ToClient(const IRect& r) const {
  const IRect c = mapper_.ConvertRect(r, M::kLayout, M::kClient);
  // Far outside the client area a rectangle is only clipped: keep it near.
  const long long l = std::clamp<long long>(c.left, -10, Client()->width() + 10);
  const long long t = std::clamp<long long>(c.top, -10, Client()->height() + 10);
  const long long rr = std::clamp<long long>(c.right, -10, Client()->width() + 10);
  const long long b = std::clamp<long long>(c.bottom, -10, Client()->height() + 10);
  // A rectangle at least one pixel each way.
  return QRect(QPoint(static_cast<int>(l), static_cast<int>(t)),
               QPoint(static_cast<int>(std::max(l, rr - 1)), static_cast<int>(std::max(t, b - 1))));
}

std::vector<GestureElement> CViewPlacer::GestureElements() const {
  std::vector<GestureElement> out;
  const CPageLayout* layout = CurrentLayout();
  if (!layout) return out;
  CElementRefList list;
  layout->GetElements(list, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
  out.reserve(list.GetCount());
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    const CLayoutElement* e = list[i];
    GestureElement g;
    g.id = e->id;
    e->GetDeviceBox(kSelectionBox, g.box, mapper_);
    g.selectable = e->selectable != 0;
    g.selected = e->selected != 0;
    out.push_back(g);
  }
  return out;
}

// The element whose handles crop it: the top-most selected element, when
// it is a page, however many are selected.
const CLayoutElement* CViewPlacer::HandleElement() const {
  return dynamic_cast<const CPageElement*>(GetDocument().GetLayoutSet().TopSelectedElement());
}

int CViewPlacer::HandleAt(QPoint client) const {
  const CLayoutElement* e = CurrentLayout() ? HandleElement() : nullptr;
  if (!e) return kHandleNone;
  IRect box;
  e->GetDeviceBox(kCropBox, box, mapper_);
  const IPoint p = ToLayout(client);
  return HitTestHandles(box, p.x, p.y).cursor;
}

DRect CViewPlacer::DragRect() const {
  if (mouseState_ == kMouseMoveSelection || mouseState_ == kMouseCrop) return gesture_.rect;
  if (mouseState_ == kMouseDropOneFile || mouseState_ == kMouseDropOnePage) return incoming_.rect;
  return DRect::Empty();
}

// ---- Feedback ----

QRegion CViewPlacer::FeedbackRegion(const PlacerFeedback& f) const {
  const int w = Client()->width(), h = Client()->height();
  QRegion region;
  switch (f.kind) {
    case PlacerFeedback::kRect: {
      const QRect r = f.rect.adjusted(-1, -1, 1, 1);
      region += QRect(r.left(), r.top(), r.width(), 3);
      region += QRect(r.left(), r.bottom() - 2, r.width(), 3);
      region += QRect(r.left(), r.top(), 3, r.height());
      region += QRect(r.right() - 2, r.top(), 3, r.height());
      break;
    }
    case PlacerFeedback::kVertLine: region += QRect(f.point.x(), 0, 1, h); break;
    case PlacerFeedback::kHorzLine: region += QRect(0, f.point.y(), w, 1); break;
    case PlacerFeedback::kCrosshair:
      region += QRect(f.point.x(), 0, 1, h);
      region += QRect(0, f.point.y(), w, 1);
      break;
    default: break;
  }
  return region & QRect(0, 0, w, h);
}

void CViewPlacer::SetFeedback(const PlacerFeedback& feedback) {
  if (feedback == feedback_) return;
  const QRegion dirty = FeedbackRegion(feedback_) + FeedbackRegion(feedback);
  feedback_ = feedback;
  overlayOnly_ += dirty;
  Client()->update(dirty);
}

void CViewPlacer::PaintFeedback(QPainter& painter) const {
  if (feedback_.kind == PlacerFeedback::kNone) return;
  // Inverted pixels show on any background; the picture below is
  // unchanged, so the next paint without feedback gives it back.
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setBrush(Qt::NoBrush);
  QPen pen(Qt::black, 0, Qt::SolidLine);
  const int w = Client()->width(), h = Client()->height();
  switch (feedback_.kind) {
    case PlacerFeedback::kRect:
      painter.setPen(pen);
      // On the rectangle's own edge pixels.
      painter.drawRect(feedback_.rect.adjusted(0, 0, -1, -1));
      break;
    case PlacerFeedback::kVertLine:
    case PlacerFeedback::kHorzLine:
      pen.setStyle(Qt::DotLine);
      painter.setPen(pen);
      if (feedback_.kind == PlacerFeedback::kVertLine) painter.drawLine(feedback_.point.x(), 0, feedback_.point.x(), h);
      else painter.drawLine(0, feedback_.point.y(), w, feedback_.point.y());
      break;
    case PlacerFeedback::kCrosshair:
      painter.setPen(pen);
      painter.drawLine(feedback_.point.x(), 0, feedback_.point.x(), h);
      painter.drawLine(0, feedback_.point.y(), w, feedback_.point.y());
      break;
    default: break;
  }
  painter.restore();
}

// ---- The mouse ----

void CViewPlacer::OnPress(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() != Qt::LeftButton) {
    // Another button cuts the gesture short.
    CancelGesture();
    return;
  }
  if (!CurrentLayout()) return;
  if (mouseState_ == kMousePanReady) {
    mouseState_ = kMousePan;
    gesture_ = Gesture{};
    gesture_.last = at;
    ApplyCursor();
    return;
  }
  if (ZoomMode() && mouseState_ == kMouseIdle) {
    ChooseZoomCursor(event->modifiers());
    if (zoomCursor_ == kCursorZoomOut) {
      // About the clicked client point.
      ZoomAt(at.x(), at.y(), 0.5);
      return;
    }
    if (zoomCursor_ == kCursorZoomIn) {
      mouseState_ = kMouseZoomBand;
      bandStart_ = at;
      bandEnd_ = QPoint(INT_MIN, INT_MIN);
      return;
    }
  }
  if (mouseState_ != kMouseIdle) return;
  StartGesture(at, event->modifiers());
}

void CViewPlacer::StartGesture(QPoint at, Qt::KeyboardModifiers modifiers) {
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const IPoint p = ToLayout(at);
  gesture_ = Gesture{};
  gesture_.press = at;
  gesture_.pressTime = Now();
  gesture_.modifiers = modifiers;
  gesture_.last = at;

  // The selected page's handles first, then the guidelines, then the
  // elements.
  if (const CLayoutElement* e = HandleElement()) {
    CropRecord record;
    e->GetDeviceBox(kCropBox, record.boxPixels, mapper_);
    record.handle = HitTestHandles(record.boxPixels, p.x, p.y);
    if (record.handle.cursor != kHandleNone) {
      e->GetDeviceBox(kPageBox, record.limitPixels, mapper_);
      e->GetBox(kPageBox, record.limit);
      e->GetBox(kPlacedBox, record.box);
      gesture_.crop = record;
      gesture_.cropId = e->id;
      gesture_.rect = record.box;
      gesture_.pressed = true;
      mouseState_ = kMouseCrop;
      return;
    }
  }
  for (const bool vertical : {true, false}) {
    const std::vector<double>& guides = vertical ? set.VerticalGuides() : set.HorizontalGuides();
    const int index = GuideAt(guides, mapper_, vertical, vertical ? p.x : p.y);
    if (index < 0) continue;
    gesture_.guide = index;
    gesture_.pressed = true;
    mouseState_ = vertical ? kMouseNewVertGuide : kMouseNewHorzGuide;
    return;
  }

  const PressOutcome outcome = PressOnElements(GestureElements(), p.x, p.y, modifiers.testFlag(Qt::ControlModifier),
                                               modifiers.testFlag(Qt::ShiftModifier));
  if (!outcome.pairs.empty()) ExecuteOperation(std::make_unique<COpChangeSelection>(&set, outcome.pairs));
  if (outcome.move) {
    // A selection that holds a locked element stays where it is.
    const SelectionSummary& selection = set.Selection();
    if (selection.count == 0 || selection.lockedCount > 0 || !Finite(selection.bounds)) return;
    gesture_.box = selection.bounds;
    gesture_.grabX = mapper_.DeviceToDocX(p.x, M::kLayout, M::kNoDocOrigin) - selection.bounds.x0;
    gesture_.grabY = mapper_.DeviceToDocY(p.y, M::kLayout, M::kNoDocOrigin) - selection.bounds.y0;
    gesture_.rect = selection.bounds;
    gesture_.pressed = true;
    mouseState_ = kMouseMoveSelection;
    return;
  }
  gesture_.anchor = p;
  gesture_.hit = outcome.hit;
  gesture_.pressed = true;
  mouseState_ = kMouseRubberBand;
}

void CViewPlacer::BeginRulerDrag(int state, QPoint client) {
  CancelGesture();
  gesture_ = Gesture{};
  gesture_.press = client;
  gesture_.pressTime = Now();
  gesture_.last = client;
  gesture_.pressed = true;
  mouseState_ = state;
}

void CViewPlacer::OnMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (gesture_.pressed || mouseState_ == kMousePan) {
    GestureMove(at, event->modifiers());
    return;
  }
  OnMove(at);
}

void CViewPlacer::OnMove(QPoint at) {
  UpdateCursorReadout(at);
  if (mouseState_ == kMouseZoomBand) {
    const QRect old = QRect(bandStart_, bandEnd_).normalized();
    bandEnd_ = at;
    Client()->update(old.adjusted(-1, -1, 1, 1));
    Client()->update(QRect(bandStart_, bandEnd_).normalized().adjusted(-1, -1, 1, 1));
  } else if (mouseState_ == kMouseIdle) {
    // The same handle test as a press.
    handleCursor_ = HandleAt(at);
  }
  ApplyCursor();
}

void CViewPlacer::GestureMove(QPoint at, Qt::KeyboardModifiers modifiers) {
  if (mouseState_ == kMousePan) {
    const QPoint by = gesture_.last - at;
    gesture_.last = at;
    QAbstractScrollArea* area = ScrollArea();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + by.x());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + by.y());
    Client()->repaint();
    UpdateCursorReadout(at);
    return;
  }
  if (!gesture_.pressed) return;
  gesture_.modifiers = modifiers;
  if (!gesture_.started) {
    const bool far = (at - gesture_.press).manhattanLength() >= QApplication::startDragDistance();
    if (!far && Now() - gesture_.pressTime < QApplication::startDragTime()) return;
    gesture_.started = true;
  }
  DragOver(at);
}

void CViewPlacer::DragOver(QPoint at) {
  if (!Client()->rect().contains(at)) {
    // Outside the view: no feedback, the gesture goes on.
    SetFeedback({});
    UpdateCursorReadout(QPoint(-10000, -10000));
    return;
  }
  UpdateCursorReadout(at);
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const IPoint p = ToLayout(at);
  PlacerFeedback f;
  switch (mouseState_) {
    case kMouseMoveOrigin:
      f.kind = PlacerFeedback::kCrosshair;
      f.point = at;
      break;
    case kMouseRubberBand:
      f.kind = PlacerFeedback::kRect;
      f.rect = ToClient(BandRect(gesture_.anchor, p));
      break;
    case kMouseNewVertGuide:
    case kMouseNewHorzGuide: {
      const bool vertical = mouseState_ == kMouseNewVertGuide;
      const std::vector<double>& guides = vertical ? set.VerticalGuides() : set.HorizontalGuides();
      // No line where another guideline already lies.
      bool other = false;
      for (std::size_t i = 0; i < guides.size(); ++i)
        other = other || (static_cast<int>(i) != gesture_.guide &&
                          GuidePixel(mapper_, vertical, guides[i]) == (vertical ? p.x : p.y));
      if (!other) {
        f.kind = vertical ? PlacerFeedback::kVertLine : PlacerFeedback::kHorzLine;
        f.point = at;
      }
      break;
    }
    case kMouseMoveSelection: {
      const double x = mapper_.DeviceToDocX(p.x, M::kLayout, M::kNoDocOrigin) - gesture_.grabX;
      const double y = mapper_.DeviceToDocY(p.y, M::kLayout, M::kNoDocOrigin) - gesture_.grabY;
      SnapRules rules;
      rules.snap = settings::FilmView_Snap2Guide.Get() != 0;
      rules.keepInside = !gesture_.modifiers.testFlag(Qt::AltModifier);
      rules.grab = {SaturateToInt(gesture_.grabX * mapper_.pixelsPerMmX),
                    SaturateToInt(gesture_.grabY * mapper_.pixelsPerMmY)};
      const CPageLayout* layout = CurrentLayout();
      gesture_.rect = SnapToGuides({x, y, x + gesture_.box.Width(), y + gesture_.box.Height()}, mapper_,
                                   set.VerticalGuides(), set.HorizontalGuides(), layout->GetWidth(),
                                   layout->GetHeight(), rules);
      f.kind = PlacerFeedback::kRect;
      f.rect = ToClient(PixelRect(gesture_.rect, mapper_));
      break;
    }
    case kMouseCrop: {
      const CropStep step = CropFeedback(gesture_.crop, p.x, p.y, mapper_);
      gesture_.rect = step.box;
      f.kind = PlacerFeedback::kRect;
      f.rect = ToClient(step.pixels);
      // The cut's width, height and margins as the edge moves.
      if (placer_) placer_->ShowSelectionSize(gesture_.crop.limit, step.box, false);
      break;
    }
    default: break;
  }
  SetFeedback(f);
}

void CViewPlacer::OnRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (mouseState_ == kMousePan) {
    mouseState_ = spaceHeld_ ? kMousePanReady : kMouseIdle;
    ApplyCursor();
    return;
  }
  if (mouseState_ == kMouseZoomBand) {
    mouseState_ = kMouseIdle;
    const QRect band = QRect(bandStart_, at).normalized();
    Client()->update();
    const IRect r = mapper_.ConvertRect(band.left(), band.top(), band.right() + 1, band.bottom() + 1,
                                        ViewMapper::kClient, ViewMapper::kLayout);
    bandEnd_ = QPoint(INT_MIN, INT_MIN);
    ZoomToRect(r.left, r.top, r.right, r.bottom, 2.0);
    return;
  }
  if (gesture_.pressed) GestureRelease(at, event->modifiers());
}

void CViewPlacer::GestureRelease(QPoint at, Qt::KeyboardModifiers modifiers) {
  if (!gesture_.pressed) return;
  gesture_.modifiers = modifiers;
  if (!gesture_.started && Now() - gesture_.pressTime >= QApplication::startDragTime()) gesture_.started = true;
  if (gesture_.started && Client()->rect().contains(at)) {
    DragOver(at);
    Drop(at);
  } else if (mouseState_ == kMouseRubberBand && !gesture_.hit && CurrentLayout()) {
    // A click, or a band dropped outside: a click on an empty place
    // deselects everything.
    CPageLayoutSet& set = GetDocument().GetLayoutSet();
    ExecuteOperation(std::make_unique<COpChangeSelection>(&set, std::vector<int>{0, 0}));
  }
  EndGesture();
  QPoint pointer;
  if (PointerInClient(&pointer)) OnMove(pointer);
}

void CViewPlacer::Drop(QPoint at) {
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const CPageLayout* layout = CurrentLayout();
  if (!layout) return;
  const IPoint p = ToLayout(at);
  switch (mouseState_) {
    case kMouseMoveOrigin:
      ExecuteOperation(std::make_unique<COpChangeOrigin>(&set, mapper_.DeviceToDocX(p.x, M::kLayout, M::kNoDocOrigin),
                                                         mapper_.DeviceToDocY(p.y, M::kLayout, M::kNoDocOrigin)));
      break;
    case kMouseRubberBand: {
      const std::vector<int> pairs = BandSelection(GestureElements(), BandRect(gesture_.anchor, p), gesture_.hit,
                                                   gesture_.modifiers.testFlag(Qt::ShiftModifier));
      if (!pairs.empty()) ExecuteOperation(std::make_unique<COpChangeSelection>(&set, pairs));
      break;
    }
    case kMouseNewVertGuide:
    case kMouseNewHorzGuide: {
      const bool vertical = mouseState_ == kMouseNewVertGuide;
      const std::vector<double>& guides = vertical ? set.VerticalGuides() : set.HorizontalGuides();
      const double old = gesture_.guide >= 0 && gesture_.guide < static_cast<int>(guides.size())
                             ? guides[static_cast<std::size_t>(gesture_.guide)]
                             : COpModifyGuidelines::kNoGuide;
      const double now = vertical ? mapper_.DeviceToDocX(p.x, M::kLayout, M::kWithDocOrigin)
                                  : mapper_.DeviceToDocY(p.y, M::kLayout, M::kWithDocOrigin);
      if (old == now || !std::isfinite(now)) break;
      const std::vector<double> change{old, now};
      ExecuteOperation(std::make_unique<COpModifyGuidelines>(&set, vertical ? &change : nullptr,
                                                             vertical ? nullptr : &change));
      break;
    }
    case kMouseMoveSelection: {
      const bool copy = gesture_.modifiers.testFlag(Qt::ControlModifier);
      DRect r = gesture_.rect;
      if (!Finite(r)) break;
      if (!gesture_.modifiers.testFlag(Qt::AltModifier)) {
        double dx = 0, dy = 0;
        if (layout->FindFreePlace(r, copy ? 0 : 1, set.gutter, dx, dy, 0)) {
          r.x0 += dx, r.x1 += dx, r.y0 += dy, r.y1 += dy;
        }
      }
      const double dx = r.x0 - gesture_.box.x0, dy = r.y0 - gesture_.box.y0;
      if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) break;
      if (copy) ExecuteOperation(std::make_unique<COpCopy>(&set, dx, dy));
      else ExecuteOperation(std::make_unique<COpMove>(&set, dx, dy, 0));
      break;
    }
    case kMouseCrop: {
      const DRect& b = gesture_.rect;
      if (!Finite(b) || b == gesture_.crop.box) break;
      ExecuteOperation(std::make_unique<COpCrop>(&set, gesture_.cropId, b.x0, b.y0, b.x1, b.y1, 0));
      break;
    }
    default: break;
  }
}

void CViewPlacer::EndGesture() {
  const int state = mouseState_;
  gesture_ = Gesture{};
  SetFeedback({});
  if (state != kMouseIdle && state != kMousePanReady) mouseState_ = kMouseIdle;
  // The crop's read-outs go back to the selection's.
  if (state == kMouseCrop && placer_) placer_->UpdatePlacerBar();
}

void CViewPlacer::CancelGesture() {
  if (mouseState_ == kMouseZoomBand) {
    bandEnd_ = QPoint(INT_MIN, INT_MIN);
    Client()->update();
    mouseState_ = kMouseIdle;
    return;
  }
  if (mouseState_ == kMousePan) {
    mouseState_ = spaceHeld_ ? kMousePanReady : kMouseIdle;
    ApplyCursor();
    return;
  }
  if (!gesture_.pressed && mouseState_ != kMouseMoveOrigin && mouseState_ != kMouseNewVertGuide &&
      mouseState_ != kMouseNewHorzGuide)
    return;
  EndGesture();
}

void CViewPlacer::OnDoubleClick(QMouseEvent* event) {
  // The second press of a quick double click comes only as this event: in
  // zoom mode it zooms again (or starts a zoom rectangle) as any press does.
  if (ZoomMode()) {
    OnPress(event);
    return;
  }
  if (event->button() != Qt::LeftButton || !CurrentLayout()) return;
  // The second press may have begun a gesture: the double click replaces it.
  CancelGesture();
  CPageLayoutSet& set = GetDocument().GetLayoutSet();
  const IPoint p = ToLayout(event->position().toPoint());
  for (const bool vertical : {true, false}) {
    const std::vector<double>& guides = vertical ? set.VerticalGuides() : set.HorizontalGuides();
    const int index = GuideAt(guides, mapper_, vertical, vertical ? p.x : p.y);
    if (index < 0) continue;
    GetPaneDialogs().Guidelines(this, GetDocument(), vertical ? 1 : 0, -1, guides[static_cast<std::size_t>(index)]);
    return;
  }
  CElementRefList list;
  CurrentLayout()->GetElements(list, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    IRect box;
    list[i]->GetDeviceBox(kBoundsBox, box, mapper_);
    if (box.Contains(p.x, p.y)) return;
  }
  OnChangeSize();
}

void CViewPlacer::OnLeave() {
  // A gesture follows the pointer outside (its moves hide the feedback).
  if (gesture_.pressed || mouseState_ == kMouseZoomBand || mouseState_ == kMousePan) return;
  handleCursor_ = kHandleNone;
  UpdateCursorReadout(QPoint(-10000, -10000));
  ApplyCursor();
}

// ---- Keys ----

bool CViewPlacer::OnKey(QKeyEvent* event, bool pressed) {
  if (event->key() == Qt::Key_Escape && pressed && mouseState_ != kMouseIdle && mouseState_ != kMousePanReady) {
    CancelGesture();
    return true;
  }
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = pressed;
    if (pressed && mouseState_ == kMouseIdle) mouseState_ = kMousePanReady;
    else if (!pressed && mouseState_ == kMousePanReady) mouseState_ = kMouseIdle;
    ApplyCursor();
    return true;
  }
  if (event->key() == Qt::Key_Space) return true;  // its auto-repeat
  // Ctrl and Alt held or let go while dragging count at the drop.
  if (gesture_.pressed && gesture_.started &&
      (event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt)) {
    Qt::KeyboardModifiers held = event->modifiers();
    held.setFlag(event->key() == Qt::Key_Control ? Qt::ControlModifier : Qt::AltModifier, pressed);
    gesture_.modifiers = held;
    QPoint at;
    if (PointerInClient(&at)) DragOver(at);
  }
  return false;
}

}  // namespace tessel
