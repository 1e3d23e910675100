// The PostScript page-file writer: the device that turns the interpreted
// pages into PostScript files for printing, by default one file a page,
// ".cps" when a non-grey colour was painted on it and ".sep" otherwise,
// named by the output naming.
//
// Every file is framed by the structuring comments: the header and the
// procedure set come from the start-up PostScript (statusdict /WQ5Prefix and
// the page device's PSBeginPage, through writedirectstring), then a reserve
// of blanks the host may fill with printer set-up, then per page a setpage
// line, the page header, the content, "showpage" and the page trailer, and
// at the end the file trailer with the screens used, the input file, the
// page size and the bounding boxes.
//
// The content is written from a cache of what the file already holds (the
// written-state cache): before each mark only what changed is written, with
// the short names of the procedure set. Coordinates are points of the page,
// rounded to 0.001.
//
// A file is written under a temporary name in the output folder, created
// exclusively, and renamed to the last page's name only when complete; a
// write failure ends the run with status 1 and removes the temporary file.
// Glyphs become per-page Type 3 font definitions shown with "cc"; tiling
// and shading patterns are defined once per page; smooth shadings are
// written as shading dictionaries for shfill. Images are written as their
// visible samples in counted data sections (inside a glyph definition, as
// hexadecimal strings), JPEG data passed unchanged when asked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"
#include "q5/devices/page/ForwardingWriter.h"
#include "q5/devices/pswriter/OutStream.h"
#include "q5/graphics/color/ColorPipe.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Path.h"

namespace q5 {

// What the file holds of the graphics state; reset at every page start,
// saved when the clip bracket opens and put back when it closes.
struct PS_WRITTEN_STATE {
  common::Ref<DCOLOR_REP> color;
  std::int32_t color_id = -1;
  double linewidth = -1;
  double miterlimit = -1;
  OBJ separation_space = null_obj();
  bool separation_space_set = false;
  int linecap = -1;
  int linejoin = -1;
  int overprint = -1;
  std::array<double, 11> dash{};
  double dash_offset = 0;
  int dash_count = -1;
  common::Ref<TRANSFER> transfer;
  bool transfer_set = false;
  std::array<int, 256> transfer_table;
  std::int64_t cie_id = -1;
  std::int64_t halftone_id = -1;
  PS_WRITTEN_STATE() { transfer_table.fill(-1); }
};

class PSWRITER final : public FORWARDING_WRITER {
public:
  // ---- OUTDEVICE ----
  void begin_file(int index, const char* name) override;
  bool has_marks() override { return page_started_; }
  void copypage(int copies) override { showpage(copies); }
  void showpage(int copies) override;
  bool uses_glyph_cache() override;
  void new_halftone() override { ++halftone_serial_; }
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override { return halftone_serial_; }
  // Every device checks and renders shfill's shading the same way.
  int shfill(const OBJ& shading) override;
  const char* devname() const override { return "SEP"; }
  void put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) override;
  void devcontrol(const char* command) override;

  // ---- statusdict ----
  // writedirectstring: the bytes into the open file, opening one when this
  // writer is current; dropped otherwise.
  void write_direct(std::string_view bytes);
  bool marks_on_page() const { return marks_on_page_; }
  void set_marks_on_page(bool on);

  // Whether a page file is open, and its temporary path.
  bool file_open() const { return out_ != nullptr; }
  // Tests: the next file opened fails after this many bytes.
  void fail_next_file_after(std::int64_t bytes) { fail_after_ = bytes; }

  // The whole writer back to its start-of-run state (the reset hook).
  void reset();

protected:
  void writer_begin_job() override;
  void writer_end_job() override { writer_close_output(); }
  void writer_close_output() override;
  void writer_erase_page(double gray) override;
  bool writer_can_cache_glyph(double, double) override { return main_page_; }
  void writer_begin_glyph(double width, double height) override;
  void writer_end_glyph(int glyph) override;
  void writer_show_glyph(double x, double y, int glyph) override;
  void writer_eofill() override;
  void writer_fill() override;
  void writer_stroke() override;
  void writer_begin_image(IMAGE* image) override;
  void writer_pass_mask_row(int row, const unsigned char* bits) override;
  void writer_pass_row(int row, const unsigned char* samples) override;
  void writer_end_image() override;
  int writer_paint_shading(SHADING* shading) override;
  bool forward_shading() const override { return !shading_pattern_mode_; }
  bool page_started() const override { return page_started_; }

private:
  // ---- files and pages (PsWriter.cc) ----
  void setup_base_matrix();
  void create_file();
  void start_page();
  void end_page();
  void close_file();
  void discard_file();
  void check_stream();
  void run_status_procedure(const char* name);
  POINT to_points(double x, double y) const;
  BBOX box_in_points(const BBOX& device) const;

  // ---- glyphs (PsGlyphs.cc) ----
  void end_aborted_glyph(bool force);
  void leave_glyph();
  std::string font_name(std::int64_t font_number);
  void select_font(std::int64_t font_number);
  void glyphs_page_ended();
  void glyphs_reset();

