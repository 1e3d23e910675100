// The layout view's gestures in the running program (offscreen, real
// mouse and key events): selecting by clicks and bands, moving and
// copying, cropping by a handle, guidelines, the origin, panning, double
// clicks, the feedback over the picture, and gestures cut short.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/qt/Clock.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/layoutview/Rulers.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/tests/DocumentRoundTrip.h"
#include "tessel/model/tests/PageElementFixtures.h"

namespace tessel {
namespace {

using M = ViewMapper;

class LayoutGesturesTest : public DocumentWindowsTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    InstallPaneDialogs(&paneDialogs);
    // A press never outlasts the drag time unless a test says so.
    clock.Set(1000000);
    platform::InstallClock(&clock);
    ForgetRulerPresses();
    CViewPlacer::InstallPointerSource([] { return QPoint(-1, -1); });
  }
  void TearDown() override {
    CViewPlacer::InstallPointerSource(nullptr);
    platform::InstallClock(nullptr);
    InstallPaneDialogs(nullptr);
    DocumentWindowsTest::TearDown();
  }

  // A manual job with a 300 x 200 mm layout and four 40 x 30 mm pages:
  // a at (20, 20), b at (100, 20), c at (100, 100) locked, d at (40, 35)
  // over a's corner; and a registration mark at (200, 150).
  void Open() {
    static const test::PageFixtures fixtures;
    view = dynamic_cast<CViewPlacer*>(ShowNewManualJob());
    ASSERT_NE(view, nullptr);
    CPageLayoutSet& set = Set();
    set.GetCurrentLayout()->SetSize(300, 200);
    fixtures.AddAll(set);
    int id = 100;
    for (auto [x, y, locked] : {std::tuple{20.0, 20.0, 0}, std::tuple{100.0, 20.0, 0}, std::tuple{100.0, 100.0, 1},
                                std::tuple{40.0, 35.0, 0}}) {
      PageElementValues values;
      values.x = x, values.y = y;
      values.transform.Set(0, 0, 0, 10, 10, 0);
      auto* page = new CPageElement(&set, test::PageFixtures::tinyRgbId, 0, id++, values);
      page->locked = locked;
      set.AddElementToCurrent(ElementRef(page));
      ids.push_back(page->id);
    }
    auto* mark = new CRegMarkElement(&set, id++, 200, 150, 10, 0.3, 0, 0, 0, {});
    set.AddElementToCurrent(ElementRef(mark));
    ids.push_back(mark->id);
    QApplication::processEvents();
    view->OnUpdate(kHintZoomToFit, 0);
    view->OnUpdate(kHintRedraw, 0);
    client = view->Client();
    QApplication::setActiveWindow(&Frame());
    view->ScrollArea()->setFocus();
  }
  CPageLayoutSet& Set() { return view->GetDocument().GetLayoutSet(); }
  CDocumentTESSEL& Doc() { return view->GetDocument(); }
  CLayoutElement& El(int i) { return *Set().FindElement(ids[static_cast<std::size_t>(i)]); }
  enum { a, b, c, d, mark };

  QPoint At(double x, double y) const {
    const ViewMapper& m = view->Mapper();
    return {m.DocToDeviceX(x, M::kNoDocOrigin, M::kClient, M::kRoundX),
            m.DocToDeviceY(y, M::kNoDocOrigin, M::kClient, M::kRoundY)};
  }
  double MmX(int pixels) const { return pixels * view->Mapper().mmPerPixelX; }
  // Which of the elements are selected (their indices).
  std::vector<int> Selected() {
    std::vector<int> out;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (Set().FindElement(ids[i])->selected) out.push_back(static_cast<int>(i));
    return out;
  }
  void Select(const std::vector<int>& which) {
    for (int id : ids) Set().SetElementSelected(id, 0);
    for (int i : which) Set().SetElementSelected(ids[static_cast<std::size_t>(i)], 1);
    Set().UpdateSelection();
  }
  void Click(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(client, Qt::LeftButton, modifiers, p);
    QTest::mouseRelease(client, Qt::LeftButton, modifiers, p);
  }
  // Press, two steps of moving, release (with the release's keys).
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers atPress = {}, Qt::KeyboardModifiers atDrop = {}) {
    QTest::mousePress(client, Qt::LeftButton, atPress, from);
    QTest::mouseMove(client, from + (to - from) / 2);
    QTest::mouseMove(client, to);
    QTest::mouseRelease(client, Qt::LeftButton, atDrop, to);
  }
  DRect Box(int i, int kind = kPlacedBox) {
    DRect r;
    El(i).GetBox(kind, r);
    return r;
  }

  platform::ManualClock clock;
  test::ScriptedPaneDialogs paneDialogs;
  CViewPlacer* view = nullptr;
  QWidget* client = nullptr;
  std::vector<int> ids;
};

