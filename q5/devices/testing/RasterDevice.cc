#include "q5/devices/testing/RasterDevice.h"

#include <algorithm>
#include <cmath>

#include "q5/core/Errors.h"
#include "q5/core/ResetHooks.h"
#include "q5/devices/NullDevice.h"
#include "q5/devices/PageSelection.h"
#include "q5/devices/SpanRaster.h"
#include "q5/core/OpStack.h"
#include "q5/graphics/ColorSpace.h"
#include "q5/graphics/DeviceColor.h"
#include "q5/graphics/Function.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/Path.h"
#include "q5/graphics/PatchMesh.h"
#include "q5/graphics/PageGeometry.h"
#include "q5/graphics/Pattern.h"
#include "q5/graphics/Shading.h"
#include "q5/graphics/Separation.h"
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
  // A pattern paints its cells through this device, each in its own colour.
  if (gstate.pattern_kind != 0) {
    pattern_fill(rule, this);
    return;
  }
  if (separation_marks_nothing()) return;
  set_color();
  PATHREF path = gstate.path;
  TRAPEZOID_SINK sink{[](void* device, const TRAPEZOID& t) { static_cast<RasterDevice*>(device)->paint_trapezoid(t); },
                      this};
  clip_intersect(rule, path, sink);
}

void RasterDevice::stroke() {
  if (page_.pixels.empty()) return;
  stroke_in_batches([](void* device) { static_cast<RasterDevice*>(device)->fill_rule(RULE_NONZERO); }, this,
                    STROKE_BATCH_MIN, 1.0);
}

int RasterDevice::paint_shading(SHADING* shading) {
  if (page_.pixels.empty() || shading->type < 4) return 0;
  if (shading->type >= 6) return paint_patch(shading);
  // The caller saved the state around this call: colour and path are ours.
  const int n = shading->function ? shading->function->n : shading->nvalues;
  check_room(n);
  if (shading->function) {
    push_real(shading->colors[0]);
    shading->function->eval_on_stack();
  } else {
    for (int i = 0; i < n; ++i) push_real(shading->colors[i]);
  }
  setcolor_from_stack();
  const auto* p = static_cast<const SHADING_MESH_PARAMS*>(shading->params)->points;
  auto point = [&](int k) { return set_device_point(p[k][0], p[k][1]); };
  PATHREF path;
  path_append_point(path, point(0), PK_MOVETO);
  if (shading->type <= 5) {
    path_append_point(path, point(1), PK_LINETO);
    path_append_point(path, point(2), PK_LINETO);
  } else {
    // The boundary of a patch: four curves through points 0 to 11.
    for (int k = 1; k < 12; k += 3) {
      path_append_point(path, point(k), PK_CURVE1);
      path_append_point(path, point(k + 1), PK_CURVE2);
      path_append_point(path, point((k + 2) % 12), PK_CURVE3);
    }
  }
  path_close(path);
  gstate.path = std::move(path);
  fill_rule(RULE_NONZERO);
  path_release(gstate.path);
  return 0;
}

