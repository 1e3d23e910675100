// The File Browser's extension filter on arbitrary filter settings and
// names: it never reads past either, a name without an extension is never
// listed, and a listed name stays listed whatever the letter case of its
// extension.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tessel/panes/bars/BrowserFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first NUL (or the middle) parts the filter from the name.
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\0');
  if (cut == std::string::npos) cut = size / 2;
  const std::string filter = input.substr(0, cut);
  const std::string name = input.substr(std::min(cut + 1, size));
  const bool listed = tessel::ExtensionListed(filter, name);
  const std::size_t dot = name.rfind('.');
  if (listed && (dot == std::string::npos || dot + 1 == name.size())) std::abort();
  if (listed) {
    std::string flipped = name;
    for (std::size_t i = dot + 1; i < flipped.size(); ++i) {
      char& c = flipped[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (!tessel::ExtensionListed(filter, flipped)) std::abort();
  }
  return 0;
}
