/*
 * Writes pages as PostScript into a temporary file beside the output base name, then renames that
 * file to the page file name once it is closed. start_page opens the file on the first mark of a
 * job, records page_start_ and writes the page header. showpage names the output and ends the page
 * with its bounding box. close_file writes the trailer and moves the file into place, or deletes
 * it if no page was named. Erasing a page, or closing a file whose page was never shown, truncates
 * the file back to page_start_. check_stream follows writes and turns any stream error into a
 * disk-full exit after deleting the file.
 */
#include "q5/devices/pswriter/PsWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/Numbers.h"
#include "platform/AtomicFile.h"
#include "q5/core/files/AccessPolicy.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/OutputNaming.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/preview/PreviewWriter.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

PSWRITER the_ps_writer;

constexpr int PS_WRITER_PRIORITY = 3000;
// Temporary names run from $wq5ps$.$00 through $wq5ps$.$99: numbers below 10 get a leading zero,
// so 7 gives "07" and 10 gives "10".
constexpr int TEMPORARY_NAMES = 100;

std::string general(double v, int precision) {
  // Non-finite values are written as 0 in these comments instead of raising an error.
  if (!std::isfinite(v)) v = 0;
  return common::FormatGeneral(v, precision);
}

// The hi-res box numbers ("%g") and the integer box around them.
std::string box_lines(const char* name, const char* hires_name, const BBOX& b) {
  std::string s = name;
  // The lower corner is floored and the upper corner ceiled, so the integer box encloses the
  // hi-res one. 10.2 20.7 100.1 200 gives 10 20 101 200. Values are clamped to ±1e9 before the
  // integer conversion.
  for (double v : {std::floor(b.llx), std::floor(b.lly), std::ceil(b.urx), std::ceil(b.ury)})
    s += " " + common::FormatInt(static_cast<std::int64_t>(std::clamp(v, -1e9, 1e9)));
  s += "\r\n";
  s += hires_name;
  for (double v : {b.llx, b.lly, b.urx, b.ury}) s += " " + general(v, 6);
  s += "\r\n";
  return s;
}

}  // namespace

PSWRITER& ps_writer() { return the_ps_writer; }

// ---- geometry ----

void PSWRITER::setup_base_matrix() {
  // A missing or non-positive resolution falls back to 2540.
  resolution_x_ = geometry.resolution_x > 0 ? geometry.resolution_x : 2540;
  resolution_y_ = geometry.resolution_y > 0 ? geometry.resolution_y : 2540;
  const PAGE_BOX box = gstate.page_box ? *gstate.page_box : device_raster;
  raster_width_ = std::max(0.0, box.urx);
  raster_height_ = std::max(0.0, box.ury);
  // Maps points to device pixels: scaled by resolution/72, y flipped, and origin moved to
  // raster_height_. At 720 dpi a is 10 and d is -10, so point y = 0 lands on device row
  // raster_height_.
  base_ = MATRIX{resolution_x_ / 72, 0, 0, -resolution_y_ / 72, 0, raster_height_};
  base_det_ = base_.a * base_.d;
  // The inverse written out: from y_dev = -(r/72)y + H it follows that y = -(72/r)y_dev + H*72/r.
  base_inverse_ = MATRIX{72 / resolution_x_, 0, 0, -72 / resolution_y_, 0, raster_height_ * 72 / resolution_y_};
  // The 0.1 keeps a size that is integral up to rounding from gaining a point: 595.05 gives 595,
  // but 595.2 gives 596.
  page_width_ = static_cast<int>(std::ceil(raster_width_ / resolution_x_ * 72 - 0.1));
  page_height_ = static_cast<int>(std::ceil(raster_height_ / resolution_y_ * 72 - 0.1));
  initial_clip_box_ = gstate.clip ? path_bbox(gstate.clip->tail) : BBOX{};
  // With no clip, or an empty one, the whole raster is the initial clip box.
  if (initial_clip_box_.is_empty()) initial_clip_box_ = BBOX{0, 0, raster_width_, raster_height_};
}