// Clicks, Shift and Ctrl, bands inside and outside the view, locked
// selections: the selection afterwards and the undo steps made.
TEST_F(LayoutGesturesTest, SelectingByClicksAndBands) {
  ASSERT_NO_FATAL_FAILURE(Open());
  using Action = std::function<void()>;
  const QPoint empty = At(250, 60), pasteboard = At(-3, 100), overlap = At(50, 42);
  const struct {
    const char* what;
    std::vector<int> before;
    Action action;
    std::vector<int> after;
    int steps;
  } cases[] = {
      {"a click on an empty place deselects all", {a, b}, [&] { Click(empty); }, {}, 1},
      {"... with Shift too", {a}, [&] { Click(empty, Qt::ShiftModifier); }, {}, 1},
      {"... on the pasteboard", {a}, [&] { Click(pasteboard); }, {}, 1},
      {"a click selects the element", {a}, [&] { Click(At(110, 30)); }, {b}, 1},
      {"Shift adds it", {a}, [&] { Click(At(110, 30), Qt::ShiftModifier); }, {a, b}, 1},
      {"Shift takes a selected one away, the rest stays", {a, b}, [&] { Click(At(110, 30), Qt::ShiftModifier); },
       {a}, 1},
      {"the top-most under the point", {}, [&] { Click(overlap); }, {d}, 1},
      {"Ctrl cycles down from the selected one", {d}, [&] { Click(overlap, Qt::ControlModifier); }, {a}, 1},
      {"... and wraps round to the top", {a}, [&] { Click(overlap, Qt::ControlModifier); }, {d}, 1},
      {"Ctrl with one element there keeps the selection", {b},
       [&] { Click(At(110, 30), Qt::ControlModifier); }, {b}, 0},
      {"a band selects what lies wholly inside", {b}, [&] { Drag(At(10, 10), At(85, 70)); }, {a, d}, 1},
      {"... only those", {}, [&] { Drag(At(10, 10), At(70, 55)); }, {a}, 1},
      {"a band with Shift at the drop adds", {b}, [&] { Drag(At(10, 10), At(70, 55), {}, Qt::ShiftModifier); },
       {a, b}, 1},
      {"a band released outside the view: a click", {a}, [&] { Drag(empty, QPoint(-30, 40)); }, {}, 1},
      {"... that hit an element keeps the rest", {a, b},
       [&] { Drag(At(110, 30), QPoint(-30, 40), Qt::ShiftModifier); }, {a}, 1},
      {"a band over nothing from empty space", {a}, [&] { Drag(At(250, 10), At(290, 40)); }, {}, 1},
      {"a selection with a locked page does not move", {c}, [&] { Drag(At(110, 110), At(200, 110)); }, {c}, 0},
      {"a mark is selected like a page", {}, [&] { Click(At(205, 155)); }, {mark}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Select(k.before);
    const DRect lockedBox = Box(c);
    const int steps = Doc().GetOperationCount();
    k.action();
    EXPECT_EQ(Selected(), k.after);
    EXPECT_EQ(Doc().GetOperationCount() - steps, k.steps);
    EXPECT_EQ(Box(c), lockedBox);
    EXPECT_EQ(view->MouseState(), kMouseIdle);
    EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  }
}

// Moving and copying the selection: Alt lands exactly, without it the
// page goes to a free place inside the layout; Ctrl at the drop copies;
// a drop where it started builds nothing; each drop is its own step.
TEST_F(LayoutGesturesTest, MovingAndCopyingTheSelection) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Select({b});
  const std::string saved = test::SaveToText(Doc());
  const DRect start = Box(b);
  const int steps = Doc().GetOperationCount();
  // 60 pixels right and 20 down with Alt: exactly that far.
  const QPoint from = At(110, 30);
  Drag(from, from + QPoint(60, 20), Qt::AltModifier, Qt::AltModifier);
  EXPECT_NEAR(Box(b).x0 - start.x0, MmX(60), 1e-6);
  EXPECT_NEAR(Box(b).y0 - start.y0, 20 * view->Mapper().mmPerPixelY, 1e-6);
  EXPECT_EQ(Doc().GetOperationCount(), steps + 1);
  // Again: a second step, not merged into the first.
  const DRect moved = Box(b);
  Drag(from + QPoint(60, 20), from + QPoint(70, 20), Qt::AltModifier, Qt::AltModifier);
  EXPECT_NEAR(Box(b).x0 - moved.x0, MmX(10), 1e-6);
  EXPECT_EQ(Doc().GetOperationCount(), steps + 2);
  ASSERT_EQ(Doc().UndoStep(), 1);
  ASSERT_EQ(Doc().UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(Doc()), saved);

  // Away and back to the start: nothing.
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(client, from + QPoint(40, 0));
  QTest::mouseMove(client, from);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(Doc().GetOperationCount(), steps + 2) << "the undone steps stay to be redone";
  EXPECT_EQ(Doc().GetUndoPosition(), steps - 1);

  // Dragged half off the right edge without Alt: kept on the layout, on
  // a free place.
  Drag(from, At(290, 30));
  EXPECT_LE(Box(b).x1, 300 + 1e-9);
  EXPECT_GT(Box(b).x0, start.x0);
  // Dropped onto page a without Alt: moved off it (the gutter kept).
  ASSERT_EQ(Doc().UndoStep(), 1);
  Drag(At(110, 25), At(35, 25), {}, {});
  const DRect pageA = Box(a), now = Box(b);
  const bool apart = now.x0 >= pageA.x1 || now.x1 <= pageA.x0 || now.y0 >= pageA.y1 || now.y1 <= pageA.y0;
  EXPECT_TRUE(apart) << now.x0 << "," << now.y0;
  ASSERT_EQ(Doc().UndoStep(), 1);
  // With Alt it lands on a exactly.
  Drag(At(110, 25), At(35, 25), Qt::AltModifier, Qt::AltModifier);
  EXPECT_NEAR(Box(b).x0 - start.x0, MmX(At(35, 25).x() - At(110, 25).x()), 1e-6);
  ASSERT_EQ(Doc().UndoStep(), 1);

  // Ctrl at the drop copies; released before the drop it moves.
  const std::size_t count = Set().GetCurrentLayout()->OwnElements().GetCount();
  Drag(from, from + QPoint(0, 80), Qt::AltModifier, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_EQ(Set().GetCurrentLayout()->OwnElements().GetCount(), count + 1);
  EXPECT_EQ(Box(b), start) << "the original stays";
  ASSERT_EQ(Doc().UndoStep(), 1);
  Select({b});
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(client, from + QPoint(0, 40));
  QTest::keyPress(view->ScrollArea(), Qt::Key_Control, Qt::ControlModifier);
  QTest::mouseMove(client, from + QPoint(0, 80));
  QTest::keyRelease(view->ScrollArea(), Qt::Key_Control, Qt::NoModifier);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::AltModifier, from + QPoint(0, 80));
  EXPECT_EQ(Set().GetCurrentLayout()->OwnElements().GetCount(), count);
  EXPECT_NEAR(Box(b).y0 - start.y0, 80 * view->Mapper().mmPerPixelY, 1e-6);
}

