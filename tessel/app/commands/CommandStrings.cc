#include "tessel/app/commands/CommandStrings.h"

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
  if (lf == std::string_view::npos) return {};
  // The stored text marks an ampersand as "&&" (a single one would underline
  // the next letter); a tooltip shows the ampersand itself.
  std::string tip;
  for (std::size_t i = lf + 1; i < all.size(); ++i) {
    if (all[i] == '&' && i + 1 < all.size()) ++i;
    else if (all[i] == '&') continue;
    tip.push_back(all[i]);
  }
  return tip;
}

}  // namespace tessel