POINT PSWRITER::to_points(double x, double y) const {
  const MATRIX& m = base_inverse_;
  return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

BBOX PSWRITER::box_in_points(const BBOX& device) const {
  BBOX out;
  // An empty device box becomes the single point (0,0) in points.
  if (device.is_empty()) {
    out.add_point(0, 0);
    return out;
  }
  // The y flip swaps which corner is lower, so the two corners are added as points instead of
  // being copied as llx/lly/urx/ury.
  const POINT a = to_points(device.llx, device.lly), b = to_points(device.urx, device.ury);
  out.add_point(a.x, a.y);
  out.add_point(b.x, b.y);
  return out;
}

// ---- job and files ----

void PSWRITER::reset() {
  // An open file is discarded, which deletes the temporary file, never renames it.
  if (out_) discard_file();
  set_subdevice(nullptr);
  page_started_ = page_erased_ = marks_on_page_ = default_screen_used_ = false;
  non_grey_ = 0;
  page_counter_ = 1;
  first_page_in_file_ = 1;
  page_file_name_.clear();
  input_path_.clear();
  screens_.clear();
  written_ = bracket_saved_ = PS_WRITTEN_STATE{};
  written_clip_.reset();
  written_clip_rule_ = 255;
  clip_bracket_open_ = false;
  clip_box_from_.reset();
  clip_box_known_ = false;
  white_color_.reset();
  file_box_.set_empty();
  page_box_.set_empty();
  erase_gray_ = 1.0;
  // -1 turns the failure limit off; create_file applies it only when it is zero or more.
  fail_after_ = -1;
  glyphs_reset();
}

void PSWRITER::writer_begin_job() {
  OUTDEVICE* sub = subdevice();
  // reset clears the sub-device and the failure limit, so both are saved here and put back after
  // it: a preview chosen by switch survives the job start.
  const std::int64_t fail_after = fail_after_;
  reset();
  set_subdevice(sub);
  fail_after_ = fail_after;
  // "/getbox" only wants the first page's trim box: the run ends after it.
  if (trim_finder.get_box_only) page_selection.to = 1;
  gstate.device_flags = 3;
  setup_base_matrix();
  if (roots.statusdict.objtype() == DICT) dict_put(roots.statusdict, name_obj("outputtype"), name_obj("PS"), NEED_WRITE);
}

void PSWRITER::begin_file(int index, const char* name) {
  note_input_file(name);
  if (name) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    // If the absolute path cannot be made, the name is kept as given.
    input_path_ = ec ? std::string(name) : full.string();
  }
  // The screen in force at the first input file becomes the default screen.
  if (index == 1) {
    const SCREEN_VALUES s = current_screen();
    default_frequency_ = s.frequency;
    default_angle_ = s.angle;
  }
}

void PSWRITER::create_file() {
  std::filesystem::path base = std::filesystem::absolute(driver_flags.output_base_name.empty()
                                                             ? std::string("q5out")
                                                             : driver_flags.output_base_name);
  std::string path;
  // The search stops at the first name that opens, or at the first one the access policy refuses.
  // The error message below names the last path tried.
  for (int i = 0; i < TEMPORARY_NAMES && !file_.is_open(); ++i) {
    const std::string name = std::string("$wq5ps$.$") + (i < 10 ? "0" : "") + common::FormatInt(i);
    path = (base.parent_path() / name).string();
    if (!file_access_allowed(path, FILE_USE::output)) break;
    file_.open(path);
  }
  if (!file_.is_open()) fatal_exit("Cannot create output file: " + path + "\n");
  if (fail_after_ >= 0) file_.fail_after(fail_after_);
  out_ = &file_;
  // Page ordinals and %%Pages are counted from this page.
  first_page_in_file_ = page_counter_;
  page_file_name_.clear();
  file_box_.set_empty();
}

void PSWRITER::discard_file() {
  const std::string path = file_.path();
  file_.close();
  ::unlink(path.c_str());
  out_ = nullptr;
  page_started_ = marks_on_page_ = false;
  clip_bracket_open_ = false;
}

void PSWRITER::check_stream() {
  // Returns unless a file is open and its stream has failed. After discard_file the temporary file
  // is gone, and the run then exits.
  if (!out_ || !out_->error()) return;
  const std::string path = file_.path();
  discard_file();
  err_printf("!!! DISK FULL writing %s !!!\n", path.c_str());
  fatal_exit("");
}

