// The output device interface: what the driver, the collector and the
// graphics code hand their work to. The devices themselves (the writers,
// the preview writer, the null device) live in the devices module; the
// interface sits here because the core's driver and shut-down call it.
//
// The current device is the graphics state's; graphics_link.current_device
// reaches it from the core.
#pragma once

namespace q5 {

class OUTDEVICE {
public:
  virtual ~OUTDEVICE() = default;

  // Once before the first input file: the device resets its per-run state.
  virtual void begin_job() = 0;
  // After the start-up procedure ran for input file `index` (1-based) with
  // its name; (0, nullptr) after the last file.
  virtual void begin_file(int index, const char* name) = 0;
  // The end of the run, after the last job was finished.
  virtual void end_job() = 0;
  // Finishes and closes the output document; may be called more than once.
  virtual void close_output() = 0;
  // Whether anything was painted on the current page.
  virtual bool has_marks() = 0;
  // A blank page of this gray (white after the gray transfer function).
  virtual void erase_page(double gray) = 0;
  // The page is complete: it is shown (written out) and a fresh one begins.
  virtual void showpage() = 0;
  // The device's name as PostScript sees it.
  virtual const char* devname() const = 0;
};

}  // namespace q5
