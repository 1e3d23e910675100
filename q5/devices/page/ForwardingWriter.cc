#include "q5/devices/page/ForwardingWriter.h"

#include "q5/core/host/Host.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

OUTDEVICE* preview_device = nullptr;

void FORWARDING_WRITER::begin_job() {
  writer_begin_job();
  if (sub_) sub_->begin_job();
}

void FORWARDING_WRITER::end_job() {
  writer_end_job();
  if (sub_) sub_->end_job();
}

void FORWARDING_WRITER::close_output() {
  writer_close_output();
  if (sub_) sub_->close_output();
}

void FORWARDING_WRITER::erase_page(double gray) {
  if (sub_) sub_->erase_page(gray);
  writer_erase_page(gray);
}

bool FORWARDING_WRITER::can_cache_glyph(double width, double height) {
  if (!writer_can_cache_glyph(width, height)) return false;
  return sub_ ? sub_->can_cache_glyph(width, height) : true;
}

void FORWARDING_WRITER::begin_glyph(double width, double height) {
  if (sub_) sub_->begin_glyph(width, height);
  writer_begin_glyph(width, height);
}

void FORWARDING_WRITER::end_glyph(int glyph) {
  if (sub_) sub_->end_glyph(glyph);
  writer_end_glyph(glyph);
}

void FORWARDING_WRITER::show_glyph(double x, double y, int glyph) {
  if (sub_) sub_->show_glyph(x, y, glyph);
  writer_show_glyph(x, y, glyph);
}

void FORWARDING_WRITER::eofill() {
  writer_eofill();
  if (sub_ && page_started()) sub_->eofill();
}

void FORWARDING_WRITER::fill() {
  writer_fill();
  if (sub_ && page_started()) sub_->fill();
}

void FORWARDING_WRITER::stroke() {
  writer_stroke();
  if (sub_ && page_started()) sub_->stroke();
}

void FORWARDING_WRITER::begin_image(IMAGE* image) {
  if (sub_) sub_->begin_image(image);
  writer_begin_image(image);
}

void FORWARDING_WRITER::pass_mask_row(int row, const unsigned char* bits) {
  if (sub_) sub_->pass_mask_row(row, bits);
  writer_pass_mask_row(row, bits);
}

void FORWARDING_WRITER::pass_row(int row, const unsigned char* samples) {
  if (sub_) sub_->pass_row(row, samples);
  writer_pass_row(row, samples);
}

void FORWARDING_WRITER::end_image() {
  if (sub_) sub_->end_image();
  writer_end_image();
}

int FORWARDING_WRITER::paint_shading(SHADING* shading) {
  if (sub_ && forward_shading()) {
    // The preview paints a shading as an image of its pixels by changing
    // the matrix, the clip and the current device; the writer writes the
    // shading from the state shfill left, so it gets that state back.
    const GSTATE kept = gstate;
    sub_->paint_shading(shading);
    gstate = kept;
  }
  return writer_paint_shading(shading);
}

void FORWARDING_WRITER::hand_page_on(int copies, bool copy) {
  if (!sub_)
    host_page_done(nullptr, 0, 0, 0, 0);
  else if (copy)
    sub_->copypage(copies);
  else
    sub_->showpage(copies);
}

}  // namespace q5
