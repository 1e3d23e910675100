// The document's link of the command route: Undo, Redo and "Create
// Imposition" of one layout document, with their enable states.
#pragma once

#include "tessel/app/commands/CommandRouting.h"

namespace tessel {

class CDocumentTESSEL;

class DocumentCommands final : public CommandTarget {
public:
  explicit DocumentCommands(CDocumentTESSEL& document);

  CDocumentTESSEL& Document() const { return document_; }

  // The number of steps the next Undo or Redo takes (the undo drop-down's
  // choice); used once, then back to one step.
  void SetRepeatCount(int steps) { repeat_ = steps; }

private:
  int TakeRepeatCount();

  CDocumentTESSEL& document_;
  int repeat_ = 0;
};

}  // namespace tessel