// A vertical guideline at 150 mm: a dragged page's edge within 10 pixels
// lands on it; with snapping off it does not.
TEST_F(LayoutGesturesTest, ADraggedPageSnapsToAGuideline) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Set().SetGuidelines({150}, {});
  Select({b});
  const QPoint from = At(110, 30);
  // b's right edge (140 mm) dragged to 6 pixels before the guideline.
  const int by = At(150, 0).x() - At(140, 0).x() - 6;
  Drag(from, from + QPoint(by, 0), Qt::AltModifier, Qt::AltModifier);
  EXPECT_NEAR(Box(b).x1, 150, 1e-9);
  ASSERT_EQ(Doc().UndoStep(), 1);
  settings::FilmView_Snap2Guide.Set(0);
  Drag(from, from + QPoint(by, 0), Qt::AltModifier, Qt::AltModifier);
  settings::FilmView_Snap2Guide.Set(1);
  EXPECT_NEAR(Box(b).x1, 140 + MmX(by), 1e-6);
}

// The selected page's handles crop it, clamped to the page; the cut's
// read-out follows; handles come only with a single selected page, and
// win over guidelines, which win over elements.
TEST_F(LayoutGesturesTest, CroppingByHandlesAndWhatAPressGrabsFirst) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Select({b});
  const std::string saved = test::SaveToText(Doc());
  const DRect start = Box(b);
  const QPoint right = At(140, 30) - QPoint(1, 0);  // on the right edge's last pixel
  EXPECT_EQ(view->HandleAt(right), kHandleWE);
  EXPECT_EQ(view->HandleAt(At(100, 20)), kHandleNWSE);
  QTest::mouseMove(client, right);
  EXPECT_EQ(client->cursor().shape(), Qt::SizeHorCursor) << "the hover shows what a press does";
  // 5 mm in.
  const int in = At(140, 0).x() - At(135, 0).x();
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, right);
  EXPECT_EQ(view->MouseState(), kMouseCrop);
  const QString cutBefore = Frame().Panes().Positioning().cut[0]->text();
  QTest::mouseMove(client, right - QPoint(in / 2, 0));
  QTest::mouseMove(client, right - QPoint(in, 0));
  EXPECT_NEAR(view->DragRect().x1, 135, 0.6);
  EXPECT_NE(Frame().Panes().Positioning().cut[0]->text(), cutBefore) << "the cut width follows";
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, right - QPoint(in, 0));
  EXPECT_NEAR(Box(b).x1, 135, 0.6);
  EXPECT_EQ(Box(b).x0, start.x0);
  // Out again, far beyond the page: clamped to the page's own box.
  const QPoint cropped = At(Box(b).x1, 30) - QPoint(1, 0);
  ASSERT_EQ(view->HandleAt(cropped), kHandleWE);
  Drag(cropped, cropped + QPoint(300, 0));
  EXPECT_DOUBLE_EQ(Box(b).x1, Box(b, kPageBox).x1);
  EXPECT_DOUBLE_EQ(Box(b).x1, start.x1);
  ASSERT_EQ(Doc().UndoStep(), 1);
  ASSERT_EQ(Doc().UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(Doc()), saved);

  // A locked page is cropped too.
  Select({c});
  const QPoint lockedRight = At(140, 110) - QPoint(1, 0);
  Drag(lockedRight, lockedRight - QPoint(in, 0));
  EXPECT_NEAR(Box(c).x1, 135, 0.6);
  ASSERT_EQ(Doc().UndoStep(), 1);
  // No handles on a mark, nor when a mark is the top-most selected
  // element; with several pages selected the top-most one's handles.
  Select({mark});
  EXPECT_EQ(view->HandleAt(At(200, 152)), kHandleNone);
  Select({b, mark});
  EXPECT_EQ(view->HandleAt(right), kHandleNone);
  Select({b, d});
  EXPECT_EQ(view->HandleAt(right), kHandleNone);
  EXPECT_EQ(view->HandleAt(At(80, 45) - QPoint(1, 0)), kHandleWE);

  // A group of a and b: a click on a selects both, b's right handle
  // crops b alone, in one step that undo takes back exactly.
  Select({a, b});
  ASSERT_TRUE(Run(cmd::kGroup));
  Click(At(130, 180));
  ASSERT_EQ(Selected(), std::vector<int>{});
  Click(At(25, 25));
  ASSERT_EQ(Selected(), (std::vector<int>{a, b}));
  const std::string grouped = test::SaveToText(Doc());
  const DRect aBefore = Box(a);
  const int steps = Doc().GetOperationCount();
  ASSERT_EQ(view->HandleAt(right), kHandleWE);
  Drag(right, right - QPoint(in, 0));
  EXPECT_NEAR(Box(b).x1, 135, 0.6);
  EXPECT_EQ(Box(b).x0, start.x0);
  EXPECT_EQ(Box(a), aBefore);
  EXPECT_EQ(Doc().GetOperationCount(), steps + 1);
  EXPECT_EQ(std::string(Doc().GetOperation(steps)->GetName()), "Crop");
  EXPECT_EQ(Selected(), (std::vector<int>{a, b}));
  ASSERT_EQ(Doc().UndoStep(), 1);
  EXPECT_EQ(test::SaveToText(Doc()), grouped);

  // A guideline on b's right edge and one through a: with b selected the
  // handle wins; with nothing selected the guideline is dragged; the
  // guideline through a wins over a.
  Set().SetGuidelines({140, 30}, {});
  view->OnUpdate(kHintRedraw, 0);
  Select({b});
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, right);
  EXPECT_EQ(view->MouseState(), kMouseCrop);
  QTest::keyClick(view->ScrollArea(), Qt::Key_Escape);
  EXPECT_EQ(view->MouseState(), kMouseIdle);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, right);
  Select({});
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, At(30, 40) + QPoint(2, 0));
  EXPECT_EQ(view->MouseState(), kMouseNewVertGuide);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, At(30, 40) + QPoint(2, 0));
  EXPECT_EQ(Selected(), std::vector<int>{});
}

