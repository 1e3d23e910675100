/*
 * Turns painting operations into PDF pages and groups them into output documents. A paint goes
 * through paint_path, which checks visibility against the clip, starts the page and its output
 * file on the first visible mark, and then writes only the halftone, transfer, colour, line and
 * clip settings that differ from tracked_ before writing the path. show names the document, and
 * finish_page writes the page's objects, its information object and its entry in the document
 * information object; writer_close_output then closes that object and the catalog. In update mode
 * (/spdf) the page dictionary, resources and content are left out, and only page information
 * objects matched one to one to an input PDF are written. Cached object numbers for constant
 * graphics states, colour spaces and glyphs belong to one file and are cleared with it.
 */
#include "q5/devices/pdfwriter/PdfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/OutputNaming.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/page/PdfNames.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/preview/PreviewFile.h"
#include "q5/devices/preview/PreviewWriter.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/color/Transfer.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

// The one writer instance: pdf_writer(), the switch handler and the reset hook all work on it, so
// its state lasts from one job to the next.
PDFWRITER the_pdf_writer;

// Given to register_switch_handler in register_pdf_writer.
constexpr int PDFWR_SWITCH_PRIORITY = 3000;
constexpr int PDFWR_RESET_PRIORITY = 3600;
constexpr int GRAY_TRANSFER = 3;

// Every number in the content and dictionary text goes through format_number, so one value is
// always spelled the same way.
std::string writer_num(double x) { return format_number(x); }

// A coordinate rounded to 0.001 point.
double writer_round3(double v) { return std::floor(v * 1000 + 0.5) * 0.001; }

// Two paths are the same when their nodes match one for one in kind and coordinates; two null
// paths match through the pointer test. A path that is a prefix of the other does not match,
// because one cursor is still non-null when the loop ends.
bool same_path(const PATH* a, const PATH* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const PATHNODE* p = a->tail;
  const PATHNODE* q = b->tail;
  for (; p && q; p = p->next, q = q->next)
    if (p->kind != q->kind || p->x != q->x || p->y != q->y) return false;
  // Both cursors must run out together: for example, a four-node path and the same path with a
  // fifth node give false.
  return !p && !q;
}

// A trapezoid sink that records only whether sweep_paths produced any area; path_touches_clip uses
// it when an exact test is wanted.
struct FOUND_SINK {
  bool found = false;
  static void emit(void* context, const TRAPEZOID&) { static_cast<FOUND_SINK*>(context)->found = true; }
};

}  // namespace

PDFWRITER& pdf_writer() { return the_pdf_writer; }

// ---- job, files and the document ----

void PDFWRITER::writer_begin_job() {
  // Called at job start. It clears the page flags, the erase colour and the trim summary, so that
  // nothing from an earlier job reaches this one.
  page_started_ = page_marked_ = false;
  halftone_serial_ = 0;
  erase_gray_ = 1.0;
  page_index_ = 1;
  // When the trim finder only reports a box, the selection ends at page 1.
  if (trim_finder.get_box_only) page_selection.to = 1;
  // -1 means no page's trim has been seen yet. finish_page takes the first page's kind and size as
  // the reference and compares later pages with it.
  trim_kind_ = -1;
  trim_mixed_ = false;
  reset_page_state();
  // The glyph cache is kept while a document is still open, because its entries name objects of
  // that open file.
  if (!file_.is_open()) reset_glyph_state();
  page_box_.set_empty();
  document_box_.set_empty();
  setup_page_geometry();
  // statusdict is only written when it is a dictionary.
  if (roots.statusdict.objtype() == DICT) dict_put(roots.statusdict, name_obj("outputtype"), name_obj("PDF"), NEED_WRITE);
}

void PDFWRITER::begin_file(int index, const char* name) {
  // The first input file's screen becomes the default. write_halftone writes a screen equal to it
  // as the /Default halftone and lists it as "0 0" in /ScreenList.
  if (index == 1) default_screen_ = current_screen();
  if (!name) return;
  std::error_code ec;
  // The input is recorded as an absolute path when it can be made one, and as given when it
  // cannot. write_docinfo writes it as /InputFile.
  const std::filesystem::path p = std::filesystem::absolute(name, ec);
  input_file_ = ec ? std::string(name) : p.string();
}

void PDFWRITER::create_output_file() {
  trim_kind_ = -1;
  trim_mixed_ = false;
  // The output goes next to the base name the driver gives, or to "out" in the current directory;
  // a base with no folder part uses ".".
  const std::filesystem::path base = driver_flags.output_base_name.empty()
                                         ? std::filesystem::current_path() / "out"
                                         : std::filesystem::path(driver_flags.output_base_name);
  const std::filesystem::path folder = base.parent_path().empty() ? "." : base.parent_path();
  PDF_UPDATE_BASE update;
  if (update_mode) {
    // The hook fills update with the input PDF's facts. Its result is negative for an input that
    // cannot be updated, 0 for no PDF input, and positive otherwise; without a hook the result is
    // 0.
    const int r = pdf_update_base_hook ? pdf_update_base_hook(&update) : 0;
    if (r < 0) console_error("Jelszavas PDF!");
    // An update needs a PDF to update: without one it would claim object 1
    // and a /Root of 0 in a file that belongs to nothing.
    if (r == 0) out_printf("%%%% /spdf needs PDF input\n");
    // The update's page information is matched to the input's pages one
    // to one, so every input page must be written, each once: a page
    // selection or dropped empty pages would give a page another's facts.
    bool every_page = !writer_switches.skip_empty;
    // Checks the selectable pages of the input one by one and stops at the first skipped one. The
    // limit is the smaller of the input's page count and LAST_SELECTABLE_PAGE.
    for (int n = 1; every_page && n <= std::min(update.pages, LAST_SELECTABLE_PAGE); ++n) every_page = !page_skipped(n);
    if (r > 0 && !every_page) out_printf("%%%% /spdf writes every page of the input: no page selection or /noempty\n");
    // Any failed condition refuses the file with the same message and ioerror that a failed
    // temporary file gives.
    if (r <= 0 || !every_page) {
      err_printf("Cannot create output file: %s\n", (folder / "$pdf000$.$$$").c_str());
      raise_ioerror();
    }
    // Remembered so that write_docinfo can compare it with the number of pages actually written.
    update_pages_ = update.pages;
  }
  // The document is built in a temporary file in the output folder and is only closed under its
  // final name in write_docinfo.
  std::optional<TEMP_OUTPUT> temp = create_temp_output(folder);
  if (!temp) {
    err_printf("Cannot create output file: %s\n", (folder / "$pdf000$.$$$").c_str());
    raise_ioerror();
  }
  // The update facts reach the file only in update mode.
  file_.open(std::move(*temp), update_mode ? &update : nullptr);
  // constants_ holds the object numbers of the constant graphics-state objects of constant_gstate;
  // 0 means not yet written to this file. Numbers from an earlier file must not be reused.
  std::fill(std::begin(constants_), std::end(constants_), 0);
  // The colour space cache maps a key to an object number in this file, so it starts empty with
  // each file.
  space_objects_.clear();
  separation_pages_ = nullptr;
  reset_glyph_state();
  first_page_index_ = page_index_;
  document_box_.set_empty();
  // The document information object stays open until close: each finished page appends its
  // information reference, page number and plate string, and write_docinfo closes the array.
  docinfo_ = file_.new_object();
  docinfo_->put("<</Pages[");
  // Stays empty until show names a selected page; write_docinfo abandons a file whose name is
  // still empty.
  output_name_.clear();
}

// Removes the page number part of a page's file name, and the separation part when the name holds
// it, keeping the extension. For example, with separation "Cyan", "dir/job.3.Cyan.pdf" loses
// ".pdf", then ".Cyan", then ".3", and gives "dir/job.pdf".
std::string PDFWRITER::document_name(const std::string& page_file, std::string_view separation) const {
  // Every page of a document names the same file: the page number part of
  // the page's name is cut, and the separation part where the name holds
  // one (the start-up naming leaves a plate taken from the page's own
  // comments out of the name).
  const std::size_t slash = page_file.rfind('/');
  // Only dots after the last slash count, so a dot in a folder name is never taken as an extension
  // or a page part.
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = page_file;
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || dot < name_start ? "" : name.substr(dot);
  const auto cut_part = [&] {
    const std::size_t d = name.rfind('.');
    // Nothing is cut when there is no dot in the file name or the dot is its first character, so
    // ".pdf" alone keeps its name.
    if (d == std::string::npos || d < name_start || d == name_start) return false;
    name.erase(d);
    return true;
  };
  // A name without a cuttable part comes back as it was, for example "out" stays "out".
  if (!cut_part()) return name + ext;
  const std::string separation_part = "." + std::string(separation);
  // The size test keeps at least one character before the separation part, so a name that is only
  // ".Cyan" is not emptied.
  if (!separation.empty() && name.size() > name_start + separation_part.size() && name.ends_with(separation_part))
    name.erase(name.size() - separation_part.size());
  // The second cut removes the page number part; when the name has no further dot, it leaves the
  // name as it is.
  cut_part();
  return name + ext;
}

void PDFWRITER::writer_close_output() {
  if (!file_.is_open()) return;
  // The cached glyphs name definitions of this document: the next document
  // captures them again, whether or not this one closes cleanly.
  struct FORGET_GLYPHS {
    // The destructor clears the glyph cache when this function leaves, so the cache is cleared
    // even when write_docinfo throws.
    PDFWRITER& w;
    ~FORGET_GLYPHS() { w.reset_glyph_state(); }
  } forget{*this};
  write_docinfo();
}

