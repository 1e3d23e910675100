// Folders of the program and path helpers.
//
// Paths are std::filesystem paths or strings of any length. The helpers
// that take strings accept both separators, '/' and '\', because paths
// stored in documents written on Windows (drive letters, backslashes,
// server shares) are still read; new paths use '/'.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessel {

// The running executable's folder (read-only: nothing is written there).
std::filesystem::path GetProgramFolder();
// The process's private temporary folder.
std::filesystem::path GetTempFolder();
// The user's working folders below the per-user data folder, each created
// when missing; a failure to create it is not reported, the path is
// returned anyway and the caller's own file access reports the problem.
std::filesystem::path GetPresetsFolder();
std::filesystem::path GetMarksFolder();
std::filesystem::path GetDefaultScriptsFolder();
std::filesystem::path GetSystemScriptsFolder();

bool IsPathSeparator(char c);

// Removes one final separator, but keeps a drive root ("C:\") and the
// POSIX root ("/"); a lone backslash becomes the empty path.
std::string RemoveTrailingBackslash(std::string path);
// Appends a separator when the path is empty or does not end with one: a
// backslash for a path written with backslashes only, else '/'.
std::string AddTrailingBackslash(std::string path);

bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);
// Creates every missing folder of the path, outermost first; true when all
// of them exist afterwards.
bool CreateDirectoryTree(const std::string& path);

// The parts of a path, selected by these flags and joined in this order.
// The drive is "X:" or, for a server share, "\\server\share" when both the
// server and the share are followed by a backslash; the folder keeps its
// separators, the extension its dot.
enum SplitPathPart : unsigned { kPathDrive = 1, kPathFolder = 2, kPathName = 4, kPathExtension = 8 };
std::string SplitPath(std::string_view path, unsigned parts);

// folder + a separator when it has none at its end + name.
std::string JoinPath(std::string_view folder, std::string_view name);

// The last component of a stored path, split at either separator: the name
// under which a file from another machine is looked for beside a document.
std::string StoredFileName(std::string_view path);

}  // namespace tessel
