// Opening a file the user named, for reading. Only a regular file is read:
// a pipe, a device or a folder would block the reader, feed it without end
// or fail half-way. Each kind of file has a size limit that its reader
// sets, so that no file makes a reader allocate without bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

class InputFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Opens `path` for reading. `kind` names the file in messages ("template
// file"). Throws InputFileError with "Cannot open the <kind> "<path>": "
// and the reason: the file does not exist, permission denied, it is not a
// file (a folder, a pipe, a device), or it is larger than the limit.
// Never blocks, whatever the path names.
std::FILE* OpenInputFile(const std::filesystem::path& path, const char* kind, std::uint64_t maxBytes);

// The reason a file cannot be opened, as the messages above give it: from
// an errno value of open() or stat().
std::string OpenFailureReason(int error);

// "it is not a file" when `path` names something other than a regular
// file, "" for a regular file or a path that cannot be examined.
std::string NotAFileReason(const std::filesystem::path& path);

}  // namespace platform
