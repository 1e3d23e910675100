// The graphics harness with the page device joined: a recording device is
// current, the page selection selects every page, and the page device's
// hooks are in place. page_device_program() is a program that installs a
// page device whose EndPage outputs showpage and copypage, as the start-up
// PostScript's default does.
#pragma once

#include "q5/devices/page/NullDevice.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/preview/PreviewWriter.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {

inline constexpr const char* kDefaultPageDevice =
    "<< /BeginPage { pop } /EndPage { exch pop 2 ne } /Install { } >> setpagedevice ";

inline void start_page_device_harness() {
  start_graphics_harness();
  use_page_device_hooks();
  page_selection_reset();
  finish_page_selection();
  showpage_count = 0;
  // The start-up PostScript defines it; the harness has none.
  dict_put(roots.userdict, name_obj("#copies"), int_obj(1), NEED_WRITE);
}

inline void use_page_device_harness() {
  harness_module.register_module = [] {
    register_save();
    register_collector();
    register_params();  // << and >>
    register_graphics_state();
    register_image_operators();
    register_null_device();
    register_preview_writer();
    register_page_device();
  };
  harness_module.start = start_page_device_harness;
}

}  // namespace q5::testing
