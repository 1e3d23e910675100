// A fuzz program run through one of the writers (the PDF writer or the
// PostScript page-file writer) with the page device, fonts and parameters of
// a job: the targets whose procedures run while a writer paints share it.
// The writers write into a private folder, emptied after each input.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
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
#include "q5/fonts/FontOps.h"
#include "q5/graphics/state/GState.h"

namespace q5_fuzz {

// The page device every such program starts with.
inline const char* const kWriterPageDevice =
    "<< /BeginPage { pop } /EndPage { exch pop 2 ne } /Install { } >> setpagedevice\n";

inline const std::filesystem::path& writer_work_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "q5fuzzXXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    return std::filesystem::path(made);
  }();
  return folder;
}

inline q5::OUTDEVICE*& current_fuzz_writer() {
  static q5::OUTDEVICE* writer = nullptr;
  return writer;
}

inline void start_fuzz_writer() {
  using namespace q5;
  OUTDEVICE* writer = current_fuzz_writer();
  reset_graphics(*writer);
  reset_fonts();
  use_page_device_hooks();
  page_selection_reset();
  finish_page_selection();
  showpage_count = 0;
  dict_put(roots.userdict, name_obj("#copies"), int_obj(1), NEED_WRITE);
  driver_flags.output_base_name = (writer_work_folder() / "out").string();
  writer->begin_job();
}

// Runs the program (bounded in time) through the page-file writer when
// `ps`, else the PDF writer; ends the job and clears what it left.
inline void run_through_writer(bool ps, const std::string& program) {
  using namespace q5;
  static const bool ready = [] {
    register_graphics_world([] {
      register_params();  // << and >>
      register_fonts();
      register_page_device();
      register_pdf_writer();
      register_ps_writer();
    });
    return true;
  }();
  (void)ready;
  OUTDEVICE*& writer = current_fuzz_writer();
  writer = ps ? static_cast<OUTDEVICE*>(&ps_writer()) : static_cast<OUTDEVICE*>(&pdf_writer());
  run_bounded_program(reinterpret_cast<const std::uint8_t*>(program.data()), program.size(),
                      std::chrono::milliseconds(200), start_fuzz_writer);
  run_framed([writer] {
    writer->end_job();
    writer->close_output();
  });
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(writer_work_folder(), ec))
    std::filesystem::remove(e.path(), ec);
}

// An input of the writers' targets: the first byte's bit 0 picks the
// writer, its other bits and the rest of the input make the program.
template <class PROGRAM_FOR>
int run_writer_input(const std::uint8_t* data, std::size_t size, PROGRAM_FOR program_for) {
  if (size < 1 || size > 4096) return 0;
  run_through_writer((data[0] & 1) != 0, program_for(static_cast<std::uint8_t>(data[0] >> 1), data + 1, size - 1));
  return 0;
}

}  // namespace q5_fuzz
