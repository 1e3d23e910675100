// The device that paints nothing (the preview writer is the one chosen at
// start-up). It answers every operation, counts the selected pages shown,
// names each and reports it to the host as done.
#pragma once

#include "q5/core/hooks/OutDevice.h"
#include "q5/core/vm/Obj.h"
#include "q5/graphics/paint/Shading.h"

namespace q5 {

class NULLDEVICE : public OUTDEVICE {
public:
  void begin_job() override;
  void begin_file(int index, const char* name) override;
  void end_job() override;
  void close_output() override {}
  bool has_marks() override { return false; }
  void erase_page(double) override {}
  void copypage(int copies) override { showpage(copies); }
  void showpage(int copies) override;
  bool uses_glyph_cache() override { return false; }
  bool can_cache_glyph(double, double) override { return true; }
  void begin_glyph(double, double) override {}
  void end_glyph(int) override {}
  void show_glyph(double, double, int) override {}
  void new_halftone() override {}
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override { return 0; }
  void eofill() override {}
  void fill() override {}
  void stroke() override {}
  void begin_image(IMAGE*) override {}
  void pass_mask_row(int, const unsigned char*) override {}
  void pass_row(int, const unsigned char*) override {}
  void end_image() override {}
  // Every device checks and renders shfill's shading the same way.
  int shfill(const OBJ& shading) override { return shading_shfill(shading); }
  int paint_shading(SHADING*) override { return 0; }
  const char* devname() const override { return "nulldevice"; }

  // Pages shown since the job began.
  int pages() const { return pages_; }
  // The input file being run (0 before the first and after the last).
  int file_index() const { return file_index_; }

private:
  int pages_ = 0;
  int file_index_ = 0;
};

NULLDEVICE& null_device();

// statusdict currentdevname: the current device's name as a string.
void op_currentdevname(OBJ* = nullptr);

// Registers currentdevname.
void register_null_device();

}  // namespace q5
