// The layout view: the first tab of every document window. It shows the
// document's current layout at a zoom of the user's choice, with the
// pasteboard around it, the elements on both and the guidelines, drawn by
// the model into the program's off-screen picture; scroll bars move over
// the canvas, the zoom commands and the wheel zoom, and every resize fits
// the layout again. The two rulers and their corner sit above and left of
// the client area; the pointer's position is read out in the Positioning
// pane and marked on the rulers.
//
// Zoom mode is the main window's, shared by all layout views: while it is
// on, a press zooms in (out with Ctrl; Shift leaves the pointer as it is).
#pragma once

#include <QAbstractScrollArea>
#include <QRegion>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/layoutview/DropPayload.h"
#include "tessel/app/layoutview/PlacerGestures.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/WorkFileMessage.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace tessel {

namespace settings {
// Rectangles dragged in the layout view snap to the guidelines (1, the
// default); nothing in the program changes it.
extern CRegValueSetting FilmView_Snap2Guide;
}  // namespace settings

class CLayoutElement;
class CMainFrame;
class CPageLayout;
class CPageLayoutOperation;
class Ruler;
class ScreenPicture;
class HorzRuler;
class PlacerArea;
class PlacerBar;
class QtFontMetrics;
class RulerCorner;
class VertRuler;

// The view's interaction modes (what a gesture in progress does). Every
// gesture returns to idle when it ends: by the release that drops it, by
// Escape, another button, the focus going elsewhere or the view closing
// (those build nothing).
enum PlacerMouseState : int {
  kMouseIdle = 0,
  kMouseMoveOrigin = 1,      // dragging the document origin from the corner
  kMouseRubberBand = 2,      // selecting the elements inside a band
  kMouseNewVertGuide = 3,    // a vertical guideline: one grabbed, or a new one from the vertical ruler
  kMouseNewHorzGuide = 4,    // ... horizontal, or a new one from the horizontal ruler
  kMouseZoomBand = 5,        // drawing the zoom rectangle
  kMousePanReady = 6,        // Space held: a press pans
  kMousePan = 7,             // panning
  kMouseDropOneFile = 8,     // files of one page in all dragged over the view
  kMouseDropFiles = 9,       // files of several pages
  kMouseDropOnePage = 10,    // one page of the Work Files pane
  kMouseDropPages = 11,      // several pages of the Work Files pane
  kMouseMoveSelection = 12,  // moving (Ctrl at the drop: copying) the selection
  kMouseCrop = 14,           // cropping the selected page by a handle
};

// What the view draws over its picture while a gesture runs (client
// pixels): nothing, a rectangle's frame, a vertical or a horizontal line
// across the client area, or both lines through a point (the crosshair).
struct PlacerFeedback {
  enum Kind : int { kNone = 0, kRect = 1, kVertLine = 2, kHorzLine = 3, kCrosshair = 4 };
  int kind = kNone;
  QRect rect;    // kRect
  QPoint point;  // the lines' x and y
  friend bool operator==(const PlacerFeedback&, const PlacerFeedback&) = default;
};

// The program's own cursors: panning, zooming in, zooming out.
enum PlacerCursor : int { kCursorPan = 181, kCursorZoomIn = 182, kCursorZoomOut = 183 };

class CViewPlacer final : public DocumentView {
public:
  CViewPlacer(CDocumentTESSEL& document, ScreenPicture& picture, const QtFontMetrics& fonts,
              CMainFrame* frame = nullptr);
  ~CViewPlacer() override;

  // The first layout becomes current, the view fits it, every view hears
  // of it (hint 2) and the selection is summed up again.
  void OnInitialUpdate() override;
  // 0 repaints now; 1 (size or origin) maps again and repaints; 3 fits;
  // any other hint repaints later.
  void OnUpdate(int hint, long argument) override;

