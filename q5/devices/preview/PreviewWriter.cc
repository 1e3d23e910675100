#include "q5/devices/preview/PreviewWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/devices/page/OutputNaming.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/preview/PreviewFile.h"
#include "q5/devices/preview/SpanRaster.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

PREVIEW_SETTINGS preview_settings;

namespace {

PVWRITER the_preview_writer;

// The device chosen at start-up; the raster test device's hook runs after it.
constexpr int PREVIEW_WRITER_RESET_PRIORITY = 3500;
constexpr int PREVIEW_SWITCH_PRIORITY = 3500;

// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
std::int64_t read_available_memory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kib = 0;
  std::string unit;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kib * 1024;
  }
  return -1;
}

// The figure is kept for a second: every erasepage sets the raster up
// again, and a program may erase millions of times.
std::int64_t available_memory() {
  using Clock = std::chrono::steady_clock;
  static std::optional<Clock::time_point> read_at;
  static std::int64_t figure = -1;
  const Clock::time_point now = Clock::now();
  if (!read_at || now - *read_at >= std::chrono::seconds(1)) {
    figure = read_available_memory();
    read_at = now;
  }
  return figure;
}

}  // namespace

double round_preview_resolution(double resolution) {
  double step = 1;
  for (int i = 0; 20 * step <= resolution && i < 40; ++i) step *= (i % 2 == 0) ? 5 : 2;
  return std::floor(resolution / step + 0.02) * step;
}

std::int64_t PVWRITER::memory_limit() {
  const std::int64_t available = memory_probe_ ? memory_probe_() : available_memory();
  std::int64_t limit = DEFAULT_MEMORY_CAP;
  if (available >= 0) limit = std::min(limit, available);
  std::int32_t& floor_setting = program_settings.MAXPVBITMAP;
  if (limit > floor_setting) floor_setting = static_cast<std::int32_t>(std::min<std::int64_t>(limit, INT32_MAX));
  return std::max<std::int64_t>(floor_setting, 1);
}

void PVWRITER::begin_job() {
  reported_resolution_ = 0;
  setup_raster();
  // Programs learn what kind of output the run makes.
  if (roots.statusdict.objtype() == DICT) dict_put(roots.statusdict, name_obj("outputtype"), name_obj("PVW"), NEED_WRITE);
}

void PVWRITER::close_output() {
  raster_.clear();
  raster_.shrink_to_fit();
  raster_bytes_ = 0;
  owed_ = OWED::nothing;
}

void PVWRITER::setup_raster(bool clear) {
  double resolution = std::max(1.0, preview_settings.resolution);
  if (!std::isfinite(resolution)) resolution = 72;
  const COLOR_FAMILIES& families = color_families();
  // DeviceRGB is painted grey (see the header).
  cmyk_ = gstate.process_colormodel == families.cmyk;
  const int samples = cmyk_ ? 4 : 1;
  const PAGE_BOX box = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
  const double device_dpi = geometry.resolution_x > 0 ? geometry.resolution_x : 2540;
  const double device_w = std::max(0.0, box.urx), device_h = std::max(0.0, box.ury);
  width_mm_ = device_w * 25.4 / device_dpi;
  height_mm_ = device_h * 25.4 / device_dpi;
  std::int64_t w = 0, h = 0, row_bytes = 0;
  for (int pass = 0; pass < SETUP_PASSES; ++pass) {
    const double scale = resolution / device_dpi;
    w = static_cast<std::int64_t>(std::min(device_w * scale, 1e15));
    h = static_cast<std::int64_t>(std::min(device_h * scale, 1e15));
    if (w >= MAX_SIDE || h >= MAX_SIDE) {
      resolution /= 2;
      continue;
    }
    row_bytes = (w * samples + 3) / 4 * 4;
    const std::int64_t size = row_bytes * h;
    const std::int64_t limit = memory_limit();
    if (size < limit) break;
    resolution = resolution / std::sqrt(static_cast<double>(size) / static_cast<double>(limit)) * 0.9;
    resolution = pass < ROUNDED_PASSES ? round_preview_resolution(resolution) : std::floor(resolution);
    resolution = std::max(resolution, 1e-3);
  }
  resolution_ = resolution;
  page_scale_ = resolution / device_dpi;
  // After every pass the sides fit; a page that still does not (the passes
  // ran out) gets no raster rather than an oversized one.
  if (w >= MAX_SIDE || h >= MAX_SIDE || row_bytes * h >= memory_limit()) w = h = row_bytes = 0;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  row_bytes_ = static_cast<int>(row_bytes);
  const auto bytes = static_cast<std::size_t>(row_bytes * h);
  // A set-up owes zeros; an erase (clear false) owes every byte anew next.
  if (clear || raster_.size() != bytes) owed_ = OWED::zero;
  if (raster_.size() != bytes) {
    // Made at its new size when something reads or paints it.
    raster_.clear();
    raster_.shrink_to_fit();
  }
  raster_bytes_ = bytes;
  // Bitmaps made at another resolution would be stamped at the wrong size.
  if (page_scale_ != glyph_scale_of_table_) drop_glyph_bitmaps();
}

