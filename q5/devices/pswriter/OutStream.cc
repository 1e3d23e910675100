/*
 * Bytes reach the page file through FILESTREAM, which fills a 262144-byte buffer and sends it to
 * the file descriptor through write_out when flush is called. After the first failed write, every
 * later flush drops its bytes and error() stays non-zero until the next open. tell counts the
 * bytes already in the file plus those still buffered, and truncate flushes first so that the cut
 * lands in written data. MEMSTREAM keeps a chain of fixed blocks, adding a fresh one at each
 * flush, and join copies them byte by byte into another stream and then empties itself.
 */
#include "q5/devices/pswriter/OutStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "q5/core/host/Console.h"

namespace q5 {

std::unique_ptr<MEMSTREAM> OUTSTREAM::new_memory_stream() { return std::make_unique<MEMSTREAM>(); }

FILESTREAM::~FILESTREAM() {
  if (fd_ >= 0) ::close(fd_);
}

bool FILESTREAM::open(const std::string& path) {
  // Reopening closes the previous file first, so its buffered bytes are flushed to it and not to
  // the new one.
  if (fd_ >= 0) close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  path_ = path;
  fault_removal_ = platform::FaultRemoval(path);
  buffer_.assign(BUFFER_SIZE, 0);
  begin_ = pos_ = buffer_.data();
  limit_ = begin_ + buffer_.size();
  file_position_ = 0;
  failed_ = false;
  return true;
}

// Loops until every byte is written. With fail_after_ at 10 and 25 bytes to write, 10 go out, the
// counter reaches 0, and the next pass fails with ENOSPC.
bool FILESTREAM::write_out(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    std::size_t chunk = n;
    if (fail_after_ >= 0) {
      if (fail_after_ == 0) {
        errno = ENOSPC;
        return false;
      }
      chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(fail_after_));
    }
    const ssize_t written = ::write(fd_, data, chunk);
    if (written < 0) {
      // An interrupted write is retried with the same chunk.
      if (errno == EINTR) continue;
      return false;
    }
    if (fail_after_ >= 0) fail_after_ -= written;
    data += written;
    n -= static_cast<std::size_t>(written);
    file_position_ += written;
  }
  return true;
}

void FILESTREAM::flush() {
  if (!begin_) return;
  limit_ = begin_ + buffer_.size();
  const std::size_t n = static_cast<std::size_t>(pos_ - begin_);
  // The write position is reset before the failure check, so a failed stream keeps taking bytes
  // and discarding them.
  pos_ = begin_;
  if (fd_ < 0 || failed_) return;  // after a failure the bytes go nowhere
  if (n > 0 && !write_out(begin_, n)) failed_ = true;
}

// With 1000 bytes in the file and 20 buffered, tell returns 1020.
std::int64_t FILESTREAM::tell() { return file_position_ + (pos_ - begin_); }

void FILESTREAM::truncate(std::int64_t position) {
  flush();
  if (fd_ < 0 || failed_) return;
  // Only a position within the bytes already in the file is accepted; anything else, or a failed
  // ftruncate or seek, marks the stream failed.
  if (position < 0 || position > file_position_ || ::ftruncate(fd_, position) != 0 ||
      ::lseek(fd_, position, SEEK_SET) != position) {
    failed_ = true;
    return;
  }
  file_position_ = position;
}

void FILESTREAM::join(OUTSTREAM&) { out_printf("join on FILESTREAM\n"); }

void FILESTREAM::close() {
  flush();
  if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  fault_removal_.Release();
  buffer_.clear();
  buffer_.shrink_to_fit();
  begin_ = pos_ = limit_ = nullptr;
}

// The first block is allocated here, so the first put has room.
MEMSTREAM::MEMSTREAM() { flush(); }

void MEMSTREAM::flush() {
  // The full block is kept and a new one is appended; no bytes move.
  blocks_.push_back(std::make_unique<std::uint8_t[]>(BLOCK_SIZE));
  begin_ = pos_ = blocks_.back().get();
  limit_ = begin_ + BLOCK_SIZE;
}

std::int64_t MEMSTREAM::tell() {
  out_printf("MEMSTREAM::getpos()\n");
  return 0;
}

std::int64_t MEMSTREAM::size() const {
  if (blocks_.empty()) return 0;
  // With three blocks and 100 bytes in the last one, the size is 2 × 16384 + 100 = 32868.
  return static_cast<std::int64_t>(blocks_.size() - 1) * static_cast<std::int64_t>(BLOCK_SIZE) + (pos_ - begin_);
}

void MEMSTREAM::truncate(std::int64_t) { out_printf("MEMSTREAM::truncate()\n"); }

void MEMSTREAM::join(OUTSTREAM& target) {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const std::uint8_t* block = blocks_[i].get();
    // Only the last block is partly used, up to pos_.
    const std::size_t used = i + 1 == blocks_.size() ? static_cast<std::size_t>(pos_ - begin_) : BLOCK_SIZE;
    for (std::size_t k = 0; k < used; ++k) target.put(block[k]);
  }
  // Once joined, error() is non-zero until a later put allocates a new block through flush.
  blocks_.clear();
  begin_ = pos_ = limit_ = nullptr;
}

}  // namespace q5