void PDFWRITER::write_docinfo() {
  if (output_name_.empty()) {
    // No selected page was written: no file.
    file_.abandon();
    return;
  }
  // In update mode the written pages must match the input's pages in number, because the update's
  // page facts are matched by position. On a mismatch the temporary file is dropped and nothing is
  // written.
  if (update_mode && file_.page_count != update_pages_) {
    err_printf("/spdf wrote %d pages for an input of %d: no update written\n", static_cast<int>(file_.page_count),
               static_cast<int>(update_pages_));
    file_.abandon();
    docinfo_ = nullptr;
    return;
  }
  // The open separation array, the Type 3 font and the closed fonts are written before the catalog
  // closes the file, so every reference the pages make is resolved.
  close_separation_pages();
  close_type3_font();
  write_closed_fonts();
  PDFOBJ* d = docinfo_;
  d->put("]\r\n/InputFile");
  // An input path of 1024 bytes or more is replaced by its file-name part, and the string is then
  // cut to at most 1023 bytes.
  const std::string& in = input_file_.size() < 1024 ? input_file_ : std::string(file_name_part(input_file_));
  write_pdf_string(reinterpret_cast<const unsigned char*>(in.data()), std::min<std::size_t>(in.size(), 1023), d);
  d->put("\r\n/BBox[");
  if (document_box_.is_empty()) {
    d->put("0 0 0 0 ");
  } else {
    for (double v : {document_box_.llx, document_box_.lly, document_box_.urx, document_box_.ury}) write_number(v, d);
  }
  d->put("]\r\n/TrimInfo");
  // "(mixed)" when pages disagreed, "(none)" when no page had a trim kind above 0, otherwise the
  // first page's trim width and height.
  if (trim_mixed_)
    d->put("(mixed)\r\n");
  else if (trim_kind_ <= 0)
    d->put("(none)\r\n");
  else
    d->put("[" + writer_num(trim_w_) + " " + writer_num(trim_h_) + " ]\r\n");
  // /Count is the number of pages written to this file, not the number of pages in the job.
  d->put("/Count " + std::to_string(file_.page_count) + "\r\n>>\r\n");
  // The replacement check comes before the catalog closes the file under output_name_, and the
  // written note comes after it.
  check_output_replacement(output_name_.string());
  file_.close_catalog("/WQ5DocInfo " + std::to_string(d->objnum) + " 0 R\r\n", output_name_);
  note_output_written(output_name_.string());
  docinfo_ = nullptr;
}

// ---- page geometry and state ----

void PDFWRITER::setup_page_geometry() {
  // A missing or non-positive resolution counts as 72 per inch, so device units are then points.
  const double xres = geometry.resolution_x > 0 ? geometry.resolution_x : 72;
  const double yres = geometry.resolution_y > 0 ? geometry.resolution_y : 72;
  const PAGE_BOX box = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
  // pts2dev_ scales points to device pixels and turns y downward from box.ury. dev2pts_ is its
  // inverse: at 300 per inch with ury 3300, device (0, 3300) maps to 3300·72/300 − 3300·72/300 = 0
  // points.
  pts2dev_ = MATRIX{xres / 72, 0, 0, -yres / 72, 0, box.ury};
  dev2pts_ = MATRIX{72 / xres, 0, 0, -72 / yres, 0, box.ury * 72 / yres};
  // write_line_params divides the CTM's determinant by this value to find the user scale of line
  // widths.
  pts2dev_det_ = matrix_determinant(pts2dev_);
  // The media box in points, taken from the device page box: 2550 pixels at 300 per inch give 612
  // points.
  page_width_ = (box.urx - box.llx) * 72 / xres;
  page_height_ = (box.ury - box.lly) * 72 / yres;
  page_clip_box_.set_empty();
  // The page clip box is only set when a clip path with nodes exists. An empty box means page
  // marks are not clamped in finish_page and not cut in add_to_page_box.
  if (gstate.clip && gstate.clip->tail) page_clip_box_ = clip_bbox();
  // Identity until begin_pdf_page sets it from the CTM.
  page_offset_ = MATRIX{};
  glyphs_follow_geometry();
}

const BBOX& PDFWRITER::clip_bbox() {
  // The held reference keeps the path unchanged: a change copies it.
  if (clip_box_path_.get() != gstate.clip.get()) {
    // Keyed on pointer identity, so a new clip object, even an equal one, recomputes the exact
    // box.
    clip_box_path_ = gstate.clip;
    clip_box_ = path_bbox_exact(gstate.clip->tail);
  }
  return clip_box_;
}

void PDFWRITER::reset_page_state() {
  // Default tracked values make the next page write its colours, line parameters, halftone and
  // transfer again, because a new content stream starts from PDF defaults.
  tracked_ = PDF_TRACKED_STATE{};
  clip_block_ = tracked_;
  clip_group_open_ = false;
  written_clip_.reset();
  clip_box_path_.reset();
  // 255 matches neither written rule (0 nonzero, 1 even-odd), so the next write_clip always writes
  // a clip.
  written_rule_ = 255;
  composite_ = false;
  page_soft_mask_ = false;
  process_flags_ = 0;
  default_screen_used_ = false;
  screens_.clear();
  used_separations_.clear();
  // -1 means no font is selected yet in the new content.
  glyphs_.current_font = -1;
  file_.reset_scope();
  written_patterns_.clear();
  current_scope_ = 0;
}

void PDFWRITER::begin_page() {
  // A call during a started page, or from inside PSBeginPage, only marks the page, so nested
  // paints do not start a second page.
  if (page_started_ || in_page_start_) {
    page_marked_ = true;
    return;
  }
  in_page_start_ = true;
  struct CLEAR {
    bool& flag;
    ~CLEAR() { flag = false; }
  } clear{in_page_start_};
  page_box_.set_empty();
  if (!file_.is_open()) create_output_file();
  // Every object the page creates is numbered from here on; drop_page frees all numbers at or
  // above this one.
  page_first_number_ = file_.next_number();
  page_info_ = file_.new_object();
  page_info_->put("<<");
  // Update mode writes only the page information object; the page dictionary, its resources and
  // its content are not created.
  if (!update_mode) {
    page_dict_ = file_.new_object();
    page_resources_ = file_.new_object();
    content_ = file_.new_stream_object();
    page_dict_->put("<</Type/Page\r\n/Parent " + std::to_string(file_.page_tree->objnum) + " 0 R\r\n/Resources " +
                    std::to_string(page_resources_->objnum) + " 0 R\r\n/Contents " +
                    std::to_string(content_->objnum) + " 0 R\r\n/MediaBox[0 0 ");
    write_number(page_width_, page_dict_);
    write_number(page_height_, page_dict_);
    page_dict_->put("]\r\n");
    page_resources_->put("<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]\r\n");
  }
  // Started before PSBeginPage runs, so that marks it makes join this page
  // instead of starting another.
  page_started_ = page_marked_ = true;
  reset_page_state();
  // The paint that started the page goes on after PSBeginPage with its own
  // path, colour and clip, whatever the procedure changed.
  PROCEDURE_FENCE fence;
  run_pagedevice_proc("PSBeginPage");
  fence.leave();
}

void PDFWRITER::drop_page() {
  // Nothing of the page is completed or referenced: its objects become
  // free entries, and equal objects later are not merged into them.
  glyphs_page_dropped();
  file_.drop_from(page_first_number_);
  // Cached constant graphics-state objects made during the dropped page are forgotten, so
  // constant_gstate writes them again for a later page.
  for (std::int32_t& n : constants_)
    if (n >= page_first_number_) n = 0;
  // Colour space objects made during the dropped page are removed from the cache for the same
  // reason.
  std::erase_if(space_objects_, [&](const auto& e) { return e.second >= page_first_number_; });
  content_ = page_dict_ = page_info_ = page_resources_ = nullptr;
  page_started_ = page_marked_ = false;
  reset_page_state();
}

void PDFWRITER::writer_erase_page(double gray) {
  // Erasing discards a page in progress: the trim search starts over, the geometry is read again,
  // and a started page's objects are freed.
  end_aborted_capture(false);
  if (trim_finder.search) trim_reset();
  erase_gray_ = gray;
  setup_page_geometry();
  page_box_.set_empty();
  // Only a started page has objects to free; an unstarted one has only the cleared flags.
  if (page_started_) drop_page();
  process_flags_ = 0;
}

void PDFWRITER::show(int copies, bool copy) {
  // A page is written when it was marked, or when empty pages are kept; an unmarked page under
  // /noempty goes to erase_page.
  if (page_marked_ || !writer_switches.skip_empty) {
    if (!page_started_) {
      begin_page();
      // A fresh page whose erase colour is not white gets a rectangle of that gray over the whole
      // media box, with the current halftone written first.
      if (erase_gray_ != 1.0) {
        write_halftone();
        write_content_line(writer_num(erase_gray_) + " g 0 0 " + writer_num(page_width_) + " " + writer_num(page_height_) + " re f");
      }
    }
    // A page outside the selection is not written: it goes on to erase_page like an empty page.
    if (!current_page_skipped()) {
      // The update file takes the ".pdu" extension, the normal output ".pdf".
      const OUTPUT_NAME name = make_output_name(update_mode ? ".pdu" : ".pdf", std::nullopt);
      output_name_ = document_name(name.file, name.separation);
      // The operator's naming gave the page's name; the document's name is
      // the operator's only where the page's plate, which the job chooses,
      // cut nothing more from it.
      const bool operators = name.operators && output_name_ == document_name(name.file, "");
      // A refused name (the input itself, say, when a PDF is converted
      // beside itself) leaves no document: the input is kept and nothing
      // is written.
      try {
        check_output_target(output_name_.string(), document_name(name.standard, ""), operators);
      } catch (...) {
        output_name_.clear();
        file_.abandon();
        throw;
      }
      // The document's name is published for page naming before PSEndPage runs.
      page_naming.output_file = output_name_.string();
      page_number_ = name.page;
      page_separation_ = name.separation;
      hand_page_on(copies, copy);
      close_clip_group();
      run_pagedevice_proc("PSEndPage");
      finish_page();
      return;
    }
  }
  erase_page(erase_gray_);
}

