// The layout view in the running program (offscreen): what it draws,
// read back by grab(); scrolling with the guides' dots fixed to the
// document; the zoom commands, zoom mode, the wheel and the refit; the
// rulers' ticks, marks and presses; the cursor read-out; the hints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/qt/Clock.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/layoutview/Rulers.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/tests/PageElementFixtures.h"

namespace tessel {
namespace {

constexpr QRgb kPasteboard = 0xc0c0c0, kLayoutGrey = 0x989898, kBlack = 0;

class LayoutViewTest : public DocumentWindowsTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    InstallPaneDialogs(&paneDialogs);
    clock.Set(1000000);
    platform::InstallClock(&clock);
    ForgetRulerPresses();
    CViewPlacer::InstallPointerSource([this] { return pointer; });
  }
  void TearDown() override {
    CViewPlacer::InstallPointerSource(nullptr);
    platform::InstallClock(nullptr);
    InstallPaneDialogs(nullptr);
    DocumentWindowsTest::TearDown();
  }

  // A new manual job whose layout is w x h mm, shown and fitted.
  CViewPlacer& OpenView(double w, double h) {
    CMainFrame& frame = Start();
    frame.resize(1000, 720);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(Run(cmd::kNewManualJob));
    auto* view = dynamic_cast<CViewPlacer*>(Active()->Container().View(0));
    EXPECT_NE(view, nullptr);
    Set(*view).GetCurrentLayout()->SetSize(w, h);
    QApplication::processEvents();
    view->OnUpdate(kHintZoomToFit, 0);
    return *view;
  }
  static CPageLayoutSet& Set(CViewPlacer& view) { return view.GetDocument().GetLayoutSet(); }
  // A client pixel of a grab, in logical pixels.
  static QRgb At(const QImage& image, int x, int y) {
    const double r = image.devicePixelRatio();
    return image.pixel(static_cast<int>(x * r), static_cast<int>(y * r)) & 0xffffff;
  }
  static QImage Grab(QWidget* w) { return w->grab().toImage(); }
  static std::vector<QRgb> Column(const QImage& image, int x, int from, int to) {
    std::vector<QRgb> column;
    for (int y = from; y < to; ++y) column.push_back(At(image, x, y));
    return column;
  }
  static void Wheel(CViewPlacer& view, int delta, QPoint at) {
    QWheelEvent wheel(at, view.Client()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.Client(), &wheel);
  }

  platform::ManualClock clock;
  QPoint pointer{-1, -1};
  test::ScriptedPaneDialogs paneDialogs;
};

