// The device that paints nothing: the current device until the writers
// and the preview writer exist. It counts the pages shown.
#pragma once

#include "q5/core/Obj.h"
#include "q5/core/OutDevice.h"

namespace q5 {

class NULLDEVICE : public OUTDEVICE {
public:
  void begin_job() override;
  void begin_file(int index, const char* name) override;
  void end_job() override;
  void close_output() override;
  bool has_marks() override { return false; }
  void erase_page(double) override {}
  void showpage() override;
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

// The showpage operator: the page goes to the current device.
void op_showpage(OBJ* = nullptr);

// Registers the showpage operator and the reset hook that makes the null
// device the current one.
void register_null_device();

}  // namespace q5
