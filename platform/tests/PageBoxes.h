// The page boxes Ghostscript's bbox device finds in a PostScript file, one
// per page, for tests of where printed pages land.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace platform_test {

inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    ::pclose(f);
  }
  return out;
}

inline std::vector<std::array<double, 4>> PageBoxes(const std::filesystem::path& file) {
  if (::access("/usr/bin/gs", X_OK) != 0) ADD_FAILURE() << "Ghostscript is missing (package ghostscript)";
  std::string out = Capture("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + file.string() + "' 2>&1");
  std::vector<std::array<double, 4>> boxes;
  std::regex re(R"(%%HiResBoundingBox: ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+))");
  for (std::sregex_iterator i(out.begin(), out.end(), re), e; i != e; ++i)
    boxes.push_back({std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4])});
  return boxes;
}

}  // namespace platform_test