TEST_F(LayoutViewTest, DrawsPasteboardLayoutFrameGuidesAndPreviews) {
  static const test::PageFixtures fixtures;
  CViewPlacer& view = OpenView(200, 100);
  CPageLayoutSet& set = Set(view);
  fixtures.AddAll(set);
  PageElementValues values;
  values.x = 10, values.y = 20;
  values.transform.Set(0, 0, 0, 10, 10, 0);  // 40 x 30 mm
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, test::PageFixtures::tinyRgbId, 0, 1, values)));
  // A guide listed twice is drawn once (twice with xor it would vanish).
  set.SetGuidelines({80, 80, 120}, {70});
  view.OnUpdate(kHintRedraw, 0);

  const ViewMapper& m = view.Mapper();
  const IRect area = view.LayoutArea();
  ASSERT_FALSE(area.IsEmpty());
  EXPECT_LE(area.right, view.Client()->width());
  const QImage shot = Grab(view.Client());
  const int midY = m.DocToDeviceY(40, ViewMapper::kNoDocOrigin, ViewMapper::kClient, ViewMapper::kRoundY);
  EXPECT_EQ(At(shot, area.left - 2, midY), kPasteboard);
  EXPECT_EQ(At(shot, area.left, midY), kBlack) << "the frame";
  EXPECT_EQ(At(shot, area.right - 1, midY), kBlack);
  EXPECT_EQ(At(shot, area.left + 3, midY), kLayoutGrey);
  // The preview's pixels (4 x 3 of them over 40 x 30 mm), away from the
  // page's name in the middle.
  const int ex = m.DocToDeviceX(10, 1, ViewMapper::kClient, 1), ey = m.DocToDeviceY(20, 1, ViewMapper::kClient, 3);
  const int cell = static_cast<int>(10 * m.pixelsPerMmX);
  for (auto [sx, sy] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 2}}) {
    const auto p = test::PageFixtures::RgbPixel(sx, sy);
    EXPECT_EQ(At(shot, ex + sx * cell + cell / 2, ey + sy * cell + cell / 2), qRgb(p.r, p.g, p.b) & 0xffffffu)
        << sx << "," << sy;
  }
  // The guides: dotted, one on one off, in xor with the layout's grey.
  const int gx = m.DocToDeviceX(80, ViewMapper::kWithDocOrigin, ViewMapper::kClient, ViewMapper::kRoundX);
  const int gy = m.DocToDeviceY(70, ViewMapper::kWithDocOrigin, ViewMapper::kClient, ViewMapper::kRoundY);
  const std::vector<QRgb> column = Column(shot, gx, area.top + 1, gy);
  int dots = 0;
  for (QRgb c : column) {
    EXPECT_TRUE(c == kBlack || c == kLayoutGrey) << std::hex << c;
    dots += c == kBlack;
  }
  EXPECT_NEAR(dots, column.size() / 2.0, 1.0);
  // Over the pasteboard the dots are 192 xor 152.
  EXPECT_EQ(At(shot, gx, area.top - 3) ^ At(shot, gx, area.top - 4), kPasteboard ^ 0x585858u);

  // A line of the bars is one pixel, a page 20; the rulers follow.
  QScrollBar* bar = view.ScrollArea()->horizontalScrollBar();
  const int x0 = bar->value();
  const double rulerStart = view.HRuler()->Scale().start;
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar->value(), x0 + 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(bar->value(), x0 + 21);
  EXPECT_EQ(view.Mapper().scrollX, x0 + 21);
  EXPECT_EQ(bar->pageStep(), view.Client()->width());
  EXPECT_EQ(bar->maximum(), m.canvasW - view.Client()->width());
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(bar->value(), x0 - 19);
  EXPECT_LT(view.HRuler()->Scale().start, rulerStart + 1e-9);
  bar->setValue(x0);

  // One pixel of scroll: the window's contents move, the dots stay where
  // they were on the document.
  QScrollBar* vertical = view.ScrollArea()->verticalScrollBar();
  const int before = view.PaintCount();
  vertical->setValue(vertical->value() + 1);
  EXPECT_EQ(view.Mapper().scrollY, vertical->value());
  const QImage scrolled = Grab(view.Client());
  EXPECT_GT(view.PaintCount(), before);
  EXPECT_EQ(Column(scrolled, gx, area.top, gy - 1), Column(shot, gx, area.top + 1, gy));
  QScrollBar* horizontal = view.ScrollArea()->horizontalScrollBar();
  const std::vector<QRgb> row = [&] {
    std::vector<QRgb> r;
    for (int x = area.left + 1; x < ex; ++x) r.push_back(At(scrolled, x, gy - 1));
    return r;
  }();
  horizontal->setValue(horizontal->value() + 3);
  const QImage across = Grab(view.Client());
  for (int x = area.left + 1; x < ex; ++x) EXPECT_EQ(At(across, x - 3, gy - 1), row[x - area.left - 1]) << x;
}

// A damaged document: an element far out and one at NaN, a sliver of a
// layout. Nothing is drawn outside the picture and the scale stays usable.
TEST_F(LayoutViewTest, DamagedGeometryDrawsSafelyAndASliverFits) {
  CViewPlacer& view = OpenView(0.01, 100000);
  EXPECT_GT(view.Mapper().pixelsPerMmX, 0);
  EXPECT_TRUE(std::isfinite(view.Mapper().pixelsPerMmX));
  EXPECT_LE(view.LayoutArea().bottom, view.Client()->height());
  EXPECT_GE(view.LayoutArea().top, 0);
  CPageLayoutSet& set = Set(view);
  set.GetCurrentLayout()->SetSize(200, 100);
  PageElementValues far;
  far.x = 1e300, far.y = -1e300;
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, 77, 0, 1, far)));
  PageElementValues nan;
  nan.x = std::nan("");
  set.AddElementToCurrent(ElementRef(new CPageElement(&set, 77, 0, 2, nan)));
  set.SetGuidelines({1e300, -1e300, std::nan("")}, {});
  view.OnUpdate(kHintZoomToFit, 0);
  view.OnZoomIn();
  const QImage shot = Grab(view.Client());
  EXPECT_EQ(At(shot, view.Client()->width() / 2 + 3, view.Client()->height() / 2 + 3), kLayoutGrey);
}

