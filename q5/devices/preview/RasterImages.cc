#include "q5/devices/preview/RasterImages.h"

#include <algorithm>
#include <cmath>

#include "q5/core/language/Errors.h"
#include "q5/devices/preview/SpanRaster.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// The largest mask a raster device keeps (a byte per mask pixel).
constexpr std::int64_t MAX_MASK_BYTES = std::int64_t{1} << 28;

}  // namespace

void RASTER_IMAGES::begin(const IMAGE& image, const RASTER_TARGET& target, const std::uint8_t* colour,
                          int model_family) {
  active_ = false;
  if (target.width <= 0 || target.height <= 0) return;
  // Samples and stencils in a colour of None paint nothing.
  if (image.family == 0 && separation_marks_nothing()) return;
  image_ = image;
  image_.decode = nullptr;  // the chain has read it; the record's copy may not outlive the image
  target_ = target;
  MATRIX to_raster = image_.matrix;
  to_raster.a *= target.scale, to_raster.b *= target.scale, to_raster.c *= target.scale;
  to_raster.d *= target.scale, to_raster.tx *= target.scale, to_raster.ty *= target.scale;
  if (std::fabs(matrix_determinant(to_raster)) < 1e-12) return;
  matrix_invert(to_raster, to_image_);
  mask_.clear();
  soft_ = image_.masking == MASKING_SOFT;
  if (image_.masking != MASKING_NONE) {
    // A soft mask keeps a byte of opacity per pixel, a hard one its rows'
    // bits as they come (a byte each would be eight times the memory and
    // the time for the large masks of small images).
    mask_row_bytes_ = soft_ ? image_.mask_width : (std::int64_t{image_.mask_width} + 7) / 8;
    const std::int64_t n = mask_row_bytes_ * image_.mask_height;
    if (n > MAX_MASK_BYTES) raise_limitcheck();
    // Until its rows come a soft mask shows nothing, a hard one hides nothing.
    if (n > 0) mask_.assign(static_cast<std::size_t>(n), 0);
  }
  if (image_.bits <= 0) {
    std::copy(colour, colour + target.samples, colour_);
  } else {
    // The chain converts to the raster's colour family.
    const int model = gstate.process_colormodel;
    gstate.process_colormodel = model_family;
    int samples = 0;
    try {
      samples = conversions_setup();
    } catch (...) {
      gstate.process_colormodel = model;
      throw;
    }
    gstate.process_colormodel = model;
    if (samples != target.samples) return;
  }
  active_ = true;
}

void RASTER_IMAGES::mask_row(int row, const unsigned char* bits) {
  if (!active_ || mask_.empty() || row < 0 || row >= image_.mask_height) return;
  std::copy(bits, bits + mask_row_bytes_, &mask_[static_cast<std::size_t>(row * mask_row_bytes_)]);
}

std::uint8_t RASTER_IMAGES::mask_at(double u, double v) const {
  if (mask_.empty()) return 0;
  const int mx = std::min(image_.mask_width - 1, static_cast<int>(u * image_.mask_width / image_.width));
  const int my = std::min(image_.mask_height - 1, static_cast<int>(v * image_.mask_height / image_.height));
  const std::uint8_t* line = &mask_[static_cast<std::size_t>(my * mask_row_bytes_)];
  return soft_ ? line[mx] : static_cast<std::uint8_t>(image_sample(line, mx, 1));
}

void RASTER_IMAGES::put(std::uint8_t* out, const std::uint8_t* colour, std::uint8_t alpha) const {
  const int n = target_.samples;
  if (alpha == 255) {
    std::copy(colour, colour + n, out);
    return;
  }
  // Integer division truncates towards zero, as the blend wants.
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(out[i] + (colour[i] - out[i]) * alpha / 255);
}