// Guidelines: one moved by a drag, a new one pulled from the ruler, the
// origin dragged from the corner; a double click on a guideline opens
// its dialog, on an element nothing, on an empty place Change Size.
TEST_F(LayoutGesturesTest, GuidelinesOriginAndDoubleClicks) {
  ASSERT_NO_FATAL_FAILURE(Open());
  CPageLayoutSet& set = Set();
  set.SetGuidelines({250}, {});
  view->OnUpdate(kHintRedraw, 0);
  const QPoint guide = At(250, 180);
  Drag(guide, guide - QPoint(40, 0));
  ASSERT_EQ(set.VerticalGuides().size(), 1u);
  EXPECT_NEAR(set.VerticalGuides()[0], 250 - MmX(40), view->Mapper().mmPerPixelX);
  // A new horizontal one from the top ruler, dropped at 180 mm.
  HorzRuler* ruler = view->HRuler();
  const QPoint target = At(270, 180);
  QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(target.x(), 10));
  QTest::mouseMove(ruler, ruler->mapFromGlobal(client->mapToGlobal(target - QPoint(0, 40))));
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kHorzLine);
  QTest::mouseMove(ruler, ruler->mapFromGlobal(client->mapToGlobal(target)));
  QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, ruler->mapFromGlobal(client->mapToGlobal(target)));
  ASSERT_EQ(set.HorizontalGuides().size(), 1u);
  EXPECT_NEAR(set.HorizontalGuides()[0], 180, view->Mapper().mmPerPixelY);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  // From the ruler but let go over the ruler: nothing.
  const int steps = Doc().GetOperationCount();
  clock.Advance(10000);
  QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(target.x(), 10));
  QTest::mouseMove(ruler, QPoint(target.x() + 40, 10));
  QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(target.x() + 40, 10));
  EXPECT_EQ(Doc().GetOperationCount(), steps);

  // Double clicks.
  const QPoint moved = QPoint(view->Mapper().DocToDeviceX(set.VerticalGuides()[0], M::kWithDocOrigin, M::kClient,
                                                          M::kRoundX),
                              At(0, 190).y());
  clock.Advance(10000);
  paneDialogs.calls.clear();
  QTest::mouseDClick(client, Qt::LeftButton, Qt::NoModifier, moved);
  ASSERT_EQ(paneDialogs.calls.size(), 1u);
  EXPECT_EQ(paneDialogs.calls[0].substr(0, 16), "guidelines 1 -1 ");
  paneDialogs.calls.clear();
  QTest::mouseDClick(client, Qt::LeftButton, Qt::NoModifier, At(110, 30));
  EXPECT_TRUE(paneDialogs.calls.empty());
  QTest::mouseDClick(client, Qt::LeftButton, Qt::NoModifier, At(60, 150));
  EXPECT_EQ(paneDialogs.calls, std::vector<std::string>{"resize layout"});
  // The origin to (100, 50) mm.
  const int opsBefore = Doc().GetOperationCount();
  clock.Advance(10000);
  RulerCorner* corner = view->Corner();
  const QPoint origin = At(100, 50);
  QTest::mousePress(corner, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseMove(corner, corner->mapFromGlobal(client->mapToGlobal(origin - QPoint(20, 20))));
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kCrosshair);
  QTest::mouseRelease(corner, Qt::LeftButton, Qt::NoModifier, corner->mapFromGlobal(client->mapToGlobal(origin)));
  EXPECT_NEAR(set.originX, 100, view->Mapper().mmPerPixelX);
  EXPECT_NEAR(set.originY, 50, view->Mapper().mmPerPixelY);
  EXPECT_EQ(Doc().GetOperationCount(), opsBefore + 1);

  EXPECT_EQ(view->MouseState(), kMouseIdle);
}

