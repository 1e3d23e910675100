// The bytes of a page file of a chosen length that the stand-in converter
// writes and the print job's tests look for in the printed job: lines of
// letters whose order shows a lost, doubled or swapped stretch.
#pragma once

#include <cstddef>
#include <string>

namespace print_test {

inline std::string PageFileBytes(std::size_t length) {
  std::string bytes(length, '\n');
  for (std::size_t i = 0; i < length; ++i)
    if (i % 64 != 63) bytes[i] = static_cast<char>('a' + (i / 64 + i) % 26);
  return bytes;
}

}  // namespace print_test
