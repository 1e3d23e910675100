// Values the drawing context works with: colours, pens, brushes and modes.
#pragma once

#include <cstdint>

#include "tessel/model/DeviceRect.h"

namespace tessel {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kBlackRgb{0, 0, 0};
constexpr Rgb kWhiteRgb{255, 255, 255};

enum class PenStyle { kSolid, kDot, kNull };

// A pen: solid or dotted lines of `width` pixels, or no lines at all.
struct Pen {
  PenStyle style = PenStyle::kSolid;
  int width = 1;
  Rgb color;

  // The window system's stock pens.
  static constexpr Pen Black() { return {PenStyle::kSolid, 1, kBlackRgb}; }
  static constexpr Pen White() { return {PenStyle::kSolid, 1, kWhiteRgb}; }
  static constexpr Pen Null() { return {PenStyle::kNull, 1, kBlackRgb}; }
  friend constexpr bool operator==(const Pen&, const Pen&) = default;
};

// Hatch patterns of a brush: lines of its colour on an 8 x 8 pixel cell,
// the gaps left alone.
enum class HatchStyle { kNone, kDiagonalCross };

// A brush fills the inside of figures; the null brush leaves it alone. A
// hatched brush repeats its pattern every 8 pixels from `origin`, so that
// neighbouring figures drawn at different times line up.
struct Brush {
  bool null = true;
  Rgb color;
  HatchStyle hatch = HatchStyle::kNone;
  IPoint origin;

  static constexpr Brush Null() { return {true, kBlackRgb, HatchStyle::kNone, {}}; }
  static constexpr Brush Solid(Rgb c) { return {false, c, HatchStyle::kNone, {}}; }
  static constexpr Brush Hatched(Rgb c, HatchStyle style, IPoint origin) { return {false, c, style, origin}; }
  friend constexpr bool operator==(const Brush&, const Brush&) = default;
};

// Which pixels of a self-overlapping polygon are inside: those a ray from
// them crosses an odd number of times, or those the outline winds around.
enum class PolygonFillMode { kAlternate, kWinding };

// Where text drawn at a point stands: its left edge, centre or right edge
// at x; its top or its baseline at y.
enum class TextHAlign { kLeft, kCentre, kRight };
struct TextAlign {
  TextHAlign horizontal = TextHAlign::kLeft;
  bool baseline = false;
  static constexpr TextAlign TopLeft() { return {}; }
  static constexpr TextAlign BaselineCentre() { return {TextHAlign::kCentre, true}; }
  friend constexpr bool operator==(const TextAlign&, const TextAlign&) = default;
};

// One line of text placed in a box: left, centred or right; at the box's
// top, its middle or its bottom.
enum class TextVAlign { kTop, kCentre, kBottom };
struct TextBoxAlign {
  TextHAlign horizontal = TextHAlign::kLeft;
  TextVAlign vertical = TextVAlign::kTop;
  friend constexpr bool operator==(const TextBoxAlign&, const TextBoxAlign&) = default;
};

// How pen pixels meet what is there: replace it, or exclusive-or the pen's
// colour into it (drawing the same line twice restores the picture).
enum class RasterOp { kCopyPen, kXorPen };

// Whether the gaps of dotted lines and the box behind text are painted in
// the background colour.
enum class BackgroundMode { kTransparent, kOpaque };

// The window's default font, or the main window's label font.
enum class Font { kDefault, kLabel };

// The selections and settings a drawing context keeps between calls, as a
// fresh context starts with them.
struct DrawingSelections {
  Pen pen = Pen::Black();
  Brush brush = Brush::Solid(kWhiteRgb);
  RasterOp op = RasterOp::kCopyPen;
  BackgroundMode bkMode = BackgroundMode::kOpaque;
  Rgb bkColor = kWhiteRgb;
  Rgb textColor = kBlackRgb;
  Font font = Font::kDefault;
  PolygonFillMode fillMode = PolygonFillMode::kAlternate;
  TextAlign textAlign = TextAlign::TopLeft();
};

}  // namespace tessel

namespace tessel {

// The left edge of a line of text `width` pixels wide whose reference point
// lies at x.
constexpr int TextLeft(int x, int width, TextHAlign align) {
  return align == TextHAlign::kLeft ? x : align == TextHAlign::kCentre ? x - width / 2 : x - width;
}

// The top-left corner of one line of text of `extent` placed in `box`.
constexpr IPoint TextBoxPlace(const IRect& box, ISize extent, TextBoxAlign align) {
  const long long w = box.Width(), h = box.Height();
  const long long left = align.horizontal == TextHAlign::kLeft     ? box.left
                         : align.horizontal == TextHAlign::kCentre ? box.left + (w - extent.cx) / 2
                                                                   : box.right - static_cast<long long>(extent.cx);
  const long long top = align.vertical == TextVAlign::kTop     ? box.top
                        : align.vertical == TextVAlign::kCentre ? box.top + (h - extent.cy) / 2
                                                                : box.bottom - static_cast<long long>(extent.cy);
  return {static_cast<int>(left), static_cast<int>(top)};
}

}  // namespace tessel
