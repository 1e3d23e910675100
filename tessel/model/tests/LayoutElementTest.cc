/*
 * Tests how CLayoutElement places a source in a layout. The cases cover orientation codes, size
 * types and size corrections, turning and mirroring inside a frame, edge and scale setters, device
 * rounding and drawing, and counted references through ElementRef and CElementRefList. TestElement
 * supplies the element, and its optional death counter shows when the last reference deletes it.
 * The helpers at the top compare boxes within kTol. ExpectPlacedInsidePage recomputes the placed
 * box from the transform alone, so it checks the element's own box bookkeeping against an
 * independent mapping.
 */
#include "tessel/model/LayoutElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessel/model/PlateColor.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/RasterDrawingContext.h"
#include "tessel/model/tests/RecordingDrawingContext.h"
#include "tessel/model/tests/TestElement.h"

namespace tessel {
namespace {

// Box edges come from products with the 1.5, 0.75, 2.0 and 0.5 scales, so they are compared within
// this tolerance rather than exactly.
constexpr double kTol = 1e-9;

// Starts from an empty rectangle so that a kind GetBox does not handle shows up as empty instead
// of as stale data.
DRect Box(const CLayoutElement& e, int kind) {
  DRect r = DRect::Empty();
  e.GetBox(kind, r);
  return r;
}

void ExpectNear(const DRect& a, const DRect& b, const char* what) {
  EXPECT_NEAR(a.x0, b.x0, kTol) << what;
  EXPECT_NEAR(a.y0, b.y0, kTol) << what;
  EXPECT_NEAR(a.x1, b.x1, kTol) << what;
  EXPECT_NEAR(a.y1, b.y1, kTol) << what;
}

// The transform with orientation code `code` (codes 4..7 mirror in x), and
// scales that tell the axes apart.
CPlacementTransform WithCode(int code) {
  CPlacementTransform t;
  // code & 3 picks the quarter turns, so code 5 is one turn with an x mirror. The unequal scales
  // make a swapped axis show up as a wrong width or height.
  t.Set(code & 3, code >= 4, 0, 1.5, 0.75, 0);
  return t;
}

// The placed box must be where the transform puts the shown part inside
// the page box: an independent mapping of the same geometry.
void ExpectPlacedInsidePage(const TestElement& e, const char* what) {
  const CPlacementTransform& t = e.GetTransform();
  const DRect page = Box(e, kPageBox);
  double w = e.GetSourceWidth(), h = e.GetSourceHeight();
  // TransformSize turns the unscaled source size into layout size, so the page box must match it
  // whatever part is shown.
  t.TransformSize(w, h);
  EXPECT_NEAR(page.Width(), w, kTol) << what;
  EXPECT_NEAR(page.Height(), h, kTol) << what;
  // The shown part is mapped inside the scaled source extent and then offset by the page box's
  // top-left corner.
  const DRect shown =
      t.TransformBox(e.GetShownSourceBox(), e.GetSourceWidth() * t.xScale, e.GetSourceHeight() * t.yScale);
  ExpectNear(Box(e, kPlacedBox), {page.x0 + shown.x0, page.y0 + shown.y0, page.x0 + shown.x1, page.y0 + shown.y1},
             what);
}

TEST(LayoutElement, PageBoxStaysWhileTheShownPartChanges) {
  for (int code = 0; code < 8; ++code) {
    ASSERT_EQ(WithCode(code).GetOrientationCode(), code);
    for (int from = -1; from <= 4; ++from)
      for (int to = -1; to <= 4; ++to)
        for (double correction : {-3.0, 0.0, 4.0}) {
          // The label names every loop variable, so a failure points at one combination out of 8 x
          // 6 x 6 x 3.
          const std::string what = "code " + std::to_string(code) + " type " + std::to_string(from) + " -> " +
                                   std::to_string(to) + " correction " + std::to_string(correction);
          TestElement e(1, 40, 70, 210, 297);
          e.partsBySizeType = true;
          e.SetTransform(WithCode(code));
          // With false the placed corner stays where it is (see the next test), and the page box
          // is taken from whatever part this type shows.
          e.SetSizeType(from, false);
          ExpectPlacedInsidePage(e, what.c_str());
          const DRect page = Box(e, kPageBox);

          // With true the page box is the one held fixed, and the placed box moves to where the
          // new shown part lies inside it.
          e.SetSizeType(to, true);
          EXPECT_EQ(e.GetSizeType(), to);
          ExpectNear(Box(e, kPageBox), page, what.c_str());
          ExpectPlacedInsidePage(e, what.c_str());

          e.SetSizeCorrection(correction);
          EXPECT_EQ(e.GetSizeCorrection(), correction);
          ExpectNear(Box(e, kPageBox), page, what.c_str());
          ExpectPlacedInsidePage(e, what.c_str());
        }
  }
}

TEST(LayoutElement, WithoutKeepContentThePlacedCornerStays) {
  TestElement e(1, 40, 70, 210, 297);
  e.partsBySizeType = true;
  e.SetTransform(WithCode(5));
  e.SetSizeType(3, false);
  // Without keeping content, the placed box keeps the element's original corner (40, 70) even
  // though the shown part shrank.
  EXPECT_EQ(e.GetLeft(kPlacedBox), 40);
  EXPECT_EQ(e.GetTop(kPlacedBox), 70);
  // Code 5 turns a quarter: the 150 x 245 trim part lies 245 * 0.75 wide.
  EXPECT_NEAR(e.GetBoxWidth(kPlacedBox), 245 * 0.75, kTol);
  // The 150 trim width becomes the height after the quarter turn and so takes the x scale 1.5.
  EXPECT_NEAR(e.GetBoxHeight(kPlacedBox), 150 * 1.5, kTol);
}

TEST(LayoutElement, NewElementShowsTheWholeSource) {
  TestElement e(7, 12.5, -4, 100, 40);
  const DRect placed{12.5, -4, 112.5, 36};
  // Every handled kind starts equal to (x, y, x + w, y + h): 12.5 + 100 = 112.5 and -4 + 40 = 36.
  for (int kind : {kPlacedBox, kBoundsBox, kSelectionBox, kCropBox, kPageBox}) EXPECT_EQ(Box(e, kind), placed) << kind;
  EXPECT_EQ(e.GetShownSourceBox(), (DRect{0, 0, 100, 40}));
  // A bare element has no holders yet; the first ElementRef that wraps it makes the count 1.
  EXPECT_EQ(e.RefCount(), 0);
  EXPECT_EQ(e.selectable, 1);
  EXPECT_EQ(e.scalable + e.croppable + e.hasSizeType + e.inLayoutColors + e.selected + e.locked, 0);
  EXPECT_EQ(e.GetLayout(), nullptr);
  EXPECT_TRUE(e.GetEffectiveTransform().IsIdentity());
  // Kinds outside 1..5 leave the caller's rectangle alone.
  for (int kind : {0, 6, -1}) EXPECT_TRUE(Box(e, kind).IsEmpty());
}

TEST(LayoutElement, SizeCorrectionRules) {
  // Each case gives source size, size type, correction and the expected shown part. Type 1 on 210
  // x 297 shows (10, 20, 150, 250), and a correction of +2 grows every edge outward to (8, 18,
  // 152, 252).
  const struct {
    double w, h;
    int type;
    double correction;
    DRect shown;
  } cases[] = {
      // A shrink of at least half the smaller side is not applied...
      {100, 40, 0, -20, {0, 0, 100, 40}},
      {100, 40, 0, -25, {0, 0, 100, 40}},
      // ...just below it is.
      {100, 40, 0, -19.5, {19.5, 19.5, 80.5, 20.5}},
      // Growing never passes the source's edges.
      {100, 40, 0, 5, {0, 0, 100, 40}},
      // Types 4 and -1 ignore the correction; 0 to 3 apply it.
      {210, 297, 4, 2, {0, 40, 190, 297}},
      {210, 297, -1, -2, {0, 0, 210, 297}},
      {210, 297, 1, 2, {8, 18, 152, 252}},
      {210, 297, 2, -3, {8, 11, 197, 277}},
      {210, 297, 3, 2, {28, 13, 182, 262}},
      {210, 297, 0, -2, {2, 2, 208, 295}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.correction));
    TestElement e(1, 0, 0, c.w, c.h);
    e.partsBySizeType = true;
    // The type is set first, so the correction acts on the part that type shows.
    e.SetSizeType(c.type, false);
    e.SetSizeCorrection(c.correction);
    ExpectNear(e.GetShownSourceBox(), c.shown, "shown part");
  }
}

TEST(LayoutElement, InsetsOfAnXMirror) {
  TestElement e(1, 50, 60, 210, 297);
  e.partsBySizeType = true;
  CPlacementTransform t;
  t.Set(0, 1, 0, 2.0, 0.5, 0);
  e.SetTransform(t);
  e.SetSizeType(1, false);  // (10, 20, 150, 250): not centred either way
  // With the x mirror the x inset is measured from the source's right edge: (210 - 150) * 2.0 =
  // 120. The y inset stays 20 * 0.5 = 10.
  EXPECT_NEAR(e.GetInsetX(), (210 - 150) * 2.0, kTol);
  EXPECT_NEAR(e.GetInsetY(), 20 * 0.5, kTol);
}

TEST(LayoutElement, RotateCodes) {
  TestElement e(1, 0, 0, 100, 40);
  // These orientation results come from the shown calls only. Two code-2 rotations cancel, and
  // codes 0, 8 and -1 leave the orientation unchanged.
  e.Rotate(7);
  EXPECT_EQ(e.GetTransform().orientation, 3);
  e.Rotate(5);
  EXPECT_EQ(e.GetTransform().orientation, 1);
  EXPECT_EQ(e.GetEffectiveTransform().orientation, 1);
  // A quarter turn swaps the axes, so the 40-high source is now 40 wide.
  EXPECT_NEAR(e.GetBoxWidth(kPlacedBox), 40, kTol);
  e.Rotate(2);
  e.Rotate(2);
  EXPECT_EQ(e.GetTransform().orientation, 1);
  for (int ignored : {0, 8, -1}) {
    e.Rotate(ignored);
    EXPECT_EQ(e.GetTransform().orientation, 1);
  }
}

TEST(LayoutElement, TurningAndMirroringInsideAFrame) {
  {
    TestElement e(1, 10, 20, 100, 40);
    const DRect own = Box(e, kPlacedBox);
    e.RotateInRect(own, true);
    // Turning in its own box keeps the top-left corner (10, 20) and swaps 100 x 40 into 40 x 100.
    EXPECT_EQ(Box(e, kPlacedBox), (DRect{10, 20, 50, 120}));
    EXPECT_EQ(e.GetTransform().orientation, 1);
  }
  {
    // In a 300 x 200 frame at (0, 0), a box at (10, 20)-(110, 60) goes,
    // clockwise, to x = 200 - 60, y = 10; counter-clockwise to x = 20,
    // y = 300 - 110.
    const DRect frame{0, 0, 300, 200};
    TestElement cw(1, 10, 20, 100, 40), ccw(2, 10, 20, 100, 40);
    cw.RotateInRect(frame, true);
    ccw.RotateInRect(frame, false);
    EXPECT_EQ(Box(cw, kPlacedBox), (DRect{140, 10, 180, 110}));
    EXPECT_EQ(Box(ccw, kPlacedBox), (DRect{20, 190, 60, 290}));
    // The counter-clockwise quarter turn is recorded as orientation 3.
    EXPECT_EQ(ccw.GetTransform().orientation, 3);
  }
  {
    TestElement e(1, 10, 20, 100, 40);
    e.MirrorX(Box(e, kPlacedBox));
    // Mirroring in its own box leaves the position unchanged and only toggles the flag.
    EXPECT_EQ(Box(e, kPlacedBox), (DRect{10, 20, 110, 60}));
    EXPECT_EQ(e.GetTransform().xMirror, 1);
    EXPECT_EQ(e.GetTransform().yMirror, 0);
    e.MirrorX({0, 0, 300, 200});
    // Mirroring in the 300-wide frame sends x0 to 300 - 110 = 190, and the flag toggles back to 0.
    EXPECT_EQ(Box(e, kPlacedBox), (DRect{190, 20, 290, 60}));
    EXPECT_EQ(e.GetTransform().xMirror, 0);
    e.MirrorY({0, 0, 300, 200});
    // In the 200-high frame y0 becomes 200 - 60 = 140.
    EXPECT_EQ(Box(e, kPlacedBox), (DRect{190, 140, 290, 180}));
    EXPECT_EQ(e.GetTransform().yMirror, 1);
  }
  {
    // At a quarter turn the layout's x axis is the source's y axis.
    TestElement e(1, 0, 0, 100, 40);
    e.Rotate(1);
    e.MirrorX(Box(e, kPlacedBox));
    // After the quarter turn, MirrorX toggles the transform's y mirror, not its x mirror.
    EXPECT_EQ(e.GetTransform().xMirror, 0);
    EXPECT_EQ(e.GetTransform().yMirror, 1);
    EXPECT_EQ(e.GetEffectiveTransform().yMirror, 1);
    e.MirrorY(Box(e, kPlacedBox));
    EXPECT_EQ(e.GetTransform().xMirror, 1);
  }
}

TEST(LayoutElement, EdgeSettersScalesMoveAndInvert) {
  TestElement e(1, 10, 20, 100, 40);
  e.SetRight(kPlacedBox, 300);
  // Edge setters move the box without resizing it: right edge 300 gives left 300 - 100 = 200.
  EXPECT_EQ(Box(e, kPlacedBox), (DRect{200, 20, 300, 60}));
  // The bounds box equals the placed box here, so setting its bottom moves the placed box as well.
  e.SetBottom(kBoundsBox, 100);
  EXPECT_EQ(Box(e, kPlacedBox), (DRect{200, 60, 300, 100}));
  e.SetLeft(kBoundsBox, 5);
  e.SetTop(kPlacedBox, 6);
  EXPECT_EQ(Box(e, kPlacedBox), (DRect{5, 6, 105, 46}));
  // Edge setters ignore the selection, crop and page kinds and kind 0.
  for (int other : {int{kSelectionBox}, int{kCropBox}, int{kPageBox}, 0}) {
    e.SetLeft(other, 500);
    e.SetBottom(other, 500);
  }
  EXPECT_EQ(Box(e, kPlacedBox), (DRect{5, 6, 105, 46}));

  e.Move(-10, 4);
  // The crop box follows the move: 5 - 10 = -5 and 6 + 4 = 10.
  EXPECT_EQ(Box(e, kCropBox), (DRect{-5, 10, 95, 50}));

  e.Rotate(1);  // the layout's x axis is now the transform's y scale
  e.SetScaleX(2.0);
  EXPECT_EQ(e.GetTransform().yScale, 2.0);
  EXPECT_EQ(e.GetTransform().xScale, 1.0);
  EXPECT_EQ(e.GetEffectiveTransform().yScale, 2.0);
  // Width is the source height 40 times the y scale 2 = 80; height is the source width 100 times
  // the x scale 0.5 = 50.
  e.SetScaleY(0.5);
  EXPECT_EQ(e.GetTransform().xScale, 0.5);
  EXPECT_EQ(Box(e, kPlacedBox), (DRect{-5, 10, 75, 60}));  // grown from the top-left corner

  const DRect before = Box(e, kPlacedBox);
  e.Invert();
  EXPECT_EQ(e.GetTransform().invert, 1);
  EXPECT_EQ(e.GetEffectiveTransform().invert, 1);
  // Invert only sets a flag; the placed geometry does not change.
  EXPECT_EQ(Box(e, kPlacedBox), before);
}

TEST(LayoutElement, BaseAnswers) {
  TestElement e(1, 0, 0, 10, 10);
  CPlateColor colors("Cyan");
  // GetPlateColors returns 1 yet overwrites the colour passed in, so its "Cyan" name and kind are
  // cleared.
  EXPECT_EQ(e.GetPlateColors(colors, true, false), 1);
  EXPECT_TRUE(colors.name.empty());
  EXPECT_EQ(colors.kind, CPlateColor::kUnknown);
  EXPECT_EQ(e.IsSeparated(), 0);
  EXPECT_EQ(e.IsComposite(), 0);
  EXPECT_EQ(e.AttachSource(), 1);
  EXPECT_EQ(e.GetMarginLeft() + e.GetMarginTop() + e.GetMarginRight() + e.GetMarginBottom(), 0.0);
  e.SetCrop({2, 2, 5, 5});
  // SetCrop is ignored here: the crop box stays the whole 10 x 10 placed box.
  EXPECT_EQ(Box(e, kCropBox), (DRect{0, 0, 10, 10}));
  alignas(16) static char storage[16];
  auto* layout = reinterpret_cast<CPageLayout*>(storage);  // only its address is kept
  e.OnAddedToLayout(layout);
  EXPECT_EQ(e.GetLayout(), layout);
  // The clone carries the new id and the same placed box but no layout, so it is not counted as a
  // member of e's layout.
  const ElementRef copy = e.Clone(99);
  EXPECT_EQ(copy->id, 99);
  EXPECT_EQ(copy->GetLayout(), nullptr);
  EXPECT_EQ(Box(*copy, kPlacedBox), Box(e, kPlacedBox));
  e.OnRemovedFromLayout();
  EXPECT_EQ(e.GetLayout(), nullptr);
}

// ---- Device boxes and drawing ----

TEST(LayoutElement, DeviceBoxRounding) {
  ViewMapper m;
  m.SetScale(10);
  // The origin and scroll values are set to show they make no difference.
  m.originX = 100;  // layout pixels carry no offsets
  m.scrollY = 7;
  const struct {
    double x, y, w, h;
    IRect device;
  } cases[] = {
      {1.0, 2.0, 3.04, 2.0, {10, 20, 40, 40}},  // right 40.4 - 0.5 -> 39, + 1
      {1.0, 2.0, 3.06, 2.06, {10, 20, 41, 41}},
      {-1.0, -0.25, 1.03, 0.3, {-10, -3, 0, 0}},  // right 0.03 < 0.5: 0.3 - 1.5 -> -1, + 1
      {0.04, 0.06, 0.5, 0.5, {0, 1, 5, 6}},
  };
  // Left and top go to the nearest pixel, so -2.5 becomes -3 and 0.6 becomes 1. Right and bottom
  // are exclusive.
  for (const auto& c : cases) {
    TestElement e(1, c.x, c.y, c.w, c.h);
    IRect out;
    e.GetDeviceBox(kPlacedBox, out, m);
    EXPECT_EQ(out, c.device) << c.x << " " << c.y;
  }
  TestElement e(1, 0, 0, 1, 1);
  IRect untouched{1, 2, 3, 4};
  // Kind 9 is outside the handled kinds, so the output rectangle keeps its prior contents.
  e.GetDeviceBox(9, untouched, m);
  EXPECT_EQ(untouched, (IRect{1, 2, 3, 4}));
}

TEST(LayoutElement, BaseDrawIsAFrameInThePenOfItsState) {
  ViewMapper m;
  m.SetScale(2);
  m.originX = 5, m.originY = 3, m.scrollX = 2, m.scrollY = 1;  // client = layout + (3, 2)
  ScreenBuffer window(40, 30);
  ScreenBuffer picture(40, 30);
  const IRect update{0, 0, 40, 30};
  for (int selected : {0, 1}) {
    SCOPED_TRACE(selected);
    window.Fill({10, 20, 30});
    RasterDrawingContext raster(window);
    RecordingDrawingContext dc(&raster);
    TestElement e(1, 2, 3, 5, 4);  // layout pixels (4, 6)-(14, 14), client (7, 8)-(17, 16)
    e.selected = selected;
    // A dotted pen is selected first so the test can check that Draw restores it.
    dc.SelectPen(Pen{PenStyle::kDot, 1, {1, 2, 3}});
    // Clear drops the SelectPen just recorded, so the rows begin with Draw's own calls.
    dc.Clear();
    // The drawing reaches the window through the raster context behind dc; the picture buffer is
    // only passed along.
    e.Draw(m, dc, picture, update, picture.ColumnTable());
    ASSERT_GE(dc.Rows().size(), 2u);
    EXPECT_EQ(dc.Rows()[0], "SelectBrush null");
    EXPECT_EQ(dc.Rows()[1], selected ? "SelectPen solid 1 ffffff" : "SelectPen solid 1 000000");
    EXPECT_EQ(dc.Rows()[2], "MoveTo 7 8");
    EXPECT_EQ(dc.State().pen, (Pen{PenStyle::kDot, 1, {1, 2, 3}}));  // put back
    const Rgb frame = selected ? kWhiteRgb : kBlackRgb;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 7 && x < 17 && y >= 8 && y < 16;
        // The frame covers the outermost pixels of the client box, so its exclusive right and
        // bottom edges 17 and 16 put the frame at x = 16 and y = 15.
        const bool edge = inside && (x == 7 || x == 16 || y == 8 || y == 15);
        ASSERT_EQ(window.Pixel(x, y), edge ? frame : (Rgb{10, 20, 30})) << x << "," << y;
      }
  }
  // Nothing at all for an element with nothing to show.
  RecordingDrawingContext dc;
  TestElement e(1, 2, 3, 5, 4);
  // An unavailable element issues no calls at all, not even the pen and brush selections.
  e.unavailable = 1;
  e.Draw(m, dc, picture, update, picture.ColumnTable());
  EXPECT_TRUE(dc.Rows().empty());
}

