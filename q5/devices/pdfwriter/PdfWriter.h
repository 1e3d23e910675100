// The PDF writer: the output device that turns the marks of the imaging
// model into PDF pages ("/opdf"), or into the work-file metadata of an
// update of the PDF input ("/spdf"), optionally with the preview writer as
// its sub-device ("/ppdf").
//
// Content operators are written only when the value differs from what the
// content stream already holds: the writer tracks the state it has written
// (colours, line parameters, the clip). A clip is written inside a "q"
// group; a clip change closes the group with "Q", which brings back the
// tracked state saved at its "q".
//
// The document opens at the first mark of the first page (or at the
// showpage of an empty page); the pages that are not selected, and pages
// erased before their showpage, are dropped: their objects become free
// entries of the cross-reference. A run that writes no selected page leaves
// no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"
#include "q5/core/vm/Obj.h"
#include "q5/devices/page/ForwardingWriter.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/pdfwriter/PdfCieForm.h"
#include "q5/devices/pdfwriter/PdfFile.h"
#include "q5/devices/pdfwriter/PdfGlyphs.h"
#include "q5/graphics/color/ColorPipe.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/paths/Path.h"

namespace q5 {

// What the current content stream holds; "invalid" values force a write.
struct PDF_TRACKED_STATE {
  std::int32_t colour_id[2] = {-1, -1};  // fill, stroke (-1: none written)
  std::int32_t visibility_id = -1;       // the paint-visibility cache
  bool invisible = false;
  double line_width = -1;
  double miter_limit = -1;
  int line_cap = -1;
  int line_join = -1;
  int dash_count = -1;
  std::vector<double> dash;  // elements times the user scale
  double dash_offset = 0;
  int overprint = -1;
  int overprint_mode = -1;
  int stroke_adjust = -1;
  // The transfer function object last written, held so that grestore
  // cannot free it and a new one come at its address (taken for it then).
  bool transfer_known = false;
  common::Ref<TRANSFER> transfer_object;
  std::vector<int> transfer;  // its 256 quantised values; empty: none written
  std::int32_t halftone = -1;  // the halftone's device serial
  std::string space_key[2];    // the Separation or DeviceN space set by "cs", "CS"
};

// The constant graphics-state parameter dictionaries, made once per
// document and named once per page.
enum PDF_CONSTANT_GSTATE : int {
  GS_TR_IDENTITY,
  GS_TR_INVERSE,
  GS_HT_DEFAULT,
  GS_OP_FALSE,
  GS_OP_TRUE,
  GS_OPM_0,
  GS_OPM_1,
  GS_SA_FALSE,
  GS_SA_TRUE,
  GS_CONSTANTS
};

class PDFWRITER : public FORWARDING_WRITER {
public:
  PDFWRITER();
  ~PDFWRITER() override;
  // ---- slots of the device ----
  void begin_file(int index, const char* name) override;
  bool has_marks() override { return page_started_; }
  void copypage(int copies) override { show(copies, true); }
  void showpage(int copies) override { show(copies, false); }
  bool uses_glyph_cache() override;
  void new_halftone() override { ++halftone_serial_; }
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override { return halftone_serial_; }
  // The shading renderer hands the shading to paint_shading; a mesh's
  // triangles or patches become one shading object (PdfPatterns.cc).
  int shfill(const OBJ& shading) override;
  const char* devname() const override { return "PDFWR"; }
  void put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) override;
  void begin_pdf_page() override;

  // ---- what the colour, image and glyph writers share ----
  void begin_page();
  void finish_page();
  // kind 0 even-odd fill, 1 nonzero fill, 2 stroke.
  void paint_path(int kind);
  void open_clip_group();
  void close_clip_group();
  void check_clip();
  void write_clip();
  // The path's nodes through `m` (device space to points) into the current
  // content; `stroke` writes closing lines as comments and every "h".
  void write_path(const PATH* path, const MATRIX& m, bool stroke);
  bool paint_is_invisible(int index);
  void add_to_page_box(const BBOX& device_box);
  // Text and CR LF into the current content; nothing in update mode.
  void write_content_line(std::string_view text);
  void set_paint_colour(int index);
  void write_line_params();
  // Halftone, transfer, overprint, overprint mode and stroke adjustment as
  // graphics-state parameter dictionaries, each where it changed.
  void write_gstate_params();
  void write_halftone();
  void write_spot_halftone(const SCREEN_VALUES& screen);
  void write_transfer();
  // A colour space as "/DeviceGray" (and the other device names), as a
  // calibrated space's resource name "/R%d" (as_name) or its object
  // reference " %d 0 R"; `flags` raises the process colours a device space
  // stands for. undefinedresult for the spaces PDF output cannot hold.
  std::string write_colour_space(const OBJ& space, bool as_name, bool flags, int* components = nullptr);
  // A Separation or DeviceN space array of n colorants: notes its
  // colorants (ink in them makes the page composite) and gives its space
  // object, made once per document; 0 in update mode or outside a page, -1
  // for any other space.
  std::int32_t special_space_object(const OBJ& space, int n);

