/*
 * Implements a save that replaces its target only when complete. Bytes buffered by Stream go
 * through Flush to a platform::AtomicFileWriter, and Commit puts that file in place of the target.
 * Abandon drops the writer and rewinds position and digest to the last commit. Begin makes the
 * writer lazily, first copying keep_ bytes of the target for an update. Failures keep a per-thread
 * reason that each new stream clears.
 */
#include "pdfio/AtomicOutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"

namespace PDFIO {
namespace {

// thread_local, so LastOutputFailure reports only this thread's saves.
thread_local std::string g_lastFailure;

[[noreturn]] void ThrowIoErrorFor(const std::exception& error) {
  g_lastFailure = platform::WriteFailureReason(error);
  ThrowIoError();
}

}  // namespace

const std::string& LastOutputFailure() { return g_lastFailure; }

AtomicOutputStream::AtomicOutputStream(std::string target, std::int64_t keep)
    : Stream(-1), target_(std::move(target)), keep_(keep) {
  g_lastFailure.clear();
  // Tell counts the kept bytes from the start, before any of them are copied.
  position_ = keep_;
  // Abandon restores this, so a stream abandoned before its first Commit returns to its starting
  // digest.
  committedDigest_ = digest_;
  if (keep_ == 0) Begin();
}

AtomicOutputStream::~AtomicOutputStream() { AtomicOutputStream::Close(); }

void AtomicOutputStream::Begin() {
  // Called before every write; only the first one after construction or a Commit makes a writer.
  if (writer_) return;
  try {
    writer_ = std::make_unique<platform::AtomicFileWriter>(target_);
  } catch (const std::system_error& e) {
    ThrowIoErrorFor(e);
  }
  if (keep_ == 0) return;
  // The update's file starts as a copy of what the document was read from.
  int fd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    writer_.reset();
    ThrowIoError();
  }
  std::vector<char> chunk(1 << 16);
  std::int64_t left = keep_;
  bool ok = true;
  try {
    while (left > 0) {
      // Reads at most one 64 KiB chunk at a time: keep_ 100000 reads 65536 bytes, then 34464.
      std::size_t want = left < static_cast<std::int64_t>(chunk.size()) ? static_cast<std::size_t>(left) : chunk.size();
      ssize_t n = ::read(fd, chunk.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the file became shorter than the document knows it
        ok = false;
        break;
      }
      writer_->Write(chunk.data(), static_cast<std::size_t>(n));
      left -= n;
    }
  } catch (const std::system_error& e) {
    g_lastFailure = platform::WriteFailureReason(e);
    ok = false;
  }
  ::close(fd);
  if (!ok) {
    writer_.reset();
    ThrowIoError();
  }
}

void AtomicOutputStream::Flush() {
  if (writing_ && end_ > begin_) {
    const std::int64_t n = end_ - begin_;
    Begin();
    try {
      writer_->Write(begin_, static_cast<std::size_t>(n));
    } catch (const std::system_error& e) {
      // The buffered bytes are dropped so that they are not written a second time.
      end_ = begin_;
      ThrowIoErrorFor(e);
    }
    MD5Update(&digest_, begin_, static_cast<std::size_t>(n));
    position_ += n;
  }
  EnterWriteMode();
}

void AtomicOutputStream::Commit() {
  Flush();
  // Committing an untouched update still copies the kept bytes and replaces the target.
  Begin();
  try {
    writer_->Commit();
  } catch (const std::system_error& e) {
    writer_.reset();
    ThrowIoErrorFor(e);
  }
  writer_.reset();
  // The committed file, at its full length, becomes the base of the next update.
  keep_ = Tell();
  committedDigest_ = digest_;
}

void AtomicOutputStream::Abandon() noexcept {
  writer_.reset();  // removes the new file
  if (writing_) end_ = begin_;
  position_ = keep_;
  digest_ = committedDigest_;
}

void AtomicOutputStream::Close() {
  Abandon();
  Stream::Close();
}

void AtomicOutputStream::Fill() {
  // A file being written cannot be read back through its output.
  ThrowIoError();
}

void AtomicOutputStream::Seek(std::int64_t position) {
  // Only a seek to the current position is accepted, because the output is written strictly in
  // order.
  if (position != Tell()) ThrowIoError();
}

std::int64_t AtomicOutputStream::SeekToEnd() { return Tell(); }

}  // namespace PDFIO