TEST(LayoutElement, DamagedCoordinatesDrawNothingOutsideTheUpdate) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    double x, y, w, h, scale;
  } cases[] = {
      {1e300, 5, 10, 10, 1},   {-1e300, 5, 1e301, 10, 1}, {nan, nan, 10, 10, 1}, {0, 0, inf, inf, 1},
      {-inf, -inf, 10, 10, 1}, {5, 5, 10, 10, 1e300},     {5, 5, 1e9, 1e9, 1e9}, {2, 2, 5, 5, nan},
  };
  ViewMapper m;
  m.originX = m.originY = 2000000000;
  const IRect update{5, 5, 25, 25};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.w) + " " + std::to_string(c.scale));
    m.SetScale(c.scale);
    // Finite scales use an origin of 2e9, close to the largest int, so mapped pixels land far
    // outside int range. The NaN-scale case uses origin 0.
    m.originX = m.originY = std::isnan(c.scale) ? 0 : 2000000000;
    ScreenBuffer window(30, 30);
    window.Fill({10, 20, 30});
    RasterDrawingContext raster(window);
    RecordingDrawingContext dc(&raster);
    TestElement e(1, c.x, c.y, c.w, c.h);
    e.Draw(m, dc, window, update, window.ColumnTable());
    EXPECT_LE(dc.Rows().size(), 4u + 4 * 2);  // at most one line per edge
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        if (!update.Contains(x, y)) {
          // Only pixels outside the update must stay untouched; what is drawn inside it is not
          // checked.
          ASSERT_EQ(window.Pixel(x, y), (Rgb{10, 20, 30})) << x << "," << y;
        }
  }
}