bool RASTER_IMAGES::row(int row, const unsigned char* samples) {
  if (!active_) return false;
  row_ = image_.bits <= 0 ? samples : device_pipeline_run();
  row_index_ = row;
  painted_ = false;
  // The row's parallelogram in device space, under the current clip.
  PATHREF band;
  const double w = image_.width;
  const POINT corners[4] = {matrix_transform_point(image_.matrix, 0, row),
                            matrix_transform_point(image_.matrix, w, row),
                            matrix_transform_point(image_.matrix, w, row + 1.0),
                            matrix_transform_point(image_.matrix, 0, row + 1.0)};
  for (int i = 0; i < 4; ++i) path_append_point(band, corners[i], i == 0 ? PK_MOVETO : PK_LINETO);
  path_close(band);
  TRAPEZOID_SINK sink{[](void* self, const TRAPEZOID& t) { static_cast<RASTER_IMAGES*>(self)->paint_trapezoid(t); },
                      this};
  clip_intersect(RULE_NONZERO, band, sink);
  return painted_;
}

// Every pixel the trapezoid touches whose centre lies in the current image
// row takes the colour of the image pixel there.
void RASTER_IMAGES::paint_trapezoid(const TRAPEZOID& device) {
  const double s = target_.scale;
  const double y0 = device.y0 * s, y1 = device.y1 * s;
  if (!(y1 > y0)) return;
  const double x0l = device.x0l * s, x1l = device.x1l * s, x0r = device.x0r * s, x1r = device.x1r * s;
  const double height = y1 - y0;
  const double dl = (x1l - x0l) / height, dr = (x1r - x0r) / height;
  const int top = std::max(0, raster_pixel(y0));
  const int bottom = std::min(target_.height - 1, raster_pixel(y1 - 1.0 / 65536));
  const int n = target_.samples;
  for (int y = top; y <= bottom; ++y) {
    const double ya = std::max(y0, static_cast<double>(y)), yb = std::min(y1, y + 1.0);
    const double left = std::min(x0l + (ya - y0) * dl, x0l + (yb - y0) * dl);
    const double right = std::max(x0r + (ya - y0) * dr, x0r + (yb - y0) * dr);
    const int first = std::max(0, raster_pixel(left));
    const int end = std::min(target_.width, raster_pixel(right) + 1);
    std::uint8_t* line = first < end ? target_.row(target_.owner, y) : nullptr;
    for (int x = first; x < end; ++x) {
      const POINT p = matrix_transform_point(to_image_, x + 0.5, y + 0.5);
      if (!(p.y >= row_index_ && p.y < row_index_ + 1.0 && p.x >= 0 && p.x < image_.width)) continue;
      const int ix = std::min(image_.width - 1, static_cast<int>(p.x));
      const std::uint8_t m = mask_at(p.x, p.y);
      const std::uint8_t alpha = soft_ ? m : 255;
      if (soft_ ? alpha == 0 : m != 0) continue;
      std::uint8_t* out = line + static_cast<std::size_t>(x) * n;
      if (image_.bits <= 0) {
        // Stencil: bits 0 paints the 0 samples, -1 the 1 samples.
        if (image_sample(row_, ix, 1) != (image_.bits < 0 ? 1u : 0u)) continue;
        put(out, colour_, alpha);
      } else {
        put(out, row_ + static_cast<std::size_t>(ix) * n, alpha);
      }
      painted_ = true;
    }
  }
}

void RASTER_IMAGES::end() {
  active_ = false;
  soft_ = false;
  mask_.clear();
}

