/*
 * Implements the raster test device. erase_page sizes the raster from the page box and the process
 * colour model and fills it with paper. Fills, strokes, images and shadings then write pixels in a
 * cached device colour, and showpage hands the finished raster to the page handler. set_color
 * converts the graphics-state colour only when its id or the page mode has changed, so every route
 * that writes color_ calls it first. The fill, stroke, shading and image entry points return at
 * once when the raster is empty, so a page refused by limitcheck stays blank.
 */
#include "q5/devices/testing/RasterDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/page/NullDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/preview/ShadingRaster.h"
#include "q5/devices/preview/SpanRaster.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5::testing {

namespace {

// After the null device's hook (3500), so this device ends up current.
constexpr int RASTER_DEVICE_RESET_PRIORITY = 3501;

// Any process colour model other than RGB or CMYK gives a gray raster.
RASTER_MODE page_mode() {
  const COLOR_FAMILIES& f = color_families();
  if (gstate.process_colormodel == f.rgb) return RASTER_MODE::rgb;
  if (gstate.process_colormodel == f.cmyk) return RASTER_MODE::cmyk;
  return RASTER_MODE::gray;
}

// Truncated, as Ghostscript's 8-bit devices do (0.5 gray is 127), so that
// flat colours compare equal.
std::uint8_t to_byte(double v) { return component_byte(v); }

}  // namespace

// Only the counters are reset here; the raster itself is rebuilt at the next erase_page.
void RasterDevice::begin_job() {
  pages_ = 0;
  marks_ = false;
}

void RasterDevice::erase_page(double gray) {
  // Without a page box in the graphics state, a default PAGE_BOX is used. Only its upper-right
  // corner sizes the raster.
  const PAGE_BOX box = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
  const RASTER_MODE mode = page_mode();
  // Sizes round up, so a box 612.5 points wide gives 613 pixels; negative extents clamp to 0.
  const double w = std::max(0.0, std::ceil(box.urx)), h = std::max(0.0, std::ceil(box.ury));
  // The pixel buffer is kept from page to page: a fresh one would be new
  // memory to fault in for every page.
  std::vector<std::uint8_t> pixels = std::move(page_.pixels);
  page_ = RASTER_IMAGE{};
  page_.pixels = std::move(pixels);
  marks_ = false;
  color_id_ = -1;
  // The size is tested in doubles so a huge box cannot overflow, with the mode's integer value as
  // bytes per pixel. The pixels are cleared before raising, so later painting sees an empty raster
  // and returns.
  if (w * h * static_cast<int>(mode) > static_cast<double>(MAX_RASTER_BYTES)) {
    page_.pixels.clear();
    raise_limitcheck();
  }
  page_.width = static_cast<int>(w);
  page_.height = static_cast<int>(h);
  page_.mode = mode;
  std::uint8_t paper[4];
  // CMYK paper carries no C, M or Y and K = 1 - gray: white (gray 1) is no ink, and gray 0.5 gives
  // K 127 after truncation.
  if (mode == RASTER_MODE::cmyk) {
    paper[0] = paper[1] = paper[2] = 0;
    paper[3] = to_byte(1 - gray);
  } else {
    paper[0] = paper[1] = paper[2] = to_byte(gray);
  }
  const int n = page_.samples();
  // Resizing the reused buffer to the same size allocates nothing.
  page_.pixels.resize(static_cast<std::size_t>(page_.width) * page_.height * n);
  // One pixel of paper, then the painted part copied onto the rest, doubling.
  std::uint8_t* p = page_.pixels.data();
  const std::size_t size = page_.pixels.size();
  // A page of zero width or height has no pixel to seed the fill from.
  if (size == 0) return;
  std::copy(paper, paper + n, p);
  // Copies never overlap: the source is the filled prefix and the destination follows it. With 10
  // bytes and n = 1 the copies are 1, 2, 4 and then 2 bytes. done stays a multiple of n, so pixels
  // stay aligned.
  for (std::size_t done = n; done < size; done *= 2) std::memcpy(p + done, p, std::min(done, size - done));
}

// Neither copypage nor showpage erases the raster; the next erase_page does that.
void RasterDevice::copypage(int copies) { showpage(copies); }