void PVWRITER::erase_page(double gray) {
  end_aborted_capture(false);
  erase_gray_ = gray;
  setup_raster(false);
  // Erased white is 254, so that white painted over it (255) is a mark.
  erase_byte_ = component_byte(gray) ^ 1;
  owed_ = OWED::erased;
}

std::uint8_t* PVWRITER::raster_data() const {
  if (owed_ == OWED::nothing) return raster_.data();
  if (raster_.size() != raster_bytes_) {
    raster_.assign(raster_bytes_, 0);
    raster_.shrink_to_fit();
  } else if (owed_ == OWED::zero) {
    std::fill(raster_.begin(), raster_.end(), 0);
  }
  if (owed_ == OWED::erased) {
    if (cmyk_) {
      // Whole rows, padding included: four bytes a pixel keep rows aligned.
      const std::uint64_t pattern = erased_pattern();
      std::size_t i = 0;
      for (; i + 8 <= raster_.size(); i += 8) std::memcpy(raster_.data() + i, &pattern, 8);
      for (; i < raster_.size(); ++i) raster_[i] = static_cast<std::uint8_t>(pattern >> (8 * (i % 8)));
    } else {
      std::fill(raster_.begin(), raster_.end(), erase_byte_);
    }
  }
  owed_ = OWED::nothing;
  return raster_.data();
}

// Eight bytes of erased raster: the erase byte, or the pixel {0, 0, 0, not
// the erase byte} twice.
std::uint64_t PVWRITER::erased_pattern() const {
  if (!cmyk_) return 0x0101010101010101ull * erase_byte_;
  return 0x0100000001000000ull * static_cast<std::uint8_t>(~erase_byte_);
}

bool PVWRITER::has_marks() {
  if (!raster_bytes_ || owed_ == OWED::erased) return false;
  const std::uint8_t* raster = raster_data();
  // Eight bytes a step: rows start on a multiple of four, so the pattern of
  // a CMYK pixel repeats from each row's start.
  const std::uint64_t pattern = erased_pattern();
  const std::size_t used = static_cast<std::size_t>(width_) * (cmyk_ ? 4 : 1);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* p = raster + static_cast<std::size_t>(y) * row_bytes_;
    std::size_t i = 0;
    for (; i + 8 <= used; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w != pattern) return true;
    }
    for (; i < used; ++i)
      if (p[i] != static_cast<std::uint8_t>(pattern >> (8 * (i % 8)))) return true;
  }
  return false;
}

int PVWRITER::prepare_preview() {
  if (!cmyk_) return 1;
  std::uint8_t* raster = raster_data();
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* p = raster + static_cast<std::size_t>(y) * row_bytes_;
    for (int x = 0; x < width_; ++x, p += 4) {
      if ((p[0] | p[1] | p[2]) != 0 && (p[0] != p[1] || p[0] != p[2])) return preview_settings.cmyk ? 4 : 3;
    }
  }
  // Every pixel is neutral: the grey is the complement of K alone.
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = raster + static_cast<std::size_t>(y) * row_bytes_;
    for (int x = 0; x < width_; ++x) row[x] = static_cast<std::uint8_t>(~row[x * 4 + 3]);
  }
  return 1;
}

void PVWRITER::showpage(int) {
  if (resolution_ != reported_resolution_) {
    out_printf("%%%% Preview resolution: %g dpi\n", resolution_);
    reported_resolution_ = resolution_;
  }
  if (!current_page_skipped() && raster_bytes_) {
    const int samples = prepare_preview();
    OUTDEVICE* target = gstate.outdev ? gstate.outdev : this;
    target->put_preview(raster_data(), width_, height_, row_bytes_, samples);
  }
  erase_page(erase_gray_);
}