void PDFWRITER::put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) {
  // 1 gray; 3 CMYK pixels to be filed as RGB; 4 CMYK.
  int components = 1;
  const char* space = "DeviceGray";
  if (samples == 3) {
    components = 3;
    space = "DeviceRGB";
  } else if (samples == 4) {
    components = 4;
    space = "DeviceCMYK";
  } else if (samples != 1) {
    out_printf("!!! samples: %d !!!\n", samples);
  }
  // The host gets the page with its rows, shown as the preview writer
  // shows them.
  host_preview_page(pixels, width, height, stride, samples);
  if (!page_info_ || !pixels || width <= 0 || height <= 0) return;
  // The setting itself is raised to at least 32, so the smallest preview level is never below 32
  // pixels on both sides.
  std::int32_t& min_dim = program_settings.MinMIPDim;
  if (min_dim < 32) min_dim = 32;
  // Each level is stored with tightly packed rows: the source's stride is dropped, and CMYK rows
  // given as 3 samples are converted to RGB.
  const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  std::vector<std::uint8_t> level(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* source = pixels + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    std::uint8_t* target = level.data() + row * static_cast<std::size_t>(y);
    if (samples == 3)
      pvw_cmyk_to_rgb(target, source, width);
    else
      std::memcpy(target, source, row);
  }
  page_info_->put("/Preview[");
  // Writes a pyramid of preview images, halving with rounding up until both next sides fall below
  // the minimum. For example, 100×60 with minimum 32 writes 100×60, then 50×30, and stops because
  // 25×15 is below on both sides.
  for (int w = width, h = height;;) {
    PDFOBJ* image = file_.new_stream_object();
    *image->dict() += "/Subtype/Image\r\n/Width " + std::to_string(w) + "\r\n/Height " + std::to_string(h) +
                      "\r\n/BitsPerComponent 8\r\n/ColorSpace/" + space + "\r\n";
    // The stream length is taken exactly from the raw samples.
    image->exact_length = true;
    image->buffer().assign(level.begin(), level.end());
    page_info_->put(" " + std::to_string(image->objnum) + " 0 R");
    file_.write_object(image);
    const int next_w = (w + 1) / 2, next_h = (h + 1) / 2;
    if (next_w < min_dim && next_h < min_dim) break;
    level = halve_raster(level, w, h, components);
    w = next_w;
    h = next_h;
  }
  page_info_->put("]\r\n");
}

void PDFWRITER::begin_pdf_page() {
  MATRIX m;
  // ctm × dev2pts_ maps user space to points; its inverse, kept as page_offset_, maps page points
  // back to user space and is written as /PageOffset.
  matrix_multiply(gstate.ctm, dev2pts_, m);
  matrix_invert(m, page_offset_);
}

void PDFWRITER::finish_page() {
  end_aborted_capture(false);
  if (!page_started_) return;
  page_started_ = page_marked_ = false;
  // An open clip group is closed here so that the content's q and Q balance before the stream is
  // written.
  close_clip_group();
  BBOX points;
  // The marked area is clamped corner by corner into the page clip box, turned into points, and
  // added to the document's box.
  if (!page_box_.is_empty()) {
    BBOX b = page_box_;
    if (!page_clip_box_.is_empty()) {
      page_clip_box_.clamp_point(b.llx, b.lly);
      page_clip_box_.clamp_point(b.urx, b.ury);
    }
    points = transform_bbox(dev2pts_, b);
    document_box_.add_box(points);
  }
  PDFOBJ* info = page_info_;
  info->put("/ScreenList[");
  // Each distinct screen the page used is listed as a frequency and angle pair; the default screen
  // appears once as "0 0".
  for (const SCREEN_VALUES& sv : screens_) {
    write_number(sv.frequency, info);
    write_number(sv.angle, info);
  }
  if (default_screen_used_) info->put("0 0 ");
  info->put("]\r\n/PageSize[");
  write_number(page_width_, info);
  write_number(page_height_, info);
  info->put("]\r\n/PageOffset[");
  for (double v : {page_offset_.a, page_offset_.b, page_offset_.c, page_offset_.d, page_offset_.tx, page_offset_.ty})
    write_number(v, info);
  info->put("]\r\n/BBox[");
  if (points.is_empty()) {
    info->put("0 0 0 0 ");
  } else {
    for (double v : {points.llx, points.lly, points.urx, points.ury}) write_number(v, info);
  }
  info->put("]\r\n");
  // Each page's trim kind and box are written. The first page sets the reference; a later page
  // with another kind, or a width or height off by more than 0.01, makes the document mixed. For
  // example, 595×842 against 595.005×842 stays unmixed.
  if (trim_finder.search) {
    BBOX trim;
    const int kind = trim_get_box(trim);
    if (kind == TRIM_NONE) trim = BBOX{0, 0, 0, 0};
    info->put("/TrimInfo[" + std::to_string(kind) + " ");
    for (double v : {trim.llx, trim.lly, trim.urx, trim.ury}) write_number(v, info);
    info->put("]\r\n");
    const double w = trim.urx - trim.llx, h = trim.ury - trim.lly;
    if (trim_kind_ < 0) {
      trim_kind_ = kind;
      trim_w_ = w;
      trim_h_ = h;
    } else if (kind != trim_kind_ || std::fabs(w - trim_w_) > 0.01 || std::fabs(h - trim_h_) > 0.01) {
      trim_mixed_ = true;
    }
  }
  // /Transparency is written when the page used a soft mask or when the input hook reports
  // transparency.
  if (page_soft_mask_ || (pdf_input_transparency && pdf_input_transparency())) info->put("/Transparency true");
  // Index i matches bit i of process_flags_: bits 0 to 3 are the CMYK process plates, and bit 4 is
  // RGB.
  static const char* const process_names[] = {"Cyan", "Magenta", "Yellow", "Black", "DeviceRGB"};
  if (process_flags_ != 0 || !used_separations_.empty()) {
    info->put("/UsedSeparations[");
    for (const std::string& name : used_separations_) {
      info->put("/");
      write_pdf_name(name, info);
    }
    // A process colour that is also in used_separations_ under its name is not listed twice.
    for (int i = 0; i < 5; ++i) {
      const bool listed = std::find(used_separations_.begin(), used_separations_.end(), process_names[i]) !=
                          used_separations_.end();
      if ((process_flags_ & (1 << i)) && !listed) info->put(std::string("/") + process_names[i]);
    }
    info->put("]");
  }
  info->put(">>\r\n");
  // Taken before the count is increased, so it is the page's zero-based index, which the page
  // labels need.
  const std::int32_t page_index_in_document = file_.page_count;
  if (!update_mode) {
    file_.write_resources(page_resources_);
    page_resources_->put(">>\r\n");
    file_.page_tree->put(" " + std::to_string(page_dict_->objnum) + " 0 R");
    PDFOBJ* labels = file_.page_labels;
    // Decimal labels that start at the job's page number, with a "plate: " prefix on separation
    // pages.
    labels->put(std::to_string(page_index_in_document) + "<</S/D");
    if (!page_separation_.empty()) {
      labels->put("/P");
      const std::string prefix = page_separation_ + ": ";
      write_pdf_string(reinterpret_cast<const unsigned char*>(prefix.data()), std::min<std::size_t>(prefix.size(), 1023),
                       labels);
    }
    labels->put("/St " + std::to_string(page_number_) + ">>\r\n");
    if (!page_separation_.empty()) {
      // The plates of one printed page share one array of their pages.
      if (!separation_pages_ || separation_pages_page_ != page_number_) {
        close_separation_pages();
        separation_pages_ = file_.new_object();
        separation_pages_->put("[");
        separation_pages_page_ = page_number_;
      }
      separation_pages_->put(" " + std::to_string(page_dict_->objnum) + " 0 R");
      page_dict_->put("/SeparationInfo<</Pages " + std::to_string(separation_pages_->objnum) +
                      " 0 R/DeviceColorant/");
      write_pdf_name(page_separation_, page_dict_);
      page_dict_->put(">>");
    } else {
      close_separation_pages();
    }
    page_dict_->put(">>\r\n");
    // The page is complete: its objects go out now, so a long job holds
    // one page in memory, not the whole document.
    file_.write_object(content_);
    file_.write_object(page_resources_);
    file_.write_object(page_dict_);
  }
  // The information object is written in both modes; in update mode it is all that a page
  // produces.
  file_.write_object(info);
  ++file_.page_count;
  // The document entry of each page holds its information reference, its page number and a string
  // of "C" or "S" followed by the plate name.
  docinfo_->put(" " + std::to_string(info->objnum) + " 0 R " + std::to_string(page_number_) + " ");
  // "C" when any paint made the page composite (non-neutral process or special colours), "S"
  // otherwise.
  const std::string letter = (composite_ ? "C" : "S") + page_separation_;
  write_pdf_string(reinterpret_cast<const unsigned char*>(letter.data()), std::min<std::size_t>(letter.size(), 1023),
                   docinfo_);
  // Tracked state is cleared and the object pointers are nulled, so later content calls write
  // nothing until begin_page.
  reset_page_state();
  content_ = page_dict_ = page_info_ = page_resources_ = nullptr;
  glyphs_page_written();
  ++page_index_;
}

