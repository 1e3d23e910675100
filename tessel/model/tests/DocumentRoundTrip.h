// Saving a layout document to memory and reading it back, for tests that
// check that an edit survives the file (every operation, every element
// kind): the same text a save writes, read by the same reader an open uses.
#pragma once

#include <memory>
#include <string>

#include "tessel/model/LayoutDocument.h"

namespace tessel::test {

// The document file's text, as OnSaveDocument would write it (throws what
// the writer throws for a document that cannot be written).
std::string SaveToText(const CDocumentTESSEL& document);

// A new document read from `text` as if it were the file at `path` (work
// files missing at their stored paths are looked for in its folder). Null
// when the text does not read; `errorLine` (when given) receives the line
// of the fault, 0 after a good read. The document is not registered as open.
std::unique_ptr<CDocumentTESSEL> ReadFromText(const std::string& text, UiSink& sink, const std::string& path,
                                              int* errorLine = nullptr);

}  // namespace tessel::test
