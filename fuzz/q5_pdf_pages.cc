// Arbitrary bytes as a PDF file run page by page on the preview writer:
// every page of a mutated document goes through the page runner, the
// start-up PostScript's page set-up and the content interpreter, and is
// painted (its preview is not filed). Every run must end in pages or
// errors of the language, never in a crash, a hang or unbounded memory;
// a run past its time ends through the Ctrl+C bit.
// Seeds: small PDF files of paths, clips, colours, ExtGState and page boxes,
// text in Type 3 and standard fonts, and text in embedded fonts of each kind
// (q5/pdf/tests/embedded_fonts.py seeds).
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz/q5_bounded_program.h"
#include "q5/core/host/Exit.h"
#include "q5/pdf/tests/PdfFontHarness.h"
#include "q5/pdf/tests/PdfPageHarness.h"

using namespace q5;

namespace {

// Paints as the preview writer does, files nothing.
class UNFILED_PREVIEW : public PVWRITER {
public:
  void put_preview(const unsigned char*, int, int, int, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    q5::pdftest::register_page_modules();
    q5::pdftest::register_font_modules();
    q5_fuzz::quiet_sandbox();
    return true;
  }();
  (void)ready;
  static const std::string procedures =
      q5::pdftest::pdf_procedures(Q5_STARTUP_FILE) + q5::pdftest::font_world(Q5_STARTUP_FILE);
  if (procedures.find("PDFSupport") == std::string::npos) std::abort();
  static UNFILED_PREVIEW device;
  if (size > q5_fuzz::kMaxProgramSize) return 0;
  static int fd = memfd_create("q5-pdf-pages-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  q5_fuzz::start_watchdog();
  q5::pdftest::start_page_run(&device, procedures);
  q5_fuzz::run_deadline() =
      (std::chrono::steady_clock::now() + std::chrono::milliseconds(200)).time_since_epoch().count();
  // A page the device cannot take (a raster past its largest side) ends
  // the run as it ends q5's: through the exit request, caught here.
  run_protected([] {
    run_framed([] { pdf_run_file(fd); });
    return 0;
  });
  q5_fuzz::run_deadline() = 0;
  interrupt_flags.store(0);
  q5::pdftest::end_page_run();
  return 0;
}