void PATTERN_STENCIL::begin(const IMAGE& image, RASTER_IMAGES& images, const RASTER_TARGET& page) {
  page_ = page;
  // The rows of the image's clipped box (a glyph's, mostly) have marks of
  // their own; a row outside it (there should be none) goes to a spare row
  // that counts for nothing.
  const double low = std::floor(image.bbox[1] * page.scale) - 1, high = std::ceil(image.bbox[3] * page.scale) + 1;
  first_row_ = static_cast<int>(std::clamp(low, 0.0, static_cast<double>(page.height)));
  const int end_row = static_cast<int>(std::clamp(high, 0.0, static_cast<double>(page.height)));
  const std::size_t width = static_cast<std::size_t>(std::max(page.width, 0));
  marks_.assign(static_cast<std::size_t>(std::max(end_row - first_row_, 0)) * width, 0);
  spare_.assign(width, 0);
  static const std::uint8_t marked[4] = {1, 1, 1, 1};
  const RASTER_TARGET target{
      [](void* self, int y) {
        PATTERN_STENCIL* s = static_cast<PATTERN_STENCIL*>(self);
        const std::size_t row = static_cast<std::size_t>(y - s->first_row_), width = s->spare_.size();
        return y >= s->first_row_ && (row + 1) * width <= s->marks_.size() ? s->marks_.data() + row * width
                                                                          : s->spare_.data();
      },
      this, page.width, page.height, 1, page.scale};
  images.begin(image, target, marked, color_families().gray);
}

void PATTERN_STENCIL::paint(OUTDEVICE* device) {
  const std::vector<std::uint8_t> marks = std::move(marks_);
  marks_.clear();
  const std::size_t width = static_cast<std::size_t>(page_.width);
  const int rows = static_cast<int>(marks.size() / width);
  int x0 = page_.width, y0 = page_.height, x1 = -1, y1 = -1;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* row = marks.data() + static_cast<std::size_t>(r) * width;
    const std::uint8_t* first = std::find(row, row + width, 1);
    if (first == row + width) continue;
    int last = page_.width - 1;
    while (!row[last]) --last;
    x0 = std::min(x0, static_cast<int>(first - row));
    x1 = std::max(x1, last);
    y0 = std::min(y0, first_row_ + r), y1 = first_row_ + r;
  }
  if (y1 < 0) return;
  // What the pixels round the box held: the fill also paints the pixels
  // its edges only touch.
  const int bx0 = std::max(0, x0 - 2), bx1 = std::min(page_.width - 1, x1 + 2);
  const int by0 = std::max(0, y0 - 2), by1 = std::min(page_.height - 1, y1 + 2);
  const std::size_t n = static_cast<std::size_t>(page_.samples);
  const std::size_t span = static_cast<std::size_t>(bx1 - bx0 + 1) * n;
  std::vector<std::uint8_t> before;
  before.reserve(span * static_cast<std::size_t>(by1 - by0 + 1));
  for (int y = by0; y <= by1; ++y) {
    const std::uint8_t* p = page_.row(page_.owner, y) + static_cast<std::size_t>(bx0) * n;
    before.insert(before.end(), p, p + span);
  }
  // The box in device space.
  PATHREF box;
  const double corners[4][2] = {{x0 + 0.0, y0 + 0.0}, {x1 + 1.0, y0 + 0.0}, {x1 + 1.0, y1 + 1.0}, {x0 + 0.0, y1 + 1.0}};
  for (int k = 0; k < 4; ++k)
    path_append_point(box, POINT{corners[k][0] / page_.scale, corners[k][1] / page_.scale}, k ? PK_LINETO : PK_MOVETO);
  path_close(box);
  PATHREF path = gstate.path;
  gstate.path = box;
  // A shading pattern paints through an image of its own, which takes the
  // image record: the stencil's goes back for the writers that follow.
  const IMAGE stencil = img;
  try {
    pattern_fill(RULE_NONZERO, device);
  } catch (const PS_UNWIND&) {
    gstate.path = path;
    img = stencil;
    throw;
  }
  gstate.path = path;
  img = stencil;
  for (int y = by0; y <= by1; ++y) {
    std::uint8_t* p = page_.row(page_.owner, y);
    const std::uint8_t* kept = before.data() + static_cast<std::size_t>(y - by0) * span;
    const int r = y - first_row_;
    const std::uint8_t* row = r >= 0 && r < rows ? marks.data() + static_cast<std::size_t>(r) * width : nullptr;
    for (int x = bx0; x <= bx1; ++x)
      if (!row || !row[x])
        std::copy_n(kept + static_cast<std::size_t>(x - bx0) * n, n, p + static_cast<std::size_t>(x) * n);
  }
}

}  // namespace q5
