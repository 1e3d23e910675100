#include "q5/core/host/HostPreview.h"

#include <algorithm>

namespace q5 {

namespace {

// Sums divided by a power of two are cut; other counts round up.
std::uint8_t mean(std::uint32_t sum, std::int32_t n) {
  switch (n) {
    case 1:
      return static_cast<std::uint8_t>(sum);
    case 2:
    case 4:
    case 8:
    case 16:
      return static_cast<std::uint8_t>(sum / static_cast<std::uint32_t>(n));
    default:
      return static_cast<std::uint8_t>((sum + static_cast<std::uint32_t>(n) - 1) / static_cast<std::uint32_t>(n));
  }
}

void put_colour(const std::uint8_t* pixel, int samples, std::uint8_t* out) {
  if (samples == 3) {
    out[0] = pixel[2];
    out[1] = pixel[1];
    out[2] = pixel[0];
  } else {  // CMYK
    auto channel = [&](int i) { return static_cast<std::uint8_t>(255 - std::min(255, pixel[i] + pixel[3])); };
    out[0] = channel(2);
    out[1] = channel(1);
    out[2] = channel(0);
  }
}

}  // namespace

THUMBSIZE thumbnail_size(std::int64_t width, std::int64_t height, std::int64_t max_width, std::int64_t max_height) {
  if (width <= 0 || height <= 0 || max_width <= 0 || max_height <= 0) return {};
  std::int64_t w, h;
  if (width * max_height < height * max_width) {
    w = width * max_height / height;
    h = max_height;
  } else {
    w = max_width;
    h = height * max_width / width;
  }
  if (w == 0 || h == 0) return {};
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
          static_cast<std::int32_t>((3 * w + 3) & ~std::int64_t{3})};
}

std::int32_t thumbnail_target_row(std::int32_t row, std::int32_t source_height, std::int32_t thumb_height) {
  if (row < 0 || thumb_height <= 0) return -1;
  if (source_height <= 1) return thumb_height - 1;  // one source row stands for every thumbnail row
  std::int64_t target = std::int64_t{row} * (thumb_height - 1) / (source_height - 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(target, thumb_height - 1));
}

void make_thumbnail_row(const std::uint8_t* source, std::int32_t source_width, int samples, std::int32_t thumb_width,
                        std::uint8_t* out) {
  if (source_width <= 0 || thumb_width <= 0 || samples <= 0) return;
  // Bresenham-style stepping: the term gains thumb_width - 1 for every source
  // pixel advanced and loses source_width - 1 for every pixel made.
  const std::int64_t gain = thumb_width - 1, loss = source_width - 1;
  std::int64_t term = gain / 2;
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < thumb_width; ++i, out += 3) {
    const std::int32_t from = at;
    while (term < 0 && gain > 0 && at < source_width - 1) {
      term += gain;
      ++at;
    }
    if (samples == 3 || samples == 4) {
      put_colour(source + std::size_t(at) * std::size_t(samples), samples, out);
    } else {
      // Grey: the pixels advanced over for this one, or the single pixel here.
      std::int32_t first = at > from ? from + 1 : at;
      std::uint32_t sum = 0;
      for (std::int32_t p = first; p <= at; ++p) sum += source[std::size_t(p) * std::size_t(samples)];
      out[0] = out[1] = out[2] = mean(sum, at - first + 1);
    }
    term -= loss;
  }
}

}  // namespace q5