  // ---- patterns and shadings (PsPatterns.cc) ----
  struct PATTERN_SAVE;
  void write_plain_color();
  bool clip_is_written() const;
  bool pattern_paints_nothing();
  void define_current_pattern();
  void write_pattern_color();
  PATTERN_SAVE enter_pattern();
  void leave_pattern(PATTERN_SAVE& saved);
  void write_tiling_pattern(const OBJ& pattern, std::int32_t id);
  void write_shading_pattern(const OBJ& pattern, std::int32_t id);
  void write_shading_dict(SHADING& sh, int type);
  void write_shading_space(const OBJ& space);
  void write_shading_function(const SHADING& sh);
  void write_sampled_function(FUNCTION& fn);
  void write_mesh_data(const SHADING& sh, int type);

  // ---- content (PsContent.cc) ----
  void paint(int kind);
  bool visible(int kind, const BBOX& path_box);
  const BBOX& clip_box();
  bool color_is_white();
  void write_color();
  void write_device_color(int family);
  // The tint transform as a table of its values over the tints.
  void write_sampled_tint_transform(const OBJ& transform, int tints, int outputs);
  bool write_space_with_sampled_tints(const OBJ& space, int tints, int outputs);
  void write_separation_color();
  bool write_separation_space(const OBJ& space);
  void write_cie_color(int family);
  void prepare_painting();
  void write_screen();
  void write_transfer();
  void write_line_parameters(double k);
  double stroke_scale() const;
  std::array<double, 4> stroke_matrix(double k) const;
  void write_stroke(double k);
  void write_clip();
  void close_clip_bracket();
  void write_path(const PATHNODE* first, bool stroke);
  void write_point(double x, double y);
  void add_to_page_box(int kind, BBOX box);
  void number(double v);
  void op(std::string_view text);
  // ---- images (PsImages.cc) ----
  void begin_image_text(const BBOX& visible, MATRIX device_to_image, bool masked);
  void image_clip_and_colour(bool write_colour);
  void write_image_header(OUTSTREAM& o);
  void write_image_data_line(OUTSTREAM& o, std::int64_t bytes, const char* kind);
  void write_image_bytes(const unsigned char* data, std::int64_t n);
  void build_index_table();
  void end_jpeg_image();
  void drop_unfinished_image();
  void run_dsc_procedure(const char* name);

  OUTSTREAM* out_ = nullptr;
  FILESTREAM file_;
  std::int64_t fail_after_ = -1;

  bool page_started_ = false;
  bool page_erased_ = false;
  bool marks_on_page_ = false;
  bool default_screen_used_ = false;
  int non_grey_ = 0;

  int page_width_ = 0, page_height_ = 0;
  int first_page_in_file_ = 1;
  std::int64_t page_start_ = 0;
  int page_counter_ = 1;
  std::string page_file_name_;
  std::string input_path_;

  MATRIX base_, base_inverse_;
  double base_det_ = 1;
  double raster_width_ = 0, raster_height_ = 0;
  double resolution_x_ = 2540, resolution_y_ = 2540;
  double erase_gray_ = 1.0;
  int halftone_serial_ = 0;

  // Glyph definitions and patterns. The main page is everything outside a
  // glyph definition or a pattern cell: only there are glyphs defined and
  // shown, and only there does the page bounding box grow.
  bool main_page_ = true;
  bool capturing_ = false;
  bool uncoloured_cell_ = false;
  bool shading_pattern_mode_ = false;
  std::int64_t glyph_start_ = 0;  // where the open definition's "{" went
  PS_WRITTEN_STATE glyph_saved_;
  MATRIX glyph_saved_base_, glyph_saved_inverse_;
  std::int64_t current_font_ = -1;  // the font number the file has selected
  std::vector<bool> defined_fonts_;  // by font number, this page
  std::uint32_t font_base_ = 0;
  bool font_base_known_ = false;
  std::vector<std::int32_t> page_patterns_;         // defined in the current scope
  std::vector<std::int32_t> patterns_in_progress_;  // whose cell is being written
  int mesh_type_ = 0;  // a shading pattern's mesh whose DataSource is open


  double default_frequency_ = 60, default_angle_ = 0;
  std::vector<std::pair<double, double>> screens_;

  PS_WRITTEN_STATE written_, bracket_saved_;
  std::array<double, 4> stroke_matrix_{};
  bool stroke_matrix_set_ = false;

  PATHREF written_clip_;
  int written_clip_rule_ = 255;
  bool clip_bracket_open_ = false;
  PATHREF clip_box_from_;
  bool clip_box_known_ = false;
  BBOX clip_box_;

  // White test cache (only while the page has no marks).
  common::Ref<DCOLOR_REP> white_color_;
  std::int32_t white_id_ = -1;
  bool white_ = false;

  double cur_x_ = 0, cur_y_ = 0, start_x_ = 0, start_y_ = 0;
  bool at_subpath_start_ = true;

  BBOX file_box_, page_box_, initial_clip_box_;

  friend struct PsWriterTestAccess;
};

PSWRITER& ps_writer();

// The writer's switches (priority 3000), reset hook and statusdict operators.
bool ps_writer_switch(std::string_view word, std::string_view value);
void register_ps_writer();

}  // namespace q5