void PDFWRITER::close_separation_pages() {
  // The array is written only once, after its last plate's page has been added.
  if (!separation_pages_) return;
  separation_pages_->put("]\r\n");
  file_.write_object(separation_pages_);
  separation_pages_ = nullptr;
}

void PDFWRITER::set_screen(int, SCREEN* cell) {
  // Any screen change forces the halftone to be checked again at the next paint.
  new_halftone();
  if (cell && release_screen_cell) release_screen_cell(cell);
}

// ---- content ----

void PDFWRITER::write_content_line(std::string_view text) {
  // In update mode, or outside a page, content lines are dropped; the tracking around them still
  // runs.
  if (update_mode || !content_) return;
  content_->put(text);
  content_->put("\r\n");
}

void PDFWRITER::open_clip_group() {
  // At most one q is open at a time.
  if (clip_group_open_) return;
  clip_group_open_ = true;
  // PDF's Q restores the graphics state saved by q, so the tracked state saved here is what the
  // content holds after Q; close_clip_group returns to it.
  clip_block_ = tracked_;
  write_content_line("q");
}

void PDFWRITER::close_clip_group() {
  // Closing also forgets the written clip, so the next paint writes its clip inside a new group.
  if (!clip_group_open_) return;
  clip_group_open_ = false;
  written_clip_.reset();
  written_rule_ = 255;
  tracked_ = clip_block_;
  write_content_line("Q");
  clip_block_ = PDF_TRACKED_STATE{};
}

void PDFWRITER::check_clip() {
  if (!clip_group_open_) return;
  // Clip rule 2 is written as even-odd (1); every other rule is written as nonzero (0).
  const int rule = gstate.clip_rule == 2 ? 1 : 0;
  if (rule != written_rule_ || !same_path(gstate.clip.get(), written_clip_.get())) close_clip_group();
}

void PDFWRITER::write_clip() {
  const int rule = gstate.clip_rule == 2 ? 1 : 0;
  // An unchanged clip and rule write nothing. A changed clip inside a group was already closed by
  // check_clip, because a PDF clip can only shrink inside its q.
  if (rule == written_rule_ && same_path(gstate.clip.get(), written_clip_.get())) return;
  // The clip is written inside q, so that close_clip_group can undo it with Q.
  open_clip_group();
  write_path(gstate.clip.get(), dev2pts_, false);
  write_content_line(rule == 1 ? "W* n" : "W n");
  written_clip_ = gstate.clip;
  written_rule_ = rule;
}

void PDFWRITER::write_path(const PATH* path, const MATRIX& m, bool stroke) {
  // The path text is appended straight to the content buffer. Points are transformed by m and
  // rounded to 0.001.
  if (update_mode || !content_ || !path) return;
  std::string& out = content_->buffer();
  auto point = [&](const PATHNODE* n) {
    const POINT p = matrix_transform_point(m, n->x, n->y);
    return POINT{writer_round3(p.x), writer_round3(p.y)};
  };
  auto put_point = [&](POINT p) {
    out += format_number(p.x);
    out += ' ';
    out += format_number(p.y);
    out += ' ';
  };
  POINT start{0, 0};
  bool first_segment = true;
  // Only the last of several consecutive movetos is written, since a bare moveto draws nothing.
  for (const PATHNODE* n = path->tail; n; n = n->next) {
    switch (n->kind) {
      case PK_MOVETO:
        if (n->next && n->next->kind == PK_MOVETO) break;
        start = point(n);
        put_point(start);
        out += "m\r\n";
        first_segment = true;
        break;
      // The two control points are written without an operator; the endpoint node adds "c".
      case PK_CURVE1:
      case PK_CURVE2:
        put_point(point(n));
        break;
      case PK_CURVE3:
        put_point(point(n));
        out += "c\r\n";
        first_segment = false;
        break;
      case PK_CLOSE:
        // A close is written for strokes, or when drawing follows in the same subpath. For fills,
        // a close at the end or before a moveto is left out, because a fill closes its subpaths
        // anyway.
        if (stroke || (n->next && n->next->kind != PK_MOVETO)) out += "h\r\n";
        first_segment = true;
        break;
      default: {
        const POINT p = point(n);
        // The line back to the start before a closepath: the "h" draws it,
        // and writing it too would give the stroke a join there.
        const bool closing = stroke && n->next && n->next->kind == PK_CLOSE && !first_segment &&
                             std::fabs(p.x - start.x) <= 0.001 && std::fabs(p.y - start.y) <= 0.001;
        // The closing line is kept as a PDF comment: "% 0 0 l" for a square from 0 0 whose last
        // line returns to within 0.001 of its start.
        if (closing) out += "% ";
        put_point(p);
        out += "l\r\n";
        first_segment = false;
      }
    }
  }
}

bool PDFWRITER::paint_is_invisible(int) {
  // The answer is cached per colour id; an id of -1 is never taken from the cache.
  const std::int32_t id = dcolor_id(gstate.color);
  if (id != -1 && id == tracked_.visibility_id) return tracked_.invisible;
  const COLOR_FAMILIES& f = color_families();
  const std::int32_t family = dcolor_family(gstate.color);
  // A component is invisible when, after the gray transfer, it lands within 0.001 of the erase
  // gray. CMYK components are compared as 1 − t, so CMYK 0 0 0 0 on a white page gives 1 and
  // counts as invisible.
  auto near_erase = [&](double x, bool additive) {
    const double t = transfer_map(gstate, GRAY_TRANSFER, x);
    return std::fabs((additive ? t : 1 - t) - erase_gray_) <= 0.001;
  };
  bool invisible = false;
  // Pattern paint, and colours of any other family, never count as invisible.
  if (gstate.pattern_kind != 0) {
    invisible = false;
  } else if (family == f.gray) {
    invisible = near_erase(dcolor_value(gstate.color, 0), true);
  } else if (family == f.rgb) {
    invisible = true;
    for (int i = 0; i < 3; ++i) invisible = invisible && near_erase(dcolor_value(gstate.color, i), true);
  } else if (family == f.cmyk) {
    invisible = true;
    for (int i = 0; i < 4; ++i) invisible = invisible && near_erase(dcolor_value(gstate.color, i), false);
  }
  tracked_.visibility_id = id;
  tracked_.invisible = invisible;
  return invisible;
}

void PDFWRITER::add_to_page_box(const BBOX& device_box) {
  if (box_tracking_off_) return;  // a pattern cell's marks
  // The box is cut to the exact clip box when a page clip exists, so marks outside the clip do not
  // widen the page box.
  BBOX b = device_box;
  if (!page_clip_box_.is_empty() && gstate.clip && gstate.clip->tail) {
    const BBOX clip = clip_bbox();
    b.llx = std::max(b.llx, clip.llx);
    b.lly = std::max(b.lly, clip.lly);
    b.urx = std::min(b.urx, clip.urx);
    b.ury = std::min(b.ury, clip.ury);
  }
  page_box_.add_box(b);
}

void PDFWRITER::set_paint_colour(int index) {
  // A glyph takes the fill colour it is shown in.
  if (!in_main_page()) return;
  if (colours_suppressed_) return;  // an uncoloured pattern's cell
  if (gstate.pattern_kind != 0) {
    write_pattern_colour(index);
    return;
  }
  const std::int32_t id = dcolor_id(gstate.color);
  // Index 0 is fill and 1 is stroke; each is tracked by colour id, so a repeated colour writes
  // nothing.
  if (id != -1 && id == tracked_.colour_id[index]) return;
  // Tracked once written: a colour refused here is tried again at the next
  // paint instead of being taken for the one in the content.
  tracked_.colour_id[index] = -1;
  // A Separation or DeviceN colour that special_space_object accepts is written through its own
  // space; a false result falls back to the device colours below.
  if (gstate.separation && write_separation_colour(index)) {
    tracked_.colour_id[index] = id;
    return;
  }
  // A device colour operator also sets the colour space, so the special space's key no longer
  // matches the content.
  tracked_.space_key[index].clear();
  const COLOR_FAMILIES& f = color_families();
  const std::int32_t family = dcolor_family(gstate.color);
  const bool fill = index == 0;
  if (family == f.cie_a || family == f.cie_abc || family == f.cie_def || family == f.cie_defg) {
    write_cie_colour(index, family);
    tracked_.colour_id[index] = id;
    return;
  }
  // ICC colours are refused with undefinedresult.
  if (family == f.icc) raise_undefinedresult();
  std::string line;
  auto components = [&](std::initializer_list<double> values) {
    for (double v : values) line += writer_num(v) + " ";
  };
  if (family == f.gray) {
    const double g = dcolor_value(gstate.color, 0);
    components({g});
    line += fill ? "g" : "G";
    // Non-white gray is ink on the black plate (bit 3).
    if (g != 1) process_flags_ |= 8;
  } else if (family == f.rgb) {
    const double r = dcolor_value(gstate.color, 0), g = dcolor_value(gstate.color, 1),
                 b = dcolor_value(gstate.color, 2);
    components({r, g, b});
    line += fill ? "rg" : "RG";
    // Only non-neutral RGB counts as composite; for example 0.5 0.5 0.5 sets no flag.
    if (r != g || g != b) {
      composite_ = true;
      process_flags_ |= 16;
    }
  } else if (family == f.cmyk || gstate.process_colormodel == f.cmyk) {
    // Device CMYK, and until their own spaces are written, other colours
    // as the CMYK device would paint them.
    CMYK_VALUE v{};
    if (family == f.cmyk) {
      v = {dcolor_value(gstate.color, 0), dcolor_value(gstate.color, 1), dcolor_value(gstate.color, 2),
           dcolor_value(gstate.color, 3)};
    } else {
      v = color_cmyk(gstate);
    }
    components({v.c, v.m, v.y, v.k});
    line += fill ? "k" : "K";
    const double c[4] = {v.c, v.m, v.y, v.k};
    for (int i = 0; i < 4; ++i)
      if (c[i] != 0) process_flags_ |= 1 << i;
    if (v.c != 0 || v.m != 0 || v.y != 0) composite_ = true;
  } else {
    const RGB_VALUE v = color_rgb(gstate);
    components({v.r, v.g, v.b});
    line += fill ? "rg" : "RG";
    if (v.r != v.g || v.g != v.b) {
      composite_ = true;
      process_flags_ |= 16;
    } else if (v.r != 1) {
      process_flags_ |= 8;
    }
  }
  write_content_line(line);
  tracked_.colour_id[index] = id;
}

