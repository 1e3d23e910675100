// Saving a file so that a failure never damages the old one: the data goes
// to a new file in the target's folder, which is flushed to disk and renamed
// over the target only when complete. A writer destroyed before Commit (an
// error, an exception, a cancel) removes its temporary file and leaves the
// target exactly as it was.
//
// A target that is a symbolic link is written through it: the file at the
// end of the chain of links is replaced and the link stays. A target that
// is not a regular file (a folder, a device, a FIFO, or a link to one) is
// refused before anything is written, and again just before the rename. A new file gets
// 0666 less the umask, a replaced one keeps its mode. A target that is one
// of the run's inputs (see AddRunInput) is refused before anything is
// written. After RemoveTemporariesOnSignals, an interrupt, a terminate or
// a hang-up signal removes the temporary files of every open writer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// A target that is there but is no regular file, also at the end of its
// links: a folder, a device, a FIFO or a socket. Writing would replace it
// (a device node turned into a file) or block; it is refused as it is.
class TargetNotAFileError : public std::system_error {
public:
  explicit TargetNotAFileError(const std::filesystem::path& target);
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// The reason a save failed, for a message that names the file itself:
// "it is not a file" for a target refused above, the whole sentence of
// RefusedTargetError, the system's own text for the failing call of any
// other std::system_error ("No space left on device"), else what().
std::string WriteFailureReason(const std::exception& error);

// "it is not a file" when `target` (its links followed) names something
// that is there and is no regular file, "" otherwise.
std::string TargetNotAFileReason(const std::filesystem::path& target);

// A target that would replace one of the run's inputs.
class RefusedTargetError : public std::system_error {
public:
  RefusedTargetError(const std::filesystem::path& target, const std::filesystem::path& input);
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

class AtomicFileWriter {
public:
  // Creates the temporary file; throws RefusedTargetError for a target
  // that is one of the run's inputs, TargetNotAFileError for one that is
  // no regular file, and std::system_error when the file cannot be made.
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
  // The file that Commit replaces: the target with its links resolved.
  const std::filesystem::path& FinalPath() const { return final_; }
  const std::filesystem::path& TempPath() const { return temp_; }
  std::uint64_t BytesWritten() const { return written_; }

private:
  void FlushBuffer();
  void WriteAll(const char* data, std::size_t size);
  void Discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path final_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int slot_ = -1;  // the temporary's entry in the table the signal handler empties
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// The whole file in one call.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

// The path a write to `target` replaces: the end of its chain of symbolic
// links (relative links read from their own folder). Throws
// std::system_error (ELOOP) for a chain of more than 40 links.
std::filesystem::path ResolvedTarget(const std::filesystem::path& target);

// Whether writes to `a` and `b` would replace one file: with their links
// resolved, the same device and inode where both are there, else the same
// path made absolute with its own links, "." and ".." resolved ("./s.pdf",
// "dir/../s.pdf"). Throws std::system_error as ResolvedTarget does.
bool SameTarget(const std::filesystem::path& a, const std::filesystem::path& b);

// The files the run reads: no writer replaces one of them. A file is known
// by its device and inode, so a symbolic or hard link to an input counts as
// the input. A path that names no file is not recorded.
void AddRunInput(const std::filesystem::path& path);
void ClearRunInputs();
// The input (as it was added) that a write to `target` would replace.
std::optional<std::filesystem::path> RunInputAt(const std::filesystem::path& target);

// Installs handlers of SIGINT, SIGTERM and SIGHUP that remove the temporary
// files of all open writers and then end the program by the same signal,
// as it would have ended without them. A signal the program ignores (a
// hang-up under nohup) stays ignored. For programs whose own handling of
// these signals is to end.
void RemoveTemporariesOnSignals();

}  // namespace platform