// Space and a drag pan; the button let go with Space still held goes
// back to pan-ready; Space's auto-repeat changes nothing. In zoom mode a
// zoom-out click centres the clicked point.
TEST_F(LayoutGesturesTest, PanningAndTheZoomOutClick) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_TRUE(Run(cmd::kZoomIn));
  ASSERT_TRUE(Run(cmd::kZoomIn));
  QScrollBar* h = view->ScrollArea()->horizontalScrollBar();
  QScrollBar* v = view->ScrollArea()->verticalScrollBar();
  h->setValue(h->maximum() / 2);
  v->setValue(v->maximum() / 2);
  const int x0 = h->value(), y0 = v->value();
  view->ScrollArea()->setFocus();
  QTest::keyPress(view->ScrollArea(), Qt::Key_Space);
  EXPECT_EQ(view->MouseState(), kMousePanReady);
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
  QApplication::sendEvent(view->ScrollArea(), &repeat);
  EXPECT_EQ(view->MouseState(), kMousePanReady) << "an auto-repeated release";
  const QPoint p(300, 300);
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_EQ(view->MouseState(), kMousePan);
  QTest::mouseMove(client, p + QPoint(-30, -20));
  EXPECT_EQ(h->value(), x0 + 30);
  EXPECT_EQ(v->value(), y0 + 20);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, p + QPoint(-30, -20));
  EXPECT_EQ(view->MouseState(), kMousePanReady);
  QTest::keyRelease(view->ScrollArea(), Qt::Key_Space);
  EXPECT_EQ(view->MouseState(), kMouseIdle);
  EXPECT_EQ(Doc().GetOperationCount(), 0);

  ASSERT_TRUE(Run(cmd::kZoomMode));
  const QPoint off(client->width() / 2 + 80, client->height() / 2 + 60);
  const ViewMapper& m = view->Mapper();
  const double wantX = m.DeviceToDocX(off.x(), M::kClient, M::kNoDocOrigin);
  const double wantY = m.DeviceToDocY(off.y(), M::kClient, M::kNoDocOrigin);
  QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, off);
  EXPECT_NEAR(m.DeviceToDocX(client->width() / 2, M::kClient, M::kNoDocOrigin), wantX, 2 * m.mmPerPixelX);
  EXPECT_NEAR(m.DeviceToDocY(client->height() / 2, M::kClient, M::kNoDocOrigin), wantY, 2 * m.mmPerPixelY);
  ASSERT_TRUE(Run(cmd::kZoomMode));
}

