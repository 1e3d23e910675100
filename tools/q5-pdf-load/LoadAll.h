// Opening a PDF file and loading everything in it: every object its
// cross-reference sections list and the decoded data of every stream. The
// corpus checks, the fuzz target, the benchmark and the q5-pdf-load tool
// share it.
#pragma once

#include <cstdint>
#include <string>

#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"
#include "q5/pdf/PdfReader.h"

namespace q5::pdfload {

struct RESULT {
  int open_status = 0;  // 0 opened, else the error that stopped it
  int objects = 0;      // loaded
  int object_errors = 0;
  int streams = 0;  // decoded to their end
  int stream_errors = 0;
  std::int64_t stream_bytes = 0;
  std::string first_error;  // name of the first error met, if any
};

// Makes the process ready for readers (once) and builds a fresh interpreter.
inline void fresh_reader_interpreter() {
  static bool ready = [] {
    register_core_operators();
    register_collector();
    register_save();
    register_pdf_reader();
    return true;
  }();
  (void)ready;
  if (curpdf) curpdf->close();
  curpdf = nullptr;
  build_fresh_interpreter();
  pdf_reader_reset();
}

// Reads a stream to its end, at most `limit` bytes; the bytes read, or -1
// with *status set when an error stopped it.
inline std::int64_t drain_stream(PDFREADER& r, const OBJ& dict, std::int64_t limit, int* status,
                                 std::string* bytes = nullptr) {
  std::int64_t total = 0;
  STACKOBJECT file(null_obj());
  *status = run_framed([&] {
    r.open_stream(&file.obj, dict);
    FILTER* f = file_stream(file.obj);
    std::uint8_t buf[4096];
    for (;;) {
      std::size_t got = f->read(buf, sizeof buf);
      if (bytes) bytes->append(reinterpret_cast<char*>(buf), got);
      total += static_cast<std::int64_t>(got);
      if (got < sizeof buf || total >= limit) break;
    }
  });
  // Closed also after an error inside the data, as the end of a job would.
  if (file.obj.objtype() == PSFILE) run_framed([&] { file_stream(file.obj)->close(); });
  op_clear();
  return *status ? -1 : total;
}

// Opens the file (curpdf becomes the reader) and loads everything; a
// collection runs every `collect_every` objects (0: none).
inline RESULT load_everything(PDFREADER& r, const char* path, bool decode_streams, std::int64_t stream_limit,
                              int collect_every = 0) {
  RESULT out;
  auto note = [&](int status) {
    if (out.first_error.empty()) out.first_error = pdf_error_name(status);
  };
  if (!r.set_input_path(path)) {
    out.open_status = E_undefinedfilename;
    note(out.open_status);
    return out;
  }
  curpdf = &r;
  out.open_status = run_framed([&] { r.open(); });
  op_clear();
  if (out.open_status) {
    note(out.open_status);
    return out;
  }
  int n = 0;
  for (std::int32_t number : r.in_use_objects()) {
    // The newest generation listed for the number.
    int status = run_framed([&] {
      OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(number), 0);
      STACKOBJECT held(*r.load_object(&ref));
      ++out.objects;
      if (decode_streams && held.obj.objtype() == DICT && dict_header(held.obj)->kind == PDF_STREAM_KIND) {
        int s = 0;
        std::int64_t got = drain_stream(r, held.obj, stream_limit, &s);
        if (s) {
          ++out.stream_errors;
          note(s);
        } else {
          ++out.streams;
          out.stream_bytes += got;
        }
      }
    });
    op_clear();
    if (status) {
      ++out.object_errors;
      note(status);
    }
    if (collect_every && ++n % collect_every == 0) garbage_collect();
  }
  return out;
}

}  // namespace q5::pdfload