void PVWRITER::put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) {
  // Under a writer (the PostScript writer's "/ppv") the host is told of the
  // writer's page file, as it named the page before handing it on.
  const std::string writer_file = page_naming.output_file;
  const OUTPUT_NAME name = make_writable_output_name(".tif", std::nullopt);
  if (gstate.outdev != this) page_naming.output_file = writer_file;
  PREVIEW_FILE_SETUP setup;
  setup.resolution = resolution_;
  setup.lzw = preview_settings.compression == 1;
  setup.drop_levels = preview_settings.zoom;
  setup.max_width = std::max(1, program_settings.LORESX);
  setup.max_height = std::max(1, program_settings.LORESY);
  setup.width_mm = width_mm_;
  setup.height_mm = height_mm_;
  std::string error;
  check_output_replacement(name.file);
  if (!write_preview_file(name.file, pixels, width, height, stride, samples, setup, &error)) {
    fatal_exit(error + "\n");
  }
  note_output_written(name.file);
  // The host learns of the page once its file is complete.
  host_preview_page(pixels, width, height, stride, samples);
}

void host_preview_page(const unsigned char* pixels, int width, int height, int stride, int samples) {
  if (!pixels || width <= 0 || height <= 0 || !host_interface_open()) {
    host_page_done(nullptr, width, height, 0, samples == 3 ? 4 : samples);
    return;
  }
  // CMYK rows are shown as the RGB preview shows them.
  const bool cmyk = samples == 3 || samples == 4;
  std::vector<unsigned char> rgb(cmyk ? static_cast<std::size_t>(width) * 3 : 0);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    if (cmyk) pvw_cmyk_to_rgb(rgb.data(), row, width);
    host_page_done(cmyk ? rgb.data() : row, width, height, y, cmyk ? 3 : 1);
  }
}

void PVWRITER::set_screen(int, SCREEN* cell) {
  if (cell && release_screen_cell) release_screen_cell(cell);
}

void PVWRITER::set_color() {
  const COLOR_FAMILIES& f = color_families();
  dcolor_set_family(preview_color_, cmyk_ ? f.cmyk : f.gray);
  color_to_device(gstate, preview_color_, true);
  for (int i = 0; i < (cmyk_ ? 4 : 1); ++i) {
    const std::uint8_t b = component_byte(dcolor_value(preview_color_, i));
    // CMYK comes out additive (1.0 no ink); the raster holds ink amounts.
    color_[i] = cmyk_ ? static_cast<std::uint8_t>(~b) : b;
  }
}

void PVWRITER::span(int row, double xleft, double xright) {
  const double last = width_ - 0.5;
  const SPAN_COLUMNS c = span_columns(std::min(xleft, last), std::min(xright, last), width_);
  pixels(std::min(row, height_ - 1), c.first, c.end);
}

void PVWRITER::pixels(int row, int first, int end) {
  if (row < 0 || row >= height_) return;
  first = std::max(first, 0), end = std::min(end, width_);
  if (end <= first) return;
  std::uint8_t* p = raster_data() + static_cast<std::size_t>(row) * row_bytes_;
  if (!cmyk_) {
    std::fill(p + first, p + end, color_[0]);
    return;
  }
  for (int x = first; x < end; ++x) std::copy(color_, color_ + 4, p + static_cast<std::size_t>(x) * 4);
}

void PVWRITER::paint_trapezoid(const TRAPEZOID& t) {
  if (capturing_) {
    trapezoid_spans(
        t, page_scale_ * 8, glyph_height_ - glyph_shift_[1],
        [](void* device, int row, double xl, double xr) { static_cast<PVWRITER*>(device)->glyph_span(row, xl, xr); },
        this);
    return;
  }
  trapezoid_spans(
      t, page_scale_, page_rows(),
      [](void* device, int row, double xl, double xr) { static_cast<PVWRITER*>(device)->span(row, xl, xr); }, this);
}

void PVWRITER::fill_rule(int rule) {
  end_aborted_capture(false);
  if (!raster_bytes_) return;
  // A pattern paints its cells through this device, each in its own colour.
  if (gstate.pattern_kind != 0) {
    pattern_fill(rule, this);
    return;
  }
  if (separation_marks_nothing() && !capturing_) return;
  set_color();
  PATHREF path = gstate.path;
  TRAPEZOID_SINK sink{[](void* device, const TRAPEZOID& t) { static_cast<PVWRITER*>(device)->paint_trapezoid(t); },
                      this};
  clip_intersect(rule, path, sink);
}

