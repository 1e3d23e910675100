// The settings-file reader on arbitrary bytes: it must never crash, what it
// writes must read back the same, and a value it stores must come back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "q5/core/host/IniFile.h"
#include "q5/core/host/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  q5::IniFile ini = q5::IniFile::parse(bytes);
  std::string text = ini.text();
  if (q5::IniFile::parse(text).text() != text) std::abort();
  auto before = ini.get("Settings", "DeflatePDF");
  if (before) (void)q5::leading_int(*before);
  ini.set("Settings", "SetupSpace", "5000");
  if (ini.get("Settings", "SetupSpace") != "5000") std::abort();
  if (ini.get("Settings", "DeflatePDF") != before) std::abort();
  return 0;
}
