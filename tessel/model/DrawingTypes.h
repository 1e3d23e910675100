// Values the drawing context works with: colours, pens, brushes and modes.
#pragma once

#include <cstdint>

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

// A brush fills the inside of figures; the null brush leaves it alone.
struct Brush {
  bool null = true;
  Rgb color;

  static constexpr Brush Null() { return {true, kBlackRgb}; }
  static constexpr Brush Solid(Rgb c) { return {false, c}; }
  friend constexpr bool operator==(const Brush&, const Brush&) = default;
};

// How pen pixels meet what is there: replace it, or exclusive-or the pen's
// colour into it (drawing the same line twice restores the picture).
enum class RasterOp { kCopyPen, kXorPen };

// Whether the gaps of dotted lines and the box behind text are painted in
// the background colour.
enum class BackgroundMode { kTransparent, kOpaque };

// The window's default font, or the main window's label font.
enum class Font { kDefault, kLabel };

}  // namespace tessel
