// The sheet position picker as a control: its pictures for each placement
// type probed at the positions its layout gives, the hatched cell following
// the mouse, what the mark page is told, and sheets or sizes that leave
// nothing to draw. The click tests also run with the scale factor 2 (ctest
// tessel_panes_tests.scale2), where the same logical clicks must pick the
// same positions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <functional>

#include "tessel/panes/marks/SheetPositionPicker.h"
#include "tessel/panes/tests/SheetPickerSamples.h"

namespace tessel {
namespace {

using testing::PickerSample;

const QRgb kBlackPixel = qRgb(0, 0, 0);
const QRgb kWhitePixel = qRgb(255, 255, 255);

class SheetPositionPickerTest : public ::testing::Test {
protected:
  SheetPositionPickerTest() : picker(sample.sheet) {
    picker.resize(PickerSample::kWidth, PickerSample::kHeight);
    picker.SetPage([this](int id, int code) {
      EXPECT_EQ(id, SheetPositionPicker::kControlId);
      EXPECT_EQ(code, SheetPositionPicker::kClickCode);
      ++told;
    });
  }
  QImage Picture() { return picker.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void Click(int x, int y) {
    QTest::mouseMove(&picker, QPoint(x, y));
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(x, y));
  }
  QRgb Face() const { return picker.palette().color(QPalette::Button).rgb(); }