void PDFWRITER::write_line_params() {
  PDF_TRACKED_STATE& t = tracked_;
  if (gstate.linecap != t.line_cap) {
    t.line_cap = gstate.linecap;
    write_content_line(std::to_string(t.line_cap) + " J");
  }
  if (gstate.linejoin != t.line_join) {
    t.line_join = gstate.linejoin;
    write_content_line(std::to_string(t.line_join) + " j");
  }
  if (gstate.miterlimit != t.miter_limit) {
    t.miter_limit = gstate.miterlimit;
    write_content_line(writer_num(t.miter_limit) + " M");
  }
  // The CTM's scale relative to points, taken as the square root of the determinant ratio. A user
  // space scaled by 2 over the 72-per-inch default gives 2, so linewidth 1 is written as 2 w,
  // since paths are written in points.
  user_scale_ = std::sqrt(std::fabs(matrix_determinant(gstate.ctm) / pts2dev_det_));
  const double s = user_scale_;
  std::vector<double> dash;
  if (gstate.dash.objclass() == (ARRAY & CLASS_MASK) && gstate.dash.size > 0) {
    const OBJ* e = array_elements(gstate.dash);
    for (int i = 0; i < gstate.dash.size; ++i) {
      // Non-numeric dash elements count as 0.
      const double v = e[i].objtype() == xINT ? e[i].ivalue() : e[i].objtype() == REAL ? real_value(e[i]) : 0;
      dash.push_back(v * s);
    }
  }
  // An empty dash has offset 0, so a solid line's offset never forces a rewrite.
  const double offset = dash.empty() ? 0 : gstate.dash_offset * s;
  // The dash is written when its count, elements or offset differ from the content's, each element
  // scaled by the user scale.
  if (static_cast<int>(dash.size()) != t.dash_count || dash != t.dash || offset != t.dash_offset) {
    t.dash_count = static_cast<int>(dash.size());
    t.dash = dash;
    t.dash_offset = offset;
    std::string line = "[";
    for (double v : dash) line += writer_num(v) + " ";
    line += "]" + writer_num(offset) + " d";
    write_content_line(line);
  }
  // Line widths are scaled like the dash; user_scale_ is also read afterwards by
  // write_stroke_matrix_path.
  const double width = gstate.linewidth * s;
  if (width != t.line_width) {
    t.line_width = width;
    write_content_line(writer_num(width) + " w");
  }
}

// ---- graphics-state parameters ----

void PDFWRITER::use_gstate_object(std::int32_t objnum) {
  // The object becomes a named ExtGState resource of the page and is selected in the content with
  // gs.
  const std::int32_t name = file_.add_resource(RES_EXTGSTATE, objnum);
  write_content_line("/R" + std::to_string(name) + " gs");
}

std::int32_t PDFWRITER::constant_gstate(int which) {
  std::int32_t& n = constants_[which];
  // Each constant object is written once per file and then reused; drop_page forgets the ones a
  // dropped page made.
  if (n != 0) return n;
  static const char* const texts[GS_CONSTANTS] = {
      "<</TR/Identity>>\r\n", nullptr, "<</HT2/Default>>\r\n", "<</OP false/op false>>\r\n",
      "<</OP true/op true>>\r\n", "<</OPM 0>>\r\n", "<</OPM 1>>\r\n", "<</SA false/sa false>>\r\n",
      "<</SA true/sa true>>\r\n"};
  PDFOBJ* o = file_.new_object();
  // The inverse transfer is a type 4 function that computes 1 − x.
  if (which == GS_TR_INVERSE) {
    PDFOBJ* f = file_.new_stream_object();
    *f->dict() += "/FunctionType 4\r\n/Domain [0 1]\r\n/Range [0 1]\r\n";
    f->put("{1 exch sub}\r\n");
    file_.write_object(f);
    o->put("<</TR " + std::to_string(f->objnum) + " 0 R>>\r\n");
  } else {
    o->put(texts[which]);
  }
  file_.write_object(o);
  n = o->objnum;
  return n;
}

void PDFWRITER::write_gstate_params() {
  // Glyph definitions hold shapes only; their parameters are the show's.
  if (!in_main_page()) return;
  // The halftone is tracked even in update mode, because /ScreenList depends on it.
  if (page_started_) write_halftone();
  // Transfer and the overprint and stroke-adjust settings exist only in content.
  if (update_mode || !content_) return;
  write_transfer();
  PDF_TRACKED_STATE& t = tracked_;
  if (gstate.overprint != t.overprint) {
    t.overprint = gstate.overprint;
    use_gstate_object(constant_gstate(t.overprint ? GS_OP_TRUE : GS_OP_FALSE));
  }
  if (gstate.overprint_mode != t.overprint_mode) {
    t.overprint_mode = gstate.overprint_mode;
    use_gstate_object(constant_gstate(t.overprint_mode ? GS_OPM_1 : GS_OPM_0));
  }
  if (gstate.strokeadjust != t.stroke_adjust) {
    t.stroke_adjust = gstate.strokeadjust;
    use_gstate_object(constant_gstate(t.stroke_adjust ? GS_SA_TRUE : GS_SA_FALSE));
  }
}

void PDFWRITER::write_halftone() {
  // Tracked by halftone id; a missing halftone counts as id 0.
  const std::int32_t id = gstate.ht ? gstate.ht->id : 0;
  if (id == tracked_.halftone) return;
  tracked_.halftone = id;
  SCREEN_VALUES sv = current_screen();
  // Switch values override the current screen's frequency and angle.
  if (screen_value_set(writer_switches.screen_frequency)) sv.frequency = writer_switches.screen_frequency;
  if (screen_value_set(writer_switches.screen_angle)) sv.angle = writer_switches.screen_angle;
  // A screen equal to the first file's default is written as /Default and listed only as "0 0".
  if (sv == default_screen_) {
    default_screen_used_ = true;
    if (!update_mode && content_) use_gstate_object(constant_gstate(GS_HT_DEFAULT));
    return;
  }
  // The angle is brought to non-negative by adding 180, so −45 becomes 135.
  for (int i = 0; sv.angle < 0 && i < 1000000; ++i) sv.angle += 180;
  // screens_ keeps each distinct screen of the page once, in order of first use.
  if (std::find(screens_.begin(), screens_.end(), sv) == screens_.end()) screens_.push_back(sv);
  if (!update_mode && content_) write_spot_halftone(sv);
}

void PDFWRITER::write_spot_halftone(const SCREEN_VALUES& sv) {
  // The spot function of setscreen (the second-last element of a screen
  // or colour-screen array, before the AccurateScreens flag), or a type 1
  // halftone dictionary; other halftone forms are not written.
  OBJ h = gstate.halftone;
  OBJ given = null_obj();
  // For a screen array, the spot function is its second-last element.
  if (h.objclass() == (ARRAY & CLASS_MASK) && h.size >= 4) {
    given = *array_element(&h, h.size - 2);
  } else if (h.objtype() == DICT) {
    const OBJ* type = dict_get(h, name_obj("HalftoneType"));
    if (type && type->objtype() == xINT && type->ivalue() == 1) given = h;
  }
  if (given.objtype() == NULLTYPE) return;
  // PDFWRLookupSpot names the standard spot function the procedure
  // computes, or gives the procedure back. A lookup that fails leaves the
  // halftone unwritten; the run goes on.
  std::string spot_name;
  std::int32_t spot_object = 0;
  // The stack depth is recorded so that anything the lookup leaves behind, or any result after an
  // error, is popped.
  const int depth = op_count();
  const int status = run_framed([&] {
    const OBJ* lookup =
        roots.pdfsupport.objtype() == DICT ? dict_get(roots.pdfsupport, name_obj("PDFWRLookupSpot")) : nullptr;
    if (!lookup) raise_undefined();
    ps_push(given);
    // The lookup runs the spot function, in the middle of a paint.
    run_fenced_color_procedure(*lookup, 1);
    if (op_count() != depth + 1) raise_stackunderflow();
    const OBJ result = *opnd(1);
    // A literal name names a standard spot function, and an executable array becomes a function
    // object; any other result raises typecheck, which run_framed turns into a nonzero status.
    if (result.objtype() == LITNAME && !result.is_exec()) {
      spot_name = name_record(result)->view();
    } else if (result.objclass() == (ARRAY & CLASS_MASK) && result.is_exec()) {
      spot_object = spot_function(result);
    } else {
      raise_typecheck();
    }
  });
  if (op_count() > depth) op_pop(op_count() - depth);
  // A failed lookup leaves the halftone unwritten.
  if (status != 0) return;
  auto dict = PDFFILE::new_unnumbered_object();
  dict->put("<</HT<</HalftoneType 1\r\n/Frequency " + writer_num(sv.frequency) + " /Angle " + writer_num(sv.angle) +
            " /SpotFunction ");
  // The spot function is written as a reference to a function object, or as a name fitted to the
  // page's names.
  if (spot_object != 0) {
    dict->put(std::to_string(spot_object) + " 0 R");
  } else {
    dict->put("/");
    write_pdf_name(fitted_pdf_name_on_page(spot_name), dict.get());
  }
  dict->put(">>>>\r\n");
  use_gstate_object(file_.register_object(std::move(dict)));
}