  // Mode 1 fits the current layout, 2 the layout with all elements, 3
  // multiplies the scale by `factor` about (centreX, centreY) mm (DBL_MAX:
  // none); the scroll bars follow.
  void UpdateMapping(int mode, double factor, double centreX, double centreY);
  void ResetRulers();
  // The pointer at a client point: its millimetres in the Positioning
  // pane and the rulers' marks; outside the client area both clear.
  void UpdateCursorReadout(QPoint client);
  void ZoomAt(int x, int y, double factor);              // a client point
  void ZoomToRect(int left, int top, int right, int bottom, double factor);  // layout pixels
  void ZoomToFit(int mode);
  void OnZoomIn();
  void OnZoomOut();
  void OnZoomToFit(bool shift);
  void OnZoomMode();
  // Shows the rulers and their corner (the tab container: with the tab).
  void ShowRulers(bool show) { ShowCompanions(show); }

  CPageLayout* CurrentLayout() const;
  const ViewMapper& Mapper() const { return mapper_; }
  QAbstractScrollArea* ScrollArea() const;
  QWidget* Client() const;  // the client area (the scroll area's viewport)
  HorzRuler* HRuler() const { return hRuler_; }
  VertRuler* VRuler() const { return vRuler_; }
  RulerCorner* Corner() const { return corner_; }
  CMainFrame* Frame() const { return frame_; }
  // The layout's rectangle in the client area, empty without one.
  IRect LayoutArea() const;

  int MouseState() const { return mouseState_; }
  void SetMouseState(int state) { mouseState_ = state; }
  bool ZoomMode() const;
  // The zoom cursor the pointer shows in zoom mode: 182, 183, or 0.
  int ZoomCursor() const { return zoomCursor_; }
  // Times the client area was painted (tests tell a repaint from none).
  int PaintCount() const { return paintCount_; }
  bool Initialised() const { return initialised_; }

  // Command 32932 (all: 32933): the current layout (every layout) turns a
  // quarter.
  void OnRotateLayout(bool all);
  // "Change Size...": the dialog with the current layout's size; a new
  // size resizes the current layout or all of them.
  void OnChangeSize();
  // The top-most selected element, whose transform and flags the check
  // marks show; null without one.
  const CLayoutElement* SelectionElement() const;
  // The keys held while a command runs (Shift turns Rotate into the
  // layout's rotation); tests install their own (null: the keyboard's).
  static void InstallModifierSource(std::function<Qt::KeyboardModifiers()> source);

  // The pointer's client point for the refresh after a zoom; tests
  // install their own (null: the real pointer).
  static void InstallPointerSource(std::function<QPoint()> source);

  // ---- Gestures ----
  // A press on a ruler (3, 4) or the corner (1) at a client point: the
  // new guideline or the origin follows the pointer into the view.
  void BeginRulerDrag(int state, QPoint client);
  // The pointer of a gesture (client points; the rulers pass theirs on).
  void GestureMove(QPoint client, Qt::KeyboardModifiers modifiers);
  void GestureRelease(QPoint client, Qt::KeyboardModifiers modifiers);
  // Ends the gesture in progress without building anything.
  void CancelGesture();
  // The handle (HandleCursor) under a client point: the top-most selected
  // element's crop box, when it is a page; kHandleNone otherwise.
  int HandleAt(QPoint client) const;
  // The feedback drawn now, and how often the layout itself was drawn
  // (feedback never draws it again).
  const PlacerFeedback& Feedback() const { return feedback_; }
  int DrawCount() const { return drawCount_; }
  // The dragged rectangle of a move (layout millimetres), the crop box
  // being dragged, and the page under the pointer while one page is
  // dragged in; empty otherwise.
  DRect DragRect() const;