  PickerSample sample;
  SheetPositionPicker picker;
  int told = 0;
};

// Every pixel of [x0, x1] x [y0, y1] passes `ok`.
::testing::AssertionResult AllPixels(const QImage& image, int x0, int y0, int x1, int y1,
                                     const std::function<bool(QRgb)>& ok) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!ok(image.pixel(x, y))) {
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << std::hex << image.pixel(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}
auto Is(QRgb colour) {
  return [colour](QRgb p) { return p == colour; };
}

TEST_F(SheetPositionPickerTest, PicturesOfEachType) {
  ASSERT_EQ(picker.devicePixelRatioF(), 1.0);
  ASSERT_EQ(picker.Layout().X(), PickerSample::kX);
  ASSERT_EQ(picker.Layout().Y(), PickerSample::kY);

  {
    SCOPED_TRACE("page points: cell (1, 1) hatched, its point 5, 5 chosen");
    picker.SetPoint(kPageBasedPoint, 5, 5);
    const QImage image = Picture();
    // Cell (0, 0): x 31..109, y 30..88, a white inside in a black outline.
    EXPECT_TRUE(AllPixels(image, 32, 31, 108, 87, Is(kWhitePixel)));
    EXPECT_TRUE(AllPixels(image, 31, 30, 109, 30, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 31, 88, 109, 88, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 31, 30, 31, 88, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 109, 30, 109, 88, Is(kBlackPixel)));
    EXPECT_EQ(image.pixel(30, 50), Face());
    EXPECT_EQ(image.pixel(114, 50), Face());  // the gutter
    // Cell (1, 1): a white cross hatch on grey 152, away from its points.
    int grey = 0, white = 0;
    EXPECT_TRUE(AllPixels(image, 135, 113, 160, 130, [&](QRgb p) {
      grey += p == qRgb(152, 152, 152);
      white += p == kWhitePixel;
      return p == qRgb(152, 152, 152) || p == kWhitePixel;
    }));
    EXPECT_GT(grey, 100);
    EXPECT_GT(white, 50);
    // The chosen point's 9 x 9 black square; an ordinary point is 5 x 5
    // with the face colour inside.
    EXPECT_TRUE(AllPixels(image, 164, 133, 172, 141, Is(kBlackPixel)));
    EXPECT_NE(image.pixel(163, 137), kBlackPixel);
    EXPECT_NE(image.pixel(173, 137), kBlackPixel);
    EXPECT_TRUE(AllPixels(image, 127, 106, 131, 106, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 128, 107, 130, 109, Is(Face())));
    // Only the hovered cell shows points.
    EXPECT_EQ(image.pixel(70, 59), kWhitePixel);
  }
  {
    SCOPED_TRACE("sheet points: the sheet light grey, point 2, 1 chosen");
    picker.SetPoint(kSheetBasedPoint, 2, 1);
    const QImage image = Picture();
    EXPECT_TRUE(AllPixels(image, 20, 20, 150, 90, Is(qRgb(192, 192, 192))));
    EXPECT_TRUE(AllPixels(image, 8, 20, 8, 80, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 327, 20, 327, 80, Is(kBlackPixel)));
    EXPECT_EQ(image.pixel(328, 50), Face());
    EXPECT_TRUE(AllPixels(image, 323, 93, 331, 101, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 166, 96, 168, 98, Is(Face())));  // the centre, not chosen
  }
  {
    SCOPED_TRACE("gutter points: 3, 3 chosen");
    picker.SetPoint(kGutterBasedPoint, 3, 3);
    const QImage image = Picture();
    EXPECT_TRUE(AllPixels(image, 115, 94, 123, 102, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 213, 57, 217, 57, Is(kBlackPixel)));  // point 7, 1
    EXPECT_TRUE(AllPixels(image, 214, 58, 216, 60, Is(Face())));
    EXPECT_TRUE(AllPixels(image, 45, 90, 55, 106, Is(Face())));  // the row gutter between points 1, 3 and 2, 3
  }
  {
    SCOPED_TRACE("gutter lines: the line at 7 chosen");
    picker.SetLine(kGutterBasedLine, 7, 1);
    const QImage image = Picture();
    // A black band five pixels wide from the block's top + 4 to its
    // bottom - 4.
    EXPECT_TRUE(AllPixels(image, 213, 34, 217, 162, Is(kBlackPixel)));
    EXPECT_NE(image.pixel(212, 60), kBlackPixel);
    EXPECT_NE(image.pixel(218, 60), kBlackPixel);
    EXPECT_NE(image.pixel(215, 33), kBlackPixel);
    // The line at 3: solid short ends, dotted long sides over the gutter.
    EXPECT_TRUE(AllPixels(image, 117, 34, 121, 34, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 117, 162, 121, 162, Is(kBlackPixel)));
    for (int x : {117, 121}) {
      for (int y = 40; y < 80; y += 2) {
        EXPECT_NE(image.pixel(x, y), image.pixel(x, y + 1)) << x << ", " << y;
        EXPECT_TRUE(image.pixel(x, y) == kBlackPixel || image.pixel(x, y + 1) == kBlackPixel) << x << ", " << y;
      }
    }
    EXPECT_TRUE(AllPixels(image, 118, 40, 120, 80, Is(Face())));
    // The outer edge line over the first column's edge: its inner long side
    // dotted over the white page.
    int black = 0, whiteInside = 0;
    for (int y = 40; y < 80; ++y) {
      black += image.pixel(33, y) == kBlackPixel;
      whiteInside += image.pixel(33, y) == kWhitePixel;
    }
    EXPECT_EQ(black, 20);
    EXPECT_EQ(whiteInside, 20);
  }
  {
    SCOPED_TRACE("sheet lines: the horizontal centre chosen");
    picker.SetLine(kSheetBasedLine, 1, 0);
    const QImage image = Picture();
    EXPECT_TRUE(AllPixels(image, 12, 95, 323, 99, Is(kBlackPixel)));
    EXPECT_EQ(image.pixel(100, 94), qRgb(192, 192, 192));
    EXPECT_EQ(image.pixel(100, 100), qRgb(192, 192, 192));
    EXPECT_TRUE(AllPixels(image, 165, 12, 169, 12, Is(kBlackPixel)));  // the vertical centre's end
  }
  {
    SCOPED_TRACE("collation places: 7, 5 chosen");
    picker.SetPoint(kCollationPlace, 7, 5);
    const QImage image = Picture();
    EXPECT_TRUE(AllPixels(image, 213, 115, 217, 159, Is(kBlackPixel)));
    EXPECT_NE(image.pixel(215, 114), kBlackPixel);
    EXPECT_NE(image.pixel(215, 160), kBlackPixel);
    // Place 3, 1 beside row 0: y 37 .. 81 with solid ends.
    EXPECT_TRUE(AllPixels(image, 117, 37, 121, 37, Is(kBlackPixel)));
    EXPECT_TRUE(AllPixels(image, 117, 81, 121, 81, Is(kBlackPixel)));
    EXPECT_NE(image.pixel(119, 36), kBlackPixel);
  }
  {
    SCOPED_TRACE("inactive: the background only");
    picker.SetPlacementType(-1);
    EXPECT_TRUE(AllPixels(Picture(), 0, 0, PickerSample::kWidth - 1, PickerSample::kHeight - 1, Is(Face())));
  }
}

TEST_F(SheetPositionPickerTest, HatchedCellFollowsTheMouse) {
  picker.SetPoint(kPageBasedPoint, 1, 2);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  const QRgb grey = qRgb(152, 152, 152);
  auto hatched = [&](int x, int y) {  // whether the cell around (x, y) shows grey
    const QImage image = Picture();
    for (int dx = 0; dx < 6; ++dx) {
      if (image.pixel(x + dx, y) == grey) return true;
    }
    return false;
  };
  EXPECT_EQ(picker.HoveredCell(), (std::pair{0, 0}));
  EXPECT_TRUE(hatched(50, 45));

  // Right of the second gutter's centre (x 215) and below the row
  // gutter's (y 98): the cell (2, 1).
  QTest::mouseMove(&picker, QPoint(216, 99));
  EXPECT_EQ(picker.HoveredCell(), (std::pair{2, 1}));
  EXPECT_TRUE(hatched(240, 120));
  EXPECT_FALSE(hatched(50, 45));
  EXPECT_EQ(picker.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseMove(&picker, QPoint(215, 98));
  EXPECT_EQ(picker.HoveredCell(), (std::pair{1, 0}));
  // Over a point of the hovered cell: the pick cursor.
  QTest::mouseMove(&picker, QPoint(170, 60));
  EXPECT_EQ(picker.cursor().shape(), Qt::BitmapCursor);

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&picker, &leave);
  EXPECT_EQ(picker.HoveredCell(), (std::pair{0, 0}));
  EXPECT_TRUE(hatched(50, 45));
  EXPECT_FALSE(hatched(240, 120));
  EXPECT_EQ(told, 0);
}

// The logical clicks of this test and the next pick the same positions at
// every scale factor.
TEST_F(SheetPositionPickerTest, WhatThePageIsTold) {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  ASSERT_EQ(picker.devicePixelRatioF(), scale.isEmpty() ? 1.0 : scale.toDouble());
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

  // A mark placed on a page point; the combo switches to gutter points:
  // none chosen, and the page is told.
  picker.SetPoint(kPageBasedPoint, 5, 5);
  picker.SetPlacementType(kGutterBasedPoint);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(picker.GetFirstIndex(), -1);
  EXPECT_EQ(picker.GetSecondIndex(), -1);
  if (picker.devicePixelRatioF() == 1.0) {
    const QImage image = Picture();
    for (const PickerPosition& g : picker.Layout().GutterPoints()) {
      const int x = PickerSample::kX[static_cast<std::size_t>(g.first)];
      const int y = PickerSample::kY[static_cast<std::size_t>(g.second)];
      EXPECT_NE(image.pixel(x, y), kBlackPixel) << g.first << ", " << g.second;
    }
  }
  Click(215, 59);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(picker.GetFirstIndex(), 7);
  EXPECT_EQ(picker.GetSecondIndex(), 1);
  Click(217, 61);  // the chosen point again
  EXPECT_EQ(told, 2);
  Click(150, 60);  // nothing there
  EXPECT_EQ(told, 2);

  // Page points: only within the cell under the mouse.
  picker.SetPoint(kPageBasedPoint, 0, 0);
  Click(168, 137);
  EXPECT_EQ(picker.GetFirstIndex(), 5);
  EXPECT_EQ(picker.GetSecondIndex(), 5);
  EXPECT_EQ(told, 3);

  // Sheet lines and points; collation places.
  picker.SetLine(kSheetBasedLine, 0, 1);
  Click(100, 97);
  EXPECT_EQ(picker.GetLineIndex(), 1);
  EXPECT_EQ(picker.GetLineOrientation(), 0);
  picker.SetPoint(kSheetBasedPoint, 0, 0);
  Click(327, 187);
  EXPECT_EQ(picker.GetFirstIndex(), 2);
  EXPECT_EQ(picker.GetSecondIndex(), 2);
  picker.SetPoint(kCollationPlace, -1, -1);
  Click(168, 100);
  EXPECT_EQ(picker.GetFirstIndex(), 5);
  EXPECT_EQ(picker.GetSecondIndex(), 3);
  EXPECT_EQ(told, 6);

  // Without a page nothing is told, and the pick is still taken.
  picker.SetPage({});
  Click(70, 98);
  EXPECT_EQ(picker.GetFirstIndex(), 1);
  EXPECT_EQ(told, 6);
}

// The operator picks gutter lines in a 3 x 2 sheet: the gutter between the
// second and third columns, then the right outer edge, then that edge
// again; each click tells the page, and the chosen band is black where the
// click landed.
TEST_F(SheetPositionPickerTest, PickingGutterLines) {
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  picker.SetPlacementType(kGutterBasedLine);
  ASSERT_EQ(told, 1);
  told = 0;
  const bool probe = picker.devicePixelRatioF() == 1.0;
  const std::pair<int, int> clicks[] = {{216, 60}, {303, 140}, {309, 70}};
  const int expected[] = {7, 10, 10};
  for (int i = 0; i < 3; ++i) {
    const auto [x, y] = clicks[i];
    SCOPED_TRACE(::testing::Message() << "click at " << x << ", " << y);
    Click(x, y);
    EXPECT_EQ(told, i + 1);
    EXPECT_EQ(picker.GetLineIndex(), expected[i]);
    EXPECT_EQ(picker.GetLineOrientation(), 1);
    if (!probe) continue;
    const QImage image = Picture();
    const int centre = PickerSample::kX[static_cast<std::size_t>(expected[i])];
    EXPECT_TRUE(AllPixels(image, centre - 2, y - 10, centre + 2, y + 10, Is(kBlackPixel)));
    EXPECT_NE(image.pixel(centre - 3, y), kBlackPixel);
  }
  // The gutter at 3 is no longer chosen.
  if (probe) {
    EXPECT_EQ(Picture().pixel(119, 60), Face());
  }
}

TEST(SheetPositionPicker, DegenerateSheetsAndSizesDrawNothing) {
  PickerSample sample;
  TemplateSheet& largest = sample.Add(100, 1000, 0);  // the engine's largest grid
  TemplateSheet never(nullptr);
  struct Case {
    const char* what;
    const TemplateSheet* sheet;
    int width, height;
    bool drawn;
  } const cases[] = {
      {"the largest grid in a small control", &largest, 337, 197, false},
      {"the largest grid in a wide control", &largest, 3017, 317, true},
      {"a sheet never laid out", &never, 200, 200, false},
      {"no sheet", nullptr, 200, 200, false},
      {"a 1 x 1 control", sample.sheet, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetPositionPicker picker(c.sheet);
    picker.resize(c.width, c.height);
    int told = 0;
    picker.SetPage([&](int, int) { ++told; });
    for (int type : {1, 2, 4, 8, 16, 32}) {
      picker.SetPlacementType(type);
      const QImage image = picker.grab().toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(image.size(), QSize(c.width, c.height));
      const QRgb face = picker.palette().color(QPalette::Button).rgb();
      // A third along the block's top row (pages of one pixel's height
      // put every row there); the corner when nothing is laid out.
      const PixelRect block = picker.Layout().Block();
      EXPECT_EQ(image.pixel(block.left + (block.right - block.left) / 3, block.top) != face, c.drawn) << type;
      // Moves and presses sent straight to the hidden control: only the
      // grab paints.
      for (int i = 0; i < 10; ++i) {
        const QPointF at(i * c.width / 10, i * c.height / 10);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&picker, &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&picker, &press);
      }
    }
    EXPECT_EQ(told, c.drawn ? told : 6);  // only the type switches tell the page
  }
}

}  // namespace
}  // namespace tessel
