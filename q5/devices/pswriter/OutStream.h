// The byte sinks of the PostScript page-file writer: a buffer with a write
// position and a limit, flushed when full. FILESTREAM writes the open page
// file; MEMSTREAM keeps bytes in memory (an image's data while its header is
// still to be decided) until they are joined into another stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FaultCleanup.h"

namespace q5 {

class MEMSTREAM;

class OUTSTREAM {
public:
  virtual ~OUTSTREAM() = default;

  // A full buffer is flushed before the byte goes in; a stream with no
  // buffer (a closed file) drops it.
  void put(std::uint8_t byte) {
    if (pos_ == limit_) {
      flush();
      if (pos_ == limit_) return;
    }
    *pos_++ = byte;
  }
  void write(std::string_view bytes) {
    for (char c : bytes) put(static_cast<std::uint8_t>(c));
  }

  // Called when the buffer is full (and by those that need the bytes out).
  virtual void flush() = 0;
  // The position in the output.
  virtual std::int64_t tell() = 0;
  // Cuts the output back to a position and goes on writing there.
  virtual void truncate(std::int64_t position) = 0;
  // Non-zero after a write failure.
  virtual int error() = 0;
  virtual std::unique_ptr<MEMSTREAM> new_memory_stream();
  // Moves this stream's content into `target`.
  virtual void join(OUTSTREAM& target) = 0;

protected:
  std::uint8_t* begin_ = nullptr;
  std::uint8_t* pos_ = nullptr;
  std::uint8_t* limit_ = nullptr;
};

// The open page file. One exists per process; it is opened and closed per
// page file.
class FILESTREAM final : public OUTSTREAM {
public:
  static constexpr std::size_t BUFFER_SIZE = 262144;
  ~FILESTREAM() override;

  // Creates the file, refusing one that exists (O_EXCL), and allocates the
  // buffer; false when it cannot be created.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  // Flushes and closes; the error state stays readable until the next open.
  void close();

  void flush() override;
  std::int64_t tell() override;
  void truncate(std::int64_t position) override;
  int error() override { return failed_ ? 1 : 0; }
  void join(OUTSTREAM& target) override;

  const std::string& path() const { return path_; }

  // Tests: every write after this many more bytes reached the file fails.
  void fail_after(std::int64_t bytes) { fail_after_ = bytes; }

private:
  bool write_out(const std::uint8_t* data, std::size_t n);

  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::int64_t file_position_ = 0;
  bool failed_ = false;
  std::int64_t fail_after_ = -1;
  std::string path_;
  platform::FaultRemoval fault_removal_;  // while open: a fault leaves no part-file
};

// A chain of blocks in memory.
class MEMSTREAM final : public OUTSTREAM {
public:
  static constexpr std::size_t BLOCK_SIZE = 16384;
  MEMSTREAM();

  void flush() override;
  std::int64_t tell() override;
  void truncate(std::int64_t position) override;
  int error() override { return blocks_.empty() ? 1 : 0; }
  void join(OUTSTREAM& target) override;
  // The bytes held (tell() is the file's position only).
  std::int64_t size() const;

private:
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
};

}  // namespace q5
