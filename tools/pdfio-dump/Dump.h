// What pdfio-dump prints about a PDF: "pages: N", then each page's
// MediaBox, and with `streams` every stream object decoded. Shared by the
// tool, its tests and the document fuzz target.
#pragma once

#include <ostream>

namespace pdfio_dump {

// Returns 0, or 1 after writing "error: ..." when the file cannot be read
// (a stream whose filter this library does not decode is reported on its
// line and does not count as a failure).
int Dump(const char* path, bool streams, std::ostream& out);

}  // namespace pdfio_dump