void PDFWRITER::write_transfer() {
  // The same transfer object is known to be written already.
  if (tracked_.transfer_known && gstate.transfer.get() == tracked_.transfer_object.get()) return;
  tracked_.transfer_known = true;
  tracked_.transfer_object = gstate.transfer;
  // Samples the transfer at 256 points, scaled by 1020.5 and truncated, so identity gives exactly
  // 4·i: 1/255·1020.5 ≈ 4.0019 gives 4, and 1.0 gives 1020.
  std::vector<int> v(256);
  for (int i = 0; i < 256; ++i)
    v[i] = static_cast<int>(std::trunc(transfer_map(gstate, GRAY_TRANSFER, i / 255.0) * 1020.5));
  // A different transfer object with the same samples writes nothing.
  if (v == tracked_.transfer) return;
  tracked_.transfer = v;
  // Identity and inverse match the constant objects, and a constant transfer is one value at every
  // sample.
  bool identity = true, inverse = true, constant = true;
  for (int i = 0; i < 256; ++i) {
    identity = identity && v[i] == 4 * i;
    inverse = inverse && v[i] == 1020 - 4 * i;
    constant = constant && v[i] == v[0];
  }
  if (identity || inverse) {
    use_gstate_object(constant_gstate(identity ? GS_TR_IDENTITY : GS_TR_INVERSE));
    return;
  }
  // A transfer procedure that is calculator code, or a PDF function, is
  // written as such.
  const OBJ proc = transfer_procedure(gstate, GRAY_TRANSFER);
  // A non-constant procedure written as calculator code, or as a PDF function, becomes a function
  // object of one input and one output.
  if (!constant && (is_calculator_procedure(proc) || is_function_procedure(proc))) {
    auto dict = PDFFILE::new_unnumbered_object();
    dict->put("<</TR " + std::to_string(procedure_function(proc, 1, 1)) + " 0 R>>");
    use_gstate_object(file_.register_object(std::move(dict)));
    return;
  }
  auto function = PDFFILE::new_unnumbered_stream_object();
  std::string& d = *function->dict();
  // A constant transfer becomes a type 4 function that drops its input and returns the value at 0.
  if (constant) {
    d += "/FunctionType 4\r\n/Domain [0 1]\r\n/Range [0 1]\r\n";
    function->put("{pop " + writer_num(transfer_map(gstate, GRAY_TRANSFER, 0)) + " }\r\n");
  } else {
    d += "/FunctionType 0/Size [256]\r\n/BitsPerSample 16\r\n/Domain[0 1 ]\r\n/Range[0 1 ]\r\n";
    function->exact_length = true;
    // Each sample is 16 bits, high byte first, so 1.0 gives 65535, written as bytes 0xFF 0xFF.
    for (int i = 0; i < 256; ++i) {
      const int sample = static_cast<int>(std::trunc(transfer_map(gstate, GRAY_TRANSFER, i / 255.0) * 65535));
      function->put_char(static_cast<char>(sample >> 8));
      function->put_char(static_cast<char>(sample & 0xFF));
    }
  }
  const std::int32_t f = file_.register_object(std::move(function));
  auto dict = PDFFILE::new_unnumbered_object();
  dict->put("<</TR " + std::to_string(f) + " 0 R>>");
  use_gstate_object(file_.register_object(std::move(dict)));
}

// ---- Separation and DeviceN colours ----

namespace {

// A text that stands for an object's contents (names, numbers, strings and
// the elements of arrays and procedures), so that equal colour spaces built
// anew are known as the same.
void append_key(const OBJ& o, int depth, std::string& out) {
  // Over 16 levels deep, or past 100000 characters, the key ends in "..."; such keys could match
  // for different objects.
  if (depth > 16 || out.size() > 100000) {
    out += "...";
    return;
  }
  if (o.objtype() == LITNAME) {
    out += o.is_exec() ? "" : "/";
    out += name_record(o)->view();
  } else if (o.objtype() == xINT) {
    out += std::to_string(o.ivalue());
  } else if (o.objtype() == REAL) {
    out += format_number(real_value(o));
  } else if (o.objtype() == STRING) {
    out += "(";
    out.append(reinterpret_cast<const char*>(string_bytes(o)), o.size);
    out += ")";
  } else if (o.objclass() == (ARRAY & CLASS_MASK)) {
    out += o.is_exec() ? "{" : "[";
    OBJ a = o;
    for (int i = 0; i < o.size; ++i) {
      append_key(*array_element(&a, i), depth + 1, out);
      out += " ";
    }
    out += o.is_exec() ? "}" : "]";
  } else {
    // Other object types are keyed by type number and raw value.
    out += "<" + std::to_string(o.objtype()) + ":" + std::to_string(o.value) + ">";
  }
}

std::string object_key(const OBJ& o) {
  std::string key;
  append_key(o, 0, key);
  return key;
}

// A colorant given as a name or a string.
std::string colorant_text(const OBJ& o) {
  if (o.objtype() == LITNAME) return std::string(name_record(o)->view());
  if (o.objtype() == STRING) return std::string(reinterpret_cast<const char*>(string_bytes(o)), o.size);
  return {};
}

}  // namespace

void PDFWRITER::note_colorant(std::string_view name) {
  // None marks no plate.
  if (name == "None") return;
  if (name == "All") {
    // It prints on every plate.
    process_flags_ |= 15;
    return;
  }
  // The list holds the names as the page's colour spaces write them.
  std::string written = fitted_pdf_name_on_page(name);
  if (std::find(used_separations_.begin(), used_separations_.end(), written) == used_separations_.end())
    used_separations_.push_back(std::move(written));
}

std::int32_t PDFWRITER::special_space_object(const OBJ& space_in, int n) {
  OBJ space = space_in;
  // Only a 4-element array whose family is Separation or DeviceN is handled; -1 sends the caller
  // back to device colours.
  if (space.objclass() != (ARRAY & CLASS_MASK) || space.size != 4) return -1;
  const OBJ family = *array_element(&space, 0);
  if (family.objtype() != LITNAME) return -1;
  const COLOR_FAMILIES& f = color_families();
  const bool separation = name_record(family)->index == f.separation;
  if (!separation && name_record(family)->index != f.devicen) return -1;
  // DeviceN needs a name array of exactly n colorants.
  if (n < 1) return -1;
  OBJ names = *array_element(&space, 1);
  std::vector<std::string> colorants;
  if (separation) {
    colorants.push_back(colorant_text(names));
  } else {
    if (names.objclass() != (ARRAY & CLASS_MASK) || names.size != n) return -1;
    for (int i = 0; i < n; ++i) colorants.push_back(colorant_text(*array_element(&names, i)));
  }
  bool any_ink = false;
  for (const std::string& c : colorants) {
    note_colorant(c);
    any_ink = any_ink || c != "None";
  }
  // A page whose only such colour is None has painted nothing composite.
  if (any_ink) composite_ = true;
  // In update mode, or outside content, colorants are still noted, and 0 means there is nothing to
  // write.
  if (update_mode || !content_) return 0;
  const std::string key = object_key(space);
  // Equal spaces built anew share one object through their content key.
  for (const auto& e : space_objects_)
    if (e.first == key) return e.second;
  const std::int32_t objnum = separation_space_object(space, n);
  space_objects_.emplace_back(key, objnum);
  return objnum;
}

bool PDFWRITER::write_separation_colour(int index) {
  if (gstate.pattern_kind != 0) return false;
  OBJ space = gstate.colorspace;
  // An Indexed colour uses its base space, the second array element.
  if (gstate.indexed) {
    if (space.objclass() != (ARRAY & CLASS_MASK) || space.size < 2) return false;
    space = *array_element(&space, 1);
  }
  if (space.objclass() != (ARRAY & CLASS_MASK) || space.size != 4 || !gstate.separation) return false;
  const std::int32_t objnum = special_space_object(space, gstate.separation->count());
  // A refused space falls back to device colours.
  if (objnum < 0) return false;
  // 0 means the colorants are noted but no content is written.
  if (objnum == 0) return true;
  const std::string key = object_key(space);
  const std::int32_t name = file_.add_resource(RES_COLORSPACE, objnum);
  const bool fill = index == 0;
  // cs or CS is written only when the space differs from the one selected for this index.
  if (tracked_.space_key[index] != key) {
    write_content_line("/R" + std::to_string(name) + (fill ? " cs" : " CS"));
    tracked_.space_key[index] = key;
  }
  std::string line;
  // The tints are written in the space's own order.
  for (double t : gstate.separation->tints) line += writer_num(t) + " ";
  write_content_line(line + (fill ? "scn" : "SCN"));
  return true;
}

