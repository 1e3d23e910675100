// The preview writer: the device current after start-up (a run without a
// device switch renders previews only) and the preview sub-device of the
// writers. It paints every page at low resolution into a raster in memory,
// one grey byte a pixel (255 white) or four ink bytes C, M, Y, K (0 no ink)
// when the process colour model is DeviceCMYK, and hands each selected
// page's raster to the current device's put_preview.
//
// The resolution adapts to the page and the machine: a raster must stay
// below the memory limit (see memory_limit) and below 32768 pixels a side,
// and the resolution is lowered to round 1-2-5 steps until it fits, so that
// repeated set-ups settle on the same value.
//
// DeviceRGB pages are painted grey: every put_preview receiver takes three
// samples to mean CMYK rows to convert, so RGB rows could not be handed on.
//
// Soft-masked images blend into the page by their mask's opacity; tiling
// patterns paint through the pattern cell loop; shadings are painted as
// images of their colours at the pixel centres.
//
// Glyphs are captured at eight times the resolution and kept as one
// coverage byte a pixel (0 covered .. 64 empty), which each show stamps in
// the current colour, blending the partly covered pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "q5/core/hooks/OutDevice.h"
#include "q5/devices/preview/RasterImages.h"
#include "q5/devices/preview/ShadingRaster.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Sweep.h"

namespace q5 {

class PVWRITER : public OUTDEVICE {
public:
  static constexpr int MAX_SIDE = 32768;
  static constexpr int SETUP_PASSES = 50;
  static constexpr int ROUNDED_PASSES = 40;
  static constexpr std::int64_t DEFAULT_MEMORY_CAP = 256LL << 20;
  static constexpr int STROKE_BATCH_MIN = 16;

  void begin_job() override;
  void end_job() override {
    close_output();
    drop_glyph_bitmaps();
  }
  void close_output() override;
  bool has_marks() override;
  void erase_page(double gray) override;
  void copypage(int copies) override { showpage(copies); }
  void showpage(int copies) override;
  bool uses_glyph_cache() override;
  bool can_cache_glyph(double width, double height) override;
  void begin_glyph(double width, double height) override;
  void end_glyph(int glyph) override;
  void show_glyph(double x, double y, int glyph) override;
  void new_halftone() override {}
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override { return 0; }
  void eofill() override { fill_rule(RULE_EVENODD); }
  void fill() override { fill_rule(RULE_NONZERO); }
  void stroke() override;
  void begin_image(IMAGE* image) override;
  void pass_mask_row(int row, const unsigned char* bits) override { images_.mask_row(row, bits); }
  void pass_row(int row, const unsigned char* samples) override { images_.row(row, samples); }
  void end_image() override;
  // Every device checks and renders shfill's shading the same way.
  int shfill(const OBJ& shading) override { return shading_shfill(shading); }
  // Draws one shading as an image of raster pixels, each pixel's colour
  // computed at its centre (ShadingRaster.h).
  int paint_shading(SHADING* shading) override;
  const char* devname() const override { return "PVW"; }
  // Writes the raster as the page's TIFF preview file (named by the output
  // naming, ".tif"), then reports the page and its rows to the host. A file
  // that cannot be written ends the run with status 1.
  void put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) override;

  // The raster as it stands.
  int width() const { return width_; }
  int height() const { return height_; }
  int row_bytes() const { return row_bytes_; }
  bool cmyk() const { return cmyk_; }
  const std::uint8_t* raster() const { return raster_bytes_ ? raster_data() : nullptr; }
  // The resolution the raster was set up at, in dots per inch.
  double resolution() const { return resolution_; }
  // The page size in millimetres, for the preview file.
  double page_width_mm() const { return width_mm_; }
  double page_height_mm() const { return height_mm_; }
  std::uint8_t erase_byte() const { return erase_byte_; }

  // Sizes the raster for the current page device and the preview
  // resolution (at begin_job and every erase_page).
  // clear false: the raster is kept when its size does not change (an erase
  // paints it all next).
  void setup_raster(bool clear = true);
  std::uint64_t erased_pattern() const;
  // The raster's bytes, made and filled first when they are still owed: a
  // set-up or an erase only notes what the raster holds, so that a job or
  // page that never paints (an empty start-up job) never touches its
  // memory.
  std::uint8_t* raster_data() const;

  // Readies the raster for put_preview and answers its sample count: 1 or
  // 4 components as painted, except that a CMYK page whose every pixel is
  // neutral (C = M = Y = 0, or C = M = Y) is rewritten in place to one grey
  // byte a pixel (the complement of K; the row bytes stay), and a CMYK page
  // with colour gives 3 (CMYK rows to convert to RGB), or 4 with the CMYK
  // preview flag.
  int prepare_preview();

