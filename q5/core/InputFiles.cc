/*
 * Opens an input file by name and, when the name has no dot, tries a fixed list of extensions. The
 * descriptor is wrapped in InputFile, a move-only owner that closes it on destruction unless
 * release has handed it away. open_input_file ends the run when try_open_input_file finds nothing.
 */
#include "q5/core/InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "q5/core/Exit.h"
#include "q5/core/PathNames.h"

namespace q5 {

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other's is taken, so none leaks, and the
    // self-check keeps a self-move from closing its own descriptor.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int InputFile::release() { return std::exchange(fd_, -1); }

namespace {

int open_readable(const std::string& path) {
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // open with O_RDONLY succeeds on a folder, so fstat rejects folders here and closes the
  // descriptor.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<InputFile> try_open_input_file(std::string_view name) {
  std::string path(name);
  if (int fd = open_readable(path); fd >= 0) return InputFile(path, fd);
  // For "job" the tries are job, job.c00, job.prn, job.ps and job.pre, in that order. For "job.ps"
  // only job.ps itself is tried.
  if (path_file_name(name).find('.') != std::string_view::npos) return std::nullopt;
  for (std::string_view extension : kInputExtensions) {
    std::string candidate = path + std::string(extension);
    if (int fd = open_readable(candidate); fd >= 0) return InputFile(candidate, fd);
  }
  return std::nullopt;
}

InputFile open_input_file(std::string_view name) {
  if (auto file = try_open_input_file(name)) return std::move(*file);
  fatal_exit("The input file " + std::string(name) + " is not found\n");
}

}  // namespace q5
