// The part every document writer shares: an optional preview sub-device and
// the rules by which the writer forwards its operations to it, so that one
// run writes the document and renders its previews.
//
// A writer derives from FORWARDING_WRITER and implements the writer_*
// operations (its own work) instead of the forwarded slots, which are final
// here. The rules:
//   - begin_job: the writer's own reset, then the sub-device's.
//   - first to the sub-device, then the writer: erase_page, begin_glyph,
//     end_glyph, show_glyph, begin_image, pass_mask_row, pass_row,
//     end_image, paint_shading (unless forward_shading() says the shading
//     is being written into a shading pattern; the writer then meets the
//     graphics state as the sub-device found it);
//   - first the writer, then the sub-device: end_job, close_output; and
//     eofill, fill and stroke, only on a started page;
//   - showpage and copypage are the writer's; it calls hand_page_on once
//     the page is written, which hands the page to the sub-device in place
//     of the page-done report to the host;
//   - can_cache_glyph: false when the writer says false, else the
//     sub-device's answer.
// The work file is the product and a preview only a picture of it: a
// PostScript error inside the sub-device (a limit of the preview's raster,
// say) is reported as the preview's, once a page, and goes no further, so that it
// neither ends the page nor reaches the program's error handling or the
// exit status. The rest of an image whose preview failed is not passed to
// the sub-device. Interrupts and the language's own unwinding (stop, exit,
// a terminated job) pass through as ever.
// Not forwarded: begin_file, has_marks, uses_glyph_cache, the halftone
// operations, shfill, devname, put_preview, begin_pdf_page, devcontrol.
#pragma once

#include "q5/core/hooks/OutDevice.h"

namespace q5 {

// The preview device: the preview writer once its reset hook has run, null
// before. The writers' switches that ask for previews ("/ppdf", "/ppv")
// make it their sub-device.
extern OUTDEVICE* preview_device;

class FORWARDING_WRITER : public OUTDEVICE {
public:
  // The preview sub-device, or null.
  void set_subdevice(OUTDEVICE* device) { sub_ = device; }
  OUTDEVICE* subdevice() const { return sub_; }

  void begin_job() final;
  void end_job() final;
  void close_output() final;
  void erase_page(double gray) final;
  bool can_cache_glyph(double width, double height) final;
  void begin_glyph(double width, double height) final;
  void end_glyph(int glyph) final;
  void show_glyph(double x, double y, int glyph) final;
  void eofill() final;
  void fill() final;
  void stroke() final;
  void begin_image(IMAGE* image) final;
  void pass_mask_row(int row, const unsigned char* bits) final;
  void pass_row(int row, const unsigned char* samples) final;
  void end_image() final;
  int paint_shading(SHADING* shading) final;

protected:
  virtual void writer_begin_job() = 0;
  virtual void writer_end_job() = 0;
  virtual void writer_close_output() = 0;
  virtual void writer_erase_page(double gray) = 0;
  virtual bool writer_can_cache_glyph(double width, double height) = 0;
  virtual void writer_begin_glyph(double width, double height) = 0;
  virtual void writer_end_glyph(int glyph) = 0;
  virtual void writer_show_glyph(double x, double y, int glyph) = 0;
  virtual void writer_eofill() = 0;
  virtual void writer_fill() = 0;
  virtual void writer_stroke() = 0;
  virtual void writer_begin_image(IMAGE* image) = 0;
  virtual void writer_pass_mask_row(int row, const unsigned char* bits) = 0;
  virtual void writer_pass_row(int row, const unsigned char* samples) = 0;
  virtual void writer_end_image() = 0;
  virtual int writer_paint_shading(SHADING* shading) = 0;
  // Whether a mark has started the current page (fills and strokes reach
  // the sub-device only then).
  virtual bool page_started() const = 0;
  // Whether the shading now painted goes to the sub-device too.
  virtual bool forward_shading() const { return true; }

  // The written page goes on: to the sub-device's showpage or copypage, or,
  // without one, to the host as a page done.
  void hand_page_on(int copies, bool copy);

private:
  // Runs one call on the sub-device (when there is one), keeping its
  // errors to the preview; true when the call completed.
  template <class Call>
  bool on_sub(Call&& call);

  OUTDEVICE* sub_ = nullptr;
  bool sub_image_failed_ = false;  // the sub-device failed in the running image
};

}  // namespace q5
