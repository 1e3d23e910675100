#include "q5/devices/testing/RasterDevice.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/core/ResetHooks.h"
#include "q5/devices/NullDevice.h"
#include "q5/devices/PageSelection.h"
#include "q5/devices/SpanRaster.h"
#include "q5/graphics/DeviceColor.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/ImageChain.h"
#include "q5/graphics/Path.h"
#include "q5/graphics/Stroke.h"

namespace q5::testing {

namespace {

// After the null device's hook (3500), so this device ends up current.
constexpr int RASTER_DEVICE_RESET_PRIORITY = 3501;

RASTER_MODE page_mode() {
  const COLOR_FAMILIES& f = color_families();
  if (gstate.process_colormodel == f.rgb) return RASTER_MODE::rgb;
  if (gstate.process_colormodel == f.cmyk) return RASTER_MODE::cmyk;
  return RASTER_MODE::gray;
}

// Truncated, as Ghostscript's 8-bit devices do (0.5 gray is 127), so that
// flat colours compare equal.
std::uint8_t to_byte(double v) { return component_byte(v); }

// Pixel containing x, kept within the int range (the image painting's rule).
int pixel_of(double x) { return static_cast<int>(std::floor(std::clamp(x, -1e9, 1e9))); }

}  // namespace

void RasterDevice::begin_job() {
  pages_ = 0;
  marks_ = false;
}

void RasterDevice::erase_page(double gray) {
  const PAGE_BOX box = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
  const RASTER_MODE mode = page_mode();
  const double w = std::max(0.0, std::ceil(box.urx)), h = std::max(0.0, std::ceil(box.ury));
  page_ = RASTER_IMAGE{};
  marks_ = false;
  if (w * h * static_cast<int>(mode) > static_cast<double>(MAX_RASTER_BYTES)) raise_limitcheck();
  page_.width = static_cast<int>(w);
  page_.height = static_cast<int>(h);
  page_.mode = mode;
  std::uint8_t paper[4];
  if (mode == RASTER_MODE::cmyk) {
    paper[0] = paper[1] = paper[2] = 0;
    paper[3] = to_byte(1 - gray);
  } else {
    paper[0] = paper[1] = paper[2] = to_byte(gray);
  }
  const int n = page_.samples();
  page_.pixels.resize(static_cast<std::size_t>(page_.width) * page_.height * n);
  for (std::size_t i = 0; i < page_.pixels.size(); i += n) std::copy(paper, paper + n, &page_.pixels[i]);
}

void RasterDevice::copypage(int copies) { showpage(copies); }

void RasterDevice::showpage(int) {
  if (current_page_skipped()) return;
  ++pages_;
  if (handler_) handler_(page_, pages_);
}

void RasterDevice::set_screen(int, SCREEN* cell) {
  if (cell && release_screen_cell) release_screen_cell(cell);
}

void RasterDevice::set_color() {
  const COLOR_FAMILIES& f = color_families();
  const int family = page_.mode == RASTER_MODE::rgb ? f.rgb : page_.mode == RASTER_MODE::cmyk ? f.cmyk : f.gray;
  dcolor_set_family(device_color_, family);
  color_to_device(gstate, device_color_, true);
  for (int i = 0; i < page_.samples(); ++i) {
    const double v = dcolor_value(device_color_, i);
    // CMYK comes out additive (1.0 no ink); the file holds ink amounts.
    color_[i] = to_byte(page_.mode == RASTER_MODE::cmyk ? 1 - v : v);
  }
}

void RasterDevice::span(int row, double xleft, double xright) {
  if (row < 0 || row >= page_.height) return;
  const SPAN_COLUMNS c = span_columns(xleft, xright, page_.width);
  if (c.end <= c.first) return;
  const int n = page_.samples();
  std::uint8_t* p = page_.row(row) + static_cast<std::size_t>(c.first) * n;
  for (int x = c.first; x < c.end; ++x, p += n) std::copy(color_, color_ + n, p);
  marks_ = true;
}

void RasterDevice::paint_trapezoid(const TRAPEZOID& t) {
  trapezoid_spans(
      t, 1.0, page_.height,
      [](void* device, int row, double xl, double xr) { static_cast<RasterDevice*>(device)->span(row, xl, xr); },
      this);
}

void RasterDevice::fill_rule(int rule) {
  if (page_.pixels.empty()) return;
  set_color();
  PATHREF path = gstate.path;
  TRAPEZOID_SINK sink{[](void* device, const TRAPEZOID& t) { static_cast<RasterDevice*>(device)->paint_trapezoid(t); },
                      this};
  clip_intersect(rule, path, sink);
}

void RasterDevice::stroke() {
  if (page_.pixels.empty()) return;
  stroke_in_batches([](void* device) { static_cast<RasterDevice*>(device)->fill_rule(RULE_NONZERO); }, this,
                    STROKE_BATCH_MIN);
}

void RasterDevice::begin_image(IMAGE* image) {
  image_active_ = false;
  if (page_.pixels.empty()) return;
  image_ = *image;
  image_.decode = nullptr;  // the chain has read it; the record's copy may not outlive the image
  if (std::fabs(matrix_determinant(image_.matrix)) < 1e-12) return;
  matrix_invert(image_.matrix, to_image_);
  mask_.clear();
  if (image_.masking != MASKING_NONE && image_.masking != MASKING_SOFT) {
    const std::int64_t n = std::int64_t{image_.mask_width} * image_.mask_height;
    if (n > MAX_RASTER_BYTES) raise_limitcheck();
    mask_.assign(static_cast<std::size_t>(n), 0);
  }
  if (image_.bits <= 0) {
    set_color();
    image_samples_ = page_.samples();
  } else {
    image_samples_ = conversions_setup();
    if (image_samples_ != page_.samples()) return;
  }
  image_active_ = true;
}

void RasterDevice::pass_mask_row(int row, const unsigned char* bits) {
  if (!image_active_ || mask_.empty() || row < 0 || row >= image_.mask_height) return;
  std::uint8_t* out = &mask_[static_cast<std::size_t>(row) * image_.mask_width];
  for (int x = 0; x < image_.mask_width; ++x) out[x] = static_cast<std::uint8_t>(image_sample(bits, x, 1));
}

bool RasterDevice::image_masked(double u, double v) const {
  if (mask_.empty()) return false;
  const int mx = std::min(image_.mask_width - 1, static_cast<int>(u * image_.mask_width / image_.width));
  const int my = std::min(image_.mask_height - 1, static_cast<int>(v * image_.mask_height / image_.height));
  return mask_[static_cast<std::size_t>(my) * image_.mask_width + mx] != 0;
}

void RasterDevice::pass_row(int row, const unsigned char* samples) {
  if (!image_active_) return;
  image_row_ = image_.bits <= 0 ? samples : device_pipeline_run();
  image_row_index_ = row;
  // The row's parallelogram in device space, under the current clip.
  PATHREF band;
  const double w = image_.width;
  const POINT corners[4] = {matrix_transform_point(image_.matrix, 0, row),
                            matrix_transform_point(image_.matrix, w, row),
                            matrix_transform_point(image_.matrix, w, row + 1.0),
                            matrix_transform_point(image_.matrix, 0, row + 1.0)};
  for (int i = 0; i < 4; ++i) path_append_point(band, corners[i], i == 0 ? PK_MOVETO : PK_LINETO);
  path_close(band);
  TRAPEZOID_SINK sink{
      [](void* device, const TRAPEZOID& t) { static_cast<RasterDevice*>(device)->paint_image_trapezoid(t); }, this};
  clip_intersect(RULE_NONZERO, band, sink);
}

// Every pixel the trapezoid touches whose centre lies in the current image
// row takes the colour of the image pixel there.
void RasterDevice::paint_image_trapezoid(const TRAPEZOID& t) {
  if (!(t.y1 > t.y0)) return;
  const double height = t.y1 - t.y0;
  const double dl = (t.x1l - t.x0l) / height, dr = (t.x1r - t.x0r) / height;
  const int top = std::max(0, pixel_of(t.y0));
  const int bottom = std::min(page_.height - 1, pixel_of(t.y1 - 1.0 / 65536));
  const int n = page_.samples();
  for (int y = top; y <= bottom; ++y) {
    const double ya = std::max(t.y0, static_cast<double>(y)), yb = std::min(t.y1, y + 1.0);
    const double left = std::min(t.x0l + (ya - t.y0) * dl, t.x0l + (yb - t.y0) * dl);
    const double right = std::max(t.x0r + (ya - t.y0) * dr, t.x0r + (yb - t.y0) * dr);
    const int first = std::max(0, pixel_of(left));
    const int end = std::min(page_.width, pixel_of(right) + 1);
    for (int x = first; x < end; ++x) {
      const POINT p = matrix_transform_point(to_image_, x + 0.5, y + 0.5);
      if (!(p.y >= image_row_index_ && p.y < image_row_index_ + 1.0 && p.x >= 0 && p.x < image_.width)) continue;
      const int ix = std::min(image_.width - 1, static_cast<int>(p.x));
      if (image_masked(p.x, p.y)) continue;
      std::uint8_t* out = page_.row(y) + static_cast<std::size_t>(x) * n;
      if (image_.bits <= 0) {
        // Stencil: bits 0 paints the 0 samples, -1 the 1 samples.
        if (image_sample(image_row_, ix, 1) != (image_.bits < 0 ? 1u : 0u)) continue;
        std::copy(color_, color_ + n, out);
      } else {
        std::copy(image_row_ + static_cast<std::size_t>(ix) * n, image_row_ + static_cast<std::size_t>(ix + 1) * n, out);
      }
      marks_ = true;
    }
  }
}

void RasterDevice::end_image() {
  image_active_ = false;
  mask_.clear();
}

RasterDevice& raster_device() {
  static RasterDevice device;
  return device;
}

void register_raster_device() {
  register_reset_hook([] { gstate.outdev = &raster_device(); }, RASTER_DEVICE_RESET_PRIORITY);
}

}  // namespace q5::testing
