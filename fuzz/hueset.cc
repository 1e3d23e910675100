// The colour-book library on arbitrary names and pixels: it must never crash
// or read outside the name, and its entry points must agree with each other.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hueset/Hueset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);  // stops at the first NUL when read
  int table = -1, position = -1;
  const ColorTableElement* element = nullptr;
  int result = COLOR_FindColorElement(name.c_str(), &table, &position, &element);
  if (result < -1 || result > 4) std::abort();
  if (result >= 0) {
    if (!element || table < 0 || table > 7) std::abort();
    const ColorTable* book = COLOR_AllColorTable.tables[table];
    if (position != book->count - (element - book->elements)) std::abort();
    if (!std::strstr(name.c_str(), element->name)) std::abort();
    if ((result == 4) != (table != 0)) std::abort();
  }
  double c = -1;
  if (COLOR_GetColorCMYK(name.c_str(), &c, nullptr, nullptr, nullptr) != result) std::abort();
  if (result >= 0 ? (c < 0 || c > 1) : c != -1) std::abort();
  if (COLOR_IsProcessColor(name.c_str()) != (result >= 0 && table == 0)) std::abort();

  // The same bytes as CMYK pixels, into a buffer sized exactly.
  size_t pixels = size / 4;
  std::vector<unsigned char> rgb(pixels * 3);
  COLOR_cmyk2rgb(data, rgb.data(), static_cast<int>(pixels));
  return 0;
}