// Pages the page selection skips are neither counted nor handed on. The copy count is ignored, so
// each shown page reaches the handler once.
void RasterDevice::showpage(int) {
  if (current_page_skipped()) return;
  ++pages_;
  if (handler_) handler_(page_, pages_);
}

// The device keeps no screen, so the cell is handed back through release_screen_cell when that
// hook is set.
void RasterDevice::set_screen(int, SCREEN* cell) {
  if (cell && release_screen_cell) release_screen_cell(cell);
}

void RasterDevice::set_color() {
  const std::int32_t id = dcolor_id(gstate.color);
  // An id of -1 always converts. Otherwise a colour already converted for this page mode is
  // reused.
  if (id != -1 && id == color_id_ && page_.mode == color_mode_) return;
  const COLOR_FAMILIES& f = color_families();
  const int family = page_.mode == RASTER_MODE::rgb ? f.rgb : page_.mode == RASTER_MODE::cmyk ? f.cmyk : f.gray;
  dcolor_set_family(device_color_, family);
  color_to_device(gstate, device_color_, true);
  // Only as many entries of color_ as the mode has samples are written.
  for (int i = 0; i < page_.samples(); ++i) {
    const double v = dcolor_value(device_color_, i);
    // CMYK comes out additive (1.0 no ink); the file holds ink amounts.
    color_[i] = to_byte(page_.mode == RASTER_MODE::cmyk ? 1 - v : v);
  }
  color_id_ = id;
  color_mode_ = page_.mode;
}

void RasterDevice::span(int row, double xleft, double xright) {
  // span_columns turns the fractional ends into the columns the span rule covers.
  const SPAN_COLUMNS c = span_columns(xleft, xright, page_.width);
  pixels(row, c.first, c.end);
}

void RasterDevice::pixels(int row, int first, int end) {
  // Rows off the page are dropped and columns clamped: first -3 and end 5 on a width of 4 paint
  // columns 0 to 3.
  if (row < 0 || row >= page_.height) return;
  first = std::max(first, 0), end = std::min(end, page_.width);
  if (end <= first) return;
  const int n = page_.samples();
  std::uint8_t* p = page_.row(row) + static_cast<std::size_t>(first) * n;
  if (n == 1)
    std::memset(p, color_[0], static_cast<std::size_t>(end - first));
  else
    for (int x = first; x < end; ++x, p += n) std::copy(color_, color_ + n, p);
  marks_ = true;
}

// The sweep calls back through a void pointer, so the lambda casts it back to this device.
void RasterDevice::paint_trapezoid(const TRAPEZOID& t) {
  trapezoid_spans(
      t, 1.0, page_.height,
      [](void* device, int row, double xl, double xr) { static_cast<RasterDevice*>(device)->span(row, xl, xr); },
      this);
}

// This makes the same decomposition as paint_trapezoid but records the spans, so a caller can
// replay them at an offset through paint_row_spans.
void RasterDevice::trapezoid_row_spans(const TRAPEZOID& t, std::vector<ROW_SPAN>& spans) const {
  trapezoid_spans(
      t, 1.0, page_.height,
      [](void* to, int row, double xl, double xr) {
        static_cast<std::vector<ROW_SPAN>*>(to)->push_back({row, xl, xr});
      },
      &spans);
}

void RasterDevice::paint_row_spans(const ROW_SPAN* spans, std::size_t count, double dx) {
  const int n = page_.samples();
  bool marked = false;
  for (const ROW_SPAN* s = spans; s != spans + count; ++s) {
    const SPAN_COLUMNS c = span_columns(s->left + dx, s->right + dx, page_.width);
    // Spans on rows off the page or with no columns left are skipped. Nothing set marks_ unless
    // some span painted.
    if (s->row < 0 || s->row >= page_.height || c.end <= c.first) continue;
    std::uint8_t* p = page_.row(s->row) + static_cast<std::size_t>(c.first) * n;
    // Glyph spans are a few pixels long: a plain loop beats a call.
    if (n == 1)
      for (int x = c.first; x < c.end; ++x) *p++ = color_[0];
    else
      for (int x = c.first; x < c.end; ++x, p += n) std::copy(color_, color_ + n, p);
    marked = true;
  }
  if (marked) marks_ = true;
}

