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
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/q5_writer_run.h"
#include "q5/devices/tests/HostilePrograms.h"

namespace {

// The place is picked by the first byte too: one of the contexts, or
// (the last choice) the glyphs of the restore test.
std::string program_for(std::uint8_t choice, const std::uint8_t* data, std::size_t size) {
  std::string p = q5_fuzz::kWriterPageDevice;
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
  return q5_fuzz::run_writer_input(data, size, program_for);
}
