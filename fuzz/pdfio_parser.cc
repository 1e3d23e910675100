// The tokenizer and parsers on arbitrary bytes: as program text, as the
// body of an indirect object, and as a content stream read token by token.
// Bad input must end in a PDFIO error, never a crash, and must leave the
// operand stack clean after ClearStack.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"

using namespace PDFIO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    Document document;
    try {
      document.PushParsed(text.c_str());
    } catch (PDFIO_ERROR_CODE) {
    }
    ClearStack();
  }
  for (int direct = 0; direct < 2; ++direct) {
    Document document;
    document.fileStream = new Stream(text.data(), static_cast<std::int64_t>(text.size()));
    document.lexerStream = document.fileStream;
    try {
      if (direct)
        document.ParseDirectObject();
      else
        document.ParseIndirectObject(1, 0);
    } catch (PDFIO_ERROR_CODE) {
    }
    ClearStack();
  }
  {
    // A content stream: operands pile up until an operator takes them.
    Document document;
    Stream stream(text.data(), static_cast<std::int64_t>(text.size()));
    document.lexerStream = &stream;
    try {
      while (document.NextToken()) {
        if (document.currentToken.Type() == PDFOBJ_KEYWORD) PopTo(0);
      }
    } catch (PDFIO_ERROR_CODE) {
    }
    ClearStack();
    document.lexerStream = nullptr;
  }
  if (StackCount() != 0) std::abort();
  return 0;
}
