// What the page runner and the content interpreter share inside the reader.
#pragma once

#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

class FILTER;
class PDFREADER;

// Takes the interpreter's operators the content operators run from
// systemdict (again after a new VM).
void bind_pdf_ps_operators();
// Runs a systemdict operator by name; undefined when there is none. A
// Ctrl+C that ends it ends the file (throws), as for pdfsupport_call.
void run_ps_operator(const char* name);
// An error the reader reported itself is not reported again at the end of
// the file: $error's newerror is cleared.
void forget_error_report();
// Starts the count of forms drawn on a page.
void reset_form_draw_count();
// The content stream being read (null between streams).
FILTER* pdf_content_progress_stream();
// Carries out a text operator other than BT and ET (PdfText.cc).
void run_text_operator(PDFREADER& r, std::string_view op);

}  // namespace q5
