/*
 * Opens the input files named on the command line as read-only descriptors, takes a fixed-size
 * sample of a file, and finds the PostScript section of a DOS EPS file. try_open_input_file tries
 * the name as given and then with each default extension in turn, using open_readable, which
 * refuses folders. InputFile owns the descriptor it returns: the destructor and move assignment
 * close it, and release hands it out. sample_input_file and dos_eps_section read with pread only,
 * so the caller's file position is not moved.
 */
#include "q5/core/files/InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "q5/core/files/PathNames.h"
#include "q5/core/host/Exit.h"

namespace q5 {

// Moved-from and released objects hold -1, so each descriptor is closed exactly once.
InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this check a self-move would close the descriptor it then keeps.
  if (this != &other) {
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
  // The check runs on the opened descriptor, so it applies to the file actually opened. Folders
  // open read-only, so they are refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<InputFile> try_open_input_file(std::string_view name) {
  if (name.empty()) return std::nullopt;  // never ".ps" in the current folder
  std::string path(name);
  if (int fd = open_readable(path); fd >= 0) return InputFile(path, fd);
  // Only the last component is checked: for "dir.d/x" the extensions are still tried, but a
  // missing "a.b" gives nullopt.
  if (path_file_name(name).find('.') != std::string_view::npos) return std::nullopt;
  for (std::string_view extension : kInputExtensions) {
    std::string candidate = path + std::string(extension);
    if (int fd = open_readable(candidate); fd >= 0) return InputFile(candidate, fd);
  }
  return std::nullopt;
}

void sample_input_file(int fd, unsigned char (&buffer)[kSampleSize]) {
  std::memset(buffer, kSampleFiller, sizeof buffer);
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
  auto length = static_cast<std::uint64_t>(st.st_size);
  // For a file of 100000 bytes, 100000/8 = 12500 and 12500/2048 = 6, so the step is 12288 and the
  // pieces start at 0, 12288, … 86016. Any file under 16384 bytes gets step 0, so all eight pieces
  // read its start.
  std::uint64_t step = length / 8 / kSamplePiece * kSamplePiece;
  for (std::size_t k = 0; k < kSampleSize / kSamplePiece; ++k) {
    unsigned char* piece = buffer + k * kSamplePiece;
    std::size_t got = 0;
    while (got < kSamplePiece) {
      ssize_t n = ::pread(fd, piece + got, kSamplePiece - got, static_cast<off_t>(k * step + got));
      if (n < 0 && errno == EINTR) continue;
      // At end of file or on an error the rest of the piece keeps the filler. EINTR is retried and
      // short reads continue.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
}

std::optional<FileSection> dos_eps_section(int fd) {
  unsigned char header[12];
  std::size_t got = 0;
  while (got < sizeof header) {
    ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file shorter than the 12-byte header cannot be DOS EPS.
  if (got < sizeof header || header[0] != 0xC5 || header[1] != 0xD0 || header[2] != 0xD3 || header[3] != 0xC6)
    return std::nullopt;
  auto le32 = [&](int at) {
    return std::uint64_t{header[at]} | std::uint64_t{header[at + 1]} << 8 | std::uint64_t{header[at + 2]} << 16 |
           std::uint64_t{header[at + 3]} << 24;
  };
  FileSection section{le32(4), le32(8)};
  struct stat st;
  // Clamped only for regular files. With size 1000, offset 1200 becomes 1000 and the length 0.
  // With offset 900 and length 500, the length becomes 100.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (section.offset > size) section.offset = size;
    if (section.length > size - section.offset) section.length = size - section.offset;
  }
  return section;
}

InputFile open_input_file(std::string_view name) {
  if (auto file = try_open_input_file(name)) return std::move(*file);
  fatal_exit("The input file " + std::string(name) + " is not found\n");
}

}  // namespace q5
