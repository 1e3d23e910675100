// Catalog texts for the widgets: the text of the program's catalog, or the
// given fallback when the catalog lacks it.
#pragma once

#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "tessel/model/TextCatalog.h"

namespace tessel {

inline QString CatalogQString(std::string_view section, int id, const char* fallback = "") {
  const char* text = CatalogText(section, id);
  return QString::fromUtf8(text ? text : fallback);
}

// The catalog's format with one number ("Imposition (%d error!)") filled
// in; the built-in format when the catalog's takes other conversions.
inline QString CatalogNumberText(std::string_view section, int id, const char* builtIn, int number) {
  const char* text = CatalogText(section, id);
  const std::string format = text && SameConversions(text, builtIn) ? text : builtIn;
  const int size = std::snprintf(nullptr, 0, format.c_str(), number);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  std::snprintf(out.data(), out.size() + 1, format.c_str(), number);
  return QString::fromStdString(out);
}

}  // namespace tessel