std::int32_t PDFWRITER::separation_space_object(const OBJ& space, int n) {
  const COLOR_FAMILIES& f = color_families();
  OBJ s = space;
  // A space counts as Separation only with one component.
  const bool separation = n == 1 && name_record(*array_element(&s, 0))->index == f.separation;
  const OBJ names = *array_element(&s, 1);
  const OBJ alternate = *array_element(&s, 2);
  const OBJ tint = *array_element(&s, 3);
  std::string alternate_text;
  std::int32_t function = 0;
  // The alternative space raises no process flag: the page paints the
  // colorants, not the alternative.
  const int status = run_framed([&] {
    // PDF readers take at most 32 colorants in one space.
    if (n > 32) raise_undefinedresult();
    int m = 0;
    SAMPLED_OUTPUTS outputs;
    bool sampled = false;
    alternate_text = alternate_space(alternate, &m, &outputs, &sampled);
    function = procedure_function(tint, n, m, sampled ? &outputs : nullptr);
    if (function == 0) raise_undefinedresult();
  });
  // On failure, a content comment and "0 g" mark the place, the fill tracking is cleared, and the
  // error goes on to the caller.
  if (status != 0) {
    out_printf("%%%% error writing /Separation space\n");
    write_content_line("% error writing /Separation space");
    write_content_line("0 g");
    // "0 g" replaced the fill colour of the content, whichever colour failed.
    tracked_.colour_id[0] = -1;
    tracked_.space_key[0].clear();
    raise_undefinedresult();
  }
  // Colorant names are fitted to PDF names, in the same way as the /UsedSeparations names.
  auto object = PDFFILE::new_unnumbered_object();
  object->put(separation ? "[/Separation " : "[/DeviceN [");
  auto put_colorant = [&](const OBJ& c) {
    object->put("/");
    write_pdf_name(fitted_pdf_name(colorant_text(c)), object.get());
    object->put(" ");
  };
  if (separation) {
    put_colorant(names);
  } else {
    OBJ list = names;
    for (int i = 0; i < n; ++i) put_colorant(*array_element(&list, i));
    object->put("] ");
  }
  // A calibrated alternative is an object reference, which brings its own blank.
  object->put((alternate_text[0] == ' ' ? alternate_text.substr(1) : alternate_text) + " " +
              std::to_string(function) + " 0 R]\r\n");
  return file_.register_object(std::move(object));
}

std::string PDFWRITER::alternate_space(const OBJ& alternate, int* m, SAMPLED_OUTPUTS* outputs, bool* sampled) {
  *sampled = false;
  const COLOR_FAMILIES& f = color_families();
  OBJ s = alternate;
  const OBJ name = alternate.objclass() == (ARRAY & CLASS_MASK) && alternate.size >= 2 ? *array_element(&s, 0) : null_obj();
  // Any space other than CIEBasedA, ABC, DEF or DEFG is written by write_colour_space as a device
  // or pattern space.
  const int family = name.objtype() == LITNAME ? name_record(name)->index : 0;
  if (family != f.cie_a && family != f.cie_abc && family != f.cie_def && family != f.cie_defg)
    return write_colour_space(alternate, false, false, m);
  const OBJ dict = *array_element(&s, 1);
  if (dict.objtype() != DICT) raise_typecheck();
  const common::Ref<CIESPACE> space = ciespace_build(family, dict);
  PDF_CIE_FORM::KIND kind;
  // The calibrated object's form decides the samples: a converted space is sampled through an
  // L*a*b* conversion, a Lab space over its ABC ranges, and any other form unchanged.
  const std::int32_t objnum = cie_space_object(*space, false, &kind);
  *m = family == f.cie_a ? 1 : family == f.cie_defg ? 4 : 3;
  // The transform's results in a space written as Lab are sampled over
  // Lab's ranges: converted to L* a* b* first when the space is not Lab
  // as it stands.
  if (kind == PDF_CIE_FORM::converted) {
    *sampled = true;
    outputs->count = 3;
    outputs->ranges = {0, 100, -128, 127, -128, 127};
    outputs->convert = [space](const double* results, double* lab) { cie_components_to_lab(*space, results, lab); };
  } else if (kind == PDF_CIE_FORM::lab) {
    *sampled = true;
    outputs->count = 3;
    outputs->ranges.clear();
    for (const auto& r : space->abc.range) outputs->ranges.insert(outputs->ranges.end(), {r[0], r[1]});
  }
  return " " + std::to_string(objnum) + " 0 R";
}

// ---- colour spaces ----

std::int32_t PDFWRITER::cie_space_object(const CIESPACE& space, bool samples, PDF_CIE_FORM::KIND* kind) {
  // One object per space, use and file, its form measured once.
  const std::string key = std::string(samples ? "cie samples " : "cie ") + std::to_string(space.id) + " ";
  // The trailing blank in the key keeps space 1 from matching space 17. The digit after the key
  // records the form, and it is read back as kind.
  for (const auto& e : space_objects_) {
    if (e.first.starts_with(key)) {
      *kind = static_cast<PDF_CIE_FORM::KIND>(e.first[key.size()] - '0');
      return e.second;
    }
  }
  // The form is measured once per space and use.
  PDF_CIE_FORM form = pdf_cie_form(space);
  // For sampled use, a space with no PDF equivalent takes its nearest form; if even that needs
  // conversion, undefinedresult is raised.
  if (form.kind == PDF_CIE_FORM::converted && samples) {
    out_printf("%%%% A CIE-based colour space no PDF space expresses: its samples are written in the nearest one\n");
    form.kind = form.nearest;
    if (form.kind == PDF_CIE_FORM::converted) raise_undefinedresult();
  } else if (form.kind == PDF_CIE_FORM::converted) {
    out_printf("%%%% A CIE-based colour space no PDF space expresses: its colours are written as Lab\n");
  }
  *kind = form.kind;
  auto object = PDFFILE::new_unnumbered_object();
  auto numbers = [&](const char* name, const double* v, int n) {
    object->put(name);
    object->put("[");
    for (int i = 0; i < n; ++i) write_number(v[i], object.get());
    object->put("]");
  };
  // A black point given (PDF input always gives one) is kept, zeros too.
  const bool black = space.black[0] != 0 || space.black[1] != 0 || space.black[2] != 0 ||
                     (space.dict.objtype() == DICT && dict_get(space.dict, name_obj("BlackPoint")));
  // Lab and converted spaces are written as Lab. A Lab space keeps its own range; a converted one
  // gets the full −128 to 127 a* b* range.
  if (form.kind == PDF_CIE_FORM::lab || form.kind == PDF_CIE_FORM::converted) {
    object->put("[/Lab<<");
    numbers("/WhitePoint", space.white, 3);
    if (black) numbers("/BlackPoint", space.black, 3);
    const double any[4] = {-128, 127, -128, 127};
    numbers("/Range", form.kind == PDF_CIE_FORM::lab ? form.lab_range : any, 4);
  } else {
    if (form.kind == PDF_CIE_FORM::calgray) {
      object->put("[/CalGray<</Gamma " + writer_num(form.gamma[0]));
    } else {
      object->put("[/CalRGB<<");
      numbers("/Gamma", form.gamma, 3);
      numbers("/Matrix", form.matrix, 9);
    }
    numbers("/WhitePoint", space.white, 3);
    if (black) numbers("/BlackPoint", space.black, 3);
  }
  object->put(">>]\r\n");
  const std::int32_t objnum = file_.register_object(std::move(object));
  space_objects_.emplace_back(key + static_cast<char>('0' + form.kind), objnum);
  return objnum;
}

std::string PDFWRITER::write_colour_space(const OBJ& space, bool as_name, bool flags, int* components) {
  OBJ family_name = space;
  OBJ s = space;
  // An array space is named by its first element.
  if (space.objclass() == (ARRAY & CLASS_MASK)) {
    if (space.size < 1) raise_rangecheck();
    family_name = *array_element(&s, 0);
  }
  if (family_name.objtype() != LITNAME) raise_typecheck();
  const int family = name_record(family_name)->index;
  const COLOR_FAMILIES& f = color_families();
  int count = 0;
  std::string text;
  if (family == f.gray || family == f.rgb || family == f.cmyk) {
    count = family == f.gray ? 1 : family == f.rgb ? 3 : 4;
    // Device spaces set plate flags only when asked: gray sets black, RGB sets bit 4, and CMYK
    // sets all four plates.
    if (flags) process_flags_ |= family == f.gray ? 8 : family == f.rgb ? 16 : 15;
    text = family == f.gray ? "/DeviceGray" : family == f.rgb ? "/DeviceRGB" : "/DeviceCMYK";
  } else if (family == f.cie_a || family == f.cie_abc) {
    if (space.objclass() != (ARRAY & CLASS_MASK) || space.size < 2) raise_rangecheck();
    count = family == f.cie_a ? 1 : 3;
    const OBJ dict = *array_element(&s, 1);
    if (dict.objtype() != DICT) raise_typecheck();
    PDF_CIE_FORM::KIND kind;
    const std::int32_t objnum = cie_space_object(*ciespace_build(family, dict), true, &kind);
    // As a name, the space becomes a page resource; otherwise it becomes a reference with a
    // leading blank.
    text = as_name ? "/R" + std::to_string(file_.add_resource(RES_COLORSPACE, objnum))
                   : " " + std::to_string(objnum) + " 0 R";
  } else if (family == f.pattern) {
    // [/Pattern base] in full (PdfPatterns.cc); the bare space is its name.
    text = space.objclass() == (ARRAY & CLASS_MASK) && space.size >= 2
               ? pattern_space_text(*array_element(&s, 1), as_name, flags, &count)
               : "/Pattern";
  } else if (family == f.cie_def || family == f.cie_defg || family == f.icc || family == f.indexed ||
             family == f.separation || family == f.devicen) {
    // No calibrated PDF space holds these here: DEF and DEFG tables and
    // ICC profiles are not carried over, and a special space cannot be
    // another one's alternative.
    raise_undefinedresult();
  } else {
    raise_undefined();
  }
  // A null components pointer leaves the count unreported.
  if (components) *components = count;
  return text;
}

