// Arbitrary bytes as the body of a procedure that runs while a writer is in
// the middle of an object: a pattern cell's PaintProc, a form's pattern, a
// Type 3 glyph's BuildChar and fill, an image's and an imagemask's data
// procedure, the glyphs of a restore test. The first byte picks the writer
// (bit 0: the PDF writer or the PostScript page-file writer) and the place
// (the rest of it); the other bytes are the procedure, run under `stopped`
// in that place, then the page is shown.
// Whatever the procedure does (grestores past its gsave, saves and restores,
// the page operators), the run must end in a result or an error of the
// language, never in a crash, a freed object in use or unbounded memory.
// The writers write into a private folder, emptied after each input.
// Seeds: the operators of the writers' table test, and a few mixtures.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/host/Driver.h"
#include "q5/core/language/Params.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/devices/tests/HostilePrograms.h"
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"

using namespace q5;

namespace {

const std::filesystem::path& work_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "q5fuzzXXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    return std::filesystem::path(made);
  }();
  return folder;
}

OUTDEVICE* writer = nullptr;

void start_writer() {
  q5_fuzz::reset_graphics(*writer);
  q5_fuzz::reset_fonts();
  use_page_device_hooks();
  page_selection_reset();
  finish_page_selection();
  showpage_count = 0;
  dict_put(roots.userdict, name_obj("#copies"), int_obj(1), NEED_WRITE);
  driver_flags.output_base_name = (work_folder() / "out").string();
  writer->begin_job();
}

// The place is picked by the first byte too: one of the contexts, or
// (the last choice) the glyphs of the restore test.
std::string program_for(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
  std::string p = "<< /BeginPage { pop } /EndPage { exch pop 2 ne } /Install { } >> setpagedevice\n";
  p += "/Op " + q5_fuzz::hex_string(data, size) + " cvx def\n";
  p += q5::testing::kHostilePrelude;
  const std::size_t places = std::size(q5::testing::kContexts);
  const std::size_t place = choice % (places + 1);
  if (place < places) return p + "{ " + q5::testing::kContexts[place].drawing + " } stopped pop showpage\n";
  p += "/S save def\n";
  p += q5::testing::kRestorePrelude;
  p += "/Build { 1000 0 0 0 800 800 setcachedevice Hostile 0 0 800 800 rectfill } def\n";
  for (const char* show : q5::testing::kRestoreShows) p += std::string("{ ") + show + " } stopped pop\n";
  return p + "showpage\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const bool ready = [] {
    q5_fuzz::register_graphics_world([] {
      register_params();  // << and >>
      register_fonts();
      register_page_device();
      register_pdf_writer();
      register_ps_writer();
    });
    return true;
  }();
  (void)ready;
  writer = (data[0] & 1) ? static_cast<OUTDEVICE*>(&ps_writer()) : static_cast<OUTDEVICE*>(&pdf_writer());
  const std::string program = program_for(static_cast<std::uint8_t>(data[0] >> 1), data + 1, size - 1);
  q5_fuzz::run_bounded_program(reinterpret_cast<const std::uint8_t*>(program.data()), program.size(),
                               std::chrono::milliseconds(200), start_writer);
  run_framed([] {
    writer->end_job();
    writer->close_output();
  });
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(work_folder(), ec)) std::filesystem::remove(e.path(), ec);
  return 0;
}
