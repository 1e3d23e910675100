// The off-screen picture of the layout view: 24-bit pixels, bytes in blue,
// green, red order, rows top-down, each row padded to a multiple of 4 bytes
// (stride = 3 x width rounded up to 4). The view draws the layout into it
// through a drawing context and the elements write preview pixels straight
// into its rows; then the view copies it to the window. Beside the pixels
// lives the column table, one int per column, that element drawing uses as
// scratch space for its column offsets.
//
// Drawing code reaches pixels only through Row(), which checks the row, so
// no caller computes row addresses itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"

namespace tessel {

class ScreenBuffer {
public:
  // No screen is larger; a larger request is refused rather than allocated.
  static constexpr int kMaxSide = 16384;

  ScreenBuffer() = default;
  ScreenBuffer(int width, int height) { Create(width, height); }

  // (Re)creates the picture, all black; the old pixels are dropped. Throws
  // std::invalid_argument for a side outside 1..kMaxSide.
  void Create(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return stride_; }
  // The device rectangle the picture covers: (0, 0, width, height).
  IRect Bounds() const { return {0, 0, width_, height_}; }

  // The first byte of row y (0 at the top); std::out_of_range outside.
  std::uint8_t* Row(int y);
  const std::uint8_t* Row(int y) const;

  // One pixel, checked like Row (and the column).
  Rgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb color);
  void Fill(Rgb color);

  std::span<int> ColumnTable() { return columns_; }

private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<int> columns_;
};

}  // namespace tessel
