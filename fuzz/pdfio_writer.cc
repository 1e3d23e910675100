// Importing from arbitrary bytes: open them as a document, copy everything
// its root and trailer reach into a new document and write that into
// memory. Damaged input must end in a PDFIO error: no crash, hang or
// runaway memory, and the operand stack is left as it was.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "platform/TempFolder.h"

using namespace PDFIO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = platform::MakeTempFile("fuzz-in", ".pdf").string();
  static const std::string output = platform::MakeTempFile("fuzz-out", ".pdf").string();
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    std::unique_ptr<Document> source(Document::Open(input.c_str(), 0, nullptr));
    if (!source) return 0;
    std::unique_ptr<Document> copy(Document::Create(output.c_str()));
    if (!copy) return 0;
    copy->rootReference = source->Trailer().IsNull() ? Object() : source->rootReference;
    copy->extraTrailer = Object::NewDict(2);
    Object info;
    if (source->Trailer().Type() == PDFOBJ_DICT) source->Trailer().Lookup(info, Atom(NameId::kInfo));
    copy->extraTrailer.SetKey(Atom(NameId::kInfo), info);
    MemoryStream sink;
    copy->Save(&sink);
  } catch (PDFIO_ERROR_CODE) {
  }
  if (StackCount() != 0) std::abort();
  return 0;
}
