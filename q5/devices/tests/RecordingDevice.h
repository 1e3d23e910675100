// A device for tests that paints nothing and logs every operation it is
// asked, one line per call with its arguments ("showpage 1",
// "erase_page 1"), into a log it may share with other recording devices.
// Each line starts with the device's name when it has one ("sub: fill").
#pragma once

#include <string>
#include <vector>

#include "q5/core/hooks/OutDevice.h"

namespace q5::testing {

class RecordingDevice : public OUTDEVICE {
public:
  explicit RecordingDevice(std::vector<std::string>* log = nullptr, std::string name = "");

  std::vector<std::string>& log() { return *log_; }
  // The log's lines joined with "; ".
  std::string text() const;
  void clear() { log_->clear(); }

  // What the answering operations answer.
  bool marks = false;
  bool glyph_cache = false;
  bool cache_ok = true;
  int halftone = 0;
  const char* name_answer = "REC";

  void begin_job() override;
  void begin_file(int index, const char* name) override;
  void end_job() override;
  void close_output() override;
  bool has_marks() override;
  void erase_page(double gray) override;
  void copypage(int copies) override;
  void showpage(int copies) override;
  bool uses_glyph_cache() override;
  bool can_cache_glyph(double width, double height) override;
  void begin_glyph(double width, double height) override;
  void end_glyph(int glyph) override;
  void show_glyph(double x, double y, int glyph) override;
  void new_halftone() override;
  void set_screen(int colorant, SCREEN* cell) override;
  int halftone_id() override;
  void eofill() override;
  void fill() override;
  void stroke() override;
  void begin_image(IMAGE* image) override;
  void pass_mask_row(int row, const unsigned char* bits) override;
  void pass_row(int row, const unsigned char* samples) override;
  void end_image() override;
  bool has_colorant(std::string_view name) override;
  int shfill(const OBJ& shading) override;
  int paint_shading(SHADING* shading) override;
  const char* devname() const override;
  void put_preview(const unsigned char* pixels, int width, int height, int stride, int samples) override;
  void begin_pdf_page() override;
  void devcontrol(const char* command) override;

private:
  void record(std::string line) const;

  std::vector<std::string> own_log_;
  std::vector<std::string>* log_;
  std::string name_;
};

}  // namespace q5::testing
