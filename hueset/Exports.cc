// The library's entry points. They call the matching code directly rather
// than through each other, so nothing goes through the dynamic symbol table
// inside the library.
#include "hueset/ColorMatch.h"
#include "hueset/CmykToRgb.h"
#include "hueset/Hueset.h"

namespace {

int Find(const char* name, int* tableIndex, int* position, const ColorTableElement** element) {
  return hueset::FindInBooks(COLOR_AllColorTable.tables, COLOR_AllColorTable.count, name, tableIndex,
                             position, element);
}

}  // namespace

extern "C" {

int COLOR_NumOfColorTables(void) { return COLOR_AllColorTable.count; }

int COLOR_FindColorElement(const char* name, int* tableIndex, int* position,
                           const ColorTableElement** element) {
  return Find(name, tableIndex, position, element);
}

int COLOR_GetColorCMYK(const char* name, double* cyan, double* magenta, double* yellow, double* black) {
  const ColorTableElement* e = nullptr;
  int result = Find(name, nullptr, nullptr, &e);
  if (result < 0) return -1;
  constexpr double kScale = 1.0 / 65535.0;
  if (cyan) *cyan = e->cyan * kScale;
  if (magenta) *magenta = e->magenta * kScale;
  if (yellow) *yellow = e->yellow * kScale;
  if (black) *black = e->black * kScale;
  return result;
}

int COLOR_IsProcessColor(const char* name) {
  int table = -1;
  return Find(name, &table, nullptr, nullptr) >= 0 && table == 0;
}

void COLOR_cmyk2rgb(const unsigned char* cmyk, unsigned char* rgb, int count) {
  if (!cmyk || !rgb || count <= 0) return;
  hueset::CmykToRgb(cmyk, rgb, static_cast<size_t>(count));
}

}  // extern "C"
