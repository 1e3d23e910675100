/*
 * Builds absolute, normalised path names with a default or replacement extension. Any name or
 * result longer than kMaxPathLength is refused with PathTooLong, whose message quotes at most 80
 * characters.
 */
#include "q5/core/files/PathNames.h"

namespace q5 {

namespace fs = std::filesystem;

PathTooLong::PathTooLong(std::string_view path)
    : std::length_error("The path name is too long (over " + std::to_string(kMaxPathLength) +
                        " characters): " + std::string(path.substr(0, 80)) + "...") {}

std::string_view path_file_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string make_full_path(std::string_view name, std::string_view extension, bool replace) {
  if (name.size() > kMaxPathLength) throw PathTooLong(name);
  std::string path(name);
  std::string_view last = path_file_name(path);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) {
    path += extension;
  } else if (replace) {
    // For "report.txt" and ".ps": last is 10 characters and dot is 6, so the path is cut to
    // "report" and becomes "report.ps".
    path.resize(path.size() - last.size() + dot);
    path += extension;
  }
  // An empty result stays empty and is not turned into the current folder.
  std::string full = path.empty() ? path : fs::absolute(path).lexically_normal().string();
  if (full.size() > kMaxPathLength) throw PathTooLong(full);
  return full;
}

}  // namespace q5
