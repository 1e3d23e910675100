/*
 * Splits a command's catalog text at its first line feed: the part before is the message string,
 * the part after is the tooltip, and a missing entry gives empty strings for both.
 */
#include "tessel/app/CommandStrings.h"

#include "tessel/model/TextCatalog.h"

namespace tessel {

bool HasCommandString(int commandId) { return CatalogText("Command", commandId) != nullptr; }

std::string GetMessageString(int commandId) {
  const char* text = CatalogText("Command", commandId);
  if (!text) return {};
  const std::string_view all(text);
  return std::string(all.substr(0, all.find('\n')));
}

std::string CommandTooltip(int commandId) {
  const char* text = CatalogText("Command", commandId);
  if (!text) return {};
  const std::string_view all(text);
  const std::size_t lf = all.find('\n');
  // With no line feed, find gives npos, so the message is the whole text and the tooltip is empty:
  // "Open" gives "Open" and "".
  return lf == std::string_view::npos ? std::string() : std::string(all.substr(lf + 1));
}

}  // namespace tessel