// The feedback is drawn over the unchanged picture: during a band the
// frame's pixels differ, the steps never draw the layout again, and
// after the drop the view is as before. Leaving the view hides it and
// keeps the gesture.
TEST_F(LayoutGesturesTest, FeedbackOverThePicture) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto grab = [&] { return client->grab().toImage(); };
  QApplication::processEvents();
  const QImage before = grab();
  const QPoint from = At(250, 20), to = At(290, 60);
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(client, from + QPoint(15, 15));
  QApplication::processEvents();
  const int draws = view->DrawCount();
  for (int i = 0; i < 10; ++i) {
    QTest::mouseMove(client, from + QPoint(16 + i * 3, 16 + i * 3));
    QApplication::processEvents();
  }
  QTest::mouseMove(client, to);
  QApplication::processEvents();
  EXPECT_EQ(view->DrawCount(), draws) << "feedback alone never draws the layout";
  ASSERT_EQ(view->Feedback().kind, PlacerFeedback::kRect);
  const QRect band = view->Feedback().rect;
  const QImage during = grab();
  const double r = during.devicePixelRatio();
  auto pixel = [r](const QImage& image, int x, int y) {
    return image.pixel(static_cast<int>(x * r), static_cast<int>(y * r)) & 0xffffffu;
  };
  EXPECT_NE(pixel(during, band.left(), band.center().y()), pixel(before, band.left(), band.center().y()));
  EXPECT_NE(pixel(during, band.center().x(), band.bottom()), pixel(before, band.center().x(), band.bottom()));
  EXPECT_EQ(pixel(during, band.center().x(), band.center().y()), pixel(before, band.center().x(), band.center().y()));
  // Outside the view: no feedback, still banding.
  QTest::mouseMove(client, QPoint(-20, 30));
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
  EXPECT_EQ(view->MouseState(), kMouseRubberBand);
  QTest::mouseMove(client, to);
  EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kRect);
  QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, to);
  QApplication::processEvents();
  EXPECT_EQ(grab(), before);
}

