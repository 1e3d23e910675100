// Whole-file reads and writes for the tests of the q5 program.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace q5_test {

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace q5_test