  // ---- Type 3 fonts of captured glyphs (PdfGlyphs.cc) ----
  void write_type3_font(std::int64_t serial, std::unique_ptr<PDFOBJ> procedure);
  void close_type3_font();
  // Whether the main page content is current (not a glyph definition).
  bool in_main_page() const { return !glyphs_.capturing; }
  const PDF_GLYPH_STATE& glyphs() const { return glyphs_; }
  // ---- patterns and shadings (PdfPatterns.cc) ----
  // The current pattern colour (index 0 fill, 1 stroke): the pattern
  // written once into the current content's scope, then "cs" and "scn".
  void write_pattern_colour(int index);
  // ---- PostScript procedures as PDF functions ----
  // Made only of numbers, booleans and calculator operators (names stand
  // for their values), with procedures only as the operands of if and
  // ifelse.
  static bool is_calculator_procedure(const OBJ& p);
  // Its code "{...}"; empty when it is not a calculator procedure.
  static std::string write_calculator_code(const OBJ& p);
  // Whether p is { function evalfun }: a function dictionary of the PDF
  // input, written by write_function.
  static bool is_function_procedure(const OBJ& p);
  // Grid points per input of a sampled function: 256 for one input, 33
  // for two, 9 for more, fewer while the table would exceed
  // kMaxSampledPoints; 0 when not even two per input fit.
  static int sample_grid_points(int inputs);
  static constexpr double kMaxSampledPoints = 65536;
  // The registered function of `nin` inputs and `nout` outputs, all over
  // [0 1]: calculator code, else sampled; 0 when it cannot be sampled.
  // With `outputs`, always sampled: the results turned by `convert` (when
  // given) into `count` values over `ranges` (low, high each), as a tint
  // transform into a space written in another form needs.
  struct SAMPLED_OUTPUTS {
    int count = 0;
    std::vector<double> ranges;
    std::function<void(const double* results, double* written)> convert;
  };
  std::int32_t procedure_function(const OBJ& proc, int nin, int nout, const SAMPLED_OUTPUTS* outputs = nullptr);
  // The alternate space of a Separation or DeviceN space: its text, its
  // component count in *m, and in *outputs how the tint transform's results
  // are written (a CIE-based alternate may be written converted to Lab).
  std::string alternate_space(const OBJ& alternate, int* m, SAMPLED_OUTPUTS* outputs, bool* sampled);
  // The registered function of a function dictionary of type 0 (its
  // DataSource a string, or a file holding all its samples), 2 or 3, or of
  // an array of them (tint transforms, shadings): stitched parts and array
  // members are written first and referred to, at most MAX_FUNCTION_DEPTH
  // deep (limitcheck).
  std::int32_t write_function(const OBJ& function);
  std::int32_t write_function_at(const OBJ& function, int depth);
  // The registered spot function of a halftone: calculator code, else
  // sampled 33 x 33 over the cell.
  std::int32_t spot_function(const OBJ& proc);

  // ---- state for tests and the work-file parts ----
  PDFFILE& document() { return file_; }
  bool page_started() const override { return page_started_; }
  const PDF_TRACKED_STATE& tracked() const { return tracked_; }
  double user_scale() const { return user_scale_; }
  const MATRIX& device_to_points() const { return dev2pts_; }
  double page_width() const { return page_width_; }
  double page_height() const { return page_height_; }
  PDFOBJ* content() { return content_; }
  const std::filesystem::path& output_name() const { return output_name_; }