// Runs a procedure of statusdict, when it is there.
void PSWRITER::run_status_procedure(const char* name) {
  if (roots.statusdict.objtype() != DICT) return;
  const OBJ* proc = dict_get_any(roots.statusdict, name_obj(name));
  if (!proc) return;
  OPERAND_FLOOR floor(0);  // the paint that starts the page keeps its operands below
  interpret(*proc);
}

void PSWRITER::start_page() {
  // A second call on a started page only records that it has marks.
  if (page_started_) {
    marks_on_page_ = true;
    return;
  }
  page_box_.set_empty();
  if (!out_) {
    create_file();
    // The paint that starts the file goes on after these procedures with
    // its own path, colour and clip, whatever they changed.
    PROCEDURE_FENCE fence;
    run_status_procedure("WQ5Prefix");
    // Reserves that many blanks between the two markers, and only when a file is open.
    const std::int32_t reserve = writer_setup_space();
    if (reserve > 0 && out_) {
      out_->write("%WQ5BeginPageSetup\r\n");
      for (std::int32_t i = 0; i < reserve; ++i) out_->put(' ');
      out_->write("\r\n%WQ5EndPageSetup\r\n");
    }
    run_pagedevice_proc("PSBeginPage");
    fence.leave();
    check_stream();
  }
  // If the procedures above leave no file open, the page is not started.
  if (!out_) return;
  // The offset that erasing or closing truncates back to, so the setpage line below belongs to the
  // page.
  page_start_ = out_->tell();
  if (page_width_ != 0 && page_height_ != 0) {
    // An odd orientation swaps width and height. Wrapping setpage in stopped and cleartomark makes
    // a printer that lacks setpage ignore the request.
    const bool odd = (gstate.orientation & 1) != 0;
    out_->write("[{");
    ps_int(*out_, odd ? page_width_ : page_height_);
    ps_int(*out_, odd ? page_height_ : page_width_);
    out_->write(odd ? "1 " : "0 ");
    out_->write("statusdict begin setpage end}stopped cleartomark\r\n");
  }
  page_started_ = marks_on_page_ = true;
  page_erased_ = default_screen_used_ = false;
  const std::string counter = common::FormatInt(page_counter_);
  // The ordinal is the page's place in this file: counter 5 with first page 4 gives "%%Page: 5 2".
  const std::string ordinal = common::FormatInt(page_counter_ - first_page_in_file_ + 1);
  out_->write("%%Page: " + counter + " " + ordinal +
              "\r\n%%PageBoundingBox: (atend)\r\n%%BeginPageSetup\r\npgsetup\r\n%%EndPageSetup\r\n");
  // Every page restates its graphics state from nothing, since nothing written before counts as
  // set.
  written_ = bracket_saved_ = PS_WRITTEN_STATE{};
  stroke_matrix_set_ = false;
  written_clip_.reset();
  written_clip_rule_ = 255;
  clip_bracket_open_ = false;
  non_grey_ = 0;
  check_stream();
}

void PSWRITER::showpage(int copies) {
  end_aborted_glyph(false);
  // A page is written if it has marks, or if empty pages are not being skipped. Pages that fail
  // this test, and pages outside the selection, are erased with erase_gray_ at the end.
  if (marks_on_page_ || !writer_switches.skip_empty) {
    if (!page_started_) {
      start_page();
      prepare_painting();
    }
    if (out_ && !current_page_skipped()) {
      // The extension is .cps if any non-grey paint was written on the page, and .sep otherwise.
      const OUTPUT_NAME name = make_writable_output_name(non_grey_ ? ".cps" : ".sep", std::nullopt);
      page_file_name_ = name.file;
      hand_page_on(copies, false);
      close_clip_bracket();
      op("showpage");
      run_pagedevice_proc("PSEndPage");
      end_page();
      if (writer_switches.file_mode == FILE_PER_PAGE) close_file();
      return;
    }
  }
  erase_page(erase_gray_);
}

void PSWRITER::end_page() {
  if (!page_started_) return;
  // A skipped page is erased to white, and the page counter does not advance.
  if (current_page_skipped()) {
    erase_page(1.0);
    return;
  }
  page_started_ = marks_on_page_ = false;
  page_erased_ = true;
  BBOX box = page_box_;
  if (!box.is_empty()) {
    // The page's marks are cut to the initial clip box before they widen the file box.
    initial_clip_box_.clamp_box(box);
    file_box_.add_box(box);
  }
  const BBOX points = box_in_points(box);
  glyphs_page_ended();
  out_->write("pgcleanup\r\n%%PageTrailer\r\n");
  out_->write(box_lines("%%PageBoundingBox:", "%%HiResPageBoundingBox:", points));
  check_stream();
  // Only pages ended here advance the counter, which is what %%Pages counts below.
  ++page_counter_;
}