// Gestures cut short build nothing: Escape, another button, the focus
// going elsewhere, the document closing; a damaged page with boxes that
// are not finite neither snaps nor moves.
TEST_F(LayoutGesturesTest, GesturesCutShortAndDamagedElements) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Select({b});
  const std::string saved = test::SaveToText(Doc());
  const QPoint from = At(110, 30);
  using Cut = std::function<void()>;
  const struct {
    const char* what;
    Cut cut;
  } cuts[] = {
      {"Escape", [&] { QTest::keyClick(view->ScrollArea(), Qt::Key_Escape); }},
      {"the right button",
       [&] {
         QTest::mousePress(client, Qt::RightButton, Qt::NoModifier, from + QPoint(60, 0));
         QTest::mouseRelease(client, Qt::RightButton, Qt::NoModifier, from + QPoint(60, 0));
       }},
      {"the focus elsewhere", [&] { Frame().PaneTabs()->setFocus(); }},
  };
  for (const auto& k : cuts) {
    SCOPED_TRACE(k.what);
    view->ScrollArea()->setFocus();
    QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(client, from + QPoint(30, 0));
    QTest::mouseMove(client, from + QPoint(60, 0));
    ASSERT_EQ(view->MouseState(), kMouseMoveSelection);
    k.cut();
    EXPECT_EQ(view->MouseState(), kMouseIdle);
    EXPECT_EQ(view->Feedback().kind, PlacerFeedback::kNone);
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 0));
    EXPECT_EQ(test::SaveToText(Doc()), saved);
  }

  // A page whose position is not finite, selected with b: b dragged, the
  // selection stays where it is.
  Select({a, b});
  El(a).SetLeft(kPlacedBox, std::numeric_limits<double>::infinity());
  Set().UpdateSelection();
  const int steps = Doc().GetOperationCount();
  const DRect atB = Box(b);
  Drag(from, from + QPoint(60, 0), Qt::AltModifier, Qt::AltModifier);
  EXPECT_EQ(Doc().GetOperationCount(), steps);
  EXPECT_EQ(Box(b), atB);

  // The document closes in the middle of a drag (its view with it).
  Select({b});
  QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(client, from + QPoint(40, 0));
  ASSERT_TRUE(Run(cmd::kFileClose));
  QApplication::processEvents();
  EXPECT_EQ(FrameCount(), 0);
  // The button comes up over the window (the test tool keeps its state).
  QTest::mouseRelease(&Frame(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
}

}  // namespace
}  // namespace tessel
