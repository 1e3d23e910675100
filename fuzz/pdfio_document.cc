// A whole document from arbitrary bytes: open it, walk every page with its
// inherited box, decode every stream (what pdfio-dump --streams does).
// Damaged input must end in a PDFIO error: no crash, hang or runaway memory.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/TempFolder.h"
#include "pdfio/Stack.h"
#include "tools/pdfio-dump/Dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = platform::MakeTempFile("fuzz", ".pdf").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::ostringstream sink;
  pdfio_dump::Dump(path.c_str(), true, sink);
  if (PDFIO::StackCount() != 0) std::abort();
  return 0;
}