void PSWRITER::close_file() {
  if (!out_) return;
  if (page_started_) {
    // A page that was begun and never shown does not belong in the file.
    glyphs_page_ended();
    out_->truncate(page_start_);
    page_started_ = marks_on_page_ = false;
    clip_bracket_open_ = false;
  }
  // No page of this file was named by showpage, so nothing is kept.
  if (page_file_name_.empty()) {
    discard_file();
    return;
  }
  const BBOX points = box_in_points(file_box_);
  // With only the trim box wanted, the last page's content is cut, but the trailer with its box is
  // still written.
  if (trim_finder.get_box_only) out_->truncate(page_start_);
  std::string t = "end\r\n%%Trailer\r\n";
  for (const auto& [f, a] : screens_) t += "%WQ5Screen: " + general(f, 7) + " " + general(a, 7) + "\r\n";
  if (default_screen_used_) t += "%WQ5Screen: 0 0\r\n";
  screens_.clear();
  std::string input = input_path_.empty() ? driver_flags.input_file_name : input_path_;
  if (program_settings.LCaseNames != 0)
    std::transform(input.begin(), input.end(), input.begin(), [](unsigned char c) { return std::tolower(c); });
  // A line end in the name would start lines of its own in the trailer.
  std::replace_if(input.begin(), input.end(), [](unsigned char c) { return c < 32 || c == 127; }, '?');
  t += "%WQ5InputFile: " + input + "\r\n";
  // Page size in millimetres: 21000 pixels at 2540 dpi gives 210.
  t += "%WQ5PageSize: " + general(raster_width_ * 25.4 / resolution_x_, 6) + " " +
       general(raster_height_ * 25.4 / resolution_y_, 6) + "\r\n";
  t += box_lines("%%BoundingBox:", "%%HiResBoundingBox:", points);
  if (trim_finder.search) t += trim_write_dsc();
  t += "%%Pages: " + common::FormatInt(page_counter_ - first_page_in_file_) + "\r\n%%EOF\r\n";
  out_->write(t);
  check_stream();
  // The size is read before closing; it is clamped to INT32_MAX when added to the host's byte
  // count.
  const std::int64_t size = out_->tell();
  const std::string temporary = file_.path();
  file_.close();
  out_ = nullptr;
  // An error that appears only on closing also removes the temporary file and exits.
  if (file_.error()) {
    ::unlink(temporary.c_str());
    err_printf("!!! DISK FULL writing %s !!!\n", temporary.c_str());
    fatal_exit("");
  }
  host_add_bytes_written(static_cast<int>(std::min<std::int64_t>(size, INT32_MAX)));
  check_output_replacement(page_file_name_);
  // A device or FIFO under the name would be replaced by the file.
  if (const std::string reason = platform::TargetNotAFileReason(page_file_name_); !reason.empty()) {
    ::unlink(temporary.c_str());
    fatal_exit("Cannot create output file: " + page_file_name_ + ": " + reason + "\n");
  }
  // The finished file appears under its name only through this rename, and it is deleted if the
  // rename fails.
  if (std::rename(temporary.c_str(), page_file_name_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    fatal_exit("Cannot create output file: " + page_file_name_ + "\n");
  }
  note_output_written(page_file_name_);
}

void PSWRITER::writer_close_output() { close_file(); }

void PSWRITER::writer_erase_page(double gray) {
  if (trim_finder.search) trim_reset();
  erase_gray_ = gray;
  glyphs_page_ended();
  setup_base_matrix();
  page_box_.set_empty();
  if (page_started_) {
    // With one page per file, or no page named yet, everything in the open file belongs to this
    // page.
    if (writer_switches.file_mode == FILE_PER_PAGE || page_file_name_.empty()) {
      // The open file holds this page alone.
      discard_file();
    } else {
      // Earlier pages of the file stay; only this page goes.
      out_->truncate(page_start_);
      check_stream();
    }
    page_started_ = marks_on_page_ = false;
    page_erased_ = true;
    clip_bracket_open_ = false;
    written_ = bracket_saved_ = PS_WRITTEN_STATE{};
    screens_.clear();
  }
}

void PSWRITER::devcontrol(const char* command) {
  // In per-PDF-page mode, the "newpage" command closes the current file, so the next page starts a
  // new one.
  if (writer_switches.file_mode == FILE_PER_PDF_PAGE && command && std::string_view(command) == "newpage")
    close_file();
}

void PSWRITER::put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) {
  // The preview sub-device hands its raster to the current device; the
  // preview writer files it as it would for itself.
  preview_writer().put_preview(pixels, width, height, stride, samples);
}