void PVWRITER::begin_image(IMAGE* image) {
  end_aborted_capture(false);
  stencil_.reset();  // one an error left unfinished
  if (begin_glyph_image(image) || !raster_bytes_) return;
  const RASTER_TARGET target{
      [](void* self, int y) {
        PVWRITER* w = static_cast<PVWRITER*>(self);
        return w->raster_data() + static_cast<std::size_t>(y) * w->row_bytes_;
      },
      this, width_, height_, cmyk_ ? 4 : 1, page_scale_};
  // A stencil in a pattern colour shows the pattern through its pixels.
  if (image->bits <= 0 && gstate.pattern_kind != 0) {
    stencil_.begin(*image, images_, target);
    return;
  }
  if (image->bits <= 0) set_color();
  const COLOR_FAMILIES& f = color_families();
  images_.begin(*image, target, color_, cmyk_ ? f.cmyk : f.gray);
  if (images_.soft()) {
    // The image's device box in pixels (to 1/65536, as every device point),
    // rounded outwards and kept on the raster.
    const double lo[2] = {-0.5, -0.5}, hi[2] = {width_ - 0.5, height_ - 0.5};
    for (int i = 0; i < 4; ++i) {
      const double v = std::round(image->bbox[i] * page_scale_ * 65536) / 65536;
      soft_box_[i] = std::clamp(i < 2 ? std::floor(v) : std::ceil(v), lo[i % 2], hi[i % 2]);
    }
    out_printf("Open alpha plane: [%g %g %g %g]\n", soft_box_[0], soft_box_[1], soft_box_[2], soft_box_[3]);
  }
}

void PVWRITER::end_image() {
  if (images_.soft())
    out_printf("Close alpha plane: [%g %g %g %g]\n", soft_box_[0], soft_box_[1], soft_box_[2], soft_box_[3]);
  images_.end();
  if (stencil_.active()) stencil_.paint(this);
}

int PVWRITER::paint_shading(SHADING* sh) {
  if (!raster_bytes_) return 0;
  const COLOR_FAMILIES& f = color_families();
  return paint_shading_raster(sh, {this, page_scale_, width_, height_, cmyk_ ? f.cmyk : f.gray, &shading_lookups_});
}

void PVWRITER::stroke() {
  if (!raster_bytes_) return;
  // Hairlines on the page go straight to its spans (not in a glyph's capture).
  const HAIRLINE_SPANS spans{
      [](void* device) {
        PVWRITER* w = static_cast<PVWRITER*>(device);
        w->end_aborted_capture(false);
        if (gstate.pattern_kind != 0) return HAIRLINE::general;
        if (separation_marks_nothing()) return HAIRLINE::nothing;
        w->set_color();
        return HAIRLINE::direct;
      },
      [](void* device, int row, int first, int end) { static_cast<PVWRITER*>(device)->pixels(row, first, end); },
      [](void* device, int row, double xl, double xr) { static_cast<PVWRITER*>(device)->span(row, xl, xr); },
      page_rows()};
  stroke_in_batches([](void* device) { static_cast<PVWRITER*>(device)->fill_rule(RULE_NONZERO); }, this,
                    STROKE_BATCH_MIN, capturing_ ? page_scale_ * 8 : page_scale_, capturing_ ? nullptr : &spans);
}

PVWRITER& preview_writer() { return the_preview_writer; }

void preview_writer_reset() {
  preview_settings = PREVIEW_SETTINGS{};
  the_preview_writer.reported_resolution_ = 0;
  gstate.outdev = &the_preview_writer;
}

// Kept to one function so the writers' shared switch parser can take it over.
bool preview_switch(std::string_view word, std::string_view value) {
  if (word == "/pv" || word == "/pvh" || word == "/pvlzw") {
    preview_settings.compression = word == "/pvlzw" ? 1 : 0;
    gstate.outdev = &the_preview_writer;
    return true;
  }
  if (word.starts_with("/pvr=")) {
    preview_settings.resolution = eval_switch_number(value);
    return true;
  }
  if (word.starts_with("/pvz=")) {
    preview_settings.zoom = std::max(0, static_cast<int>(eval_switch_number(value)));
    return true;
  }
  if (word == "/pvcmyk") {
    preview_settings.cmyk = true;
    return true;
  }
  // The writers (earlier handlers) see "/jpeg", "/nojpeg" and "/noempty"
  // and leave them for each other; as the last device handler this one
  // takes them, so that they are not reported as unknown.
  for (const char* shared : {"/jpeg", "/nojpeg", "/noempty"}) {
    if (switch_matches(word, shared)) {
      parse_writer_switch(word, value);
      return true;
    }
  }
  return false;
}

void register_preview_writer() {
  register_reset_hook(preview_writer_reset, PREVIEW_WRITER_RESET_PRIORITY);
  register_switch_handler(preview_switch, PREVIEW_SWITCH_PRIORITY,
                          "Preview: /pvh\nPreview, lzw: /pvlzw\nPreview felbontás: /pvr=<dot/inch>\n"
                          "Preview zoom: /pvz=0..\nCMYK preview: /pvcmyk\n");
}

}  // namespace q5
