/*
 * Writes the layout set to a string and reads a new document back from such text through a keyword
 * reader over the buffer.
 */
#include "tessel/model/tests/DocumentRoundTrip.h"

#include "tessel/model/KeywordReader.h"

namespace tessel::test {

std::string SaveToText(const CDocumentTESSEL& document) {
  std::string text;
  document.GetLayoutSet().Write(text);
  return text;
}

std::unique_ptr<CDocumentTESSEL> ReadFromText(const std::string& text, UiSink& sink, const std::string& path,
                                              int* errorLine) {
  auto document = std::make_unique<CDocumentTESSEL>(sink);
  CKeywordReader reader;
  reader.OpenBuffer(text);
  document->Serialize(true, reader, path);
  // The reader reports a fault through the layout set's errorLine and not as a return value.
  const int line = document->GetLayoutSet().errorLine;
  if (errorLine) *errorLine = line;
  if (line != 0) return nullptr;
  return document;
}

}  // namespace tessel::test
