// The lists of the Undo and Redo drop-downs: the names of the operations a
// run of undo (redo) steps goes through, the next one first, and what the
// drop-down says about a run of them.
#pragma once

#include <string>
#include <vector>

namespace tessel {

class CDocumentTESSEL;

// Undo: from the last applied operation back to the first; redo: from the
// next one to redo forward. Each is its operation's catalog name (empty for
// a nameless one). No document: an empty list.
std::vector<std::string> UndoListNames(const CDocumentTESSEL* document, bool redo);

// The line under the list once `count` items are chosen.
std::string UndoRunText(bool redo, int count);

}  // namespace tessel