TEST_F(LayoutViewTest, NoCurrentLayoutDrawsNothingAndTheBarsCoverTheClient) {
  CViewPlacer& view = OpenView(200, 100);
  Set(view).SetCurrentLayout(-1, nullptr, 1);
  view.UpdateMapping(ViewMapper::kFitLayout, 1, DBL_MAX, DBL_MAX);
  view.OnUpdate(kHintRedraw, 0);
  EXPECT_TRUE(view.LayoutArea().IsEmpty());
  const QImage shot = Grab(view.Client());
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) {
      const QRgb c = shot.pixel(x, y) & 0xffffff;
      ASSERT_TRUE(c != kPasteboard && c != kLayoutGrey) << x << "," << y;
    }
  for (QScrollBar* bar : {view.ScrollArea()->horizontalScrollBar(), view.ScrollArea()->verticalScrollBar()}) {
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
  }
  EXPECT_EQ(view.ScrollArea()->horizontalScrollBar()->pageStep(), view.Client()->width());
  // Rulers and zoom have nothing to work on.
  view.OnZoomIn();
  Wheel(view, -120, {10, 10});
  EXPECT_TRUE(view.LayoutArea().IsEmpty());
}

// A client area larger than any picture can be: the view paints its
// window colour, the picture's refusal is told once, and a size that fits
// draws again. (A view of its own, without the main window.)
TEST(LayoutViewAlone, WithoutAPictureTheViewDrawsNothing) {
  test::RecordingUiSink recorder;
  CDocumentTESSEL document(recorder);
  ASSERT_TRUE(document.OnNewDocument(CDocumentTESSEL::kManualJob));
  ScreenPicture picture(&recorder);
  const QtFontMetrics fonts(QApplication::font());
  {
    CViewPlacer view(document, picture, fonts);
    view.resize(300, 200);
    view.OnInitialUpdate();
    recorder.calls.clear();
    view.resize(ScreenBuffer::kMaxSide + 100, 100);
    const QImage shot = view.Client()->grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5) & 0xffffff, view.palette().window().color().rgb() & 0xffffff);
    view.Client()->grab();
    EXPECT_EQ(recorder.calls.size(), 1u) << "warned once";
    view.resize(300, 200);
    EXPECT_EQ(view.Client()->grab().toImage().pixel(1, 1) & 0xffffff, kPasteboard) << "a size that fits draws again";
  }
  document.OnCloseDocument();
}

// Under QT_SCALE_FACTOR=2 (ctest runs this test so too) the view keeps
// logical pixels: the same mapping, the picture drawn at twice the size.
TEST_F(LayoutViewTest, GeometryStaysLogical) {
  CViewPlacer& view = OpenView(300, 200);
  const QWidget* client = view.Client();
  ViewMapper expected;
  CPageLayoutSet set;
  expected.Compute(*set.InsertLayout(0, 300, 200, nullptr), true, {client->width(), client->height()}, true,
                   ViewMapper::kFitLayout, 1, 0, 0, view.HRuler(), view.VRuler());
  EXPECT_EQ(view.Mapper().pixelsPerMmX, expected.pixelsPerMmX);
  EXPECT_EQ(view.Mapper().originX, expected.originX);
  const QImage shot = Grab(view.Client());
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  if (factor && std::string(factor) == "2") {
    EXPECT_EQ(shot.devicePixelRatio(), 2);
  }
  EXPECT_EQ(shot.width(), static_cast<int>(client->width() * shot.devicePixelRatio()));
  const IRect area = view.LayoutArea();
  const int midY = (area.top + area.bottom) / 2;
  EXPECT_EQ(At(shot, area.left - 1, midY), kPasteboard);
  EXPECT_EQ(At(shot, area.left, midY), kBlack);
  EXPECT_EQ(At(shot, area.left + 1, midY), kLayoutGrey);
  EXPECT_EQ(At(shot, area.right - 1, midY), kBlack);
  EXPECT_EQ(At(shot, area.right, midY), kPasteboard);
}

