// The CFF table of an OpenType file, for the tests that hand CFF data to an
// interpreter (file_bytes reads the file).
#pragma once

#include <cstddef>
#include <string>

#include "q5/devices/tests/CommandOutput.h"

namespace q5::testing {

// The CFF table of an OpenType file (empty when it has none).
inline std::string otf_cff_table(const std::string& otf) {
  auto u16 = [&](std::size_t at) {
    return (static_cast<unsigned char>(otf[at]) << 8) | static_cast<unsigned char>(otf[at + 1]);
  };
  auto u32 = [&](std::size_t at) { return (static_cast<std::size_t>(u16(at)) << 16) | u16(at + 2); };
  if (otf.size() < 12) return {};
  const int tables = u16(4);
  for (int i = 0; i < tables && 12 + 16 * i + 16 <= static_cast<int>(otf.size()); ++i) {
    const std::size_t e = 12 + 16 * i;
    if (otf.compare(e, 4, "CFF ") == 0) {
      const std::size_t offset = u32(e + 8), length = u32(e + 12);
      if (offset + length <= otf.size()) return otf.substr(offset, length);
    }
  }
  return {};
}

}  // namespace q5::testing
