#include "q5/devices/NullDevice.h"

#include <cstring>

#include "q5/core/GraphicsLink.h"
#include "q5/core/Host.h"
#include "q5/core/Operators.h"
#include "q5/core/OpStack.h"
#include "q5/core/ResetHooks.h"
#include "q5/graphics/GState.h"

namespace q5 {

void (*release_screen_cell)(SCREEN* cell) = nullptr;

namespace {

NULLDEVICE the_null_device;

// Where the preview writer will take over as the device chosen at start-up.
constexpr int NULL_DEVICE_RESET_PRIORITY = 3500;

void null_device_reset() { gstate.outdev = &the_null_device; }

const OPENTRY device_ops[] = {
    {"showpage", op_showpage},
};
const OPENTRY status_ops[] = {
    {"currentdevname", op_currentdevname},
};

}  // namespace

void NULLDEVICE::begin_job() {
  pages_ = 0;
  file_index_ = 0;
}

void NULLDEVICE::begin_file(int index, const char*) { file_index_ = index; }

void NULLDEVICE::end_job() { file_index_ = 0; }

void NULLDEVICE::showpage(int) {
  ++pages_;
  // Standing in for the page selection and the output naming too: every
  // page is selected and numbered in order, and there is no output file.
  page_naming.input_page = pages_;
  page_naming.output_page = pages_;
  host_page_done(nullptr, 0, 0, 0, 0);
}

void NULLDEVICE::set_screen(int, SCREEN* cell) {
  if (cell && release_screen_cell) release_screen_cell(cell);
}

NULLDEVICE& null_device() { return the_null_device; }

void op_showpage(OBJ*) {
  OUTDEVICE* device = current_output_device();
  // Under the null device nothing is output.
  if (page_device_hooks.call_endpage(0) && device && gstate.devicemode != DEVICEMODE_NULL) device->showpage(1);
  initgraphics();
  erasepage();
  page_device_hooks.call_beginpage();
}

void op_currentdevname(OBJ*) {
  const char* name = gstate.outdev ? gstate.outdev->devname() : "";
  ps_push(make_string_from_bytes(name, std::strlen(name)));
}

void register_null_device() {
  register_operators(OPDICT::system, device_ops);
  register_operators(OPDICT::status, status_ops);
  register_reset_hook(null_device_reset, NULL_DEVICE_RESET_PRIORITY);
  graphics_link.showpage = [] { op_showpage(); };
}

}  // namespace q5