  // ---- Drops ----
  // Files (the desktop's URI list, the File Browser's files) and pages of
  // the Work Files pane dragged over the view: measured as they come in,
  // one page in all shown as its rectangle under the pointer, placed on
  // the drop as one step. The scroll area passes its drag events on.
  void OnDragEnter(QDragEnterEvent* event);
  void OnDragMove(QDragMoveEvent* event);
  void OnDragLeave();
  void OnDrop(QDropEvent* event);

private:
  friend class PlacerArea;
  void RegisterLayoutCommands();
  void RegisterPlacerBarCommands();
  int ExecuteOperation(std::unique_ptr<CPageLayoutOperation> operation);
  static Qt::KeyboardModifiers CommandModifiers();
  void PaintClient(QPaintEvent* event);
  void OnClientResized();
  void OnScrollBars();
  void OnWheel(int delta, QPoint at);
  void OnPress(QMouseEvent* event);
  void OnRelease(QMouseEvent* event);
  void OnMove(QPoint at);
  void OnMoveEvent(QMouseEvent* event);
  void OnDoubleClick(QMouseEvent* event);
  void OnLeave();
  bool OnKey(QKeyEvent* event, bool pressed);
  void StartGesture(QPoint client, Qt::KeyboardModifiers modifiers);
  void DragOver(QPoint client);
  void Drop(QPoint client);
  void EndGesture();
  void SetFeedback(const PlacerFeedback& feedback);
  QRegion FeedbackRegion(const PlacerFeedback& feedback) const;
  void PaintFeedback(QPainter& painter) const;
  std::vector<GestureElement> GestureElements() const;
  const CLayoutElement* HandleElement() const;
  IPoint ToLayout(QPoint client) const;
  QRect ToClient(const IRect& layoutPixels) const;
  void ChooseZoomCursor(Qt::KeyboardModifiers modifiers);
  void ApplyCursor();
  void AfterZoom();
  void SetScrollRanges(int maxX, int maxY);
  void SetScrollPositions(int x, int y);
  bool PointerInClient(QPoint* at) const;

  ScreenPicture& picture_;
  const QtFontMetrics& fonts_;
  CMainFrame* frame_;
  PlacerBar* placer_;
  PlacerArea* area_;
  HorzRuler* hRuler_;
  VertRuler* vRuler_;
  RulerCorner* corner_;
  ViewMapper mapper_;
  int mouseState_ = kMouseIdle;
  int zoomCursor_ = kCursorZoomIn;
  // The gesture of the left button (or of a ruler's press).
  struct Gesture {
    bool pressed = false;  // a press started it and the button is down
    bool started = false;  // the pointer went past the drag distance (or time)
    QPoint press;          // client point of the press
    long long pressTime = 0;
    Qt::KeyboardModifiers modifiers;  // the last ones seen (the drop reads them)
    bool hit = false;      // band: an element was hit by the press
    int guide = -1;        // the guideline dragged, -1 a new one
    IPoint anchor;         // band: layout pixels of the press
    DRect box;             // move: the selection's bounds at the press (mm)
    double grabX = 0, grabY = 0;  // move: the pointer in the box (mm)
    DRect rect;            // move: the dragged rectangle; crop: the new crop box (mm)
    CropRecord crop;
    int cropId = 0;        // crop: the page's unique id
    QPoint last;           // pan: the last point
  };
  Gesture gesture_;
  // What is dragged in from outside the view (states 8 to 11).
  struct Incoming {
    DropContent content;   // the files that open as work files, or the pages
    std::vector<NotAddedFile> others;  // dropped files that do not open
    double width = 0, height = 0;  // one page in all: its size (mm)
    DRect rect = DRect::Empty();   // ... and where it is shown (mm)
  };
  Incoming incoming_;
  bool IncomingRect(QPoint client, Qt::KeyboardModifiers modifiers);
  PlacerFeedback feedback_;
  QRegion overlayOnly_;  // parts asked to repaint for the feedback alone
  bool spaceHeld_ = false;
  int drawCount_ = 0;
  int handleCursor_ = kHandleNone;  // the handle the pointer is over
  // Whether the program's picture holds this view's whole client area as
  // drawn last (the feedback then repaints from it).
  void ForgetPicture() { pictureWhole_ = false; }
  bool PictureIsMine(QSize size) const;
  // After drawing into the picture: `changesBefore` is the picture's count
  // before this view's own Present, to tell whether another drew between.
  void TakePicture(QSize size, bool whole, std::uint64_t changesBefore);
  bool pictureWhole_ = false;
  QSize pictureSize_;
  std::uint64_t pictureChanges_ = 0;  // the picture's count after this view drew
  QPoint bandStart_{INT_MIN, INT_MIN};
  QPoint bandEnd_{INT_MIN, INT_MIN};
  bool initialised_ = false;
  bool settingScroll_ = false;
  int paintCount_ = 0;
};

// The program's cursor of that number (181 pan, 182 zoom in, 183 zoom out;
// a negative HandleCursor: the resize cursor of that handle).
QCursor PlacerCursorShape(int id);

}  // namespace tessel
