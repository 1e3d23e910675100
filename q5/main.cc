// q5: the PostScript and PDF interpreter, run from a command line or as the
// converter child of the imposition program.
#include "q5/core/files/AccessPolicy.h"
#include "q5/core/files/FileSystemOps.h"
#include "q5/core/files/Resources.h"
#include "q5/core/files/RunFiles.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Shutdown.h"
#include "q5/core/host/Upgrade.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/BinaryTokens.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Idioms.h"
#include "q5/core/language/Md5Ops.h"
#include "q5/core/language/Params.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/VmImage.h"
#include "q5/devices/page/NullDevice.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/devices/preview/PreviewWriter.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"
#include "q5/pdf/PdfReader.h"

namespace {

// Every module of the program plugs itself in here, in this fixed order and
// nowhere else (no static initialisers). The order is part of the program's
// behaviour: it fixes the operator indexes that the VM image stores, the
// order of reset hooks of equal priority, and which of two switch handlers
// of equal priority is asked first (the one registered later).
//
// To add a module: give it one function `void register_<module>()` that
// registers its settings, switch handlers, reset hooks and operator lists,
// declare it in the module's header, and call it below at its place. The
// places follow the order of the priority-1000 reset hooks:
//   driver, execution loop, CIE colour, dictionaries, graphics state and
//   page geometry, image conversion, system and user parameters, arithmetic,
//   scan converter, paths, PDF reader, page selection, scanner, functions,
//   transfer functions; then fonts (1001), preview writer (3500), PDF writer
//   and PostScript writer (3600), trim finder (3650).
// The host interface's switch handler registers right after the driver, so
// that /Interface= is offered before the driver's own switches.
void register_modules() {
  q5::register_program_settings();
  q5::register_driver();
  q5::register_host();
  q5::register_run_files();
  q5::register_exec();
  q5::register_general_operators();
  q5::register_filters();
  q5::register_objects();
  q5::register_collector();
  q5::register_save();
  q5::register_vm_image();
  q5::register_graphics_state();
  q5::register_fonts();
  q5::register_arithmetic();
  q5::register_pdf_reader();
  q5::register_scanner();
  q5::register_access_policy();
  q5::register_file_system_operators();
  q5::register_binary_tokens();
  q5::register_md5_operators();
  q5::register_upgrade();
  q5::register_params();
  q5::register_resources();
  q5::register_idioms();
  q5::register_null_device();
  q5::register_preview_writer();
  q5::register_pdf_writer();
  q5::register_page_device();
  q5::register_trim_finder();
  q5::register_ps_writer();
}

}  // namespace

int main(int argc, char** argv) {
  register_modules();
  return q5::driver_main(argc, argv);
}