TEST_F(LayoutViewTest, ZoomCommandsWheelAndRefit) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  const double fitted = m.pixelsPerMmX;
  auto spacingIsWhole = [&] {
    const std::array<double, 3> mm = view.HRuler()->SpacingsMm();
    double shortest = 0;
    for (double s : mm)
      if (s * m.pixelsPerMmX > 10 && (shortest == 0 || s < shortest)) shortest = s;
    const double pixels = shortest * m.pixelsPerMmX;
    return std::abs(pixels - std::round(pixels)) < 1e-6;
  };
  EXPECT_TRUE(spacingIsWhole());
  EXPECT_LE(view.LayoutArea().right, view.Client()->width());

  // Zoom In (keypad + through the window's keys): twice, about the centre,
  // to the rulers' whole pixels.
  const double centreX = m.DeviceToDocX(view.Client()->width() / 2, ViewMapper::kClient, 1);
  view.setFocus();
  QTest::keyClick(view.ScrollArea(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_NEAR(m.pixelsPerMmX / fitted, 2, 0.15);
  EXPECT_TRUE(spacingIsWhole());
  EXPECT_NEAR(m.DeviceToDocX(view.Client()->width() / 2, ViewMapper::kClient, 1), centreX, 2 * m.mmPerPixelX);
  // Zoom Out halves about the centre; Zoom to Fit (Shift: all elements).
  const double in = m.pixelsPerMmX;
  EXPECT_TRUE(Run(cmd::kZoomOut));
  EXPECT_NEAR(m.pixelsPerMmX / in, 0.5, 0.05);
  EXPECT_TRUE(Run(cmd::kZoomToFit));
  EXPECT_EQ(m.pixelsPerMmX, fitted);
  view.OnZoomToFit(true);
  EXPECT_NEAR(m.pixelsPerMmX, fitted, fitted * 0.05) << "an empty layout: all elements is the layout";

  // The wheel: away from the user zooms out by 0.9, toward (or 0) in by
  // 1.1 about the point two thirds of the way to the pointer.
  const QPoint centre(view.Client()->width() / 2, view.Client()->height() / 2);
  Wheel(view, 120, centre);
  EXPECT_NEAR(m.pixelsPerMmX / fitted, 0.9, 0.05);
  const double out = m.pixelsPerMmX;
  const QPoint pointerAt(centre.x() + 90, centre.y() - 60);
  const double wantX = m.DeviceToDocX(centre.x() + 60, ViewMapper::kClient, 1);
  Wheel(view, 0, pointerAt);
  EXPECT_NEAR(m.pixelsPerMmX / out, 1.1, 0.06);
  EXPECT_NEAR(m.DeviceToDocX(centre.x(), ViewMapper::kClient, 1), wantX, 2 * m.mmPerPixelX);

  // Zooming out stops once the layout is 20 pixels or less; the wheel and
  // the zoom rectangle have no such floor.
  for (int i = 0; i < 12; ++i) view.OnZoomOut();
  const int floor = std::min(m.layoutPixelsW, m.layoutPixelsH);
  EXPECT_LE(floor, 20);
  const double low = m.pixelsPerMmX;
  view.OnZoomOut();
  EXPECT_EQ(m.pixelsPerMmX, low);
  Wheel(view, 0, centre);
  EXPECT_GT(m.pixelsPerMmX, low);
  // A rectangle under 2 pixels is a click: factor 2 about its corner.
  const double before = m.pixelsPerMmX;
  const IPoint p = m.ConvertPoint(centre.x(), centre.y(), ViewMapper::kClient, ViewMapper::kLayout);
  view.ZoomToRect(p.x, p.y, p.x + 1, p.y + 1, 2.0);
  EXPECT_NEAR(m.pixelsPerMmX / before, 2, 0.3);

  // The magnification stops at 200 pixels per millimetre.
  for (int i = 0; i < 20; ++i) view.OnZoomIn();
  EXPECT_LE(m.pixelsPerMmX, 200);
  EXPECT_GT(m.pixelsPerMmX, 100);

  // A resize drops the zoom and fits again; hint 3 fits too.
  Frame().resize(1100, 760);
  QApplication::processEvents();
  const double refit = m.pixelsPerMmX;
  EXPECT_LT(refit, 20);
  EXPECT_LE(view.LayoutArea().right, view.Client()->width());
  view.OnZoomIn();
  view.OnUpdate(kHintZoomToFit, 0);
  EXPECT_EQ(m.pixelsPerMmX, refit);
  EXPECT_LE(view.LayoutArea().right, view.Client()->width());
  EXPECT_GE(view.LayoutArea().left, 0);
}

TEST_F(LayoutViewTest, ZoomModeCursorsClicksAndTheBand) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  EXPECT_EQ(Frame().LayoutViewCount(), 1);
  EXPECT_EQ(RouteUpdate(Frame().RouteChain(), cmd::kZoomMode).Check(), 0);
  ASSERT_TRUE(Run(cmd::kZoomMode));
  EXPECT_TRUE(Frame().ZoomMode());
  EXPECT_EQ(RouteUpdate(Frame().RouteChain(), cmd::kZoomMode).Check(), 1);

  QWidget* client = view.Client();
  const QPoint centre(client->width() / 2, client->height() / 2);
  QTest::mouseMove(client, centre);
  EXPECT_EQ(view.ZoomCursor(), kCursorZoomIn);
  EXPECT_FALSE(client->cursor().pixmap().isNull()) << "the program's own picture";
  QTest::keyPress(view.ScrollArea(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(view.ZoomCursor(), kCursorZoomOut);
  QTest::keyRelease(view.ScrollArea(), Qt::Key_Control, Qt::NoModifier);
  QTest::keyPress(view.ScrollArea(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(view.ZoomCursor(), 0);
  EXPECT_EQ(client->cursor().shape(), Qt::ArrowCursor);
  QTest::keyRelease(view.ScrollArea(), Qt::Key_Shift, Qt::NoModifier);
  EXPECT_EQ(view.ZoomCursor(), kCursorZoomIn);

  // Ctrl+click zooms out by half about the point.
  const double fitted = m.pixelsPerMmX;
  QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, centre);
  EXPECT_NEAR(m.pixelsPerMmX / fitted, 0.5, 0.05);
  // A plain click is a zoom rectangle under 2 pixels: in by 2.
  const double half = m.pixelsPerMmX;
  QTest::mouseClick(client, Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_NEAR(m.pixelsPerMmX / half, 2, 0.2);
  // A dragged band fills the client area with what it covered.
  const double full = m.pixelsPerMmX;
  const QPoint a(centre.x() - client->width() / 8, centre.y() - client->height() / 8);
  const QPoint b(centre.x() + client->width() / 8, centre.y() + client->height() / 8);
  const double wantX = m.DeviceToDocX(centre.x(), ViewMapper::kClient, 1);
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, a);
  EXPECT_EQ(view.MouseState(), kMouseZoomBand);
  QTest::mouseMove(client, b);
  // The band is drawn over the picture while it is dragged.
  const QImage band = Grab(client);
  EXPECT_EQ(At(band, a.x(), (a.y() + b.y()) / 2) == kBlack || At(band, a.x(), (a.y() + b.y()) / 2 + 1) == kBlack,
            true);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, b);
  EXPECT_EQ(view.MouseState(), kMouseIdle);
  EXPECT_NEAR(m.pixelsPerMmX / full, 4, 0.4);
  EXPECT_NEAR(m.DeviceToDocX(centre.x(), ViewMapper::kClient, 1), wantX, 2 * m.mmPerPixelX);

  // The last layout view to close takes zoom mode with it.
  ASSERT_TRUE(Run(cmd::kFileClose));
  EXPECT_EQ(Frame().LayoutViewCount(), 0);
  EXPECT_FALSE(Frame().ZoomMode());
}

// The scale Zoom to Fit snaps to the rulers' ticks is the same whatever
// zoom and scroll the fit starts from: fitting twice changes nothing.
TEST_F(LayoutViewTest, ZoomToFitTwiceGivesOneScale) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  QWidget* client = view.Client();
  // Sizes whose fitted scale puts 10 mm near the width of a label, so that
  // the labels' digits decide the spacing the scale snaps to.
  for (const auto& [w, h] : {std::pair{191.0, 95.5}, {205.0, 102.5}, {219.0, 109.5}, {300.0, 200.0}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    Set(view).GetCurrentLayout()->SetSize(w, h);
    view.OnUpdate(kHintLayoutGeometry, 0);
    ASSERT_TRUE(Run(cmd::kZoomToFit));
    const double fitted = m.pixelsPerMmX;
    // Far in, at the right bottom corner of the pasteboard.
    for (int i = 0; i < 6; ++i) view.ZoomAt(client->width() - 1, client->height() - 1, 2.0);
    ASSERT_TRUE(Run(cmd::kZoomToFit));
    EXPECT_EQ(m.pixelsPerMmX, fitted);
    ASSERT_TRUE(Run(cmd::kZoomToFit));
    EXPECT_EQ(m.pixelsPerMmX, fitted);
    EXPECT_LE(view.LayoutArea().right, client->width());
  }
}

// A quick second click reaches the view only as a double-click event (the
// press, release, double click, release Qt sends): in zoom mode it zooms in
// again, or starts a zoom rectangle when the pointer moves on.
TEST_F(LayoutViewTest, AQuickDoubleClickInZoomModeZoomsTwice) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  ASSERT_TRUE(Run(cmd::kZoomMode));
  QWidget* client = view.Client();
  const QPoint centre(client->width() / 2, client->height() / 2);
  auto send = [client](QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, client->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &event);
  };
  QTest::mouseMove(client, centre);
  const double fitted = m.pixelsPerMmX;
  send(QEvent::MouseButtonPress, centre);
  send(QEvent::MouseButtonRelease, centre);
  send(QEvent::MouseButtonDblClick, centre);
  send(QEvent::MouseButtonRelease, centre);
  EXPECT_NEAR(m.pixelsPerMmX / fitted, 4, 0.4) << "each click zooms in by 2";
  EXPECT_EQ(view.MouseState(), kMouseIdle);

  const double twice = m.pixelsPerMmX;
  const QPoint a(centre.x() - client->width() / 8, centre.y() - client->height() / 8);
  const QPoint b(centre.x() + client->width() / 8, centre.y() + client->height() / 8);
  send(QEvent::MouseButtonPress, a);
  send(QEvent::MouseButtonRelease, a);
  const double once = m.pixelsPerMmX;
  EXPECT_NEAR(once / twice, 2, 0.2);
  send(QEvent::MouseButtonDblClick, a);
  EXPECT_EQ(view.MouseState(), kMouseZoomBand);
  QTest::mouseMove(client, b);
  send(QEvent::MouseButtonRelease, b);
  EXPECT_EQ(view.MouseState(), kMouseIdle);
  EXPECT_NEAR(m.pixelsPerMmX / once, 4, 0.4) << "the band a quarter of the client fills it";
}

