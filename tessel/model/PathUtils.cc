/*
 * Finds the program's folders and works on path strings written with either separator. The folder
 * getters hand off to the platform layer. The per-user folders go through UserSubfolder, which
 * creates a folder when it is missing. The string helpers scan raw text rather than using
 * std::filesystem parsing, so drive letters and server shares in stored paths are recognised on
 * any host. DriveLength marks where the drive ends, and SplitPath, which builds on it, never
 * splits a share into folders.
 */
#include "tessel/model/PathUtils.h"

#include <system_error>

#include "platform/Folders.h"
#include "platform/TempFolder.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

// The error_code overload of is_directory does not throw, so an existing folder costs no creation
// attempt. Only filesystem_error from EnsureFolder is caught; any other exception reaches the
// caller.
fs::path UserSubfolder(const fs::path& relative) {
  fs::path folder = platform::UserDataFolder() / relative;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    try {
      platform::EnsureFolder(folder);
    } catch (const fs::filesystem_error&) {
      // Reported later by whoever reads or writes in it.
    }
  }
  return folder;
}

// Only "X:" plus exactly one separator matches, e.g. "C:\" or "C:/"; the first character is not
// checked here.
bool IsDriveRoot(std::string_view path) {
  return path.size() == 3 && path[1] == ':' && IsPathSeparator(path[2]);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the drive part: "X:" or "\\server\share".
std::size_t DriveLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) return 2;
  // For "\\srv\share\dir": server = 5 and share = 11, so the drive is "\\srv\share". An empty
  // server or share part ("\\\x") gives 0, and so does a share with no backslash after it.
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t server = path.find('\\', 2);
    if (server == std::string_view::npos || server == 2) return 0;
    const std::size_t share = path.find('\\', server + 1);
    if (share == std::string_view::npos || share == server + 1) return 0;
    return share;
  }
  return 0;
}

}  // namespace

fs::path GetProgramFolder() { return platform::ProgramFolder(); }
fs::path GetTempFolder() { return platform::PrivateTempFolder(); }
fs::path GetPresetsFolder() { return UserSubfolder("Presets"); }
fs::path GetMarksFolder() { return UserSubfolder("Marks"); }
fs::path GetDefaultScriptsFolder() { return UserSubfolder(fs::path("Scripts") / "Default"); }
fs::path GetSystemScriptsFolder() { return UserSubfolder(fs::path("Scripts") / "System"); }

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string RemoveTrailingBackslash(std::string path) {
  // Only one separator is removed, so "a//" becomes "a/". A lone "\" is neither "/" nor a drive
  // root, so it is popped to the empty string.
  if (path.empty() || !IsPathSeparator(path.back()) || IsDriveRoot(path) || path == "/") return path;
  path.pop_back();
  return path;
}

std::string AddTrailingBackslash(std::string path) {
  if (!path.empty() && IsPathSeparator(path.back())) return path;
  // A backslash is used only when the path has a backslash and no '/': "C:\Jobs" gets '\', while
  // "C:\Jobs/x" and the empty path get '/'.
  const bool windows = path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
  path.push_back(windows ? '\\' : '/');
  return path;
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  // The separator is stripped before the check, so "dir/" and "dir" give the same answer.
  return !path.empty() && fs::is_directory(RemoveTrailingBackslash(path), ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool CreateDirectoryTree(const std::string& path) {
  const std::string folder = RemoveTrailingBackslash(path);
  if (folder.empty()) return false;
  std::error_code ec;
  // The error is ignored and the answer comes from the final check instead. A tree that already
  // exists counts as success, and a path that names a file counts as failure.
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// For "C:\Jobs\card.v2.pdf": driveEnd 2 and folderEnd 8, giving drive "C:", folder "\Jobs\", name
// "card.v2" and extension ".pdf". A name without a dot has an empty extension, and ".profile" is
// all extension.
std::string SplitPath(std::string_view path, unsigned parts) {
  const std::size_t driveEnd = DriveLength(path);
  std::size_t folderEnd = driveEnd;
  // The scan starts after the drive, so the backslashes inside "\\server\share" are never taken as
  // folder separators.
  for (std::size_t i = driveEnd; i < path.size(); ++i)
    if (IsPathSeparator(path[i])) folderEnd = i + 1;
  const std::string_view file = path.substr(folderEnd);
  const std::size_t dot = file.rfind('.');
  const std::size_t nameEnd = dot == std::string_view::npos ? file.size() : dot;

  std::string out;
  if (parts & kPathDrive) out.append(path.substr(0, driveEnd));
  if (parts & kPathFolder) out.append(path.substr(driveEnd, folderEnd - driveEnd));
  if (parts & kPathName) out.append(file.substr(0, nameEnd));
  if (parts & kPathExtension) out.append(file.substr(nameEnd));
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out = AddTrailingBackslash(std::string(folder));
  out.append(name);
  return out;
}

std::string StoredFileName(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (IsPathSeparator(path[i]) || (i == 1 && path[1] == ':')) start = i + 1;
  return std::string(path.substr(start));
}

}  // namespace tessel
