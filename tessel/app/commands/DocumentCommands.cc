/*
 * Registers the document's Undo, Redo and Create Imposition commands on this target's command map.
 * Each command gets an update handler whose enable state is what the matching OnUpdate call on the
 * document returns.
 */
#include "tessel/app/commands/DocumentCommands.h"

#include "tessel/app/commands/CommandIds.h"
#include "tessel/model/LayoutDocument.h"

namespace tessel {

DocumentCommands::DocumentCommands(CDocumentTESSEL& document) : document_(document) {
  CommandMap& map = Commands();
  map.On(cmd::kEditUndo, [this] { document_.OnEditUndo(TakeRepeatCount()); });
  map.OnUpdate(cmd::kEditUndo, [this](CommandUpdate& u) { u.Enable(document_.OnUpdateEditUndo()); });
  map.On(cmd::kEditRedo, [this] { document_.OnEditRedo(TakeRepeatCount()); });
  map.OnUpdate(cmd::kEditRedo, [this](CommandUpdate& u) { u.Enable(document_.OnUpdateEditRedo()); });
  map.On(cmd::kCreateImposition, [this] { document_.OnCreateImposition(); });
  map.OnUpdate(cmd::kCreateImposition, [this](CommandUpdate& u) { u.Enable(document_.OnUpdateCreateImposition()); });
}

// Hands back the pending count and clears it, so a count from SetRepeatCount reaches only the next
// Undo or Redo. Until a new count is set, the document is passed 0.
int DocumentCommands::TakeRepeatCount() {
  const int steps = repeat_;
  repeat_ = 0;
  return steps;
}

}  // namespace tessel