// Each ruler's labelled ticks run its whole length: one spacing before
// its first labelled tick lies before its start, one after the last past
// its end.
void ExpectTicksSpanTheRuler(const Ruler& ruler) {
  SCOPED_TRACE(ruler.objectName().toStdString());
  std::vector<int> labelled;
  for (const RulerTick& t : ruler.Scale().Ticks(ruler.View()))
    if (!t.label.empty()) labelled.push_back(t.at);
  ASSERT_GE(labelled.size(), 2u);
  std::sort(labelled.begin(), labelled.end());
  const int spacing = labelled[1] - labelled[0];
  const int length = ruler.Horizontal() ? ruler.width() : ruler.height();
  EXPECT_LE(labelled.front() - spacing, 0);
  EXPECT_GE(labelled.back() + spacing, length) << "labels end at " << labelled.back() << " of " << length;
}

// A second document with one open (Shift+Ctrl+N): its rulers span the
// view before any zoom, as the first document's do.
TEST_F(LayoutViewTest, TheRulersOfASecondDocumentSpanItsView) {
  CViewPlacer& first = OpenView(1000, 720);
  ExpectTicksSpanTheRuler(*first.HRuler());
  ExpectTicksSpanTheRuler(*first.VRuler());
  ASSERT_TRUE(Run(cmd::kNewManualJob));
  QApplication::processEvents();
  auto* second = dynamic_cast<CViewPlacer*>(Active()->Container().View(0));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, &first);
  ExpectTicksSpanTheRuler(*second->HRuler());
  ExpectTicksSpanTheRuler(*second->VRuler());
}

