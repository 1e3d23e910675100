// Catalog texts for the widgets: the text of the program's catalog, or the
// given fallback when the catalog lacks it.
#pragma once

#include <QString>
#include <string_view>

#include "tessel/model/TextCatalog.h"

namespace tessel {

inline QString CatalogQString(std::string_view section, int id, const char* fallback = "") {
  const char* text = CatalogText(section, id);
  return QString::fromUtf8(text ? text : fallback);
}

}  // namespace tessel