void PSWRITER::set_screen(int, SCREEN* cell) {
  new_halftone();
  // The cell is released only when release_screen_cell is set.
  if (cell && release_screen_cell) release_screen_cell(cell);
}

void PSWRITER::write_direct(std::string_view bytes) {
  if (!out_) {
    // A file is started for direct bytes only while this writer is the current device; otherwise
    // they are dropped.
    if (gstate.outdev != this) return;
    start_page();
    if (!out_) return;
  }
  out_->write(bytes);
  check_stream();
}

void PSWRITER::set_marks_on_page(bool on) {
  marks_on_page_ = on;
  if (out_) {
    // The marks flag is also written into the file as a comment.
    out_->write(on ? "% marksonpage: 1\r\n" : "% marksonpage: 0\r\n");
    check_stream();
  }
}

// ---- statusdict operators, switches, registration ----

namespace {

void op_writedirectstring(OBJ*) {
  const OBJ* s = check_operand_type(1, STRING);
  if (!access_passes(*s, NEED_READ)) raise_invalidaccess();
  // The bytes are copied before the operand is popped and are written after the pop.
  const std::string bytes(reinterpret_cast<const char*>(string_bytes(*s)), s->size);
  op_pop(1);
  the_ps_writer.write_direct(bytes);
}

void op_ismarksonpage(OBJ*) { push_bool(the_ps_writer.marks_on_page()); }

void op_setmarksonpage(OBJ*) {
  const OBJ* b = check_operand_type(1, xBOOL);
  const bool on = b->value != 0;
  op_pop(1);
  the_ps_writer.set_marks_on_page(on);
}

// Registered in statusdict by register_ps_writer.
const OPENTRY ps_writer_ops[] = {
    {"writedirectstring", op_writedirectstring},
    {"ismarksonpage", op_ismarksonpage},
    {"setmarksonpage", op_setmarksonpage},
};

void ps_writer_reset() {
  writer_switches_reset_ps();
  the_ps_writer.reset();
}

}  // namespace

bool ps_writer_switch(std::string_view word, std::string_view value) {
  switch (parse_writer_switch(word, value)) {
    case WRITER_WORD::PS_OUTPUT:
    case WRITER_WORD::PS_OPTION:
      // Both words select this writer as the output device and claim the switch.
      gstate.outdev = &the_ps_writer;
      return true;
    case WRITER_WORD::PS_PREVIEW:
      the_ps_writer.set_subdevice(&preview_writer());
      gstate.outdev = &the_ps_writer;
      return true;
    default:
      // "/jpeg", "/nojpeg" and "/noempty" only set their flags: the PDF
      // writer sees them too.
      return false;
  }
}

void register_ps_writer() {
  register_operators(OPDICT::status, ps_writer_ops);
  register_reset_hook(ps_writer_reset, PS_WRITER_PRIORITY);
  // The reset hook and the switch handler share priority 3000, and the text lists the switches
  // this writer and its shared flags accept.
  register_switch_handler(ps_writer_switch, PS_WRITER_PRIORITY,
                          "PostScript output: /poster /ps\nPostScript + preview: /ppv\nÜres oldalak kihagyva: "
                          "/noempty\nRácsázás: /freq=<lpi> /angle=<fok>\nASCII képek: /ascii\n"
                          "Bináris képek: /bin\nJPEG kódolás megtartása: /jpeg\n"
                          "JPEG kódolás megtartása: /nojpeg\nKépek kihagyva: /skipimages\n");
}

}  // namespace q5