// ---- Counted references ----

TEST(ElementRef, TheLastReferenceDeletesOnce) {
  // TestElement increments this counter when it is destroyed, so each deletion is counted.
  int deaths = 0;
  {
    ElementRef a(new TestElement(1, 0, 0, 1, 1, &deaths));
    EXPECT_EQ(a->RefCount(), 1);
    ElementRef b = a;
    EXPECT_EQ(a->RefCount(), 2);
    ElementRef& same = b;
    b = same;  // self-assignment keeps it
    EXPECT_EQ(a->RefCount(), 2);
    // Release drops only a's hold; b still keeps the element alive at count 1.
    a.Release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(b->RefCount(), 1);
    // Assigning a new element adds before it drops: re-assigning the same
    // element never deletes it.
    b.Assign(b.get());
    EXPECT_EQ(deaths, 0);
    b.Assign(new TestElement(2, 0, 0, 1, 1, &deaths));
    // Element 1 loses its last holder when b takes element 2.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(b->id, 2);
  }
  // Leaving the scope releases b, which deletes element 2.
  EXPECT_EQ(deaths, 2);
}

TEST(ElementRef, ListsHoldOneReferencePerEntry) {
  int deaths = 0;
  auto make = [&](int id) { return new TestElement(id, 0, 0, 1, 1, &deaths); };
  {
    CElementRefList list;
    CLayoutElement* shared = make(1);
    list.Add(shared);
    list.Add(make(2));
    list.Insert(0, shared);  // twice in one list
    // An index past the end appends, so element 3 lands at index 3.
    list.Insert(100, make(3));
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list[0], shared);
    EXPECT_EQ(list[3]->id, 3);
    // Each list entry holds its own reference, so two entries give a count of 2.
    EXPECT_EQ(shared->RefCount(), 2);

    CElementRefList copy = list;  // a second holder of every element
    EXPECT_EQ(shared->RefCount(), 4);

    EXPECT_TRUE(list.Remove(shared));
    // Remove takes out one entry per call; a second entry for shared is still at index 0.
    EXPECT_EQ(list.IndexOf(shared), 0);
    list.RemoveAt(0);
    EXPECT_EQ(list.IndexOf(shared), -1);
    EXPECT_FALSE(list.Remove(shared));
    EXPECT_EQ(shared->RefCount(), 2);
    // An index past the end throws instead of being ignored.
    EXPECT_THROW(list.RemoveAt(7), std::out_of_range);

    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(deaths, 0);  // the copy still holds them all

    // Element 3 is held by the copy alone, so removing its entry deletes it.
    copy.RemoveAt(3);  // element 3's last holder
    EXPECT_EQ(deaths, 1);
    ElementRef keep = copy.At(2);  // element 2 outlives the list
    copy.RemoveAll();
    // RemoveAll deletes shared, whose last two holders were in the copy. Element 2 survives
    // through keep.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(keep->id, 2);
    list.Add(keep.get());
  }
  // The list's entry and keep are two holders of element 2, and it is deleted only after both go.
  EXPECT_EQ(deaths, 3);  // the list and the reference go; element 2 goes once
}

TEST(ElementRef, ClonesAreIndependent) {
  int deaths = 0;
  ElementRef original(new TestElement(1, 3, 4, 10, 20, &deaths));
  original->selected = 1;
  ElementRef copy = original->Clone(2);
  // Clone returns a fresh element with a single holder, not another reference to the original.
  EXPECT_EQ(copy->RefCount(), 1);
  EXPECT_EQ(copy->selected, 1);
  copy->Move(5, 5);
  EXPECT_EQ(original->GetX(), 3);
  original.Release();
  EXPECT_EQ(deaths, 1);
  // The clone moved from 3 to 8 while the original stayed at 3, and the clone outlives the
  // original's deletion.
  EXPECT_EQ(copy->GetX(), 8);
}

}  // namespace
}  // namespace tessel
