#include "q5/devices/testing/RasterDevice.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/core/ResetHooks.h"
#include "q5/devices/NullDevice.h"
#include "q5/devices/PageSelection.h"
#include "q5/graphics/DeviceColor.h"
#include "q5/graphics/GState.h"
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
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 1e-6)); }

// Pixel containing x, kept within the int range.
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
  const int first = std::max(0, pixel_of(xleft));
  const int end = std::min(page_.width, pixel_of(xright) + 1);
  if (end <= first) return;
  const int n = page_.samples();
  std::uint8_t* p = page_.row(row) + static_cast<std::size_t>(first) * n;
  for (int x = first; x < end; ++x, p += n) std::copy(color_, color_ + n, p);
  marks_ = true;
}

void RasterDevice::paint_trapezoid(const TRAPEZOID& t) {
  if (!(t.y1 > t.y0)) return;
  const double height = t.y1 - t.y0;
  const double dl = (t.x1l - t.x0l) / height, dr = (t.x1r - t.x0r) / height;
  const int top = std::max(0, pixel_of(t.y0));
  const int bottom = std::min(page_.height - 1, pixel_of(t.y1 - 1.0 / 65536));
  for (int row = top; row <= bottom; ++row) {
    // The part of the trapezoid within this row.
    const double ya = std::max(t.y0, static_cast<double>(row)), yb = std::min(t.y1, row + 1.0);
    const double la = t.x0l + (ya - t.y0) * dl, lb = t.x0l + (yb - t.y0) * dl;
    const double ra = t.x0r + (ya - t.y0) * dr, rb = t.x0r + (yb - t.y0) * dr;
    span(row, std::min(la, lb), std::max(ra, rb));
  }
}

void RasterDevice::fill_rule(int rule) {
  if (page_.pixels.empty()) return;
  set_color();
  PATHREF path = gstate.path;
  TRAPEZOID_SINK sink{[](void* device, const TRAPEZOID& t) { static_cast<RasterDevice*>(device)->paint_trapezoid(t); },
                      this};
  clip_intersect(rule, path, sink);
}

// The outline's pieces each cover part of the stroke and overlap freely;
// one sweep over all of them would cross every piece with every other, so
// they are filled a batch at a time (as large as the clip, at least
// STROKE_BATCH_MIN pieces), which paints the same union.
void RasterDevice::fill_outline_in_batches() {
  const PATHREF outline = gstate.path;
  const int batch = std::max(STROKE_BATCH_MIN, gstate.clip_size);
  int pieces = 0;
  PATHREF part;
  for (const PATHNODE* n = outline->tail; n; n = n->next) {
    if (n->kind == PK_MOVETO && pieces >= batch) {
      gstate.path = std::move(part);
      part.reset();
      fill_rule(RULE_NONZERO);
      pieces = 0;
    }
    if (n->kind == PK_MOVETO) ++pieces;
    if (n->kind == PK_CLOSE) {
      path_close(part);
    } else {
      path_append_point(part, {n->x, n->y}, n->kind);
    }
  }
  gstate.path = std::move(part);
  fill_rule(RULE_NONZERO);
}

void RasterDevice::stroke() {
  if (page_.pixels.empty() || path_empty(gstate.path)) return;
  PATHREF original = gstate.path;
  int status = run_framed([&] {
    stroke_path();
    if (!path_empty(gstate.path)) fill_outline_in_batches();
  });
  gstate.path = std::move(original);
  if (status != 0) throw_unwind(status);
}

RasterDevice& raster_device() {
  static RasterDevice device;
  return device;
}

void register_raster_device() {
  register_reset_hook([] { gstate.outdev = &raster_device(); }, RASTER_DEVICE_RESET_PRIORITY);
}

}  // namespace q5::testing
