/*
 * Reads a document's operation names in the order a run of steps visits them, and formats the
 * status line for a run.
 */
#include "tessel/app/controls/UndoList.h"

#include <cstdio>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutOperation.h"

namespace tessel {

std::vector<std::string> UndoListNames(const CDocumentTESSEL* document, bool redo) {
  std::vector<std::string> names;
  if (!document) return names;
  const auto name = [&](int i) {
    const CPageLayoutOperation* op = document->GetOperation(i);
    names.push_back(op ? op->GetName() : std::string());
  };
  if (redo) {
    const int first = document->GetRedoPosition();
    // A negative redo position gives an empty list.
    if (first >= 0)
      for (int i = first; i < document->GetOperationCount(); ++i) name(i);
  } else {
    // An undo position of 2 lists operations 2, 1 and 0, and a negative one lists none.
    for (int i = document->GetUndoPosition(); i >= 0; --i) name(i);
  }
  return names;
}

std::string UndoRunText(bool redo, int count) {
  char text[64];
  std::snprintf(text, sizeof text, redo ? "Redo %d Actions" : "Undo %d Actions", count);
  return text;
}

}  // namespace tessel