  bool update_mode = false;

protected:
  void writer_begin_job() override;
  void writer_end_job() override {}
  void writer_close_output() override;
  void writer_erase_page(double gray) override;
  bool writer_can_cache_glyph(double width, double height) override;
  void writer_begin_glyph(double width, double height) override;
  void writer_end_glyph(int glyph) override;
  void writer_show_glyph(double x, double y, int glyph) override;
  void writer_eofill() override { paint_and_clear(0); }
  void writer_fill() override { paint_and_clear(1); }
  void writer_stroke() override { paint_and_clear(2); }
  // Images (PdfImages.cc).
  void writer_begin_image(IMAGE* image) override;
  void writer_pass_mask_row(int row, const unsigned char* bits) override;
  void writer_pass_row(int row, const unsigned char* samples) override;
  void writer_end_image() override;
  int writer_paint_shading(SHADING* shading) override;
  bool forward_shading() const override { return shading_pattern_id_ == 0; }

private:
  struct PENDING_MESH;
  struct PATTERN_SAVE;
  void write_tiling_pattern(const OBJ& pattern, std::int32_t id);
  void end_tiling_pattern(PATTERN_SAVE& saved);
  void write_shading_pattern(const OBJ& pattern, std::int32_t id);
  PATTERN_SAVE enter_pattern();
  void leave_pattern(PATTERN_SAVE& saved);
  bool pattern_paint_dropped();
  // A shading's space: Separation and DeviceN as their objects (colorants
  // noted), the others as write_colour_space writes them.
  std::string shading_space_text(const OBJ& space, bool flags, int* components);
  // The registered [/Pattern base] space: its resource name or reference;
  // *components the base's.
  std::string pattern_space_text(const OBJ& base, bool as_name, bool flags, int* components);
  // The dictionary entries every shading has; in *lab_colours the space
  // whose mesh colours are to be written as Lab values (null: as they are).
  std::string shading_head(const SHADING& sh, int type, common::Ref<CIESPACE>* lab_colours = nullptr);
  // A shading in a CIE-based space no PDF space expresses: in *objnum the
  // space to write, its ICCBased form when the reader interpolates the
  // colours (`interpolated`, a mesh's) and a profile takes the space, else
  // its Lab form, which the result then names (the colours are converted).
  // Null and *objnum 0 for other spaces.
  common::Ref<CIESPACE> converted_shading_space(const OBJ& space, bool interpolated, std::int32_t* objnum);
  // The [/ICCBased] object of a space only conversion expresses (one per
  // space); 0 for a space one of PDF's calibrated forms expresses.
  std::int32_t icc_space_object(const CIESPACE& space);
  // A shading's function sampled through the conversion of its space to Lab.
  std::int32_t lab_function(FUNCTION& function, const CIESPACE& space);
  std::int32_t finish_mesh();
  void begin_shading_content();
  // What a shading paints counts as any painting does: the page's box
  // (shfill's area; a shading pattern's is its filled path's) and the
  // composite letter.
  void note_shading_marks(const SHADING& sh, bool as_pattern);
  void show(int copies, bool copy);
  // Steps of writer_begin_image (PdfImages.cc).
  std::int32_t choose_lab_samples(const IMAGE& im);
  void write_image_clip(const IMAGE& im);
  std::string image_space_text(const OBJ& space, std::int32_t lab_space);
  void add_sample_entries(const IMAGE& im, const OBJ& space, std::int32_t lab_space);
  void stream_large_image_rows(const IMAGE& im);
  void write_image_objects();
  void paint_and_clear(int kind);
  void create_output_file();
  void setup_page_geometry();
  void reset_page_state();
  const BBOX& clip_bbox();
  void drop_page();
  bool path_touches_clip(int kind);
  void write_stroke_matrix_path();
  void write_docinfo();
  // Glyph bookkeeping at the page's end (written or dropped) and a capture
  // an error left open.
  void glyphs_page_written();
  void glyphs_page_dropped();
  // A fresh glyph state (a new document): the cache forgets its glyphs too.
  void reset_glyph_state();
  // Serials restart from a higher base when the glyph cache forgot its
  // glyphs since the writer last looked.
  void follow_glyph_cache();
  // Glyph definitions are in points: a new device resolution makes new ones.
  void glyphs_follow_geometry();
  void end_aborted_capture(bool force);
  // The page content, state and matrices back; the glyph's procedure.
  std::unique_ptr<PDFOBJ> leave_capture();
  void write_closed_fonts();
  bool write_separation_colour(int index);
  std::int32_t separation_space_object(const OBJ& space, int colorants);
  // The object of a CIE-based space in the file (one per space), and in
  // *kind the form it takes there. For `samples` (an image's, a shading's,
  // an alternate space's) a space only conversion expresses is written in
  // its nearest form, with a warning; undefinedresult where there is none.
  std::int32_t cie_space_object(const CIESPACE& space, bool samples, PDF_CIE_FORM::KIND* kind);
  void write_cie_colour(int index, int family);
  void close_separation_pages();
  void note_colorant(std::string_view name);
  void use_gstate_object(std::int32_t objnum);
  std::int32_t constant_gstate(int which);
  std::string document_name(const std::string& page_file, std::string_view separation) const;