void RasterDevice::fill_rule(int rule) {
  if (page_.pixels.empty()) return;
  // A pattern paints its cells through this device, each in its own colour.
  if (gstate.pattern_kind != 0) {
    pattern_fill(rule, this);
    return;
  }
  if (separation_marks_nothing()) return;
  // The colour must be converted before clip_intersect, since paint_trapezoid writes color_ for
  // each trapezoid.
  set_color();
  PATHREF path = gstate.path;
  TRAPEZOID_SINK sink{[](void* device, const TRAPEZOID& t) { static_cast<RasterDevice*>(device)->paint_trapezoid(t); },
                      this};
  clip_intersect(rule, path, sink);
}

void RasterDevice::stroke() {
  if (page_.pixels.empty()) return;
  // For each batch, the first callback chooses how hairlines go: general for a pattern colour,
  // nothing when the separation marks nothing, otherwise direct after the colour is set. Direct
  // hairlines are written as pixel runs and spans.
  const HAIRLINE_SPANS spans{
      [](void* device) {
        if (gstate.pattern_kind != 0) return HAIRLINE::general;
        if (separation_marks_nothing()) return HAIRLINE::nothing;
        static_cast<RasterDevice*>(device)->set_color();
        return HAIRLINE::direct;
      },
      [](void* device, int row, int first, int end) { static_cast<RasterDevice*>(device)->pixels(row, first, end); },
      [](void* device, int row, double xl, double xr) { static_cast<RasterDevice*>(device)->span(row, xl, xr); },
      page_.height};
  // Every other batch of at least STROKE_BATCH_MIN pieces is filled with the nonzero rule through
  // fill_rule.
  stroke_in_batches([](void* device) { static_cast<RasterDevice*>(device)->fill_rule(RULE_NONZERO); }, this,
                    STROKE_BATCH_MIN, 1.0, &spans);
}

int RasterDevice::paint_shading(SHADING* shading) {
  if (page_.pixels.empty()) return 0;
  const COLOR_FAMILIES& f = color_families();
  const int family = page_.mode == RASTER_MODE::rgb ? f.rgb : page_.mode == RASTER_MODE::cmyk ? f.cmyk : f.gray;
  // The lookups member is passed on every call, so its contents can carry from one shading to the
  // next.
  return paint_shading_raster(shading, {this, 1.0, page_.width, page_.height, family, &shading_lookups_});
}

void RasterDevice::begin_image(IMAGE* image) {
  // The stencil is reset before the empty-raster test, so one left by an error never reaches the
  // next image.
  stencil_.reset();  // one an error left unfinished
  if (page_.pixels.empty()) return;
  const RASTER_TARGET target{
      [](void* self, int y) { return static_cast<RasterDevice*>(self)->page_.row(y); }, this, page_.width, page_.height,
      page_.samples(), 1.0};
  // A stencil mask (no sample bits) in a pattern colour is collected by stencil_ and painted
  // through the pattern in end_image.
  if (image->bits <= 0 && gstate.pattern_kind != 0) {
    stencil_.begin(*image, images_, target);
    return;
  }
  // Only a stencil mask needs the current colour; sampled images bring their own colours.
  if (image->bits <= 0) set_color();
  const COLOR_FAMILIES& f = color_families();
  images_.begin(*image, target, color_,
                page_.mode == RASTER_MODE::rgb ? f.rgb : page_.mode == RASTER_MODE::cmyk ? f.cmyk : f.gray);
}

void RasterDevice::pass_mask_row(int row, const unsigned char* bits) { images_.mask_row(row, bits); }

void RasterDevice::pass_row(int row, const unsigned char* samples) {
  // marks_ is set only when the row actually painted something.
  if (images_.row(row, samples)) marks_ = true;
}

void RasterDevice::end_image() {
  images_.end();
  // images_ is always ended; a pattern stencil is painted only after all its rows have arrived.
  if (stencil_.active()) {
    stencil_.paint(this);
    marks_ = true;
  }
}

RasterDevice& raster_device() {
  // A function-local static: one device per process, built on first use.
  static RasterDevice device;
  return device;
}

namespace {
RasterDevice* registered_device = nullptr;
}

void register_raster_device(RasterDevice* device) {
  // Each call adds a hook, but all hooks read this one pointer, so the device from the latest call
  // is the one made current.
  registered_device = device ? device : &raster_device();
  register_reset_hook([] { gstate.outdev = registered_device; }, RASTER_DEVICE_RESET_PRIORITY);
}

}  // namespace q5::testing
