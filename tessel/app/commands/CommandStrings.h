// A command's status-bar prompt and tooltip, from the catalog section
// "Command" ("prompt\ntooltip" by command id), so "tessel.str" can reword
// them.
#pragma once

#include <string>

namespace tessel {

// The status-bar prompt of a command: its "Command" text up to the first
// line feed; empty when the section has no text for the id.
std::string GetMessageString(int commandId);
// The tooltip of a command as shown: its "Command" text after the first
// line feed, "&&" shown as "&" and a single "&" left out; empty for a text
// without a line feed or an id the section lacks.
std::string CommandTooltip(int commandId);
// True when the section has a text for the id.
bool HasCommandString(int commandId);

}  // namespace tessel
