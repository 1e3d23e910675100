#include "q5/devices/page/NullDevice.h"

#include <cstring>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/host/Host.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/OutputNaming.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

NULLDEVICE the_null_device;

const OPENTRY status_ops[] = {
    {"currentdevname", op_currentdevname},
};

}  // namespace

void NULLDEVICE::begin_job() {
  pages_ = 0;
  file_index_ = 0;
}

void NULLDEVICE::begin_file(int index, const char* name) {
  file_index_ = index;
  note_input_file(name);
}

void NULLDEVICE::end_job() { file_index_ = 0; }

void NULLDEVICE::showpage(int) {
  // A page outside the selection is dropped, as every device drops it.
  if (current_page_skipped()) return;
  ++pages_;
  // Named as the preview writer will name its files, though nothing is
  // written: the host learns each page's name, numbers and separation.
  make_output_name("", std::nullopt);
  host_page_done(nullptr, 0, 0, 0, 0);
}

void NULLDEVICE::set_screen(int, SCREEN* cell) {
  if (cell && release_screen_cell) release_screen_cell(cell);
}

NULLDEVICE& null_device() { return the_null_device; }

void op_currentdevname(OBJ*) {
  const char* name = gstate.outdev ? gstate.outdev->devname() : "";
  ps_push(make_string_from_bytes(name, std::strlen(name)));
}

void register_null_device() {
  register_operators(OPDICT::status, status_ops);
}

}  // namespace q5
