// Arbitrary bytes as a PDF file for the interpreter's reader: open it, load
// every object its cross-reference lists and decode every stream. Every
// run must end in objects or errors of the language, never in a crash, a
// hang or unbounded memory. The first byte picks a password to try, so
// that encrypted seeds open along more than one road.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/q5_bounded_program.h"
#include "q5/pdf/PdfSecurity.h"
#include "tools/q5-pdf-load/LoadAll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > q5_fuzz::kMaxProgramSize) return 0;
  static int fd = memfd_create("q5-pdf-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  q5::pdfload::fresh_reader_interpreter();
  static const std::string_view passwords[] = {"/pass=", "/pass=user pw", "/pass=owner pw", "/hexpass=75736572207077"};
  std::string_view word = passwords[data[0] % 4];
  q5::pdf_password_switch(word, word.substr(word.find('=') + 1));
  {
    q5::PDFREADER reader;
    q5::pdfload::load_everything(reader, path, true, std::int64_t{1} << 20, data[0] & 0x80 ? 7 : 0);
    reader.close();
  }
  q5::curpdf = nullptr;
  return 0;
}
