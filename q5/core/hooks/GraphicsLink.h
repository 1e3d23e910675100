// What the core calls in the graphics state and the output device, which
// are built in modules on top of the core. The graphics module fills these
// in when it registers; until it does, save and restore leave graphics
// alone, no device is current and there is no page to finish.
#pragma once

namespace q5 {

class OUTDEVICE;

struct GRAPHICS_LINK {
  // save: pushes a copy of the graphics state marked as made by save;
  // limitcheck, with nothing changed, when the stack is full. Called before
  // save changes anything else.
  void (*save_gstate)() = nullptr;
  // restore, once for each level it undoes: back to the graphics state of
  // that save, with the save's slot popped. At level 0 (the end of the last
  // job) it pops the base slot that start-up made.
  void (*restore_gstate)() = nullptr;
  // The start of graphics before the first job (also after a VM reset).
  void (*init)() = nullptr;
  // The collector, before it marks: the scan converter's edges are dropped.
  void (*release_edge_pool)() = nullptr;
  // The current output device, or null.
  OUTDEVICE* (*current_device)() = nullptr;
  // The showpage operator itself (page counting and selection included),
  // for the driver's unfinished last page.
  void (*showpage)() = nullptr;
};
extern GRAPHICS_LINK graphics_link;

inline OUTDEVICE* current_output_device() {
  return graphics_link.current_device ? graphics_link.current_device() : nullptr;
}

}  // namespace q5