  PDFFILE file_;
  PDFOBJ* content_ = nullptr;
  PDFOBJ* page_dict_ = nullptr;
  PDFOBJ* page_info_ = nullptr;
  PDFOBJ* page_resources_ = nullptr;
  PDFOBJ* docinfo_ = nullptr;
  std::int32_t page_first_number_ = 0;
  bool page_started_ = false;
  bool page_marked_ = false;
  bool in_page_start_ = false;
  double erase_gray_ = 1.0;
  int halftone_serial_ = 0;

  MATRIX pts2dev_, dev2pts_;
  double pts2dev_det_ = 1;
  double user_scale_ = 1;
  double page_width_ = 0, page_height_ = 0;
  BBOX page_clip_box_;
  MATRIX page_offset_;

  PDF_TRACKED_STATE tracked_, clip_block_, glyph_block_;
  PDF_GLYPH_STATE glyphs_;
  bool clip_group_open_ = false;
  PATHREF written_clip_;
  // The clip whose box clip_box_ holds: the box of a large clip is found
  // once, not at every fill under it.
  PATHREF clip_box_path_;
  BBOX clip_box_;
  int written_rule_ = 255;

  BBOX page_box_;      // device space
  BBOX document_box_;  // points
  int process_flags_ = 0;  // 1 Cyan, 2 Magenta, 4 Yellow, 8 Black, 16 DeviceRGB
  bool composite_ = false;
  bool page_soft_mask_ = false;  // an image with a soft mask (not written) is on the page
  // The trim summary: -1 none yet, else the first page's kind and size.
  int trim_kind_ = -1;
  bool trim_mixed_ = false;
  double trim_w_ = 0, trim_h_ = 0;
  std::filesystem::path output_name_;
  std::string input_file_;
  std::int32_t constants_[GS_CONSTANTS] = {};
  SCREEN_VALUES default_screen_;
  bool default_screen_used_ = false;
  std::vector<SCREEN_VALUES> screens_;  // the page's, in first-use order
  std::vector<std::string> used_separations_;  // the page's spot colorants, in first-use order
  // Separation and DeviceN spaces written in this document, by content.
  std::vector<std::pair<std::string, std::int32_t>> space_objects_;
  std::int32_t page_number_ = 0;  // of the page being written, by the output naming
  std::string page_separation_;
  // The /SeparationInfo /Pages array of the plates of one printed page,
  // open while consecutive pages are its plates.
  PDFOBJ* separation_pages_ = nullptr;
  std::int32_t separation_pages_page_ = 0;
  int first_page_index_ = 1;
  std::int32_t update_pages_ = 0;  // "/spdf": the input's page count
  int page_index_ = 1;

  // Patterns: those written into each content's scope (pattern identifier,
  // scope serial: 0 the page, then one per pattern cell written), the
  // tiling patterns whose cells are being written, innermost last.
  std::vector<std::pair<std::int32_t, std::int32_t>> written_patterns_;
  std::vector<std::int32_t> patterns_in_progress_;
  std::int32_t scope_serial_ = 0, current_scope_ = 0;
  bool colours_suppressed_ = false;
  bool box_tracking_off_ = false;
  // The shading pattern being written (0 none) and its shading object.
  std::int32_t shading_pattern_id_ = 0;
  std::int32_t shading_object_ = 0;
  std::unique_ptr<PENDING_MESH> mesh_;
};

PDFWRITER& pdf_writer();

// "/opdf", "/spdf", "/ppdf" (consumed) and "/jpeg", "/nojpeg" (seen).
bool pdfwr_switch(std::string_view word, std::string_view value);
// The reset hook: switches unset, update mode off, no sub-device.
void pdfwr_reset();
void register_pdf_writer();

}  // namespace q5
