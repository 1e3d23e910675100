/*
 * Implements every device operation as a single call to record, which appends one text line: the
 * operation's name plus its integer and numeric arguments, with pointer and byte-buffer arguments
 * left out. Operations that answer return the public preset fields, so a test sets what the
 * interpreter sees and then reads back the order of calls. All lines go to one log: either a
 * vector the caller owns, which several devices can share, or the device's own.
 */
#include "q5/devices/tests/RecordingDevice.h"

#include "common/Numbers.h"

namespace q5::testing {

namespace {

// Every double argument (gray level, glyph size, position) is formatted through this one helper,
// so log lines compare as fixed text.
std::string num(double v) { return common::FormatShortest(v); }

}  // namespace

// A null log pointer falls back to own_log_. Only the pointer to a caller's vector is kept, so
// that vector must outlive the device.
RecordingDevice::RecordingDevice(std::vector<std::string>* log, std::string name)
    : log_(log ? log : &own_log_), name_(std::move(name)) {}

std::string RecordingDevice::text() const {
  std::string s;
  // The separator goes in only once s holds text, so the lines "fill" and "showpage 1" join as
  // "fill; showpage 1".
  for (const std::string& line : *log_) s += (s.empty() ? "" : "; ") + line;
  return s;
}

void RecordingDevice::record(std::string line) const {
  // record is const but writes through the log_ pointer, which lets the const devname log too.
  // With the name "sub", "fill" is stored as "sub: fill".
  log_->push_back(name_.empty() ? std::move(line) : name_ + ": " + line);
}

void RecordingDevice::begin_job() { record("begin_job"); }
void RecordingDevice::begin_file(int index, const char* name) {
  record("begin_file " + std::to_string(index) + " " + (name ? name : "null"));
}
void RecordingDevice::end_job() { record("end_job"); }
void RecordingDevice::close_output() { record("close_output"); }
bool RecordingDevice::has_marks() {
  record("has_marks");
  return marks;
}
void RecordingDevice::erase_page(double gray) { record("erase_page " + num(gray)); }
void RecordingDevice::copypage(int copies) { record("copypage " + std::to_string(copies)); }
void RecordingDevice::showpage(int copies) { record("showpage " + std::to_string(copies)); }
bool RecordingDevice::uses_glyph_cache() {
  record("uses_glyph_cache");
  return glyph_cache;
}
bool RecordingDevice::can_cache_glyph(double width, double height) {
  record("can_cache_glyph " + num(width) + " " + num(height));
  return cache_ok;
}
void RecordingDevice::begin_glyph(double width, double height) {
  record("begin_glyph " + num(width) + " " + num(height));
}
void RecordingDevice::end_glyph(int glyph) { record("end_glyph " + std::to_string(glyph)); }
void RecordingDevice::show_glyph(double x, double y, int glyph) {
  record("show_glyph " + num(x) + " " + num(y) + " " + std::to_string(glyph));
}
void RecordingDevice::new_halftone() { record("new_halftone"); }
void RecordingDevice::set_screen(int colorant, SCREEN* cell) {
  record("set_screen " + std::to_string(colorant));
  // The cell is handed on only when both the cell and the release hook are non-null; otherwise
  // this method leaves it alone.
  if (cell && release_screen_cell) release_screen_cell(cell);
}
int RecordingDevice::halftone_id() {
  record("halftone_id");
  return halftone;
}
void RecordingDevice::eofill() { record("eofill"); }
void RecordingDevice::fill() { record("fill"); }
void RecordingDevice::stroke() { record("stroke"); }
void RecordingDevice::begin_image(IMAGE*) { record("begin_image"); }
void RecordingDevice::pass_mask_row(int row, const unsigned char*) { record("pass_mask_row " + std::to_string(row)); }
void RecordingDevice::pass_row(int row, const unsigned char*) { record("pass_row " + std::to_string(row)); }
void RecordingDevice::end_image() { record("end_image"); }
// Returns false whatever the preset fields hold; shfill and paint_shading likewise always return
// 0.
bool RecordingDevice::has_colorant(std::string_view name) {
  record("has_colorant " + std::string(name));
  return false;
}
int RecordingDevice::shfill(const OBJ&) {
  record("shfill");
  return 0;
}
int RecordingDevice::paint_shading(SHADING*) {
  record("paint_shading");
  return 0;
}
const char* RecordingDevice::devname() const {
  record("devname");
  return name_answer;
}
void RecordingDevice::put_preview(const unsigned char*, int width, int height, int, int samples) {
  record("put_preview " + std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(samples));
}
void RecordingDevice::begin_pdf_page() { record("begin_pdf_page"); }
void RecordingDevice::devcontrol(const char* command) { record(std::string("devcontrol ") + command); }

}  // namespace q5::testing