// Patches pixel by pixel: the rows of PATCHMESH inside the clip (which its
// setup narrows to the patch), each pixel the bilinear mix of the corner
// colours (of the function's parameter with a Function) at its (s, t).
int RasterDevice::paint_patch(SHADING* shading) {
  PATCHMESH mesh;
  mesh.init();
  if (!mesh.setup(*shading, gstate.ctm)) return 0;
  const BBOX box = mesh.box();
  const int x0 = std::max(0, int(std::floor(std::max(box.llx, -1.0)))),
            x1 = std::min(page_.width, int(std::ceil(std::min(box.urx, double(page_.width)))) + 1);
  const int y0 = std::max(0, int(std::floor(std::max(box.lly, -1.0)))),
            y1 = std::min(page_.height, int(std::ceil(std::min(box.ury, double(page_.height)))) + 1);
  if (x1 <= x0 || y1 <= y0) return 0;
  // The clip over the box as a mask.
  struct MASK {
    std::vector<std::uint8_t> bits;
    int x0, y0, y1, width, page_width;
  } mask{std::vector<std::uint8_t>(std::size_t(x1 - x0) * (y1 - y0)), x0, y0, y1, x1 - x0, page_.width};
  PATHREF rect;
  path_append_point(rect, {double(x0), double(y0)}, PK_MOVETO);
  path_append_point(rect, {double(x1), double(y0)}, PK_LINETO);
  path_append_point(rect, {double(x1), double(y1)}, PK_LINETO);
  path_append_point(rect, {double(x0), double(y1)}, PK_LINETO);
  path_close(rect);
  TRAPEZOID_SINK sink{[](void* m, const TRAPEZOID& t) {
                        trapezoid_spans(t, 1.0, static_cast<MASK*>(m)->y1,
                                        [](void* m, int row, double xl, double xr) {
                                          auto* k = static_cast<MASK*>(m);
                                          if (row < k->y0) return;
                                          const SPAN_COLUMNS c = span_columns(xl, xr, k->page_width);
                                          for (int x = std::max(c.first, k->x0); x < std::min(c.end, k->x0 + k->width); ++x)
                                            k->bits[std::size_t(row - k->y0) * k->width + (x - k->x0)] = 1;
                                        },
                                        m);
                      },
                      &mask};
  clip_intersect(RULE_NONZERO, rect, sink);
  const int nv = shading->nvalues;
  const int n = shading->function ? shading->function->n : nv;
  const int samples = page_.samples();
  mesh.alloc_row(x0, x1);
  for (int y = y0; y < y1; ++y) {
    const PATCHMESH::PARAMS* row = mesh.scanline_params(y);
    std::uint8_t* out = page_.row(y);
    for (int x = x0; x < x1; ++x) {
      const PATCHMESH::PARAMS p = row[x - x0];
      if (p.t < 0 || !mask.bits[std::size_t(y - y0) * mask.width + (x - x0)]) continue;
      const double S = p.s / double(PATCH_S_ONE), T = p.t / double(PATCH_T_ONE);
      const double w[4] = {(1 - S) * (1 - T), (1 - S) * T, S * T, S * (1 - T)};
      check_room(n);
      for (int i = 0; i < nv; ++i) {
        double v = 0;
        for (int c = 0; c < 4; ++c) v += w[c] * shading->colors[c * nv + i];
        push_real(v);
      }
      if (shading->function) shading->function->eval_on_stack();
      setcolor_from_stack();
      set_color();
      std::copy(color_, color_ + samples, out + std::size_t(x) * samples);
      marks_ = true;
    }
  }
  mesh.free_row();
  return 0;
}

void RasterDevice::begin_image(IMAGE* image) {
  if (page_.pixels.empty()) return;
  if (image->bits <= 0) set_color();
  const RASTER_TARGET target{
      [](void* self, int y) { return static_cast<RasterDevice*>(self)->page_.row(y); }, this, page_.width, page_.height,
      page_.samples(), 1.0};
  const COLOR_FAMILIES& f = color_families();
  images_.begin(*image, target, color_,
                page_.mode == RASTER_MODE::rgb ? f.rgb : page_.mode == RASTER_MODE::cmyk ? f.cmyk : f.gray);
}

void RasterDevice::pass_mask_row(int row, const unsigned char* bits) { images_.mask_row(row, bits); }

void RasterDevice::pass_row(int row, const unsigned char* samples) {
  if (images_.row(row, samples)) marks_ = true;
}

void RasterDevice::end_image() { images_.end(); }

RasterDevice& raster_device() {
  static RasterDevice device;
  return device;
}

namespace {
RasterDevice* registered_device = nullptr;
}

void register_raster_device(RasterDevice* device) {
  registered_device = device ? device : &raster_device();
  register_reset_hook([] { gstate.outdev = registered_device; }, RASTER_DEVICE_RESET_PRIORITY);
}

}  // namespace q5::testing
