// pdfio-dump: a developer's look at how the PDF library reads a file.
//   pdfio-dump [--streams] file.pdf
#include <cstring>
#include <iostream>

#include "tools/pdfio-dump/Dump.h"

int main(int argc, char** argv) {
  bool streams = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--streams") == 0)
      streams = true;
    else
      path = argv[i];
  }
  if (!path) {
    std::cerr << "usage: pdfio-dump [--streams] file.pdf\n";
    return 2;
  }
  int rc = pdfio_dump::Dump(path, streams, std::cout);
  return rc;
}
