/*
 * Opens a user-named file only after checking, on the open descriptor, that it is a regular file
 * within the caller's size limit, and turns errno values into short reasons for messages.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string KindReason(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "it is not a file";
  return "";
}

std::string LimitText(std::uint64_t bytes) {
  constexpr std::uint64_t kMB = 1 << 20;
  // Exact multiples of 1 MB read as megabytes: 16777216 gives "16 MB", while 1000000 gives
  // "1000000 bytes".
  if (bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string OpenFailureReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "the file does not exist";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::strerror(error);
  }
}

std::string NotAFileReason(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  return KindReason(st);
}

std::FILE* OpenInputFile(const std::filesystem::path& path, const char* kind, std::uint64_t maxBytes) {
  const std::string prefix = std::string("Cannot open the ") + kind + " \"" + path.string() + "\": ";
  // Without O_NONBLOCK the open of a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw InputFileError(prefix + OpenFailureReason(errno));
  struct stat st;
  std::string reason;
  // Checks run on the descriptor itself, so the file examined is the one opened; the first reason
  // found wins and later checks are skipped.
  if (::fstat(fd, &st) != 0) reason = std::strerror(errno);
  else reason = KindReason(st);
  if (reason.empty() && static_cast<std::uint64_t>(st.st_size) > maxBytes)
    reason = "it is larger than the limit of " + LimitText(maxBytes) + " for a " + kind;
  const int flags = ::fcntl(fd, F_GETFL);
  // Blocking mode returns for the stdio reader once the file is known to be regular.
  if (reason.empty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) reason = std::strerror(errno);
  std::FILE* file = reason.empty() ? ::fdopen(fd, "rb") : nullptr;
  if (!file) {
    // Only fdopen can have failed here; no FILE owns the descriptor, so it is closed by hand.
    if (reason.empty()) reason = std::strerror(errno);
    ::close(fd);
    throw InputFileError(prefix + reason);
  }
  return file;
}

}  // namespace platform
