// The reference-point picker: which point a press picks, its notification
// on every press, the repaint only on a change, and the painted points.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QTest>
#include <vector>

#include "tessel/app/controls/ReferencePointPicker.h"

namespace tessel {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  // Counts every paint event that reaches the filtered widget.
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the paint event through, so the widget still paints while it is
    // counted.
    return false;
  }
};

class PickerWindow : public testing::Test {
protected:
  // If the window is never exposed, the ASSERT returns from Show early and no handler is
  // connected, so codes_ stays empty.
  void Show(int side) {
    picker_.resize(side, side);
    picker_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker_));
    QObject::connect(&picker_, &ReferencePointPicker::Notified, [this](int code) { codes_.push_back(code); });
  }
  ReferencePointPicker picker_;
  std::vector<int> codes_;
};

// With side 36 the first boundary falls between pixels 11 and 12 and the second between 24 and 25;
// with side 37 the first moves to between 12 and 13.
TEST_F(PickerWindow, PressesPickTheThirds) {
  struct Case {
    int side, at, third;
  } const cases[] = {
      {36, 0, 0},  {36, 11, 0}, {36, 12, 1}, {36, 13, 1}, {36, 24, 1}, {36, 25, 2}, {36, 35, 2},
      {37, 12, 0}, {37, 13, 1}, {37, 24, 1}, {37, 25, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " at " << c.at);
    // Each case uses a fresh picker that is never shown, so no earlier pick carries over and
    // presses work without a window.
    ReferencePointPicker picker;
    picker.resize(c.side, c.side);
    int notified = 0;
    QObject::connect(&picker, &ReferencePointPicker::Notified, [&](int code) {
      EXPECT_EQ(code, ReferencePointPicker::kPressed);
      ++notified;
    });
    // A press at the vertical middle moves only the column, so the row must stay 1.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(c.at, c.side / 2));
    EXPECT_EQ(picker.Column(), c.third);
    EXPECT_EQ(picker.Row(), 1);
    // The same offsets along the other axis must give the same third for the row.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(c.side / 2, c.at));
    EXPECT_EQ(picker.Column(), 1);
    EXPECT_EQ(picker.Row(), c.third);
    // One notification per press: two for each case.
    EXPECT_EQ(notified, 2);
  }
}

TEST_F(PickerWindow, RepeatedPressNotifiesWithoutRepaint) {
  Show(48);
  PaintCounter counter;
  // The filter is installed after Show, so paints from showing the window are not counted.
  picker_.installEventFilter(&counter);
  QTest::mousePress(&picker_, Qt::LeftButton, {}, QPoint(24, 24));
  EXPECT_EQ(counter.paints, 1);
  QTest::mouseRelease(&picker_, Qt::LeftButton, {}, QPoint(24, 24));
  QTest::mousePress(&picker_, Qt::LeftButton, {}, QPoint(24, 24));
  // The second press hits the point already chosen, so nothing is repainted, yet it still sends
  // its notification.
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(codes_, (std::vector<int>{ReferencePointPicker::kPressed, ReferencePointPicker::kPressed}));
  EXPECT_EQ(picker_.Column(), 1);
  EXPECT_EQ(picker_.Row(), 1);
}

TEST_F(PickerWindow, PaintsTheChosenPointRaised) {
  Show(48);  // half size 4
  picker_.SetPoint(2, 0);
  const QImage image = picker_.grab().toImage();
  const QPalette& pal = picker_.palette();
  // Compared as 8-bit colours, as the image holds them.
  const QRgb face = pal.color(QPalette::Button).rgb(), light = pal.color(QPalette::Light).rgb(),
             dark = pal.color(QPalette::Shadow).rgb();
  // If these colours matched, the checks below could not tell a raised point from a sunken one.
  ASSERT_NE(light, dark);
  ASSERT_NE(face, dark);
  // Forces a full alpha byte so grabbed pixels compare equal to QColor::rgb(), which is always
  // opaque.
  auto at = [&](QPoint p) { return image.pixel(p) | 0xFF000000u; };
  EXPECT_EQ(at(QPoint(0, 0)), face);
  // The chosen point: half size 5, light top and left, dark bottom and right.
  const QPoint chosen = picker_.PointCentre(2, 0);
  EXPECT_EQ(chosen, QPoint(39, 9));
  EXPECT_EQ(at(chosen + QPoint(-5, -5)), light);
  EXPECT_EQ(at(chosen + QPoint(3, -5)), light);
  // The right edge wins at the top-right corner: offset 3 is still light, offset 4 is dark.
  EXPECT_EQ(at(chosen + QPoint(4, -5)), dark);
  EXPECT_EQ(at(chosen + QPoint(4, 4)), dark);
  EXPECT_EQ(at(chosen + QPoint(-5, 4)), dark);
  EXPECT_EQ(at(chosen), face);
  // The others: half size 4, sunken.
  for (QPoint c : {picker_.PointCentre(0, 0), picker_.PointCentre(1, 1), picker_.PointCentre(2, 2)}) {
    SCOPED_TRACE(testing::Message() << c.x() << "," << c.y());
    // A sunken point is the reverse of a raised one: dark at the top left and light at the bottom
    // right.
    EXPECT_EQ(at(c + QPoint(-4, -4)), dark);
    EXPECT_EQ(at(c + QPoint(3, 3)), light);
  }
  EXPECT_EQ(picker_.PointCentre(1, 1), QPoint(24, 24));
  // (19,19) is five pixels from the centre at (24,24), just outside a point of half size 4.
  EXPECT_EQ(at(QPoint(19, 19)), face);  // between the points
}

}  // namespace
}  // namespace tessel
