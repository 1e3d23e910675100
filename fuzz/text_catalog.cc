// The text catalog file reader on arbitrary bytes: it must never crash, and
// whatever it accepted must write and read back to the same catalog.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tessel/model/TextCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessel::TextCatalog& catalog = tessel::TextCatalog::Instance();
  catalog.Reset();
  catalog.Apply(std::string_view(reinterpret_cast<const char*>(data), size), nullptr);
  const std::string written = catalog.Serialize();
  catalog.Reset();
  catalog.Apply(written, nullptr);
  if (catalog.Serialize() != written) std::abort();
  return 0;
}