  // The byte limit of a raster: the smaller of the available memory and
  // DEFAULT_MEMORY_CAP, or MAXPVBITMAP when that is larger (it is raised to
  // the limit found). Whole-RAM fractions would invite the kernel's
  // out-of-memory killer.
  std::int64_t memory_limit();

  // Where the available memory figure comes from (bytes; negative when
  // unknown): /proc/meminfo's MemAvailable unless a test injects another.
  void set_memory_probe(std::function<std::int64_t()> probe) { memory_probe_ = std::move(probe); }

private:
  SHADING_LOOKUPS shading_lookups_;
  void fill_rule(int rule);
  void set_color();
  // A span of the page: the raster is the page's size truncated, so the
  // page reaches less than a pixel past its last column and row; marks
  // there (a frame's line along the edge) go onto that column or row, as
  // every point is kept within half a pixel of the raster.
  void span(int row, double xleft, double xright);
  // The rows the page's spans cover: the raster's and the one past it.
  int page_rows() const { return height_ + 1; }
  // Columns first .. end - 1 of a row in the current colour (kept to the raster).
  void pixels(int row, int first, int end);
  void paint_trapezoid(const TRAPEZOID& t);
  // Glyph bitmaps (PreviewGlyphs.cc).
  struct GLYPH_BITMAP {
    std::vector<std::uint8_t> coverage;  // 0 covered .. 64 empty, rows from the top
    int width = 0, height = 0;           // raster pixels
  };
  void glyph_span(int row, double xleft, double xright);
  bool begin_glyph_image(IMAGE* image);
  void end_aborted_capture(bool force);
  void drop_glyph_bitmaps();

  bool capturing_ = false;
  int glyph_width_ = 0, glyph_height_ = 0;  // capture pixels, eighths of a raster pixel
  int glyph_shift_[2] = {0, 0};             // the glyph's sub-pixel origin in capture pixels
  std::vector<std::uint8_t> glyph_bits_;    // one byte a capture pixel, 1 painted
  std::vector<GLYPH_BITMAP> glyphs_;        // by glyph-cache index
  double glyph_scale_of_table_ = 0;         // the page scale the table was made at

  int width_ = 0, height_ = 0;
  int row_bytes_ = 0;
  // What the raster holds until raster_data() fills it: nothing owed, all
  // zero (a set-up), or all erased (an erase).
  enum class OWED : std::uint8_t { nothing, zero, erased };
  mutable OWED owed_ = OWED::nothing;
  std::size_t raster_bytes_ = 0;  // the raster's size; 0 when there is none
  mutable std::vector<std::uint8_t> raster_;
  bool cmyk_ = false;
  std::uint8_t color_[4] = {0, 0, 0, 0};
  double resolution_ = 72;
  double page_scale_ = 72.0 / 2540;
  double width_mm_ = 0, height_mm_ = 0;
  double erase_gray_ = 1;
  std::uint8_t erase_byte_ = 254;
  double reported_resolution_ = 0;
  DCOLOR preview_color_;
  RASTER_IMAGES images_;
  PATTERN_STENCIL stencil_;
  double soft_box_[4] = {0, 0, 0, 0};  // pixel box of the soft-masked image being drawn
  std::function<std::int64_t()> memory_probe_;
  friend void preview_writer_reset();
};

// Reports a finished page and its raster rows to the host (Host.h): rows of
// `samples` 1 (gray) as they are, CMYK rows (3 or 4) converted to RGB as the
// preview file shows them. Without the interface, or without rows, the page
// alone is reported. A cancel from the host ends the run with status 1.
void host_preview_page(const unsigned char* pixels, int width, int height, int stride, int samples);

// Rounds a preview resolution down to the 1-2-5 steps: the step is the
// first of 1, 5, 10, 50, 100, 500 ... whose 20-fold exceeds the resolution.
double round_preview_resolution(double resolution);

// The preview switches' state.
struct PREVIEW_SETTINGS {
  double resolution = 72;  // dots per inch
  int compression = 0;     // 0 none, 1 LZW
  int zoom = 0;            // "/pvz=": the first levels dropped from the file
  bool cmyk = false;       // CMYK pages are handed on as CMYK, not RGB
};
extern PREVIEW_SETTINGS preview_settings;

PVWRITER& preview_writer();

// The reset hook: default settings, the preview writer current.
void preview_writer_reset();

// Offers one command-line word to the preview switches; true when consumed.
bool preview_switch(std::string_view word, std::string_view value);

// Registers the reset hook and the switches.
void register_preview_writer();

}  // namespace q5
