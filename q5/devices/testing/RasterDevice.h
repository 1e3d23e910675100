// The raster test device: paints fills and strokes into a page raster the
// tests compare with Ghostscript's renders. It is a test library, not one of
// q5's output devices; tools/q5-raster runs q5 with it current.
//
// Painting goes through the same routes a real device takes. A fill asks
// the sweep for the trapezoids of path ∩ clip (clip_intersect) and paints
// every pixel a trapezoid's row span touches: rows from the row of the lower
// y to the row of (upper y - 1/65536), in each row from the smaller left x
// reached in that row to the larger right x, both ends' pixels included
// (close to Ghostscript's any-part-of-pixel rule). A stroke fills the stroke
// outline (stroke_path) under the nonzero rule, a batch of pieces at a time. The colour is the current
// colour converted for the page's process colour model (gray, RGB or CMYK
// as "/rgb" and "/colorseparation" choose) with the transfer functions.
// Images go through the conversion chain to page samples; each device
// pixel whose centre, mapped into image space, falls in an image pixel
// takes that pixel's colour (stencil masks the current colour), unless a
// mask (ImageType 3 and 4) leaves it out. Fills and strokes with a tiling
// pattern colour go to pattern_fill, which runs the cells' PaintProcs on
// this device; so does a stencil mask in a pattern colour, through the
// pixels it marks. Shadings are painted as the preview writer paints them (an
// image of their colours at the pixel centres, ShadingRaster.h). Soft masks
// and glyph capture are not painted yet.
//
// The raster is the page box of the graphics state, set up at every
// erase_page; one of more than MAX_RASTER_BYTES bytes is refused
// (limitcheck) and the page stays empty.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Matrix.h"
#include "q5/devices/preview/RasterImages.h"
#include "q5/devices/preview/ShadingRaster.h"
#include "q5/devices/testing/RasterImage.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Sweep.h"

namespace q5::testing {

class RasterDevice : public OUTDEVICE {
public:
  static constexpr std::int64_t MAX_RASTER_BYTES = 256LL << 20;
  static constexpr int STROKE_BATCH_MIN = 16;

  // Called with each page shown (copies times at most once: the page and its
  // count) that the page selection keeps.
  using PAGE_HANDLER = std::function<void(const RASTER_IMAGE& page, int number)>;
  void set_page_handler(PAGE_HANDLER handler) { handler_ = std::move(handler); }

  // The page being painted.
  const RASTER_IMAGE& page() const { return page_; }
  // Pages handed on since begin_job.
  int pages() const { return pages_; }

  // Paints one trapezoid in the current colour (what fill does with each).
  void paint_trapezoid(const TRAPEZOID& t);

  void begin_job() override;
  void end_job() override {}
  void close_output() override {}
  bool has_marks() override { return marks_; }
  void erase_page(double gray) override;
  void copypage(int copies) override;
  void showpage(int copies) override;
  bool uses_glyph_cache() override { return false; }
  bool can_cache_glyph(double, double) override { return false; }
  void begin_glyph(double, double) override {}
  void end_glyph(int) override {}
  void show_glyph(double, double, int) override {}
  void new_halftone() override {}
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override { return 0; }
  void eofill() override { fill_rule(RULE_EVENODD); }
  void fill() override { fill_rule(RULE_NONZERO); }
  void stroke() override;
  void begin_image(IMAGE* image) override;
  void pass_mask_row(int row, const unsigned char* bits) override;
  void pass_row(int row, const unsigned char* samples) override;
  void end_image() override;
  // Every device checks and renders shfill's shading the same way.
  int shfill(const OBJ& shading) override { return shading_shfill(shading); }
  int paint_shading(SHADING* shading) override;
  const char* devname() const override { return "rastertest"; }

  // One row's span of a shape, x in raster pixels (the span rule's left
  // and right ends).
  struct ROW_SPAN {
    int row;
    double left, right;
  };
  // Collects the row spans that paint_trapezoid would paint for `t`,
  // appended to `spans` in the trapezoid's row order.
  void trapezoid_row_spans(const TRAPEZOID& t, std::vector<ROW_SPAN>& spans) const;

protected:
  // Sets the device colour from the graphics state, as fill does before it
  // paints trapezoids.
  void set_color();
  // Paints the spans moved right by `dx` in the current colour: the pixels
  // the span rule gives for each.
  void paint_row_spans(const ROW_SPAN* spans, std::size_t count, double dx);

private:
  void fill_rule(int rule);
  void span(int row, double xleft, double xright);
  // Columns first .. end - 1 of a row in the current colour (kept to the page).
  void pixels(int row, int first, int end);

  RASTER_IMAGES images_;
  PATTERN_STENCIL stencil_;
  SHADING_LOOKUPS shading_lookups_;

  RASTER_IMAGE page_;
  PAGE_HANDLER handler_;
  DCOLOR device_color_;
  std::uint8_t color_[4] = {0, 0, 0, 0};
  // The id and page mode color_ was converted for: a colour keeps its id
  // until something its rendering depends on changes.
  std::int32_t color_id_ = -1;
  RASTER_MODE color_mode_ = RASTER_MODE::gray;
  bool marks_ = false;
  int pages_ = 0;
};

// The device q5-raster makes current (one per process).
RasterDevice& raster_device();
// Makes `device` (raster_device() when null) the current device at every
// start of a job (a reset hook run after the null device's).
void register_raster_device(RasterDevice* device = nullptr);

}  // namespace q5::testing
