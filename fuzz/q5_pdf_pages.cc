// Arbitrary bytes as a PDF file run page by page on the preview writer:
// every page of a mutated document goes through the page runner, the
// start-up PostScript's page set-up and the content interpreter, and is
// painted (its preview is not filed). Every run must end in pages or
// errors of the language, never in a crash, a hang or unbounded memory;
// a run past its time ends through the Ctrl+C bit.
// Seeds: small PDF files of paths, clips, colours, ExtGState and page boxes.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/Arithmetic.h"
#include "q5/core/Collector.h"
#include "q5/core/Dict.h"
#include "q5/core/GeneralOps.h"
#include "q5/core/Names.h"
#include "q5/core/OpStack.h"
#include "q5/core/Params.h"
#include "q5/core/Save.h"
#include "q5/devices/NullDevice.h"
#include "q5/devices/PageDevice.h"
#include "q5/devices/PageSelection.h"
#include "q5/devices/PreviewWriter.h"
#include "q5/graphics/GState.h"
#include "q5/graphics/GStateOps.h"
#include "q5/graphics/PageGeometry.h"
#include "q5/pdf/PdfReader.h"

using namespace q5;

namespace {

// Paints as the preview writer does, files nothing.
class UNFILED_PREVIEW : public PVWRITER {
public:
  void put_preview(const unsigned char*, int, int, int, int) override {}
};

UNFILED_PREVIEW& device() {
  static UNFILED_PREVIEW d;
  return d;
}

// The PDF procedures of the start-up PostScript, cut from the real file.
const std::string& pdf_procedures() {
  static const std::string text = [] {
    std::ifstream in(Q5_STARTUP_FILE, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t from = all.find("% ---- PDF input");
    std::size_t to = all.find("end % PDFSupport", from);
    if (from == std::string::npos || to == std::string::npos) std::abort();
    return all.substr(from, to - from) + "end\nsetglobal\n";
  }();
  return text;
}

void run_text(const std::string& text) {
  OBJ program = make_string_from_bytes(text.data(), text.size());
  program.set_exec(true);
  run_framed([&] { interpret(program); });
  op_clear();
}

void start_pages() {
  gstate = GSTATE{};
  user_params = USERPARAMS{};
  geometry_reset();
  use_page_device_hooks();
  gstate.outdev = &device();
  graphics_init();
  page_selection_reset();
  finish_page_selection();
  showpage_count = 0;
  dict_put(roots.userdict, name_obj("#copies"), int_obj(1), NEED_WRITE);
  run_text("<< /BeginPage { pop } /EndPage { exch pop 2 ne } /Install { } /PageSize [200 200] >> setpagedevice");
  // What the start-up PostScript makes first: null, which the procedures
  // take with //null, and error handlers that stop (without them an error
  // would be ignored).
  run_text("systemdict /null 1 array 0 get put "
           "[ /dictfull /dictstackoverflow /dictstackunderflow /execstackoverflow /invalidaccess /invalidexit "
           "/invalidfileaccess /invalidfont /invalidrestore /ioerror /limitcheck /nocurrentpoint /rangecheck "
           "/stackoverflow /stackunderflow /syntaxerror /typecheck /undefined /undefinedfilename "
           "/undefinedresource /undefinedresult /unmatchedmark /VMerror ] { errordict exch { stop } put } forall");
  run_text(pdf_procedures());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    register_save();
    register_collector();
    register_params();
    register_graphics_state();
    register_null_device();
    register_preview_writer();
    register_page_device();
    register_pdf_reader();
    q5_fuzz::quiet_sandbox();
    return true;
  }();
  (void)ready;
  if (size > q5_fuzz::kMaxProgramSize) return 0;
  static int fd = memfd_create("q5-pdf-pages-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  q5_fuzz::start_watchdog();
  if (curpdf) curpdf->close();
  curpdf = nullptr;
  build_fresh_interpreter();
  pdf_reader_reset();
  start_pages();
  q5_fuzz::run_deadline() =
      (std::chrono::steady_clock::now() + std::chrono::milliseconds(200)).time_since_epoch().count();
  run_framed([] { pdf_run_file(fd); });
  q5_fuzz::run_deadline() = 0;
  interrupt_flags.store(0);
  op_clear();
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
  return 0;
}
