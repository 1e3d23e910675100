// An interpreter in this process that runs PDF pages on a device of the
// caller's: the core, graphics and page-device modules, the PDF reader,
// error handlers that stop, a page device whose EndPage outputs showpage,
// and the PDF procedures cut from the real start-up PostScript. The
// in-process page tests and the page fuzz target start from it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/page/NullDevice.h"
#include "q5/devices/page/PageDevice.h"
#include "q5/devices/page/PageSelection.h"
#include "q5/devices/preview/PreviewWriter.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/pdf/PdfReader.h"

namespace q5::pdftest {

inline void register_page_modules() {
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
    return true;
  }();
  (void)ready;
}

// The start-up file's section of PDF procedures (empty when unreadable).
inline std::string pdf_procedures(const char* startup_file) {
  std::ifstream in(startup_file, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t from = all.find("% ---- PDF input");
  std::size_t to = all.find("end % PDFSupport", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return all.substr(from, to - from) + "end\nsetglobal\n";
}

// Runs PostScript text. Text longer than a string holds (the PDF
// procedures with more of the start-up file) is read through a file whose
// data source hands out its pieces in turn, as hexadecimal digits.
inline void run_program_text(const std::string& text) {
  constexpr std::size_t kLongestString = 65535;
  if (text.size() > kLongestString) {
    constexpr std::size_t kPiece = 32000;
    const int n = static_cast<int>((text.size() + kPiece - 1) / kPiece);
    OBJ pieces = make_array(n, current_alloc_vm_byte());
    dict_put(roots.userdict, name_obj(".programpieces"), pieces, NEED_WRITE);  // reachable while the strings are made
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
      std::string hex;
      for (std::size_t at = i * kPiece; at < std::min(text.size(), (i + 1) * kPiece); ++at) {
        hex += digits[static_cast<unsigned char>(text[at]) >> 4];
        hex += digits[static_cast<unsigned char>(text[at]) & 15];
      }
      array_put(&pieces, i, make_string_from_bytes(hex.data(), hex.size()));
    }
    run_program_text("userdict /.programpiece 0 put "
                     "{ userdict begin .programpiece .programpieces length lt { .programpieces .programpiece get "
                     "/.programpiece .programpiece 1 add def } { () } ifelse end } /ASCIIHexDecode filter cvx exec");
    return;
  }
  OBJ program = make_string_from_bytes(text.data(), text.size());
  program.set_exec(true);
  run_framed([&] { interpret(program); });
  op_clear();
}

// A fresh interpreter with `device` current; register_page_modules first.
inline void start_page_run(OUTDEVICE* device, const std::string& procedures) {
  if (curpdf) curpdf->close();
  curpdf = nullptr;
  build_fresh_interpreter();
  pdf_reader_reset();
  gstate = GSTATE{};
  user_params = USERPARAMS{};
  geometry_reset();
  use_page_device_hooks();
  gstate.outdev = device;
  graphics_init();
  page_selection_reset();
  finish_page_selection();
  showpage_count = 0;
  dict_put(roots.userdict, name_obj("#copies"), int_obj(1), NEED_WRITE);
  // What the start-up PostScript makes first: null, which the procedures
  // take with //null, and error handlers that stop (without them an error
  // would be ignored).
  run_program_text("systemdict /null 1 array 0 get put "
                   "[ /dictfull /dictstackoverflow /dictstackunderflow /execstackoverflow /invalidaccess "
                   "/invalidexit /invalidfileaccess /invalidfont /invalidrestore /ioerror /limitcheck "
                   "/nocurrentpoint /rangecheck /stackoverflow /stackunderflow /syntaxerror /typecheck /undefined "
                   "/undefinedfilename /undefinedresource /undefinedresult /unmatchedmark /VMerror ] "
                   "{ errordict exch { stop } put } forall");
  run_program_text("<< /BeginPage { pop } /EndPage { exch pop 2 ne } /Install { } /PageSize [200 200] >> setpagedevice");
  run_program_text(procedures);
}

// The state a run leaves behind, cleared for the next one.
inline void end_page_run() {
  // The streams a run left open (one cut short by Ctrl+C leaves the page's
  // save level undone) close here, as q5 closes them when its job ends:
  // the next run's fresh VM would drop them with their buffers.
  close_level_streams();
  op_clear();
  gstate = GSTATE{};
  while (gsp > gstack) *--gsp = GSTATE{};
}

}  // namespace q5::pdftest