void PDFWRITER::write_cie_colour(int index, int family) {
  const COLOR_FAMILIES& f = color_families();
  const bool fill = index == 0;
  // CIEBasedA is treated as gray ink, and non-white sets black; other CIE colours count as
  // composite RGB.
  if (family == f.cie_a) {
    if (dcolor_value(gstate.color, 0) != 1) process_flags_ |= 8;
  } else {
    composite_ = true;
    process_flags_ |= 16;
  }
  // The flags above are kept in update mode as well.
  if (update_mode || !content_) return;
  if (!gstate.cie) raise_undefinedresult();
  PDF_CIE_FORM::KIND kind;
  const std::int32_t objnum = cie_space_object(*gstate.cie, false, &kind);
  std::string line = "/R" + std::to_string(file_.add_resource(RES_COLORSPACE, objnum)) + (fill ? " cs " : " CS ");
  double values[4];
  for (int i = 0; i < 4; ++i) values[i] = dcolor_value(gstate.color, i);
  // A converted space's components are turned into L*a*b* values before they are written.
  if (kind == PDF_CIE_FORM::converted) {
    const double components[4] = {values[0], values[1], values[2], values[3]};
    cie_components_to_lab(*gstate.cie, components, values);
  }
  // CalGray takes one value; Lab and CalRGB take three.
  for (int i = 0, n = kind == PDF_CIE_FORM::calgray ? 1 : 3; i < n; ++i) line += writer_num(values[i]) + " ";
  write_content_line(line + (fill ? "sc" : "SC"));
}

// ---- paths ----

bool PDFWRITER::path_touches_clip(int kind) {
  // An empty path, or no clip path, touches nothing.
  if (path_empty(gstate.path) || !gstate.clip || !gstate.clip->tail) return false;
  BBOX box = path_bbox_exact(gstate.path->tail);
  const BBOX clip = clip_bbox();
  if (box.is_empty() || clip.is_empty()) return false;
  const int clip_rule = gstate.clip_rule == 2 ? RULE_EVENODD : RULE_NONZERO;
  // Under /noempty the test is exact: the fill, or the stroke's outline, is swept against the
  // clip, and any produced trapezoid means a visible mark.
  if (writer_switches.skip_empty) {
    // Exactly: the path (a stroke's outline) must meet the clip's inside.
    PATHREF region = gstate.path;
    // Kind 2 is a stroke; its outline replaces the path for the sweep, and the path is restored
    // afterwards.
    if (kind == 2) {
      const PATHREF kept = gstate.path;
      stroke_path();
      region = gstate.path;
      gstate.path = kept;
    }
    FOUND_SINK found;
    sweep_paths(region, kind == 0 ? RULE_EVENODD : RULE_NONZERO, &gstate.clip, clip_rule, gstate.flatness,
                TRAPEZOID_SINK{FOUND_SINK::emit, &found});
    return found.found;
  }
  // Otherwise the test uses boxes: a stroke's box grows by miter limit × width, scaled by the
  // lengths of the CTM's columns, then the two boxes are tested for overlap.
  if (kind == 2) {
    const double w = std::max(gstate.miterlimit, 1.0) * gstate.linewidth;
    const MATRIX& m = gstate.ctm;
    box.inflate(w * std::hypot(m.a, m.c), w * std::hypot(m.b, m.d));
  }
  return box.llx <= clip.urx && clip.llx <= box.urx && box.lly <= clip.ury && clip.lly <= box.ury;
}

void PDFWRITER::paint_and_clear(int kind) {
  // Pattern paint that is dropped writes nothing.
  if (!pattern_paint_dropped()) paint_path(kind);
}

void PDFWRITER::paint_path(int kind) {
  end_aborted_capture(false);
  // Kind 0 is an even-odd fill, 1 a nonzero fill, and 2 a stroke, as the final operator shows.
  const bool visible = path_touches_clip(kind);
  // A glyph definition's marks are in its own space, not the page's.
  const bool main_page = in_main_page();
  // Strokes feed the trim search only when visible and on the main page.
  if (visible && kind == 2 && trim_finder.search && main_page) trim_examine_stroke();
  // White paint does not start a page.
  if (!page_marked_ && paint_is_invisible(kind == 2 ? 1 : 0)) return;
  // An invisible paint, or a paint while only the trim box is wanted, writes nothing.
  if (!visible || trim_finder.get_box_only) return;
  // The page starts only now, after a visible, non-white mark.
  begin_page();
  check_clip();
  const int index = kind == 2 ? 1 : 0;
  // Checked before every paint, not only at colour changes: an overprint
  // change between two fills of one colour must reach the second fill.
  write_gstate_params();
  set_paint_colour(index);
  if (kind == 2) write_line_params();
  write_clip();
  // Only visible paint on the main page widens the page box; strokes grow it by half the line
  // width in device space.
  if (main_page && !paint_is_invisible(index)) {
    BBOX box = path_bbox_exact(gstate.path->tail);
    if (kind == 2) {
      const double half = gstate.linewidth / 2;
      const MATRIX& m = gstate.ctm;
      box.inflate(half * (std::fabs(m.a) + std::fabs(m.c)), half * (std::fabs(m.b) + std::fabs(m.d)));
    }
    add_to_page_box(box);
  }
  if (update_mode) return;
  // Under a CTM that does not keep angles, a stroke needs the elliptic pen matrix.
  if (kind == 2 && !gstate.ctm_conformal) {
    write_stroke_matrix_path();
    return;
  }
  write_path(gstate.path.get(), dev2pts_, kind == 2);
  write_content_line(kind == 0 ? "f*" : kind == 1 ? "f" : "S");
}

void PDFWRITER::write_stroke_matrix_path() {
  // The pen of a CTM that does not keep angles is an ellipse: the stroke is
  // written under a matrix of determinant 1 that draws it so.
  const double s = user_scale_;
  // The user-to-points matrix is scaled by the user scale to determinant 1, without translation.
  // For example, diag(2, 1) with s = √2 gives diag(1.414, 0.707).
  MATRIX sm;
  matrix_multiply(gstate.ctm, dev2pts_, sm);
  // A zero or non-finite scale refuses the stroke.
  if (!(s > 1e-12) || !std::isfinite(s)) raise_undefinedresult();
  sm.a /= s, sm.b /= s, sm.c /= s, sm.d /= s;
  sm.tx = sm.ty = 0;
  // A singular CTM has no such matrix: the stroke is refused, not the run.
  if (!(std::fabs(std::fabs(matrix_determinant(sm)) - 1.0) < 0.01)) raise_undefinedresult();
  MATRIX inverse, m;
  // The path is written through dev2pts_ and the inverse of sm, so that cm maps it back to points
  // while drawing the pen through sm.
  matrix_invert(sm, inverse);
  matrix_multiply(dev2pts_, inverse, m);
  // The matrix is local to q and Q, so the content's tracked state stays valid.
  std::string line = "q ";
  for (double v : {sm.a, sm.b, sm.c, sm.d, sm.tx, sm.ty}) line += writer_num(v) + " ";
  write_content_line(line + "cm ");
  write_path(gstate.path.get(), m, true);
  write_content_line("S Q");
}

// ---- switches ----

bool pdfwr_switch(std::string_view word, std::string_view value) {
  PDFWRITER& w = the_pdf_writer;
  // /opdf, /spdf and /ppdf select this writer as the output device and claim the switch. /ppdf
  // also sets a preview subdevice, the configured one or the preview writer.
  if (switch_matches(word, "/opdf")) {
    w.update_mode = false;
    gstate.outdev = &w;
    return true;
  }
  if (switch_matches(word, "/spdf")) {
    w.update_mode = true;
    gstate.outdev = &w;
    return true;
  }
  if (switch_matches(word, "/ppdf")) {
    w.set_subdevice(preview_device ? preview_device : &preview_writer());
    gstate.outdev = &w;
    return true;
  }
  // Seen by both writers and left for the PostScript writer's handler.
  if (switch_matches(word, "/jpeg") || switch_matches(word, "/nojpeg") || switch_matches(word, "/noempty"))
    parse_writer_switch(word, value);
  // Shared switches are parsed here but not claimed, so other handlers see them too.
  return false;
}

void pdfwr_reset() {
  // Reset returns to normal PDF output with no preview subdevice.
  writer_switches_reset_pdf();
  the_pdf_writer.update_mode = false;
  the_pdf_writer.set_subdevice(nullptr);
}

void register_pdf_writer() {
  // The reset hook and the switch handler are registered with their priorities and help text.
  register_reset_hook(pdfwr_reset, PDFWR_RESET_PRIORITY);
  register_switch_handler(pdfwr_switch, PDFWR_SWITCH_PRIORITY,
                          "/opdf PDF output\n/spdf suppressed PDF output\n/ppdf preview+PDF output\n");
}

}  // namespace q5
