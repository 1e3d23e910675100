// Path names of input and output files.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace q5 {

// The longest full path the program works with (PATH_MAX less the
// terminator). Longer names are refused with PathTooLong, never cut.
inline constexpr std::size_t kMaxPathLength = 4095;

class PathTooLong : public std::length_error {
public:
  explicit PathTooLong(std::string_view path);
};

// The text after the last "/", or the whole path when it has none.
std::string_view path_file_name(std::string_view path);

// `name` with `extension` (dot included, e.g. ".ps"; may be empty) appended
// when its last component has no dot, or, when it has one and `replace` is
// set, with the dot and everything after it replaced by `extension`; then
// made an absolute, normalised path. The file need not exist. Throws
// PathTooLong beyond kMaxPathLength.
std::string make_full_path(std::string_view name, std::string_view extension, bool replace);

}  // namespace q5
