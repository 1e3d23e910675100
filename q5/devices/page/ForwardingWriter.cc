#include "q5/devices/page/ForwardingWriter.h"

#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Host.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

OUTDEVICE* preview_device = nullptr;

namespace {

// The statuses a preview keeps to itself: the language's errors, but not
// an interrupt or a timeout, which stop the whole job.
bool preview_keeps(int status) {
  return status >= 1 && status <= LAST_PS_ERROR && status != E_interrupt && status != E_timeout;
}

}  // namespace

template <class Call>
bool FORWARDING_WRITER::on_sub(Call&& call) {
  if (!sub_) return false;
  const int depth = gstack_depth();
  const std::int32_t operands = op_count();
  const int status = run_framed(call);
  if (status == 0) return true;
  if (!preview_keeps(status)) throw_unwind(status);
  // The writer goes on from the state the call began in.
  if (gstack_depth() > depth) grestore_to(depth);
  if (op_count() > operands) op_pop(op_count() - operands);
  clear_noted_key();
  if (console_first_time(CONSOLE_SCOPE::page, "preview failed"))
    console_preview_error("%s; the preview of this page is incomplete", error_name(status));
  return false;
}

void FORWARDING_WRITER::begin_job() {
  writer_begin_job();
  sub_image_failed_ = false;
  on_sub([this] { sub_->begin_job(); });
}

void FORWARDING_WRITER::end_job() {
  writer_end_job();
  on_sub([this] { sub_->end_job(); });
}

void FORWARDING_WRITER::close_output() {
  writer_close_output();
  on_sub([this] { sub_->close_output(); });
}

void FORWARDING_WRITER::erase_page(double gray) {
  on_sub([this, gray] { sub_->erase_page(gray); });
  writer_erase_page(gray);
}

bool FORWARDING_WRITER::can_cache_glyph(double width, double height) {
  if (!writer_can_cache_glyph(width, height)) return false;
  bool answer = true;
  on_sub([&] { answer = sub_->can_cache_glyph(width, height); });
  return answer;
}

void FORWARDING_WRITER::begin_glyph(double width, double height) {
  on_sub([&] { sub_->begin_glyph(width, height); });
  writer_begin_glyph(width, height);
}

void FORWARDING_WRITER::end_glyph(int glyph) {
  on_sub([&] { sub_->end_glyph(glyph); });
  writer_end_glyph(glyph);
}

void FORWARDING_WRITER::show_glyph(double x, double y, int glyph) {
  on_sub([&] { sub_->show_glyph(x, y, glyph); });
  writer_show_glyph(x, y, glyph);
}

void FORWARDING_WRITER::eofill() {
  writer_eofill();
  if (page_started()) on_sub([this] { sub_->eofill(); });
}

void FORWARDING_WRITER::fill() {
  writer_fill();
  if (page_started()) on_sub([this] { sub_->fill(); });
}

void FORWARDING_WRITER::stroke() {
  writer_stroke();
  if (page_started()) on_sub([this] { sub_->stroke(); });
}

void FORWARDING_WRITER::begin_image(IMAGE* image) {
  sub_image_failed_ = sub_ && !on_sub([&] { sub_->begin_image(image); });
  writer_begin_image(image);
}

void FORWARDING_WRITER::pass_mask_row(int row, const unsigned char* bits) {
  if (!sub_image_failed_) sub_image_failed_ = sub_ && !on_sub([&] { sub_->pass_mask_row(row, bits); });
  writer_pass_mask_row(row, bits);
}

void FORWARDING_WRITER::pass_row(int row, const unsigned char* samples) {
  if (!sub_image_failed_) sub_image_failed_ = sub_ && !on_sub([&] { sub_->pass_row(row, samples); });
  writer_pass_row(row, samples);
}

void FORWARDING_WRITER::end_image() {
  if (!sub_image_failed_) on_sub([this] { sub_->end_image(); });
  sub_image_failed_ = false;
  writer_end_image();
}

int FORWARDING_WRITER::paint_shading(SHADING* shading) {
  if (sub_ && forward_shading()) {
    // The preview paints a shading as an image of its pixels by changing
    // the matrix, the clip and the current device; the writer writes the
    // shading from the state shfill left, so it gets that state back.
    const GSTATE kept = gstate;
    on_sub([&] { sub_->paint_shading(shading); });
    gstate = kept;
  }
  return writer_paint_shading(shading);
}

void FORWARDING_WRITER::hand_page_on(int copies, bool copy) {
  // A preview that fails here still leaves the host its page.
  const bool handed = on_sub([&] {
    if (copy)
      sub_->copypage(copies);
    else
      sub_->showpage(copies);
  });
  if (!handed) host_page_done(nullptr, 0, 0, 0, 0);
}

}  // namespace q5