TEST_F(LayoutViewTest, RulersTicksMarksAndPresses) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  Ruler* rulers[] = {view.HRuler(), view.VRuler()};
  for (Ruler* ruler : rulers) {
    SCOPED_TRACE(ruler->objectName().toStdString());
    const QImage shot = Grab(ruler);
    const std::vector<RulerTick> ticks = ruler->Scale().Ticks(ruler->View());
    ASSERT_GT(ticks.size(), 10u);
    const int length = ruler->Horizontal() ? ruler->width() : ruler->height();
    auto pixel = [&](int along, int across) {
      return ruler->Horizontal() ? At(shot, along, across) : At(shot, across, along);
    };
    int checked = 0;
    for (const RulerTick& t : ticks) {
      if (t.at < 0 || t.at >= length) continue;
      for (int y = t.from; y < RulerScale::kTickEnd; ++y) ASSERT_EQ(pixel(t.at, y), kBlack) << t.at << " " << y;
      if (t.label.empty()) {
        EXPECT_NE(pixel(t.at, t.from - 1), kBlack) << t.at;
      }
      ++checked;
    }
    EXPECT_GT(checked, 10);
    // The document's zero is a labelled tick at the layout's edge.
    const int zero = ruler->Horizontal() ? m.originX - m.scrollX : m.originY - m.scrollY;
    EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [&](const RulerTick& t) {
      return t.label == "0" && std::abs(t.at - zero) <= 1;
    }));
  }

  // The pointer over the client area: its millimetres in the Positioning
  // pane, a mark on each ruler at its place; leaving clears both.
  QWidget* client = view.Client();
  const QPoint at(200, 150);
  QTest::mouseMove(client, at);
  const PositioningControls pane = Frame().Panes().Positioning();
  EXPECT_FALSE(pane.cursorX->text().isEmpty());
  const double mmX = m.DeviceToDocX(at.x(), ViewMapper::kClient, ViewMapper::kWithDocOrigin);
  EXPECT_TRUE(pane.cursorX->text().startsWith(QString::number(std::trunc(mmX))));
  EXPECT_EQ(view.HRuler()->Scale().mark, at.x());
  EXPECT_EQ(view.VRuler()->Scale().mark, at.y());
  const QImage marked = Grab(view.HRuler());
  EXPECT_EQ(At(marked, at.x(), 5) ^ 0xffffffu, [&] {
    // The ruler without its mark, painted by the same code.
    const int mark = view.HRuler()->Scale().mark;
    view.HRuler()->ClearMark();
    const QRgb c = At(Grab(view.HRuler()), at.x(), 5);
    view.HRuler()->DrawMark(client->mapToGlobal(QPoint(mark, 0)));
    return c;
  }()) << "the mark is the ruler's pixels in xor with white";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(client, &leave);
  EXPECT_TRUE(pane.cursorX->text().isEmpty());
  EXPECT_EQ(view.HRuler()->Scale().mark, INT_MIN);
  // While the zoom band is dragged, leaving keeps the read-out.
  QTest::mouseMove(client, at + QPoint(1, 1));
  view.SetMouseState(kMouseZoomBand);
  QApplication::sendEvent(client, &leave);
  EXPECT_FALSE(pane.cursorX->text().isEmpty());
  view.SetMouseState(kMouseIdle);

  // Presses: a single one starts a guideline (4 from the horizontal
  // ruler, 3 from the vertical), a second within the double-click time
  // opens the Guidelines dialog; the corner moves the origin and has no
  // double click.
  const struct {
    QWidget* window;
    int state;
    const char* dialog;
  } presses[] = {{view.HRuler(), kMouseNewHorzGuide, "guidelines 0 -1 none"},
                 {view.VRuler(), kMouseNewVertGuide, "guidelines 1 -1 none"},
                 {view.Corner(), kMouseMoveOrigin, nullptr}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.window->objectName().toStdString());
    paneDialogs.calls.clear();
    clock.Advance(10000);
    QTest::mousePress(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(view.MouseState(), p.state);
    QTest::mouseRelease(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(view.MouseState(), kMouseIdle);
    clock.Advance(QApplication::doubleClickInterval() - 1);
    QTest::mousePress(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QTest::mouseRelease(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(paneDialogs.calls, p.dialog ? std::vector<std::string>{p.dialog} : std::vector<std::string>{});
    // A third press starts over.
    clock.Advance(1);
    QTest::mousePress(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(view.MouseState(), p.state);
    QTest::mouseRelease(p.window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_LE(paneDialogs.calls.size(), 1u);
  }
}

TEST_F(LayoutViewTest, HintsRecomputeRelabelRefitAndRepaint) {
  CViewPlacer& view = OpenView(300, 200);
  const ViewMapper& m = view.Mapper();
  CPageLayoutSet& set = Set(view);
  QApplication::processEvents();

  // 0: the client area paints at once, the rulers do not.
  int paints = view.PaintCount();
  int rulerPaints = 0;
  struct Counter : QObject {
    int& n;
    explicit Counter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++n;
      return false;
    }
  } counter(rulerPaints);
  view.HRuler()->installEventFilter(&counter);
  view.OnUpdate(kHintRedraw, 0);
  EXPECT_EQ(view.PaintCount(), paints + 1);
  EXPECT_EQ(rulerPaints, 0);

  // 1: a new size keeps the scale and maps the new size; the rulers follow.
  const double scale = m.pixelsPerMmX;
  const int width = m.layoutPixelsW;
  set.GetCurrentLayout()->SetSize(150, 200);
  set.SetOrigin(10, 0);
  paints = view.PaintCount();
  view.OnUpdate(kHintLayoutGeometry, 0);
  QApplication::processEvents();
  EXPECT_EQ(m.pixelsPerMmX, scale);
  EXPECT_NEAR(m.layoutPixelsW, width / 2.0, 1);
  EXPECT_EQ(m.docOriginX, 10);
  EXPECT_GT(view.PaintCount(), paints);
  EXPECT_GT(rulerPaints, 0);
  EXPECT_EQ(view.HRuler()->Scale().start, std::floor(m.DeviceToDocX(0, ViewMapper::kClient, 2) /
                                                        view.HRuler()->Scale().majorSpacing) *
                                              view.HRuler()->Scale().majorSpacing);

  // 2: the tab's label and the layout index's range.
  CDocumentTESSEL& doc = view.GetDocument();
  set.InsertLayout(1, 100, 100, nullptr);
  doc.GetSink().UpdateAllViews(doc, kHintLayoutList, 0);
  EXPECT_EQ(Active()->Container().tabText(0), QStringLiteral("Layout: 1/2"));
  ASSERT_NE(LayoutIndexEdit(&Frame()), nullptr);
  EXPECT_EQ(LayoutIndexEdit(&Frame())->Rules().Maximum(), 2);
  EXPECT_EQ(settings::FilmView_Snap2Guide.Get(), 1) << "the view's own setting";

  // 3: fits after a zoom.
  view.OnZoomIn();
  ASSERT_NE(m.pixelsPerMmX, scale);
  view.OnUpdate(kHintZoomToFit, 0);
  const double fitted = m.pixelsPerMmX;
  view.OnZoomOut();
  doc.GetSink().UpdateAllViews(doc, kHintZoomToFit, 0);
  EXPECT_EQ(m.pixelsPerMmX, fitted);

  // Any other hint paints later.
  paints = view.PaintCount();
  view.OnUpdate(kHintSignatureTree, 0);
  EXPECT_EQ(view.PaintCount(), paints);
  QApplication::processEvents();
  EXPECT_GT(view.PaintCount(), paints);
  view.HRuler()->removeEventFilter(&counter);
}

}  // namespace
}  // namespace tessel
