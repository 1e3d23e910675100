// q5-pdf-load: opens PDF files with the interpreter's reader, loads every
// object and decodes every stream, and prints what it met. Exit status 0
// when every file opened, 1 when one did not.
//
//   q5-pdf-load [--pass=P | --hexpass=H] [--collect=N] file.pdf ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "q5/pdf/PdfSecurity.h"
#include "tools/q5-pdf-load/LoadAll.h"

int main(int argc, char** argv) {
  int collect = 0;
  int failed = 0;
  std::string password;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--collect=", 10) == 0) {
      collect = std::atoi(argv[i] + 10);
      continue;
    }
    if (std::strncmp(argv[i], "--pass=", 7) == 0 || std::strncmp(argv[i], "--hexpass=", 10) == 0) {
      password = argv[i] + 1;
      continue;
    }
    q5::pdfload::fresh_reader_interpreter();
    if (!password.empty()) {
      std::string value = password.substr(password.find('=') + 1);
      q5::pdf_password_switch(password, value);
    }
    q5::PDFREADER reader;
    q5::pdfload::RESULT r = q5::pdfload::load_everything(reader, argv[i], true, std::int64_t{1} << 28, collect);
    std::printf("%s: open %s, %d objects (%d errors), %d streams (%d errors, %lld bytes)%s%s\n", argv[i],
                r.open_status ? q5::pdf_error_name(r.open_status) : "ok", r.objects, r.object_errors, r.streams,
                r.stream_errors, static_cast<long long>(r.stream_bytes), r.first_error.empty() ? "" : ", first error ",
                r.first_error.c_str());
    if (r.open_status) failed = 1;
    reader.close();
    q5::curpdf = nullptr;
  }
  return failed;
}
