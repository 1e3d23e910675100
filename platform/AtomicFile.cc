#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

[[noreturn]] void ThrowErrno(int err, const std::string& what, const fs::path& path) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

void SyncFolder(const fs::path& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // best effort: some file systems refuse it on folders
    ::close(dfd);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
  // Keep the permissions of the file being replaced; a new file gets the
  // ordinary 0666 less the umask.
  mode_t mode = 0666;
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;

  thread_local std::mt19937 rng(std::random_device{}());
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, ".%06x.tmp", static_cast<unsigned>(rng() & 0xFFFFFF));
    temp_ = target_;
    temp_ += tag;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) ThrowErrno(errno, "cannot create a file beside", target_);
  }
  if (fd_ < 0) ThrowErrno(EEXIST, "no free temporary name beside", target_);
  if (mode != 0666) ::fchmod(fd_, mode);
  buffer_.reserve(kBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) throw std::logic_error("write to a closed AtomicFileWriter");
  if (buffer_.size() + size > kBufferSize) FlushBuffer();
  if (size >= kBufferSize) {
    buffer_.assign(static_cast<const char*>(data), size);
    FlushBuffer();
  } else {
    buffer_.append(static_cast<const char*>(data), size);
  }
  written_ += size;
}

void AtomicFileWriter::FlushBuffer() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      Discard();
      ThrowErrno(err, "cannot write", temp_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw std::logic_error("commit of a closed AtomicFileWriter");
  FlushBuffer();
  if (::fsync(fd_) != 0) {
    int err = errno;
    Discard();
    ThrowErrno(err, "cannot flush", temp_);
  }
  if (::close(fd_) != 0) {
    int err = errno;
    fd_ = -1;
    ::unlink(temp_.c_str());
    ThrowErrno(err, "cannot close", temp_);
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    ::unlink(temp_.c_str());
    ThrowErrno(err, "cannot replace", target_);
  }
  SyncFolder(target_.parent_path());
}

void WriteFileAtomically(const fs::path& target, std::string_view data) {
  AtomicFileWriter writer(target);
  writer.Write(data);
  writer.Commit();
}

}  // namespace platform
