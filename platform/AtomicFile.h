// Saving a file so that a failure never damages the old one: the data goes
// to a new file in the target's folder, which is flushed to disk and renamed
// over the target only when complete. A writer destroyed before Commit (an
// error, an exception, a cancel) removes its temporary file and leaves the
// target exactly as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class AtomicFileWriter {
public:
  // Creates the temporary file; throws std::system_error when it cannot.
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Throws std::system_error on a failed write (disk full, size limit, ...).
  void Write(const void* data, std::size_t size);
  void Write(std::string_view text) { Write(text.data(), text.size()); }

  // Flushes, syncs and renames over the target. Throws std::system_error;
  // after a failed commit the target is untouched and the temporary removed.
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TempPath() const { return temp_; }
  std::uint64_t BytesWritten() const { return written_; }

private:
  void FlushBuffer();
  void Discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// The whole file in one call.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

}  // namespace platform
