/*
 * Implements the off-screen picture. Create checks the size and builds the pixel block and the
 * column table. Row checks the row index and returns its start from the stride. Pixel and SetPixel
 * additionally check the column and map between Rgb and the stored blue, green, red bytes.
 */
#include "tessel/model/ScreenBuffer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tessel {

void ScreenBuffer::Create(int width, int height) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
    throw std::invalid_argument("screen buffer size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is outside 1.." + std::to_string(kMaxSide));
  // Rounded up: rounding down would cut the last pixels of every row and
  // make the last row run past the end of the block.
  const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  // The new blocks are built before any member changes, so an allocation that throws leaves the
  // old picture and sizes intact.
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 0);
  std::vector<int> columns(static_cast<std::size_t>(width), 0);
  pixels_.swap(pixels);
  columns_.swap(columns);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

std::uint8_t* ScreenBuffer::Row(int y) {
  // The non-const form delegates to the const one, so the row check exists in one place.
  return const_cast<std::uint8_t*>(static_cast<const ScreenBuffer*>(this)->Row(y));
}

const std::uint8_t* ScreenBuffer::Row(int y) const {
  if (y < 0 || y >= height_) throw std::out_of_range("screen buffer row " + std::to_string(y));
  return pixels_.data() + static_cast<std::size_t>(y) * stride_;
}

Rgb ScreenBuffer::Pixel(int x, int y) const {
  if (x < 0 || x >= width_) throw std::out_of_range("screen buffer column " + std::to_string(x));
  const std::uint8_t* p = Row(y) + 3 * static_cast<std::size_t>(x);
  // Byte 0 is blue, so the Rgb is assembled in reverse.
  return {p[2], p[1], p[0]};
}

void ScreenBuffer::SetPixel(int x, int y, Rgb color) {
  if (x < 0 || x >= width_) throw std::out_of_range("screen buffer column " + std::to_string(x));
  std::uint8_t* p = Row(y) + 3 * static_cast<std::size_t>(x);
  p[0] = color.b;
  p[1] = color.g;
  p[2] = color.r;
}

void ScreenBuffer::Fill(Rgb color) {
  // Fill goes through SetPixel, so the padding bytes at row ends keep their zeros.
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, color);
}

}  // namespace tessel
