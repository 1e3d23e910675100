// What the main window asks of a document window (an MDI child frame): its
// document, its document's link of the command route, and the commands
// sent to the frame itself (its own CommandTarget, which passes to its
// active view what it does not handle). The document window implements it
// on its QMdiSubWindow or on the subwindow's widget.
#pragma once

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRouting.h"

namespace tessel {

class CDocumentTESSEL;

// Sent to the active document window when Escape is pressed with no modal
// dialog up (the template view ends its page-numbering mode on it).
inline constexpr int kEscapeCommand = cmd::kEndPageNumbering;

class ChildFrameLink : public CommandTarget {
public:
  // The document of the frame's active view, or null.
  virtual CDocumentTESSEL* GetActiveDocument() = 0;
  // The active document's commands (Undo, Redo, Create Imposition), or null.
  virtual CommandTarget* DocumentTarget() = 0;
};

}  // namespace tessel
